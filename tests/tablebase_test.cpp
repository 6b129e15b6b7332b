// The tablebase adapter and the access layer behind it: the value
// conversions, the piece lists with the side and invert convention and the
// en-passant square, and, on tables written by tools/tbgen into a scratch
// directory, the set-up from directory lists, the mate distances of the
// probe, the tables against the rules of play (the engine's own move
// generator), the cache, read failures, concurrent probes and the search.
#include "search/tablebase.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/movegeneration.h"
#include "core/position.h"
#include "core/settings.h"
#include "search/search.h"
#include "search/searchcontext.h"
#include "search/tbaccess.h"
#include "tests/searchfixture.h"
#include "tests/testdata.h"
#include "tests/transforms.h"

extern char** environ;

#ifndef OMBRELISK_TBGEN
#error "OMBRELISK_TBGEN must name the table generator"
#endif

namespace {

// --- Values -----------------------------------------------------------------------

TEST(TablebaseValues, MateDistancesBecomeScores) {
  const std::pair<int, int> cases[] = {{1, 29999}, {2, 29997}, {16, 29969}, {0, -30000}, {-1, -29998}, {-10, -29980}};
  for (const auto& [distance, score] : cases) EXPECT_EQ(mateDistanceToValue(distance), score) << distance;
}

TEST(TablebaseValues, AccessValuesBecomeScores) {
  const std::pair<int, int> cases[] = {
      {32766, 29999},          // mates in one
      {32767 - 10, 29981},     // mates in ten
      {-32765, -29998},        // mated in one
      {-32766, -30000},        // mated now
      {-32766 + 16, -29968},   // mated in sixteen
      {0, 0},                  // draw
      {0x7fff, TABLEBASE_NO_VALUE},
  };
  for (const auto& [value, score] : cases) EXPECT_EQ(convertTablebaseValue(value), score) << value;
}

// --- Lists, side and invert ------------------------------------------------------

TEST(TablebaseLists, SquareListRunsFromTheHighestSquareDown) {
  std::int32_t list[16] = {};
  std::int32_t count = -1;
  getSquareList(setOf({A1, H8, E4, B1}), &count, list);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::vector<int>(list, list + 4), (std::vector<int>{H8, E4, B1, A1}));
  getSquareList(0, &count, list);
  EXPECT_EQ(count, 0);
}

