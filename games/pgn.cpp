#include "games/pgn.h"

#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/io.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/searchcontext.h"
#include "core/tools.h"
#include "search/searchcontext.h"

char sanPieceLetter[16];

namespace {

// Why a move text could not be read into a tree.
enum ReadFailure : int {
  READ_OK = 0,
  READ_TOO_DEEP = 1,
  READ_NO_MEMORY = 2,
};

// What every level of one move text shares: the text, a scratch context on
// which moves are made (each level keeps its own current position, so one
// context serves all of them), and the first failure met.
struct MoveTextReader {
  const char* text;
  SearchContext* context;
  ReadFailure failure;
};

constexpr std::size_t SAN_TOKEN_LIMIT = 15;

// A token ends at whitespace, at the parenthesis that closes its variation,
// and at a brace or parenthesis written right after it ("e4{good}", "e4(d4)"):
// otherwise the comment or variation would be swallowed as part of the move.
inline bool endsToken(char character) {
  return character == '\0' || isWhitespace(character) || character == ')' || character == '(' ||
         character == '{';
}

// The square named by two characters, or NO_SQUARE when they name none.
inline int readSquare(char fileCharacter, char rankCharacter) {
  if (fileCharacter < 'a' || fileCharacter > 'h' || rankCharacter < '1' || rankCharacter > '8') {
    return NO_SQUARE;
  }
  return getSquare(fileCharacter - 'a', rankCharacter - '1');
}

// The position after the move, counted the way a game record counts it: a
// move of Black completes a full move.
Position playMove(SearchContext* context, const Position* before, Move move) {
  setContextPosition(context, before);
  makeMove(context, move);
  if (context->position.activeColor == WHITE) {
    context->position.moveNumber++;
  }
  return context->position;
}

[[noreturn]] void haltOnIllegalMove(const char* tokenStart, Move move, const Position* position) {
  logMessage("### Illegal move: %s\n", tokenStart);
  dumpMove(move);
  logPositionAndHalt(position);
  std::exit(-1);
}

// The list being read at one level: its ends, the position its next move
// is played from, and, for its current (last) move, where the next NAG and
// the next alternative are appended. Keeping those ends makes a move with
// any number of NAGs or alternatives cost time in proportion to them.
struct MoveLine {
  MoveNode* first;
  MoveNode* last;
  Position current;
  std::size_t nagLength;       // of last->nag
  std::size_t nagCapacity;     // bytes allocated for last->nag
  MoveNode* lastAlternative;   // the end of last's alternative chain (last itself when it has none)
};

// Appends " " and the NAG of the given length to the current move's NAG
// text (or makes it the text), growing the text by doubling.
bool addNag(MoveLine* line, const char* nag, std::size_t length) {
  MoveNode* node = line->last;
  const std::size_t needed = (node->nag == nullptr ? 0 : line->nagLength + 1) + length + 1;
  if (needed > line->nagCapacity) {
    std::size_t capacity = line->nagCapacity < 16 ? 16 : line->nagCapacity;
    while (capacity < needed) {
      capacity *= 2;
    }
    char* grown = static_cast<char*>(std::realloc(node->nag, capacity));
    if (grown == nullptr) {
      return false;
    }
    if (node->nag == nullptr) {
      grown[0] = '\0';
    }
    node->nag = grown;
    line->nagCapacity = capacity;
  }
  char* end = node->nag + line->nagLength;
  if (line->nagLength > 0) {
    *end++ = ' ';
  }
  std::memcpy(end, nag, length);
  end[length] = '\0';
  line->nagLength = static_cast<std::size_t>(end + length - node->nag);
  return true;
}

// Frees a list that is given up because of a failure and returns null.
MoveNode* abandonList(MoveNode* first) {
  freeMoveNodes(first);
  return nullptr;
}

// Reads the move that the SAN text names in the line's position and appends
// it to the line; tokenStart is where it stands in the move text (for the
// report of an illegal move). False when no node can be had.
bool readMove(MoveTextReader* reader, const char* tokenStart, const char* san, MoveLine* line) {
  const Move move = parseSanMove(san, &line->current);
  if (move == NO_MOVE || moveIsLegal(&line->current, move) == 0) {
    haltOnIllegalMove(tokenStart, move, &line->current);
  }
  MoveNode* node = appendMoveNode(&line->current, move, &line->first, &line->last);
  if (node == nullptr) {
    reader->failure = READ_NO_MEMORY;
    return false;
  }
  line->nagLength = 0;
  line->nagCapacity = 0;
  line->lastAlternative = node;
  line->current = playMove(reader->context, &line->current, move);
  return true;
}

// The rest of a move's token (its suffix) is skipped up to whitespace, a
// parenthesis, a brace or the end of the text, none of which is consumed.
void skipRestOfToken(const char* text, std::size_t* offset) {
  while (!endsToken(text[*offset])) {
    (*offset)++;
  }
}

// "0-0" and "0-0-0" where a token starts (not inside a number or a result
// such as 1-0), with nothing after them but a check or annotation suffix:
// the castling they write, as "O-O" or "O-O-O"; else null.
const char* readZeroCastling(const char* text, const char* token) {
  if (token > text) {
    const char before = token[-1];
    if (std::isalnum(static_cast<unsigned char>(before)) != 0 || before == '-') {
      return nullptr;
    }
  }
  if (std::strncmp(token, "0-0", 3) != 0) {
    return nullptr;
  }
  const char* castling = "O-O";
  std::size_t length = 3;
  if (std::strncmp(token + 3, "-0", 2) == 0) {
    castling = "O-O-O";
    length = 5;
  }
  for (const char* suffix = token + length; !endsToken(*suffix); suffix++) {
    if (std::strchr("+#!?", *suffix) == nullptr) {
      return nullptr;
    }
  }
  return castling;
}

// One list of moves: the main line in a loop; each variation is one level
// deeper, bounded by MAX_VARIATION_DEPTH.
MoveNode* readMoveList(MoveTextReader* reader, std::size_t* offset, const Position* start, int depth) {
  const char* const text = reader->text;
  MoveLine line{nullptr, nullptr, *start, 0, 0, nullptr};

  for (;;) {
    const char character = text[*offset];
    if (character == '\0') {
      return line.first;  // the offset stays on the NUL: every enclosing list ends too
    }
    (*offset)++;
    switch (character) {
      case '0': {
        // Castling written with zeros is castling; any other 0 is part of
        // a move number, a NAG or a result.
        const char* tokenStart = text + *offset - 1;
        const char* castling = readZeroCastling(text, tokenStart);
        if (castling != nullptr) {
          if (!readMove(reader, tokenStart, castling, &line)) {
            return abandonList(line.first);
          }
          skipRestOfToken(text, offset);
        }
        break;
      }
      case ' ':
      case '\t':
      case '\r':
      case '\n':
      case '.':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        break;  // move numbers, and the digits of NAGs and results
      case '{': {
        // The comment runs to the closing brace, which the next round skips.
        const std::size_t length = std::strcspn(text + *offset, "}");
        if (line.last != nullptr) {
          char* comment = static_cast<char*>(std::malloc(length + 1));
          if (comment == nullptr) {
            reader->failure = READ_NO_MEMORY;
            return abandonList(line.first);
          }
          std::memcpy(comment, text + *offset, length);
          comment[length] = '\0';
          std::free(line.last->comment);
          line.last->comment = comment;
        }
        *offset += length;
        break;
      }
      case '(': {
        if (line.last == nullptr) {
          break;  // nothing to replace: read on as part of this list
        }
        if (depth + 1 > MAX_VARIATION_DEPTH) {
          reader->failure = READ_TOO_DEEP;
          return abandonList(line.first);
        }
        MoveNode* variation = readMoveList(reader, offset, &line.last->position, depth + 1);
        if (reader->failure != READ_OK) {
          return abandonList(line.first);
        }
        if (variation != nullptr) {
          // Appended at the chain's end, which the line keeps: no walk
          // along the chain per variation.
          appendAlternative(line.lastAlternative, variation);
          line.lastAlternative = variation;
        }
        break;
      }
      case ')':
        return line.first;
      case '$': {
        if (line.last != nullptr) {
          // A NAG ends where the next one begins, too: NAGs written without
          // blanks between them ("$1$14") read as two, and no text is
          // measured more than once.
          const char* nagStart = text + *offset - 1;
          if (!addNag(&line, nagStart, 1 + std::strcspn(nagStart + 1, " \t\r\n(){$"))) {
            reader->failure = READ_NO_MEMORY;
            return abandonList(line.first);
          }
        }
        break;  // the NAG's digits are skipped as digits
      }
      case 'K':
      case 'Q':
      case 'R':
      case 'B':
      case 'N':
      case 'O':
      case 'a':
      case 'b':
      case 'c':
      case 'd':
      case 'e':
      case 'f':
      case 'g':
      case 'h': {
        const char* tokenStart = text + *offset - 1;
        if (!readMove(reader, tokenStart, tokenStart, &line)) {
          return abandonList(line.first);
        }
        skipRestOfToken(text, offset);
        break;
      }
      default:
        break;  // results, annotation signs and anything else
    }
  }
}

// The whole move text of a game from its start position.
MoveNode* readMoveText(const char* text, const Position* start, ReadFailure* failure) {
  // The context is large; one on the heap per move text keeps deep
  // variations and the callers' stacks small.
  SearchContext* context = newSearchContext();
  if (context == nullptr) {
    *failure = READ_NO_MEMORY;
    return nullptr;
  }
  MoveTextReader reader{text, context, READ_OK};
  std::size_t offset = 0;
  MoveNode* first = readMoveList(&reader, &offset, start, 0);
  freeSearchContext(context);
  *failure = reader.failure;
  return reader.failure == READ_OK ? first : nullptr;
}

// "Game 12" for a game of a file, "A game" for one read alone.
void describeGame(std::uint64_t gameNumber, char* buffer, std::size_t size) {
  if (gameNumber == 0) {
    std::snprintf(buffer, size, "A game");
  } else {
    std::snprintf(buffer, size, "Game %" PRIu64, gameNumber);
  }
}

// The start of the move text: after the first blank line, which ends the
// tags. A blank line is what the file index takes for one: two line feeds
// with only blanks and carriage returns between them (a tab is text). Null
// when there is none: the game has no moves.
const char* findMoveText(const char* text) {
  for (const char* lineEnd = std::strchr(text, '\n'); lineEnd != nullptr; lineEnd = std::strchr(lineEnd, '\n')) {
    const char* next = lineEnd + 1;
    while (*next == ' ' || *next == '\r') {
      next++;
    }
    if (*next == '\n') {
      return next + 1;
    }
    lineEnd = next;
  }
  return nullptr;
}

}  // namespace

