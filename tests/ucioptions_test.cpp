/*
 * Checks the engine's UCI options from three sides: the lines advertised for "uci", the parsers
 * that turn option text into bounded numbers, and the effect of whole "setoption" lines on the
 * program's state. The parser tests compare returned values only, while the others send lines
 * through handleSetoption and read the option globals, the thread count or the entry count of the
 * shared hash table. That state outlives a single test, so those tests run on a fixture that saves
 * the option values and the thread count and puts them back. Hash and thread changes take effect
 * at once when nothing is searching; during a search they are held back until applyHeldBackOptions
 * is called after the threads have ended.
 */
#include "frontend/ucioptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/settings.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/searchcontext.h"
#include "tests/testdata.h"

namespace {

// Takes a plain function pointer, so it serves only actions without arguments or captured state.
// Captures of stdout cannot be nested: the action must not start one of its own.
std::string captureOutput(void (*action)()) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

// Every option global as it stood before the test, put back afterwards.
class UciOptions : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < OPTION_COUNT; i++) saved_[i] = globals()[i]->load();
    savedThreads_ = numberOfThreads.load();
  }
  // The order matters. A test may end with a search still running, so the threads are stopped and
  // awaited first. Options still held back are then applied, which leaves none for the next test.
  // The saved values come last, because a held-back thread count applied after them would
  // overwrite the restored one.
  void TearDown() override {
    signalTermination();
    waitForSearchThreads();
    applyHeldBackOptions();
    for (int i = 0; i < OPTION_COUNT; i++) globals()[i]->store(saved_[i]);
    setNumberOfThreads(savedThreads_);
    // The shared table as the start-up sequence leaves it.
    ASSERT_EQ(allocateTranspositionTable(&sharedTranspositionTable, 18), 0);
    clearTranspositionTable(&sharedTranspositionTable);
  }

  // Must equal the number of pointers listed in globals(). A larger count would leave null
  // pointers at the end of the array, and SetUp would dereference them; a smaller one does not
  // compile.
  static constexpr int OPTION_COUNT = 13;
  static OptionValue* const* globals() {
    static OptionValue* const all[OPTION_COUNT] = {
        &valuePawnOpening,   &valuePawnEndgame,   &valueKnightOpening,     &valueKnightEndgame,
        &valueBishopOpening, &valueBishopEndgame, &valueRookOpening,       &valueRookEndgame,
        &valueQueenOpening,  &valueQueenEndgame,  &valueBishopPairOpening, &valueBishopPairEndgame,
        &threatLimit};
    return all;
  }

 private:
  // Indexed like globals(): saved_[i] belongs to the option at position i of that list.
  std::int32_t saved_[OPTION_COUNT] = {};
  std::int32_t savedThreads_ = 1;
};

// The entry count expected for a table size: a power of two plus 3. For 8 MB the exponent is 19,
// giving 524288 + 3 = 524291 entries.
std::uint64_t tableEntriesOfMegabytes(std::uint32_t megabytes) {
  return (std::uint64_t{1} << getTranspositionTableExponent(megabytes)) + 3;
}

TEST(UciOptionLines, EighteenLinesWithTheStoredBounds) {
  // A 32-bit build advertises the largest table it can make.
  const std::string hashMaximum = sizeof(void*) < 8 ? "1024" : "4096";
  // The text is compared as a whole, so order, spelling and line ends count as well. The bounds of
  // the "Value" lines lie 10 % either side of the default with the fraction cut off: 112 gives
  // 100.8 and 123.2, hence min 100 and max 123.
  const std::string expected =
      "option name Hash type spin default 16 min 8 max " + hashMaximum + "\n"
      "option name NalimovPath type string default <empty>\n"
      "option name NalimovCache type spin default 4 min 1 max 64\n"
      "option name Ponder type check default true\n"
      "option name Number Of Threads type spin default 1 min 1 max 4\n"
      "option name Value Pawn Opening type spin default 88 min 79 max 96\n"
      "option name Value Pawn Endgame type spin default 112 min 100 max 123\n"
      "option name Value Knight Opening type spin default 338 min 304 max 371\n"
      "option name Value Knight Endgame type spin default 352 min 316 max 387\n"
      "option name Value Bishop Opening type spin default 352 min 316 max 387\n"
      "option name Value Bishop Endgame type spin default 336 min 302 max 369\n"
      "option name Value Rook Opening type spin default 484 min 435 max 532\n"
      "option name Value Rook Endgame type spin default 560 min 504 max 616\n"
      "option name Value Queen Opening type spin default 990 min 891 max 1089\n"
      "option name Value Queen Endgame type spin default 1092 min 982 max 1201\n"
      "option name Value Bishop pair Opening type spin default 52 min 46 max 57\n"
      "option name Value Bishop pair Endgame type spin default 67 min 60 max 73\n"
      "option name Threat Limit type spin default 20 min 1 max 600\n";
  EXPECT_EQ(captureOutput(sendOptionLines), expected);
}

