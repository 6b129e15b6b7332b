// What a node does around its null move: the verification search of a deep
// null-move cut-off and the test whether the opponent's threat was made
// possible by its previous move.
#pragma once

#include "core/position.h"
#include "core/searchcontext.h"
#include "core/types.h"

// The node at ply searched again with the side to move moving after all:
// every move, checks at the given depth and the others two half plies less,
// no pruning of its own. Fail-soft; pv receives the line in a context with
// an event handler. Called after savePlyState of the node.
int searchNullMoveVerification(SearchContext* context, int alpha, int beta, int ply, int depth, Move hashMove,
                               PrincipalVariation* pv);

// Whether the second move (not yet played) was made possible by the first
// (already played), both judged in the given position.
bool movesAreConnected(Move first, Move second, const Position* position);
