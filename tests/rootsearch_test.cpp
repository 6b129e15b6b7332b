// The iterative-deepening root search run as a whole on a one-thread test
// context: forced mates, positions without legal moves, determinism, the
// limits and stop rules, the events, and the small pure rules of the root
// (aspiration windows, time targets, the mate stop rule).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/searchcontext.h"
#include "evaluation/bitbase.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/searchcontext.h"
#include "tests/searchfixture.h"
#include "tests/testdata.h"

namespace {

// An unlimited search (no clock) up to the given iteration (0: none).
Move runSearch(TestSearch* search, int iterationLimit, std::uint64_t nodeLimit = 0) {
  SearchContext* context = search->context();
  context->timeTarget = 0;
  context->timeLimit = 0;
  context->iterationLimit = iterationLimit;
  context->nodeLimit = nodeLimit;
  context->terminate = 0;
  context->pondering = 0;
  context->searchStatus = SEARCH_STATUS_RUNNING;
  return searchIteratively(context, nullptr);
}

// The events a search raised, in order, with what the handler saw.
struct EventRecord {
  int event;
  Move bestMove;
  int iteration;
  std::vector<Move> line;
};
std::vector<EventRecord>* recordedEvents = nullptr;

void recordEvent(int event, SearchContext* context) {
  if (recordedEvents == nullptr) return;
  EventRecord record{event, context->bestMove, context->iteration, {}};
  for (int i = 0; i < context->pv.length; i++) record.line.push_back(context->pv.move[i]);
  recordedEvents->push_back(record);
}

// Plays the line on a copy of the root and checks that every move is legal.
// Returns the position after it.
Position playLine(const Position& root, const std::vector<Move>& line) {
  TestSearch scratch("4k3/8/8/8/8/8/8/4K3 w - - 0 1", 4);
  SearchContext* context = scratch.context();
  setContextPosition(context, &root);
  for (const Move move : line) {
    EXPECT_NE(moveIsLegal(&context->position, move), 0) << moveText(move);
    if (moveIsLegal(&context->position, move) == 0) break;
    makeMove(context, move);
  }
  return context->position;
}

bool hasLegalMove(const Position& position) {
  for (const Move move : getPseudoLegalMoves(position)) {
    if (moveIsLegal(&position, move) != 0) return true;
  }
  return false;
}

// --- Forced mates -----------------------------------------------------------------------

struct MateCase {
  const char* fen;
  int moves;  // mate in this many moves of the side to move
  const char* mates[2];  // the mating first moves (the outside engine's)
};

// Checked with an outside engine's mate search: every first move that mates
// in the given number of moves is listed.
constexpr MateCase MATES[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, {"a1a8", nullptr}},
    {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 1, {"a8a1", nullptr}},
    {"k7/2P5/1K6/8/8/8/8/8 w - - 0 1", 1, {"c7c8q", "c7c8r"}},
    {"8/8/8/8/8/1k6/2p5/K7 b - - 0 1", 1, {"c2c1q", "c2c1r"}},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 1, {"h5f7", nullptr}},
    {"kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 2, {"a1a6", nullptr}},
    {"r7/8/8/8/8/1p6/PP6/KBk5 b - - 0 1", 2, {"a8a3", nullptr}},
    {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 3, {"f6a6", nullptr}},
    {"7k/7p/8/8/4b3/5r2/5P1P/R5RK b - - 0 1", 3, {"f3a3", nullptr}},
};

// A bound only against a runaway search: a mate must end the search by the
// mate stop rule long before it.
constexpr int SAFETY_ITERATION = 16;

bool isMatingMove(const MateCase& mate, Move move) {
  for (const char* text : mate.mates) {
    if (text != nullptr && movesAreEqual(parseMove(text), move)) return true;
  }
  return false;
}

