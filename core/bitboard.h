// Square sets: table-driven bit scans and counts, the per-square tables and
// board masks, and the attack tables (magic bitboards for the sliders).
#pragma once

#include <cstdint>

#include "core/types.h"

// --- Square-distance tables (filled by the start-up sequence) -------------
extern int fileDistance[64][64];
extern int rankDistance[64][64];
extern int distance[64][64];  // king distance
extern int taxicabDistance[64][64];

// --- Bit tables ------------------------------------------------------------
struct SquareList {
  std::int32_t count;
  std::uint8_t square[16];
};

extern Bitboard squareBit[64];
extern Bitboard squareClearMask[64];
extern std::int8_t highestBitOfWord[65536];
extern std::int8_t lowestBitOfWord[65536];
extern std::uint8_t bitCountOfWord[65536];
extern std::uint8_t filesOfWord[65536];
extern SquareList squareListOfWord[4][65536];

// Cumulative rings: [d][s] holds every square up to distance d from s.
extern Bitboard distanceRing[8][64];
extern Bitboard taxicabRing[15][64];

// --- Masks ------------------------------------------------------------------
constexpr Bitboard darkSquares = 0xaa55aa55aa55aa55ULL;
constexpr Bitboard lightSquares = 0x55aa55aa55aa55aaULL;
constexpr Bitboard notFileA = 0xfefefefefefefefeULL;
constexpr Bitboard notFileH = 0x7f7f7f7f7f7f7f7fULL;
constexpr Bitboard borderSquares = 0xff818181818181ffULL;
constexpr Bitboard seventhRank[2] = {0x00ff000000000000ULL, 0x000000000000ff00ULL};
constexpr Bitboard fileMask[8] = {
    0x0101010101010101ULL, 0x0202020202020202ULL, 0x0404040404040404ULL, 0x0808080808080808ULL,
    0x1010101010101010ULL, 0x2020202020202020ULL, 0x4040404040404040ULL, 0x8080808080808080ULL};
constexpr Bitboard rankMask[8] = {
    0x00000000000000ffULL, 0x000000000000ff00ULL, 0x0000000000ff0000ULL, 0x00000000ff000000ULL,
    0x000000ff00000000ULL, 0x0000ff0000000000ULL, 0x00ff000000000000ULL, 0xff00000000000000ULL};

extern Bitboard fileRangeMask[8][8];
extern Bitboard filesEastOf[64];
extern Bitboard filesWestOf[64];
extern Bitboard ranksInFront[2][64];
extern Bitboard ranksBehind[2][64];

// --- Line relations ------------------------------------------------------
extern Bitboard squaresBetween[64][64];
extern Bitboard squaresBehind[64][64];

// --- Attack tables ---------------------------------------------------------
extern Bitboard generalAttacks[16][64];

struct RookMagic {
  Bitboard mask;
  std::uint64_t multiplier;
  Bitboard attacks[4096];
};
struct BishopMagic {
  Bitboard mask;
  std::uint64_t multiplier;
  Bitboard attacks[512];
};

constexpr int ROOK_MAGIC_SHIFT = 52;
constexpr int BISHOP_MAGIC_SHIFT = 55;

extern RookMagic rookMagic[64];
extern BishopMagic bishopMagic[64];

// [colour][castlingRights][back-rank occupancy byte]: the king's destinations.
extern Bitboard castlingTargets[2][16][256];

// Start-up line scheme: 8 ranks, 8 files, 15 diagonals, 15 anti-diagonals.
constexpr int NUMBER_OF_LINES = 46;
struct LineOccupancy {
  std::uint8_t byte[NUMBER_OF_LINES];
};
struct SquareLines {
  int line[4];             // rank, file, diagonal, anti-diagonal
  std::uint8_t bit[4];     // the square's bit in each line byte
  std::uint8_t clearBit[4];
};
extern SquareLines squareLines[64];
extern Bitboard lineAttacks[64][4][256];

// --- Bit scans -------------------------------------------------------------
int popHighestSquare(Bitboard* set);
int popLowestSquare(Bitboard* set);

inline int testSquare(Bitboard set, int square) { return (set & squareBit[square]) != 0 ? 1 : 0; }

