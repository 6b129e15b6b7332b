#include <gtest/gtest.h>

#include "core/history.h"
#include "tests/testdata.h"

namespace {

TEST(Startup, HistoryIndexBlocksFollowThePieceOrder) {
  // Blocks of 4096: K Q R B N P, then the black pieces in the same order.
  const int blockOfCode[16] = {0, 0, 0, 0, 0, 6, 2, 8, 4, 10, 3, 9, 5, 11, 1, 7};
  for (int code = 4; code < 16; code++) EXPECT_EQ(historyPieceOffset[code], 4096 * blockOfCode[code]) << code;

  const Position start = positionFrom(START_FEN);
  // g1-f3 with seven officers a side: knight block, 7 x 512 + 7 x 64, f3.
  EXPECT_EQ(getHistoryIndex(getPackedMove(G1, F3, 0), &start), 4 * 4096 + 7 * 512 + 7 * 64 + F3);
  const Position sparse = positionFrom("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  EXPECT_EQ(getHistoryIndex(getPackedMove(A1, A8, 0), &sparse), 2 * 4096 + 0 * 512 + 1 * 64 + A8);
  // More than seven officers share the entries of seven.
  const Position crowded = positionFrom("4k3/8/8/8/8/8/QQQQ4/QQQQK3 w - - 0 1");
  EXPECT_EQ(getHistoryIndex(getPackedMove(A1, A7, 0), &crowded), 1 * 4096 + 7 * 64 + A7);
}

}  // namespace