// The advertised default must not follow the live global: with valuePawnOpening at 80 the line
// still has to read as it did before the change.
TEST_F(UciOptions, AdvertisedDefaultsStayAfterAChange) {
  const std::string before = captureOutput(sendOptionLines);
  handleSetoption("setoption name Value Pawn Opening value 80");
  handleSetoption("setoption name Threat Limit value 500");
  // Proves that the change arrived; without it the comparison of the two outputs could pass
  // because nothing had been set.
  EXPECT_EQ(valuePawnOpening.load(), 80);
  EXPECT_EQ(captureOutput(sendOptionLines), before);
}

TEST(UciOptionParsing, NameAndValueOfASetoptionLine) {
  // 300 characters exceed the 255 that are kept of a name or a value, so the last two cases reach
  // both cuts.
  const std::string longName(300, 'N');
  const std::string longValue(300, 'v');
  const struct {
    std::string line;
    std::string name;
    std::string value;
  } cases[] = {
      {"setoption name Hash value 64", "Hash", "64"},
      {"setoption name Value Pawn Opening value 80", "Value Pawn Opening", "80"},
      {"setoption name NalimovPath value /tb/a b", "NalimovPath", "/tb/a"},  // the first token only
      {"setoption name Hash value", "Hash", ""},
      {"setoption name Hash value    ", "Hash", ""},
      {"setoption name  Hash value 64", " Hash", "64"},   // one separator dropped, nothing trimmed
      {"setoption name Hash  value 64", "Hash ", "64"},
      {"setoption name value 64", "", "64"},
      {"setoption name Ponder", "", ""},                   // no "value"
      {"setoption value 64 name Hash", "", ""},            // "value" first
      {"setoption Hash value 64", "", ""},                 // no "name"
      {"setoption name Hashvalue 64", "", ""},             // not the whole word
      {"setoption name " + longName + " value 1", longName.substr(0, 255), "1"},
      {"setoption name Hash value " + longValue, "Hash", longValue.substr(0, 255)},
  };
  for (const auto& c : cases) {
    char name[OPTION_TEXT_SIZE];
    char value[OPTION_TEXT_SIZE];
    // The filling exposes a parser that leaves a buffer untouched or unterminated: where a line is
    // rejected, both texts have to come back empty, not as a run of x.
    std::memset(name, 'x', sizeof(name));
    std::memset(value, 'x', sizeof(value));
    parseSetoption(c.line.c_str(), name, value);
    EXPECT_EQ(std::string(name), c.name) << c.line;
    EXPECT_EQ(std::string(value), c.value) << c.line;
  }
}

