#include "games/pgnwriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/history.h"
#include "core/io.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/movegeneration.h"
#include "core/position.h"
#include "core/tools.h"
#include "games/pgn.h"
#include "search/search.h"
#include "search/searchcontext.h"

namespace {

// The move picker of the check test wants a history table; the writer only
// needs to know whether any legal reply exists, so one all-zero table that
// nobody writes serves every caller and thread.
std::uint16_t emptyHistoryTable[HISTORY_SIZE];

// At most this many moves of a principal variation become a game.
constexpr int PV_GAME_LENGTH = 8;

// Builds the move text of a line on a context that each node re-bases on
// its own position, so one context serves the line and all its variations.
// The alternatives of a move are written one after the other behind it, in
// the order of their chain: " (first) (second) ...". A variation's own text
// starts at its first move, whose chain (its siblings) the caller writes, so
// that text leaves it out. Only nesting recurses; a chain or a line of any
// length is a loop.
char* writeMoveList(SearchContext* context, const MoveNode* first, const char* result, bool isVariation) {
  StringBuffer buffer = newStringBuffer();
  bool numberBeforeBlackMove = true;
  for (const MoveNode* node = first; node != nullptr; node = node->next) {
    const Position* position = &node->position;
    if (numberBeforeBlackMove && position->activeColor == BLACK) {
      appendFormatted(&buffer, " %d...", position->moveNumber);
    }
    setContextPosition(context, position);
    char san[SAN_TEXT_SIZE];
    getSanMoveText(context, getMoveOfNode(node), san);
    if (position->activeColor == WHITE) {
      appendFormatted(&buffer, " %d.", position->moveNumber);
    }
    appendText(&buffer, " ");
    appendText(&buffer, san);
    // NAGs, comments and variations can be of any length: plain appends.
    if (node->nag != nullptr) {
      appendText(&buffer, " ");
      appendText(&buffer, node->nag);
    }
    if (node->comment != nullptr) {
      appendText(&buffer, " {");
      appendText(&buffer, node->comment);
      appendText(&buffer, "}");
    }
    numberBeforeBlackMove = false;
    if (node == first && isVariation) {
      continue;
    }
    for (const MoveNode* variation = node->alternative; variation != nullptr; variation = variation->alternative) {
      char* text = writeMoveList(context, variation, "", true);
      appendText(&buffer, " (");
      appendText(&buffer, text);
      appendText(&buffer, ")");
      std::free(text);
      numberBeforeBlackMove = true;
    }
  }
  if (result != nullptr && result[0] != '\0') {
    appendText(&buffer, " ");
    appendText(&buffer, result);
  }
  trimString(buffer.start);
  wrapText(buffer.start, 79);
  return buffer.start;
}

}  // namespace

char* getTagLine(const char* name, const char* value) {
  StringBuffer buffer = newStringBuffer();
  if (value[0] != '\0') {
    // Plain appends: a '%' in a value is an ordinary character.
    appendText(&buffer, "[");
    appendText(&buffer, name);
    appendText(&buffer, " \"");
    appendText(&buffer, value);
    appendText(&buffer, "\"]\n");
  }
  return buffer.start;
}

char* getTagSectionText(const GameRecord* game) {
  // The array order is the output order. The names must match those parseNumberedGame looks up, or
  // a tag is lost when the text is read back.
  const struct {
    const char* name;
    const char* value;
  } tags[] = {
      {"Event", game->event},
      {"Site", game->site},
      {"Date", game->date},
      {"Round", game->round},
      {"White", game->white},
      {"Black", game->black},
      {"Result", game->result},
      {"SetUp", game->setUp},
      {"FEN", game->fen},
      {"WhiteTitle", game->whiteTitle},
      {"BlackTitle", game->blackTitle},
      {"WhiteElo", game->whiteElo},
      {"BlackElo", game->blackElo},
      {"ECO", game->eco},
      {"NIC", game->nic},
      {"TimeControl", game->timeControl},
      {"Termination", game->termination},
  };
  StringBuffer buffer = newStringBuffer();
  for (const auto& tag : tags) {
    // An empty tag still yields a heap text, so the line is appended and freed without a test.
    char* line = getTagLine(tag.name, tag.value);
    appendText(&buffer, line);
    std::free(line);
  }
  return buffer.start;
}

char* getGameText(const GameRecord* game) {
  StringBuffer buffer = newStringBuffer();
  char* tags = getTagSectionText(game);
  appendText(&buffer, tags);
  std::free(tags);
  // The last tag line ends in a line feed, so this one makes the blank line by which the reader
  // finds the move text.
  appendText(&buffer, "\n");
  char* moves = getMoveListText(game->firstMove, game->result);
  appendText(&buffer, moves);
  std::free(moves);
  return buffer.start;
}

