#include "search/pruning.h"

#include <cstdint>

#include "core/bitboard.h"
#include "core/history.h"
#include "core/legality.h"
#include "core/see.h"
#include "evaluation/evaluationtables.h"
#include "search/reductions.h"

namespace {

// Deepest node (in half plies) at which late quiet moves may be skipped.
constexpr int MOVE_COUNT_PRUNING_DEPTH = 12;
// A node whose best value is at or below this has found nothing but losing
// mates (or nothing at all) and prunes nothing.
constexpr int PRUNING_VALUE_FLOOR = -29900;
// Non-pawn captures at PV nodes this deep (half plies) are extended.
constexpr int CAPTURE_EXTENSION_DEPTH = 12;
// Reductions start at three plies.
constexpr int REDUCTION_DEPTH = 6;

inline bool isCastling(int piece, int from, int to) {
  return pieceType(piece) == KING && fileDistance[from][to] == 2;
}

// The squares the piece attacks from the square with the given occupancy: a
// pawn by its capture squares, a king by its king moves.
inline Bitboard getPieceAttacks(int piece, int square, Bitboard occupancy) {
  switch (pieceType(piece)) {
    case PAWN:
      return generalAttacks[piece][square];
    case KING:
      return getKingMoves(square);
    case KNIGHT:
      return getKnightMoves(square);
    case BISHOP:
      return getBishopMoves(square, occupancy);
    case ROOK:
      return getRookMoves(square, occupancy);
    case QUEEN:
      return getQueenMoves(square, occupancy);
    default:
      return 0;
  }
}

// The rank of the square counted from the colour's own back rank (0-7).
inline int relativeRank(int square, int color) { return color == WHITE ? rank(square) : 7 - rank(square); }

// The moved piece (standing on the move's target square after the move) is a
// pawn that is passed there.
inline bool movedPawnIsPassed(const Position* position, Move move) {
  const int to = getToSquare(move);
  const int piece = position->board[to];
  return pieceType(piece) == PAWN && pawnIsPassed(position, to, pieceColor(piece));
}

}  // namespace

bool moveIsQuiet(Move move, const Position* position) {
  const int to = getToSquare(move);
  return position->board[to] == NO_PIECE && getNewPiece(move) == NO_PIECE &&
         !(to == position->enPassantSquare && pieceType(position->board[getFromSquare(move)]) == PAWN);
}

bool pawnIsPassed(const Position* position, int square, int color) {
  return ((frontFile[color][square] | frontAdjacentFiles[color][square]) &
          position->piecesOfType[PAWN + opponent(color)]) == 0;
}

bool moveParriesThreat(Move move, Move threat, Position* position) {
  const int from = getFromSquare(move);
  const int to = getToSquare(move);
  const int threatFrom = getFromSquare(threat);
  const int threatTo = getToSquare(threat);
  const int mover = position->board[from];
  const int attacker = position->board[threatFrom];

  // Every way out needs the moved piece to be safe where it goes; the
  // exchange value is the same for all three, so it is computed once, and
  // only when the geometry fits.
  int exchange = 0;
  bool exchangeKnown = false;
  auto moveIsSafe = [&]() {
    if (!exchangeKnown) {
      exchange = seeMove(position, move);
      exchangeKnown = true;
    }
    return exchange >= 0;
  };

  // The threatened piece steps away.
  if (from == threatTo && moveIsSafe()) return true;

  // A slider's line is blocked by a piece it would not mind exchanging.
  if (attacker != NO_PIECE && (attacker & 2) != 0 && pieceValue[attacker] >= pieceValue[mover] &&
      distance[threatFrom][threatTo] >= 2 && (squaresBetween[threatFrom][threatTo] & squareBit[to]) != 0 &&
      moveIsSafe()) {
    return true;
  }

  // The threatened piece gets a defender, which only helps when the attacker
  // is worth at least as much as its victim.
  const int victim = position->board[threatTo];
  if (pieceValue[victim] > 0 && pieceValue[victim] <= pieceValue[attacker]) {
    const Bitboard occupancy = position->allPieces;
    const Bitboard target = squareBit[threatTo];
    if ((getPieceAttacks(mover, from, occupancy) & target) == 0 &&
        (getPieceAttacks(mover, to, occupancy) & target) != 0 && moveIsSafe()) {
      return true;
    }
  }
  return false;
}