TEST(RootSearchMates, ForcedMatesEndTheSearchWithTheMateScoreAndAMatingMove) {
  std::vector<EventRecord> events;
  recordedEvents = &events;
  for (const MateCase& mate : MATES) {
    SCOPED_TRACE(mate.fen);
    const int plies = 2 * mate.moves - 1;
    TestSearch search(mate.fen);
    search.context()->searchEventHandler = recordEvent;
    events.clear();
    const Move best = runSearch(&search, SAFETY_ITERATION);
    EXPECT_EQ(getSignedMoveValue(best), 30000 - plies);
    EXPECT_TRUE(isMatingMove(mate, best)) << moveText(best);
    // The mate stop rule: not before the iteration reaches the mate's plies.
    EXPECT_GE(search.context()->iteration, plies);
    EXPECT_LT(search.context()->iteration, SAFETY_ITERATION);
    // The line ends in mate: exactly the mate's plies, all legal.
    const PrincipalVariation& line = search.context()->pv;
    ASSERT_EQ(line.length, plies);
    EXPECT_EQ(line.score, 30000 - plies);
    std::vector<Move> moves(line.move, line.move + line.length);
    const Position end = playLine(search.context()->rootPosition, moves);
    EXPECT_FALSE(hasLegalMove(end)) << fenOf(end);
    EXPECT_EQ(activeKingIsSafe(&end), 0) << fenOf(end);
    // The search leaves the root as it found it.
    EXPECT_EQ(search.context()->ply, 0);
    EXPECT_EQ(search.context()->position.hashValue, search.context()->rootPosition.hashValue);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().event, SEARCH_EVENT_FINISHED);
  }
  recordedEvents = nullptr;
}

TEST(RootSearchMates, TheTableKeepsTheMateAndTheNextMoveFindsAMateOneShorter) {
  for (const MateCase& mate : MATES) {
    if (mate.moves < 2) continue;
    SCOPED_TRACE(mate.fen);
    const int plies = 2 * mate.moves - 1;
    TestSearch search(mate.fen);
    SearchContext* context = search.context();
    context->searchEventHandler = recordEvent;  // lines are built only with a handler
    const Move first = runSearch(&search, SAFETY_ITERATION);
    ASSERT_EQ(getSignedMoveValue(first), 30000 - plies);
    const Move defence = context->pv.move[1];

    // Again on the same table: the same mate.
    const Move again = runSearch(&search, SAFETY_ITERATION);
    EXPECT_EQ(getSignedMoveValue(again), 30000 - plies);
    EXPECT_TRUE(isMatingMove(mate, again)) << moveText(again);

    // The mating move and the defence of the line played: a mate one move
    // shorter, still on the same table.
    const Position root = context->rootPosition;
    const Position next = playLine(root, {first, defence});
    setContextPosition(context, &next);
    context->hashValueHistory[POSITION_HISTORY_SIZE - 2] = root.hashValue;
    context->hashValueHistory[POSITION_HISTORY_SIZE - 1] = playLine(root, {first}).hashValue;
    const Move shorter = runSearch(&search, SAFETY_ITERATION);
    EXPECT_EQ(getSignedMoveValue(shorter), 30000 - (plies - 2)) << fenOf(next);
    const Position end = playLine(next, std::vector<Move>(context->pv.move, context->pv.move + context->pv.length));
    EXPECT_FALSE(hasLegalMove(end));
    EXPECT_EQ(context->pv.length, plies - 2);

    // The defending side, searched after the mating move, is mated in the
    // same number of moves.
    const Position afterFirst = playLine(root, {first});
    TestSearch defender(fenOf(afterFirst).c_str());
    const Move reply = runSearch(&defender, SAFETY_ITERATION);
    EXPECT_EQ(getSignedMoveValue(reply), (plies - 1) - 30000) << fenOf(afterFirst);
  }
  recordedEvents = nullptr;
}

// --- Roots without a legal move --------------------------------------------------------

TEST(RootSearchNoMoves, CheckmateAndStalemateAnswerNoMoveWithMinusInfinity) {
  const char* fens[] = {
      "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",  // checkmate
      "k7/8/1Q6/8/8/8/8/6K1 b - - 0 1",     // stalemate
      "5k2/5P2/5K2/8/8/8/8/8 b - - 0 1",    // stalemate
      "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",  // fool's mate
  };
  for (const char* fen : fens) {
    TestSearch search(fen);
    const Move best = runSearch(&search, 0);
    EXPECT_EQ(best & 0xffffu, NO_MOVE) << fen;
    EXPECT_EQ(getSignedMoveValue(best), -30000) << fen;
    EXPECT_EQ(search.context()->iteration, 1) << fen;
    EXPECT_EQ(search.context()->numberOfRootMoves, 0) << fen;
  }
}