void initializePgn() {
  for (char& letter : sanPieceLetter) {
    letter = '\0';
  }
  sanPieceLetter[WHITE_KING] = sanPieceLetter[BLACK_KING] = 'K';
  sanPieceLetter[WHITE_ROOK] = sanPieceLetter[BLACK_ROOK] = 'R';
  sanPieceLetter[WHITE_KNIGHT] = sanPieceLetter[BLACK_KNIGHT] = 'N';
  sanPieceLetter[WHITE_BISHOP] = sanPieceLetter[BLACK_BISHOP] = 'B';
  sanPieceLetter[WHITE_PAWN] = sanPieceLetter[BLACK_PAWN] = 'P';
  sanPieceLetter[WHITE_QUEEN] = sanPieceLetter[BLACK_QUEEN] = 'Q';
}

void getTagValue(const char* text, const char* name, char* destination) {
  destination[0] = '\0';
  const std::size_t nameLength = std::strlen(name);
  const char* tag = text;
  for (;;) {
    tag = std::strchr(tag, '[');
    if (tag == nullptr) {
      return;
    }
    if (std::strncmp(tag + 1, name, nameLength) == 0 && (tag[1 + nameLength] == ' ' || tag[1 + nameLength] == '"')) {
      break;
    }
    tag++;
  }
  const char* opening = std::strchr(tag, '"');
  if (opening == nullptr) {
    return;
  }
  const char* closing = std::strstr(opening + 1, "\"]");
  if (closing == nullptr) {
    return;
  }
  std::size_t length = static_cast<std::size_t>(closing - (opening + 1));
  if (length > GAME_TAG_SIZE - 1) {
    length = GAME_TAG_SIZE - 1;
  }
  std::memcpy(destination, opening + 1, length);
  destination[length] = '\0';
}

