#include "search/coordination.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "core/history.h"
#include "core/io.h"
#include "evaluation/evaluation.h"
#include "evaluation/kingsafety.h"
#include "evaluation/pawns.h"
#include "search/hash.h"
#include "search/matesearch.h"
#include "search/search.h"

std::atomic<std::int32_t> numberOfThreads{1};
void (*onStopSearch)() = nullptr;

namespace {

constexpr int SHARED_TABLE_EXPONENT = 18;

// One search thread's slot: its context, its thread and its own tables.
// Everything lives for the whole run; the tables are allocated once.
SearchContext searchThreadContext[MAX_SEARCH_THREADS];
pthread_t searchThread[MAX_SEARCH_THREADS];
// The slot holds a created thread that has not been joined yet. Read and
// written only by the controlling thread.
bool threadStarted[MAX_SEARCH_THREADS];

PawnHashEntry* pawnHashTables[MAX_SEARCH_THREADS];
KingPawnHashEntry* kingPawnHashTables[MAX_SEARCH_THREADS];
std::uint16_t historyValues[MAX_SEARCH_THREADS][HISTORY_SIZE];
std::uint16_t historyTryCounts[MAX_SEARCH_THREADS][HISTORY_SIZE];
std::uint16_t historyHitCounts[MAX_SEARCH_THREADS][HISTORY_SIZE];

// The request of the running (or last) search and its number of threads.
// Written by the controlling thread only while no search thread exists;
// creating a thread publishes them to it.
SearchRequest* currentSearchRequest = nullptr;
int activeThreadCount = 0;

// The last search started was a mate search: its entries in the shared
// table hold mate-search depths and values, which a normal search must not
// read.
bool sharedTableHoldsMateEntries = false;

void* runSearchThread(void* argument) {
  searchThreadMain(static_cast<SearchContext*>(argument));
  return nullptr;
}

// Joins every thread that was started and not yet joined, and then gives
// their request the final node total.
void joinSearchThreads() {
  bool joined = false;
  for (int i = 0; i < MAX_SEARCH_THREADS; i++) {
    if (threadStarted[i]) {
      pthread_join(searchThread[i], nullptr);
      threadStarted[i] = false;
      joined = true;
    }
  }
  if (joined && currentSearchRequest != nullptr) {
    storeShared(currentSearchRequest->nodeCount, getTotalNodeCount());
  }
}

}  // namespace

int initializeCoordination() {
  if (sharedTranspositionTable.entries == nullptr) {
    initializeTranspositionTable(&sharedTranspositionTable);
  }
  allocateTranspositionTable(&sharedTranspositionTable, SHARED_TABLE_EXPONENT);
  clearTranspositionTable(&sharedTranspositionTable);
  sharedTableHoldsMateEntries = false;
  for (int i = 0; i < MAX_SEARCH_THREADS; i++) {
    if (pawnHashTables[i] == nullptr) {
      pawnHashTables[i] = allocatePawnHashTable();
    }
    if (kingPawnHashTables[i] == nullptr) {
      kingPawnHashTables[i] = allocateKingPawnHashTable();
    }
    if (pawnHashTables[i] == nullptr || kingPawnHashTables[i] == nullptr) {
      logMessage("### The tables of search thread %d could not be allocated. ###\n", i);
      std::exit(1);
    }
    storeShared(searchThreadContext[i].searchStatus, std::int32_t{SEARCH_STATUS_FINISHED});
  }
  return 0;
}

std::uint64_t getTotalNodeCount() {
  std::uint64_t total = 0;
  for (int i = 0; i < activeThreadCount; i++) {
    total += loadShared(searchThreadContext[i].nodeCount);
  }
  return total;
}

