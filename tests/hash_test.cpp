/*
 * Checks the transposition table from the bit layout of its data word up to several threads
 * storing and probing at once. The packing and reading functions are tried first, then the shift
 * of mate scores by ply, then the sizing functions on the shared, the default and a local table.
 * The fixture for the remaining tests builds a fresh 19-entry table per test, small enough to name
 * the exact entry a store must take. Its set-up allocates and then clears, because an allocation
 * alone keeps the table's date and used count. Expected words are built with packEntryData, so the
 * later tests rest on the layout tests.
 */
#include "search/hash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/io.h"
#include "core/types.h"
#include "tests/testdata.h"

namespace {

// --- The data word --------------------------------------------------------------

struct PackedFields {
  // Plain ints, wider than the packed fields, so that a field read back without its sign shows up:
  // a depth of -1 would return as 255 and fail the comparison.
  int value, depth, moveDepth;
  Move move;
  int date, flag;
};

// Packs each row and reads all six fields back. The rows sit at the limits of the fields: the
// value is signed in 16 bits, both depths are signed bytes (-128 to 127), the move takes 16
// unsigned bits, and date and flag are unsigned bytes (up to 255). The row of -1 values would
// spill ones into the neighbouring fields if a sign extension were not masked off.
TEST(HashEntryData, FieldsSurvivePackingWithTheirWidthAndSign) {
  const PackedFields cases[] = {
      {30000, -128, -128, NO_MOVE, 0, BOUND_UPPER},
      {-30000, 127, 127, 0xffffu, 15, BOUND_LOWER},
      {-1, -1, -1, 0, 255, 255},
      {0, 0, 0, getPackedMove(E2, E4, 0), 7, BOUND_EXACT},
      {29990, 63, 12, getPackedMove(A7, A8, QUEEN), 1, BOUND_LOWER},
  };
  for (const PackedFields& c : cases) {
    const std::uint64_t data = packEntryData(c.value, c.depth, c.moveDepth, c.move, c.date, c.flag);
    EXPECT_EQ(getEntryValue(data), c.value);
    EXPECT_EQ(getEntryDepth(data), c.depth);
    EXPECT_EQ(getEntryMoveDepth(data), c.moveDepth);
    EXPECT_EQ(getEntryMove(data), c.move);
    EXPECT_EQ(getEntryDate(data), c.date);
    EXPECT_EQ(getEntryFlag(data), c.flag);
  }
}

// Pins the position of the fields, not just the round trip, so a change that packs and unpacks
// consistently in a new order still fails here.
TEST(HashEntryData, ArgumentsAreCutToTheirFields) {
  EXPECT_EQ(packEntryData(30000, -128, -128, NO_MOVE, 0, BOUND_UPPER), EMPTY_ENTRY_DATA);
  // Read from the low end: 0x7530 is 30000, the two 0x80 bytes are the depths of -128, 0x0640 is
  // the low half of NO_MOVE, and the zero bytes on top are date 0 and BOUND_UPPER. An empty entry
  // is therefore not an all-zero word.
  EXPECT_EQ(EMPTY_ENTRY_DATA, 0x0000064080807530ull);
  // The move's value bits and the high bits of the small fields are dropped.
  EXPECT_EQ(packEntryData(0, 0, 0, getPackedMoveWithValue(G1, F3, 0, -77), 0, 0),
            packEntryData(0, 0, 0, getPackedMove(G1, F3, 0), 0, 0));
  // Each argument loses its bits above the field: 0x12345 becomes 0x2345, 0x1ff becomes 0xff,
  // which is -1, 0x2fe becomes 0xfe, which is -2, and the date 0x103 and flag 0x202 leave 3 and 2.
  EXPECT_EQ(packEntryData(0x12345, 0x1ff, 0x2fe, 0, 0x103, 0x202), packEntryData(0x2345, -1, -2, 0, 3, 2));
  // The flag occupies the top byte, and BOUND_LOWER is 2.
  EXPECT_EQ(packEntryData(0, 0, 0, 0, 0, BOUND_LOWER), std::uint64_t{2} << 56);
}

// A mate score in the search depends on the distance from the root, so the ply is added on the way
// into the table and taken off on the way out, with the sign mirrored for the losing side. That
// lets one entry serve the same position at another ply: 29990 at ply 10 is stored as 30000, and
// read at ply 4 it would give 29996.
TEST(HashMateValues, MateScoresAreCountedFromTheStoredPosition) {
  struct Case {
    int searchValue, ply, tableValue;
  };
  // The switch lies at 29900: at ply 10 that value becomes 29910, while 29899 passes through
  // unchanged. Ordinary scores such as 150 stay as they are even at ply 63.
  const Case cases[] = {
      {29990, 10, 30000}, {-29990, 10, -30000}, {29900, 10, 29910}, {-29900, 10, -29910},
      {29899, 10, 29899}, {-29899, 10, -29899}, {0, 10, 0},         {29999, 0, 29999},
      {150, 63, 150},     {29998, 2, 30000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adjustValueToTable(c.searchValue, c.ply), c.tableValue) << c.searchValue;
    EXPECT_EQ(adjustValueFromTable(c.tableValue, c.ply), c.searchValue) << c.tableValue;
  }
}

// --- Sizing -----------------------------------------------------------------------

TEST(HashSizing, ExponentIsTheLargestPowerOfTwoNotAboveTheSize) {
  // Above zero the exponent is 16 plus the rounded-down base-2 logarithm of the megabytes, since
  // 2^16 entries of 16 bytes fill one megabyte. For 100 the next lower power is 64, or 2^6, which
  // gives 22. Size 0 has no logarithm and yields exponent 0.
  struct Case {
    std::uint32_t megabytes;
    int exponent;
  };
  const Case cases[] = {
      {0, 0},     {1, 16},    {2, 17},    {3, 17},     {8, 19},
      {16, 20},   {100, 22},  {4095, 27}, {4096, 28},  {100000, 32},
      {0x80000000u, 47},      {0xffffffffu, 47},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getTranspositionTableExponent(c.megabytes), c.exponent) << c.megabytes;
  }
}

