// The program's settings: the command-line switches, read once before the
// start-up tables are built, and the option values that "setoption" changes.
#pragma once

#include <atomic>
#include <cstdint>

struct StartupOptions {
  std::uint8_t moduleTest = 0;      // "-m"
  std::uint8_t uciMode = 1;         // cleared by "-m" and by "-t" with a file
  std::uint8_t evaluationOnly = 0;  // "-d"
  const char* testSuiteFile = nullptr;       // "-t"
  const char* bookPgnFile = nullptr;         // "-b"
  const char* tablebaseDirectory = nullptr;  // "-e"
};

extern StartupOptions startupOptions;

// Option values. Search threads read them while the UCI loop may write them,
// so each is an atomic word; a change takes effect at the next read.
using OptionValue = std::atomic<std::int32_t>;

extern OptionValue valuePawnOpening;
extern OptionValue valuePawnEndgame;
extern OptionValue valueKnightOpening;
extern OptionValue valueKnightEndgame;
extern OptionValue valueBishopOpening;
extern OptionValue valueBishopEndgame;
extern OptionValue valueRookOpening;
extern OptionValue valueRookEndgame;
extern OptionValue valueQueenOpening;
extern OptionValue valueQueenEndgame;
extern OptionValue valueBishopPairOpening;
extern OptionValue valueBishopPairEndgame;
extern OptionValue threatLimit;
