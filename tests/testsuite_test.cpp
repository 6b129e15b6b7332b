// The test-suite runner, run in-process on small suites of test data: what
// counts as solved (best move, alternatives, exact mate sets), what the
// summary says, the progress lines, and the files it cannot use.
#include <gtest/gtest.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "games/gamefile.h"
#include "games/test.h"
#include "search/coordination.h"
#include "search/searchcontext.h"
#include "tests/testdata.h"

namespace {

std::string dataPath(const char* name) { return std::string(OMBRELISK_TEST_DATA) + "/" + name; }

// The runner reports through logReport, which writes to standard output in
// the console modes only: each test runs as "-t" does, with UCI mode off.
class TestSuiteRunner : public testing::Test {
 protected:
  void SetUp() override {
    savedOptions_ = startupOptions;
    startupOptions.uciMode = 0;
    startupOptions.evaluationOnly = 0;
  }
  void TearDown() override { startupOptions = savedOptions_; }

  // Runs the suite and returns its standard output; *result gets the
  // runner's result.
  static std::string runSuite(const std::string& path, int* result) {
    testing::internal::CaptureStdout();
    *result = processTestsuite(path.c_str());
    return testing::internal::GetCapturedStdout();
  }

  static std::string summary(const std::string& path, const std::string& counts) {
    return "\nTestsuite '" + path + "': " + counts + " solved, ";
  }

 private:
  StartupOptions savedOptions_;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool isDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A node count with thousands separators: groups of three digits after the
// first group of one to three.
bool isSeparatedNumber(const std::string& text) {
  const std::size_t firstGroup = text.size() % 4 == 0 ? 0 : text.size() % 4;
  if (firstGroup == 0 || !isDigits(text.substr(0, firstGroup))) return false;
  for (std::size_t i = firstGroup; i < text.size(); i += 4) {
    if (i + 4 > text.size() || text[i] != ',' || !isDigits(text.substr(i + 1, 3))) return false;
  }
  return true;
}

// The fields of a progress line "depth: hh:mm:ss pv (score) nodes": depth,
// time, pv, score, nodes; empty when the line is not one.
std::vector<std::string> parseProgressLine(const std::string& line) {
  const std::size_t colon = line.find(": ");
  const std::size_t lastBlank = line.rfind(' ');
  if (colon == std::string::npos || lastBlank == std::string::npos || line.size() < colon + 12) return {};
  const std::string depth = line.substr(0, colon);
  const std::string time = line.substr(colon + 2, 8);
  const std::string nodes = line.substr(lastBlank + 1);
  const std::size_t open = line.rfind(" (", lastBlank);
  if (!isDigits(depth) || line[colon + 10] != ' ' || open == std::string::npos || open < colon + 11 ||
      line[lastBlank - 1] != ')' || !isSeparatedNumber(nodes)) {
    return {};
  }
  for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
    if (time[i] < '0' || time[i] > '9') return {};
  }
  if (time[2] != ':' || time[5] != ':') return {};
  return {depth, time, line.substr(colon + 11, open - colon - 11), line.substr(open + 2, lastBlank - open - 3),
          nodes};
}

std::vector<std::vector<std::string>> progressLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  for (const std::string& line : linesOf(text)) {
    std::vector<std::string> fields = parseProgressLine(line);
    if (!fields.empty()) lines.push_back(fields);
  }
  return lines;
}

TEST_F(TestSuiteRunner, SummaryCountsSolvedTestsAndListsTheOthers) {
  const std::string path = dataPath("testsuite-two-of-three.pgn");
  int result = 1;
  const std::string out = runSuite(path, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out.rfind("\nProcessing file '" + path + "' [3 game(s)]\n", 0), 0u) << out;
  // Each test: its number, the total and the White and Black tags, then the
  // board before the first move.
  EXPECT_NE(out.find("\n1 (3): Back rank-bm Ra8#\n******k*\n*****ppp\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n2 (3): Back rank, wrong key-bm Kg7\nr*****k*\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nPPP**B**\n**K*****\nBlack to move\n"), std::string::npos) << out;
  EXPECT_NE(out.find(summary(path, "2/3")), std::string::npos) << out;
  EXPECT_NE(out.find(" nodes\nNot solved: 2 \n"), std::string::npos) << out;
  // The log file holds the same reports.
  EXPECT_NE(readLogFile().find(summary(path, "2/3")), std::string::npos);
}