// Works on the global table that other code in the process uses, so the state found at the start
// is noted first and the size is put back at the end.
TEST(HashSizing, SettingTheSizeResizesAndClearsTheSharedTable) {
  TranspositionTable* table = &sharedTranspositionTable;
  const bool hadEntries = table->entries != nullptr;
  const int oldExponent = table->exponent;

  struct Case {
    std::uint32_t megabytes;
    std::uint64_t entryCount;
  };
  // A table holds 2^exponent + 3 entries: a bucket is four consecutive entries, and the three
  // extra ones let the last bucket run past the mask. Size 0 gives 1 + 3 = 4 entries and a mask of
  // 0, so there is a single bucket. The order shrinks and grows the table, which makes each step a
  // real change of size.
  const Case cases[] = {{8, (1u << 19) + 3}, {0, 4}, {100, (1u << 22) + 3}, {16, (1u << 20) + 3}};
  for (const Case& c : cases) {
    // The loop body reads entries up to entryCount - 1, so a failed resize has to end the test
    // here.
    ASSERT_EQ(setTranspositionTableSize(c.megabytes), 0) << c.megabytes;
    EXPECT_EQ(table->entryCount, c.entryCount);
    EXPECT_EQ(table->indexMask, c.entryCount - 4);
    EXPECT_EQ(table->date, 0);
    EXPECT_EQ(table->usedEntryCount, 0u);
    EXPECT_EQ(table->entries[0].data, EMPTY_ENTRY_DATA);
    // The last entry is one of the three beyond the mask. Clearing only indexMask + 1 entries
    // would miss it.
    EXPECT_EQ(table->entries[c.entryCount - 1].data, EMPTY_ENTRY_DATA);
    EXPECT_EQ(table->entries[c.entryCount - 1].keyXorData, 0u);
  }

  // The largest option value asks for 2^51 bytes: refused, the table stays.
  TranspositionEntry* entries = table->entries;
  // Exponent 47 means 2^47 + 3 = 140737488355331 entries, the number in the log message. The
  // 1048579 kept is 2^20 + 3, left by the last case of the loop.
  EXPECT_EQ(setTranspositionTableSize(0xffffffffu), -1);
  EXPECT_EQ(table->entries, entries);
  EXPECT_EQ(table->entryCount, (1u << 20) + 3u);
  EXPECT_NE(readLogFile().find("### Could not allocate the transposition table of 140737488355331 entries; "
                               "keeping 1048579. ###"),
            std::string::npos);

  // Only the size and a cleared state come back, not the earlier contents. A table that had no
  // entries before is freed again, so the test leaves no block behind.
  if (hadEntries) {
    ASSERT_EQ(allocateTranspositionTable(table, oldExponent), 0);
    clearTranspositionTable(table);
  } else {
    freeTranspositionTable(table);
  }
}

