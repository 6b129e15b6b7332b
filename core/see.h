// Static exchange evaluation: the material outcome of a move on its target
// square when both sides recapture with their least valuable piece first.
#pragma once

#include "core/position.h"
#include "core/types.h"

// The exchange value of a pseudo-legal move for the side that makes it,
// never below -30000. The position is the same before and after the call.
int seeMove(Position* position, Move move);

// One recapture of the sequence; attackers[colour] are the pieces still able
// to capture on the target square.
int seeNextCapture(Position* position, Move capture, Bitboard attackers[2], int floor);
