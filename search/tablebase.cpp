/*
 * Probes endgame tablebases for a position and manages their cache. A probe turns the position
 * into piece counts and square lists, finds the table for that material, exchanges the colours
 * where needed, reads the value under one global spin lock and converts it to a mate score of the
 * search. Setting a path opens the tables, gives them a cache and only then raises the
 * availability flag, which probeTablebase itself does not test.
 */
#include "search/tablebase.h"

#include <cinttypes>
#include <cstdint>
#include <cstdlib>

#include "core/bitboard.h"
#include "core/io.h"
#include "core/settings.h"
#include "search/tbaccess.h"

std::atomic<std::uint8_t> tablebasesAvailable{0};
std::atomic_flag tablebaseLock;
void* tablebaseCache = nullptr;

namespace {

// Waiting threads spin on the plain read and retry the exchange only once the flag looks free,
// which keeps the cache line shared meanwhile. The lock is not recursive.
void lockTablebases() {
  while (tablebaseLock.test_and_set(std::memory_order_acquire)) {
    while (tablebaseLock.test(std::memory_order_relaxed)) {
    }
  }
}

void unlockTablebases() { tablebaseLock.clear(std::memory_order_release); }

// The piece codes of the kinds in the order of the lists and the counts.
constexpr int LIST_KINDS[5] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN};
// Also the stride of the square lists: the kinds start at 0, 3, 6, 9 and 12, and the king takes
// slot 15.
constexpr int MAX_MEN_OF_KIND = 3;

// Larger cache blocks are refused before asking the allocator: half the
// address space on 32-bit systems, the user address space (47 bits) on 64-bit
// ones.
constexpr std::uint64_t MAX_CACHE_BYTES =
    sizeof(void*) < 8 ? static_cast<std::uint64_t>(SIZE_MAX / 2) : (std::uint64_t{1} << 47);

}  // namespace

int mateDistanceToValue(int distance) { return distance <= 0 ? -2 * distance - 30000 : 30001 - 2 * distance; }

// A positive value counts down from 32767: 32766 is distance 1, giving 29999. A negative one
// counts up from -32766: that is distance 0, giving -30000, and -32765 is distance -1, giving
// -29998.
int convertTablebaseValue(int value) {
  if (value == TABLEBASE_ACCESS_NO_VALUE) return TABLEBASE_NO_VALUE;
  if (value == 0) return 0;
  return value > 0 ? mateDistanceToValue(32767 - value) : mateDistanceToValue(-value - 32766);
}

void getSquareList(Bitboard set, std::int32_t* count, std::int32_t* list) {
  int n = 0;
  while (set != 0) list[n++] = popHighestSquare(&set);
  *count = n;
}

int prepareTablebaseProbe(const Position* position, TablebaseProbe* probe) {
  probe->table = 0;
  probe->side = position->activeColor;
  probe->firstColor = WHITE;
  probe->invert = 0;
  probe->epSquare = TABLEBASE_NO_EN_PASSANT;
  for (int color = WHITE; color <= BLACK; color++) {
    for (int kind = 0; kind < 5; kind++) {
      const Bitboard men = position->piecesOfType[LIST_KINDS[kind] + color];
      // More men of a kind than a list holds: no table has them.
      if (getNumberOfSetSquares(men) > MAX_MEN_OF_KIND) return 0;
      getSquareList(men, &probe->counts[5 * color + kind], &probe->lists[color][3 * kind]);
    }
    probe->lists[color][15] = position->kingSquare[color];
  }

  int table = findTablebase(probe->counts);
  if (table == 0) return 0;
  // A negative number stands for the table with the colours exchanged: Black's lists then go
  // first, and the side is flipped with them.
  if (table < 0) {
    table = -table;
    probe->side = opponent(position->activeColor);
    probe->firstColor = BLACK;
    probe->invert = 1;
  }
  probe->table = table;

  const int ep = position->enPassantSquare;
  const int color = position->activeColor;
  // The opponent's pawn attacks, taken from the target square, find the own pawns that could
  // capture there; without one the en passant square is left out.
  if (ep != NO_SQUARE &&
      (position->piecesOfType[PAWN + color] & generalAttacks[PAWN + opponent(color)][ep]) != 0) {
    probe->epSquare = ep;
  }
  return table;
}

int probeTablebase(const Position* position) {
  TablebaseProbe probe;
  if (prepareTablebaseProbe(position, &probe) == 0) return TABLEBASE_NO_VALUE;

  lockTablebases();
  if (isTablebaseRegistered(probe.table, probe.side) == 0) {
    unlockTablebases();
    return TABLEBASE_NO_VALUE;
  }
  const std::uint64_t index = getTablebaseIndex(probe.table, probe.side, probe.lists[probe.firstColor],
                                                probe.lists[1 - probe.firstColor], probe.epSquare, probe.invert);
  const int value = getTablebaseValue(probe.table, probe.side, index);
  unlockTablebases();
  return convertTablebaseValue(value);
}

int setTablebaseCacheSize(std::uint32_t megabytes) {
  const std::uint64_t size = static_cast<std::uint64_t>(megabytes) * 1048576u;
  void* block = nullptr;
  if (size != 0) {
    block = size <= MAX_CACHE_BYTES ? std::malloc(static_cast<std::size_t>(size)) : nullptr;
    if (block == nullptr) {
      logMessage("### Could not allocate tablebase cache (%" PRIu64 " bytes). ###\n", size);
      return -1;
    }
  }
  // The new block is handed over before the old one is freed. A failed allocation has returned
  // earlier and keeps the old cache; a refusal here leaves tablebaseCache null.
  const int accepted = setTablebaseAccessCache(block, size);
  std::free(tablebaseCache);
  tablebaseCache = nullptr;
  if (accepted == 0) {
    logMessage("### Could not set tablebase cache size (%" PRIu64 " bytes). ###\n", size);
    std::free(block);
    return -2;
  }
  tablebaseCache = block;
  return 0;
}

int setTablebasePath(const char* pathList) {
  const char* path = pathList != nullptr ? pathList : "";
  if (initializeTablebaseAccess(path) <= 0) {
    logMessage("### Error while looking for tablebases in %s ###\n", path);
    tablebasesAvailable.store(0);
    return -1;
  }
  if (setTablebaseCacheSize(TABLEBASE_DEFAULT_CACHE_MEGABYTES) != 0) {
    closeTablebaseFiles();
    tablebasesAvailable.store(0);
    return -1;
  }
  tablebasesAvailable.store(1);
  return 0;
}

int initializeTablebase() {
  tablebaseLock.clear();
  if (startupOptions.tablebaseDirectory != nullptr) {
    return setTablebasePath(startupOptions.tablebaseDirectory);
  }
  return 0;
}
