/*
 * Checks the text that the front end writes to standard output when the search reports progress or
 * its result. ReportContext supplies a search context with hand-set counters, clock readings and
 * line, so that no search has to run and most expected lines can be written out in full. Each test
 * captures the output of one call and compares it as a whole, line by line, or against a pattern
 * where the clock makes a number unpredictable. The functions also read and change global
 * front-end state, which the SearchEvents fixture puts into a known condition before a test and
 * restores afterwards.
 */
#include "frontend/searchevents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/io.h"
#include "core/legality.h"
#include "core/movegeneration.h"
#include "frontend/ucistate.h"
#include "frontend/xboard.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/searchcontext.h"
#include "tests/searchfixture.h"
#include "tests/testdata.h"

namespace {

// The test library allows one capture of standard output at a time, so the action must not call
// this function again.
std::string captureOutput(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // After the loop start lies just behind the last line feed. For "a\nb" it is 2 while the size is
  // 3, so the unfinished "b" is reported as a failure. Empty text passes and gives no lines.
  EXPECT_EQ(start, text.size()) << "output ends without a line feed";
  return lines;
}

// Whether the line reads like the pattern, in which each '#' stands for a
// run of one or more digits.
bool matchesPattern(const std::string& line, const std::string& pattern) {
  std::size_t at = 0;
  for (const char c : pattern) {
    if (c == '#') {
      const std::size_t start = at;
      while (at < line.size() && line[at] >= '0' && line[at] <= '9') at++;
      // No digit was found, which includes a minus sign: a negative number does not match '#'. The
      // run takes all the digits it can, so a pattern cannot have a digit right after '#'.
      if (at == start) return false;
    } else if (at >= line.size() || line[at++] != c) {
      return false;
    }
  }
  // Text left over behind the pattern is a mismatch too.
  return at == line.size();
}

bool endsWith(const std::string& text, const std::string& tail) {
  // The size test comes first because the subtraction would wrap around for a tail longer than the
  // text.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The moves of a line as the PV text writes them: blank-separated.
std::string pvText(const std::vector<const char*>& moves) {
  std::string text;
  for (const char* move : moves) {
    text += (text.empty() ? "" : " ") + std::string(move);
  }
  return text;
}

// A context as the search leaves it for the handler: a root, a line, the
// counters and the clock readings; no table, no threads.
class ReportContext {
 public:
  explicit ReportContext(const char* fen) : context_(std::make_unique<SearchContext>()) {
    // This comes before the assignments below because it installs the default table and resets the
    // node count. The check does not abort, as a constructor cannot use the ASSERT macros.
    EXPECT_EQ(setContextToFen(context_.get(), fen), 0) << fen;
    context_->iteration = 3;
    context_->selDepth = 5;
    context_->startTime = 100000;
    // Equal to the start time, so the reported time is 0 until a test moves it. With finishTime at
    // 0 this reading supplies the time of the info lines.
    context_->timestamp = 100000;
    context_->finishTime = 0;
    context_->transpositionTable = nullptr;
    setLine({});
  }
  SearchContext* operator->() { return context_.get(); }
  SearchContext* get() { return context_.get(); }

  // Slots beyond the new length keep what an earlier call put there, so a shorter line can leave
  // old moves behind it.
  void setLine(const std::vector<const char*>& moves, int score = 0) {
    context_->pv.length = static_cast<int>(moves.size());
    for (std::size_t i = 0; i < moves.size(); i++) {
      context_->pv.move[i] = static_cast<std::uint16_t>(parseMove(moves[i]));
    }
    context_->pv.score = score;
  }
  void setBestMove(const char* move, int score) {
    // The score travels inside the packed move, next to its squares and promotion piece; it is
    // separate from the score of the line.
    context_->bestMove = getPackedMoveWithValue(getFromSquare(parseMove(move)), getToSquare(parseMove(move)),
                                                getNewPiece(parseMove(move)), score);
  }
  void setElapsed(std::int64_t milliseconds) { context_->timestamp = context_->startTime + milliseconds; }

 private:
  std::unique_ptr<SearchContext> context_;
};

// Keeps the front end's shared state of one test from the next.
class SearchEvents : public testing::Test {
 protected:
  void SetUp() override {
    savedState_ = uciState;
    savedPreviousValue_ = uciSearchContext.previousSearchValue;
    savedHold_ = holdReportUntilStop;
    // The state of a running search that is not pondering and has not been answered yet.
    uciState.searching = 1;
    uciState.pondering = 0;
    uciState.bestMoveSent = 0;
    uciState.ponderMove = NO_MOVE;
    holdReportUntilStop = 0;
  }
  // Runs even when an ASSERT has ended the test early, so a failure does not leak its state into
  // later tests.
  void TearDown() override {
    uciState = savedState_;
    uciSearchContext.previousSearchValue = savedPreviousValue_;
    holdReportUntilStop = savedHold_;
  }

 private:
  UciState savedState_;
  std::int32_t savedPreviousValue_ = 0;
  std::uint8_t savedHold_ = 0;
};

TEST(SearchEventTexts, ScoreTexts) {
  // Up to 29500 either way the score is printed as it is. Beyond that the plies to mate are 30000
  // minus the absolute score, halved to moves: rounded up for the winning side, so 29997 is 3
  // plies and "mate 2", and rounded down for the losing side, so -29997 is "mate -1". The minus
  // sign is printed even before a zero.
  const struct {
    int score;
    const char* text;
  } cases[] = {
      {30, "cp 30"},         {0, "cp 0"},           {29500, "cp 29500"},  {-29500, "cp -29500"},
      {29501, "mate 250"},   {29999, "mate 1"},     {29998, "mate 1"},    {29997, "mate 2"},
      {29990, "mate 5"},     {-29999, "mate -0"},   {-30000, "mate -0"},  {-29998, "mate -1"},
      {-29997, "mate -1"},   {-29996, "mate -2"},   {-29501, "mate -249"},
  };
  for (const auto& c : cases) {
    char text[SCORE_TEXT_SIZE];
    getScoreText(c.score, text);
    EXPECT_STREQ(text, c.text) << c.score;
  }
}

TEST(SearchEventTexts, MoveTexts) {
  const struct {
    Move move;
    const char* text;
  } cases[] = {
      {getPackedMove(E2, E4, 0), "e2e4"},
      {getPackedMove(A1, H8, 0), "a1h8"},
      {getPackedMove(H8, A1, 0), "h8a1"},
      {getPackedMove(E1, G1, 0), "e1g1"},  // castling is the king's move
      {getPackedMove(E8, C8, 0), "e8c8"},
      {getPackedMove(E7, E8, QUEEN), "e7e8q"},
      {getPackedMove(E7, E8, ROOK), "e7e8r"},
      {getPackedMove(E7, E8, BISHOP), "e7e8b"},
      {getPackedMove(E7, D8, KNIGHT), "e7d8n"},
      {getPackedMove(B2, B1, KNIGHT), "b2b1n"},  // Black's promotions carry the white code
      {getPackedMoveWithValue(G1, F3, 0, -123), "g1f3"},  // the value bits are not part of it
  };
  for (const auto& c : cases) {
    // The buffer has to take the longest text, five characters for a promotion, and the
    // terminating zero.
    char text[UCI_MOVE_TEXT_SIZE];
    getUciMoveText(c.move, text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(SearchEvents, PvLineHasEveryFieldInItsPlace) {
  ReportContext context(START_FEN);
  context->iteration = 7;
  context->selDepth = 12;
  context.setElapsed(321);
  context->nodeCount = 987654321012ull;  // beyond 32 bits
  // Larger than 4294967295, so a counter printed as 32 bits would show up here.
  context->tbHits = 5000000000ull;
  context.setLine({"e2e4", "e7e5", "g1f3"}, 31);
  const std::string output = captureOutput([&] { sendPvInfo(context.get(), true); });
  EXPECT_EQ(output, "info depth 7 seldepth 12 time 321 nodes 987654321012 score cp 31 tbhits 5000000000 "
                    "pv e2e4 e7e5 g1f3\n");
  EXPECT_EQ(context->infoLineCount, 1u);
}

TEST_F(SearchEvents, PvTextShowsAtMostEightMovesAndStopsAtTheEmptySlot) {
  // The knights go out and come home again, so every move is legal in turn and the line can be
  // made longer than the text shows.
  const std::vector<const char*> twelve = {"g1f3", "g8f6", "f3g1", "f6g8", "b1c3", "b8c6",
                                           "c3b1", "c6b8", "g1f3", "g8f6", "f3g1", "f6g8"};
  ReportContext context(START_FEN);
  context.setLine(twelve, -12);
  EXPECT_EQ(captureOutput([&] { sendPvInfo(context.get(), true); }),
            "info depth 3 seldepth 5 time 0 nodes 0 score cp -12 tbhits 0 "
            "pv g1f3 g8f6 f3g1 f6g8 b1c3 b8c6 c3b1 c6b8\n");

  context.setLine({"e2e4", "e7e5", "g1f3", "b8c6"}, 40);
  // The length still says 4; the empty slot alone ends the text after two moves.
  context->pv.move[2] = NO_MOVE;
  EXPECT_EQ(captureOutput([&] { sendPvInfo(context.get(), true); }),
            "info depth 3 seldepth 5 time 0 nodes 0 score cp 40 tbhits 0 pv e2e4 e7e5\n");

  // Without moves the "pv " label stays, with its trailing blank. The score of 29999 is one ply
  // from mate.
  context.setLine({}, 29999);
  EXPECT_EQ(captureOutput([&] { sendPvInfo(context.get(), true); }),
            "info depth 3 seldepth 5 time 0 nodes 0 score mate 1 tbhits 0 pv \n");
}

TEST_F(SearchEvents, UnforcedPvLineWaitsForAQuarterSecond) {
  ReportContext context(START_FEN);
  context.setLine({"d2d4"}, 20);
  context.setElapsed(249);
  EXPECT_EQ(captureOutput([&] { sendPvInfo(context.get(), false); }), "");
  // A line held back does not count as sent.
  EXPECT_EQ(context->infoLineCount, 0u);
  context.setElapsed(250);
  EXPECT_EQ(captureOutput([&] { sendPvInfo(context.get(), false); }),
            "info depth 3 seldepth 5 time 250 nodes 0 score cp 20 tbhits 0 pv d2d4\n");
  EXPECT_EQ(context->infoLineCount, 1u);
  // The PV-info event is the same unforced line.
  EXPECT_EQ(linesOf(captureOutput([&] { handleSearchEvent(SEARCH_EVENT_PV_INFO, context.get()); })).size(), 1u);
}

TEST_F(SearchEvents, NewBestMoveLineIsSentAtOnce) {
  ReportContext context(START_FEN);
  // Only a few milliseconds pass before the event, well short of the quarter second an unforced
  // line waits for. The exact time is unknown, hence the '#' in the pattern.
  context->startTime = getTimestamp();
  context.setLine({"e2e4", "c7c5"}, 25);
  const std::vector<std::string> lines =
      linesOf(captureOutput([&] { handleSearchEvent(SEARCH_EVENT_NEW_BEST_MOVE, context.get()); }));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(matchesPattern(lines[0], "info depth 3 seldepth 5 time # nodes 0 score cp 25 tbhits 0 pv e2e4 c7c5"))
      << lines[0];
}

TEST_F(SearchEvents, CurrentMoveLineOnlyFromHalfASecondOn) {
  ReportContext context(START_FEN);
  context->currentMove = getPackedMove(G1, F3, 0);
  context->currentMoveNumber = 4;
  // The handler reads the clock for this event.
  context->startTime = getTimestamp() - 200;
  EXPECT_EQ(captureOutput([&] { handleSearchEvent(SEARCH_EVENT_CURRENT_MOVE, context.get()); }), "");
  context->startTime = getTimestamp() - 1000;
  EXPECT_EQ(captureOutput([&] { handleSearchEvent(SEARCH_EVENT_CURRENT_MOVE, context.get()); }),
            "info depth 3 seldepth 5 currmove g1f3 currmovenumber 4\n");
}

TEST_F(SearchEvents, StatisticsEventAddsOnePvLineWhileNoneWasSent) {
  ReportContext context(START_FEN);
  TranspositionTable table{};
  table.entryCount = 1000;
  // 250 of 1000 entries in use give the 250 per thousand expected in the status line.
  table.usedEntryCount = 250;
  context->transpositionTable = &table;
  context->tbHits = 7;
  context.setLine({"e2e4"}, 15);
  // Past the quarter second of the PV line but short of the half second from which the current
  // move is shown.
  context.setElapsed(300);
  const std::string status = "info time 300 nodes # nps # hashfull 250 tbhits 7";

  std::vector<std::string> lines =
      linesOf(captureOutput([&] { handleSearchEvent(SEARCH_EVENT_STATISTICS, context.get()); }));
  // The status line comes first. The PV line follows because infoLineCount is still 0; sending it
  // raises the count, so the next event gives the status line alone.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(matchesPattern(lines[0], status)) << lines[0];
  EXPECT_EQ(lines[1], "info depth 3 seldepth 5 time 300 nodes 0 score cp 15 tbhits 7 pv e2e4");

  lines = linesOf(captureOutput([&] { handleSearchEvent(SEARCH_EVENT_STATISTICS, context.get()); }));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(matchesPattern(lines[0], status)) << lines[0];

  // From half a second on the current move follows the status line.
  context->currentMove = getPackedMove(D2, D4, 0);
  context->currentMoveNumber = 2;
  context.setElapsed(600);
  lines = linesOf(captureOutput([&] { handleSearchEvent(SEARCH_EVENT_STATISTICS, context.get()); }));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "info depth 3 seldepth 5 currmove d2d4 currmovenumber 2");
}

TEST_F(SearchEvents, HashfullNeverPassesOneThousand) {
  ReportContext context(START_FEN);
  TranspositionTable table{};
  context->transpositionTable = &table;
  context.setElapsed(10);
  // A PV line counts as sent already, and 10 milliseconds are too few for the current move, so
  // just the status line is written.
  context->infoLineCount = 1;
  // Entries in use may outnumber the entries: 1001 of 1000 would give 1001, and 5000000 of 16387
  // about 305000. Both have to be cut to 1000.
  const struct {
    std::uint64_t entries;
    std::uint64_t used;
    const char* hashfull;
  } cases[] = {{(1u << 18) + 3, 0, "0"}, {1000, 999, "999"}, {1000, 1000, "1000"}, {1000, 1001, "1000"},
               {(1u << 14) + 3, 5000000, "1000"}};
  for (const auto& c : cases) {
    table.entryCount = c.entries;
    table.usedEntryCount = c.used;
    const std::string output = captureOutput([&] { handleSearchEvent(SEARCH_EVENT_STATISTICS, context.get()); });
    // The blank before the number and the word behind it pin it down, so "0" cannot match the end
    // of "1000".
    EXPECT_NE(output.find(std::string(" hashfull ") + c.hashfull + " tbhits"), std::string::npos) << output;
  }
}

TEST_F(SearchEvents, BestMoveWithAndWithoutPonderMove) {
  const struct {
    const char* fen;
    const char* best;
    int score;
    std::vector<const char*> line;
    const char* bestmoveLine;
    const char* ponder;  // null: none
  } cases[] = {
      {START_FEN, "e2e4", 35, {"e2e4", "e7e5", "g1f3"}, "bestmove e2e4 ponder e7e5", "e7e5"},
      // The reply is not legal after the best move.
      {START_FEN, "e2e4", 35, {"e2e4", "e2e4"}, "bestmove e2e4", nullptr},
      // A line of one move: whatever the second slot holds is not a reply.
      {START_FEN, "d2d4", -120, {"d2d4"}, "bestmove d2d4", nullptr},
      // A line that does not start with the best move gives no reply.
      {START_FEN, "d2d4", 10, {"e2e4", "e7e5"}, "bestmove d2d4", nullptr},
      // Promotions in both lines; Black's reply is a king move.
      {"8/4P3/8/8/8/k7/8/K7 w - - 0 1", "e7e8n", 500, {"e7e8n", "a3b3"}, "bestmove e7e8n ponder a3b3", "a3b3"},
      {"k7/8/8/8/8/8/4p3/K7 b - - 0 1", "e2e1q", 800, {"e2e1q", "a1a2"}, "bestmove e2e1q ponder a1a2", "a1a2"},
      // Castling, written as the king's move.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 5, {"e1g1", "e8c8"}, "bestmove e1g1 ponder e8c8", "e8c8"},
  };
  for (const auto& c : cases) {
    ReportContext context(c.fen);
    context.setBestMove(c.best, c.score);
    context.setLine(c.line, c.score);
    if (c.line.size() == 1) {
      // The move is legal after d2d4, so nothing but the length of the line can keep it from being
      // offered as the reply.
      context->pv.move[1] = static_cast<std::uint16_t>(parseMove("e7e5"));  // stale, and legal
    }
    // The previous round left this at 1, which would make the check below pass without any work.
    uciState.bestMoveSent = 0;
    const std::vector<std::string> lines = linesOf(captureOutput([&] { sendBestMove(context.get()); }));
    ASSERT_EQ(lines.size(), 2u) << c.fen << " " << c.best;
    EXPECT_EQ(lines[0].rfind("info depth 3 seldepth 5 time ", 0), 0u) << lines[0];
    // The info line shows the stored line even where it does not begin with the best move.
    EXPECT_TRUE(endsWith(lines[0], std::string(" pv ") + pvText(c.line))) << lines[0];
    EXPECT_EQ(lines[1], c.bestmoveLine);
    EXPECT_EQ(uciState.bestMoveSent, 1);
    EXPECT_EQ(uciSearchContext.previousSearchValue, c.score) << c.best;
    // The ponder move is not cleared between rounds here, so the rows without a reply also check
    // that the one from the round before is removed.
    EXPECT_EQ(uciState.ponderMove, c.ponder == nullptr ? NO_MOVE : parseMove(c.ponder)) << c.best;
  }
}

TEST_F(SearchEvents, RootWithoutLegalMovesAnswersNoMove) {
  const struct {
    const char* fen;
    const char* score;
  } cases[] = {
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "mate -0"},   // checkmated
      {"8/8/8/8/8/6k1/6q1/6K1 w - - 0 1", "mate -0"},  // the same with White mated
      {"7k/8/6QK/8/8/8/8/8 b - - 0 1", "cp 0"},        // stalemate is a draw
      {"k7/P7/K7/8/8/8/8/8 b - - 0 1", "cp 0"},
  };
  for (const auto& c : cases) {
    ReportContext context(c.fen);
    context->bestMove = NO_MOVE;
    // All four cases carry this same mated score, though two are stalemates. The differing texts
    // below therefore have to come from the root position and not from the stored score.
    setMoveValue(&context->bestMove, VALUE_MATED);
    context.setLine({}, VALUE_MATED);
    // A marker that must survive, since a root without moves yields no score worth keeping.
    uciSearchContext.previousSearchValue = 77;
    const std::vector<std::string> lines = linesOf(captureOutput([&] { sendBestMove(context.get()); }));
    ASSERT_EQ(lines.size(), 2u) << c.fen;
    EXPECT_EQ(lines[0], std::string("info depth 3 seldepth 5 time 0 nodes 0 score ") + c.score + " tbhits 0 pv ");
    EXPECT_EQ(lines[1], "bestmove 0000");
    EXPECT_EQ(uciState.bestMoveSent, 1);
    EXPECT_EQ(uciState.ponderMove, NO_MOVE);
    EXPECT_EQ(uciSearchContext.previousSearchValue, 77) << "no move, no value for the next search";
  }
}

TEST_F(SearchEvents, ContextWithoutABestMoveAnswersTheFirstRootMove) {
  // A mate search that finds no mate leaves no best move; so does any other
  // move that is not legal at the root.
  const char* fens[] = {START_FEN, "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"};
  for (const char* fen : fens) {
    // Both lead to the same fallback. The move e2e5 is legal in none of the three positions: a
    // pawn cannot go three squares, the square is empty, or the piece on it belongs to Black while
    // White is to move.
    for (const Move bad : {NO_MOVE, getPackedMove(E2, E5, 0)}) {
      ReportContext context(fen);
      context->bestMove = bad;
      context.setLine({}, 0);
      // The expected move comes from a separate search object on the same FEN, so the context
      // under test is not touched beforehand.
      TestSearch fresh(fen);
      MovePicker rootMoves;
      generateRootMoves(fresh.context(), &rootMoves);
      // moves[0] is read next and means nothing in an empty list.
      ASSERT_GT(rootMoves.numberOfMoves, 0);
      char expected[UCI_MOVE_TEXT_SIZE];
      getUciMoveText(rootMoves.moves[0], expected);

      const std::vector<std::string> lines = linesOf(captureOutput([&] { sendBestMove(context.get()); }));
      ASSERT_EQ(lines.size(), 2u);
      // The fallback move also takes the place of the empty line in the PV text.
      EXPECT_EQ(lines[0], std::string("info depth 3 seldepth 5 time 0 nodes 0 score cp 0 tbhits 0 pv ") + expected);
      EXPECT_EQ(lines[1], std::string("bestmove ") + expected);
      EXPECT_NE(moveIsLegal(&context->rootPosition, rootMoves.moves[0]), 0);
    }
  }
}

TEST_F(SearchEvents, FinalEventReportsUnlessTheReportIsHeld) {
  const struct {
    std::uint8_t pondering;
    std::uint8_t hold;
    bool reports;
  } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}, {1, 1, false}};
  for (const auto& c : cases) {
    ReportContext context(START_FEN);
    context.setBestMove("e2e4", 20);
    context.setLine({"e2e4", "e7e5"}, 20);
    // The timestamp still equals the start time, so "time 40" in the output can only come from the
    // finish time.
    context->finishTime = context->startTime + 40;
    // The event clears the searching and pondering flags, so they have to be set again for each
    // round.
    uciState.searching = 1;
    uciState.pondering = c.pondering;
    uciState.bestMoveSent = 0;
    holdReportUntilStop = c.hold;
    const std::string output = captureOutput([&] { handleSearchEvent(SEARCH_EVENT_FINISHED, context.get()); });
    if (c.reports) {
      EXPECT_EQ(output, "info depth 3 seldepth 5 time 40 nodes 0 score cp 20 tbhits 0 pv e2e4 e7e5\n"
                        "bestmove e2e4 ponder e7e5\n");
    } else {
      EXPECT_EQ(output, "");
    }
    // A held report leaves this at 0, while the searching and pondering flags below are cleared in
    // all four cases.
    EXPECT_EQ(uciState.bestMoveSent, c.reports ? 1 : 0);
    EXPECT_EQ(uciState.searching, 0);
    EXPECT_EQ(uciState.pondering, 0);
  }
}

TEST_F(SearchEvents, UnknownEventsSendNothing) {
  ReportContext context(START_FEN);
  // Long past the waiting times of the PV and current-move lines, so silence is due to the event
  // number and not to the clock.
  context.setElapsed(5000);
  for (const int event : {0, 6, -1, 100}) {
    EXPECT_EQ(captureOutput([&] { handleSearchEvent(event, context.get()); }), "") << event;
  }
}

TEST(SearchEventOutput, LongLinesAreCutNotOverrun) {
  const std::string long_text(10000, 'x');
  // With the 12 characters in front the full text would be 10012 characters long.
  const std::string output = captureOutput([&] { sendLine("info string %s", long_text.c_str()); });
  EXPECT_EQ(output.size(), OUTPUT_LINE_SIZE);  // 4095 characters and the line feed
  // The cut falls on the text and not on the line feed, so whatever is sent next still starts on a
  // line of its own.
  EXPECT_EQ(output.back(), '\n');
}

}  // namespace
