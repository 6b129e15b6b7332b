// Legality and check tests on a position; none of them changes it.
#pragma once

#include "core/position.h"
#include "core/types.h"

int moveIsPseudoLegal(const Position* position, Move move);
int moveIsLegal(const Position* position, Move move);

// 1 when the king of the side that has just moved is not attacked.
int passiveKingIsSafe(const Position* position);
// 1 when the side to move is not in check.
int activeKingIsSafe(const Position* position);

// The pieces of colour 1 - color pinned to their king by sliders of color.
Bitboard getPinnedPieces(const Position* position, int color);

// Whether a pseudo-legal move of the side to move gives check.
int moveGivesCheck(const Position* position, Move move);