// Initializes the table only if nothing has done so yet, so the test passes alone as well as after
// others in the same process.
TEST(HashSizing, DefaultTableHasTwoToTheFourteenEntries) {
  if (defaultTranspositionTable.entries == nullptr) {
    ASSERT_EQ(initializeDefaultTranspositionTable(), 0);
  }
  EXPECT_EQ(defaultTranspositionTable.exponent, 14);
  EXPECT_EQ(defaultTranspositionTable.entryCount, (1u << 14) + 3u);
  EXPECT_EQ(defaultTranspositionTable.indexMask, (1u << 14) - 1u);
}

// With no old block to keep, a refused size ends in a table of exponent 20. The return value is -1
// all the same, so a caller must not read -1 as "no table". The clear, store and probe that follow
// show that the fallback can be used.
TEST(HashSizing, TableWithoutEntriesFallsBackToASmallerOne) {
  TranspositionTable table;
  initializeTranspositionTable(&table);
  EXPECT_EQ(table.entries, nullptr);
  EXPECT_EQ(table.entryCount, 0u);
  EXPECT_EQ(allocateTranspositionTable(&table, 56), -1);
  ASSERT_NE(table.entries, nullptr);
  EXPECT_EQ(table.exponent, 20);
  EXPECT_EQ(table.entryCount, (1u << 20) + 3u);
  EXPECT_NE(readLogFile().find("### Could not allocate the transposition table of 72057594037927939 entries; "
                               "using 1048579. ###"),
            std::string::npos);
  clearTranspositionTable(&table);
  storeTranspositionEntry(&table, 0x1234567887654321ull, 42, 3, NO_MOVE, BOUND_EXACT);
  std::uint64_t data = 0;
  EXPECT_TRUE(probeTranspositionTable(&table, 0x1234567887654321ull, &data));
  freeTranspositionTable(&table);
  EXPECT_EQ(table.entries, nullptr);
}

// --- A small table ---------------------------------------------------------------

constexpr int SMALL_EXPONENT = 4;  // 16 buckets, 19 entries

// Distinct keys whose bucket starts at the given entry.
std::uint64_t keyOfBucket(int bucket, int n) {
  return ((static_cast<std::uint64_t>(n) + 1) * 0x9e3779b97f4a7c15ull) << SMALL_EXPONENT |
         static_cast<std::uint64_t>(bucket);
}

// The test framework builds a new fixture object for each test, so no date, count or entry carries
// over from one test to the next.
class HashTable : public testing::Test {
 protected:
  void SetUp() override {
    // The three calls need this order: the first puts the struct into a defined state without
    // entries, the second gives it a block, and the third writes the empty pattern and resets date
    // and count.
    initializeTranspositionTable(&table);
    ASSERT_EQ(allocateTranspositionTable(&table, SMALL_EXPONENT), 0);
    clearTranspositionTable(&table);
  }
  void TearDown() override { freeTranspositionTable(&table); }

