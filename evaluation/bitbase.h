// The king-and-pawn bitbase: the result with best play of every position in
// which each side has its king and at most one pawn, seen from the side to
// move. The evaluation asks it only whether such a position is a draw.
//
// Entries are 2 bits (0 draw, 1 the side to move wins, 2 it loses), 32 to a
// word. Coordinates are taken from the side to move's view (the board turned
// when Black is to move, so the side to move plays up the board) and then
// mirrored so that the side to move's king stands on files a to d; a missing
// pawn has coordinate KPKP_NO_PAWN. The table is computed when the engine is
// built (tools/bitbasegen.cpp).
#pragma once

#include <cstdint>

#include "core/position.h"
#include "core/types.h"

constexpr int KPKP_BITBASE_WORDS = 153664;
constexpr int KPKP_NO_PAWN = 56;
constexpr int KPKP_WIN_VALUE = 800;

// Bit index = 2 * getHalfBoardSquare(ownKing) + 64 * otherKing
//             + 4096 * (ownPawn - 8) + 200704 * (otherPawn - 8).
extern const std::uint64_t kpkpBitbase[KPKP_BITBASE_WORDS];

// A square on files a to d as file + 4 * rank (0 to 31).
constexpr int getHalfBoardSquare(int square) { return file(square) + 4 * rank(square); }

// The bit index of a placement already turned and mirrored: own king on
// files a to d, pawns on squares 8 to 55 or KPKP_NO_PAWN.
constexpr int getKpkpBitIndex(int ownKing, int otherKing, int ownPawn, int otherPawn) {
  return 2 * getHalfBoardSquare(ownKing) + 64 * otherKing + 4096 * (ownPawn - 8) + 200704 * (otherPawn - 8);
}

// The 2-bit entry at a bit index.
inline int getKpkpEntry(int bitIndex) { return static_cast<int>((kpkpBitbase[bitIndex / 64] >> (bitIndex % 64)) & 3); }

// The bit index of a position with at most one pawn a side.
int getKpkpIndex(const Position* position);

// 800 when the side to move wins, -800 when it loses, 0 for a draw. For
// positions with each side a king and at most one pawn, and no en-passant
// square.
int probeKpkpBitbase(const Position* position);