TEST(TablebaseLists, CountsAndSlotsFollowTheKinds) {
  // White: king e1, rooks b2 f2, bishop c3, pawn a2; Black: king d5, knight b8.
  Position position = positionFrom("1n6/8/8/3k4/8/2B5/PR3R2/4K3 w - - 0 1");
  TablebaseProbe probe;
  EXPECT_EQ(prepareTablebaseProbe(&position, &probe), 0);  // seven men: no table
  EXPECT_EQ(std::vector<int>(probe.counts, probe.counts + 10), (std::vector<int>{1, 0, 1, 2, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(probe.lists[WHITE][0], A2);
  EXPECT_EQ(probe.lists[WHITE][6], C3);
  EXPECT_EQ(probe.lists[WHITE][9], F2);
  EXPECT_EQ(probe.lists[WHITE][10], B2);
  EXPECT_EQ(probe.lists[WHITE][15], E1);
  EXPECT_EQ(probe.lists[BLACK][3], B8);
  EXPECT_EQ(probe.lists[BLACK][15], D5);

  // Four queens of one colour do not fit a list: no probe at all.
  position = positionFrom("QQQQ4/8/8/8/8/8/8/k3K3 b - - 0 1");
  EXPECT_EQ(prepareTablebaseProbe(&position, &probe), 0);
  EXPECT_EQ(probeTablebase(&position), TABLEBASE_NO_VALUE);
}

// Positions with White's men the table's first side, among them pawns and
// usable en-passant squares.
constexpr const char* WHITE_FIRST_FENS[] = {
    "8/8/8/5k2/8/8/1Q6/K7 w - - 0 1",
    "8/8/8/5k2/8/8/1Q6/K7 b - - 0 1",
    "7K/8/8/8/3k4/8/8/R7 b - - 0 1",
    "8/8/8/3k4/8/8/1R3R2/4K2n w - - 0 1",
    "8/8/3k4/8/8/2B5/4P3/4K3 b - - 0 1",
    "8/2p5/3k4/8/8/1P6/P7/4K3 w - - 0 1",
    "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1",
    "4k3/8/8/8/3Pp3/8/5P2/4K3 b - d3 0 1",
};

TEST(TablebaseLists, SideAndInvertFollowTheSignOfTheTable) {
  for (const char* fen : WHITE_FIRST_FENS) {
    const Position position = positionFrom(fen);
    const Position flipped = flipColours(position);
    TablebaseProbe probe, flippedProbe;
    const int table = prepareTablebaseProbe(&position, &probe);
    ASSERT_GT(table, 0) << fen;
    EXPECT_GT(findTablebase(probe.counts), 0) << fen;
    EXPECT_EQ(probe.side, position.activeColor) << fen;
    EXPECT_EQ(probe.firstColor, WHITE) << fen;
    EXPECT_EQ(probe.invert, 0) << fen;

    // Black's men first: same table, the other colour's side, inverted.
    ASSERT_EQ(prepareTablebaseProbe(&flipped, &flippedProbe), table) << fen;
    EXPECT_EQ(findTablebase(flippedProbe.counts), -table) << fen;
    EXPECT_EQ(flippedProbe.side, opponent(flipped.activeColor)) << fen;
    EXPECT_EQ(flippedProbe.firstColor, BLACK) << fen;
    EXPECT_EQ(flippedProbe.invert, 1) << fen;

    // Both land on the same entry of the table.
    EXPECT_EQ(getTablebaseIndex(table, probe.side, probe.lists[WHITE], probe.lists[BLACK], probe.epSquare, 0),
              getTablebaseIndex(table, flippedProbe.side, flippedProbe.lists[BLACK], flippedProbe.lists[WHITE],
                                flippedProbe.epSquare, 1))
        << fen;
  }

  // Equal material keeps White first for either side to move.
  for (const char* fen : {"8/8/3k4/2r5/8/8/1R6/4K3 w - - 0 1", "8/8/3k4/2r5/8/8/1R6/4K3 b - - 0 1",
                          "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"}) {
    const Position position = positionFrom(fen);
    TablebaseProbe probe;
    EXPECT_GT(prepareTablebaseProbe(&position, &probe), 0) << fen;
    EXPECT_EQ(probe.firstColor, WHITE) << fen;
    EXPECT_EQ(probe.side, position.activeColor) << fen;
  }
}

TEST(TablebaseLists, EnPassantSquareOnlyWhenAPawnCanTakeThere) {
  struct Case {
    const char* fen;
    int epSquare;
  };
  const Case cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", D6},
      {"4k3/8/8/2Pp4/8/8/8/4K3 w - d6 0 1", D6},
      {"4k3/8/8/P2p4/8/8/8/4K3 w - d6 0 1", TABLEBASE_NO_EN_PASSANT},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", D3},
      {"4k3/8/8/8/3P3p/8/8/4K3 b - d3 0 1", TABLEBASE_NO_EN_PASSANT},
      {"4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1", TABLEBASE_NO_EN_PASSANT},
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    Position withoutSquare = position;
    withoutSquare.enPassantSquare = NO_SQUARE;
    TablebaseProbe probe, plain;
    const int table = prepareTablebaseProbe(&position, &probe);
    ASSERT_GT(table, 0) << c.fen;
    ASSERT_EQ(prepareTablebaseProbe(&withoutSquare, &plain), table);
    EXPECT_EQ(probe.epSquare, c.epSquare) << c.fen;
    // A usable square makes another position of the table; an unusable one
    // changes nothing.
    const auto indexOf = [table](const TablebaseProbe& p) {
      return getTablebaseIndex(table, p.side, p.lists[WHITE], p.lists[BLACK], p.epSquare, 0);
    };
    EXPECT_EQ(indexOf(probe) != indexOf(plain), c.epSquare != TABLEBASE_NO_EN_PASSANT) << c.fen;
  }
}

// --- Generated tables --------------------------------------------------------------

std::string makeScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ombrelisk-tb-XXXXXX").string();
  return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

void removeDirectory(const std::string& directory) {
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

// Runs the generator (no shell) with its output sent to /dev/null.
bool generateTables(const std::string& directory, std::vector<std::string> tables) {
  std::vector<char*> arguments;
  std::string program = OMBRELISK_TBGEN;
  std::string target = directory;
  arguments.push_back(program.data());
  arguments.push_back(target.data());
  for (std::string& table : tables) arguments.push_back(table.data());
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child;
  const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool copyFile(const std::string& from, const std::string& to) {
  std::error_code error;
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

Position positionWith(std::initializer_list<std::pair<int, int>> men, int color) {
  Position position;
  clearPosition(&position);
  for (const auto& [square, code] : men) position.board[square] = code;
  position.activeColor = color;
  rebuildPositionData(&position);
  return position;
}

// The entry of the position in the file of its table and side to move.
std::uint64_t indexOfPosition(const Position& position, int* table, int* side) {
  TablebaseProbe probe;
  *table = prepareTablebaseProbe(&position, &probe);
  *side = probe.side;
  return getTablebaseIndex(probe.table, probe.side, probe.lists[probe.firstColor],
                           probe.lists[1 - probe.firstColor], probe.epSquare, probe.invert);
}

// Every test of these starts with the generated tables set up and ends with
// probing off and no table registered.
class GeneratedTables : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new std::string(makeScratchDirectory());
    ASSERT_FALSE(directory_->empty());
    ASSERT_TRUE(generateTables(*directory_, {"kqk", "krk", "kbk", "knk"}));
  }
  static void TearDownTestSuite() {
    removeDirectory(*directory_);
    delete directory_;
    directory_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(setTablebasePath(directory().c_str()), 0);
    ASSERT_EQ(tablebasesAvailable.load(), 1);
  }
  void TearDown() override {
    tablebasesAvailable.store(0);
    initializeTablebaseAccess("");
    for (const std::string& scratch : scratchDirectories_) removeDirectory(scratch);
  }

  static const std::string& directory() { return *directory_; }
  // A fresh directory, removed after the test.
  std::string scratchDirectory() {
    scratchDirectories_.push_back(makeScratchDirectory());
    return scratchDirectories_.back();
  }
  // A scratch directory holding copies of both files of the table.
  std::string copyOfTable(const char* name) {
    const std::string copy = scratchDirectory();
    for (const char* side : {"_w.otb", "_b.otb"}) {
      EXPECT_TRUE(copyFile(directory() + "/" + name + side, copy + "/" + name + side));
    }
    return copy;
  }

 private:
  static std::string* directory_;
  std::vector<std::string> scratchDirectories_;
};
std::string* GeneratedTables::directory_ = nullptr;

TEST_F(GeneratedTables, DirectoryListsFindTheTables) {
  const int kqk = findTablebaseByName("kqk");
  const int krk = findTablebaseByName("krk");
  ASSERT_GT(kqk, 0);
  for (int side = 0; side < 2; side++) {
    EXPECT_EQ(isTablebaseRegistered(kqk, side), 1);
    EXPECT_EQ(isTablebaseRegistered(krk, side), 1);
    EXPECT_EQ(isTablebaseRegistered(findTablebaseByName("kqkr"), side), 0);
  }

  const std::string empty = scratchDirectory();
  const std::string lists[] = {
      "/nonexistent," + directory(),
      empty + ";" + directory() + ";",
      ":" + empty + ":" + directory(),
      directory() + "/",
  };
  for (const std::string& list : lists) {
    EXPECT_EQ(initializeTablebaseAccess(list.c_str()), 3) << list;
    EXPECT_EQ(isTablebaseRegistered(krk, 1), 1) << list;
    tablebasesAvailable.store(0);
    EXPECT_EQ(setTablebasePath(list.c_str()), 0) << list;
    EXPECT_EQ(tablebasesAvailable.load(), 1) << list;
    EXPECT_NE(tablebaseCache, nullptr);
  }

  // The "-e" directory at start-up.
  tablebasesAvailable.store(0);
  startupOptions.tablebaseDirectory = lists[0].c_str();
  EXPECT_EQ(initializeTablebase(), 0);
  EXPECT_EQ(tablebasesAvailable.load(), 1);
  startupOptions.tablebaseDirectory = nullptr;
}

TEST_F(GeneratedTables, DirectoryWithoutOurTablesTurnsProbingOff) {
  // A directory with foreign files under our names and real-world names, and
  // one of our files cut short.
  const std::string foreign = scratchDirectory();
  std::vector<char> garbage(524320, 'x');
  for (const char* name : {"/kqk_w.otb", "/kqk.nbw.emd", "/krk.nbb.emd"}) {
    FILE* file = std::fopen((foreign + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(garbage.data(), 1, garbage.size(), file);
    std::fclose(file);
  }
  ASSERT_TRUE(copyFile(directory() + "/krk_b.otb", foreign + "/krk_b.otb"));
  ASSERT_EQ(truncate((foreign + "/krk_b.otb").c_str(), 524320 - 2), 0);

  const std::string emptyDirectory = scratchDirectory();
  for (const std::string& path : {emptyDirectory, foreign, std::string("/nonexistent;,:")}) {
    ASSERT_EQ(setTablebasePath(directory().c_str()), 0);
    EXPECT_EQ(setTablebasePath(path.c_str()), -1) << path;
    EXPECT_EQ(tablebasesAvailable.load(), 0) << path;
    EXPECT_NE(readLogFile().find("### Error while looking for tablebases in " + path + " ###\n"), std::string::npos)
        << path;
    const Position position = positionFrom("8/8/8/5k2/8/8/1Q6/K7 w - - 0 1");
    EXPECT_EQ(probeTablebase(&position), TABLEBASE_NO_VALUE);
  }
}

// Scores confirmed with an outside engine's mate search.
struct KnownScore {
  const char* fen;
  int score;
};
constexpr KnownScore KNOWN_SCORES[] = {
    {"7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", 29999},          // Qb8 mate
    {"Q6k/8/6K1/8/8/8/8/8 b - - 0 1", -30000},         // mated already
    {"8/8/8/8/1k1K4/8/8/Q7 w - - 0 1", 30001 - 2 * 3},
    {"8/8/8/8/6k1/8/8/Q3K3 w - - 0 1", 30001 - 2 * 5},
    {"8/8/8/5k2/8/8/1Q6/K7 w - - 0 1", 30001 - 2 * 10},  // the longest queen mate
    {"8/8/8/8/4k3/8/1Q6/K7 b - - 0 1", 2 * 10 - 30000},
    {"7K/8/8/8/3k4/8/8/R7 w - - 0 1", 30001 - 2 * 16},  // the longest rook mate
    {"8/k7/8/1K6/8/8/8/1R6 b - - 0 1", 2 * 4 - 30000},
    {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},              // stalemate
    {"8/8/8/8/8/8/6Qk/4K3 b - - 0 1", 0},               // the king takes the queen
    {"8/8/8/8/8/8/6Rk/4K1R1 b - - 0 1", TABLEBASE_NO_VALUE},  // no table of two rooks
    {"7k/8/6K1/8/8/8/8/1B6 w - - 0 1", 0},
    {"7k/8/6K1/8/8/8/8/N7 b - - 0 1", 0},
};

TEST_F(GeneratedTables, ProbesGiveMateDistancesForEitherSide) {
  for (const KnownScore& known : KNOWN_SCORES) {
    const Position position = positionFrom(known.fen);
    EXPECT_EQ(probeTablebase(&position), known.score) << known.fen;
    const Position flipped = flipColours(position);
    EXPECT_EQ(probeTablebase(&flipped), known.score) << known.fen << " colours flipped";
    const Position mirrored = mirrorFiles(position);
    EXPECT_EQ(probeTablebase(&mirrored), known.score) << known.fen << " files mirrored";
  }
}

TEST_F(GeneratedTables, LongestMatesAreTenAndSixteenMoves) {
  for (const auto& [name, longest] : {std::pair<const char*, int>{"kqk", 10}, {"krk", 16}}) {
    const int table = findTablebaseByName(name);
    int most = 0;
    for (std::uint64_t index = 0; index < getTablebaseMaterial(table)->entryCount; index++) {
      const int value = getTablebaseValue(table, 0, index);
      ASSERT_NE(value, 0) << name << ": every legal position is won with the piece's side to move";
      if (value != TABLEBASE_ACCESS_NO_VALUE) most = std::max(most, 32767 - value);
    }
    EXPECT_EQ(most, longest) << name;
  }
}

// The score of a position one move on, seen from the mover.
int scoreBeforeMove(int childScore) { return childScore == 0 ? 0 : childScore < 0 ? -childScore - 1 : -childScore + 1; }

// Every sampled placement, with either side to move and with the colours
// flipped: an impossible one has no value, a possible one scores exactly
// the best of its legal moves as the engine generates them, or mate or
// stalemate without one. This holds only for the true mate distances.
TEST_F(GeneratedTables, TablesAgreeWithTheRulesOfPlay) {
  TestSearch search("4k3/8/8/8/8/8/8/4K3 w - - 0 1", 4);
  SearchContext* context = search.context();
  int checked = 0;
  for (const int piece : {WHITE_QUEEN, WHITE_ROOK, WHITE_BISHOP}) {
    for (int packed = 0; packed < 64 * 64 * 64; packed += 61) {
      const int x = packed >> 12, k = (packed >> 6) & 63, d = packed & 63;
      if (x == k || x == d || k == d) continue;
      for (const int color : {WHITE, BLACK}) {
        const Position straight = positionWith({{x, piece}, {k, WHITE_KING}, {d, BLACK_KING}}, color);
        for (const Position& position : {straight, flipColours(straight)}) {
          const bool possible = distance[k][d] > 1 && passiveKingIsSafe(&position) != 0;
          const int score = probeTablebase(&position);
          if (!possible) {
            EXPECT_EQ(score, TABLEBASE_NO_VALUE);
            continue;
          }
          ASSERT_NE(score, TABLEBASE_NO_VALUE);
          setContextPosition(context, &position);
          MovePicker moves;
          generateRootMoves(context, &moves);
          int best = activeKingIsSafe(&position) != 0 ? 0 : -30000;
          for (int i = 0; i < moves.numberOfMoves; i++) {
            makeMove(context, moves.moves[i]);
            const Position& child = context->position;
            const int childScore = child.numberOfPieces[WHITE] + child.numberOfPieces[BLACK] == 2
                                       ? 0
                                       : probeTablebase(&child);
            unmakeLastMove(context);
            ASSERT_NE(childScore, TABLEBASE_NO_VALUE);
            best = i == 0 ? scoreBeforeMove(childScore) : std::max(best, scoreBeforeMove(childScore));
          }
          char fen[FEN_TEXT_SIZE];
          getFen(&position, fen);
          ASSERT_EQ(score, best) << fen;
          checked++;
        }
      }
    }
  }
  EXPECT_GT(checked, 10000);
}

TEST_F(GeneratedTables, CacheOfZeroMegabytesIsRefused) {
  const Position position = positionFrom("7K/8/8/8/3k4/8/8/R7 w - - 0 1");
  EXPECT_EQ(setTablebaseCacheSize(0), -2);
  EXPECT_EQ(tablebaseCache, nullptr);
  EXPECT_NE(readLogFile().find("### Could not set tablebase cache size (0 bytes). ###\n"), std::string::npos);
  // Probing goes on, straight from the files.
  EXPECT_EQ(probeTablebase(&position), 30001 - 2 * 16);

  // A block that cannot be had leaves the cache as it was.
  ASSERT_EQ(setTablebaseCacheSize(2), 0);
  void* block = tablebaseCache;
  EXPECT_EQ(setTablebaseCacheSize(0xffffffffu), -1);
  EXPECT_EQ(tablebaseCache, block);
  EXPECT_NE(readLogFile().find("### Could not allocate tablebase cache (4503599626321920 bytes). ###\n"),
            std::string::npos);
  EXPECT_EQ(probeTablebase(&position), 30001 - 2 * 16);
}

// A value changed in the file after it was read stays as it was read while
// the cache keeps its page, and shows once the cache is replaced; without a
// cache it shows at once.
TEST_F(GeneratedTables, CacheKeepsThePagesItHasRead) {
  const std::string copy = copyOfTable("kqk");
  ASSERT_EQ(setTablebasePath(copy.c_str()), 0);
  const Position position = positionFrom("8/8/8/8/6k1/8/8/Q3K3 w - - 0 1");
  int table, side;
  const std::uint64_t index = indexOfPosition(position, &table, &side);
  const auto overwrite = [&](int value) {
    const int file = open((copy + "/kqk_w.otb").c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    const unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xff), static_cast<unsigned char>((value >> 8) & 0xff)};
    ASSERT_EQ(pwrite(file, bytes, 2, static_cast<off_t>(TABLEBASE_HEADER_SIZE + 2 * index)), 2);
    close(file);
  };

  EXPECT_EQ(probeTablebase(&position), 30001 - 2 * 5);
  overwrite(32767 - 7);
  EXPECT_EQ(probeTablebase(&position), 30001 - 2 * 5);
  ASSERT_EQ(setTablebaseCacheSize(1), 0);
  EXPECT_EQ(probeTablebase(&position), 30001 - 2 * 7);

  EXPECT_EQ(setTablebaseCacheSize(0), -2);
  overwrite(32767 - 8);
  EXPECT_EQ(probeTablebase(&position), 30001 - 2 * 8);
}

// The smallest block the access layer takes holds a single page: every
// probe then replaces it, and the values stay right.
TEST_F(GeneratedTables, SmallestCacheBlockGivesTheSameValues) {
  std::vector<std::pair<Position, int>> expected;
  for (const KnownScore& known : KNOWN_SCORES) {
    const Position position = positionFrom(known.fen);
    expected.emplace_back(position, known.score);
    expected.emplace_back(flipColours(position), known.score);
  }
  alignas(8) static unsigned char block[64];
  EXPECT_EQ(setTablebaseAccessCache(block, MIN_TABLEBASE_CACHE_SIZE - 1), 0);
  EXPECT_NE(setTablebaseAccessCache(block, MIN_TABLEBASE_CACHE_SIZE), 0);
  for (int round = 0; round < 2; round++) {
    for (const auto& [position, score] : expected) EXPECT_EQ(probeTablebase(&position), score);
  }
  ASSERT_EQ(setTablebaseCacheSize(1), 0);  // hands the access layer a block of the adapter again
}

// A file cut short gives "no value" and one message, with each kind of
// cache, and a page read that failed leaves no stale page behind.
TEST_F(GeneratedTables, ReadFailuresGiveNoValueAndAMessage) {
  // Early in the black file (rook a1, kings c1 and a3); late in it, in the
  // middle of a page of any size (rook h8, kings g6 and a2); in the white
  // file at the start of a small page (rook a1, kings h8 and b3).
  const Position early = positionWith({{A1, WHITE_ROOK}, {C1, WHITE_KING}, {A3, BLACK_KING}}, BLACK);
  const Position late = positionWith({{H8, WHITE_ROOK}, {G6, WHITE_KING}, {A2, BLACK_KING}}, BLACK);
  const Position white = positionWith({{A1, WHITE_ROOK}, {H8, WHITE_KING}, {B3, BLACK_KING}}, WHITE);
  const int whiteScore = probeTablebase(&white);
  ASSERT_GT(whiteScore, 29000);
  int table, side;
  const std::uint64_t lateIndex = indexOfPosition(late, &table, &side);
  ASSERT_EQ(lateIndex % 16, 8u);

  enum Cache { ONE_MEGABYTE, NO_CACHE, ONE_PAGE };
  for (const Cache cache : {ONE_MEGABYTE, NO_CACHE, ONE_PAGE}) {
    const std::string copy = copyOfTable("krk");
    const std::string whiteFile = copy + "/krk_w.otb";
    const std::string blackFile = copy + "/krk_b.otb";
    ASSERT_EQ(setTablebasePath(copy.c_str()), 0);
    alignas(8) static unsigned char block[MIN_TABLEBASE_CACHE_SIZE];
    if (cache == ONE_MEGABYTE) {
      ASSERT_EQ(setTablebaseCacheSize(1), 0);
    } else if (cache == NO_CACHE) {
      ASSERT_EQ(setTablebaseCacheSize(0), -2);
    } else {
      ASSERT_NE(setTablebaseAccessCache(block, sizeof(block)), 0);
    }

    // Cut short while open, in the middle of the page of the late position
    // (the single page then holds the white position's).
    EXPECT_NE(probeTablebase(&early), TABLEBASE_NO_VALUE) << cache;
    EXPECT_EQ(probeTablebase(&white), whiteScore) << cache;
    ASSERT_EQ(truncate(blackFile.c_str(), static_cast<off_t>(TABLEBASE_HEADER_SIZE + 2 * lateIndex)), 0);
    EXPECT_EQ(probeTablebase(&late), TABLEBASE_NO_VALUE) << cache;
    EXPECT_EQ(probeTablebase(&late), TABLEBASE_NO_VALUE) << cache;
    EXPECT_EQ(probeTablebase(&early), TABLEBASE_NO_VALUE) << cache << ": the file is given up";
    EXPECT_EQ(probeTablebase(&white), whiteScore) << cache;

    // Cut short while closed: the check on opening fails.
    closeTablebaseFiles();
    ASSERT_EQ(truncate(whiteFile.c_str(), 1000), 0);
    EXPECT_EQ(probeTablebase(&white), TABLEBASE_NO_VALUE) << cache;
    EXPECT_EQ(probeTablebase(&white), TABLEBASE_NO_VALUE) << cache;

    const std::string log = readLogFile();
    for (const std::string& message :
         {"### Could not read tablebase file " + blackFile + "; it is no longer used. ###\n",
          "### Could not open or check tablebase file " + whiteFile + "; it is no longer used. ###\n"}) {
      const std::size_t first = log.find(message);
      EXPECT_NE(first, std::string::npos) << cache << " " << message;
      EXPECT_EQ(log.find(message, first + 1), std::string::npos) << cache << " logged once: " << message;
    }
  }
  ASSERT_EQ(setTablebaseCacheSize(1), 0);
}

// Four threads probe through the smallest cache, so that every probe
// replaces the page another thread has just read: the lock keeps each
// value whole.
TEST_F(GeneratedTables, ConcurrentProbesGiveTheValuesOfOneThread) {
  std::vector<Position> positions;
  std::vector<int> expected;
  for (int packed = 5; packed < 64 * 64 * 64; packed += 997) {
    const int x = packed >> 12, k = (packed >> 6) & 63, d = packed & 63;
    if (x == k || x == d || k == d) continue;
    for (const int piece : {WHITE_QUEEN, WHITE_ROOK}) {
      const Position position = positionWith({{x, piece}, {k, WHITE_KING}, {d, BLACK_KING}}, BLACK);
      positions.push_back(position);
      positions.push_back(flipColours(position));
    }
  }
  for (const Position& position : positions) expected.push_back(probeTablebase(&position));
  alignas(8) static unsigned char block[64];
  ASSERT_NE(setTablebaseAccessCache(block, sizeof(block)), 0);

  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; round++) {
        for (std::size_t i = 0; i < positions.size(); i++) {
          const std::size_t j = (i * 7 + static_cast<std::size_t>(t) * 131) % positions.size();
          if (probeTablebase(&positions[j]) != expected[j]) wrong[t]++;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  ASSERT_EQ(setTablebaseCacheSize(1), 0);
}

// The search takes the tables' mates below the root and counts the hits.
TEST_F(GeneratedTables, SearchReportsTablebaseMates) {
  for (const bool flip : {false, true}) {
    const Position root = positionFrom("8/8/8/8/6k1/8/8/Q3K3 w - - 0 1");  // mate in 5
    const Position position = flip ? flipColours(root) : root;
    char fen[FEN_TEXT_SIZE];
    getFen(&position, fen);
    TestSearch search(fen);
    SearchContext* context = search.context();
    context->timeTarget = 0;
    context->timeLimit = 0;
    context->iterationLimit = 4;
    context->nodeLimit = 0;
    context->terminate = 0;
    context->pondering = 0;
    context->searchStatus = SEARCH_STATUS_RUNNING;
    const Move best = searchIteratively(context, nullptr);
    const int score = getSignedMoveValue(best);
    EXPECT_GT(context->tbHits, 0u) << fen;
    EXPECT_GE(score, 29500) << fen;
    EXPECT_LE(score, 30001 - 2 * 5) << fen;
    // The move keeps the win.
    const Move move = best & 0xffffu;
    ASSERT_NE(moveIsLegal(&position, move), 0);
    setContextPosition(context, &position);
    makeMove(context, move);
    const int after = probeTablebase(&context->position);
    EXPECT_LT(after, -29500) << fen << " " << moveText(move);
  }
}

}  // namespace