int parseNumberedGame(const char* text, GameRecord* game, std::uint64_t gameNumber) {
  getTagValue(text, "Event", game->event);
  getTagValue(text, "Site", game->site);
  getTagValue(text, "Date", game->date);
  getTagValue(text, "Round", game->round);
  getTagValue(text, "White", game->white);
  getTagValue(text, "Black", game->black);
  getTagValue(text, "Result", game->result);
  getTagValue(text, "SetUp", game->setUp);
  getTagValue(text, "FEN", game->fen);
  getTagValue(text, "WhiteTitle", game->whiteTitle);
  getTagValue(text, "BlackTitle", game->blackTitle);
  getTagValue(text, "WhiteElo", game->whiteElo);
  getTagValue(text, "BlackElo", game->blackElo);
  getTagValue(text, "ECO", game->eco);
  getTagValue(text, "NIC", game->nic);
  getTagValue(text, "TimeControl", game->timeControl);
  getTagValue(text, "Termination", game->termination);
  game->moveText = nullptr;
  game->firstMove = nullptr;

  char gameName[32];
  describeGame(gameNumber, gameName, sizeof(gameName));

  // A game starts from its FEN tag whenever it has one, whatever its SetUp
  // tag says: the position the moves were played from is the FEN.
  Position start{};
  const char* startFen = game->fen[0] != '\0' ? game->fen : START_POSITION_FEN;
  if (readFen(startFen, &start) != 0) {
    logMessage("### %s is skipped: its FEN '%s' is not a legal position. ###\n", gameName, game->fen);
    return -1;
  }
  rebuildPositionData(&start);

  const char* moveTextStart = findMoveText(text);
  if (moveTextStart == nullptr) {
    return 0;
  }
  const std::size_t length = std::strlen(moveTextStart);
  char* moveText = static_cast<char*>(std::malloc(length + 1));
  if (moveText == nullptr) {
    return 0;  // no memory for the move text: a game without moves
  }
  std::memcpy(moveText, moveTextStart, length + 1);
  trimString(moveText);
  game->moveText = moveText;

  ReadFailure failure = READ_OK;
  game->firstMove = readMoveText(moveText, &start, &failure);
  if (failure == READ_OK) {
    return 0;
  }
  if (failure == READ_TOO_DEEP) {
    logMessage("### %s is skipped: its variations nest deeper than %d levels. ###\n", gameName,
               MAX_VARIATION_DEPTH);
  } else {
    logMessage("### %s is skipped: not enough memory for its moves. ###\n", gameName);
  }
  std::free(game->moveText);
  game->moveText = nullptr;
  game->firstMove = nullptr;
  return -1;
}

