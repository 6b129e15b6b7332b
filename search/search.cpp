// The principal-variation search: a fail-soft alpha-beta node with null-
// window searches for every move but the first of a PV node, the table,
// null move with verification, internal iterative deepening, futility,
// move-count pruning, extensions (with the singular test of the hash move)
// and late-move reductions.
#include "search/search.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "core/bitboard.h"
#include "core/history.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/movegeneration.h"
#include "core/position.h"
#include "core/settings.h"
#include "evaluation/bitbase.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluationinfo.h"
#include "search/hash.h"
#include "search/nullmove.h"
#include "search/pruning.h"
#include "search/quiescence.h"
#include "search/reductions.h"
#include "search/searchcontext.h"
#include "search/tablebase.h"

// Has to run before the first search, since until then both reduction tables hold only zeros.
int initializeSearch() {
  buildReductionTables();
  return 0;
}

namespace {

// Minimum mobility for a null move, and how far the static value may lie
// below beta for one.
constexpr int NULL_MOVE_MOBILITY = 6;
constexpr int NULL_MOVE_STATIC_MARGIN = 90;
// Null-move cut-offs are not trusted as mates.
constexpr int NULL_MOVE_VALUE_CAP = 29900;

// The window of the singular test lies this far below the table value.
constexpr int SINGULAR_MARGIN = 40;

inline int drawValueOfSideToMove(const SearchContext* context) {
  return context->drawValue[context->position.activeColor];
}

inline Move firstMoveOf(const PrincipalVariation* line) {
  return line->length > 0 ? static_cast<Move>(line->move[0]) : NO_MOVE;
}

}  // namespace

// Evaluates at most once per visit of a node: searchNode clears the flag on entry and the first
// call fills it. It works on the context's current ply, so a node may ask for its own value only
// while none of its moves is made.
int getStaticValue(SearchContext* context) {
  PlyInfo* info = &context->plyInfo[context->ply];
  if (info->staticValueAvailable == 0) {
    EvaluationInfo evaluationInfo;
    info->staticValue = evaluatePosition(&context->position, &evaluationInfo, context->pawnHashTable,
                                         context->kingPawnHashTable);
    info->staticValueAvailable = 1;
  }
  return info->staticValue;
}

// The depth left for the reply to a null move, in half plies: three plies less, four when the
// static value is far above beta, and more for deep nodes. Depth 8 gives 2; depth 14 gives 6, or 4
// with a high static value. A result below 2 sends the reply into the quiescence search.
int getNullMoveDepth(int depth, int staticValue, int beta, int pawnEndgameValue) {
  int nullDepth = depth - 6;
  if (depth >= 14 && staticValue > beta + pawnEndgameValue) {
    nullDepth = depth - 8;
  }
  if (depth >= 10) {
    nullDepth -= 2 * (depth / 8);
  }
  return nullDepth;
}

// Counts the squares that unpinned queens, rooks, bishops and knights can go to. Positions with
// little mobility are where passing may be better than any move (zugzwang), which would make a
// null move misleading. Counting stops once the limit is reached, so the result is exact only
// below it.
int getNullMoveMobility(const Position* position, int limit) {
  const int color = position->activeColor;
  const Bitboard own = position->piecesOfColor[color];
  const Bitboard pinned = getPinnedPieces(position, opponent(color));
  const Bitboard occupancy = position->allPieces;
  int mobility = 0;
  const int pieceTypes[] = {QUEEN, ROOK, BISHOP, KNIGHT};
  for (const int type : pieceTypes) {
    Bitboard pieces = position->piecesOfType[type + color] & ~pinned;
    while (pieces != 0) {
      const int square = popHighestSquare(&pieces);
      Bitboard targets;
      switch (type) {
        case QUEEN: targets = getQueenMoves(square, occupancy); break;
        case ROOK: targets = getRookMoves(square, occupancy); break;
        case BISHOP: targets = getBishopMoves(square, occupancy); break;
        default: targets = getKnightMoves(square); break;
      }
      mobility += getNumberOfSetSquares(targets & ~own);
      if (mobility >= limit) {
        return mobility;
      }
    }
  }
  return mobility;
}

