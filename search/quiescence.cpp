// The quiescence search: the static evaluation stands as the score of the
// side to move ("stand pat") and only moves that can change the material
// balance at once are searched, together with quiet checks at the first
// level. A side in check has no stand pat and searches every evasion.
#include "search/quiescence.h"

#include <algorithm>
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
#include "search/searchcontext.h"

namespace {

// Added to the captured piece's value (and to the largest term against the
// side to move) before a capture is given up as unable to reach alpha.
constexpr int DELTA_MARGIN = 50;

constexpr int QUIESCENCE_PLY_LIMIT = 64;

// True for the moves that delta pruning never drops on material grounds:
// a capture of the queen, a promotion to a queen and a pawn stepping onto
// its seventh rank (one step from promoting).
inline bool moveMayChangeTheGame(const Position* position, Move move, int movingPiece, int victim) {
  if (pieceType(victim) == QUEEN || getNewPiece(move) == QUEEN) {
    return true;
  }
  return pieceType(movingPiece) == PAWN &&
         (seventhRank[position->activeColor] & squareBit[getToSquare(move)]) != 0;
}

}  // namespace

int searchQuiescence(SearchContext* context, int alpha, int beta, int ply, int depth, bool pvNode,
                     PrincipalVariation* pv) {
  Position* position = &context->position;
  int best = VALUE_MATED;
  pv->length = 0;
  const bool inCheck = context->plyInfo[ply - 1].currentMoveGivesCheck != 0;

  if (countNodeAndTestStop(context)) {
    return 0;
  }

  if (positionRepeats(context, ply)) {
    return context->drawValue[position->activeColor];
  }

  // Stand pat. The evaluation's record stays with the node: delta pruning
  // reads the largest term that stood against the side to move.
  EvaluationInfo evaluationInfo;
  int standPat = 0;
  if (!inCheck) {
    standPat = evaluatePosition(position, &evaluationInfo, context->pawnHashTable, context->kingPawnHashTable);
    best = standPat;
    if (standPat > alpha) {
      alpha = standPat;
      if (standPat >= beta) {
        return standPat;
      }
    }
  } else {
    evaluationInfo.largestTermAgainst[WHITE] = 0;
    evaluationInfo.largestTermAgainst[BLACK] = 0;
  }

  if (ply >= QUIESCENCE_PLY_LIMIT) {
    return inCheck ? evaluatePosition(position, &evaluationInfo, context->pawnHashTable, context->kingPawnHashTable)
                   : standPat;
  }

  // Mate-distance bounds: nothing here can be better than mating at once.
  int boundValue;
  if (narrowToMateDistance(ply, inCheck, &alpha, &beta, &boundValue)) {
    return boundValue;
  }

  MovePicker picker;
  initQuiescenceMovePicker(&picker, position, context->plyInfo[ply].killerMove, context->historyValue, depth,
                           inCheck ? 1 : 0);
  savePlyState(context);
  // Evasions keep the depth, so that the quiet checks of the first level
  // stay available after a check has been answered.
  const int childDepth = inCheck ? depth : depth - 2;
  const bool deltaPruning = !pvNode && !inCheck;
  const int largestTermAgainst = evaluationInfo.largestTermAgainst[position->activeColor];
  PrincipalVariation childPv;
  childPv.length = 0;

  Move move;
  while ((move = getNextMove(&picker)) != NO_MOVE) {
    if (deltaPruning) {
      const int to = getToSquare(move);
      const int movingPiece = position->board[getFromSquare(move)];
      const int victim = position->board[to];
      int margin = standPat + pieceValue[victim] + largestTermAgainst + DELTA_MARGIN;
      if (margin < alpha && !moveMayChangeTheGame(position, move, movingPiece, victim)) {
        const int newPiece = getNewPiece(move);
        if (newPiece != NO_PIECE) {
          margin += pieceValue[newPiece] - pieceValue[PAWN];
        }
        if (pieceType(movingPiece) == PAWN && to == position->enPassantSquare) {
          margin += pieceValue[PAWN];
        }
        if (margin < alpha && moveGivesCheck(position, move) == 0) {
          best = std::max(best, margin);
          continue;
        }
      }
    }

    if (makeMoveFast(context, move) != 0 || passiveKingIsSafe(position) == 0) {
      unmakeLastMove(context);
      continue;
    }
    context->plyInfo[ply].currentMoveGivesCheck = activeKingIsSafe(position) == 0 ? 1 : 0;
    if (context->plyInfo[ply].currentMoveGivesCheck == 0) {
      // The child stands pat on its evaluation (a side in check does not).
      prefetchEvaluationEntries(position, context->pawnHashTable, context->kingPawnHashTable);
    }
    const int value = -searchQuiescence(context, -beta, -alpha, ply + 1, childDepth, pvNode, &childPv);
    unmakeLastMove(context);

    if (searchHasStopped(context)) {
      return 0;
    }

    if (takeMoveValue(context, move, value, &childPv, pv, &best, &alpha, beta)) {
      return value;
    }
  }

  // Only a side in check can end without a score: it had no legal evasion.
  return best == VALUE_MATED ? ply + VALUE_MATED : best;
}