inline int getNumberOfSetSquares(Bitboard set) {
  return bitCountOfWord[set & 0xffff] + bitCountOfWord[(set >> 16) & 0xffff] +
         bitCountOfWord[(set >> 32) & 0xffff] + bitCountOfWord[set >> 48];
}

// Writes the squares chunk by chunk upwards and, within a 16-bit chunk, from
// the highest square down; returns their number.
int getSquaresOfSet(Bitboard set, std::uint8_t* squares);

inline std::uint8_t getFilesOfSet(Bitboard set) {
  return static_cast<std::uint8_t>(filesOfWord[set & 0xffff] | filesOfWord[(set >> 16) & 0xffff] |
                                   filesOfWord[(set >> 32) & 0xffff] | filesOfWord[set >> 48]);
}

inline Bitboard getRankMask(int r) { return rankMask[r]; }
inline Bitboard getFileMask(int f) { return fileMask[f]; }
inline Bitboard shiftEast(Bitboard set) { return (set & notFileH) << 1; }
inline Bitboard shiftWest(Bitboard set) { return (set & notFileA) >> 1; }
inline Bitboard getSideNeighbours(Bitboard set) { return shiftWest(set) | shiftEast(set); }
inline Bitboard getSquaresBehind(int target, int viewer) { return squaresBehind[target][viewer]; }
inline Bitboard getSquaresBetween(int a, int b) { return squaresBetween[a][b]; }
inline int getFlippedSquare(int square, int flag) { return flag != 0 ? square ^ 56 : square; }

// --- Attack look-ups -------------------------------------------------------
inline Bitboard getKingMoves(int square) { return generalAttacks[KING][square]; }
inline Bitboard getKnightMoves(int square) { return generalAttacks[KNIGHT][square]; }

inline Bitboard getRookMoves(int square, Bitboard occupancy) {
  const RookMagic& m = rookMagic[square];
  return m.attacks[((occupancy & m.mask) * m.multiplier) >> ROOK_MAGIC_SHIFT];
}
inline Bitboard getBishopMoves(int square, Bitboard occupancy) {
  const BishopMagic& m = bishopMagic[square];
  return m.attacks[((occupancy & m.mask) * m.multiplier) >> BISHOP_MAGIC_SHIFT];
}
inline Bitboard getQueenMoves(int square, Bitboard occupancy) {
  return getRookMoves(square, occupancy) | getBishopMoves(square, occupancy);
}

inline Bitboard getPawnCaptureTargets(int pawnCode, int square, Bitboard set) {
  return set & generalAttacks[pawnCode][square];
}
Bitboard getPawnPushTargets(int color, int square, Bitboard occupancy);
Bitboard getTargetSquares(int square, int pieceCode, Bitboard occupancy);
Bitboard getAttackedSquares(int square, int pieceCode, Bitboard set);

inline Bitboard getCastlingTargets(int color, int castlingRights, Bitboard occupancy) {
  const unsigned backRank =
      color == WHITE ? static_cast<unsigned>(occupancy & 0xff) : static_cast<unsigned>(occupancy >> 56);
  return castlingTargets[color][castlingRights & 15][backRank];
}

void getKingMovesOfSet(Bitboard* set);
Bitboard getBetweenUnion(int square, Bitboard set);

inline Bitboard getWhitePawnAttacksOfSet(Bitboard set) {
  return ((set & notFileA) << 7) | ((set & notFileH) << 9);
}
inline Bitboard getBlackPawnAttacksOfSet(Bitboard set) {
  return ((set & notFileA) >> 9) | ((set & notFileH) >> 7);
}
Bitboard getPawnOriginSquare(int color, int square, Bitboard occupancy);

// --- Start-up only: the line scheme ---------------------------------------
void getLineOccupancy(Bitboard set, LineOccupancy* occupancy);
void setLineOccupancyBits(int square, LineOccupancy* occupancy);
void clearLineOccupancyBits(int square, LineOccupancy* occupancy);
Bitboard getRookLineAttacks(int square, const LineOccupancy* occupancy);
Bitboard getBishopLineAttacks(int square, const LineOccupancy* occupancy);

// Fills every table of the module (once; later calls do nothing). Returns 0.
int initializeBitboard();

// Fills the four square-distance tables; the first step of the start-up
// sequence, before any module initialiser.
void initializeSquareDistances();
