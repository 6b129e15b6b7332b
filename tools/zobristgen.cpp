// Prints the source of data/zobristkeys.cpp: 16 x 64 pseudo-random 64-bit
// keys from splitmix64 with a fixed seed, all distinct and none zero (a value
// that repeats an earlier one or is zero is skipped).
//
// Opening-book files hold hash keys built from this table, so the seed and the
// generator must never change.
//
// Usage: zobristgen > data/zobristkeys.cpp
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "tools/splitmix.h"

namespace {

constexpr std::uint64_t SEED = 0x7a6f627269737421ULL;

SplitMix64 generator{SEED};

std::uint64_t nextRandom() { return nextRandom(&generator); }

}  // namespace

int main() {
  static std::uint64_t keys[16 * 64];
  int count = 0;
  while (count < 16 * 64) {
    const std::uint64_t candidate = nextRandom();
    bool usable = candidate != 0;
    for (int i = 0; i < count && usable; ++i) usable = keys[i] != candidate;
    if (usable) keys[count++] = candidate;
  }

  std::printf(
      "// Zobrist keys by [piece code][square]. Row 0 also holds the keys of the\n"
      "// castling rights (entries 0-15) and of the en-passant squares.\n"
      "// Printed by tools/zobristgen.cpp (splitmix64, seed 0x%" PRIx64
      "); never edit or\n"
      "// regenerate with another seed: opening-book files hold keys made from it.\n"
      "#include \"data/zobristkeys.h\"\n\n"
      "const std::uint64_t zobristKeys[16][64] = {\n",
      SEED);
  for (int row = 0; row < 16; ++row) {
    std::printf("    {  // row %d\n", row);
    for (int square = 0; square < 64; square += 4) {
      std::printf("        ");
      for (int k = 0; k < 4; ++k) {
        std::printf("0x%016" PRIx64 "ULL,%s", keys[row * 64 + square + k], k < 3 ? " " : "\n");
      }
    }
    std::printf("    },\n");
  }
  std::printf("};\n");
  return 0;
}
