// The search threads: thread counts, the copies and tables of the slots,
// node totals, the result move, stopping and joining (also after the thread
// count was lowered), ponder mode, and the shared table around mate
// searches. Run in the ThreadSanitizer build as well: several tests search
// with four threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/legality.h"
#include "core/searchcontext.h"
#include "frontend/ucistate.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/searchcontext.h"
#include "tests/testdata.h"

namespace {

constexpr const char* MATE_IN_ONE_FEN = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
constexpr const char* HANGING_QUEEN_FEN = "4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1";
constexpr int MARKED_VALUE = 12345;

std::atomic<int> finishedEvents{0};
std::atomic<int> otherFinishedEvents{0};
std::atomic<int> eventsOfHelpers{0};

void countEvents(int event, SearchContext* context) {
  if (context->threadNumber != 0) eventsOfHelpers++;
  if (event == SEARCH_EVENT_FINISHED) finishedEvents++;
}
void countOtherEvents(int event, SearchContext*) {
  if (event == SEARCH_EVENT_FINISHED) otherFinishedEvents++;
}
// Gives thread 0's result a score that no search produces.
void markResult(int event, SearchContext* context) {
  if (event == SEARCH_EVENT_FINISHED) setMoveValue(&context->bestMove, MARKED_VALUE);
}

template <typename T>
T loadShared(T& field) {
  return std::atomic_ref<T>(field).load();
}

// Ends every search thread when a test has not ended them within its time:
// a fault then fails the test instead of hanging it.
class Watchdog {
 public:
  explicit Watchdog(int seconds)
      : thread_([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            fired_ = true;
            for (int i = 0; i < MAX_SEARCH_THREADS; i++) {
              std::atomic_ref<std::uint8_t>(getThreadContext(i)->terminate).store(1);
              std::atomic_ref<std::uint8_t>(getThreadContext(i)->pondering).store(0);
            }
          }
        }) {}
  ~Watchdog() { release(); }
  // Whether the watchdog had to end the threads.
  bool release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

class Coordination : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(initializeCoordination(), 0); }

  void SetUp() override {
    newGameFlag.store(0);
    finishedEvents = 0;
    otherFinishedEvents = 0;
    eventsOfHelpers = 0;
  }
  void TearDown() override {
    signalTermination();
    waitForSearchThreads();
    setNumberOfThreads(1);
  }

  // A request on a context of its own for the position: without limits
  // unless given (iterationLimit 0 searches until stopped).
  struct Job {
    std::unique_ptr<SearchContext> context = std::make_unique<SearchContext>();
    std::unique_ptr<SearchRequest> request = std::make_unique<SearchRequest>();
  };
  static Job prepare(const char* fen, int kind, int iterationLimit, SearchEventHandler handler) {
    Job job;
    EXPECT_EQ(setContextToFen(job.context.get(), fen), 0);
    SearchContext* context = job.context.get();
    context->timeTarget = 0;
    context->timeLimit = 0;
    context->iterationLimit = iterationLimit;
    context->nodeLimit = 0;
    context->pondering = 0;
    context->terminate = 0;
    context->searchEventHandler = handler;
    job.request->kind = kind;
    job.request->context = context;
    job.request->mateMoves = 1;
    job.request->bestMove = NO_MOVE;
    return job;
  }
};

TEST_F(Coordination, ThreadCountIsClamped) {
  const int cases[][2] = {{0, 1}, {-3, 1}, {INT32_MIN, 1}, {1, 1}, {3, 3}, {4, 4}, {5, 4}, {7, 4}, {INT32_MAX, 4}};
  for (const auto& c : cases) {
    setNumberOfThreads(c[0]);
    EXPECT_EQ(numberOfThreads.load(), c[1]) << c[0];
  }
}

TEST_F(Coordination, OneThreadSearchesAndReportsItsCount) {
  Job job = prepare(START_FEN, SEARCH_KIND_NORMAL, 4, countEvents);
  EXPECT_FALSE(searchThreadsRunning());
  runSearchAndWait(job.request.get());
  EXPECT_FALSE(searchThreadsRunning());
  SearchContext* main = getMainThreadContext();
  EXPECT_EQ(finishedEvents.load(), 1);
  EXPECT_EQ(main->searchStatus, SEARCH_STATUS_FINISHED);
  EXPECT_GT(main->nodeCount, 0u);
  EXPECT_EQ(getTotalNodeCount(), main->nodeCount);
  EXPECT_EQ(job.request->nodeCount, main->nodeCount);
  EXPECT_EQ(job.request->bestMove, main->bestMove);
  const Position start = positionFrom(START_FEN);
  EXPECT_EQ(moveIsLegal(&start, job.request->bestMove & 0xffffu), 1);
  // The prepared context itself is not touched: the thread works on a copy.
  EXPECT_EQ(job.context->nodeCount, 0u);
  EXPECT_EQ(job.context->transpositionTable, &defaultTranspositionTable);
}

