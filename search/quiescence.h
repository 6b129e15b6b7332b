// The quiescence search at the leaves of the main search: stand pat on the
// static evaluation, then captures (and quiet checks at its first level)
// until the position is quiet; all evasions when in check.
#pragma once

#include "core/searchcontext.h"

// The value of the context's position (at ply, reached by makeMoveFast) from
// the side to move's view, fail-soft. depth is 0 at the first level and
// negative below it (half plies); pvNode is handed on to the children; pv
// receives the line in a context with an event handler.
int searchQuiescence(SearchContext* context, int alpha, int beta, int ply, int depth, bool pvNode,
                     PrincipalVariation* pv);
