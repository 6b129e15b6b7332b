// Console, log and text output: the message and report printers, the log
// file, the program halt, the two clocks, and the small text formatters for
// squares, moves, scores, durations, large numbers and boards.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "core/types.h"

// The log file in the working directory, emptied at every start.
constexpr const char* LOG_FILE_NAME = "ombrelisk.log";

// Indexed by piece code. pieceTypeLetter holds the upper-case letter of the
// white codes only (promotion letters); pieceSymbol draws the text board
// ('*' for an empty square, upper case white, lower case black).
extern const char pieceTypeLetter[16];
extern const char pieceSymbol[16];

// Start-up step of this module: empties the log file. Returns 0.
int initializeIo();

// printf-style message: standard output in console mode, only the log file
// in UCI mode.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style report: standard output in console mode, and the log file in
// every mode.
void logReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tells the user that the program stopped and waits for one character on
// standard input. It does not end the program; the caller does.
void haltProgram();

// Wall-clock time in milliseconds since the epoch.
std::int64_t getTimestamp();
// Processor time used by the process, in milliseconds; never negative.
std::int64_t getProcessTimestamp();

// Text formatters writing into the caller's buffer, which must hold at
// least: 3 bytes for a square, 8 for a dashed move, 16 for a value, 32 for a
// time, 27 for a large number, 86 for a board.
void getSquareText(int square, char* buffer);          // "e4"
void getDashedMoveText(Move move, char* buffer);       // "e2-e4", "e7-e8=Q"
void dumpMove(Move move);                              // "e2-e4 (value)\n"
void formatValue(int score, char* buffer);             // "0.35", "#2", "-#1"
void formatTime(std::int64_t seconds, char* buffer);   // "01:01:01"
void formatLongInteger(std::uint64_t number, char* buffer);  // "1,234,567"
void getPositionText(const Position* position, char* buffer);

void logPosition(const Position* position);
void logPositionAndHalt(const Position* position);