  // Not a pure read: a hit on an entry of an older date writes the current date into the table.
  // Callers that only care about hit or miss may leave out `data`.
  bool probe(std::uint64_t key, std::uint64_t* data = nullptr) {
    std::uint64_t scratch = 0;
    return probeTranspositionTable(&table, key, data != nullptr ? data : &scratch);
  }
  // The key an entry holds, or 0 when it is empty.
  std::uint64_t keyAt(int index) const {
    // An entry stores key ^ data beside the data, so a second XOR with the data returns the key.
    // The test for 0 is needed because a cleared entry has a zero key word but non-zero data, and
    // the XOR would return EMPTY_ENTRY_DATA as its key.
    return table.entries[index].keyXorData == 0 ? 0
                                                : table.entries[index].keyXorData ^ table.entries[index].data;
  }

  TranspositionTable table;
};

TEST_F(HashTable, ClearedTableHoldsEmptyEntries) {
  EXPECT_EQ(table.entryCount, 19u);
  EXPECT_EQ(table.indexMask, 15u);
  // Leaves an entry, a count and a date behind, so that clearing has all three to undo.
  storeTranspositionEntry(&table, keyOfBucket(3, 0), 10, 2, NO_MOVE, BOUND_EXACT);
  advanceTranspositionTableDate(&table);
  clearTranspositionTable(&table);
  EXPECT_EQ(table.date, 0);
  EXPECT_EQ(table.usedEntryCount, 0u);
  for (std::uint64_t i = 0; i < table.entryCount; i++) {
    EXPECT_EQ(table.entries[i].keyXorData, 0u);
    EXPECT_EQ(table.entries[i].data, EMPTY_ENTRY_DATA);
  }
  EXPECT_FALSE(probe(keyOfBucket(3, 0)));
}

// The store brings a move, so the move's depth equals the entry's depth, 17. The move's value of
// 300 does not reach the table.
TEST_F(HashTable, StoreAndProbeKeepEveryField) {
  const std::uint64_t key = keyOfBucket(9, 1);
  storeTranspositionEntry(&table, key, -29995, 17, getPackedMoveWithValue(E7, E8, KNIGHT, 300), BOUND_LOWER);
  std::uint64_t data = 0;
  ASSERT_TRUE(probe(key, &data));
  EXPECT_EQ(data, packEntryData(-29995, 17, 17, getPackedMove(E7, E8, KNIGHT), 0, BOUND_LOWER));
  EXPECT_FALSE(probe(keyOfBucket(9, 2)));
  // Flipping the top bit leaves the bucket the same, so this miss shows that the whole key is
  // compared and not only its lower part.
  EXPECT_FALSE(probe(key ^ (std::uint64_t{1} << 63)));
  EXPECT_EQ(table.usedEntryCount, 1u);
}

// In a cleared table the current date is 0, which is also the date in the empty entries. They do
// not count as older than an entry just stored, so each new key replaces the first entry while
// three empty ones stand beside it.
TEST_F(HashTable, FourKeysOfABucketInAFreshTableEachTakeItsFirstEntry) {
  for (int n = 0; n < 4; n++) {
    storeTranspositionEntry(&table, keyOfBucket(5, n), 100 + n, 3 + n, getPackedMove(B1, C3, 0), BOUND_EXACT);
    EXPECT_EQ(keyAt(5), keyOfBucket(5, n));
    for (int i = 6; i < 9; i++) {
      EXPECT_EQ(table.entries[i].data, EMPTY_ENTRY_DATA) << i;
    }
  }
  for (int n = 0; n < 3; n++) {
    EXPECT_FALSE(probe(keyOfBucket(5, n))) << n;
  }
  EXPECT_TRUE(probe(keyOfBucket(5, 3)));
  // Only the first store wrote into an empty entry.
  EXPECT_EQ(table.usedEntryCount, 1u);
}

