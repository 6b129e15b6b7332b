// Late-move reductions and futility margins: fixed tables that steer the
// pruning of the search, built once at start-up.
#pragma once

#include <cstdint>

constexpr int REDUCTION_TABLE_SIZE = 64;

// Reductions in half plies, indexed by the depth in plies (at most 63) and
// by the number of moves already searched at the node (at most 63).
extern std::int32_t pvReduction[REDUCTION_TABLE_SIZE][REDUCTION_TABLE_SIZE];
extern std::int32_t nonPvReduction[REDUCTION_TABLE_SIZE][REDUCTION_TABLE_SIZE];

// Futility margins in centipawns by depth in plies (0-6).
constexpr std::int32_t futilityMargin[7] = {0, 150, 150, 350, 350, 550, 550};

// Fills pvReduction and nonPvReduction from the product of the logarithms of
// depth and move number; row and column 0 (and 1) stay 0.
void buildReductionTables();