int parseGame(const char* text, GameRecord* game) { return parseNumberedGame(text, game, 0); }

MoveNode* parseMoveText(const char* text, const Position* start, bool* failed) {
  std::size_t offset = 0;
  return parseMoveList(text, &offset, start, 0, failed);
}

MoveNode* parseMoveList(const char* text, std::size_t* offset, const Position* start, int depth, bool* failed) {
  if (failed != nullptr) {
    *failed = false;
  }
  SearchContext* context = newSearchContext();
  if (context == nullptr) {
    if (failed != nullptr) {
      *failed = true;
    }
    return nullptr;
  }
  MoveTextReader reader{text, context, READ_OK};
  MoveNode* first = readMoveList(&reader, offset, start, depth);
  freeSearchContext(context);
  if (reader.failure != READ_OK && failed != nullptr) {
    *failed = true;
  }
  return first;
}

void appendAlternative(MoveNode* node, MoveNode* variation) {
  MoveNode* member = node;
  while (member->alternative != nullptr) {
    member = member->alternative;
  }
  member->alternative = variation;
  variation->previous = member->previous;
}

Move parseSanMove(const char* token, const Position* position) {
  char move[SAN_TOKEN_LIMIT + 1];
  std::size_t length = 0;
  while (length < SAN_TOKEN_LIMIT) {
    const char character = token[length];
    if (endsToken(character) || character == '+' || character == '#' || character == '!' || character == '?') {
      break;
    }
    move[length++] = character;
  }
  move[length] = '\0';

  switch (move[0]) {
    case 'B':
      return parsePieceMove(position, move, BISHOP);
    case 'K':
      return parsePieceMove(position, move, KING);
    case 'N':
      return parsePieceMove(position, move, KNIGHT);
    case 'Q':
      return parsePieceMove(position, move, QUEEN);
    case 'R':
      return parsePieceMove(position, move, ROOK);
    case 'O':
      return parseCastlingMove(position, move);
    default:
      if (move[0] >= 'a' && move[0] <= 'h') {
        return parsePawnMove(position, move);
      }
      return NO_MOVE;
  }
}