TEST_F(Coordination, FourThreadsEachWithTheirOwnTables) {
  setNumberOfThreads(4);
  Job job = prepare(START_FEN, SEARCH_KIND_NORMAL, 6, countEvents);
  runSearchAndWait(job.request.get());
  std::uint64_t total = 0;
  std::set<const void*> tables;
  for (int i = 0; i < 4; i++) {
    SearchContext* context = getThreadContext(i);
    EXPECT_EQ(context->threadNumber, i);
    EXPECT_EQ(context->searchStatus, SEARCH_STATUS_FINISHED) << i;
    EXPECT_GT(context->nodeCount, 0u) << i;
    EXPECT_EQ(context->iterationLimit, 6) << i;
    EXPECT_EQ(context->transpositionTable, &sharedTranspositionTable) << i;
    EXPECT_EQ(context->searchEventHandler, i == 0 ? &countEvents : nullptr) << i;
    tables.insert(context->pawnHashTable);
    tables.insert(context->kingPawnHashTable);
    tables.insert(context->historyValue);
    tables.insert(context->historyTryCount);
    tables.insert(context->historyHitCount);
    total += context->nodeCount;
  }
  EXPECT_EQ(tables.size(), 20u);
  EXPECT_EQ(tables.count(nullptr), 0u);
  EXPECT_EQ(job.request->nodeCount, total);
  EXPECT_EQ(getTotalNodeCount(), total);
  EXPECT_EQ(finishedEvents.load(), 1);
  EXPECT_EQ(eventsOfHelpers.load(), 0);
  EXPECT_EQ(job.request->bestMove, getMainThreadContext()->bestMove);
}

// Thread 0 is stopped alone and ends first; the helpers go on until thread
// 0 stops them at its end, so their results would be stored last: the
// request must still hold thread 0's (marked) result.
TEST_F(Coordination, OnlyThreadZeroWritesTheResultMove) {
  setNumberOfThreads(4);
  Job job = prepare(START_FEN, SEARCH_KIND_NORMAL, 0, markResult);
  Watchdog watchdog(20);
  startSearchThreads(job.request.get());
  std::atomic_ref<std::uint8_t>(getMainThreadContext()->terminate).store(1);
  waitForSearchThreads();
  EXPECT_FALSE(watchdog.release());
  EXPECT_EQ(getSignedMoveValue(job.request->bestMove), MARKED_VALUE);
  EXPECT_EQ(job.request->bestMove, getMainThreadContext()->bestMove);
  for (int i = 1; i < 4; i++) {
    EXPECT_NE(getSignedMoveValue(getThreadContext(i)->bestMove), MARKED_VALUE) << i;
  }
}

TEST_F(Coordination, NewStartEndsAndJoinsTheRunningSearchFirst) {
  setNumberOfThreads(2);
  Job first = prepare(START_FEN, SEARCH_KIND_NORMAL, 0, countEvents);
  Job second = prepare(MATE_IN_ONE_FEN, SEARCH_KIND_NORMAL, 3, countOtherEvents);
  Watchdog watchdog(20);
  startSearchThreads(first.request.get());
  EXPECT_TRUE(searchThreadsRunning());
  setNumberOfThreads(3);
  startSearchThreads(second.request.get());
  // The old search has ended (its final event came) before the new one began.
  EXPECT_EQ(finishedEvents.load(), 1);
  EXPECT_GT(first.request->nodeCount, 0u);
  const Position start = positionFrom(START_FEN);
  EXPECT_EQ(moveIsLegal(&start, first.request->bestMove & 0xffffu), 1);
  waitForSearchThreads();
  EXPECT_FALSE(watchdog.release());
  EXPECT_EQ(otherFinishedEvents.load(), 1);
  EXPECT_EQ(finishedEvents.load(), 1);
  EXPECT_EQ(second.request->bestMove & 0xffffu, getPackedMove(A1, A8, NO_PIECE));
  for (int i = 0; i < 3; i++) EXPECT_EQ(getThreadContext(i)->iterationLimit, 3) << i;
}

// Four threads, the thread count lowered to 1 during the search: stopping
// (by the front end, or by thread 0's own end) still ends and joins all four.
TEST_F(Coordination, LoweredThreadCountStillJoinsEveryThread) {
  for (const bool stopAll : {true, false}) {
    setNumberOfThreads(4);
    Job job = prepare(START_FEN, SEARCH_KIND_NORMAL, 0, countEvents);
    Watchdog watchdog(20);
    startSearchThreads(job.request.get());
    setNumberOfThreads(1);
    if (stopAll) {
      stopSearch();
    } else {
      std::atomic_ref<std::uint8_t>(getMainThreadContext()->terminate).store(1);
    }
    waitForSearchThreads();
    EXPECT_FALSE(watchdog.release()) << stopAll;
    EXPECT_FALSE(searchThreadsRunning()) << stopAll;
    std::uint64_t total = 0;
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(loadShared(getThreadContext(i)->searchStatus), SEARCH_STATUS_FINISHED) << i;
      total += getThreadContext(i)->nodeCount;
    }
    EXPECT_EQ(job.request->nodeCount, total) << stopAll;
  }
}

