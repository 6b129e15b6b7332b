/*
 * Reduces the kings and one pawn square per side to a table index and turns the stored entry into
 * a win value, its negative or 0. Colour and file symmetry are folded away first, so equivalent
 * positions share an entry.
 */
#include "evaluation/bitbase.h"

#include "core/bitboard.h"

namespace {

// The side's most advanced pawn square as seen from White, or KPKP_NO_PAWN.
int getPawnSquare(const Position* position, int color) {
  Bitboard pawns = position->piecesOfType[PAWN + color];
  return pawns != 0 ? popHighestSquare(&pawns) : KPKP_NO_PAWN;
}

int turnBoard(int square) { return square == KPKP_NO_PAWN ? KPKP_NO_PAWN : square ^ 56; }
int mirrorFiles(int square) { return square == KPKP_NO_PAWN ? KPKP_NO_PAWN : square ^ 7; }

}  // namespace

int getKpkpIndex(const Position* position) {
  const int whitePawn = getPawnSquare(position, WHITE);
  const int blackPawn = getPawnSquare(position, BLACK);
  int ownKing, otherKing, ownPawn, otherPawn;
  if (position->activeColor == WHITE) {
    ownKing = position->kingSquare[WHITE];
    otherKing = position->kingSquare[BLACK];
    ownPawn = whitePawn;
    otherPawn = blackPawn;
  } else {
    // With Black to move, ranks are flipped and roles swapped: a king on e8 (60) becomes e1 (4).
    ownKing = position->kingSquare[BLACK] ^ 56;
    otherKing = position->kingSquare[WHITE] ^ 56;
    ownPawn = turnBoard(blackPawn);
    otherPawn = turnBoard(whitePawn);
  }
  // The own king always lands on files a to d; all four squares must be mirrored together to keep
  // their relations.
  if (file(ownKing) >= 4) {
    ownKing ^= 7;
    otherKing ^= 7;
    ownPawn = mirrorFiles(ownPawn);
    otherPawn = mirrorFiles(otherPawn);
  }
  return getKpkpBitIndex(ownKing, otherKing, ownPawn, otherPawn);
}

int probeKpkpBitbase(const Position* position) {
  const int entry = getKpkpEntry(getKpkpIndex(position));
  return entry == 0 ? 0 : entry == 1 ? KPKP_WIN_VALUE : -KPKP_WIN_VALUE;
}