TEST_F(HashTable, AfterADateAdvanceTheOldestEntryGoesFirst) {
  // Into a bucket of empty entries: still its first entry.
  advanceTranspositionTableDate(&table);
  storeTranspositionEntry(&table, keyOfBucket(2, 0), 1, 1, NO_MOVE, BOUND_UPPER);
  EXPECT_EQ(keyAt(2), keyOfBucket(2, 0));
  EXPECT_EQ(getEntryDate(table.entries[2].data), 1);

  // An entry of the previous date with depth 5 (score 251) goes before the
  // empty entries (score 128).
  clearTranspositionTable(&table);
  // The scores below fit 256 minus the depth byte for an entry one date old: depth 5 gives 251,
  // and the empty depth of -128, read as the byte 128, gives 128. The highest score is replaced
  // first.
  storeTranspositionEntry(&table, keyOfBucket(7, 0), 50, 5, NO_MOVE, BOUND_EXACT);
  advanceTranspositionTableDate(&table);
  storeTranspositionEntry(&table, keyOfBucket(7, 1), 60, 9, NO_MOVE, BOUND_EXACT);
  EXPECT_EQ(keyAt(7), keyOfBucket(7, 1));
  for (int i = 8; i < 11; i++) {
    EXPECT_EQ(table.entries[i].data, EMPTY_ENTRY_DATA) << i;
  }
  EXPECT_FALSE(probe(keyOfBucket(7, 0)));
  // Overwriting an entry of an earlier date counts like filling an empty one, hence 2 although
  // only one entry of the table is in use.
  EXPECT_EQ(table.usedEntryCount, 2u);
}

TEST_F(HashTable, AmongEquallyOldEntriesTheShallowestGoesFirst) {
  // With the date past 0 the empty entries score above current ones, so the
  // last bucket fills its four entries, the three beyond 2^exponent included.
  advanceTranspositionTableDate(&table);
  // Depth 2 appears twice to set up the tie further down. The values 0 to 3 play no part in the
  // choice.
  const int depths[4] = {5, 2, 7, 2};
  for (int n = 0; n < 4; n++) {
    storeTranspositionEntry(&table, keyOfBucket(15, n), n, depths[n], NO_MOVE, BOUND_EXACT);
  }
  for (int n = 0; n < 4; n++) {
    EXPECT_EQ(keyAt(15 + n), keyOfBucket(15, n)) << n;
  }
  EXPECT_EQ(table.usedEntryCount, 4u);

  // All four of the current date: the first entry is replaced.
  storeTranspositionEntry(&table, keyOfBucket(15, 4), 4, 9, NO_MOVE, BOUND_EXACT);
  // Depths do not matter among entries of the current date: the first one goes although it had
  // depth 5 and the second and fourth only 2. It now holds depth 9.
  EXPECT_EQ(keyAt(15), keyOfBucket(15, 4));

  // One date later, with depths 9, 2, 7, 2: the first entry of least depth
  // (the tie goes to the earlier one).
  advanceTranspositionTableDate(&table);
  storeTranspositionEntry(&table, keyOfBucket(15, 5), 5, 1, NO_MOVE, BOUND_EXACT);
  EXPECT_EQ(keyAt(15), keyOfBucket(15, 4));
  // One date old, depth 2 scores 254 against 247 for depth 9 and 249 for depth 7. Entries 16 and
  // 18 share the 254, and the scan keeps the earlier.
  EXPECT_EQ(keyAt(16), keyOfBucket(15, 5));
  EXPECT_EQ(keyAt(17), keyOfBucket(15, 2));
  EXPECT_EQ(keyAt(18), keyOfBucket(15, 3));
}

