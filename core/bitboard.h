// Square sets: bit scans and counts, the per-square tables and board masks,
// and the attack tables (magic bitboards for the sliders, read through a
// dense copy where the processor has a bit-extract instruction).
#pragma once

#include <bit>
#include <cstdint>

#if defined(__BMI2__)
#include <immintrin.h>
#endif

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

// With the bit-extract instruction (BMI2) the slider attacks are read from
// a dense copy of the magic tables instead, indexed by the mask's occupied
// squares in order: 107648 sets (841 KB) instead of 2.3 MB of mostly unused
// slots, so that far fewer look-ups miss the caches. The sets are the magic
// tables' own, copied at start-up.
#if defined(__BMI2__)
#define OMBRELISK_EXTRACT_ATTACKS 1
#endif

struct SliderAttacks {
  Bitboard mask;
  const Bitboard* attacks;  // 2^(squares of mask) sets
  std::uint32_t lowSquares;  // squares of the mask in the lower half (32-bit extraction)
};
extern SliderAttacks rookAttacks[64];
extern SliderAttacks bishopAttacks[64];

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
// Computed with the processor's bit instructions; they give the same squares
// as the word tables above (which stay for code that reads them as data).
// An empty set yields -1 and stays empty.
inline int popHighestSquare(Bitboard* set) {
  const Bitboard s = *set;
  if (s == 0) return -1;
  const int square = 63 - std::countl_zero(s);
  *set = s ^ (Bitboard{1} << square);
  return square;
}
inline int popLowestSquare(Bitboard* set) {
  const Bitboard s = *set;
  if (s == 0) return -1;
  *set = s & (s - 1);
  return std::countr_zero(s);
}

inline int testSquare(Bitboard set, int square) { return static_cast<int>((set >> square) & 1); }

inline int getNumberOfSetSquares(Bitboard set) { return std::popcount(set); }

// Writes the squares chunk by chunk upwards and, within a 16-bit chunk, from
// the highest square down; returns their number.
inline int getSquaresOfSet(Bitboard set, std::uint8_t* squares) {
  int count = 0;
  for (int chunk = 0; chunk < 64; chunk += 16) {
    unsigned word = static_cast<unsigned>((set >> chunk) & 0xffff);
    while (word != 0) {
      const int bit = 31 - std::countl_zero(word);
      squares[count++] = static_cast<std::uint8_t>(chunk + bit);
      word ^= 1u << bit;
    }
  }
  return count;
}

// The files holding a square of the set, as a byte (bit f for file f).
inline std::uint8_t getFilesOfSet(Bitboard set) {
  set |= set >> 32;
  set |= set >> 16;
  set |= set >> 8;
  return static_cast<std::uint8_t>(set & 0xff);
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

inline Bitboard getRookMagicMoves(int square, Bitboard occupancy) {
  const RookMagic& m = rookMagic[square];
  return m.attacks[((occupancy & m.mask) * m.multiplier) >> ROOK_MAGIC_SHIFT];
}
inline Bitboard getBishopMagicMoves(int square, Bitboard occupancy) {
  const BishopMagic& m = bishopMagic[square];
  return m.attacks[((occupancy & m.mask) * m.multiplier) >> BISHOP_MAGIC_SHIFT];
}

#ifdef OMBRELISK_EXTRACT_ATTACKS
// The occupied squares of the mask as a number, lowest square lowest.
inline std::uint32_t getExtractedIndex(Bitboard occupancy, const SliderAttacks& slider) {
#if defined(__x86_64__)
  return static_cast<std::uint32_t>(_pext_u64(occupancy, slider.mask));
#else
  // In 32-bit mode: the two halves, the upper one above the lower one's bits.
  const std::uint32_t low = _pext_u32(static_cast<std::uint32_t>(occupancy), static_cast<std::uint32_t>(slider.mask));
  const std::uint32_t high =
      _pext_u32(static_cast<std::uint32_t>(occupancy >> 32), static_cast<std::uint32_t>(slider.mask >> 32));
  return low | (high << slider.lowSquares);
#endif
}
inline Bitboard getRookMoves(int square, Bitboard occupancy) {
  const SliderAttacks& slider = rookAttacks[square];
  return slider.attacks[getExtractedIndex(occupancy, slider)];
}
inline Bitboard getBishopMoves(int square, Bitboard occupancy) {
  const SliderAttacks& slider = bishopAttacks[square];
  return slider.attacks[getExtractedIndex(occupancy, slider)];
}
#else
inline Bitboard getRookMoves(int square, Bitboard occupancy) { return getRookMagicMoves(square, occupancy); }
inline Bitboard getBishopMoves(int square, Bitboard occupancy) { return getBishopMagicMoves(square, occupancy); }
#endif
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
