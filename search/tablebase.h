// Endgame tablebases for positions of few men, as the search sees them.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/position.h"

// 1 once tablebases were found and a cache was set up; read by the search
// threads without a lock.
extern std::atomic<std::uint8_t> tablebasesAvailable;

constexpr int TABLEBASE_NO_VALUE = 0x8000;

// The value of the position from the side to move's view, counted from this
// position (mate in n: 30000 - n plies ...), or TABLEBASE_NO_VALUE.
int probeTablebase(const Position* position);
