/*
 * Holds the tables in which search threads keep results by position key, with the code that sizes,
 * clears, probes and fills them. A key picks four neighbouring entries; a probe compares the key
 * with both words of each, and a store overwrites the matching entry or else the one that ranks as
 * most replaceable. Threads share entries without a lock, so words go through relaxed atomics and
 * a mismatched pair reads as a miss. The table's date marks which entries are recent and steers
 * replacement. A table must be allocated and then cleared before it is probed, and its block may
 * be replaced only while no thread uses it.
 */
#include "search/hash.h"

#include <sys/mman.h>

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>

#include "core/io.h"

// Static storage starts both tables zeroed, so entries is null until the first allocation;
// initializeCoordination relies on that test.
TranspositionTable sharedTranspositionTable;
TranspositionTable defaultTranspositionTable;

namespace {

constexpr int DEFAULT_TABLE_EXPONENT = 14;
// When a table without entries cannot get the size asked for, it takes the
// largest size from this one down that can be allocated.
constexpr int FALLBACK_TABLE_EXPONENT = 20;
constexpr std::size_t ENTRY_BLOCK_ALIGNMENT = 64;  // a cache line
constexpr std::size_t LARGE_PAGE_BYTES = std::size_t{2} << 20;

// Larger blocks are refused before asking the allocator: half the address
// space on 32-bit systems, the user address space (47 bits) on 64-bit ones.
constexpr std::uint64_t MAX_TABLE_BYTES =
    sizeof(void*) < 8 ? static_cast<std::uint64_t>(SIZE_MAX / 2) : (std::uint64_t{1} << 47);

inline std::uint64_t loadWord(std::uint64_t* word) {
  return std::atomic_ref<std::uint64_t>(*word).load(std::memory_order_relaxed);
}

// Relaxed order is enough because readers depend on the XOR check, not on the order in which the
// two words become visible.
inline void storeWord(std::uint64_t* word, std::uint64_t value) {
  std::atomic_ref<std::uint64_t>(*word).store(value, std::memory_order_relaxed);
}

inline int loadDate(TranspositionTable* table) {
  return std::atomic_ref<std::uint8_t>(table->date).load(std::memory_order_relaxed);
}

// The table whose new entries the calling thread counts in batches, and the
// stores of the current batch.
thread_local TranspositionTable* batchedTable = nullptr;
thread_local std::uint64_t batchedEntryCount = 0;

inline void addUsedEntries(TranspositionTable* table, std::uint64_t count) {
  std::atomic_ref<std::uint64_t>(table->usedEntryCount).fetch_add(count, std::memory_order_relaxed);
}

// Only the table registered by this thread is batched. With a batch of 64, the 64th new entry adds
// all 64 in one atomic step and the batch starts again from zero.
inline void countUsedEntry(TranspositionTable* table) {
  if (table != batchedTable) {
    addUsedEntries(table, 1);
  } else if (++batchedEntryCount == USED_ENTRY_BATCH) {
    addUsedEntries(table, batchedEntryCount);
    batchedEntryCount = 0;
  }
}

// The two stores are separate, so another thread may see one old and one new word; the XOR of such
// a pair does not give the key, and the probe passes over it.
inline void writeEntry(TranspositionEntry* entry, std::uint64_t key, std::uint64_t data) {
  storeWord(&entry->data, data);
  storeWord(&entry->keyXorData, key ^ data);
}

// Replaces bits 48-55 only; value, depths, move and bound type stay as they were.
inline std::uint64_t withDate(std::uint64_t data, int date) {
  return (data & ~(std::uint64_t{0xff} << 48)) | (static_cast<std::uint64_t>(date) << 48);
}

// The 3 extra entries let a bucket start at the highest index without leaving the block: with
// exponent 14 the last start is 16383 and its bucket ends at 16386, the last of 16387 entries.
std::uint64_t getEntryCount(int exponent) { return (std::uint64_t{1} << exponent) + 3; }

// A block of the given number of entries, or null when it cannot be had.
TranspositionEntry* allocateEntries(std::uint64_t entryCount) {
  // Cannot overflow: at the largest exponent, 56, this is 2^60 + 48 bytes, which the next test
  // then refuses.
  const std::uint64_t bytes = entryCount * sizeof(TranspositionEntry);
  if (bytes > MAX_TABLE_BYTES) {
    return nullptr;
  }
  // A block of 2 MB or more starts on a large-page boundary and asks for
  // large pages: probes go to random buckets, and with small pages nearly
  // every one would also miss the address translation cache.
  const std::size_t alignment = bytes >= LARGE_PAGE_BYTES ? LARGE_PAGE_BYTES : ENTRY_BLOCK_ALIGNMENT;
  void* block = nullptr;
  if (posix_memalign(&block, alignment, static_cast<std::size_t>(bytes)) != 0) {
    return nullptr;
  }
#ifdef MADV_HUGEPAGE
  if (alignment == LARGE_PAGE_BYTES) {
    // The advice covers whole 2 MB pieces only. With 2^18 + 3 entries the block has 4 MB + 48
    // bytes, and the last 48 bytes are left out.
    madvise(block, static_cast<std::size_t>(bytes - bytes % LARGE_PAGE_BYTES), MADV_HUGEPAGE);  // a hint only
  }
#endif
  return static_cast<TranspositionEntry*>(block);
}

// Takes ownership of the new block and frees the old one. The fields are written plainly, one
// after another, so no thread may be probing the table meanwhile.
void installEntries(TranspositionTable* table, TranspositionEntry* entries, int exponent) {
  std::free(table->entries);
  table->entries = entries;
  table->exponent = exponent;
  table->entryCount = getEntryCount(exponent);
  table->indexMask = (std::uint64_t{1} << exponent) - 1;
}

}  // namespace

