// The verification of a deep null-move cut-off and the threat test of a
// failed null move.
#include "search/nullmove.h"

#include <atomic>
#include <cstdint>

#include "core/bitboard.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/movegeneration.h"
#include "core/position.h"
#include "core/searchcontext.h"
#include "core/types.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluationinfo.h"
#include "search/search.h"
#include "search/searchcontext.h"

namespace {

constexpr int VERIFICATION_PLY_LIMIT = 64;

// Bit value 2 of a piece code marks rooks, bishops and queens.
inline bool isSlider(int piece) { return (piece & 2) != 0; }

}  // namespace

int searchNullMoveVerification(SearchContext* context, int alpha, int beta, int ply, int depth, Move hashMove,
                               PrincipalVariation* pv) {
  Position* position = &context->position;
  int best = VALUE_MATED;
  const bool inCheck = context->plyInfo[ply - 1].currentMoveGivesCheck != 0;
  PlyInfo* info = &context->plyInfo[ply];
  info->staticValueAvailable = 0;
  info->quietMove = 0;
  pv->length = 0;

  if (countNodeAndTestStop(context)) {
    return 0;
  }

  if (ply >= VERIFICATION_PLY_LIMIT) {
    EvaluationInfo evaluationInfo;
    return evaluatePosition(position, &evaluationInfo, context->pawnHashTable, context->kingPawnHashTable);
  }

  if (positionRepeats(context, ply)) {
    return context->drawValue[position->activeColor];
  }

  MovePicker picker;
  initMovePicker(&picker, position, info->killerMove, context->historyValue, hashMove, inCheck ? 1 : 0);
  savePlyState(context);
  PrincipalVariation childPv;
  childPv.length = 0;
  childPv.move[0] = static_cast<std::uint16_t>(NO_MOVE);

  Move move;
  while ((move = getNextMove(&picker)) != NO_MOVE) {
    if (makeMoveFast(context, move) != 0 || passiveKingIsSafe(position) == 0) {
      unmakeLastMove(context);
      continue;
    }
    const bool givesCheck = activeKingIsSafe(position) == 0;
    info->currentMoveGivesCheck = givesCheck ? 1 : 0;
    // A check is searched one ply deeper than the other moves.
    const int childDepth = givesCheck ? depth : depth - 2;
    const int value = -searchNode(context, -beta, -alpha, ply + 1, childDepth, false, false, &childPv, NO_MOVE);
    unmakeLastMove(context);

    if (searchHasStopped(context)) {
      return 0;
    }

    if (takeMoveValue(context, move, value, &childPv, pv, &best, &alpha, beta)) {
      return value;
    }
  }

  // The node is never in check here (no null move is tried in check), so no
  // legal move means stalemate.
  return best == VALUE_MATED ? context->drawValue[position->activeColor] : best;
}

bool movesAreConnected(Move first, Move second, const Position* position) {
  const int from1 = getFromSquare(first);
  const int to1 = getToSquare(first);
  const int from2 = getFromSquare(second);
  const int to2 = getToSquare(second);

  // A null move (or no move at all) opens nothing.
  if (from1 == to1 || from2 == to2 || getShortMove(second) == NO_MOVE) {
    return false;
  }

  if (to1 == from2) {
    // The same piece moves again.
    if (to2 == from1) {
      return false;  // straight back
    }
    if (isSlider(position->board[to1])) {
      // Going on along its own line, or back beyond its starting square,
      // it could have gone there at once; any other turn is new.
      return (getSquaresBehind(to1, from1) & squareBit[to2]) == 0 &&
             (getSquaresBehind(from1, to1) & squareBit[to2]) == 0;
    }
    // A king, knight or pawn reaches something it could not reach before
    // when its new target is not next to where it started.
    return distance[from1][to2] >= 2;
  }

  // The threat uses the square that the first move vacated: a slider that
  // passes through it, or any piece that goes to it.
  if (isSlider(position->board[from2]) && (getSquaresBetween(from2, to2) & squareBit[from1]) != 0) {
    return true;
  }
  return to2 == from1;
}