TEST_F(TestSuiteRunner, AnyAlternativeSolvesButOnlyTheListedMovesCount) {
  // The same position with three mates in one, listed in three orders, so
  // that the move found stands first, second and third in some list; the
  // fourth test lists only a slower mate.
  const std::string path = dataPath("testsuite-alternatives.pgn");
  int result = 1;
  const std::string out = runSuite(path, &result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find(summary(path, "3/4")), std::string::npos) << out;
  EXPECT_NE(out.find(" nodes\nNot solved: 4 \n"), std::string::npos) << out;
}

TEST_F(TestSuiteRunner, MateProblemIsSolvedOnlyByTheExactSetOfKeys) {
  // 1: the unique mate in 3, listed alone; 2: the same with a non-mating
  // move as a second key; 3: both mates in 2 of a position; 4: one of them
  // missing. Unsolved mate problems are never listed.
  const std::string path = dataPath("testsuite-mate.pgn");
  int result = 1;
  const std::string out = runSuite(path, &result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find(summary(path, "2/4")), std::string::npos) << out;
  EXPECT_NE(out.find(" nodes\nNot solved: \n"), std::string::npos) << out;
}

TEST_F(TestSuiteRunner, MateLengthsOutsideTheSearchRangeAreClamped) {
  // [#0] and [#-3] search a mate in one (with no iteration at all the key
  // would not be found); [#999] searches 32 moves and comes back.
  const std::string path = dataPath("testsuite-mate-lengths.pgn");
  int result = 1;
  const std::string out = runSuite(path, &result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find(summary(path, "3/3")), std::string::npos) << out;
}

TEST_F(TestSuiteRunner, EvaluationOnlySearchesNothingButMateProblems) {
  startupOptions.evaluationOnly = 1;
  const std::string path = dataPath("testsuite-two-of-three.pgn");
  int result = 1;
  std::string out = runSuite(path, &result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find(summary(path, "0/3") + "0 nodes\nNot solved: \n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n3 (3): BK.01-bm Qd1+\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(" msec\n"), std::string::npos) << out;
  EXPECT_TRUE(progressLines(out).empty()) << out;

  const std::string matePath = dataPath("testsuite-mate-lengths.pgn");
  out = runSuite(matePath, &result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find(summary(matePath, "3/3")), std::string::npos) << out;
  EXPECT_NE(out.find(" msec\n"), std::string::npos) << out;
}

TEST_F(TestSuiteRunner, FileWithoutGamesGivesAnEmptySummary) {
  const std::string path = dataPath("testsuite-empty.pgn");
  int result = 1;
  const std::string out = runSuite(path, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "\nProcessing file '" + path + "' [0 game(s)]\n" + summary(path, "0/0") + "0 nodes\nNot solved: \n");
}

TEST_F(TestSuiteRunner, TestWhosePositionIsRejectedIsListedUnlessAMateProblem) {
  const std::string path = dataPath("testsuite-rejected-fen.pgn");
  int result = 1;
  const std::string out = runSuite(path, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out.find("\n1 (3):"), std::string::npos) << out;
  EXPECT_EQ(out.find("\n2 (3):"), std::string::npos) << out;
  EXPECT_NE(out.find("\n3 (3): Back rank-bm Ra8#\n"), std::string::npos) << out;
  EXPECT_NE(out.find(summary(path, "1/3")), std::string::npos) << out;
  EXPECT_NE(out.find(" nodes\nNot solved: 1 \n"), std::string::npos) << out;
}

// A file that opens but cannot be read (a directory) fails like one that
// does not open.
TEST_F(TestSuiteRunner, FileThatCannotBeOpenedIsNamedOnStandardError) {
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {(std::filesystem::current_path() / "no-such-suite.pgn").string(), ENOENT},
      {OMBRELISK_TEST_DATA, EISDIR},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    testing::internal::CaptureStderr();
    int result = 0;
    const std::string out = runSuite(test.path, &result);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, "");
    const std::vector<std::string> lines = linesOf(error);
    ASSERT_EQ(lines.size(), 1u) << error;
    EXPECT_NE(lines[0].find("'" + test.path + "'"), std::string::npos) << error;
    EXPECT_NE(lines[0].find(std::strerror(test.error)), std::string::npos) << error;
  }
}

