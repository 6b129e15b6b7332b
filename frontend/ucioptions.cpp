/*
 * Turns "setoption" text into bounded values and either stores them in global settings or applies
 * them to the search's tables and threads. A line is split into name and value, and the name is
 * looked up first among the options that must not change under a running search, then among the
 * piece values, then as the threat limit. The first group is parked in a static table while search
 * threads run and applied later in arrival order. That table and its counter are plain data with
 * no lock here, so the calls that touch them must not overlap.
 */
#include "frontend/ucioptions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/io.h"
#include "core/settings.h"
#include "frontend/searchevents.h"
#include "frontend/ucistate.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/tablebase.h"

namespace {

// The default is kept beside the pointer because the bounds are computed from it, not from the
// current value, so repeated changes cannot drift beyond 10 percent.
struct ValueOption {
  const char* name;
  OptionValue* global;
  std::int32_t defaultValue;
};

// The piece and bishop-pair values in the order "uci" lists them.
const ValueOption VALUE_OPTIONS[] = {
    {"Value Pawn Opening", &valuePawnOpening, 88},
    {"Value Pawn Endgame", &valuePawnEndgame, 112},
    {"Value Knight Opening", &valueKnightOpening, 338},
    {"Value Knight Endgame", &valueKnightEndgame, 352},
    {"Value Bishop Opening", &valueBishopOpening, 352},
    {"Value Bishop Endgame", &valueBishopEndgame, 336},
    {"Value Rook Opening", &valueRookOpening, 484},
    {"Value Rook Endgame", &valueRookEndgame, 560},
    {"Value Queen Opening", &valueQueenOpening, 990},
    {"Value Queen Endgame", &valueQueenEndgame, 1092},
    {"Value Bishop pair Opening", &valueBishopPairOpening, 52},
    {"Value Bishop pair Endgame", &valueBishopPairEndgame, 67},
};

// Shared by the advertised line and the name lookup, which compares exactly, so both have to use
// the same spelling.
constexpr const char* THREADS_OPTION = "Number Of Threads";
constexpr const char* THREAT_LIMIT_OPTION = "Threat Limit";
constexpr std::int32_t THREAT_LIMIT_DEFAULT = 20;
constexpr std::int32_t THREAT_LIMIT_MAXIMUM = 600;

// The options that change what running search threads use. A change that
// arrives during a search waits here (the latest value of each), with the
// number of its command so that they are applied in the order they came.
struct HeldBackOption {
  const char* name;
  void (*apply)(const char* value);
  bool pending;
  // Taken anew by each waiting command, so an option sent again moves behind the others.
  std::uint32_t arrival;
  char value[OPTION_TEXT_SIZE];
};

void applyHash(const char* value) {
  const std::int32_t megabytes = getHashMegabytes(value);
  if (setTranspositionTableSize(static_cast<std::uint32_t>(megabytes)) == 0) {
    logMessage("Hash table set to %d MB.\n", megabytes);
  } else {
    logMessage("Hash table of %d MB refused; the previous table stays.\n", megabytes);
  }
}

void applyTablebasePath(const char* value) { setTablebasePath(value); }

void applyTablebaseCache(const char* value) {
  const std::int32_t megabytes = getTablebaseCacheMegabytes(value);
  if (setTablebaseCacheSize(static_cast<std::uint32_t>(megabytes)) == 0) {
    logMessage("Tablebase cache set to %d MB.\n", megabytes);
  }
}

void applyNumberOfThreads(const char* value) { setNumberOfThreads(parseOptionValue(value, 1, 1, MAX_SEARCH_THREADS)); }

HeldBackOption heldBackOptions[] = {
    {"Hash", applyHash, false, 0, {0}},
    {"NalimovPath", applyTablebasePath, false, 0, {0}},
    {"NalimovCache", applyTablebaseCache, false, 0, {0}},
    {THREADS_OPTION, applyNumberOfThreads, false, 0, {0}},
};
std::uint32_t arrivalCounter = 0;

// The source is a slice of the command line with no NUL of its own at that length, so the
// terminator is added here.
void copyBounded(char* buffer, const char* first, std::size_t length) {
  if (length > OPTION_TEXT_SIZE - 1) {
    length = OPTION_TEXT_SIZE - 1;
  }
  std::memcpy(buffer, first, length);
  buffer[length] = '\0';
}

// atoi without its overflow: leading white space, a sign and the leading
// digits, saturated at the limits of 32 bits; 0 without digits.
std::int32_t readInteger(const char* text) {
  // strtoll itself saturates at the 64-bit limits, so even a longer run of digits reaches the
  // clamps below with the right sign.
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) {
    return INT32_MAX;
  }
  if (value < INT32_MIN) {
    return INT32_MIN;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

void sendSpinOption(const char* name, std::int32_t defaultValue, std::int32_t minimum, std::int32_t maximum) {
  sendLine("option name %s type spin default %d min %d max %d", name, defaultValue, minimum, maximum);
}

// Writes through sendLine, which takes no lock, so the caller must hold outputMutex.
void sendOptionLines() {
  sendLine("option name Hash type spin default 16 min %d max %d", MIN_HASH_MEGABYTES, HASH_MEGABYTES_LIMIT);
  sendLine("option name NalimovPath type string default <empty>");
  sendLine("option name NalimovCache type spin default %d min %d max %d", DEFAULT_CACHE_MEGABYTES,
           MIN_CACHE_MEGABYTES, MAX_CACHE_MEGABYTES);
  sendLine("option name Ponder type check default true");
  sendSpinOption(THREADS_OPTION, 1, 1, MAX_SEARCH_THREADS);
  for (const ValueOption& option : VALUE_OPTIONS) {
    // Truncation narrows the upper bound: a default of 88 gives 79 (79.2) to 96 (96.8).
    sendSpinOption(option.name, option.defaultValue, adjustByPercent(option.defaultValue, -10),
                   adjustByPercent(option.defaultValue, 10));
  }
  sendSpinOption(THREAT_LIMIT_OPTION, THREAT_LIMIT_DEFAULT, 1, THREAT_LIMIT_MAXIMUM);
}

// In "setoption name Hash value 32" the name runs from the H up to the space before "value", four
// characters. Only one token is read as the value, so a path is cut at its first space.
void parseSetoption(const char* line, char* name, char* value) {
  name[0] = '\0';
  value[0] = '\0';
  const char* nameWord = findWord(line, "name");
  const char* valueWord = findWord(line, "value");
  if (nameWord == nullptr || valueWord == nullptr || valueWord < nameWord) {
    return;
  }
  // Both words are followed by a separator or the end of the line.
  const char* first = nameWord + 5;
  const char* last = valueWord - 1;
  // With nothing between the two words, last lies before first; the test keeps the negative
  // difference from becoming a huge size_t.
  if (last > first) {
    copyBounded(name, first, static_cast<std::size_t>(last - first));
  }
  getNextToken(valueWord + 5, value, OPTION_TEXT_SIZE);
}

std::int32_t adjustByPercent(std::int32_t value, std::int32_t percent) {
  // The product is formed in 64 bits, since a large value times the percentage could overflow 32
  // bits before the division.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(value) * (100 + percent) / 100);
}

std::int32_t parseOptionValue(const char* text, std::int32_t minimum, std::int32_t defaultValue,
                              std::int32_t maximum) {
  std::int32_t value = readInteger(text);
  // Text without digits also reads as 0 and lands here, while a negative number goes on to the
  // minimum. For the threat limit, "abc" gives 20, "-5" gives 1 and "9999" gives 600.
  if (value == 0 && minimum > 0) {
    return defaultValue;
  }
  if (value < minimum) {
    value = minimum;
  }
  if (value > maximum) {
    value = maximum;
  }
  return value;
}

std::int32_t parseValueOption(const char* text, std::int32_t defaultValue) {
  return parseOptionValue(text, adjustByPercent(defaultValue, -10), defaultValue, adjustByPercent(defaultValue, 10));
}

// Does not go through parseOptionValue: 0 or text without digits gives the minimum of 8, not the
// advertised default of 16.
std::int32_t getHashMegabytes(const char* text) {
  std::int32_t megabytes = readInteger(text);
  if (megabytes < MIN_HASH_MEGABYTES) {
    megabytes = MIN_HASH_MEGABYTES;
  }
  if (megabytes > HASH_MEGABYTES_LIMIT) {
    megabytes = HASH_MEGABYTES_LIMIT;
  }
  return megabytes;
}

std::int32_t getTablebaseCacheMegabytes(const char* text) {
  return parseOptionValue(text, MIN_CACHE_MEGABYTES, DEFAULT_CACHE_MEGABYTES, MAX_CACHE_MEGABYTES);
}

void handleSetoption(const char* line) {
  char name[OPTION_TEXT_SIZE];
  char value[OPTION_TEXT_SIZE];
  parseSetoption(line, name, value);
  for (HeldBackOption& option : heldBackOptions) {
    if (std::strcmp(name, option.name) != 0) {
      continue;
    }
    if (searchThreadsRunning()) {
      std::memcpy(option.value, value, OPTION_TEXT_SIZE);
      option.pending = true;
      // A second change before the search ends overwrites the value and takes a new number, so
      // only the latest is applied.
      option.arrival = ++arrivalCounter;
      logMessage("Option %s := '%s' waits until the search has ended.\n", option.name, value);
    } else {
      // Drops an older value that still waits; otherwise applyHeldBackOptions would later put it
      // over this newer one.
      option.pending = false;
      option.apply(value);
    }
    return;
  }
  for (const ValueOption& option : VALUE_OPTIONS) {
    if (std::strcmp(name, option.name) == 0) {
      // These are independent atomics that order no other data, so relaxed stores are enough even
      // while search threads read them.
      option.global->store(parseValueOption(value, option.defaultValue), std::memory_order_relaxed);
      return;
    }
  }
  if (std::strcmp(name, THREAT_LIMIT_OPTION) == 0) {
    threatLimit.store(parseOptionValue(value, 1, THREAT_LIMIT_DEFAULT, THREAT_LIMIT_MAXIMUM),
                      std::memory_order_relaxed);
  }
  // "Ponder" and unknown names: nothing.
}

// Does not check for running threads itself; the caller must make sure that the search has ended.
// Each round applies the waiting option with the lowest number: Hash (1), NalimovCache (2), then
// Hash again (3) applies the cache first and then the second Hash value.
void applyHeldBackOptions() {
  for (;;) {
    HeldBackOption* next = nullptr;
    for (HeldBackOption& option : heldBackOptions) {
      if (option.pending && (next == nullptr || option.arrival < next->arrival)) {
        next = &option;
      }
    }
    if (next == nullptr) {
      return;
    }
    // Cleared whether or not the change succeeds, so a refused size is not retried and the loop
    // ends.
    next->pending = false;
    next->apply(next->value);
  }
}

bool optionIsHeldBack(const char* name) {
  for (const HeldBackOption& option : heldBackOptions) {
    if (std::strcmp(name, option.name) == 0) {
      return option.pending;
    }
  }
  return false;
}