// A store of equal or greater depth replaces the entry. A shallower one gets in only if its bound
// goes past the stored value: a lower bound above it or an upper bound below it. With 100 stored,
// a lower bound of 101 replaces and one of 100 does not. A shallower exact value is refused, and
// the old flag decides none of these cases.
TEST_F(HashTable, SameKeyIsOverwrittenUnlessShallowerWithNoBetterBound) {
  struct Case {
    int oldFlag, oldDepth, oldValue;
    int newFlag, newDepth, newValue;
    bool overwritten;
  };
  const Case cases[] = {
      {BOUND_EXACT, 6, 100, BOUND_EXACT, 5, 200, false},
      {BOUND_LOWER, 6, 100, BOUND_EXACT, 5, 200, false},
      {BOUND_UPPER, 6, 100, BOUND_LOWER, 5, 101, true},
      {BOUND_EXACT, 6, 100, BOUND_LOWER, 5, 100, false},
      {BOUND_EXACT, 6, 100, BOUND_LOWER, 5, 99, false},
      {BOUND_LOWER, 6, 100, BOUND_UPPER, 5, 99, true},
      {BOUND_EXACT, 6, 100, BOUND_UPPER, 5, 100, false},
      {BOUND_EXACT, 6, 100, BOUND_UPPER, 5, 101, false},
      {BOUND_EXACT, 6, 100, BOUND_UPPER, 6, 500, true},
      {BOUND_EXACT, 6, 100, BOUND_EXACT, 7, 200, true},
      {BOUND_LOWER, 6, -29990, BOUND_LOWER, -1, -29980, true},
  };
  const std::uint64_t key = keyOfBucket(11, 0);
  for (const Case& c : cases) {
    clearTranspositionTable(&table);
    // The two stores carry different moves, so the word read back shows which of them survived as
    // a whole.
    storeTranspositionEntry(&table, key, c.oldValue, c.oldDepth, getPackedMove(D2, D4, 0), c.oldFlag);
    storeTranspositionEntry(&table, key, c.newValue, c.newDepth, getPackedMove(C2, C4, 0), c.newFlag);
    std::uint64_t data = 0;
    ASSERT_TRUE(probe(key, &data));
    const std::uint64_t expected =
        c.overwritten ? packEntryData(c.newValue, c.newDepth, c.newDepth, getPackedMove(C2, C4, 0), 0, c.newFlag)
                      : packEntryData(c.oldValue, c.oldDepth, c.oldDepth, getPackedMove(D2, D4, 0), 0, c.oldFlag);
    EXPECT_EQ(data, expected) << c.oldFlag << " " << c.newFlag << " " << c.newDepth << " " << c.newValue;
    EXPECT_EQ(keyAt(11), key);
    // The same key must be found again in its own entry. A second copy in the next entry of the
    // bucket would show here.
    EXPECT_EQ(table.entries[12].data, EMPTY_ENTRY_DATA);
    EXPECT_EQ(table.usedEntryCount, 1u);
  }
}

// The old move survives with the depth it was found at, 6, while the entry takes the new depth 8,
// value, flag and date. This is why the data word has two depth fields: the move may come from an
// earlier search than the value.
TEST_F(HashTable, StoreWithoutMoveKeepsTheStoredMove) {
  const std::uint64_t key = keyOfBucket(4, 0);
  storeTranspositionEntry(&table, key, 30, 6, getPackedMove(G1, F3, 0), BOUND_EXACT);
  advanceTranspositionTableDate(&table);
  storeTranspositionEntry(&table, key, -45, 8, NO_MOVE, BOUND_UPPER);
  std::uint64_t data = 0;
  ASSERT_TRUE(probe(key, &data));
  EXPECT_EQ(data, packEntryData(-45, 8, 6, getPackedMove(G1, F3, 0), 1, BOUND_UPPER));

  // A new key without a move has none.
  storeTranspositionEntry(&table, keyOfBucket(0, 0), 12, 3, NO_MOVE, BOUND_LOWER);
  ASSERT_TRUE(probe(keyOfBucket(0, 0), &data));
  EXPECT_EQ(getEntryMove(data), NO_MOVE);
  // A depth of -128 marks the missing move, as in an empty entry.
  EXPECT_EQ(getEntryMoveDepth(data), -128);
}