// --- Endings the evaluation scales down --------------------------------------------------

TEST(RootSearchEndings, TheWonRookPawnEndingIsNotADraw) {
  // White Kb7, Pa5 against Kb5: a6, a7 and a8=Q win, though the static
  // evaluation scales the ending to nothing; and the same with colours
  // exchanged.
  struct Case {
    const char* fen;
    const char* advance;
  };
  const Case cases[] = {{"8/1K6/8/Pk6/8/8/8/8 w - - 0 1", "a5a6"}, {"8/8/8/8/pK6/8/1k6/8 b - - 0 1", "a4a3"}};
  for (const Case& c : cases) {
    TestSearch search(c.fen);
    const Move best = runSearch(&search, 12);
    EXPECT_GT(getSignedMoveValue(best), 300) << c.fen;
    EXPECT_TRUE(movesAreEqual(best, parseMove(c.advance))) << c.fen << " " << moveText(best);
  }
}

// --- Determinism ---------------------------------------------------------------------------

TEST(RootSearchDeterminism, FreshTablesGiveTheSameTreeEveryTime) {
  const std::vector<std::string> fens = readTestFens("positions.epd");
  ASSERT_GE(fens.size(), 3000u);
  for (int i = 0; i < 6; i++) {
    const std::string& fen = fens[static_cast<std::size_t>(i) * 487];
    std::uint64_t nodes[2];
    Move best[2];
    for (int run = 0; run < 2; run++) {
      TestSearch search(fen.c_str());
      best[run] = runSearch(&search, 7);
      nodes[run] = search.context()->nodeCount;
      EXPECT_EQ(search.context()->iteration, 7);
    }
    EXPECT_EQ(nodes[0], nodes[1]) << fen;
    EXPECT_EQ(best[0], best[1]) << fen;
  }
}

// Over many positions: the best move is legal, the root comes back intact,
// and the reported line is a legal sequence that starts with the best move.
TEST(RootSearchInvariants, LegalBestMoveAndLineAndRestoredRoot) {
  const std::vector<std::string> fens = readTestFens("positions.epd");
  std::vector<EventRecord> events;
  recordedEvents = &events;
  for (std::size_t i = 0; i < fens.size(); i += 150) {
    SCOPED_TRACE(fens[i]);
    TestSearch search(fens[i].c_str());
    SearchContext* context = search.context();
    context->searchEventHandler = recordEvent;
    const Position root = context->position;
    const Move best = runSearch(&search, 6);
    ASSERT_NE(moveIsLegal(&root, best), 0) << moveText(best);
    EXPECT_EQ(context->ply, 0);
    EXPECT_EQ(context->position.hashValue, root.hashValue);
    EXPECT_EQ(context->position.pawnHashValue, root.pawnHashValue);
    EXPECT_EQ(context->position.pieceSquareBalance, root.pieceSquareBalance);
    for (int square = 0; square < 64; square++) {
      ASSERT_EQ(context->position.board[square], root.board[square]) << square;
    }
    ASSERT_GE(context->pv.length, 1);
    EXPECT_TRUE(movesAreEqual(context->pv.move[0], best));
    EXPECT_EQ(context->pv.score, getSignedMoveValue(best));
    playLine(root, std::vector<Move>(context->pv.move, context->pv.move + context->pv.length));
    // Every new best move reported is a legal root move with a legal line.
    for (const EventRecord& record : events) {
      if (record.event != SEARCH_EVENT_NEW_BEST_MOVE) continue;
      ASSERT_NE(moveIsLegal(&root, record.bestMove), 0);
      ASSERT_FALSE(record.line.empty());
      EXPECT_TRUE(movesAreEqual(record.line[0], record.bestMove));
      playLine(root, record.line);
    }
    events.clear();
  }
  recordedEvents = nullptr;
}

// --- Limits, stops and the fall-back move ------------------------------------------------