TEST(UciOptionParsing, ValuesAreBoundedPerOption) {
  // Fractions are dropped, not rounded: 88 less 10 % is 79.2 and gives 79, 88 plus 10 % is 96.8
  // and gives 96.
  EXPECT_EQ(adjustByPercent(88, -10), 79);
  EXPECT_EQ(adjustByPercent(88, 10), 96);
  EXPECT_EQ(adjustByPercent(1092, 10), 1201);
  EXPECT_EQ(adjustByPercent(-50, 10), -55);  // truncation towards zero

  // A number outside the range goes to the nearer bound, even one too large for 32 bits. Text
  // without a number counts as 0, and with a minimum above 0 that selects the default: "abc" gives
  // 20 for the range 1 to 600, not 1.
  const struct {
    const char* text;
    std::int32_t minimum, defaultValue, maximum;
    std::int32_t expected;
  } cases[] = {
      // "Number Of Threads"
      {"0", 1, 1, 4, 1}, {"9", 1, 1, 4, 4}, {"-3", 1, 1, 4, 1}, {"3", 1, 1, 4, 3}, {"two", 1, 1, 4, 1},
      // "Threat Limit"
      {"500", 1, 20, 600, 500}, {"1000", 1, 20, 600, 600}, {"abc", 1, 20, 600, 20},
      {"99999999999999", 1, 20, 600, 600}, {"-99999999999999", 1, 20, 600, 1},
      // A minimum of 0 or less keeps a 0.
      {"0", 0, 5, 10, 0}, {"-7", -5, 3, 10, -5}, {" +8", 0, 5, 10, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseOptionValue(c.text, c.minimum, c.defaultValue, c.maximum), c.expected) << c.text;
  }

  // Here the range comes from the default alone, 10 % to each side. With 88 that is 79 to 96, so
  // "200" ends at 96 and "1" at 79, while "0" means the default 88.
  const struct {
    const char* text;
    std::int32_t defaultValue;
    std::int32_t expected;
  } values[] = {{"200", 88, 96}, {"0", 88, 88}, {"80", 88, 80}, {"1", 88, 79}, {"x", 52, 52}, {"1300", 1092, 1201}};
  for (const auto& c : values) {
    EXPECT_EQ(parseValueOption(c.text, c.defaultValue), c.expected) << c.text;
  }
}

TEST(UciOptionParsing, HashAndCacheSizes) {
  const std::int32_t largest = sizeof(void*) < 8 ? 1024 : 4096;
  const struct {
    const char* text;
    std::int32_t megabytes;
  } hash[] = {{"2", 8}, {"0", 8}, {"none", 8}, {"-64", 8}, {"8", 8}, {"64", 64}, {"1024", 1024},
              {"100000", largest}, {"99999999999", largest}};
  // Unlike the value options, "0" and "none" give the minimum of 8 MB here, not the advertised
  // default of 16.
  for (const auto& c : hash) {
    EXPECT_EQ(getHashMegabytes(c.text), c.megabytes) << c.text;
  }

  // "NalimovCache" within its advertised 1 to 64 MB.
  const struct {
    const char* text;
    std::int32_t megabytes;
  } cache[] = {{"4", 4}, {"1", 1}, {"64", 64}, {"65", 64}, {"4096", 64}, {"2147483647", 64},
               {"99999999999", 64}, {"0", 4}, {"x", 4}, {"-1", 1}, {"-99999999999", 1}};
  // For the cache, "0" and "x" select the default 4, whereas a negative number is a real value
  // below the range and is raised to 1.
  for (const auto& c : cache) {
    EXPECT_EQ(getTablebaseCacheMegabytes(c.text), c.megabytes) << c.text;
  }
}

TEST_F(UciOptions, SetoptionStoresEachValueOption) {
  const struct {
    const char* line;
    OptionValue* global;
    std::int32_t expected;
  } cases[] = {
      {"setoption name Value Pawn Opening value 200", &valuePawnOpening, 96},
      {"setoption name Value Pawn Endgame value 101", &valuePawnEndgame, 101},
      {"setoption name Value Knight Opening value 0", &valueKnightOpening, 338},
      {"setoption name Value Knight Endgame value 316", &valueKnightEndgame, 316},
      {"setoption name Value Bishop Opening value 380", &valueBishopOpening, 380},
      {"setoption name Value Bishop Endgame value 1", &valueBishopEndgame, 302},
      {"setoption name Value Rook Opening value 500", &valueRookOpening, 500},
      {"setoption name Value Rook Endgame value 9999", &valueRookEndgame, 616},
      {"setoption name Value Queen Opening value 900", &valueQueenOpening, 900},
      {"setoption name Value Queen Endgame value 1100", &valueQueenEndgame, 1100},
      {"setoption name Value Bishop pair Opening value 57", &valueBishopPairOpening, 57},
      {"setoption name Value Bishop pair Endgame value 59", &valueBishopPairEndgame, 60},
      {"setoption name Threat Limit value 600", &threatLimit, 600},
      {"setoption name Threat Limit value 1000", &threatLimit, 600},
      {"setoption name Threat Limit value 2000", &threatLimit, 600},
      {"setoption name Threat Limit value 0", &threatLimit, 20},
  };
  // The rows run in order on the same globals. The last one therefore finds threatLimit at 600 and
  // must bring it to 20, which shows that 0 selects the default and does not merely leave the old
  // value.
  for (const auto& c : cases) {
    handleSetoption(c.line);
    EXPECT_EQ(c.global->load(), c.expected) << c.line;
  }
}

