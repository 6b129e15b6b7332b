// The mate search: whether the side to move can force mate in at most n
// moves, and with which first moves. A plain alpha-beta search in whole
// plies with a null window at the mate bound of each iteration; no
// evaluation, no pruning, no clock. On the attacker's last move only
// captures, checks and promotions are tried, and a direct test whether the
// check can be escaped stands in for the defender's move generation.
//
// The search writes its own kind of values into the context's transposition
// table: depths in whole plies, and 0 for "no mate within the depth" instead
// of a real score. After a mate search the shared table holds such entries,
// so a normal search that follows one must start from a cleared table.
#pragma once

#include "core/movegeneration.h"
#include "core/position.h"
#include "core/searchcontext.h"

// Mate lengths outside this range are clamped into it: a mate in n moves
// needs 2n - 1 plies of per-ply records and line slots.
constexpr int MIN_MATE_MOVES = 1;
constexpr int MAX_MATE_MOVES = 32;

// The whole mate search of one thread for a mate in at most n moves, from
// the context's position at ply 0. Iteration i (1 to n) searches 2i - 1
// plies with the window (30000 - 2i, 30001 - 2i); a first move that mates in
// j moves scores 30001 - 2j. Thread 0 collects the mating first moves in the
// list, each once, with the value of its shortest mate, at most MAX_MOVES of
// them; other threads search on a private list that is thrown away. Stops
// early, keeping what the list holds, once the terminate flag is set or the
// node limit (0: none) is reached. Raises SEARCH_EVENT_NEW_BEST_MOVE for each
// new best mating move of an iteration and SEARCH_EVENT_FINISHED at the end
// when the context has a handler.
void searchForMate(SearchContext* context, MovePicker* list, int n);

// One root iteration to the given depth in plies with the window
// (alpha, beta): every root move is searched with the same window, and
// every one that scores above alpha goes into the list (unless it is there
// already). Returns the best value found (fail-soft).
int searchMateRoot(SearchContext* context, int alpha, int beta, int depth, MovePicker* list);

// A node of the mate search below the root, at ply (reached by makeMoveFast)
// with depth plies to go; fail-soft. At depth 1 only the attacker's checking
// moves count, each valued by canEscapeCheck; at depth 0 the node only tells
// whether the defender has a legal move. A repetition scores 0; a stalemate
// the draw value of the side to move. pv receives the line (in every thread).
// After a stop request the node returns 0 without storing.
int searchMate(SearchContext* context, int alpha, int beta, int ply, int depth, PrincipalVariation* pv);

// For a position whose side to move is in check: whether it has a legal
// move, found without generating moves: a king step to an unattacked square,
// a capture of a single checker by an unpinned piece (en passant included),
// or an interposition by an unpinned piece. True as well when the side to
// move is not in check.
bool canEscapeCheck(const Position* position);