TEST_F(TestSuiteRunner, ProgressLinesGiveTheMateForBlackFromWhitesView) {
  const std::string path = dataPath("testsuite-black-mates.pgn");
  int result = 1;
  const std::string out = runSuite(path, &result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find(summary(path, "1/1")), std::string::npos) << out;
  const std::vector<std::vector<std::string>> progress = progressLines(out);
  ASSERT_FALSE(progress.empty()) << out;
  bool mateShown = false;
  int lastDepth = 0;
  for (const std::vector<std::string>& line : progress) {
    const int depth = std::atoi(line[0].c_str());
    EXPECT_GE(depth, lastDepth) << line[2];
    lastDepth = depth;
    // Black to move at move 1: the line starts with Black's move number.
    EXPECT_EQ(line[2].rfind("1... ", 0), 0u) << line[2];
    EXPECT_NE(line[3], "-#1") << line[2];
    if (line[3] == "-#2") {
      mateShown = true;
      EXPECT_NE(line[2].find(" 2. K"), std::string::npos) << line[2];
      EXPECT_EQ(line[2].back(), '#') << line[2];
    }
  }
  EXPECT_TRUE(mateShown) << out;
  // The final report of the search: nodes and processor time, and the knps
  // line only past one second.
  const std::size_t finished = out.find(" nodes in ");
  ASSERT_NE(finished, std::string::npos) << out;
  const std::int64_t milliseconds = std::atoll(out.c_str() + finished + std::strlen(" nodes in "));
  EXPECT_EQ(milliseconds > 1000, out.find(" knps\n") != std::string::npos) << out;
}

