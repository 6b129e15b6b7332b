// The UCI front end: the command loop and the static records it keeps
// between commands (the game built by "position", the context and request
// that "go" hands to the search threads).
#pragma once

#include <cstdint>

#include "core/searchcontext.h"
#include "games/gamerecord.h"
#include "search/coordination.h"

extern GameRecord uciGame;
extern SearchContext uciSearchContext;
extern SearchRequest uciSearchRequest;

// Moves that the last "position" with "moves" appended (1000 at start-up):
// a "position" with fewer than this less one moves starts a new game.
extern std::int32_t previousMoveCount;

// Set when the last "position" was refused (its FEN is no legal position,
// or its line was too long to be taken); a "go" then answers
// "bestmove 0000" without a search until the next "position" that is
// accepted.
extern std::uint8_t positionRejected;

// Start-up step: the UCI state, the game, the context and the request in
// their start state. Returns 0.
int initializeXboard();

// Reads commands from standard input until "quit" or end of input, and
// returns once every search thread has finished. A line may be of any
// length up to 1 MB (2^20 characters); a longer one is refused whole with
// one "info string" line.
void runUciLoop();

// Handles one trimmed command line; returns false for "quit". The caller
// holds the output lock, which "go" releases while it waits for the threads
// of an earlier search.
bool handleUciCommand(char* line);