MoveClass classifyMove(const SearchContext* context, Move move) {
  const Position* position = &context->position;
  const int to = getToSquare(move);
  const int victim = position->board[to];

  MoveClass moveClass{};
  moveClass.quiet = moveIsQuiet(move, position);
  moveClass.capture = victim != NO_PIECE;
  moveClass.nonPawnCapture = moveClass.capture && pieceType(victim) != PAWN;

  // A capture onto the square where the previous move captured (a null
  // move captures nothing).
  if (moveClass.capture && context->ply >= 1) {
    const PlyInfo* previous = &context->plyInfo[context->ply - 1];
    if (getToSquare(previous->currentMove) == to) {
      const bool previousCaptured = previous->captured != NO_PIECE;
      const bool previousWasEnPassant = pieceType(victim) == PAWN && to == previous->enPassantSquare;
      moveClass.recapture = previousCaptured || previousWasEnPassant;
      moveClass.minorRecapture =
          moveClass.nonPawnCapture && previousCaptured && pieceType(previous->captured) != PAWN;
    }
  }
  return moveClass;
}

bool moveCountPruningApplies(SearchContext* context, const NodeState* node, Move move, const MoveClass* moveClass) {
  const int depth = node->depth;
  const int k = depth / 2;
  // Below one ply the node is the quiescence search's, which has its own
  // rules (and the rate limit below would divide by zero).
  if (depth > MOVE_COUNT_PRUNING_DEPTH || k < 1 || node->pvNode || node->inCheck) return false;
  if (node->quietMovesSearched < k + (k & 1)) return false;
  if (!moveClass->quiet || node->pawnOnSeventh) return false;

  Position* position = &context->position;
  const int from = getFromSquare(move);
  const int to = getToSquare(move);
  const int piece = position->board[from];
  if (pieceType(piece) == PAWN && pawnIsPassed(position, to, pieceColor(piece))) return false;
  if (isCastling(piece, from, to)) return false;
  if (node->best <= PRUNING_VALUE_FLOOR) return false;

  // The move rarely fails high: its hit rate in percent is below 60 for one
  // and two plies, 30 for three and four, 20 for five and six.
  const int index = getHistoryIndex(move, position);
  const int tries = context->historyTryCount[index];
  if (tries == 0) return false;  // no statistics: keep the move
  const int rate = context->historyHitCount[index] * 100 / tries;
  if (rate >= 60 / ((k + 1) / 2)) return false;

  // For a quiet move that is no castling this is the plain check test: a
  // direct attack on the enemy king from the target square (not by the king)
  // or a slider of the mover uncovered behind the from-square.
  if (moveGivesCheck(position, move) != 0) return false;
  if (node->threatMove != NO_MOVE && moveParriesThreat(move, node->threatMove, position)) return false;
  return true;
}

int getExtension(const SearchContext* context, const NodeState* node, Move move, const MoveClass* moveClass,
                 bool givesCheck, const MovePicker* picker) {
  if (givesCheck) return 2;
  if (node->inCheck && picker->numberOfMoves <= 1) return 2;

  if (node->pvNode) {
    const Position* position = &context->position;
    const int to = getToSquare(move);
    const int piece = position->board[to];
    // A pawn that promoted is no longer a pawn on its target square.
    if (pieceType(piece) == PAWN) {
      const int color = pieceColor(piece);
      const int r = relativeRank(to, color);
      if (r == 5 || r == 6 || pawnIsPassed(position, to, color)) return 2;
    }
    if (moveClass->recapture) return 2;
    if (moveClass->nonPawnCapture &&
        (node->depth >= CAPTURE_EXTENSION_DEPTH ||
         (getNonPawnPieceCount(position, WHITE) <= 2 && getNonPawnPieceCount(position, BLACK) <= 2))) {
      return 2;
    }
    if (node->inCheck && picker->numberOfMoves == 2) return 1;
  }
  if (moveClass->minorRecapture) return 1;
  return 0;
}

int getReduction(const SearchContext* context, const NodeState* node, Move move, const MoveClass* moveClass,
                 int extension, const MovePicker* picker) {
  if (node->inCheck || extension != 0 || node->depth < REDUCTION_DEPTH || !moveClass->quiet) return 0;
  const int stage = stageProgram[picker->stage];
  if (stage == STAGE_CAPTURES || stage == STAGE_KILLERS) return 0;
  if (movedPawnIsPassed(&context->position, move)) return 0;

  const int k = node->depth / 2;
  const int row = k < REDUCTION_TABLE_SIZE - 1 ? k : REDUCTION_TABLE_SIZE - 1;
  const int moves = node->movesSearched;
  const int column = moves < REDUCTION_TABLE_SIZE - 1 ? (moves > 0 ? moves : 0) : REDUCTION_TABLE_SIZE - 1;
  return node->pvNode ? pvReduction[row][column] : nonPvReduction[row][column];
}
