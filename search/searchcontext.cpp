/*
 * Prepares a search thread's context, builds its best line and checks its clock. A context is
 * allocated zeroed, then receives its position either from a FEN text, which also resets the
 * search state, or as a copy of another position, where that reset is a separate call. During the
 * search, nodes extend their child's line by one move and periodically run the time check, which
 * shares one call counter across all threads.
 */
#include "search/searchcontext.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/fen.h"
#include "core/history.h"
#include "core/io.h"
#include "search/hash.h"

std::atomic<std::uint8_t> newGameFlag{0};
std::atomic<std::int32_t> timeCheckCounter{0};

namespace {

// Plies whose killer slots a new set-up empties.
constexpr int KILLER_PLIES = 64;

void clearKillerSlots(SearchContext* context) {
  for (int ply = 0; ply < KILLER_PLIES; ply++) {
    for (Move& killer : context->plyInfo[ply].killerMove) {
      killer = NO_MOVE;
    }
  }
}

// Works on the position already in the context, so the board must be in place before the call.
void resetSearchState(SearchContext* context) {
  context->nodeCount = 0;
  rebuildPositionData(&context->position);
  context->transpositionTable = &defaultTranspositionTable;
  context->drawValue[WHITE] = 0;
  context->drawValue[BLACK] = 0;
  clearKillerSlots(context);
}

}  // namespace

void initializeSearchContext(SearchContext* context) { resetSearchState(context); }

void setContextPosition(SearchContext* context, const Position* position) {
  context->ply = 0;
  context->position = *position;
  context->rootPosition = context->position;
}

SearchContext* newSearchContext() {
  // aligned_alloc expects a size that is a multiple of the alignment.
  static_assert(sizeof(SearchContext) % alignof(SearchContext) == 0);
  void* memory = std::aligned_alloc(alignof(SearchContext), sizeof(SearchContext));
  if (memory != nullptr) {
    std::memset(memory, 0, sizeof(SearchContext));
  }
  return static_cast<SearchContext*>(memory);
}

void freeSearchContext(SearchContext* context) { std::free(context); }

int setContextToFen(SearchContext* context, const char* fen) {
  const int result = readFen(fen, &context->position);
  if (result != 0) {
    logMessage("### Could not read the position '%s'. ###\n", fen);
    return result;
  }
  context->ply = 0;
  resetSearchState(context);
  // Copied after the reset, so that the root also carries the rebuilt derived data.
  context->rootPosition = context->position;
  // positionRepeats compares against these keys; leftovers from an earlier game could pass for
  // repetitions.
  for (int i = 0; i < POSITION_HISTORY_SIZE; i++) {
    context->hashValueHistory[i] = 0;
  }
  return 0;
}

void clearHistoryTable(SearchContext* context) {
  std::memset(context->historyValue, 0, HISTORY_SIZE * sizeof(context->historyValue[0]));
}

void appendToPrincipalVariation(const PrincipalVariation* child, Move move, PrincipalVariation* line) {
  // A line holds at most MAX_PLY moves; a longer child is cut.
  int childLength = child->length;
  // A child of MAX_PLY moves loses its last one, leaving slot 0 for the new move.
  if (childLength > MAX_PLY - 1) {
    childLength = MAX_PLY - 1;
  }
  if (childLength < 0) {
    childLength = 0;
  }
  // Back to front, so that a line may also be extended in place.
  for (int i = childLength - 1; i >= 0; i--) {
    line->move[i + 1] = child->move[i];
  }
  line->move[0] = static_cast<std::uint16_t>(getShortMove(move));
  line->length = childLength + 1;
}

void checkTimeLimit(SearchContext* context) {
  context->timestamp = getTimestamp();
  // While pondering, an expired limit is ignored; the first check after pondering ends then stops
  // the search.
  if (context->timeLimit != 0 && context->timestamp - context->startTime >= context->timeLimit &&
      std::atomic_ref<std::uint8_t>(context->pondering).load(std::memory_order_relaxed) == 0) {
    stopRunningSearch(context);
  }
}

void checkTime(SearchContext* context) {
  checkTimeLimit(context);
  // fetch_add yields the count before the increment, so calls 1, 11, 21 qualify; if that caller
  // has no handler, the turn passes without an event.
  const std::int32_t count = timeCheckCounter.fetch_add(1, std::memory_order_relaxed);
  if (count % 10 == 0 && context->searchEventHandler != nullptr) {
    context->searchEventHandler(SEARCH_EVENT_STATISTICS, context);
  }
}