Move parsePieceMove(const Position* position, const char* token, int pieceType) {
  const std::size_t length = std::strlen(token);
  if (length < 3) {
    return NO_MOVE;
  }
  const int to = readSquare(token[length - 2], token[length - 1]);
  if (to == NO_SQUARE) {
    return NO_MOVE;
  }
  int fileHint = -1;
  int rankHint = -1;
  for (std::size_t i = 1; i + 2 < length; i++) {
    if (token[i] >= 'a' && token[i] <= 'h') {
      fileHint = token[i] - 'a';
    } else if (token[i] >= '1' && token[i] <= '8') {
      rankHint = token[i] - '1';
    }
  }
  if (fileHint >= 0 && rankHint >= 0) {
    return getPackedMove(getSquare(fileHint, rankHint), to, NO_PIECE);
  }

  const int color = position->activeColor;
  Bitboard candidates = getAttackersOfSquare(position, to, color, position->allPieces) &
                        position->piecesOfType[pieceType + color];
  if (fileHint >= 0) {
    candidates &= getFileMask(fileHint);
  } else if (rankHint >= 0) {
    candidates &= getRankMask(rankHint);
  }
  if (candidates == 0) {
    return NO_MOVE;
  }
  // Of two candidates (one of them pinned) the legal one; the last one is
  // left to the caller's legality test.
  for (;;) {
    const int from = popHighestSquare(&candidates);
    const Move move = getPackedMove(from, to, NO_PIECE);
    if (candidates == 0 || moveIsLegal(position, move) != 0) {
      return move;
    }
  }
}

Move parsePawnMove(const Position* position, const char* token) {
  const std::size_t length = std::strlen(token);
  if (length < 2) {
    return NO_MOVE;
  }
  const int forward = position->activeColor == WHITE ? 8 : -8;
  int from;
  int to;
  if (length >= 4 && token[1] == 'x') {
    to = readSquare(token[2], token[3]);
    if (to == NO_SQUARE) {
      return NO_MOVE;
    }
    const int fromRank = rank(to) - forward / 8;
    if (fromRank < 0 || fromRank > 7) {
      return NO_MOVE;
    }
    from = getSquare(token[0] - 'a', fromRank);
  } else {
    to = readSquare(token[0], token[1]);
    if (to == NO_SQUARE) {
      return NO_MOVE;
    }
    from = to - forward;
    if (from < 0 || from > 63) {
      return NO_MOVE;
    }
    if (position->board[from] == NO_PIECE) {
      from -= forward;  // a double step
      if (from < 0 || from > 63) {
        return NO_MOVE;
      }
    }
  }
  int newPiece = NO_PIECE;
  if (length >= 4 && token[length - 2] == '=') {
    switch (token[length - 1]) {
      case 'R':
        newPiece = ROOK;
        break;
      case 'B':
        newPiece = BISHOP;
        break;
      case 'N':
        newPiece = KNIGHT;
        break;
      default:
        newPiece = QUEEN;
        break;
    }
  }
  return getPackedMove(from, to, newPiece);
}

Move parseCastlingMove(const Position* position, const char* token) {
  const int homeRank = position->activeColor == WHITE ? 0 : 7;
  const int kingSquare = getSquare(4, homeRank);
  if (position->board[kingSquare] != KING + position->activeColor) {
    return NO_MOVE;
  }
  const int targetFile = std::strcmp(token, "O-O") == 0 ? 6 : 2;
  return getPackedMove(kingSquare, getSquare(targetFile, homeRank), NO_PIECE);
}
