// The UCI options: the lines that "uci" advertises, "setoption" with the
// bounds of each value, and the changes of the search's resources (table
// sizes, tablebase set-up, thread count) that wait while search threads run.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t OPTION_TEXT_SIZE = 256;  // name or value: 255 characters and the NUL

// Hash sizes in megabytes: the range of a 64-bit build, and on a 32-bit
// build the most that the address space can give one block.
// HASH_MEGABYTES_LIMIT is this build's maximum, the one that "uci"
// advertises and "setoption" keeps to.
constexpr int MIN_HASH_MEGABYTES = 8;
constexpr int MAX_HASH_MEGABYTES = 4096;
constexpr int MAX_HASH_MEGABYTES_32_BIT = 1024;
constexpr int HASH_MEGABYTES_LIMIT = sizeof(void*) < 8 ? MAX_HASH_MEGABYTES_32_BIT : MAX_HASH_MEGABYTES;

// The 18 option lines, in the order "uci" sends them, with the stored
// defaults (also after a "setoption" changed a value).
void sendOptionLines();

// Splits a "setoption" line: the name stands between the word "name" and
// the word "value" (one separator dropped on each side, nothing trimmed),
// the value is the first token after "value"; each is cut at 255
// characters. Both are empty unless both words stand in the line, "name"
// first. Each buffer holds OPTION_TEXT_SIZE bytes.
void parseSetoption(const char* line, char* name, char* value);

// value x (100 + percent) / 100, truncating.
std::int32_t adjustByPercent(std::int32_t value, std::int32_t percent);

// atoi of the text; 0 gives the default when the minimum is above 0;
// otherwise raised to the minimum and lowered to the maximum.
std::int32_t parseOptionValue(const char* text, std::int32_t minimum, std::int32_t defaultValue,
                              std::int32_t maximum);

// A piece or bishop-pair value: within 90 % to 110 % of its default.
std::int32_t parseValueOption(const char* text, std::int32_t defaultValue);

// "option name %s type spin default %d min %d max %d".
void sendSpinOption(const char* name, std::int32_t defaultValue, std::int32_t minimum, std::int32_t maximum);

// "Hash" in megabytes: atoi, within the advertised MIN_HASH_MEGABYTES to
// HASH_MEGABYTES_LIMIT.
std::int32_t getHashMegabytes(const char* text);

// "NalimovCache" in megabytes, as advertised: 4 by default, 1 to 64.
constexpr std::int32_t DEFAULT_CACHE_MEGABYTES = 4;
constexpr std::int32_t MIN_CACHE_MEGABYTES = 1;
constexpr std::int32_t MAX_CACHE_MEGABYTES = 64;

// "NalimovCache" in megabytes: parseOptionValue within the advertised
// range (0 or no number gives the default).
std::int32_t getTablebaseCacheMegabytes(const char* text);

// The "setoption" command. A change of "Hash", "NalimovPath",
// "NalimovCache" or "Number Of Threads" while search threads run waits for
// applyHeldBackOptions; the others take effect at once. Never answers.
void handleSetoption(const char* line);

// Applies the waiting changes in the order their commands arrived (the
// latest value of each option), once no search thread runs.
void applyHeldBackOptions();

// Whether a change of the option waits (for the tests).
bool optionIsHeldBack(const char* name);