void startSearchThreads(SearchRequest* request) {
  // The threads of the last search end first: nothing below may touch a
  // slot whose thread still runs.
  signalTermination();
  joinSearchThreads();

  std::atomic_ref<std::uint64_t>(sharedTranspositionTable.usedEntryCount).store(0, std::memory_order_relaxed);
  const bool mateSearch = request->kind == SEARCH_KIND_MATE || request->kind == SEARCH_KIND_TEST_MATE;
  if (mateSearch || sharedTableHoldsMateEntries) {
    clearTranspositionTable(&sharedTranspositionTable);
  }
  sharedTableHoldsMateEntries = mateSearch;

  currentSearchRequest = request;
  activeThreadCount = numberOfThreads.load(std::memory_order_relaxed);
  const SearchContext* source = request->context;
  for (int i = 0; i < activeThreadCount; i++) {
    SearchContext* context = &searchThreadContext[i];
    if (context != source) {
      *context = *source;
    }
    context->searchStatus = SEARCH_STATUS_STOPPED;
    context->threadNumber = i;
    context->terminate = 0;
    context->nodeCount = 0;
    context->readyToStop = 0;
    context->failingLow = 0;
    context->transpositionTable = &sharedTranspositionTable;
    context->pawnHashTable = pawnHashTables[i];
    context->kingPawnHashTable = kingPawnHashTables[i];
    context->historyValue = historyValues[i];
    context->historyTryCount = historyTryCounts[i];
    context->historyHitCount = historyHitCounts[i];
    if (i > 0) {
      context->searchEventHandler = nullptr;
    }
  }
  // Created only once every copy is in place (a copy may read slot 0).
  for (int i = 0; i < activeThreadCount; i++) {
    if (pthread_create(&searchThread[i], nullptr, runSearchThread, &searchThreadContext[i]) != 0) {
      logMessage("### Search thread could not be started. ###\n");
      std::exit(1);
    }
    threadStarted[i] = true;
  }
}

void searchThreadMain(SearchContext* context) {
  storeShared(context->searchStatus, std::int32_t{SEARCH_STATUS_RUNNING});
  countUsedEntriesInBatches(context->transpositionTable);
  SearchRequest* request = currentSearchRequest;
  const bool mainThread = context->threadNumber == 0;
  switch (request->kind) {
    case SEARCH_KIND_NORMAL:
    case SEARCH_KIND_TEST: {
      const Move result =
          searchIteratively(context, request->kind == SEARCH_KIND_TEST ? &request->solutions : nullptr);
      // Only thread 0 reports the result: the helpers' moves are never read.
      if (mainThread) {
        storeShared(request->bestMove, result);
      }
      break;
    }
    case SEARCH_KIND_MATE:
    case SEARCH_KIND_TEST_MATE:
      // Only thread 0 writes into the list; the others search on a private one.
      searchForMate(context, &request->mateSolutions, request->mateMoves);
      break;
    default:
      storeShared(context->searchStatus, std::int32_t{SEARCH_STATUS_STOPPED});
      break;
  }
  flushUsedEntryCount();
  storeShared(request->nodeCount, getTotalNodeCount());
  storeShared(context->searchStatus, std::int32_t{SEARCH_STATUS_FINISHED}, std::memory_order_release);
  if (mainThread) {
    for (int i = 1; i < activeThreadCount; i++) {
      storeShared(searchThreadContext[i].terminate, std::uint8_t{1});
    }
  }
}

void runSearchAndWait(SearchRequest* request) {
  startSearchThreads(request);
  waitForSearchThreads();
}

void waitForSearchThreads() { joinSearchThreads(); }

bool searchThreadsRunning() {
  for (int i = 0; i < MAX_SEARCH_THREADS; i++) {
    if (threadStarted[i] &&
        loadShared(searchThreadContext[i].searchStatus, std::memory_order_acquire) != SEARCH_STATUS_FINISHED) {
      return true;
    }
  }
  return false;
}

void signalTermination() {
  // Every slot: a slot without a thread ignores the flag, and a search
  // whose thread count was lowered meanwhile still ends as a whole.
  for (SearchContext& context : searchThreadContext) {
    storeShared(context.terminate, std::uint8_t{1});
  }
}

void stopSearch() {
  signalTermination();
  if (onStopSearch != nullptr) {
    onStopSearch();
  }
}

void stopPondering() {
  for (SearchContext& context : searchThreadContext) {
    storeShared(context.pondering, std::uint8_t{0});
  }
}

SearchContext* getMainThreadContext() { return &searchThreadContext[0]; }

SearchContext* getThreadContext(int slot) {
  return &searchThreadContext[slot < 0 ? 0 : slot >= MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS - 1 : slot];
}

void setNumberOfThreads(int n) {
  numberOfThreads.store(n < 1 ? 1 : n > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : n, std::memory_order_relaxed);
}