// The used count follows entries written for the current date. A probe hit brings an old entry up
// to date without counting it, and a later store to it then finds the current date and leaves the
// count alone too.
TEST_F(HashTable, ProbeRedatesAnOldEntryWhichIsThenNotCountedAgain) {
  const std::uint64_t key = keyOfBucket(8, 0);
  storeTranspositionEntry(&table, key, 77, 4, getPackedMove(E2, E4, 0), BOUND_EXACT);
  EXPECT_EQ(table.usedEntryCount, 1u);
  advanceTranspositionTableDate(&table);
  advanceTranspositionTableDate(&table);

  std::uint64_t data = 0;
  ASSERT_TRUE(probe(key, &data));
  EXPECT_EQ(data, packEntryData(77, 4, 4, getPackedMove(E2, E4, 0), 2, BOUND_EXACT));
  EXPECT_EQ(table.entries[8].data, data);
  // Redating changes the data word, so the key word must be rewritten with it. Otherwise the next
  // probe would recover a wrong key and miss.
  EXPECT_EQ(table.entries[8].keyXorData, key ^ data);
  EXPECT_EQ(table.usedEntryCount, 1u);

  storeTranspositionEntry(&table, key, 80, 5, getPackedMove(E2, E4, 0), BOUND_EXACT);
  ASSERT_TRUE(probe(key, &data));
  EXPECT_EQ(getEntryValue(data), 80);
  EXPECT_EQ(table.usedEntryCount, 1u);

  // Without the probe, the rewrite of an older entry counts.
  advanceTranspositionTableDate(&table);
  storeTranspositionEntry(&table, key, 81, 6, getPackedMove(E2, E4, 0), BOUND_EXACT);
  EXPECT_EQ(table.usedEntryCount, 2u);
}

// The caller receives a value, not a pointer into the table, so a later store to the same entry
// cannot change what an earlier probe returned.
TEST_F(HashTable, ProbeHandsBackACopyOfTheDataWord) {
  const std::uint64_t key = keyOfBucket(1, 0);
  storeTranspositionEntry(&table, key, 10, 2, getPackedMove(A2, A3, 0), BOUND_LOWER);
  std::uint64_t first = 0;
  ASSERT_TRUE(probe(key, &first));
  storeTranspositionEntry(&table, key, 20, 9, getPackedMove(H2, H3, 0), BOUND_EXACT);
  EXPECT_EQ(getEntryValue(first), 10);
  EXPECT_EQ(getEntryMove(first), getPackedMove(A2, A3, 0));
  std::uint64_t second = 0;
  ASSERT_TRUE(probe(key, &second));
  EXPECT_EQ(getEntryValue(second), 20);

  // A miss leaves the caller's word alone.
  std::uint64_t untouched = 12345;
  EXPECT_FALSE(probe(keyOfBucket(1, 1), &untouched));
  EXPECT_EQ(untouched, 12345u);
}

// The key word is key ^ data, so a data word from another store turns the recovered key into key ^
// data1 ^ data2, which equals the key only if both words are the same. Each half is mixed in turn.
TEST_F(HashTable, TornEntryIsAMiss) {
  const std::uint64_t key = keyOfBucket(6, 0);
  storeTranspositionEntry(&table, key, 10, 2, getPackedMove(A2, A3, 0), BOUND_LOWER);
  const TranspositionEntry first = table.entries[6];
  storeTranspositionEntry(&table, key, 20, 9, getPackedMove(H2, H3, 0), BOUND_EXACT);
  const TranspositionEntry second = table.entries[6];
  // With equal data words the mixture would be a valid entry and the misses below would prove
  // nothing.
  ASSERT_NE(first.data, second.data);

  table.entries[6].keyXorData = first.keyXorData;  // the key word of one store, the data of the other
  EXPECT_FALSE(probe(key));
  table.entries[6] = second;
  table.entries[6].keyXorData = second.keyXorData;
  table.entries[6].data = first.data;
  EXPECT_FALSE(probe(key));
  table.entries[6] = second;
  // With both words from one store the entry hits again, so the misses came from the mixing.
  EXPECT_TRUE(probe(key));
}

TEST_F(HashTable, DateAdvancesModuloSixteen) {
  // Thirty-three steps pass the wrap twice, at 16 and at 32, and end on 1. The date field could
  // hold up to 255, so the limit comes from the advance and not from the packing.
  for (int i = 1; i <= 33; i++) {
    advanceTranspositionTableDate(&table);
    EXPECT_EQ(table.date, i % 16);
  }
}