// A ponder search never stops by its clock: thread 0 marks that it is ready
// to stop while it goes on; after stopPondering the time limit ends it.
TEST_F(Coordination, PonderSearchWaitsUntilPonderingEnds) {
  setNumberOfThreads(2);
  Job job = prepare(START_FEN, SEARCH_KIND_NORMAL, 0, countEvents);
  job.context->pondering = 1;
  job.context->timeTarget = 20;
  job.context->timeLimit = 20;
  Watchdog watchdog(20);
  const auto begin = std::chrono::steady_clock::now();
  startSearchThreads(job.request.get());
  while (loadShared(getMainThreadContext()->readyToStop) == 0 &&
         std::chrono::steady_clock::now() - begin < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(loadShared(getMainThreadContext()->readyToStop), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(searchThreadsRunning());
  EXPECT_EQ(finishedEvents.load(), 0);
  EXPECT_GT(getTotalNodeCount(), 0u);
  stopPondering();
  while (searchThreadsRunning() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(15)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(searchThreadsRunning());
  waitForSearchThreads();
  EXPECT_FALSE(watchdog.release());
  EXPECT_EQ(finishedEvents.load(), 1);
}

// The mate search stores its own kind of values in the shared table: it
// starts from a cleared table, and so does the first normal search after
// it; a normal search after a normal one keeps the table.
TEST_F(Coordination, MateSearchesLeaveNoEntriesToNormalSearches) {
  constexpr std::uint64_t MARKER = 0x0123456789abcdefull;
  struct Step {
    int kind;
    bool markerKept;
  };
  const Step steps[] = {
      {SEARCH_KIND_NORMAL, true},  {SEARCH_KIND_MATE, false}, {SEARCH_KIND_NORMAL, false},
      {SEARCH_KIND_NORMAL, true},  {SEARCH_KIND_TEST_MATE, false}, {SEARCH_KIND_TEST, false},
      {SEARCH_KIND_TEST, true},
  };
  setNumberOfThreads(2);
  for (const Step& step : steps) {
    Job job = prepare(MATE_IN_ONE_FEN, step.kind, 2, countEvents);
    storeTranspositionEntry(&sharedTranspositionTable, MARKER, 123, 10, NO_MOVE, BOUND_EXACT);
    std::uint64_t data = 0;
    ASSERT_TRUE(probeTranspositionTable(&sharedTranspositionTable, MARKER, &data));
    runSearchAndWait(job.request.get());
    EXPECT_EQ(probeTranspositionTable(&sharedTranspositionTable, MARKER, &data), step.markerKept)
        << "kind " << step.kind;
    if (step.kind == SEARCH_KIND_MATE || step.kind == SEARCH_KIND_TEST_MATE) {
      const MovePicker& list = job.request->mateSolutions;
      ASSERT_GT(list.numberOfMoves, 0);
      for (int i = 0; i < list.numberOfMoves; i++) {
        EXPECT_EQ(list.moves[i] & 0xffffu, getPackedMove(A1, A8, NO_PIECE));
      }
      EXPECT_EQ(job.request->bestMove, NO_MOVE);  // a mate search has no result move
    } else {
      EXPECT_EQ(job.request->bestMove & 0xffffu, getPackedMove(A1, A8, NO_PIECE));
    }
  }
}

// A test-suite position hands its solutions to the search: once the
// solution has stood for two iterations with a winning score the search
// ends, where a normal search goes on to its limit.
TEST_F(Coordination, TestSearchGetsTheSolutions) {
  const Move solution = getPackedMove(D1, D5, NO_PIECE);
  for (const int kind : {SEARCH_KIND_TEST, SEARCH_KIND_NORMAL}) {
    Job job = prepare(HANGING_QUEEN_FEN, kind, 8, countEvents);
    job.request->solutions.numberOfMoves = 1;
    job.request->solutions.moves[0] = solution;
    runSearchAndWait(job.request.get());
    EXPECT_EQ(job.request->bestMove & 0xffffu, solution) << kind;
    if (kind == SEARCH_KIND_TEST) {
      EXPECT_LE(getMainThreadContext()->iteration, 3);
    } else {
      EXPECT_EQ(getMainThreadContext()->iteration, 8);
    }
  }
}

// Start, stop and join in quick cycles with four threads (for the
// ThreadSanitizer build): every search ends with exactly one final event.
TEST_F(Coordination, RepeatedStartsAndStopsWithFourThreads) {
  setNumberOfThreads(4);
  constexpr int CYCLES = 12;
  Watchdog watchdog(60);
  for (int cycle = 0; cycle < CYCLES; cycle++) {
    Job job = prepare(cycle % 2 == 0 ? START_FEN : HANGING_QUEEN_FEN, SEARCH_KIND_NORMAL, 0, countEvents);
    job.context->pondering = cycle % 3 == 0 ? 1 : 0;
    startSearchThreads(job.request.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 4));
    (void)getTotalNodeCount();
    (void)searchThreadsRunning();
    if (cycle % 3 == 0) stopPondering();
    stopSearch();
    waitForSearchThreads();
    EXPECT_EQ(finishedEvents.load(), cycle + 1);
  }
  EXPECT_FALSE(watchdog.release());
  EXPECT_EQ(eventsOfHelpers.load(), 0);
}

}  // namespace
