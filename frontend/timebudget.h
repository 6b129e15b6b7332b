// The time budget of a move: the target time that the root search plans to
// spend and the hard limit after which every thread stops, both from the
// clock of the side to move. Computed in 64 bits and clamped to the signed
// 32-bit range, so any clock a tool sends (up to 2^31 - 1 ms) gives a sane
// result.
#pragma once

#include <cstdint>

#include "frontend/ucistate.h"

// Target time in ms: twice the move time with a fixed time per move, the
// remaining time shared by the moves left in the control (at least 2), the
// increment plus a twentieth, or a thirtieth of the time left.
std::int32_t getTargetTime(const ClockState* clock);

// Maximum time in ms: the move time, five times the remaining time shared by
// the moves left (at least 10), or in sudden death the time left plus the
// increment less 2250, at least a tenth of the time left and at most a
// quarter of it plus the increment.
std::int32_t getMaximumTime(const ClockState* clock);

// The caller's scaling of either value: 95 % of it, at least 1 ms.
std::int32_t scaleTime(std::int32_t milliseconds);

// What a move needs to reach the other side once the search has ended:
// 5 % of the time left and never less than 20 ms.
constexpr std::int32_t MIN_TRANSMISSION_MARGIN = 20;

// Keeps a time value below a real clock (timeLeft >= 0): at most the time
// left less the transmission margin, whatever the increment, and at least
// 1 ms, so that a clock at or below the margin moves after the first
// iteration. A fixed time per move (timeLeft < 0) is not capped.
std::int32_t capTimeToClock(std::int32_t milliseconds, std::int32_t timeLeft);

// The two values a search gets from the clock of the side to move.
struct TimeBudget {
  std::int32_t timeTarget;
  std::int32_t timeLimit;
};

// Target and maximum time, each scaled and then capped to the clock.
TimeBudget getTimeBudget(const ClockState* clock);

// The move counts of a clock for a search at the given move number:
// movesPlayed := moveNumber - 1, movesToGo := movesToGoParameter +
// moveNumber - 1 when the parameter is positive, else 0 (clamped to the
// 32-bit range).
void setClockMoveCounts(ClockState* clock, std::int32_t movesToGoParameter, std::int32_t moveNumber);
