// Finds the magic multipliers of the rook and bishop attack tables and prints
// them as the source of data/magics.cpp.
//
// The index of an occupancy is ((occupancy & mask) * multiplier) >> 52 for a
// rook (12 bits on every square) and >> 55 for a bishop (9 bits). A multiplier
// is good when two subsets of the mask share an index only if their attack
// sets are equal. The corner rows are fixed in advance and only checked; the
// others are searched with a fixed-seed generator, so every run prints the
// same file.
//
// Usage: magicgen > data/magics.cpp
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/splitmix.h"

namespace {

using Bitboard = std::uint64_t;

constexpr int ROOK_SHIFT = 52;
constexpr int BISHOP_SHIFT = 55;
constexpr std::uint64_t SEED = 0x4f6d6272656c6973ULL;

struct Direction {
  int fileStep;
  int rankStep;
};
constexpr Direction rookDirections[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr Direction bishopDirections[4] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

struct FixedRow {
  int square;
  std::uint64_t rook;
  std::uint64_t bishop;
};
constexpr FixedRow fixedRows[4] = {
    {0, 0x2080001040002480ULL, 0x8200801504244ULL},
    {7, 0x80098000a24100ULL, 0x4008c803104481ULL},
    {56, 0x3028348200410222ULL, 0x1c0105010002000ULL},
    {63, 0x1000009040210402ULL, 0x200412b000112010ULL},
};

bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Sliding attacks: every square up to and including the first blocker.
Bitboard slidingAttacks(int square, const Direction (&directions)[4], Bitboard occupancy) {
  Bitboard attacks = 0;
  for (const Direction& d : directions) {
    int f = square % 8 + d.fileStep;
    int r = square / 8 + d.rankStep;
    while (onBoard(f, r)) {
      const Bitboard bit = 1ULL << (f + 8 * r);
      attacks |= bit;
      if ((occupancy & bit) != 0) break;
      f += d.fileStep;
      r += d.rankStep;
    }
  }
  return attacks;
}

// The rays without their last square: the squares whose occupancy matters.
Bitboard relevantMask(int square, const Direction (&directions)[4]) {
  Bitboard mask = 0;
  for (const Direction& d : directions) {
    int f = square % 8 + d.fileStep;
    int r = square / 8 + d.rankStep;
    while (onBoard(f + d.fileStep, r + d.rankStep)) {
      mask |= 1ULL << (f + 8 * r);
      f += d.fileStep;
      r += d.rankStep;
    }
  }
  return mask;
}

SplitMix64 generator{SEED};

std::uint64_t nextRandom() { return nextRandom(&generator); }

struct SquareCase {
  Bitboard mask;
  std::vector<Bitboard> occupancies;
  std::vector<Bitboard> attacks;
};

SquareCase makeCase(int square, const Direction (&directions)[4]) {
  SquareCase c;
  c.mask = relevantMask(square, directions);
  Bitboard subset = 0;
  do {  // every subset of the mask, by carry-rippling
    c.occupancies.push_back(subset);
    c.attacks.push_back(slidingAttacks(square, directions, subset));
    subset = (subset - c.mask) & c.mask;
  } while (subset != 0);
  return c;
}

// Checks a multiplier; `used` and `stamp` avoid clearing the table per try.
bool isGoodMultiplier(const SquareCase& c, std::uint64_t multiplier, int shift,
                      std::vector<Bitboard>& table, std::vector<std::uint32_t>& stamp,
                      std::uint32_t tryNumber) {
  for (std::size_t i = 0; i < c.occupancies.size(); ++i) {
    const std::size_t index = static_cast<std::size_t>((c.occupancies[i] * multiplier) >> shift);
    if (stamp[index] != tryNumber) {
      stamp[index] = tryNumber;
      table[index] = c.attacks[i];
    } else if (table[index] != c.attacks[i]) {
      return false;
    }
  }
  return true;
}

const FixedRow* fixedRowOf(int square) {
  for (const FixedRow& row : fixedRows) {
    if (row.square == square) return &row;
  }
  return nullptr;
}

// Returns 0 when no multiplier was found (does not happen with these widths).
std::uint64_t findMultiplier(int square, const Direction (&directions)[4], int shift,
                             std::uint64_t fixedValue, long* tries) {
  const SquareCase c = makeCase(square, directions);
  std::vector<Bitboard> table(std::size_t{1} << (64 - shift));
  std::vector<std::uint32_t> stamp(table.size(), 0);
  std::uint32_t tryNumber = 0;
  if (fixedValue != 0) {
    return isGoodMultiplier(c, fixedValue, shift, table, stamp, ++tryNumber) ? fixedValue : 0;
  }
  while (tryNumber < 100000000u) {
    const std::uint64_t candidate = nextRandom() & nextRandom() & nextRandom();
    // Multipliers that move few mask bits into the top byte rarely work.
    if (std::popcount((c.mask * candidate) & 0xff00000000000000ULL) < 6) continue;
    ++*tries;
    if (isGoodMultiplier(c, candidate, shift, table, stamp, ++tryNumber)) return candidate;
  }
  return 0;
}

const char* squareName(int square) {
  static char name[3];
  name[0] = static_cast<char>('a' + square % 8);
  name[1] = static_cast<char>('1' + square / 8);
  name[2] = '\0';
  return name;
}

void printTable(const char* name, const std::uint64_t (&values)[64]) {
  std::printf("const std::uint64_t %s[64] = {\n", name);
  for (int square = 0; square < 64; ++square) {
    std::printf("    0x%" PRIx64 "ULL,  // %s\n", values[square], squareName(square));
  }
  std::printf("};\n");
}

}  // namespace

int main() {
  std::uint64_t rook[64];
  std::uint64_t bishop[64];
  long tries = 0;
  for (int square = 0; square < 64; ++square) {
    const FixedRow* fixed = fixedRowOf(square);
    rook[square] = findMultiplier(square, rookDirections, ROOK_SHIFT,
                                  fixed != nullptr ? fixed->rook : 0, &tries);
    bishop[square] = findMultiplier(square, bishopDirections, BISHOP_SHIFT,
                                    fixed != nullptr ? fixed->bishop : 0, &tries);
    if (rook[square] == 0 || bishop[square] == 0) {
      std::fprintf(stderr, "magicgen: no multiplier for %s\n", squareName(square));
      return 1;
    }
  }
  std::fprintf(stderr, "magicgen: %ld candidates tried\n", tries);

  std::printf(
      "// Magic multipliers of the slider attack tables, by square: index =\n"
      "// ((occupancy & mask) * multiplier) >> 52 for a rook, >> 55 for a bishop.\n"
      "// Printed by tools/magicgen.cpp (seed 0x%" PRIx64
      "); regenerate rather than edit.\n"
      "#include \"data/magics.h\"\n\n",
      SEED);
  printTable("rookMagicMultiplier", rook);
  std::printf("\n");
  printTable("bishopMagicMultiplier", bishop);
  return 0;
}
