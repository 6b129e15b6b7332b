// Setting up a search context, the principal-variation line and the time
// check of the search nodes. The record itself is in core/searchcontext.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/position.h"
#include "core/searchcontext.h"
#include "core/types.h"

// Set to 1 when a new game starts; the first search thread that starts after
// it takes it with one exchange and clears the tables of the old game.
extern std::atomic<std::uint8_t> newGameFlag;
// The checkTime calls of all threads; never reset.
extern std::atomic<std::int32_t> timeCheckCounter;

// A zero-filled context on the heap, aligned as the record asks (its
// alignment is larger than what malloc promises, and the compiler relies on
// it for wide stores); null when the heap refuses it. Released with
// freeSearchContext.
SearchContext* newSearchContext();
void freeSearchContext(SearchContext* context);

// nodeCount := 0, the derived position data rebuilt, the default
// transposition table, both draw values 0, the killer slots of plies 0-63
// empty. ply and rootPosition are left alone.
void initializeSearchContext(SearchContext* context);

// ply := 0; position and rootPosition := copies of the given position.
void setContextPosition(SearchContext* context, const Position* position);

// Sets the context up for the position of a FEN text: ply 0, no nodes, the
// default transposition table, draw values 0, empty killer slots, the root
// equal to the position and no known game before it. Returns readFen's
// result: 0, or -1 when the text is rejected; the rejection is logged and
// the context is then left exactly as it was.
int setContextToFen(SearchContext* context, const char* fen);

// Every entry of the context's historyValue := 0.
void clearHistoryTable(SearchContext* context);

// line := the move (its low 16 bits), then the child's moves.
void appendToPrincipalVariation(const PrincipalVariation* child, Move move, PrincipalVariation* line);

// Reads the clock, stops a running search that is not pondering once the
// time limit (0: none) has passed, and raises the statistics event on every
// tenth call over all threads when the context has a handler.
void checkTime(SearchContext* context);

// Only the first half of checkTime: reads the clock and stops a running
// search that is not pondering once the time limit has passed.
void checkTimeLimit(SearchContext* context);

// A stop request of the front end or a limit turns a running search into a
// stopped one; a search that has already stopped or finished keeps its state.
inline void stopRunningSearch(SearchContext* context) {
  std::int32_t running = SEARCH_STATUS_RUNNING;
  std::atomic_ref<std::int32_t>(context->searchStatus)
      .compare_exchange_strong(running, SEARCH_STATUS_STOPPED, std::memory_order_relaxed);
}

// The search has stopped in an iteration after the first: every node's
// result is then void and it returns at once (the first iteration always
// runs to its end).
inline bool searchHasStopped(const SearchContext* context) {
  return loadShared(context->searchStatus) != SEARCH_STATUS_RUNNING && context->iteration > 1;
}

// One more node of this thread (only it writes its count; others read it).
// Returns the new count.
inline std::uint64_t countNode(SearchContext* context) {
  const std::uint64_t count = loadShared(context->nodeCount) + 1;
  storeShared(context->nodeCount, count);
  return count;
}

// The clock is read every 65536 nodes (checkTime, with the periodic
// statistics); under a time limit also every 4096 nodes, since 65536 nodes
// take some 60 ms, which a short clock cannot spare.
inline void testClock(SearchContext* context, std::uint64_t count) {
  if ((count & 0xffffu) == 0) {
    checkTime(context);
  } else if (context->timeLimit != 0 && (count & 0xfffu) == 0) {
    checkTimeLimit(context);
  }
}

// The entry test of every search node: counts the node, looks at the clock
// every 65536 nodes, and stops the search on a terminate request (once the
// root has a best move) or when the node limit is reached. True when the
// node must return at once: the search has stopped and it is past its first
// iteration, which always runs to its end.
inline bool countNodeAndTestStop(SearchContext* context) {
  const std::uint64_t count = countNode(context);
  testClock(context, count);
  if ((loadShared(context->terminate) != 0 && getShortMove(context->bestMove) != NO_MOVE) ||
      (context->nodeLimit != 0 && count >= context->nodeLimit)) {
    stopRunningSearch(context);
  }
  return searchHasStopped(context);
}

// The mate-distance bounds of a node at the ply: nothing from here can be
// better than mating at once, and (unless in check) nothing worse than
// being mated at once. True when the window closes; *value is then the
// node's result.
inline bool narrowToMateDistance(int ply, bool inCheck, int* alpha, int* beta, int* value) {
  if (!inCheck && *alpha < ply + VALUE_MATED) {
    *alpha = ply + VALUE_MATED;
    if (*alpha >= *beta) {
      *value = *alpha;
      return true;
    }
  }
  if (*beta > -VALUE_MATED + 1 - ply) {
    *beta = -VALUE_MATED + 1 - ply;
    if (*alpha >= *beta) {
      *value = *beta;
      return true;
    }
  }
  return false;
}

// A searched move's value taken into the node's fail-soft best value and
// its line (in a context that reports lines) and into alpha. True when the
// value reaches beta: the node is cut off.
inline bool takeMoveValue(const SearchContext* context, Move move, int value, const PrincipalVariation* childPv,
                          PrincipalVariation* pv, int* best, int* alpha, int beta) {
  if (value > *best) {
    *best = value;
    if (context->searchEventHandler != nullptr) {
      appendToPrincipalVariation(childPv, move, pv);
    }
    if (value > *alpha) {
      *alpha = value;
      return value >= beta;
    }
  }
  return false;
}

// The position at the ply repeats one 4, 6, 8, ... plies earlier, looking
// back no further than the last irreversible move and never before the
// oldest key kept.
inline bool positionRepeats(const SearchContext* context, int ply) {
  const std::uint64_t key = context->position.hashValue;
  int oldest = POSITION_HISTORY_SIZE + ply - context->position.halfMoveClock;
  if (oldest < 0) {
    oldest = 0;
  }
  for (int i = POSITION_HISTORY_SIZE + ply - 4; i >= oldest; i -= 2) {
    if (context->hashValueHistory[i] == key) {
      return true;
    }
  }
  return false;
}
