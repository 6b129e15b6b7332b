/*
 * Checks the move-ordering and pruning data of the search: halving of the history tables, the
 * killer slots, and the tables of reductions and futility margins. The history tests run on
 * buffers of their own, hung into a fresh SearchContext, so they need no start-up. The killer test
 * works on local arrays of four slots. The reduction tables are global and are read after
 * initializeSearch has run once for their suite.
 */
#include "core/history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/searchcontext.h"
#include "core/types.h"
#include "search/reductions.h"
#include "search/search.h"

namespace {

// --- History tables ------------------------------------------------------------------

struct HistoryTables {
  // The arrays start zeroed and are owned here. The context only borrows raw pointers to them, so
  // it must not be used after this object is gone.
  std::unique_ptr<std::uint16_t[]> value = std::make_unique<std::uint16_t[]>(HISTORY_SIZE);
  std::unique_ptr<std::uint16_t[]> tryCount = std::make_unique<std::uint16_t[]>(HISTORY_SIZE);
  std::unique_ptr<std::uint16_t[]> hitCount = std::make_unique<std::uint16_t[]>(HISTORY_SIZE);
  std::unique_ptr<SearchContext> context = std::make_unique<SearchContext>();

  HistoryTables() {
    context->historyValue = value.get();
    context->historyTryCount = tryCount.get();
    context->historyHitCount = hitCount.get();
  }
};

// One entry to plant: its index, its value before the halving and the value expected after it.
struct Halving {
  int index;
  std::uint16_t before, after;
};
// The first and last entries, and the values at the edges of the rounding.
constexpr Halving HALVINGS[] = {
    {0, 16385, 8193}, {1, 1, 1},        {2, 0, 0},         {3, 2, 1},
    {4, 3, 2},        {5, 16384, 8192}, {6, 65535, 32768}, {HISTORY_SIZE - 1, 7, 4},
};

TEST(HistoryTables, HalvingValuesRoundsUpAndLeavesTheCountsAlone) {
  HistoryTables tables;
  // The counts 9 and 5 would turn into 5 and 3 if the halving of the values touched them as well.
  for (int i = 0; i < HISTORY_SIZE; i++) {
    tables.value[i] = 100;
    tables.tryCount[i] = 9;
    tables.hitCount[i] = 5;
  }
  for (const Halving& h : HALVINGS) {
    tables.value[h.index] = h.before;
  }
  halveHistoryValues(tables.context.get());
  for (const Halving& h : HALVINGS) {
    EXPECT_EQ(tables.value[h.index], h.after) << h.before;
  }
  // Indices 0 to 6 and the last one hold the planted values, so this range covers exactly the
  // entries left at 100.
  for (int i = 7; i < HISTORY_SIZE - 1; i++) {
    ASSERT_EQ(tables.value[i], 50) << i;
  }
  for (int i = 0; i < HISTORY_SIZE; i++) {
    ASSERT_EQ(tables.tryCount[i], 9) << i;
    ASSERT_EQ(tables.hitCount[i], 5) << i;
  }
}

TEST(HistoryTables, HalvingCountsHalvesBothCountTablesAndNeverReachesZeroFromOne) {
  HistoryTables tables;
  for (int i = 0; i < HISTORY_SIZE; i++) {
    tables.value[i] = 100;
    tables.tryCount[i] = 1;
    tables.hitCount[i] = 1;
  }
  for (const Halving& h : HALVINGS) {
    tables.tryCount[h.index] = h.before;
    // The hit counts take the same values in mirrored order, so the two tables differ and a
    // halving that wrote one table's result into the other would be noticed.
    tables.hitCount[HISTORY_SIZE - 1 - h.index] = h.before;
  }
  halveHistoryCounts(tables.context.get());
  for (const Halving& h : HALVINGS) {
    EXPECT_EQ(tables.tryCount[h.index], h.after) << h.before;
    EXPECT_EQ(tables.hitCount[HISTORY_SIZE - 1 - h.index], h.after) << h.before;
  }
  for (int i = 0; i < HISTORY_SIZE; i++) {
    ASSERT_EQ(tables.value[i], 100) << i;
  }
  // A count of 1 survives any number of halvings, so a move tried once does not fall back to
  // looking untried.
  EXPECT_EQ(tables.tryCount[1000], 1);
  EXPECT_EQ(tables.hitCount[1000], 1);
}

// --- Killer slots --------------------------------------------------------------------

TEST(HistoryKillers, RegisterKillerMove) {
  // A killer carries its piece code above the 16 move bits, and the whole word is compared. A rook
  // going from g1 to f3 is thus a new killer even when the knight's move between those squares is
  // stored.
  const Move knight = (static_cast<Move>(WHITE_KNIGHT) << 16) | getPackedMove(G1, F3, 0);
  const Move bishop = (static_cast<Move>(WHITE_BISHOP) << 16) | getPackedMove(F1, C4, 0);
  const Move queen = (static_cast<Move>(WHITE_QUEEN) << 16) | getPackedMove(D1, H5, 0);
  // The same from, to and promotion played by another piece.
  const Move rookOnG1 = (static_cast<Move>(WHITE_ROOK) << 16) | getPackedMove(G1, F3, 0);
  struct Case {
    Move before[4];
    Move killer;
    Move after[4];
  };
  const Case cases[] = {
      {{NO_MOVE, NO_MOVE, bishop, queen}, knight, {knight, NO_MOVE, bishop, queen}},
      {{knight, NO_MOVE, NO_MOVE, NO_MOVE}, bishop, {bishop, knight, NO_MOVE, NO_MOVE}},
      {{bishop, knight, NO_MOVE, NO_MOVE}, queen, {queen, bishop, NO_MOVE, NO_MOVE}},
      {{knight, bishop, queen, queen}, knight, {knight, bishop, queen, queen}},   // already first
      {{bishop, knight, NO_MOVE, NO_MOVE}, knight, {knight, bishop, NO_MOVE, NO_MOVE}},  // second moves up
      {{knight, bishop, NO_MOVE, NO_MOVE}, rookOnG1, {rookOnG1, knight, NO_MOVE, NO_MOVE}},
  };
  for (const Case& c : cases) {
    // The slots are rewritten in place, so each case works on a copy of its constant row.
    Move slots[4] = {c.before[0], c.before[1], c.before[2], c.before[3]};
    registerKillerMove(slots, c.killer);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(slots[i], c.after[i]) << i;
    }
  }
}

