// Stored magic multipliers for the rook (shift 52) and bishop (shift 55)
// attack tables, by square.
#pragma once

#include <cstdint>

extern const std::uint64_t rookMagicMultiplier[64];
extern const std::uint64_t bishopMagicMultiplier[64];
