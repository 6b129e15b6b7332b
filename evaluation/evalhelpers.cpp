/*
 * Answers small geometric questions about pawns, blockades and sliders, and supplies zeroed memory
 * for cache tables. The pawn spans reduce to getFileSpan on a set that includes the enemy king,
 * and both x-ray queries hand getXrayPiece a slider set and the attacks from the target square.
 * Apart from the allocator, the functions read their arguments and shared board tables and change
 * nothing.
 */
#include "evaluation/evalhelpers.h"

#include <sys/mman.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/pieces.h"

namespace {

// The piece behind square (seen from viewer) that a slider of the kind
// reaches from there, filtered as getBishopXrayPiece describes.
int getXrayPiece(const Position* position, int square, int viewer, bool anyPiece, Bitboard sliders,
                 Bitboard attacks, int sliderType) {
  // The attacks start at square itself under the real occupancy, so a slider left in the set has a
  // clear line to it. An empty set gives a negative origin, which must be caught before the board
  // is read.
  Bitboard behind = sliders & squaresBehind[square][viewer] & attacks;
  const int origin = popHighestSquare(&behind);
  if (origin < 0) {
    return NO_PIECE;
  }
  const int code = position->board[origin];
  if (anyPiece || (pieceType(code) == sliderType && pieceType(position->board[viewer]) == QUEEN)) {
    return code;
  }
  return NO_PIECE;
}

}  // namespace

int getFileSpan(Bitboard set) {
  if (set == 0) {
    return 0;
  }
  const unsigned files = getFilesOfSet(set);
  // With file bits 1, 2 and 6 set the width is 7, so the span is 7 - 1 - 1 = 5. An empty set would
  // come out negative here, hence the early return.
  return static_cast<int>(std::bit_width(files)) - 1 - std::countr_zero(files);
}

int getPawnFileSpan(const Position* position, int color) {
  return getFileSpan(position->piecesOfType[PAWN + color] | squareBit[position->kingSquare[1 - color]]);
}

int getPassedPawnFileSpan(const Position* position, const EvaluationInfo* info, int color) {
  return getFileSpan(info->passedPawns[color] | squareBit[position->kingSquare[1 - color]]);
}

Bitboard getBlockedUndefendedPawns(const Position* position, const EvaluationInfo* info, int color) {
  const int other = 1 - color;
  const Bitboard pawns = position->piecesOfType[PAWN + color];
  const Bitboard stoppers = pawns | position->piecesOfColor[other] | info->pawnAttacks[other];
  // Each stopper is moved one rank back, onto the square of the pawn it would stop: for White a
  // stopper on e5 marks e4.
  const Bitboard blocked = color == WHITE ? stoppers >> 8 : stoppers << 8;
  return pawns & ~info->pawnAttacks[color] & blocked;
}

int getTrailingDistance(int square, int color, int other) {
  return (ranksBehind[color][square] & squareBit[other]) != 0 ? distance[square][other]
                                                               : fileDistance[square][other];
}

bool isSafeBlockadeSquare(const Position* position, const EvaluationInfo* info, int square, int color) {
  // From the last rank there is no square ahead, so this is tested before the board is indexed.
  const int ahead = color == WHITE ? square + 8 : square - 8;
  if (ahead < 0 || ahead > 63) {
    return false;
  }
  return position->board[ahead] == PAWN + (1 - color) && hasNoPawnInMask(info, color, square);
}

int getBishopXrayPiece(const Position* position, int color, int square, int viewer, bool anyPiece,
                       bool bishopsOnly) {
  const Bitboard sliders =
      position->piecesOfType[BISHOP + color] | (bishopsOnly ? 0 : position->piecesOfType[QUEEN + color]);
  return getXrayPiece(position, square, viewer, anyPiece, sliders, getBishopMoves(square, position->allPieces),
                      BISHOP);
}

int getRookXrayPiece(const Position* position, int color, int square, int viewer, bool anyPiece, bool rooksOnly) {
  const Bitboard sliders =
      position->piecesOfType[ROOK + color] | (rooksOnly ? 0 : position->piecesOfType[QUEEN + color]);
  return getXrayPiece(position, square, viewer, anyPiece, sliders, getRookMoves(square, position->allPieces),
                      ROOK);
}

void* allocateZeroedTableBlock(std::size_t bytes) {
  constexpr std::size_t LARGE_PAGE = std::size_t{2} << 20;
  const std::size_t alignment = bytes >= LARGE_PAGE ? LARGE_PAGE : 64;
  void* block = nullptr;
  if (posix_memalign(&block, alignment, bytes) != 0) {
    return nullptr;
  }
#ifdef MADV_HUGEPAGE
  // The length is cut to whole large pages, and the advice precedes the memset because the first
  // write is what brings the pages in.
  if (alignment == LARGE_PAGE) {
    madvise(block, bytes - bytes % LARGE_PAGE, MADV_HUGEPAGE);  // a hint: failure changes nothing
  }
#endif
  std::memset(block, 0, bytes);
  return block;
}
