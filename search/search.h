// The search of one thread: the principal-variation search of the nodes and
// the iterative deepening over the root moves.
#pragma once

#include <cstdint>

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

// --- Small rules of the node and the root, pure functions ---------------------

// The depth (half plies) of the null-move search of a node of the given
// depth: three plies less, four when the static value beats beta by more
// than a pawn's endgame value at depth 14 and more, and a further ply per
// four plies of depth from depth 10 on.
int getNullMoveDepth(int depth, int staticValue, int beta, int pawnEndgameValue);

// The side to move's mobility for the null-move test: the squares that its
// unpinned knights, bishops, rooks and queens attack and that hold no piece
// of its own, counted until the sum reaches the limit (the result is then
// the sum at that moment, at least the limit).
int getNullMoveMobility(const Position* position, int limit);

// The window of an aspiration search after the given number of failures:
// +-20 around the centre at first, then +-(20 + 10 x failures) around the
// last failing result, the full window from the fifth failure on; the lower
// bound never below alpha, the upper never above 30000.
struct AspirationWindow {
  int low;
  int high;
};
AspirationWindow getAspirationWindow(int centre, int alpha, int failures);

// The time planned for the iteration just finished, from the move's time
// target T: T/16 with a single root move, 4T on a score that fell more than
// 50 below the last iteration's, T/4 or T/2 on a stable score (T/4 for an
// easy move that kept its value), else T.
struct IterationTimeInput {
  std::int64_t timeTarget;      // T
  int numberOfRootMoves;
  int score;                    // the best move's score after this iteration
  int previousIterationValue;   // the last iteration's score
  int highMark;                 // max(last iteration's score, last search's score)
  int spread;                   // spread of the scores seen and the last search's score
  bool bestMoveChange;
  bool easyMove;
};
std::int64_t getIterationTimeTarget(const IterationTimeInput* input);

// A mate (for either side) proven within the depth of the iteration: the
// score is within iteration plies of the mate bound.
bool mateIsProvenInIteration(int score, int iteration);