// Whatever a "setoption" sends, each spin option keeps a value within the
// range its own "uci" line advertises (read from that line, so the two
// cannot drift apart).
TEST_F(UciOptions, EverySpinOptionStaysWithinItsAdvertisedRange) {
  const struct {
    const char* name;
    OptionValue* global;  // null: read through the option's own parser
  } stored[] = {
      {"Value Pawn Opening", &valuePawnOpening},       {"Value Pawn Endgame", &valuePawnEndgame},
      {"Value Knight Opening", &valueKnightOpening},   {"Value Knight Endgame", &valueKnightEndgame},
      {"Value Bishop Opening", &valueBishopOpening},   {"Value Bishop Endgame", &valueBishopEndgame},
      {"Value Rook Opening", &valueRookOpening},       {"Value Rook Endgame", &valueRookEndgame},
      {"Value Queen Opening", &valueQueenOpening},     {"Value Queen Endgame", &valueQueenEndgame},
      {"Value Bishop pair Opening", &valueBishopPairOpening},
      {"Value Bishop pair Endgame", &valueBishopPairEndgame},
      {"Threat Limit", &threatLimit},
  };
  // Gives the value an option ends up with after being sent the text. No search is running in this
  // test, so the thread count can be read back directly after the call.
  const auto storedValue = [&](const std::string& name, const std::string& text) -> std::int64_t {
    if (name == "Hash") return getHashMegabytes(text.c_str());  // no table of that size is made
    if (name == "NalimovCache") return getTablebaseCacheMegabytes(text.c_str());
    handleSetoption(("setoption name " + name + " value " + text).c_str());
    if (name == "Number Of Threads") return numberOfThreads.load();
    for (const auto& option : stored) {
      if (name == option.name) return option.global->load();
    }
    // A spin option that is advertised but has no reader here fails the test, so a new one must be
    // added to the list or handled above.
    ADD_FAILURE() << "no reader for the option " << name;
    return 0;
  };

  const std::string lines = captureOutput(sendOptionLines);
  const std::string marker = " type spin default ";
  int spinOptions = 0;
  // The condition sets end before the body uses it, and the loop stops when no further newline is
  // found.
  for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = lines.substr(start, end - start);
    const std::size_t at = line.find(marker);
    // Skips the options of other types, NalimovPath and Ponder.
    if (at == std::string::npos) continue;
    // The name lies between the 12 characters of "option name " and the marker. For Hash the
    // marker starts at 16, which leaves 4 characters.
    const std::string name = line.substr(std::strlen("option name "), at - std::strlen("option name "));
    long long defaultValue = 0, minimum = 0, maximum = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + at + marker.size(), "%lld min %lld max %lld", &defaultValue, &minimum,
                          &maximum),
              3)
        << line;
    spinOptions++;
    // Tries both bounds, their outer neighbours, a value far above the maximum and two numbers
    // beyond 32 bits.
    for (const long long value : {minimum - 1, minimum, maximum, maximum + 1, maximum * 2 + 7, 99999999999ll,
                                  -99999999999ll}) {
      const std::int64_t result = storedValue(name, std::to_string(value));
      EXPECT_GE(result, minimum) << name << " := " << value;
      EXPECT_LE(result, maximum) << name << " := " << value;
      // Only the bounds must be kept exactly. Other values just have to land inside the range: 0
      // for Threat Limit becomes the default 20, not the minimum 1.
      if (value == minimum || value == maximum) {
        EXPECT_EQ(result, value) << name;
      }
    }
  }
  // The 18 advertised lines less the two of other types. The count also fails if the marker no
  // longer matches and the loop has checked nothing.
  EXPECT_EQ(spinOptions, 16);
}

TEST_F(UciOptions, UnknownNamesAndOtherCasesChangeNothing) {
  const std::int32_t pawn = valuePawnOpening.load();
  const std::int32_t threads = numberOfThreads.load();
  const std::uint64_t entries = sharedTranspositionTable.entryCount;
  // Names must match exactly, including case and blanks. The values sent are valid ones, such as
  // 80 for a pawn or 3 threads, so a line accepted by mistake would show as a change.
  for (const char* line : {"setoption name value pawn opening value 80", "setoption name Value Pawn Opening",
                           "setoption name  Value Pawn Opening value 80", "setoption name Ponder value false",
                           "setoption name Hash Size value 64", "setoption name hash value 64",
                           "setoption name Number of Threads value 3", "setoption value 80 name Value Pawn Opening"}) {
    testing::internal::CaptureStdout();
    handleSetoption(line);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "setoption never answers";
    EXPECT_EQ(valuePawnOpening.load(), pawn) << line;
  }
  EXPECT_EQ(numberOfThreads.load(), threads);
  EXPECT_EQ(sharedTranspositionTable.entryCount, entries);
}

