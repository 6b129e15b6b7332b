// Iterative deepening at the root: the sorted list of legal root moves is
// searched one ply deeper per iteration, the first move inside an
// aspiration window around the last iteration's score, the others with a
// null window first; after every iteration the clock and the stability of
// the score decide whether to go on.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "core/history.h"
#include "core/io.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/movegeneration.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/kingsafety.h"
#include "evaluation/pawns.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/searchcontext.h"

namespace {

constexpr int MAX_ITERATION = 64;
// A score this far below the last iteration's counts as falling.
constexpr int FAILING_LOW_MARGIN = 50;
// The first move is an easy move when it beats the second by more than this
// after the first iteration.
constexpr int EASY_MOVE_MARGIN = 150;
// Scores that stay within a range narrower than this count as stable.
constexpr int STABLE_SPREAD = 50;

inline bool searchIsRunning(SearchContext* context) {
  return loadShared(context->searchStatus) == SEARCH_STATUS_RUNNING;
}

inline void raiseEvent(SearchContext* context, int event) {
  if (context->searchEventHandler != nullptr) {
    context->searchEventHandler(event, context);
  }
}

// What the root keeps from one iteration to the next.
struct RootState {
  // Iterations in a row whose best move was one of the solutions; another best move sets it back
  // to 0.
  int solvedIterations;
  // The node count written back to the context at the end. With solutions it is the count at which
  // the current run of solved iterations began, otherwise the count after the last iteration.
  std::uint64_t savedNodeCount;
  int minBest;
  int maxBest;
};

}  // namespace

// The half width grows by 10 with each failure, and from the fifth failure on the window is fully
// open, so the repeated searches come to an end. A centre of 100 gives 80 to 120 at first and 60
// to 140 after two failures. The low side never goes below alpha, and the window is not empty as
// long as the centre is not below alpha.
AspirationWindow getAspirationWindow(int centre, int alpha, int failures) {
  if (failures >= 5) {
    return {VALUE_MATED, -VALUE_MATED};
  }
  const int width = 20 + 10 * failures;
  return {std::max(centre - width, alpha), std::min(centre + width, -VALUE_MATED)};
}

// The elapsed time at which no further iteration is begun. The order of the tests matters: a
// falling score is looked at before stability, so a small spread cannot shorten the time of a
// search in trouble. A target of 3200 becomes 200 for a single root move, 12800 for a falling
// score, 1600 for a stable one and 800 for an easy move.
std::int64_t getIterationTimeTarget(const IterationTimeInput* input) {
  const std::int64_t target = input->timeTarget;
  if (input->numberOfRootMoves == 1) {
    return target / 16;
  }
  if (input->score < input->previousIterationValue - FAILING_LOW_MARGIN) {
    return 4 * target;
  }
  if (!input->bestMoveChange && (input->score >= input->highMark || input->spread < STABLE_SPREAD)) {
    // A small spread alone earns only the half; the quarter also needs a score that has reached
    // the high mark.
    return input->easyMove && input->score >= input->highMark ? target / 4 : target / 2;
  }
  return target;
}

// A score of 29997 is a mate three plies from the root, so it counts as proven from iteration 3
// on; before that a deeper iteration may still change it.
bool mateIsProvenInIteration(int score, int iteration) {
  return score <= iteration + VALUE_MATED || score >= -VALUE_MATED - iteration;
}

// Fills list with the legal moves, sorted by the values the picker gave them. The list is then
// used as a plain array, so its killer and history pointers stay null; the moves are drawn from a
// local picker. The killers of the current ply are cleared on the way.
void generateRootMoves(SearchContext* context, MovePicker* list) {
  list->numberOfMoves = 0;
  list->nextMove = 0;
  list->position = &context->position;
  list->killerSlots = nullptr;
  list->historyValue = nullptr;
  Move* killers = context->plyInfo[context->ply].killerMove;
  killers[0] = NO_MOVE;
  killers[1] = NO_MOVE;
  MovePicker picker;
  // The full-width program also when in check: every pseudo-legal move comes
  // out, and the legality test keeps the evasions.
  initMovePicker(&picker, &context->position, killers, context->historyValue, NO_MOVE, 0);
  Move move;
  while ((move = getNextMove(&picker)) != NO_MOVE) {
    if (moveIsLegal(&context->position, move) != 0 && list->numberOfMoves < MAX_MOVES) {
      list->moves[list->numberOfMoves++] = move;
    }
  }
  sortMoveList(list);
}

