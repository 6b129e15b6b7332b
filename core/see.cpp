/*
 * Plays out the captures on one square to find what a move wins or loses in material. seeMove
 * makes the move on the target's board entry and on allPieces, then seeNextCapture recurses with
 * the sides alternating, each level subtracting the opponent's result from what it took. All
 * levels share the two attacker sets, which lose each capturer and gain the sliders it uncovers.
 * The bitboards by type and colour stay unchanged. The recursion undoes nothing, so seeMove saves
 * the changed fields and restores them at the end.
 */
#include "core/see.h"

#include "core/bitboard.h"

namespace {

inline Bitboard getBishopsAndQueens(const Position* position, int color) {
  return position->piecesOfType[BISHOP + color] | position->piecesOfType[QUEEN + color];
}

// After a capture from `from` onto `to`, the sliders that stood behind the
// capturer on its line join their side's attackers. Pieces that have already
// captured are gone from allPieces and stay out.
inline void addXrayAttackers(const Position* position, int from, int to, Bitboard attackers[2]) {
  const Bitboard occupancy = position->allPieces;
  // Equal file and rank distances mean a diagonal. A knight's capture takes the other branch
  // harmlessly, since the sliders found there are already in the sets.
  if (fileDistance[from][to] == rankDistance[from][to]) {
    const Bitboard reach = getBishopMoves(to, occupancy) & occupancy;
    attackers[WHITE] |= getBishopsAndQueens(position, WHITE) & reach;
    attackers[BLACK] |= getBishopsAndQueens(position, BLACK) & reach;
  } else {
    const Bitboard reach = getRookMoves(to, occupancy) & occupancy;
    attackers[WHITE] |= getRooksAndQueens(position, WHITE) & reach;
    attackers[BLACK] |= getRooksAndQueens(position, BLACK) & reach;
  }
}

// The next capture on `to` by the least valuable attacker of `color`
// (pawn, knight, bishop, rook, queen, king; the highest square among equals).
// A pawn reaching the last rank is marked as promoting to a queen.
inline Move getLeastValuableCapture(const Position* position, int color, int to, Bitboard attackers) {
  constexpr int order[6] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING};
  for (const int type : order) {
    // The type bitboards still hold pieces that have already captured; the attacker set filters
    // them out.
    Bitboard candidates = attackers & position->piecesOfType[type + color];
    if (candidates != 0) {
      const int from = popHighestSquare(&candidates);
      const int lastRank = color == WHITE ? 7 : 0;
      const int newPiece = type == PAWN && rank(to) == lastRank ? QUEEN : NO_PIECE;
      return getPackedMove(from, to, newPiece);
    }
  }
  return NO_MOVE;  // not reached: the caller passes a non-empty set
}

}  // namespace

int seeMove(Position* position, Move move) {
  const int from = getFromSquare(move);
  const int to = getToSquare(move);
  const int mover = position->board[from];
  const int color = pieceColor(mover);
  const int other = 1 - color;

  Bitboard attackers[2] = {getAttackersOfSquare(position, to, WHITE, position->allPieces),
                           getAttackersOfSquare(position, to, BLACK, position->allPieces)};
  int value = pieceValue[position->board[to]];
  // Nothing has been changed yet, so this exit needs no restoring.
  if (pieceType(position->board[to]) == KING) return value;

  const int savedTarget = position->board[to];
  const Bitboard savedOccupancy = position->allPieces;
  const int savedEnPassantSquare = position->enPassantSquare;

  position->board[to] = mover;
  position->allPieces &= squareClearMask[from];
  attackers[color] &= squareClearMask[from];
  addXrayAttackers(position, from, to, attackers);

  // The captured pawn stands beside the mover's start: for e5 to d6 it is on d5. Its removal can
  // open further lines to the target, so both slider directions are scanned again.
  if (to == savedEnPassantSquare && pieceType(mover) == PAWN) {
    const int victim = getSquare(file(to), rank(from));
    position->allPieces &= squareClearMask[victim];
    const Bitboard occupancy = position->allPieces;
    const Bitboard bishopReach = getBishopMoves(to, occupancy) & occupancy;
    const Bitboard rookReach = getRookMoves(to, occupancy) & occupancy;
    for (int side = WHITE; side <= BLACK; side++) {
      attackers[side] |= (getBishopsAndQueens(position, side) & bishopReach) |
                         (getRooksAndQueens(position, side) & rookReach);
    }
    value += pieceValue[position->board[victim]];
  }

  const int newPiece = getNewPiece(move);
  if (newPiece != NO_PIECE) {
    // The promoted piece replaces the pawn on the target, so a recapture wins its full value. With
    // pawn 100 and queen 900, this adds 800 and a recapture takes 900.
    value += pieceValue[newPiece | color] - pieceValue[PAWN | color];
    position->board[to] = newPiece | color;
  }

  int result = value;
  if (attackers[other] != 0) {
    position->enPassantSquare = NO_SQUARE;
    const Move capture = getLeastValuableCapture(position, other, to, attackers[other]);
    // With pawn 100 and rook 500, a rook taking a pawn guarded only by a pawn gives 100 - 500 =
    // -400. There is no floor of 0 here, because the move itself is given.
    result = value - seeNextCapture(position, capture, attackers, 0);
    if (result < VALUE_MATED) result = VALUE_MATED;
  }

  position->enPassantSquare = savedEnPassantSquare;
  position->allPieces = savedOccupancy;
  position->board[to] = savedTarget;
  return result;
}

int seeNextCapture(Position* position, Move capture, Bitboard attackers[2], int floor) {
  const int from = getFromSquare(capture);
  const int to = getToSquare(capture);
  const int capturer = position->board[from];
  const int color = pieceColor(capturer);
  const int other = 1 - color;

  int value = pieceValue[position->board[to]];
  // The previous capturer was a king that stepped onto an attacked square; taking it ends the
  // sequence.
  if (pieceType(position->board[to]) == KING) return value;

  position->board[to] = capturer;
  position->allPieces &= squareClearMask[from];
  attackers[color] &= squareClearMask[from];
  addXrayAttackers(position, from, to, attackers);

  if (getNewPiece(capture) != NO_PIECE) {
    value += pieceValue[QUEEN] - pieceValue[PAWN];
    position->board[to] = QUEEN | color;
  }

  if (attackers[other] == 0) return value;
  const Move next = getLeastValuableCapture(position, other, to, attackers[other]);
  // A side may decline to recapture, so a losing continuation counts as the floor, which both
  // callers pass as 0.
  const int result = value - seeNextCapture(position, next, attackers, 0);
  return result > floor ? result : floor;
}
