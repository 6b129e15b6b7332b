// The per-move decisions of a search node: how a move is classified, when a
// late quiet move is skipped unsearched, how far a move is extended and how
// far a late quiet move is reduced. Pure functions of the position, the
// node's state and the thread's history tables.
#pragma once

#include "core/movegeneration.h"
#include "core/position.h"
#include "core/searchcontext.h"
#include "core/types.h"

// The node's state that the rules read.
struct NodeState {
  int depth;  // half plies
  bool pvNode;
  bool inCheck;
  bool pawnOnSeventh;  // the side to move has a pawn on its seventh rank
  int movesSearched;   // legal moves searched so far, all kinds
  int quietMovesSearched;
  int best;         // best value so far (-30000: none)
  Move threatMove;  // NO_MOVE when none
};

// The classification of a move in the node's position, before it is made.
// recapture and minorRecapture read the previous move's record (PlyInfo of
// ply - 1).
struct MoveClass {
  bool quiet;
  bool capture;  // the target square holds a piece (not en passant)
  bool nonPawnCapture;
  // A capture on the previous move's target square when that move captured
  // (en passant included); never after a null move.
  bool recapture;
  // A recapture of a piece that is not a pawn after the previous move took a
  // piece that is not a pawn (en passant does not count).
  bool minorRecapture;
};

// The target square is empty, no promotion, not a pawn moving to the
// en-passant square.
bool moveIsQuiet(Move move, const Position* position);

// No pawn of the other colour ahead of the square on its own file or the
// two files beside it (a pawn beside it on the same rank does not count).
bool pawnIsPassed(const Position* position, int square, int color);

// Whether the quiet move answers the threat (the opponent's move if the side
// to move passed, given in the current position): the threatened piece steps
// to a safe square, a safe piece worth no more than the threatening slider
// blocks its line, or the threatened piece, worth no more than its attacker,
// gets a new defender standing safely. The position is used for the exchange
// values and left as it was.
bool moveParriesThreat(Move move, Move threat, Position* position);

// The classification of move at the context's ply, in its position before
// the move.
MoveClass classifyMove(const SearchContext* context, Move move);

// Move-count pruning, before the move is made: true when the move is skipped
// (neither made nor counted). Only late quiet moves of shallow non-PV nodes
// that rarely fail high, give no check, are no castling, no passed-pawn push
// and do not parry the threat; never below one ply.
bool moveCountPruningApplies(SearchContext* context, const NodeState* node, Move move, const MoveClass* moveClass);

// The extension in half plies (0, 1 or 2), after the move has been made and
// found legal; the picker is the node's, whose current list is the evasions
// when in check. givesCheck: the side now to move is in check. The pawn rules
// of PV nodes read the piece on the target square, so a promotion is not a
// pawn move there.
int getExtension(const SearchContext* context, const NodeState* node, Move move, const MoveClass* moveClass,
                 bool givesCheck, const MovePicker* picker);

// The late-move reduction in half plies, after the move has been made, for
// the extension the move got: the reduction table of the node's kind at
// [min(depth / 2, 63)][min(movesSearched, 63)], or 0 for captures, moves of
// the capture and killer stages, extended moves, passed-pawn pushes, nodes in
// check and nodes below three plies.
int getReduction(const SearchContext* context, const NodeState* node, Move move, const MoveClass* moveClass,
                 int extension, const MovePicker* picker);
