/*
 * Turns depth and move number into reductions that grow with the product of their logarithms;
 * outside PV nodes they grow twice as fast.
 */
#include "search/reductions.h"

#include <cmath>
#include <cstdint>

std::int32_t pvReduction[REDUCTION_TABLE_SIZE][REDUCTION_TABLE_SIZE];
std::int32_t nonPvReduction[REDUCTION_TABLE_SIZE][REDUCTION_TABLE_SIZE];

namespace {

// Twice v, rounded down, as a reduction in half plies; none below one ply.
std::int32_t getReduction(double v) { return v >= 1.0 ? static_cast<std::int32_t>(std::floor(2.0 * v)) : 0; }

}  // namespace

void buildReductionTables() {
  for (int depth = 0; depth < REDUCTION_TABLE_SIZE; depth++) {
    for (int moveCount = 0; moveCount < REDUCTION_TABLE_SIZE; moveCount++) {
      if (depth == 0 || moveCount == 0) {
        pvReduction[depth][moveCount] = 0;
        nonPvReduction[depth][moveCount] = 0;
        continue;
      }
      // Depth 8 with 8 moves searched gives x = 4.32: v is 1.22 and 1.94, so the entries are 2 and
      // 3 half plies.
      const double x = std::log(static_cast<double>(depth)) * std::log(static_cast<double>(moveCount));
      pvReduction[depth][moveCount] = getReduction(x / 6.0 + 0.5);
      nonPvReduction[depth][moveCount] = getReduction(x / 3.0 + 0.5);
    }
  }
}
