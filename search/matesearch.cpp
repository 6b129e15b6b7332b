// The mate search. Depth counts whole plies here; the attacker moves at odd
// depths, so iteration i (2i - 1 plies) ends on the attacker's i-th move,
// where only checks can mate and canEscapeCheck decides without generating
// the defender's moves.
#include "search/matesearch.h"

#include <atomic>
#include <cstdint>

#include "core/bitboard.h"
#include "core/history.h"
#include "core/io.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/movegeneration.h"
#include "core/position.h"
#include "core/searchcontext.h"
#include "core/types.h"
#include "search/hash.h"
#include "search/pruning.h"
#include "search/search.h"
#include "search/searchcontext.h"

namespace {

// A mate delivered by the move made at ply p scores MATE_SCORE - 1 - p.
constexpr int MATE_SCORE = -VALUE_MATED;

// A stop request: the terminate flag, the node limit (0: none) reached, or
// the time limit passed (the time check below has stopped the search). All
// stay set once set, so a parent sees the stop that cut its child short.
inline bool mateSearchMustStop(SearchContext* context) {
  return loadShared(context->terminate) != 0 ||
         (context->nodeLimit != 0 && loadShared(context->nodeCount) >= context->nodeLimit) ||
         (context->timeLimit != 0 && loadShared(context->searchStatus) == SEARCH_STATUS_STOPPED);
}

// One more node; with a time limit the clock is read as the main search's
// node test reads it, and the search stops once the limit has passed
// (unless it ponders). A search without a time limit reads no clock here.
inline void countMateNode(SearchContext* context) {
  const std::uint64_t count = countNode(context);
  if (context->timeLimit != 0) {
    testClock(context, count);
  }
}

// The moves of one node. On the attacker's last move (depth 1) the
// captures-and-checks program runs, and after it the pawn moves that its
// capture stage set aside: under-promotions, and quiet queen promotions and
// en-passant captures that lose the pawn by exchange. Those can mate too,
// and the program has no stage that hands them out. (Officer captures set
// aside there come again in the checks stage when they give check.)
struct MateMoves {
  MovePicker picker;
  bool lastAttackerMove;
  bool pickerExhausted;
  int nextDeferred;
};

void setUpMateMoves(MateMoves* moves, SearchContext* context, int ply, int depth, Move hashMove, bool inCheck) {
  moves->lastAttackerMove = depth == 1;
  moves->pickerExhausted = false;
  moves->nextDeferred = 0;
  if (depth == 1) {
    initCapturesAndChecksPicker(&moves->picker, &context->position, context->historyValue);
  } else {
    initMovePicker(&moves->picker, &context->position, context->plyInfo[ply].killerMove, context->historyValue,
                   hashMove, inCheck ? 1 : 0);
  }
}

Move nextMateMove(MateMoves* moves, const Position* position) {
  if (!moves->pickerExhausted) {
    const Move move = getNextMove(&moves->picker);
    if (move != NO_MOVE) {
      return move;
    }
    moves->pickerExhausted = true;
  }
  if (!moves->lastAttackerMove) {
    return NO_MOVE;
  }
  const MovePicker* picker = &moves->picker;
  while (moves->nextDeferred < picker->numberOfBadMoves) {
    const Move move = picker->badMoves[moves->nextDeferred++];
    if (pieceType(position->board[getFromSquare(move)]) == PAWN) {
      return move;
    }
  }
  return NO_MOVE;
}

// A mating first move goes into the list once, with the value of the
// iteration that found it first (its shortest mate).
void appendMatingMove(MovePicker* list, Move move) {
  if (list->numberOfMoves < MAX_MOVES && listContainsMove(list, move) == 0) {
    list->moves[list->numberOfMoves++] = move;
  }
}

}  // namespace

