// The state that the UCI front end keeps between commands, and the small
// parsers that read the parameters of a command line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/types.h"

// One side's clock as "go" gives it; times in milliseconds.
struct ClockState {
  std::int32_t movesToGo;    // move number at which the time control ends; 0: none
  std::int32_t increment;    // per move; with timeLeft -1 the fixed move time
  std::int32_t movesPlayed;  // moves the side has played: moveNumber - 1
  std::int32_t timeLeft;     // remaining time; -1: fixed time per move
};

constexpr std::int32_t TIME_MODE_UNLIMITED = 2;
constexpr std::int32_t TIME_MODE_TIMED = 4;

// Written only under the output lock: by the UCI loop, by the search-event
// handler, and by stopSearch (through onStopSearch, which this module
// installs at start-up: stopSearch clears uciState.pondering).
struct UciState {
  ClockState clock[2];       // by colour
  std::int32_t timeMode;     // TIME_MODE_UNLIMITED or TIME_MODE_TIMED
  std::int32_t colorToMove;  // side to move at the last "go"
  std::uint8_t searching;    // set by "go", cleared by the final event
  std::uint8_t pondering;    // the running search is a ponder search
  std::uint8_t bestMoveSent; // the last search's final report has gone out
  Move ponderMove;           // the ponder move of the last bestmove line, or NO_MOVE
};

extern UciState uciState;

// The first occurrence of the word in the text that stands as a whole word
// (at the start or after white space, followed by white space or the end),
// compared exactly; null when there is none (or the word is empty).
const char* findWord(const char* text, const char* word);

// Skips white space, copies the following token into the buffer (at most
// bufferSize - 1 characters: a longer token is cut) and terminates it; the
// empty text when nothing but white space is left. Returns the text right
// after the whole token, so that repeated calls walk a list of tokens.
// With bufferSize 0 nothing is written.
const char* getNextToken(const char* text, char* buffer, std::size_t bufferSize);

// The number after the whole word in the text, or the default when the word
// is missing. The number is read like atol (leading white space skipped, an
// optional sign, the leading digits; 0 without digits) but saturates at the
// limits of 32 bits instead of overflowing.
std::int32_t getIntParameter(const char* text, const char* word, std::int32_t defaultValue);

// A move in UCI text: exactly two squares ("e2e4"), or two squares and a
// promotion letter q, r, b or n in either case ("e7e8q", "e7e8Q"). Any
// other token is NO_MOVE: a fifth character that is no promotion letter,
// more than five characters, or first four characters that are not two
// squares. The move carries no value.
Move parseUciMove(const char* token);
