// The search threads: one to four threads search the same root, each on its
// own copy of a prepared search context, bound to the shared transposition
// table and to the thread's own pawn, king-pawn and history tables. The
// caller describes the job in a SearchRequest, starts the threads, may ask
// them to stop or to leave ponder mode, and waits for them.
//
// Every operation here is called from one controlling thread (the UCI loop
// or the test runner); only searchThreadMain runs in the search threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/movegeneration.h"
#include "core/searchcontext.h"
#include "core/types.h"

constexpr int MAX_SEARCH_THREADS = 4;

enum SearchRequestKind : std::int32_t {
  SEARCH_KIND_NORMAL = 0,     // "go"
  SEARCH_KIND_TEST = 1,       // a test-suite position with solution moves
  SEARCH_KIND_MATE = 2,       // "go mate n"
  SEARCH_KIND_TEST_MATE = 3,  // a test-suite mate problem
};

struct SearchRequest {
  std::int32_t kind;         // SearchRequestKind
  SearchContext* context;    // the prepared context that every thread copies
  std::int32_t mateMoves;    // mate length in moves (kinds 2 and 3)
  MovePicker solutions;      // solution moves of a test position (kind 1), as a plain list
  MovePicker mateSolutions;  // mating root moves found (kinds 2 and 3), written by thread 0 only
  Move bestMove;             // result of a kind 0 or 1 search with its score; written by thread 0 only
  // Nodes of all threads together: stored by each thread as it ends, and
  // set to the final total once the threads have been joined.
  alignas(8) std::uint64_t nodeCount;
};

// Threads that a search starts, 1 to 4 (default 1).
extern std::atomic<std::int32_t> numberOfThreads;

// Called by stopSearch after the termination signal; the front end sets it
// to clear its own ponder flag (the search does not know the front end).
// Null: nothing more happens.
extern void (*onStopSearch)();

// Start-up step: the shared transposition table with 2^18 + 3 entries,
// cleared; the pawn, king-pawn and history tables of all four slots
// (allocated here once, on the first call, and reused by every search);
// every slot idle. Returns 0; when the tables cannot be allocated it logs
// a message and ends the process with exit code 1.
int initializeCoordination();

// The nodes of the threads of the running (or last) search together.
std::uint64_t getTotalNodeCount();

// Starts one thread per configured thread on the request. Threads of an
// earlier search are stopped and joined first. A mate search starts from a
// cleared shared table, and so does the first normal search after a mate
// search (the mate search's entries mean something else). Allocates
// nothing. A thread that cannot be created ends the process with exit
// code 1 after a logged message. Joining the earlier threads takes no lock,
// but their thread 0 may still need the output lock for its final event:
// the front end waits for them (waitForSearchThreads) with the lock
// released before it calls this.
void startSearchThreads(SearchRequest* request);

// The body of every search thread, on its slot's context.
void searchThreadMain(SearchContext* context);

// startSearchThreads, then waitForSearchThreads.
void runSearchAndWait(SearchRequest* request);

// Returns when every started thread has finished and has been joined (at
// once when none was started). Takes no lock: call it without holding the
// output lock, since thread 0's final event needs that lock.
void waitForSearchThreads();

// Whether a thread started by an earlier search has not finished yet.
bool searchThreadsRunning();

// terminate := 1 in every thread context.
void signalTermination();

// signalTermination, then onStopSearch (the front end's ponder flag).
// Does not wait.
void stopSearch();

// pondering := 0 in every thread context: the search goes on under its
// time limits.
void stopPondering();

// The context of thread 0: the final report and "ponderhit" read it.
SearchContext* getMainThreadContext();

// The context of a thread slot, 0 to 3 (for tests and statistics).
SearchContext* getThreadContext(int slot);

// numberOfThreads := n clamped to 1..4.
void setNumberOfThreads(int n);
