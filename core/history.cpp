#include "core/history.h"

#include <cstdint>

std::int32_t historyPieceOffset[16];

namespace {

void halveEntries(std::uint16_t* entries) {
  for (int i = 0; i < HISTORY_SIZE; i++) {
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