TEST_F(UciOptions, ResourcesChangeAtOnceWithoutASearch) {
  handleSetoption("setoption name Number Of Threads value 9");
  EXPECT_EQ(numberOfThreads.load(), 4);
  handleSetoption("setoption name Number Of Threads value 0");
  EXPECT_EQ(numberOfThreads.load(), 1);
  handleSetoption("setoption name Number Of Threads value 3");
  EXPECT_EQ(numberOfThreads.load(), 3);

  handleSetoption("setoption name Hash value 2");  // raised to 8
  EXPECT_EQ(sharedTranspositionTable.entryCount, tableEntriesOfMegabytes(8));
  // States the size without the helper, which uses the same exponent function as its expectation
  // and so could hide a wrong exponent.
  EXPECT_EQ(sharedTranspositionTable.entryCount, (std::uint64_t{1} << 19) + 3);
  handleSetoption("setoption name Hash value 16");
  EXPECT_EQ(sharedTranspositionTable.entryCount, (std::uint64_t{1} << 20) + 3);
  EXPECT_FALSE(optionIsHeldBack("Hash"));
}

TEST_F(UciOptions, ResourceChangesDuringASearchWaitForTheNextStart) {
  // Both starting values differ from those sent later, 4 threads and 16 MB, so a change made too
  // early would be seen.
  setNumberOfThreads(2);
  ASSERT_EQ(setTranspositionTableSize(8), 0);
  auto context = std::make_unique<SearchContext>();
  auto request = std::make_unique<SearchRequest>();
  ASSERT_EQ(setContextToFen(context.get(), START_FEN), 0);
  context->searchEventHandler = nullptr;  // no output
  request->kind = 0;
  request->context = context.get();
  startSearchThreads(request.get());  // no limits: runs until stopped
  // Everything below depends on a live search; without one the options would be applied at once
  // and nothing would be held back.
  ASSERT_TRUE(searchThreadsRunning());

  handleSetoption("setoption name Hash value 32");
  handleSetoption("setoption name Number Of Threads value 4");
  handleSetoption("setoption name Hash value 16");  // the later size replaces the earlier
  handleSetoption("setoption name Value Rook Endgame value 600");  // not a resource: at once
  EXPECT_TRUE(optionIsHeldBack("Hash"));
  EXPECT_TRUE(optionIsHeldBack("Number Of Threads"));
  EXPECT_FALSE(optionIsHeldBack("NalimovPath"));
  EXPECT_EQ(valueRookEndgame.load(), 600);
  EXPECT_EQ(sharedTranspositionTable.entryCount, tableEntriesOfMegabytes(8));
  EXPECT_EQ(numberOfThreads.load(), 2);

  // The signal has to come before the wait: this search has no limit of its own, so the wait would
  // not end without it.
  signalTermination();
  waitForSearchThreads();
  EXPECT_EQ(sharedTranspositionTable.entryCount, tableEntriesOfMegabytes(8)) << "applied only by the next go";
  // Stands in for the next "go". Of the two sizes sent only the later one arrives: 16 MB, 2^20 + 3
  // entries.
  applyHeldBackOptions();
  EXPECT_EQ(sharedTranspositionTable.entryCount, tableEntriesOfMegabytes(16));
  EXPECT_EQ(numberOfThreads.load(), 4);
  EXPECT_FALSE(optionIsHeldBack("Hash"));
  EXPECT_FALSE(optionIsHeldBack("Number Of Threads"));

  // Applied once: a second call changes nothing.
  ASSERT_EQ(setTranspositionTableSize(8), 0);
  applyHeldBackOptions();
  // If the held-back size had survived the first call, the table would be back at 16 MB here.
  EXPECT_EQ(sharedTranspositionTable.entryCount, tableEntriesOfMegabytes(8));
}

}  // namespace
