/*
 * Derives a target and a maximum from one clock; getTimeBudget passes each through scaleTime and
 * then capTimeToClock. A negative timeLeft marks a fixed move time held in increment, and it
 * bypasses the cap. The move counts must be set before a clock with a time control is budgeted.
 */
#include "frontend/timebudget.h"

#include <algorithm>
#include <cstdint>

namespace {

std::int32_t clampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// Moves left in the current time control (movesToGo > 0).
std::int64_t getMovesLeft(const ClockState* clock) {
  const std::int64_t movesToGo = clock->movesToGo;
  // With movesToGo 15 and movesPlayed 10, 5 moves are left; at 15 played the remainder is 0 and a
  // full 15 begin again.
  return movesToGo - std::int64_t{clock->movesPlayed} % movesToGo;
}

}  // namespace

std::int32_t getTargetTime(const ClockState* clock) {
  const std::int64_t timeLeft = clock->timeLeft;
  const std::int64_t increment = clock->increment;
  if (timeLeft < 0) {
    // A move time of 1000 ends as target 1900 and limit 950, so the target lies above the limit.
    return clampToInt32(2 * increment);
  }
  if (clock->movesToGo > 0) {
    return clampToInt32(timeLeft / std::max<std::int64_t>(getMovesLeft(clock), 2));
  }
  if (increment > 0) {
    return clampToInt32(increment + timeLeft / 20);
  }
  return clampToInt32(timeLeft / 30);
}

std::int32_t getMaximumTime(const ClockState* clock) {
  const std::int64_t timeLeft = clock->timeLeft;
  const std::int64_t increment = clock->increment;
  if (timeLeft < 0) {
    return clampToInt32(increment);
  }
  if (clock->movesToGo > 0) {
    return clampToInt32(5 * timeLeft / std::max<std::int64_t>(getMovesLeft(clock), 10));
  }
  // With no increment, 60000 ms gives min(57750, 15000) = 15000, and 2000 ms gives min(max(-250,
  // 200), 500) = 200.
  return clampToInt32(std::min(std::max(timeLeft + increment - 2250, timeLeft / 10), timeLeft / 4 + increment));
}

std::int32_t scaleTime(std::int32_t milliseconds) {
  const std::int64_t scaled = std::int64_t{milliseconds} * 95 / 100;
  return scaled > 0 ? static_cast<std::int32_t>(scaled) : 1;
}

std::int32_t capTimeToClock(std::int32_t milliseconds, std::int32_t timeLeft) {
  if (timeLeft < 0) {
    return milliseconds;
  }
  // For 300 ms, 5 % is only 15, so the margin is 20 and the cap 280.
  const std::int64_t margin = std::max<std::int64_t>(std::int64_t{timeLeft} * 5 / 100, MIN_TRANSMISSION_MARGIN);
  const std::int64_t cap = std::max<std::int64_t>(std::int64_t{timeLeft} - margin, 1);
  return static_cast<std::int32_t>(std::min<std::int64_t>(milliseconds, cap));
}

TimeBudget getTimeBudget(const ClockState* clock) {
  return {capTimeToClock(scaleTime(getTargetTime(clock)), clock->timeLeft),
          capTimeToClock(scaleTime(getMaximumTime(clock)), clock->timeLeft)};
}

void setClockMoveCounts(ClockState* clock, std::int32_t movesToGoParameter, std::int32_t moveNumber) {
  const std::int64_t movesPlayed = std::int64_t{moveNumber} - 1;
  clock->movesPlayed = clampToInt32(movesPlayed);
  clock->movesToGo = movesToGoParameter > 0 ? clampToInt32(movesToGoParameter + movesPlayed) : 0;
}