// Overwrites the entries pointer without freeing it, so the table must not own a block at this
// point.
void initializeTranspositionTable(TranspositionTable* table) {
  table->entries = nullptr;
  table->entryCount = 0;
  table->usedEntryCount = 0;
  table->indexMask = 0;
  table->exponent = 0;
  table->date = 0;
}

int allocateTranspositionTable(TranspositionTable* table, int exponent) {
  if (exponent < 0) {
    exponent = 0;
  }
  if (exponent > MAX_TRANSPOSITION_TABLE_EXPONENT) {
    exponent = MAX_TRANSPOSITION_TABLE_EXPONENT;
  }
  const std::uint64_t entryCount = getEntryCount(exponent);
  TranspositionEntry* entries = allocateEntries(entryCount);
  if (entries != nullptr) {
    installEntries(table, entries, exponent);
    return 0;
  }
  // The old block has not been touched yet, so the table remains fully usable with its former size
  // and contents.
  if (table->entries != nullptr) {
    logMessage("### Could not allocate the transposition table of %" PRIu64 " entries; keeping %" PRIu64
               ". ###\n",
               entryCount, table->entryCount);
    return -1;
  }
  // Without an old table to keep, take a smaller one.
  for (int smaller = exponent - 1 < FALLBACK_TABLE_EXPONENT ? exponent - 1 : FALLBACK_TABLE_EXPONENT;
       smaller >= 0; smaller--) {
    entries = allocateEntries(getEntryCount(smaller));
    if (entries != nullptr) {
      installEntries(table, entries, smaller);
      logMessage("### Could not allocate the transposition table of %" PRIu64 " entries; using %" PRIu64
                 ". ###\n",
                 entryCount, table->entryCount);
      return -1;
    }
  }
  logMessage("### Could not allocate the transposition table of %" PRIu64 " entries. ###\n", entryCount);
  return -1;
}

void freeTranspositionTable(TranspositionTable* table) {
  std::free(table->entries);
  initializeTranspositionTable(table);
}

// An empty entry has keyXorData 0, which storeTranspositionEntry uses to recognise it. A table
// without a block only gets its date and count reset.
void clearTranspositionTable(TranspositionTable* table) {
  TranspositionEntry* entries = table->entries;
  if (entries != nullptr) {
    for (std::uint64_t i = 0; i < table->entryCount; i++) {
      storeWord(&entries[i].keyXorData, 0);
      storeWord(&entries[i].data, EMPTY_ENTRY_DATA);
    }
  }
  std::atomic_ref<std::uint8_t>(table->date).store(0, std::memory_order_relaxed);
  std::atomic_ref<std::uint64_t>(table->usedEntryCount).store(0, std::memory_order_relaxed);
}

int initializeDefaultTranspositionTable() {
  initializeTranspositionTable(&defaultTranspositionTable);
  allocateTranspositionTable(&defaultTranspositionTable, DEFAULT_TABLE_EXPONENT);
  clearTranspositionTable(&defaultTranspositionTable);
  return 0;
}

// An entry takes 16 bytes, so a megabyte holds 65536. For 100 megabytes the limit is 6553600; 2^22
// = 4194304 fits and 2^23 does not, giving exponent 22, a table of about 64 MB.
int getTranspositionTableExponent(std::uint32_t megabytes) {
  const std::uint64_t limit = static_cast<std::uint64_t>(megabytes) << 16;
  int exponent = 0;
  while (exponent < MAX_TRANSPOSITION_TABLE_EXPONENT && (std::uint64_t{2} << exponent) <= limit) {
    exponent++;
  }
  return exponent;
}

int setTranspositionTableSize(std::uint32_t megabytes) {
  const int result =
      allocateTranspositionTable(&sharedTranspositionTable, getTranspositionTableExponent(megabytes));
  // Needed after success because a new block has undefined contents; after a failure it empties
  // whichever table remains.
  clearTranspositionTable(&sharedTranspositionTable);
  return result;
}