char* getMoveListText(const MoveNode* first, const char* result) {
  SearchContext* context = newSearchContext();
  if (context == nullptr) {
    return nullptr;
  }
  setContextToFen(context, START_POSITION_FEN);
  context->historyValue = emptyHistoryTable;
  char* text = writeMoveList(context, first, result, false);
  freeSearchContext(context);
  return text;
}

int getSanDisambiguation(SearchContext* context, Move move) {
  const Position* position = &context->position;
  const int from = getFromSquare(move);
  const int to = getToSquare(move);
  const int newPiece = getNewPiece(move);
  const int piece = position->board[from];
  // Pieces other than pawns move as they capture, so the attackers of the target are also the
  // pieces that could move there when it is empty.
  Bitboard others = getAttackersOfSquare(position, to, pieceColor(piece), position->allPieces) &
                    position->piecesOfType[piece] & ~squareBit[from];
  int result = 0;
  int square;
  while ((square = popHighestSquare(&others)) >= 0) {
    if (moveIsLegal(position, getPackedMove(square, to, newPiece)) == 0) {
      continue;  // pinned, or the king would stand in check: no rival
    }
    result |= 1;
    if (file(square) == file(from)) {
      result |= 2;
    }
    if (rank(square) == rank(from)) {
      result |= 4;
    }
  }
  return result;
}

void getSanMoveText(SearchContext* context, Move move, char* destination) {
  const Position* position = &context->position;
  const int from = getFromSquare(move);
  const int to = getToSquare(move);
  const int newPiece = getNewPiece(move);
  if (moveIsLegal(position, move) == 0) {
    char fromText[3];
    char toText[3];
    getSquareText(from, fromText);
    getSquareText(to, toText);
    std::snprintf(destination, SAN_TEXT_SIZE, "(illegal move: %s-%s)", fromText, toText);
    return;
  }

  // After the move the opponent is the active side, so an unsafe active king means check, and no
  // reply means mate.
  const char* checkSign = "";
  makeMove(context, move);
  if (activeKingIsSafe(&context->position) == 0) {
    MovePicker replies;
    generateRootMoves(context, &replies);
    checkSign = replies.numberOfMoves == 0 ? "#" : "+";
  }
  // position points into the context, so the move must be taken back before the board is read
  // below; until then the from square no longer holds the mover.
  unmakeLastMove(context);

  const int piece = position->board[from];
  char pieceLetter[2] = "";
  char origin[3] = "";
  const char* captureSign = "";
  char target[6] = "";
  char promotion[3] = "";

  if (pieceType(piece) == PAWN) {
    // A change of file marks the capture, not a piece on the target square, which is empty for en
    // passant.
    if (file(from) != file(to)) {
      origin[0] = static_cast<char>('a' + file(from));
      origin[1] = '\0';
      captureSign = "x";
    }
    if (newPiece != NO_PIECE) {
      promotion[0] = '=';
      promotion[1] = sanPieceLetter[newPiece];
      promotion[2] = '\0';
    }
    getSquareText(to, target);
  } else if (pieceType(piece) == KING && distance[from][to] > 1) {
    // The longest text, "O-O-O", fills target exactly: five characters and the NUL.
    std::strcpy(target, file(to) == file(G1) ? "O-O" : "O-O-O");
  } else {
    pieceLetter[0] = sanPieceLetter[piece];
    pieceLetter[1] = '\0';
    if (position->board[to] != NO_PIECE) {
      captureSign = "x";
    }
    const int rivals = getSanDisambiguation(context, move);
    if ((rivals & 1) != 0) {
      // Rivals 1 and 5 take the file letter: knights on b1 and f3 give "Nbd2", rooks on a1 and h1
      // give "Rad1". Rival 3 shares only the file and takes the rank: rooks on a1 and a5 give
      // "R1a3". With 7 neither is enough, so the whole square is written.
      if (rivals == 7) {
        getSquareText(from, origin);
      } else if (rivals == 3) {
        origin[0] = static_cast<char>('1' + rank(from));
        origin[1] = '\0';
      } else {
        origin[0] = static_cast<char>('a' + file(from));
        origin[1] = '\0';
      }
    }
    getSquareText(to, target);
  }
  std::snprintf(destination, SAN_TEXT_SIZE, "%s%s%s%s%s%s", pieceLetter, origin, captureSign, target, promotion,
                checkSign);
}

void setGameToPrincipalVariation(const SearchContext* context, GameRecord* game) {
  resetGame(game);
  getFen(&context->rootPosition, game->fen);
  std::strcpy(game->setUp, "1");
  const int length = context->pv.length < PV_GAME_LENGTH ? context->pv.length : PV_GAME_LENGTH;
  for (int i = 0; i < length; i++) {
    // Each later move belongs to the position after the earlier ones, so a refused move ends the
    // line rather than being skipped; the moves already appended stay.
    if (appendMoveToGame(game, context->pv.move[i]) != 0) {
      break;
    }
  }
}