// Returns the fail-soft value of the position from the side to move's view. ply is at least 1,
// because the check flag and the previous move are read from the ply above, where the caller must
// have set them. excludedMove turns the node into a singular test that leaves out that move and
// does not use the table. reducedFlag tells the node that its parent reduced the move leading
// here. After a stop the result is a meaningless 0, so callers test for the stop before they use
// it.
int searchNode(SearchContext* context, int alpha, int beta, int ply, int depth, bool pvNode, bool reducedFlag,
               PrincipalVariation* pv, Move excludedMove) {
  Position* position = &context->position;
  const bool withLines = context->searchEventHandler != nullptr;

  // 1. Set-up.
  int best = VALUE_MATED;
  Move bestMove = NO_MOVE;
  bool bestMoveIsQuiet = false;
  Move hashMove = NO_MOVE;
  Move threatMove = NO_MOVE;
  const bool inCheck = context->plyInfo[ply - 1].currentMoveGivesCheck != 0;
  const Move previousMove = context->plyInfo[ply - 1].currentMove;
  const int color = position->activeColor;
  const bool pawnOnSeventh = (position->piecesOfType[PAWN + color] & seventhRank[color]) != 0;
  // Depth in full plies, rounded down: the unit of the futility margins and of the table entries.
  const int k = depth / 2;
  context->plyInfo[ply].staticValueAvailable = 0;
  context->plyInfo[ply].quietMove = 0;
  context->selDepth = std::max(context->selDepth, ply + 1);
  pv->length = 0;
  PrincipalVariation childPv;
  childPv.length = 0;
  childPv.move[0] = static_cast<std::uint16_t>(NO_MOVE);

  // 2. The horizon.
  if (depth < 2) {
    // Comes before the node count, because the quiescence search counts the node itself.
    return searchQuiescence(context, alpha, beta, ply, 0, pvNode, pv);
  }

  // 3. Node count, clock, stop requests.
  if (countNodeAndTestStop(context)) {
    return 0;
  }

  // 4. Fifty moves and repetitions.
  if (position->halfMoveClock >= 100 || positionRepeats(context, ply)) {
    // Decided before the table is asked, since an entry is found by the position's hash and cannot
    // know which positions came before.
    return drawValueOfSideToMove(context);
  }

  // 5. Endgames with a known result, below the root's children.
  if (ply >= 2) {
    if ((pvNode || depth >= 12) && position->numberOfPieces[WHITE] + position->numberOfPieces[BLACK] <= 5 &&
        tablebasesAvailable.load(std::memory_order_relaxed) != 0) {
      const int value = probeTablebase(position);
      if (value != TABLEBASE_NO_VALUE) {
        context->tbHits++;
        // Moves wins and losses towards 0 by one point per ply, so that a nearer win and a later
        // loss are preferred.
        return value == 0 ? drawValueOfSideToMove(context) : value > 0 ? value - ply : value + ply;
      }
    }
    // The evaluation scales some won endings down to 0, so the bitbase is
    // asked for the draw verdict itself.
    if (depth >= 8 && isMinimalPawnEnding(position) && probeKpkpBitbase(position) == 0) {
      return 0;
    }
  }

  // 6. The transposition table (not in a singular test).
  bool singularCandidate = false;
  int singularTableValue = 0;
  if (excludedMove == NO_MOVE) {
    std::uint64_t data;
    if (probeTranspositionTable(context->transpositionTable, position->hashValue, &data)) {
      hashMove = getEntryMove(data);
      // Another position can share the entry, and its move must not be played on this board.
      if (hashMove != NO_MOVE && moveIsPseudoLegal(position, hashMove) == 0) {
        hashMove = NO_MOVE;
      }
      if (hashMove != NO_MOVE && withLines) {
        // Gives the parent a line to show even when the node returns straight from the table.
        pv->move[0] = static_cast<std::uint16_t>(hashMove);
        pv->length = 1;
      }
      const int entryDepth = getEntryDepth(data);
      const int flag = getEntryFlag(data);
      // Entries hold full plies, so a node of depth 7 is stored as 3 and serves depths up to 6.
      if (!pvNode && 2 * entryDepth >= depth) {
        const int value = adjustValueFromTable(getEntryValue(data), ply);
        if (flag == BOUND_UPPER && value <= alpha) {
          // A mate score that is only a bound is not handed on; the edge of the window is returned
          // instead.
          return value <= -MATE_VALUE_THRESHOLD ? alpha : value;
        }
        if (flag == BOUND_EXACT) {
          return value;
        }
        if (flag == BOUND_LOWER && value >= beta) {
          return value >= MATE_VALUE_THRESHOLD ? beta : value;
        }
      }
      // The hash move must have failed high in a search at most three plies shallower than this
      // one: at depth 16 the entry needs a depth of at least 5.
      singularCandidate = depth >= (pvNode ? 12 : 16) && hashMove != NO_MOVE && flag == BOUND_LOWER &&
                          2 * entryDepth >= depth - 6;
      singularTableValue = adjustValueFromTable(getEntryValue(data), ply);
    }
  }

  // 7. The ply limit.
  if (ply >= 64) {
    // An extension of a full ply leaves the depth unchanged, so depth alone would not bound the
    // length of a line.
    return getStaticValue(context);
  }

  // 8. Mate-distance bounds; the caller's alpha decides the table flag.
  const int originalAlpha = alpha;
  int boundValue;
  if (narrowToMateDistance(ply, inCheck, &alpha, &beta, &boundValue)) {
    return boundValue;
  }

  // 9.
  savePlyState(context);

  std::int32_t quietMoveIndices[MAX_MOVES];
  int quietMovesSearched = 0;
  bool storeAndReturn = false;  // a null-move cut-off without verification
  bool verifiedNullMove = false;

  // 10. Null move.
  if (depth >= 4 && !inCheck && !pvNode && excludedMove == NO_MOVE &&
      position->numberOfPieces[color] - position->numberOfPawns[color] >= 2 &&
      getNullMoveMobility(position, NULL_MOVE_MOBILITY) >= NULL_MOVE_MOBILITY &&
      getStaticValue(context) >= beta - NULL_MOVE_STATIC_MARGIN) {
    const int nullDepth =
        getNullMoveDepth(depth, getStaticValue(context), beta, valuePawnEndgame.load(std::memory_order_relaxed));
    makeMoveFast(context, NULL_MOVE);
    if (nullDepth >= 2) {
      prefetchTranspositionEntry(context->transpositionTable, position->hashValue);
    }
    // The child reads this as its own inCheck, so it must be set before the call.
    context->plyInfo[ply].currentMoveGivesCheck = 0;
    int value = -searchNode(context, -beta, -beta + 1, ply + 1, nullDepth, false, false, &childPv, NO_MOVE);
    unmakeLastMove(context);
    // The opponent's best use of the free move; move-count pruning later spares quiet moves that
    // parry it.
    threatMove = firstMoveOf(&childPv);
    if (value >= beta && depth <= 10) {
      best = std::min(value, NULL_MOVE_VALUE_CAP);
      bestMove = NO_MOVE;
      // Skips the move loop and the history update, but the result is still stored in the table.
      storeAndReturn = true;
    } else {
      if (value >= beta) {
        // At greater depth passing is not taken as proof: a shallower search of the node itself
        // has to reach beta as well. If it does not, its value replaces the null-move value in the
        // test below.
        const int verified = searchNullMoveVerification(context, alpha, beta, ply, depth - 10, hashMove, &childPv);
        if (verified >= beta) {
          best = verified;
          bestMove = firstMoveOf(&childPv);
          if (withLines) {
            *pv = childPv;
          }
          // The move loop is skipped, so what the history update needs is filled in here as if
          // this had been the only quiet move searched.
          if (bestMove != NO_MOVE && moveIsQuiet(bestMove, position)) {
            bestMoveIsQuiet = true;
            quietMoveIndices[0] = getHistoryIndex(bestMove, position);
            quietMovesSearched = 1;
          }
          verifiedNullMove = true;
        } else {
          value = verified;
        }
      }
      // The threat behind a failed null move was made possible by the move
      // that the parent reduced: let the parent search it again in full.
      if (!verifiedNullMove && reducedFlag && depth >= 10 && threatMove != NO_MOVE &&
          movesAreConnected(previousMove, threatMove, position) &&
          value < getStaticValue(context) - threatLimit.load(std::memory_order_relaxed)) {
        // For the parent this is its alpha plus 1, just enough to make it repeat the reduced move
        // at full depth.
        return beta - 1;
      }
    }
  }

  if (!storeAndReturn && !verifiedNullMove) {
    // 11. Internal iterative deepening for a PV node without a hash move.
    if (pvNode && depth >= 6 && hashMove == NO_MOVE) {
      const int value = searchNode(context, alpha, beta, ply, depth - 4, true, false, &childPv, NO_MOVE);
      // A search that fails low yields no best move, so it is repeated with an open lower bound.
      if (value <= alpha) {
        searchNode(context, VALUE_MATED, beta, ply, depth - 4, true, false, &childPv, NO_MOVE);
      }
      if (childPv.length >= 1 && moveIsPseudoLegal(position, childPv.move[0]) != 0) {
        hashMove = childPv.move[0];
      }
    }

    // 12. Futility: only moves that may lift a hopeless static value.
    bool futilityMode = false;
    // The depth limit of 12 keeps k within the seven margins. At depth 8 the margin is 350, so
    // with alpha at 100 a static value of -300 is hopeless and one of -200 is not.
    if (!pvNode && depth <= 12 && !inCheck && getShortMove(previousMove) != NULL_MOVE && !pawnOnSeventh &&
        getStaticValue(context) < alpha - futilityMargin[k]) {
      futilityMode = true;
      // The static value is the result if no move does better, and it keeps a node whose moves
      // were all left out from looking like mate.
      best = getStaticValue(context);
    }

    // 13. The killers of two plies up.
    PlyInfo* info = &context->plyInfo[ply];
    // Two plies up the same side was to move, so its killers are likely to be good here too. At
    // ply 1 there is no such node.
    info->killerMove[2] = ply >= 2 ? context->plyInfo[ply - 2].killerMove[0] : NO_MOVE;
    info->killerMove[3] = ply >= 2 ? context->plyInfo[ply - 2].killerMove[1] : NO_MOVE;

    // 14.
    MovePicker picker;
    if (futilityMode) {
      initFutilityMovePicker(&picker, position, info->killerMove, context->historyValue, hashMove, inCheck);
    } else {
      initMovePicker(&picker, position, info->killerMove, context->historyValue, hashMove, inCheck);
    }

    // 15. The moves.
    NodeState node;
    node.depth = depth;
    node.pvNode = pvNode;
    node.inCheck = inCheck;
    node.pawnOnSeventh = pawnOnSeventh;
    node.movesSearched = 0;
    node.quietMovesSearched = 0;
    node.best = best;
    node.threatMove = threatMove;
    Move move;
    while ((move = getNextMove(&picker)) != NO_MOVE) {
      if (excludedMove != NO_MOVE && movesAreEqual(move, excludedMove)) {
        continue;
      }
      // Index and class are both read from the position before the move, so they must come before
      // makeMoveFast.
      const int historyIndex = getHistoryIndex(move, position);
      const MoveClass moveClass = classifyMove(context, move);
      info->historyIndex = historyIndex;
      info->quietMove = moveClass.quiet ? 1 : 0;
      node.best = best;
      if (moveCountPruningApplies(context, &node, move, &moveClass)) {
        continue;
      }
      // The picker's moves are only pseudo-legal. One that leaves its own king in check is taken
      // back without being counted, so best still shows at the end whether there was a legal move.
      if (makeMoveFast(context, move) != 0 || passiveKingIsSafe(position) == 0) {
        unmakeLastMove(context);
        continue;
      }
      const bool givesCheck = activeKingIsSafe(position) == 0;
      info->currentMoveGivesCheck = givesCheck ? 1 : 0;
      // The child probes the table unless it falls into the quiescence
      // search (below depth 2), which a check extension may keep it out of;
      // nearly every child evaluates.
      if (depth >= 4 || givesCheck) {
        prefetchTranspositionEntry(context->transpositionTable, position->hashValue);
      }
      prefetchEvaluationEntries(position, context->pawnHashTable, context->kingPawnHashTable);

      int extension = getExtension(context, &node, move, &moveClass, givesCheck, &picker);
      if (extension < 2 && singularCandidate && movesAreEqual(move, hashMove)) {
        // Singular test: is every other move clearly worse than the table
        // value of the hash move?
        unmakeLastMove(context);
        PrincipalVariation scratch;
        scratch.length = 0;
        // Searches the same position at half the depth without the hash move. With a table value
        // of 60 the window is 19 to 20, and a result below 20 extends the hash move by a full ply.
        const int value = searchNode(context, singularTableValue - SINGULAR_MARGIN - 1,
                                     singularTableValue - SINGULAR_MARGIN, ply, depth / 2, false, false, &scratch,
                                     hashMove);
        // The test ran at this same ply and overwrote its record, so the move is made again and
        // the fields that the child and the rules read are restored.
        makeMoveFast(context, move);
        info->historyIndex = historyIndex;
        info->quietMove = moveClass.quiet ? 1 : 0;
        info->currentMoveGivesCheck = givesCheck ? 1 : 0;
        if (value < singularTableValue - SINGULAR_MARGIN) {
          extension = 2;
        }
      }
      const int newDepth = depth + extension - 2;
      const int reduction = getReduction(context, &node, move, &moveClass, extension, &picker);

      int value;
      // A non-PV node already has a null window, and the first move of a PV node needs the full
      // one; its reduction is 0 because column 0 of the table is.
      if (!pvNode || best == VALUE_MATED) {
        value = -searchNode(context, -beta, -alpha, ply + 1, newDepth - reduction, pvNode, reduction > 0, &childPv,
                            NO_MOVE);
        if (reduction > 0 && value > alpha) {
          value = -searchNode(context, -beta, -alpha, ply + 1, newDepth, pvNode, false, &childPv, NO_MOVE);
        }
      } else {
        // Later moves of a PV node only have to be shown not to beat alpha. One that does is
        // repeated first without the reduction and then with the open window as a PV node, so the
        // costly search is reached only by moves that pass the cheaper ones.
        value = -searchNode(context, -alpha - 1, -alpha, ply + 1, newDepth - reduction, false, reduction > 0,
                            &childPv, NO_MOVE);
        if (reduction > 0 && value > alpha) {
          value = -searchNode(context, -alpha - 1, -alpha, ply + 1, newDepth, false, false, &childPv, NO_MOVE);
        }
        if (value > alpha) {
          value = -searchNode(context, -beta, -alpha, ply + 1, newDepth, true, false, &childPv, NO_MOVE);
        }
      }
      unmakeLastMove(context);
      node.movesSearched++;
      if (moveClass.quiet) {
        // The count may run past the array, so the history update below limits it to MAX_MOVES.
        if (quietMovesSearched < MAX_MOVES) {
          quietMoveIndices[quietMovesSearched] = historyIndex;
        }
        quietMovesSearched++;
        node.quietMovesSearched = quietMovesSearched;
      }

      // Tested only after the move is taken back, so that a stopped search still hands the caller
      // its position unchanged.
      if (searchHasStopped(context)) {
        return 0;
      }

      const int previousAlpha = alpha;
      const bool cutOff = takeMoveValue(context, move, value, &childPv, pv, &best, &alpha, beta);
      // Only a move that raises alpha becomes the best move. When all fail low, bestMove stays
      // empty and neither the history nor the table learns a move.
      if (alpha != previousAlpha) {
        bestMove = move;
        bestMoveIsQuiet = moveClass.quiet;
      }
      if (cutOff) {
        break;
      }
    }

    // 16. No legal move (outside futility mode, where best starts at the
    // static value).
    if (best == VALUE_MATED && !futilityMode) {
      if (excludedMove != NO_MOVE) {
        // No other legal move exists: the result lies below the bound of the singular test, so the
        // hash move is extended.
        return beta - 1;
      }
      // Counting from the root makes a later mate less bad: being mated at ply 3 is -29997, at ply
      // 5 -29995.
      best = inCheck ? ply + VALUE_MATED : drawValueOfSideToMove(context);
    }
  }

  if (!storeAndReturn) {
    // 17. History and killers; a singular test leaves them and the table
    // alone.
    if (excludedMove != NO_MOVE) {
      return best;
    }
    if (bestMove != NO_MOVE && bestMoveIsQuiet) {
      updateHistory(context, bestMove, depth, best >= beta, quietMoveIndices,
                    std::min(quietMovesSearched, MAX_MOVES));
    }
  }

  // 18. The table.
  const int flag = best <= originalAlpha ? BOUND_UPPER : best >= beta ? BOUND_LOWER : BOUND_EXACT;
  // Mate scores count plies from the root, but the entry may be met again at another ply, hence
  // the adjustment here and its counterpart at the probe.
  storeTranspositionEntry(context->transpositionTable, position->hashValue, adjustValueToTable(best, ply), k,
                          bestMove != NO_MOVE ? getShortMove(bestMove) : NO_MOVE, flag);
  return best;
}