void advanceTranspositionTableDate(TranspositionTable* table) {
  std::atomic_ref<std::uint8_t> date(table->date);
  std::uint8_t current = date.load(std::memory_order_relaxed);
  // A failed exchange reloads current, so each caller's step counts even when threads collide.
  // Date 15 wraps to 0.
  while (!date.compare_exchange_weak(current,
                                     static_cast<std::uint8_t>((current + 1) & TRANSPOSITION_TABLE_DATE_MASK),
                                     std::memory_order_relaxed)) {
  }
}

void countUsedEntriesInBatches(TranspositionTable* table) {
  // Counts left from an earlier batch must reach their own table before batchedTable changes.
  flushUsedEntryCount();
  batchedTable = table;
}

void flushUsedEntryCount() {
  if (batchedTable != nullptr && batchedEntryCount != 0) {
    addUsedEntries(batchedTable, batchedEntryCount);
  }
  // With no table registered, later stores by this thread are counted at once.
  batchedTable = nullptr;
  batchedEntryCount = 0;
}

bool probeTranspositionTable(TranspositionTable* table, std::uint64_t key, std::uint64_t* data) {
  TranspositionEntry* entry = table->entries + (key & table->indexMask);
  for (int i = 0; i < 4; i++, entry++) {
    const std::uint64_t entryData = loadWord(&entry->data);
    if ((loadWord(&entry->keyXorData) ^ entryData) != key) {
      continue;
    }
    const int date = loadDate(table);
    // A hit shows that the entry is still useful; the current date protects it from being replaced
    // as an old one.
    if (getEntryDate(entryData) != date) {
      const std::uint64_t redated = withDate(entryData, date);
      writeEntry(entry, key, redated);
      *data = redated;
    } else {
      *data = entryData;
    }
    return true;
  }
  return false;
}

void storeTranspositionEntry(TranspositionTable* table, std::uint64_t key, int value, int depth, Move move,
                             int flag) {
  const int date = loadDate(table);
  // Narrowed as the entry will hold them, so the comparisons below use the same numbers that a
  // later probe returns.
  const int newValue = static_cast<std::int16_t>(value);
  const int newDepth = static_cast<std::int8_t>(depth);
  const bool hasMove = getShortMove(move) != NO_MOVE;
  TranspositionEntry* entry = table->entries + (key & table->indexMask);
  TranspositionEntry* victim = entry;
  std::uint64_t victimKeyXorData = 0;
  std::uint64_t victimData = 0;
  int bestScore = 0;

  for (int i = 0; i < 4; i++, entry++) {
    const std::uint64_t entryData = loadWord(&entry->data);
    const std::uint64_t entryKeyXorData = loadWord(&entry->keyXorData);
    if ((entryKeyXorData ^ entryData) == key) {
      // With depth 10 and value 50 stored, a depth 6 upper bound of 60 is dropped, while one of 40
      // is tighter and replaces the entry. The stored bound type plays no part.
      if (newDepth < getEntryDepth(entryData)) {
        const int storedValue = getEntryValue(entryData);
        if (flag == BOUND_EXACT || (flag == BOUND_UPPER && newValue >= storedValue) ||
            (flag == BOUND_LOWER && newValue <= storedValue)) {
          return;  // a shallower result with no better bound
        }
      }
      if (getEntryDate(entryData) != date) {
        countUsedEntry(table);
      }
      // Without a new move the old one stays with its own move depth: a depth 12 result over a
      // move found at depth 9 keeps move depth 9.
      const std::uint64_t newData =
          hasMove ? packEntryData(newValue, newDepth, newDepth, move, date, flag)
                  : packEntryData(newValue, newDepth, getEntryMoveDepth(entryData), getEntryMove(entryData), date,
                                  flag);
      writeEntry(entry, key, newData);
      return;
    }
    // Older entries first, then the shallower ones; an empty entry counts
    // as date 0 and depth 128.
    const int score = ((date - getEntryDate(entryData)) & TRANSPOSITION_TABLE_DATE_MASK) * 256 -
                      static_cast<int>((entryData >> 16) & 0xffu);
    // An older entry scores at least 256 - 255 = 1 and a current one at most 0, so age outweighs
    // depth. At date 2, an entry of date 15 and depth 10 has age 3 and scores 758. Since bestScore
    // starts at 0, the first entry is the victim when all four are current.
    if (i == 0 || score > bestScore) {
      if (score > bestScore) {
        bestScore = score;
      }
      victim = entry;
      victimKeyXorData = entryKeyXorData;
      victimData = entryData;
    }
  }

  // Reached only when none of the four entries has the key. Overwriting a current entry adds
  // nothing, as its place is already in use.
  if (victimKeyXorData == 0 || getEntryDate(victimData) != date) {
    countUsedEntry(table);
  }
  writeEntry(victim, key, packEntryData(newValue, newDepth, hasMove ? newDepth : -128, move, date, flag));
}
