// The transposition table: results of earlier searches by position key,
// shared by every search thread without a lock.
//
// The table is a flat block of 2^exponent + 3 entries of two 64-bit words. A
// key addresses the four consecutive entries from key & indexMask. An entry
// keeps keyXorData = key ^ data beside data, so that a reader that sees the
// two words of different stores finds keyXorData ^ data != key and takes it
// as a miss. Each word is read and written whole as a relaxed atomic through
// std::atomic_ref, so the records themselves stay plain and copyable.
#pragma once

#include <cstdint>

#include "core/types.h"

// Bound types of an entry.
constexpr int BOUND_UPPER = 0;  // the score is at most the value
constexpr int BOUND_EXACT = 1;
constexpr int BOUND_LOWER = 2;  // the score is at least the value

// Value 30000, depth -128, move depth -128, NO_MOVE, date 0, BOUND_UPPER.
constexpr std::uint64_t EMPTY_ENTRY_DATA = 0x0000064080807530ull;

constexpr int MAX_TRANSPOSITION_TABLE_EXPONENT = 56;
constexpr int TRANSPOSITION_TABLE_DATE_MASK = 15;
// Scores at or beyond this size are mates; they are stored counted from the
// stored position instead of from the root.
constexpr int MATE_VALUE_THRESHOLD = 29900;

struct alignas(16) TranspositionEntry {
  std::uint64_t keyXorData;
  std::uint64_t data;
};

// Every probe of every thread reads entries, indexMask and date, while
// usedEntryCount is written by the stores: the counter has a cache line of
// its own, so that its writes do not evict the fields the probes read.
struct alignas(64) TranspositionTable {
  TranspositionEntry* entries;  // null before the first allocation
  alignas(8) std::uint64_t entryCount;      // 2^exponent + 3
  alignas(8) std::uint64_t indexMask;       // 2^exponent - 1
  std::int32_t exponent;
  std::uint8_t date;  // 0-15, advanced at the end of every thread's search
  // Stores into empty or older entries. A search thread adds its own in
  // batches (countUsedEntriesInBatches), so that the threads do not take
  // turns at this cache line on every such store; the count then lags
  // behind by fewer than USED_ENTRY_BATCH stores per running thread.
  alignas(64) std::uint64_t usedEntryCount;
};

constexpr int USED_ENTRY_BATCH = 64;

// The table of the search threads, and the one that a context set up outside
// a search points to.
extern TranspositionTable sharedTranspositionTable;
extern TranspositionTable defaultTranspositionTable;

// --- The data word ----------------------------------------------------------
// Bits 0-15 value (signed), 16-23 depth in plies (signed), 24-31 move depth
// (signed, -128 without a move), 32-47 move, 48-55 date, 56-63 bound type.
constexpr std::uint64_t packEntryData(int value, int depth, int moveDepth, Move move, int date, int flag) {
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(value)) |
         (static_cast<std::uint64_t>(static_cast<std::uint8_t>(depth)) << 16) |
         (static_cast<std::uint64_t>(static_cast<std::uint8_t>(moveDepth)) << 24) |
         (static_cast<std::uint64_t>(getShortMove(move)) << 32) |
         (static_cast<std::uint64_t>(static_cast<std::uint8_t>(date)) << 48) |
         (static_cast<std::uint64_t>(static_cast<std::uint8_t>(flag)) << 56);
}
constexpr int getEntryValue(std::uint64_t data) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(data));
}
constexpr int getEntryDepth(std::uint64_t data) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(data >> 16));
}
constexpr int getEntryMoveDepth(std::uint64_t data) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(data >> 24));
}
constexpr Move getEntryMove(std::uint64_t data) { return static_cast<Move>((data >> 32) & 0xffffu); }
constexpr int getEntryDate(std::uint64_t data) { return static_cast<int>((data >> 48) & 0xffu); }
constexpr int getEntryFlag(std::uint64_t data) { return static_cast<int>(data >> 56); }

