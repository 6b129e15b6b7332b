#include "data/zobristkeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

TEST(ZobristKeys, AllDistinctAndNonZero) {
  std::vector<std::uint64_t> keys;
  for (const auto& row : zobristKeys) keys.insert(keys.end(), std::begin(row), std::end(row));
  ASSERT_EQ(keys.size(), 1024u);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 0u), 0);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

// Opening-book files hold keys made from this table, so it must never change:
// a fingerprint of all 1024 keys in order.
TEST(ZobristKeys, TableIsUnchanged) {
  std::uint64_t fingerprint = 0;
  for (const auto& row : zobristKeys) {
    for (const std::uint64_t key : row) fingerprint = (fingerprint * 0x100000001b3ULL) ^ key;
  }
  EXPECT_EQ(fingerprint, 0x397df98df5fd7779ULL);
  EXPECT_EQ(zobristKeys[0][0], 0xc632c9d20f541807ULL);
}