// Makes the move the answer of the search so far. Once the search has stopped nothing is taken
// over, because an interrupted node returns 0, which is no score. The value is written into the
// move before the copy to bestMove, since searchIteratively reads the iteration's score back from
// there.
void registerBestRootMove(SearchContext* context, Move* move, int score, const PrincipalVariation* childLine) {
  if (!searchIsRunning(context)) {
    return;
  }
  setMoveValue(move, score);
  context->pv.score = score;
  if (context->searchEventHandler != nullptr) {
    appendToPrincipalVariation(childLine, *move, &context->pv);
  }
  context->bestMove = *move;
  // From the fifth iteration on, a best move other than the first of the list ends the easy-move
  // status and keeps the time target from being cut for stability.
  if (context->iteration > 4 && context->currentMoveNumber > 1) {
    context->easyMove = 0;
    context->bestMoveChange = 1;
  }
  raiseEvent(context, SEARCH_EVENT_NEW_BEST_MOVE);
}

// Searches the move just made until its value falls inside the window, centring each new window on
// the value that missed the last one. With a previous value of 30 the window is 10 to 50; a result
// of 60 is registered at once as a new best move and the next window is 30 to 90. After a stop the
// nodes return 0, which a window around 0 accepts, so the loop still ends.
int searchWithAspiration(SearchContext* context, PrincipalVariation* childLine, Move* move, int alpha, int depth,
                         int previousValue) {
  AspirationWindow window = getAspirationWindow(previousValue, alpha, 0);
  int failures = 0;
  for (;;) {
    const int result =
        -searchNode(context, -window.high, -window.low, 1, depth - 2, true, false, childLine, NO_MOVE);
    if (result <= alpha) {
      // Below every real score, so the caller's comparison with its best value rejects the move.
      return VALUE_MATED;
    }
    if (result >= window.high) {
      registerBestRootMove(context, move, result, childLine);
    } else if (result > window.low) {
      return result;
    }
    failures++;
    window = getAspirationWindow(result, alpha, failures);
  }
}