TEST_F(TestSuiteRunner, ProgressLineFormat) {
  struct Case {
    int depth;
    std::int64_t elapsed;
    const char* pv;
    int score;
    std::uint64_t nodes;
    int rootColor;
    const char* line;
  };
  const Case cases[] = {
      {23, 1500, "23... Qxf2+ 24. Kh1", 29997, 1234567, BLACK, "23: 00:00:01 23... Qxf2+ 24. Kh1 (-#2) 1,234,567\n"},
      {3, 999, "1. e4 e5", 29997, 999, WHITE, "3: 00:00:00 1. e4 e5 (#2) 999\n"},
      {5, 3661000, "1. e4", 35, 1000, WHITE, "5: 01:01:01 1. e4 (0.35) 1,000\n"},
      {5, 61000, "1... e5", 35, 0, BLACK, "5: 00:01:01 1... e5 (-0.35) 0\n"},
      {2, 0, "1... Kh8 2. Qg7#", -29998, 12, BLACK, "2: 00:00:00 1... Kh8 2. Qg7# (#1) 12\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    logTestProgress(c.depth, c.elapsed, c.pv, c.score, c.nodes, c.rootColor);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
  }
}

TEST_F(TestSuiteRunner, FinishedEventReportsKnpsOnlyPastOneSecond) {
  // Both lines count the nodes of all the search's threads, not those of
  // the context the event comes with: after a one-thread search of depth 1
  // thread 0's count is the total, and is then set to a figure of its own,
  // unlike the event context's.
  const std::int32_t savedThreads = numberOfThreads.load();
  setNumberOfThreads(1);
  auto searched = std::make_unique<SearchContext>();
  ASSERT_EQ(setContextToFen(searched.get(), START_FEN), 0);
  searched->iterationLimit = 1;
  SearchRequest request{};
  request.kind = SEARCH_KIND_NORMAL;
  request.context = searched.get();
  runSearchAndWait(&request);
  getThreadContext(0)->nodeCount = 4500000;
  ASSERT_EQ(getTotalNodeCount(), 4500000u);
  SearchContext context{};
  context.nodeCount = 1200000;
  struct Case {
    std::int64_t milliseconds;
    const char* report;
  };
  constexpr Case cases[] = {
      {800, "4500000 nodes in 800 msec\n"},
      {1000, "4500000 nodes in 1000 msec\n"},
      {1500, "4500000 nodes in 1500 msec\n3000 knps\n"},
  };
  for (const Case& test : cases) {
    context.startTimeProcess = 5000;
    context.finishTimeProcess = 5000 + test.milliseconds;
    testing::internal::CaptureStdout();
    handleTestSearchEvent(SEARCH_EVENT_FINISHED, &context);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), test.report);
  }
  setNumberOfThreads(savedThreads);
  // Events other than the finish and the new lines print nothing.
  testing::internal::CaptureStdout();
  handleTestSearchEvent(SEARCH_EVENT_CURRENT_MOVE, &context);
  handleTestSearchEvent(SEARCH_EVENT_STATISTICS, &context);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(TestSuiteRunner, NewBestMoveEventPrintsTheLineInSan) {
  SearchContext context{};
  ASSERT_EQ(setContextToFen(&context, "6k1/5ppp/1q6/8/8/8/5PPP/6K1 b - - 0 23"), 0);
  context.pv.move[0] = static_cast<std::uint16_t>(parseMove("b6f2"));
  context.pv.move[1] = static_cast<std::uint16_t>(parseMove("g1h1"));
  context.pv.length = 2;
  context.pv.score = -120;
  context.iteration = 7;
  context.nodeCount = 4321;
  context.startTime = getTimestamp() - 2500;
  testing::internal::CaptureStdout();
  handleTestSearchEvent(SEARCH_EVENT_NEW_BEST_MOVE, &context);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "7: 00:00:02 23... Qxf2+ 24. Kh1 (1.20) 4,321\n");
}

TEST_F(TestSuiteRunner, PrincipalVariationTextHoldsAtMostEightMoves) {
  SearchContext context{};
  ASSERT_EQ(setContextToFen(&context, START_FEN), 0);
  const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int i = 0; i < 10; i++) context.pv.move[i] = static_cast<std::uint16_t>(parseMove(shuffle[i % 4]));
  context.pv.length = 10;
  char* text = getPvSanText(&context);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 Ng8");
  std::free(text);

  context.pv.length = 0;
  text = getPvSanText(&context);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  std::free(text);
}

// A few easy positions of the published suite, taken from its file as they
// stand there: the file reads, and the engine still solves them.
TEST_F(TestSuiteRunner, EasyPositionsOfThePublishedSuiteAreSolved) {
  const std::uint64_t chosen[] = {1, 14, 45, 121};
  GameFile suite{};
  ASSERT_EQ(openGameFile(&suite, dataPath("suite-bk-sbd.pgn").c_str()), 0);
  EXPECT_GE(suite.numberOfGames, 50u);
  const std::string path = (std::filesystem::current_path() / "easy.pgn").string();
  FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  for (const std::uint64_t number : chosen) {
    char* text = readGameText(&suite, number);
    ASSERT_NE(text, nullptr) << number;
    std::fprintf(out, "%s\n\n", text);
    std::free(text);
  }
  std::fclose(out);
  closeGameFile(&suite);

  int result = 1;
  const std::string report = runSuite(path, &result);
  EXPECT_EQ(result, 0);
  const std::string count = std::to_string(std::size(chosen));
  EXPECT_NE(report.find(summary(path, count + "/" + count)), std::string::npos) << report;
}

}  // namespace
