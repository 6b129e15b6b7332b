// The search of one thread: the principal-variation search of the nodes and
// the iterative deepening over the root moves.
#pragma once

#include "core/movegeneration.h"
#include "core/searchcontext.h"
#include "core/types.h"

// Start-up step of the search: builds the reduction tables. Returns 0.
int initializeSearch();

// The value of the context's position at ply (1 or more, reached by
// makeMoveFast) for the side to move, fail-soft; depth in half plies (2 is
// one ply). pvNode: searched with an open window; reducedFlag: the parent
// reduced this search; excludedMove: the hash move a singular test leaves
// out (NO_MOVE for none). pv receives the line in a context with an event
// handler. Leaves the position and the ply as it found them.
int searchNode(SearchContext* context, int alpha, int beta, int ply, int depth, bool pvNode, bool reducedFlag,
               PrincipalVariation* pv, Move excludedMove);

// The static evaluation of the context's position from the side to move's
// view, computed at most once per node (cached in the ply's record).
int getStaticValue(SearchContext* context);

// The iterative-deepening search of the context's position: the best root
// move with its score in bits 16-31 (NO_MOVE with -30000 without a legal
// move). solutions: the test-suite's solution moves, or null.
Move searchIteratively(SearchContext* context, const MovePicker* solutions);

// The root move (a pointer into the root list) searched in a window around
// previousValue that widens on each failure; -30000 when it does not beat
// alpha.
int searchWithAspiration(SearchContext* context, PrincipalVariation* childLine, Move* move, int alpha, int depth,
                         int previousValue);

// Records a new best root move with its line.
void registerBestRootMove(SearchContext* context, Move* move, int score, const PrincipalVariation* childLine);

// The legal moves of the context's position, sorted by the move picker's
// ordering values (stable).
void generateRootMoves(SearchContext* context, MovePicker* list);