// Besides the pointer, every number that describes the block must stay, since a new mask over the
// old 19 entries would send probes outside it.
TEST_F(HashTable, AllocationFailureKeepsTheOldTable) {
  const std::uint64_t key = keyOfBucket(10, 0);
  storeTranspositionEntry(&table, key, 33, 4, getPackedMove(C1, F4, 0), BOUND_EXACT);
  advanceTranspositionTableDate(&table);
  TranspositionEntry* entries = table.entries;

  // 2^56 + 3 entries do not fit the address space; 60 asks for the same.
  for (int exponent : {56, 60}) {
    EXPECT_EQ(allocateTranspositionTable(&table, exponent), -1);
    EXPECT_EQ(table.entries, entries);
    EXPECT_EQ(table.exponent, SMALL_EXPONENT);
    EXPECT_EQ(table.entryCount, 19u);
    EXPECT_EQ(table.indexMask, 15u);
    EXPECT_EQ(table.date, 1);
    EXPECT_EQ(table.usedEntryCount, 1u);
    std::uint64_t data = 0;
    ASSERT_TRUE(probe(key, &data));
    EXPECT_EQ(getEntryValue(data), 33);
  }
  EXPECT_NE(readLogFile().find(
                "### Could not allocate the transposition table of 72057594037927939 entries; keeping 19. ###\n"),
            std::string::npos);

  // A size that can be had replaces the block and keeps date and count.
  ASSERT_EQ(allocateTranspositionTable(&table, 6), 0);
  EXPECT_EQ(table.entryCount, 67u);
  EXPECT_EQ(table.indexMask, 63u);
  EXPECT_EQ(table.date, 1);
  EXPECT_EQ(table.usedEntryCount, 1u);
}

// Threads storing and probing the same few buckets at once: a hit always
// carries the data that was stored with its key, never a mix of two stores.
TEST_F(HashTable, ConcurrentStoresNeverHandBackAForeignEntry) {
  constexpr int THREADS = 4;
  constexpr int ROUNDS = 100000;
  std::atomic<int> wrongHits{0};
  std::atomic<int> hits{0};
  // Value and move are both computed from the key, so a reader can check a hit without knowing
  // which thread stored it. Fourteen bits stay below 16384, which fits the signed value field and
  // the move field uncut.
  auto valueOfKey = [](std::uint64_t key) { return static_cast<int>((key >> 20) & 0x3fff); };
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++) {
    // The thread number is copied because the loop changes t while threads start. The rest is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // The generator would stay at 0 forever if seeded with 0. Each thread gets its own non-zero
      // seed and so its own sequence.
      std::uint64_t state = 0x2545f4914f6cdd1dull * static_cast<std::uint64_t>(t + 1);
      for (int round = 0; round < ROUNDS; round++) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const std::uint64_t key = keyOfBucket(static_cast<int>(state & 1), static_cast<int>((state >> 8) & 31));
        if ((state >> 40) & 1) {
          storeTranspositionEntry(&table, key, valueOfKey(key), static_cast<int>((state >> 48) & 31),
                                  static_cast<Move>(valueOfKey(key)), BOUND_EXACT);
          // About one store in 1024 advances the date, so that probes also meet old entries and
          // rewrite them while other threads store.
          if (((state >> 50) & 1023) == 0) {
            advanceTranspositionTableDate(&table);
          }
        } else {
          std::uint64_t data = 0;
          if (probeTranspositionTable(&table, key, &data)) {
            // Relaxed order is enough for plain counters: they are read only after the joins,
            // which make all increments visible.
            hits.fetch_add(1, std::memory_order_relaxed);
            if (getEntryValue(data) != valueOfKey(key) ||
                getEntryMove(data) != static_cast<Move>(valueOfKey(key))) {
              wrongHits.fetch_add(1, std::memory_order_relaxed);
            }
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrongHits.load(), 0);
  // Without hits the check for wrong ones would pass on nothing.
  EXPECT_GT(hits.load(), 0);
}

}  // namespace