bool canEscapeCheck(const Position* position) {
  const int color = position->activeColor;
  const int other = opponent(color);
  const int kingSquare = position->kingSquare[color];
  const Bitboard own = position->piecesOfColor[color];

  // A king step: the king itself no longer blocks a slider's line.
  const Bitboard withoutKing = position->allPieces & squareClearMask[kingSquare];
  Bitboard steps = getKingMoves(kingSquare) & ~own;
  while (steps != 0) {
    const int target = popHighestSquare(&steps);
    if (getAttackersOfSquare(position, target, other, withoutKing) == 0) {
      return true;
    }
  }

  Bitboard checkers = getAttackersOfSquare(position, kingSquare, other, position->allPieces);
  if (checkers == 0) {
    return true;  // not in check: nothing to escape from
  }
  if ((checkers & (checkers - 1)) != 0) {
    return false;  // a double check leaves only the king steps
  }
  const int checkerSquare = popHighestSquare(&checkers);
  const int checker = position->board[checkerSquare];
  // A pinned piece cannot leave its line, and the line of a single checker
  // is never the line of a pin: pinned pieces neither capture nor block.
  const Bitboard movable = own & squareClearMask[kingSquare] & ~getPinnedPieces(position, other);

  if ((getAttackersOfSquare(position, checkerSquare, color, position->allPieces) & movable) != 0) {
    return true;
  }

  // A pawn that has just made its double step, taken en passant.
  const int enPassantSquare = position->enPassantSquare;
  if (enPassantSquare != NO_SQUARE && pieceType(checker) == PAWN &&
      checkerSquare == (color == WHITE ? enPassantSquare - 8 : enPassantSquare + 8) &&
      (position->piecesOfType[PAWN + color] & generalAttacks[PAWN + other][enPassantSquare] & movable) != 0) {
    return true;
  }

  // Sliders (bit value 2 of the piece code) can be blocked.
  if ((checker & 2) != 0) {
    Bitboard between = squaresBetween[checkerSquare][kingSquare];
    while (between != 0) {
      const int square = popHighestSquare(&between);
      if ((getBlockingPieces(position, square, color) & movable) != 0) {
        return true;
      }
    }
  }
  return false;
}

int searchMate(SearchContext* context, int alpha, int beta, int ply, int depth, PrincipalVariation* pv) {
  // 1. A stop: the result is void and nothing is stored.
  if (mateSearchMustStop(context)) {
    return 0;
  }

  // 2. Set-up.
  Position* position = &context->position;
  const bool inCheck = activeKingIsSafe(position) == 0;
  pv->length = 0;
  int best = VALUE_MATED;
  Move bestMove = NO_MOVE;
  const int originalAlpha = alpha;

  // 3. A repetition ends the attack: no mate along this line.
  if (positionRepeats(context, ply)) {
    return 0;
  }

  // 4. The table.
  Move hashMove = NO_MOVE;
  std::uint64_t data;
  if (probeTranspositionTable(context->transpositionTable, position->hashValue, &data)) {
    hashMove = getEntryMove(data);
    if (hashMove != NO_MOVE && moveIsPseudoLegal(position, hashMove) != 0) {
      pv->move[0] = static_cast<std::uint16_t>(hashMove);
      pv->length = 1;
    } else {
      hashMove = NO_MOVE;
    }
    if (getEntryDepth(data) >= depth) {
      const int value = adjustValueFromTable(getEntryValue(data), ply);
      const int flag = getEntryFlag(data);
      if (flag == BOUND_EXACT || (flag == BOUND_LOWER && value >= beta) || (flag == BOUND_UPPER && value <= alpha)) {
        return value;
      }
    }
  }

  // 5. The killers of two plies up.
  PlyInfo* info = &context->plyInfo[ply];
  info->killerMove[2] = ply >= 2 ? context->plyInfo[ply - 2].killerMove[0] : NO_MOVE;
  info->killerMove[3] = ply >= 2 ? context->plyInfo[ply - 2].killerMove[1] : NO_MOVE;

  // 6. The moves.
  MateMoves moves;
  setUpMateMoves(&moves, context, ply, depth, hashMove, inCheck);
  savePlyState(context);

  // 7.
  PrincipalVariation childPv;
  Move move;
  while ((move = nextMateMove(&moves, position)) != NO_MOVE) {
    countMateNode(context);
    if (makeMoveFast(context, move) != 0 || passiveKingIsSafe(position) == 0) {
      unmakeLastMove(context);
      continue;
    }
    childPv.length = 0;
    int value;
    if (depth == 1) {
      // The attacker's last move: only a check can mate.
      if (activeKingIsSafe(position) != 0) {
        unmakeLastMove(context);
        continue;
      }
      value = canEscapeCheck(position) ? 0 : MATE_SCORE - 1 - ply;
    } else if (depth < 1) {
      value = 0;  // the defender has a legal move
    } else {
      value = -searchMate(context, -beta, -alpha, ply + 1, depth - 1, &childPv);
    }
    unmakeLastMove(context);
    if (mateSearchMustStop(context)) {
      return 0;
    }
    if (value > best) {
      best = value;
      appendToPrincipalVariation(&childPv, move, pv);
      if (value > alpha) {
        alpha = value;
        bestMove = move;
        if (value >= beta) {
          break;
        }
      }
    }
  }

  // 8. No legal move searched (at depth 1: no legal check).
  if (best == VALUE_MATED) {
    best = inCheck ? ply + VALUE_MATED : context->drawValue[position->activeColor];
  }

  // 9. History and killers: the square of the remaining depth; the try and
  // hit counts belong to the main search and are left alone.
  if (bestMove != NO_MOVE && moveIsQuiet(bestMove, position)) {
    rewardBestMove(context, bestMove, depth * depth);
  }

  // 10. The table.
  const int flag = best <= originalAlpha ? BOUND_UPPER : best >= beta ? BOUND_LOWER : BOUND_EXACT;
  storeTranspositionEntry(context->transpositionTable, position->hashValue, adjustValueToTable(best, ply), depth,
                          bestMove != NO_MOVE ? getShortMove(bestMove) : NO_MOVE, flag);
  return best;
}

