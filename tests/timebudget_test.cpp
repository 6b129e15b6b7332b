// The time budget of a move: target and maximum time from the clock of the
// side to move, before and after the caller's 95 % scaling with its 1 ms
// floor, for the usual time controls and for clocks at the 32-bit limits.
#include <gtest/gtest.h>

#include <cstdint>

#include "frontend/timebudget.h"
#include "frontend/ucistate.h"

namespace {

struct BudgetCase {
  const char* name;
  ClockState clock;  // movesToGo, increment, movesPlayed, timeLeft
  std::int32_t target;
  std::int32_t timeTarget;
  std::int32_t maximum;
  std::int32_t timeLimit;
};

TEST(TimeBudget, TargetAndMaximumOfTheClock) {
  constexpr std::int32_t MAX = INT32_MAX;
  const BudgetCase cases[] = {
      {"bare go (1000 ms)", {0, 0, 0, 1000}, 33, 31, 100, 95},
      {"movetime 1000", {0, 1000, 0, -1}, 2000, 1900, 1000, 950},
      {"movetime 1000 keeps a move count", {40, 1000, 12, -1}, 2000, 1900, 1000, 950},
      {"60000 ms", {0, 0, 0, 60000}, 2000, 1900, 15000, 14250},
      {"60000 ms, increment 1000", {0, 1000, 0, 60000}, 4000, 3800, 16000, 15200},
      {"2000 ms", {0, 0, 0, 2000}, 66, 62, 200, 190},
      {"300000 ms, movestogo 40 at move 1", {40, 0, 0, 300000}, 7500, 7125, 37500, 35625},
      {"10000 ms, movestogo 5 at move 31", {35, 0, 30, 10000}, 2000, 1900, 5000, 4750},
      {"10000 ms, movestogo 1", {1, 0, 0, 10000}, 5000, 4750, 5000, 4750},
      {"0 ms", {0, 0, 0, 0}, 0, 1, 0, 1},
      {"movetime 0", {0, 0, 0, -1}, 0, 1, 0, 1},
      {"negative movetime", {0, -20, 0, -1}, -40, 1, -20, 1},
      // A negative increment is no increment for the target, but it is
      // added in the maximum.
      {"60000 ms, increment -500", {0, -500, 0, 60000}, 2000, 1900, 14500, 13775},
      // Clocks at the 32-bit limits: no overflow anywhere.
      {"2^31 - 1 ms", {0, 0, 0, MAX}, 71582788, 68003648, 536870911, 510027365},
      {"2^31 - 1 ms, movestogo 40", {40, 0, 0, MAX}, 53687091, 51002736, 268435455, 255013682},
      {"2^31 - 1 ms, movestogo 1", {1, 0, 0, MAX}, 1073741823, 1020054731, 1073741823, 1020054731},
      {"movetime 2^31 - 1", {0, MAX, 0, -1}, MAX, 2040109464, MAX, 2040109464},
      {"2^31 - 1 ms, increment 2^31 - 1", {0, MAX, 0, MAX}, MAX, 2040109464, MAX, 2040109464},
      {"2^31 - 1 ms, increment -2^31", {0, INT32_MIN, 0, MAX}, 71582788, 68003648, -1610612737, 1},
      {"movestogo 2^31 - 1 at move 100", {MAX, 0, 99, 60000}, 0, 1, 0, 1},
  };
  for (const BudgetCase& c : cases) {
    const std::int32_t target = getTargetTime(&c.clock);
    const std::int32_t maximum = getMaximumTime(&c.clock);
    EXPECT_EQ(target, c.target) << c.name;
    EXPECT_EQ(maximum, c.maximum) << c.name;
    EXPECT_EQ(scaleTime(target), c.timeTarget) << c.name;
    EXPECT_EQ(scaleTime(maximum), c.timeLimit) << c.name;
    // None of these passes its clock: the cap leaves them as they are.
    const TimeBudget budget = getTimeBudget(&c.clock);
    EXPECT_EQ(budget.timeTarget, c.timeTarget) << c.name;
    EXPECT_EQ(budget.timeLimit, c.timeLimit) << c.name;
  }
}

// The budget that "go" hands to the search never passes the clock: target
// and limit stay below the time left less the margin for the move's way to
// the other side (5 % of the time left, at least 20 ms), whatever the
// increment; with nothing left beyond the margin both are 1 ms. A fixed
// move time is no clock and is not capped.
TEST(TimeBudget, NeverPassesTheClock) {
  constexpr std::int32_t MAX = INT32_MAX;
  const struct {
    const char* name;
    ClockState clock;  // movesToGo, increment, movesPlayed, timeLeft
    std::int32_t uncappedTarget, uncappedLimit;  // scaled, before the cap
    std::int32_t timeTarget, timeLimit;
  } cases[] = {
      {"100 ms, increment 5000", {0, 5000, 0, 100}, 4754, 2707, 80, 80},
      {"0 ms, increment 3000 (a clock of -1 as go passes it)", {0, 3000, 0, 0}, 2850, 712, 1, 1},
      {"0 ms", {0, 0, 0, 0}, 1, 1, 1, 1},
      {"20 ms", {0, 0, 0, 20}, 1, 1, 1, 1},
      {"21 ms, increment 1000", {0, 1000, 0, 21}, 950, 1, 1, 1},
      {"400 ms, increment 1000", {0, 1000, 0, 400}, 969, 38, 380, 38},
      {"1000 ms, increment 2000", {0, 2000, 0, 1000}, 1947, 712, 950, 712},
      {"10000 ms, increment 20000", {0, 20000, 0, 10000}, 19475, 21375, 9500, 9500},
      {"1000 ms, movestogo 1", {1, 0, 0, 1000}, 475, 475, 475, 475},
      {"300 ms, movestogo 1", {1, 0, 0, 300}, 142, 142, 142, 142},
      {"100 ms, movestogo 1, increment 5000", {1, 5000, 0, 100}, 47, 47, 47, 47},
      {"2^31 - 1 ms, increment 2^31 - 1", {0, MAX, 0, MAX}, 2040109464, 2040109464, 2040109464, 2040109464},
      {"movetime 5000", {0, 5000, 0, -1}, 9500, 4750, 9500, 4750},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scaleTime(getTargetTime(&c.clock)), c.uncappedTarget) << c.name;
    EXPECT_EQ(scaleTime(getMaximumTime(&c.clock)), c.uncappedLimit) << c.name;
    const TimeBudget budget = getTimeBudget(&c.clock);
    EXPECT_EQ(budget.timeTarget, c.timeTarget) << c.name;
    EXPECT_EQ(budget.timeLimit, c.timeLimit) << c.name;
    if (c.clock.timeLeft > 0) {
      EXPECT_LT(budget.timeTarget, c.clock.timeLeft) << c.name;
      EXPECT_LT(budget.timeLimit, c.clock.timeLeft) << c.name;
    }
  }