// --- Mate scores --------------------------------------------------------------
// The search counts a mate from the root (mate at ply n is 30000 - n); the
// table counts it from the stored position.
constexpr int adjustValueToTable(int value, int ply) {
  return value >= MATE_VALUE_THRESHOLD ? value + ply : value <= -MATE_VALUE_THRESHOLD ? value - ply : value;
}
constexpr int adjustValueFromTable(int value, int ply) {
  return value >= MATE_VALUE_THRESHOLD ? value - ply : value <= -MATE_VALUE_THRESHOLD ? value + ply : value;
}

// --- Sizing and set-up --------------------------------------------------------
// No entries, no counts; frees nothing.
void initializeTranspositionTable(TranspositionTable* table);

// Replaces the entry block by one of 2^min(exponent, 56) + 3 entries (a
// negative exponent counts as 0); the new contents are undefined until the
// table is cleared, and date and usedEntryCount are kept. The new block is
// allocated before the old one is freed. Returns 0; or -1 when the block
// could not be had (a size beyond the address space is refused without
// trying): a message is logged and the old table stays as it was, or, when
// there was none, the largest smaller table that can be allocated, up to
// 2^20 entries, is set up instead.
int allocateTranspositionTable(TranspositionTable* table, int exponent);

// Frees the entry block and leaves the table as initializeTranspositionTable
// does.
void freeTranspositionTable(TranspositionTable* table);

// Every entry := the empty entry, date := 0, usedEntryCount := 0. Each word
// is written whole, so threads may probe and store during a clear.
void clearTranspositionTable(TranspositionTable* table);

// Start-up step: the default table with 2^14 + 3 entries, cleared. Returns 0.
int initializeDefaultTranspositionTable();

// The exponent of a table of the given size: 2^exponent is the largest power
// of two not above megabytes * 65536 (0 for 0 megabytes); at most 56.
int getTranspositionTableExponent(std::uint32_t megabytes);

// The shared table resized to the given megabytes (rounded down to a power
// of two) and cleared. Returns allocateTranspositionTable's result.
int setTranspositionTableSize(std::uint32_t megabytes);

// date := (date + 1) & 15, as one atomic step (several threads end their
// searches at once).
void advanceTranspositionTableDate(TranspositionTable* table);

// From now on the calling thread counts its stores into new entries of this
// table on its own and adds them to usedEntryCount USED_ENTRY_BATCH at a
// time; other threads and other tables keep counting each store at once.
void countUsedEntriesInBatches(TranspositionTable* table);

// Adds the calling thread's stores not yet counted to its table's
// usedEntryCount and ends the batches (at the end of a search thread).
void flushUsedEntryCount();

// --- Probe and store ------------------------------------------------------------
// Asks the memory for the bucket of a key ahead of its probe (a hint only):
// called as soon as a move has given the child its key, so that the load
// overlaps the work before the child's probe. A bucket of four entries may
// straddle two cache lines.
inline void prefetchTranspositionEntry(const TranspositionTable* table, std::uint64_t key) {
  const TranspositionEntry* entry = table->entries + (key & table->indexMask);
  __builtin_prefetch(entry);
  __builtin_prefetch(entry + 3);
}

// Looks for the key in its bucket. On a hit, writes the entry's data word to
// *data and returns true; the word is a copy, checked once against the key,
// so later stores of other threads cannot change what the caller reads from
// it. An entry of another date is re-dated (in the table and in the copy).
// On a miss returns false and leaves *data alone.
bool probeTranspositionTable(TranspositionTable* table, std::uint64_t key, std::uint64_t* data);

// Stores a result: value in table form (adjustValueToTable), depth in plies,
// the best move (only its low 16 bits count; NO_MOVE for none, which keeps
// the move an entry of the same key already holds) and the bound type.
void storeTranspositionEntry(TranspositionTable* table, std::uint64_t key, int value, int depth, Move move,
                             int flag);