// What the handler saw of the stop marks, by event.
struct StopMarks {
  int event;
  int iteration;
  int readyToStop;
  int searchStatus;
};
std::vector<StopMarks>* recordedMarks = nullptr;
// A ponder hit simulated from inside the search: the ponder flag is
// cleared when the first root move of this iteration is announced.
int ponderHitIteration = 0;

void recordStopMarks(int event, SearchContext* context) {
  if (recordedMarks == nullptr) return;
  recordedMarks->push_back({event, context->iteration, loadShared(context->readyToStop),
                            loadShared(context->searchStatus)});
  if (event == SEARCH_EVENT_CURRENT_MOVE && context->iteration == ponderHitIteration) {
    storeShared(context->pondering, std::uint8_t{0});
  }
}

TEST(RootSearchLimits, IterationLimitEndsTheSearchAfterThatIteration) {
  std::vector<StopMarks> marks;
  recordedMarks = &marks;
  ponderHitIteration = 0;
  for (const int limit : {1, 2, 5}) {
    SCOPED_TRACE(limit);
    marks.clear();
    TestSearch search(START_FEN);
    SearchContext* context = search.context();
    context->searchEventHandler = recordStopMarks;
    // Left over from an earlier search: the new one starts unmarked.
    context->readyToStop = 1;
    runSearch(&search, limit);
    EXPECT_EQ(context->iteration, limit);
    EXPECT_EQ(context->searchStatus, SEARCH_STATUS_STOPPED);
    // The limit is no stop request: while the search runs it is neither
    // ready to stop nor stopped, and only its end marks it.
    ASSERT_FALSE(marks.empty());
    int lastIteration = 0;
    for (std::size_t i = 0; i + 1 < marks.size(); i++) {
      EXPECT_EQ(marks[i].readyToStop, 0) << marks[i].event << " " << marks[i].iteration;
      EXPECT_EQ(marks[i].searchStatus, SEARCH_STATUS_RUNNING) << marks[i].event << " " << marks[i].iteration;
      lastIteration = std::max(lastIteration, marks[i].iteration);
    }
    EXPECT_EQ(lastIteration, limit);
    EXPECT_EQ(marks.back().event, SEARCH_EVENT_FINISHED);
    EXPECT_EQ(marks.back().readyToStop, 1);
    EXPECT_EQ(marks.back().searchStatus, SEARCH_STATUS_STOPPED);
  }
  recordedMarks = nullptr;
}

TEST(RootSearchLimits, NodeLimitStopsTheSearchSoonAfterTheLimit) {
  for (const std::uint64_t limit : {20000ull, 200000ull}) {
    TestSearch search(START_FEN);
    const Move best = runSearch(&search, 0, limit);
    const std::uint64_t nodes = search.context()->nodeCount;
    EXPECT_GE(nodes, limit);
    EXPECT_LT(nodes, limit + 1000);
    EXPECT_NE(moveIsLegal(&search.context()->rootPosition, best), 0);
  }
}

// A search stopped before any root move could be registered still answers a
// legal move: the first of the sorted root list, with its score.
TEST(RootSearchLimits, StoppedInTheFirstIterationFallsBackToALegalMove) {
  const std::vector<std::string> fens = readTestFens("positions.epd");
  for (const std::uint64_t limit : {1ull, 30ull, 500ull}) {
    for (std::size_t i = 0; i < fens.size(); i += 600) {
      TestSearch search(fens[i].c_str());
      const Move best = runSearch(&search, 0, limit);
      EXPECT_NE(best & 0xffffu, NO_MOVE) << fens[i];
      EXPECT_NE(moveIsLegal(&search.context()->rootPosition, best), 0) << fens[i];
      EXPECT_GT(getSignedMoveValue(best), -30000) << fens[i];
      if (limit == 1) {
        // Stopped at the first node: nothing was registered, the fall-back
        // is the head of the sorted list, and the line is that move alone.
        EXPECT_EQ(search.context()->iteration, 1) << fens[i];
        EXPECT_EQ(search.context()->pv.length, 1) << fens[i];
        EXPECT_TRUE(movesAreEqual(search.context()->pv.move[0], best)) << fens[i];
      }
    }
  }
}