// --- Reductions ----------------------------------------------------------------------

class ReductionsTables : public testing::Test {
 protected:
  // Runs once before the first test of the suite, not before each test. The tests only read the
  // tables, so they may share them.
  static void SetUpTestSuite() { ASSERT_EQ(initializeSearch(), 0); }
};

TEST_F(ReductionsTables, SpotValues) {
  struct Case {
    int depth, moveCount, pv, nonPv;
  };
  // Depth is the first index and the move count the second. At depth 2 with 10 moves a PV node is
  // not reduced at all, a non-PV node by 2.
  const Case cases[] = {
      {8, 5, 2, 3},   {16, 32, 4, 7},  {63, 63, 6, 12}, {2, 10, 0, 2},
      {8, 8, 2, 3},   {3, 3, 0, 0},    {2, 2, 0, 0},    {4, 4, 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pvReduction[c.depth][c.moveCount], c.pv) << c.depth << " " << c.moveCount;
    EXPECT_EQ(nonPvReduction[c.depth][c.moveCount], c.nonPv) << c.depth << " " << c.moveCount;
  }
}

TEST_F(ReductionsTables, FirstTwoRowsAndColumnsAreZero) {
  // Row and column 0 and 1 are checked in both tables: there is no reduction at depth 0 or 1, nor
  // for a move count of 0 or 1.
  for (int i = 0; i < REDUCTION_TABLE_SIZE; i++) {
    for (int edge = 0; edge < 2; edge++) {
      EXPECT_EQ(pvReduction[edge][i], 0);
      EXPECT_EQ(pvReduction[i][edge], 0);
      EXPECT_EQ(nonPvReduction[edge][i], 0);
      EXPECT_EQ(nonPvReduction[i][edge], 0);
    }
  }
}

TEST_F(ReductionsTables, ReductionsGrowWithDepthAndMoveCount) {
  // Both loops start at 1 because each entry is compared with its neighbour at the next lower
  // depth and move count. Non-PV reductions must be at least as large as PV ones, and both tables
  // are symmetric in their two indices.
  for (int d = 1; d < REDUCTION_TABLE_SIZE; d++) {
    for (int m = 1; m < REDUCTION_TABLE_SIZE; m++) {
      EXPECT_GE(pvReduction[d][m], pvReduction[d - 1][m]);
      EXPECT_GE(pvReduction[d][m], pvReduction[d][m - 1]);
      EXPECT_GE(nonPvReduction[d][m], nonPvReduction[d - 1][m]);
      EXPECT_GE(nonPvReduction[d][m], nonPvReduction[d][m - 1]);
      EXPECT_GE(nonPvReduction[d][m], pvReduction[d][m]);
      EXPECT_EQ(pvReduction[d][m], pvReduction[m][d]);
      EXPECT_EQ(nonPvReduction[d][m], nonPvReduction[m][d]);
    }
  }
  // Since the values do not fall along either axis, these two also bound every entry up to index
  // 63.
  EXPECT_EQ(pvReduction[63][63], 6);
  EXPECT_EQ(nonPvReduction[63][63], 12);
}

TEST(ReductionsFutility, MarginsByDepth) {
  // The margin is 0 at depth 0, then starts at 150 and rises by 200 with every second depth. The
  // test uses no fixture, so the margins must be there without initializeSearch.
  const int expected[7] = {0, 150, 150, 350, 350, 550, 550};
  for (int depth = 0; depth < 7; depth++) {
    EXPECT_EQ(futilityMargin[depth], expected[depth]) << depth;
  }
}

}  // namespace
