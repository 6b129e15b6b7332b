// Making and taking back moves on a search context's position, with every
// derived field (sets, counts, signature, phase, piece-square balance, keys)
// kept up to date incrementally. Undo data goes into the context's PlyInfo.
#pragma once

#include "core/searchcontext.h"
#include "core/types.h"

// Stores the undo fields that are the same for every move of a node; the
// search calls it once per node before its first makeMoveFast.
void savePlyState(SearchContext* context);

// Play a pseudo-legal move of White / Black after savePlyState. Return 1 for
// a castling from or through an attacked square (an illegal move), else 0.
int makeWhiteMove(SearchContext* context, Move move);
int makeBlackMove(SearchContext* context, Move move);
int makeMoveFast(SearchContext* context, Move move);

// The same, for either colour, writing every undo field itself.
int makeMove(SearchContext* context, Move move);

// Takes back the move recorded at ply - 1.
void unmakeLastMove(SearchContext* context);
