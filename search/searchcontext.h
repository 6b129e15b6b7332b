// Setting up a search context, the principal-variation line and the time
// check of the search nodes. The record itself is in core/searchcontext.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/position.h"
#include "core/searchcontext.h"
#include "core/types.h"

// Set to 1 when a new game starts; the first search thread that starts after
// it takes it with one exchange and clears the tables of the old game.
extern std::atomic<std::uint8_t> newGameFlag;
// The checkTime calls of all threads; never reset.
extern std::atomic<std::int32_t> timeCheckCounter;

// nodeCount := 0, the derived position data rebuilt, the default
// transposition table, both draw values 0, the killer slots of plies 0-63
// empty. ply and rootPosition are left alone.
void initializeSearchContext(SearchContext* context);

// ply := 0; position and rootPosition := copies of the given position.
void setContextPosition(SearchContext* context, const Position* position);

// Sets the context up for the position of a FEN text: ply 0, no nodes, the
// default transposition table, draw values 0, empty killer slots, the root
// equal to the position and no known game before it. Returns readFen's
// result: 0, or -1 when the text is rejected; the rejection is logged and
// the context is then left exactly as it was.
int setContextToFen(SearchContext* context, const char* fen);

// Every entry of the context's historyValue := 0.
void clearHistoryTable(SearchContext* context);

// line := the move (its low 16 bits), then the child's moves.
void appendToPrincipalVariation(const PrincipalVariation* child, Move move, PrincipalVariation* line);

// Reads the clock, stops a running search that is not pondering once the
// time limit (0: none) has passed, and raises the statistics event on every
// tenth call over all threads when the context has a handler.
void checkTime(SearchContext* context);