// Runs the whole search for the context's position and returns the best move with its score in the
// value bits. When solutions is given, the search may end early once its best move has been among
// them for long enough. Without a legal move the result has no move, only the value VALUE_MATED.
Move searchIteratively(SearchContext* context, const MovePicker* solutions) {
  // A new game: the tables of the old one go.
  if (newGameFlag.exchange(0) != 0) {
    clearTranspositionTable(context->transpositionTable);
    clearPawnHashTable(context->pawnHashTable);
    clearKingPawnHashTable(context->kingPawnHashTable);
  }
  for (int i = 0; i < HISTORY_SIZE; i++) {
    context->historyValue[i] = 0;
    context->historyTryCount[i] = 1;
    context->historyHitCount[i] = 1;
  }
  context->startTime = getTimestamp();
  context->startTimeProcess = getProcessTimestamp();
  context->timestamp = context->startTime + 1;
  // As low as a score can be, so nothing in the first iteration counts as falling.
  context->previousIterationValue = VALUE_MATED;
  context->tbHits = 0;
  context->infoLineCount = 0;
  context->easyMove = 0;
  storeShared(context->readyToStop, std::uint8_t{0});
  context->pv.length = 0;
  context->pv.score = VALUE_MATED;

  MovePicker rootList;
  generateRootMoves(context, &rootList);
  savePlyState(context);
  context->numberOfRootMoves = rootList.numberOfMoves;
  context->bestMove = NO_MOVE;
  setMoveValue(&context->bestMove, VALUE_MATED);

  // The minimum starts at the top and the maximum at the bottom, so the first score recorded sets
  // both.
  RootState state{0, 0, -VALUE_MATED, VALUE_MATED};
  PrincipalVariation childLine;
  childLine.length = 0;
  PlyInfo* rootInfo = &context->plyInfo[0];

  for (int iteration = 1; iteration <= MAX_ITERATION; iteration++) {
    context->bestMoveChange = 0;
    context->iteration = iteration;
    int rootAlpha = VALUE_MATED;
    int best = VALUE_MATED;
    for (int i = 0; i < rootList.numberOfMoves; i++) {
      // Placeholders below every real score, falling with the index. Moves that get no value in
      // this iteration therefore keep their order behind those that do: values of 20, none and 35
      // sort the third move first, then the first, then the second.
      setMoveValue(&rootList.moves[i], VALUE_MATED - 1 - i);
    }
    storeShared(context->failingLow, std::uint8_t{0});
    context->selDepth = iteration;

    rootInfo->staticValueAvailable = 0;
    rootInfo->quietMove = 0;
    EvaluationInfo evaluationInfo;
    rootInfo->staticValue = evaluatePosition(&context->position, &evaluationInfo, context->pawnHashTable,
                                             context->kingPawnHashTable);
    rootInfo->staticValueAvailable = 1;

    context->currentMoveNumber = 1;
    for (int i = 0; i < rootList.numberOfMoves; i++) {
      Move* move = &rootList.moves[i];
      context->currentMove = *move;
      // Computed from the position, so it has to come before the move is made.
      rootInfo->historyIndex = getHistoryIndex(*move, &context->position);
      makeMoveFast(context, *move);
      raiseEvent(context, SEARCH_EVENT_CURRENT_MOVE);
      // Two half plies per iteration, of which the move itself uses two. In the first iteration a
      // quiet reply position thus goes straight to the quiescence search, while a check gets a
      // full node.
      int depth = 2 * iteration;
      if (activeKingIsSafe(&context->position) == 0) {
        rootInfo->currentMoveGivesCheck = 1;
        depth += 2;
      } else {
        rootInfo->currentMoveGivesCheck = 0;
      }

      const int previousValue = context->previousIterationValue;
      int value;
      if (iteration == 1) {
        // Alpha stays at VALUE_MATED throughout the first iteration, so every move gets a score of
        // its own for the sorting and the easy-move test.
        value = -searchNode(context, VALUE_MATED, -rootAlpha, 1, depth - 2, true, false, &childLine, NO_MOVE);
        if (value < previousValue - FAILING_LOW_MARGIN) {
          storeShared(context->failingLow, std::uint8_t{1});
        }
      } else if (best == VALUE_MATED) {
        value = searchWithAspiration(context, &childLine, move, rootAlpha, depth, previousValue);
        if (value < previousValue - FAILING_LOW_MARGIN) {
          storeShared(context->failingLow, std::uint8_t{1});
        }
      } else {
        value = -searchNode(context, -rootAlpha - 1, -rootAlpha, 1, depth - 2, false, false, &childLine, NO_MOVE);
        if (value > rootAlpha) {
          storeShared(context->failingLow, std::uint8_t{1});
          // The same null window again, but as a PV node, which uses no null move, futility,
          // move-count pruning or table cut-off. Only a move that still beats alpha gets an
          // aspiration window, centred on its new value.
          value = -searchNode(context, -rootAlpha - 1, -rootAlpha, 1, depth - 2, true, false, &childLine, NO_MOVE);
          if (value > rootAlpha) {
            value = searchWithAspiration(context, &childLine, move, rootAlpha, depth, value);
          }
        }
      }
      unmakeLastMove(context);

      // The value of an interrupted search is dropped. The first iteration still runs to the end
      // of the list.
      if (!searchIsRunning(context) && iteration > 1) {
        break;
      }
      // Later on, a move that does not beat the best has only an upper bound from its null window,
      // so it keeps its placeholder.
      if (value > best || iteration == 1) {
        setMoveValue(move, value);
      }
      if (value > best) {
        best = value;
        if (iteration > 1) {
          rootAlpha = value;
        }
        registerBestRootMove(context, move, value, &childLine);
      }
      const bool falling = best < context->previousIterationValue - FAILING_LOW_MARGIN;
      storeShared(context->failingLow, static_cast<std::uint8_t>(falling ? 1 : 0));
      context->currentMoveNumber++;
    }

    sortMoveList(&rootList);
    if (iteration == 1) {
      context->easyMove = rootList.numberOfMoves < 2 || getSignedMoveValue(rootList.moves[0]) >
                                                            getSignedMoveValue(rootList.moves[1]) + EASY_MOVE_MARGIN
                              ? 1
                              : 0;
    }

    // Time management.
    const std::int64_t timeTarget = context->timeTarget;
    const std::int64_t now = getTimestamp();
    const std::int64_t elapsed = now - context->startTime;
    const int score = getSignedMoveValue(context->bestMove);
    if (elapsed >= timeTarget / 32) {
      state.minBest = std::min(state.minBest, score);
      state.maxBest = std::max(state.maxBest, score);
    }
    const int lastSearchValue = context->previousSearchValue;
    const int lastIterationValue = context->previousIterationValue;
    // With a previous search value of 30 and scores between 20 and 55 the spread is 35, which is
    // stable. Before any score has been recorded it is 0.
    const int spread =
        std::max(lastSearchValue, state.maxBest) - std::min(lastSearchValue, state.minBest);
    const int highMark = std::max(lastIterationValue, lastSearchValue);
    // Replaced only now, because the falling test and the high mark need the value of the
    // iteration before.
    context->previousIterationValue = score;

    if (solutions != nullptr) {
      if (listContainsMove(solutions, context->bestMove) != 0) {
        state.solvedIterations++;
        if (state.solvedIterations == 1) {
          state.savedNodeCount = loadShared(context->nodeCount);
        }
      } else {
        state.solvedIterations = 0;
        state.savedNodeCount = loadShared(context->nodeCount);
      }
    } else {
      state.savedNodeCount = loadShared(context->nodeCount);
    }

    if (context->numberOfRootMoves != 1 && score < lastIterationValue - FAILING_LOW_MARGIN &&
        elapsed >= timeTarget / 32) {
      context->easyMove = 0;
    }
    const IterationTimeInput timeInput{timeTarget,
                                       context->numberOfRootMoves,
                                       score,
                                       lastIterationValue,
                                       highMark,
                                       spread,
                                       context->bestMoveChange != 0,
                                       context->easyMove != 0};
    const std::int64_t iterationTarget = getIterationTimeTarget(&timeInput);

    if (!searchIsRunning(context)) {
      break;
    }
    // Without a time limit the clock never ends the deepening here. While pondering, reaching the
    // target only sets readyToStop and the iterations go on.
    if (context->timeLimit != 0 && elapsed >= iterationTarget) {
      if (loadShared(context->pondering) == 0) {
        break;
      }
      storeShared(context->readyToStop, std::uint8_t{1});
    }
    if (mateIsProvenInIteration(score, iteration) || iteration == MAX_ITERATION) {
      break;
    }
    // One solved iteration is enough with a score above 20000; otherwise it takes two in a row,
    // with a score of at least 25 or 3000 timestamp units gone.
    if (solutions != nullptr &&
        ((state.solvedIterations >= 1 && score > 20000) ||
         (state.solvedIterations >= 2 && (score >= 25 || getTimestamp() - context->startTime >= 3000)))) {
      break;
    }
    if ((context->iterationLimit != 0 && iteration >= context->iterationLimit) ||
        (context->nodeLimit != 0 && loadShared(context->nodeCount) >= context->nodeLimit)) {
      break;
    }
  }

  // A root with legal moves always answers one: when the search stopped
  // before any move was registered, the first of the sorted list stands.
  if (getShortMove(context->bestMove) == NO_MOVE && rootList.numberOfMoves > 0) {
    context->bestMove = rootList.moves[0];
    context->pv.move[0] = static_cast<std::uint16_t>(getShortMove(rootList.moves[0]));
    context->pv.length = 1;
    context->pv.score = getSignedMoveValue(rootList.moves[0]);
  }

  storeShared(context->readyToStop, std::uint8_t{1});
  storeShared(context->searchStatus, std::int32_t{SEARCH_STATUS_STOPPED});
  advanceTranspositionTableDate(context->transpositionTable);
  context->finishTime = getTimestamp();
  context->finishTimeProcess = getProcessTimestamp();
  raiseEvent(context, SEARCH_EVENT_FINISHED);
  // Comes after the finished event, so the handler still sees the full count.
  storeShared(context->nodeCount, state.savedNodeCount);
  return context->bestMove;
}
