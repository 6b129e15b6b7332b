// Search progress as UCI output: the "info" lines of a running search, the
// final report ("info" and "bestmove"), the UCI text of a move, and the
// output lock that keeps every line of standard output whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/searchcontext.h"
#include "core/types.h"

// Serialises everything written to standard output: the UCI loop holds it
// while it handles a command, the event handler while it handles an event.
extern std::mutex outputMutex;

void lockOutput();
void unlockOutput();

// Set while the running search is a "go infinite": its report waits for
// "stop" or "quit" even when the search ends by itself. Written and read
// under the output lock only.
extern std::uint8_t holdReportUntilStop;

constexpr std::size_t OUTPUT_LINE_SIZE = 4096;  // 4095 characters and the NUL

// printf-style line to standard output (cut at 4095 characters), followed
// by a line feed and a flush. Takes no lock: the caller holds outputMutex.
void sendLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Buffer sizes of the texts below, with their NUL.
constexpr std::size_t UCI_MOVE_TEXT_SIZE = 6;  // "e7e8q"
constexpr std::size_t SCORE_TEXT_SIZE = 24;    // "cp -2147483648"

// "e2e4", "e7e8n"; castling is the king's move (e1g1).
void getUciMoveText(Move move, char* buffer);

// "cp 30" while |score| <= 29500; beyond that "mate n" with the number of
// moves to the mate, "mate -n" when being mated (-29999 gives "mate -0").
void getScoreText(int score, char* buffer);

// The front end's search-event handler, run on search thread 0 with its own
// context: takes the output lock, writes the lines of the event, releases
// the lock.
void handleSearchEvent(int event, SearchContext* context);

// The principal-variation line when forced or once 250 ms have passed since
// the search started.
void sendPvInfo(SearchContext* context, bool force);

// The final report of a search context: its last principal-variation line,
// then "bestmove" with a ponder move when one is legal after the best move.
// A context without a legal best move reports the first legal move of the
// root, or "bestmove 0000" when the root has none. Sets bestMoveSent.
void sendBestMove(SearchContext* context);
