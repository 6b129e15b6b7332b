/*
 * Maintains the history and killer tables that order quiet moves. updateHistory first rewards the
 * best move through rewardBestMove, then, after a fail-high, counts tries and a hit under the same
 * kind of index. The index and killer value read the moving piece from the board, so the node's
 * position must be restored before either call.
 */
#include "core/history.h"

#include <cstdint>

std::int32_t historyPieceOffset[16];

namespace {

void halveEntries(std::uint16_t* entries) {
  for (int i = 0; i < HISTORY_SIZE; i++) {
    // Rounding up keeps a used entry from dropping back to zero: 3 becomes 2, and 1 stays 1.
    entries[i] = static_cast<std::uint16_t>((entries[i] + 1) >> 1);
  }
}

}  // namespace

void halveHistoryValues(SearchContext* context) { halveEntries(context->historyValue); }

void halveHistoryCounts(SearchContext* context) {
  halveEntries(context->historyTryCount);
  halveEntries(context->historyHitCount);
}

void registerKillerMove(Move killerSlots[4], std::uint32_t killer) {
  if (killerSlots[0] != killer) {
    killerSlots[1] = killerSlots[0];
    killerSlots[0] = killer;
  }
}

int rewardBestMove(SearchContext* context, Move bestMove, int bonus) {
  const Position* position = &context->position;
  const int index = getHistoryIndex(bestMove, position);
  const int value = context->historyValue[index] + bonus;
  context->historyValue[index] = static_cast<std::uint16_t>(value);
  if (value > HISTORY_MAX) {
    halveHistoryValues(context);
  }
  registerKillerMove(context->plyInfo[context->ply].killerMove, getKillerValue(position, bestMove));
  return index;
}

void updateHistory(SearchContext* context, Move bestMove, int depth, bool failedHigh,
                   const std::int32_t* quietMoveIndices, int quietMoveCount) {
  const int index = rewardBestMove(context, bestMove, depth / 2);
  if (!failedHigh) {
    return;
  }
  for (int i = 0; i < quietMoveCount; i++) {
    const int tries = context->historyTryCount[quietMoveIndices[i]] + 1;
    context->historyTryCount[quietMoveIndices[i]] = static_cast<std::uint16_t>(tries);
    // Both tables are halved together so that the ratio of hits to tries roughly survives.
    if (tries >= HISTORY_MAX) {
      halveHistoryCounts(context);
    }
  }
  context->historyHitCount[index]++;
}