// A terminate request waits until the root has a best move, so the first
// iteration still gives one.
TEST(RootSearchLimits, TerminateBeforeTheStartStillGivesALegalMove) {
  TestSearch search("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  SearchContext* context = search.context();
  context->timeTarget = 0;
  context->timeLimit = 0;
  context->iterationLimit = 0;
  context->nodeLimit = 0;
  context->searchStatus = SEARCH_STATUS_RUNNING;
  context->terminate = 1;
  const Move best = searchIteratively(context, nullptr);
  EXPECT_NE(moveIsLegal(&context->rootPosition, best), 0);
  EXPECT_EQ(context->iteration, 1);
}

TEST(RootSearchLimits, OneLegalMoveIsAnEasyMove) {
  // Black is in check with the king's single escape.
  TestSearch search("k7/8/1K6/8/8/8/8/R7 b - - 0 1");
  const Move best = runSearch(&search, 3);
  EXPECT_TRUE(movesAreEqual(best, parseMove("a8b8")));
  EXPECT_EQ(search.context()->numberOfRootMoves, 1);
  EXPECT_EQ(search.context()->easyMove, 1);
}

TEST(RootSearchNewGame, TheFlagIsTakenAndTheOldTablesCleared) {
  TestSearch search(START_FEN);
  const std::uint64_t strangerKey = 0x0123456789abcdefull;
  storeTranspositionEntry(search.table(), strangerKey, 77, 9, NO_MOVE, BOUND_EXACT);
  std::uint64_t data;
  ASSERT_TRUE(probeTranspositionTable(search.table(), strangerKey, &data));
  newGameFlag.store(1);
  runSearch(&search, 2);
  EXPECT_EQ(newGameFlag.load(), 0);
  EXPECT_FALSE(probeTranspositionTable(search.table(), strangerKey, &data));
  // Without the flag the table is kept.
  storeTranspositionEntry(search.table(), strangerKey, 77, 9, NO_MOVE, BOUND_EXACT);
  runSearch(&search, 2);
  EXPECT_TRUE(probeTranspositionTable(search.table(), strangerKey, &data));
}

TEST(RootSearchEvents, EventsInOrderOnlyWithAHandler) {
  std::vector<EventRecord> events;
  recordedEvents = &events;
  TestSearch search("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  SearchContext* context = search.context();
  context->searchEventHandler = recordEvent;
  runSearch(&search, 3);
  ASSERT_FALSE(events.empty());
  int finished = 0, currentMoves = 0, newBest = 0;
  for (const EventRecord& record : events) {
    finished += record.event == SEARCH_EVENT_FINISHED;
    currentMoves += record.event == SEARCH_EVENT_CURRENT_MOVE;
    newBest += record.event == SEARCH_EVENT_NEW_BEST_MOVE;
  }
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(events.back().event, SEARCH_EVENT_FINISHED);
  // Every root move is announced in every iteration.
  EXPECT_EQ(currentMoves, 3 * context->numberOfRootMoves);
  EXPECT_GE(newBest, 3);
  // The first new best move of each iteration comes from that iteration.
  int iteration = 0;
  for (const EventRecord& record : events) {
    if (record.event == SEARCH_EVENT_NEW_BEST_MOVE && record.iteration != iteration) {
      EXPECT_EQ(record.iteration, iteration + 1);
      iteration = record.iteration;
    }
  }
  EXPECT_EQ(iteration, 3);

  // The same search without a handler raises nothing and builds no line.
  events.clear();
  TestSearch quiet("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  runSearch(&quiet, 3);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(quiet.context()->pv.length, 0);
  recordedEvents = nullptr;
}

// --- Aspiration ------------------------------------------------------------------------------

TEST(RootSearchAspiration, WindowsWidenAroundTheLastFailure) {
  struct Case {
    int centre, alpha, failures, low, high;
  };
  const Case cases[] = {
      {100, -30000, 0, 80, 120},      {100, -30000, 1, 70, 130},      {100, -30000, 2, 60, 140},
      {100, -30000, 3, 50, 150},      {100, -30000, 4, 40, 160},      {100, -30000, 5, -30000, 30000},
      {100, 95, 0, 95, 120},          {29990, -30000, 0, 29970, 30000}, {-29990, -30000, 0, -30000, -29970},
      {100, 95, 5, -30000, 30000},
  };
  for (const Case& c : cases) {
    const AspirationWindow window = getAspirationWindow(c.centre, c.alpha, c.failures);
    EXPECT_EQ(window.low, c.low) << c.centre << " " << c.failures;
    EXPECT_EQ(window.high, c.high) << c.centre << " " << c.failures;
  }
}

// A window far below the true score fails high, registers the move as the
// best one with that bound, and widens until the mate is inside it.
TEST(RootSearchAspiration, FailHighRegistersTheMoveAndTheWindowReachesTheScore) {
  TestSearch search("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  SearchContext* context = search.context();
  context->iteration = 2;
  context->currentMoveNumber = 1;
  context->bestMove = NO_MOVE;
  Move move = parseMove("a1a8");
  savePlyState(context);
  makeMoveFast(context, move);
  context->plyInfo[0].currentMoveGivesCheck = 1;
  PrincipalVariation line;
  line.length = 0;
  const int value = searchWithAspiration(context, &line, &move, -30000, 6, 0);
  unmakeLastMove(context);
  EXPECT_EQ(value, 29999);
  EXPECT_TRUE(movesAreEqual(context->bestMove, move));
  EXPECT_GE(getSignedMoveValue(context->bestMove), 20);
  // Not above alpha: -30000.
  makeMoveFast(context, move);
  EXPECT_EQ(searchWithAspiration(context, &line, &move, 29999, 6, 29999), -30000);
  unmakeLastMove(context);
}

// --- Time targets and the mate stop rule --------------------------------------------------

TEST(RootSearchTime, IterationTargets) {
  struct Case {
    int rootMoves, score, previous, highMark, spread;
    bool change, easy;
    std::int64_t expected;
  };
  // T = 16000.
  const Case cases[] = {
      {1, 0, 500, 500, 900, true, false, 1000},    // a single move: T/16 whatever the score
      {20, 40, 100, 100, 10, false, true, 64000},  // falling by more than 50: 4T
      {20, 50, 100, 100, 10, false, true, 8000},   // by exactly 50 it is not falling; stable spread: T/2
      {20, 120, 100, 110, 90, false, true, 4000},  // easy move that kept its value: T/4
      {20, 120, 100, 110, 90, false, false, 8000}, // the same without the easy mark: T/2
      {20, 90, 100, 110, 30, false, true, 8000},   // below the high mark, small spread: T/2
      {20, 90, 100, 110, 60, false, true, 16000},  // below the high mark, wide spread: T
      {20, 120, 100, 110, 10, true, true, 16000},  // the best move changed: T
  };
  for (const Case& c : cases) {
    const IterationTimeInput input{16000, c.rootMoves, c.score, c.previous, c.highMark, c.spread, c.change, c.easy};
    EXPECT_EQ(getIterationTimeTarget(&input), c.expected) << c.score << " " << c.spread;
  }
  // Integer division truncates.
  const IterationTimeInput odd{1001, 1, 0, 0, 0, 0, false, false};
  EXPECT_EQ(getIterationTimeTarget(&odd), 62);
}

TEST(RootSearchTime, AMateEndsTheSearchOnlyOnceTheIterationCoversIt) {
  struct Case {
    int score, iteration;
    bool stops;
  };
  const Case cases[] = {
      {29995, 1, false}, {29995, 4, false}, {29995, 5, true},   {29995, 9, true},
      {-29995, 4, false}, {-29995, 5, true}, {-30000, 1, true}, {29999, 1, true},
      {0, 64, false},     {29000, 64, false}, {29936, 64, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mateIsProvenInIteration(c.score, c.iteration), c.stops) << c.score << " " << c.iteration;
  }
}

// The clock: with a time limit and a target of 0 every iteration end is past
// the target, so only the first iteration runs; without a limit the target
// is ignored.
TEST(RootSearchTime, PassedTargetStopsAtTheIterationEndOnlyWithATimeLimit) {
  TestSearch timed(START_FEN);
  SearchContext* context = timed.context();
  context->timeTarget = 0;
  context->timeLimit = 1000000;
  context->iterationLimit = 4;
  context->nodeLimit = 0;
  context->searchStatus = SEARCH_STATUS_RUNNING;
  searchIteratively(context, nullptr);
  EXPECT_EQ(context->iteration, 1);

  TestSearch untimed(START_FEN);
  runSearch(&untimed, 3);
  EXPECT_EQ(untimed.context()->iteration, 3);
}

// While pondering, an iteration end past the target does not stop the
// search: it marks it ready to stop and goes on, with the mark seen from
// the next iteration on. Once the ponder flag is cleared (a ponder hit in
// iteration 3), the first iteration end past the target stops it.
TEST(RootSearchTime, PonderingPastTheTargetMarksReadyToStopAndGoesOn) {
  std::vector<StopMarks> marks;
  recordedMarks = &marks;
  ponderHitIteration = 3;
  TestSearch pondering(START_FEN);
  SearchContext* context = pondering.context();
  context->searchEventHandler = recordStopMarks;
  context->timeTarget = 0;
  context->timeLimit = 1000000;
  context->iterationLimit = 8;  // only a bound against a runaway search
  context->nodeLimit = 0;
  context->pondering = 1;
  context->searchStatus = SEARCH_STATUS_RUNNING;
  searchIteratively(context, nullptr);
  EXPECT_EQ(context->iteration, 3);

  int rootMovesSeen[4] = {0, 0, 0, 0};
  ASSERT_FALSE(marks.empty());
  for (std::size_t i = 0; i + 1 < marks.size(); i++) {
    const StopMarks& mark = marks[i];
    SCOPED_TRACE(testing::Message() << mark.event << " " << mark.iteration);
    ASSERT_GE(mark.iteration, 1);
    ASSERT_LE(mark.iteration, 3);
    EXPECT_EQ(mark.searchStatus, SEARCH_STATUS_RUNNING);
    EXPECT_EQ(mark.readyToStop, mark.iteration >= 2 ? 1 : 0);
    if (mark.event == SEARCH_EVENT_CURRENT_MOVE) rootMovesSeen[mark.iteration]++;
  }
  // Iterations 2 and 3 were searched in full although the target had passed.
  EXPECT_EQ(rootMovesSeen[2], context->numberOfRootMoves);
  EXPECT_EQ(rootMovesSeen[3], context->numberOfRootMoves);
  EXPECT_EQ(marks.back().event, SEARCH_EVENT_FINISHED);
  ponderHitIteration = 0;
  recordedMarks = nullptr;
}

// --- Test-suite solutions ---------------------------------------------------------------------

TEST(RootSearchSolutions, TwoSolvingIterationsWithAGoodScoreEndTheSearch) {
  // The mate in two: solved in the first iterations, the mate score ends it
  // at once (more than 20000 after one solving iteration).
  TestSearch mate("kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1");
  MovePicker solutions;
  solutions.numberOfMoves = 1;
  solutions.moves[0] = parseMove("a1a6");
  SearchContext* context = mate.context();
  context->timeTarget = 0;
  context->timeLimit = 0;
  context->iterationLimit = 20;
  context->nodeLimit = 0;
  context->searchStatus = SEARCH_STATUS_RUNNING;
  const Move best = searchIteratively(context, &solutions);
  EXPECT_TRUE(movesAreEqual(best, solutions.moves[0]));
  EXPECT_LE(context->iteration, 3);

  // A capture with a clear score: two solving iterations end the search,
  // and the node count is the one at the end of the first of them.
  const char* fen = "4k3/8/8/8/8/8/3q4/3QK3 w - - 0 1";
  TestSearch queen(fen);
  solutions.numberOfMoves = 2;
  solutions.moves[0] = parseMove("d1d2");
  solutions.moves[1] = parseMove("e1d2");
  context = queen.context();
  context->timeTarget = 0;
  context->timeLimit = 0;
  context->iterationLimit = 20;
  context->nodeLimit = 0;
  context->searchStatus = SEARCH_STATUS_RUNNING;
  const Move capture = searchIteratively(context, &solutions);
  EXPECT_NE(listContainsMove(&solutions, capture), 0);
  EXPECT_EQ(context->iteration, 2);
  TestSearch oneIteration(fen);
  runSearch(&oneIteration, 1);
  EXPECT_EQ(context->nodeCount, oneIteration.context()->nodeCount);
}

}  // namespace