  const struct {
    std::int32_t milliseconds, timeLeft, capped;
  } caps[] = {
      {5000, 100, 80},   {5000, 400, 380},   {5000, 401, 381}, {5000, 420, 399}, {5000, 1000, 950},
      {5000, 2000, 1900}, {10, 1000, 10},    {950, 1000, 950}, {951, 1000, 950}, {5000, 20, 1},
      {5000, 0, 1},      {5000, -1, 5000},   {MAX, MAX, 2040109465},
  };
  for (const auto& c : caps) {
    EXPECT_EQ(capTimeToClock(c.milliseconds, c.timeLeft), c.capped) << c.milliseconds << " on " << c.timeLeft;
  }
}

TEST(TimeBudget, ScalingKeepsNinetyFivePercentAndAtLeastOneMillisecond) {
  const std::int32_t cases[][2] = {
      {0, 1}, {-5, 1}, {1, 1}, {2, 1}, {20, 19}, {100, 95}, {101, 95}, {INT32_MAX, 2040109464}, {INT32_MIN, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scaleTime(c[0]), c[1]) << c[0];
  }
}

TEST(TimeBudget, MoveCountsOfTheClock) {
  struct Case {
    std::int32_t movesToGoParameter;
    std::int32_t moveNumber;
    std::int32_t movesToGo;
    std::int32_t movesPlayed;
  };
  const Case cases[] = {
      {40, 1, 40, 0},
      {5, 31, 35, 30},
      {0, 31, 0, 30},
      {-3, 10, 0, 9},
      {INT32_MAX, 100, INT32_MAX, 99},
  };
  for (const Case& c : cases) {
    ClockState clock{123, 456, 789, 1000};
    setClockMoveCounts(&clock, c.movesToGoParameter, c.moveNumber);
    EXPECT_EQ(clock.movesToGo, c.movesToGo) << c.movesToGoParameter << " at " << c.moveNumber;
    EXPECT_EQ(clock.movesPlayed, c.movesPlayed) << c.movesToGoParameter << " at " << c.moveNumber;
    EXPECT_EQ(clock.increment, 456);
    EXPECT_EQ(clock.timeLeft, 1000);
  }
  // Whatever move number the control is given at, the moves left in it are
  // the "movestogo" value: the budget only depends on that.
  for (int moveNumber = 1; moveNumber <= 90; moveNumber++) {
    ClockState clock{0, 0, 0, 300000};
    setClockMoveCounts(&clock, 40, moveNumber);
    EXPECT_EQ(getTargetTime(&clock), 7500) << moveNumber;
    EXPECT_EQ(getMaximumTime(&clock), 37500) << moveNumber;
  }
}

}  // namespace