int searchMateRoot(SearchContext* context, int alpha, int beta, int depth, MovePicker* list) {
  Position* position = &context->position;
  const int ply = context->ply;
  const bool inCheck = activeKingIsSafe(position) == 0;
  int best = VALUE_MATED;

  PlyInfo* info = &context->plyInfo[ply];
  info->killerMove[2] = NO_MOVE;
  info->killerMove[3] = NO_MOVE;
  MateMoves moves;
  setUpMateMoves(&moves, context, ply, depth, NO_MOVE, inCheck);
  savePlyState(context);

  PrincipalVariation childPv;
  Move move;
  while ((move = nextMateMove(&moves, position)) != NO_MOVE) {
    countMateNode(context);
    if (makeMoveFast(context, move) != 0 || passiveKingIsSafe(position) == 0) {
      unmakeLastMove(context);
      continue;
    }
    if (depth == 1 && activeKingIsSafe(position) != 0) {
      unmakeLastMove(context);
      continue;
    }
    childPv.length = 0;
    const int value = -searchMate(context, -beta, -alpha, ply + 1, depth - 1, &childPv);
    unmakeLastMove(context);
    if (mateSearchMustStop(context)) {
      break;  // the move's search was cut short: its value is void
    }

    Move scored = move;
    setMoveValue(&scored, value);
    // Every move that reaches the bound is a mating move, whatever the
    // moves before it scored. Alpha stays: all moves share one window.
    if (value > alpha) {
      appendMatingMove(list, scored);
    }
    if (value >= best) {
      best = value;
      // The line and the best move change together: once a mating move is
      // known, only a mating move replaces its line.
      const bool noMateKnown = getShortMove(context->bestMove) == NO_MOVE;
      if (value > alpha || noMateKnown) {
        context->pv.score = value;
        appendToPrincipalVariation(&childPv, scored, &context->pv);
      }
      if (value > alpha) {
        context->bestMove = scored;
        if (context->searchEventHandler != nullptr) {
          context->searchEventHandler(SEARCH_EVENT_NEW_BEST_MOVE, context);
        }
      }
    }
  }

  if (best == VALUE_MATED) {
    best = inCheck ? VALUE_MATED : context->drawValue[position->activeColor];
  }
  return best;
}

void searchForMate(SearchContext* context, MovePicker* list, int n) {
  if (n < MIN_MATE_MOVES) {
    n = MIN_MATE_MOVES;
  }
  if (n > MAX_MATE_MOVES) {
    n = MAX_MATE_MOVES;
  }

  // 1. Clocks. (The shared table was cleared before the threads started.)
  context->startTime = getTimestamp();
  context->startTimeProcess = getProcessTimestamp();
  context->timestamp = context->startTime + 1;

  // 2. The root moves, to learn their number; then the list collects the
  // mating moves. Only thread 0 writes the caller's list.
  MovePicker privateList;
  MovePicker* mates = context->threadNumber == 0 ? list : &privateList;
  generateRootMoves(context, mates);
  context->numberOfRootMoves = mates->numberOfMoves;
  storeShared(context->searchStatus, std::int32_t{SEARCH_STATUS_RUNNING});
  mates->numberOfMoves = 0;

  // 3. Fresh move-ordering values; the count tables are the main search's.
  clearHistoryTable(context);
  // No best move and no line before the first mate; no tablebase probes.
  context->bestMove = NO_MOVE;
  setMoveValue(&context->bestMove, VALUE_MATED);
  context->pv.length = 0;
  context->pv.score = VALUE_MATED;
  context->tbHits = 0;

  // 4. The iterations.
  for (int i = 1; i <= n; i++) {
    if (mateSearchMustStop(context)) {
      break;
    }
    context->iteration = 2 * i - 1;
    context->selDepth = 2 * i - 1;
    searchMateRoot(context, MATE_SCORE - 2 * i, MATE_SCORE + 1 - 2 * i, 2 * i - 1, mates);
  }

  // The end.
  context->finishTime = getTimestamp();
  storeShared(context->searchStatus, std::int32_t{SEARCH_STATUS_STOPPED});
  context->finishTimeProcess = getProcessTimestamp();
  if (context->searchEventHandler != nullptr) {
    context->searchEventHandler(SEARCH_EVENT_FINISHED, context);
  }
}
