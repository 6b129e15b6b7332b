#include "frontend/searchevents.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/history.h"
#include "core/io.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/movegeneration.h"
#include "frontend/ucistate.h"
#include "frontend/xboard.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/searchcontext.h"

std::mutex outputMutex;
std::uint8_t holdReportUntilStop = 0;

namespace {

constexpr int MATE_SCORE_LIMIT = 29500;
constexpr int PV_MOVES_SHOWN = 8;
constexpr std::int64_t PV_INFO_DELAY = 250;        // ms before an unforced PV line
constexpr std::int64_t CURRENT_MOVE_DELAY = 500;   // ms before current-move lines
constexpr std::size_t PV_TEXT_SIZE = PV_MOVES_SHOWN * UCI_MOVE_TEXT_SIZE + 1;

// Scratch records of the final report. Only the holder of outputMutex uses
// them (the handler on thread 0, or the UCI loop once thread 0 has ended).
SearchContext scratchContext;
MovePicker scratchRootList;
// An empty history: the root order of a search that starts afresh.
std::uint16_t emptyHistory[HISTORY_SIZE];

// Milliseconds since the search started: the last clock reading of the
// search, or the end of the search once it has ended.
std::int64_t getElapsedTime(const SearchContext* context) {
  const std::int64_t last = context->finishTime > context->timestamp ? context->finishTime : context->timestamp;
  return last - context->startTime;
}

void getPvText(const PrincipalVariation* pv, char* buffer) {
  buffer[0] = '\0';
  const int length = pv->length < PV_MOVES_SHOWN ? pv->length : PV_MOVES_SHOWN;
  std::size_t used = 0;
  for (int i = 0; i < length; i++) {
    const Move move = pv->move[i];
    if (move == NO_MOVE) {
      break;
    }
    if (i > 0) {
      buffer[used++] = ' ';
    }
    getUciMoveText(move, buffer + used);
    used += std::strlen(buffer + used);
  }
  buffer[used] = '\0';
}

void sendPvLine(SearchContext* context, const PrincipalVariation* pv, int score) {
  char pvText[PV_TEXT_SIZE];
  char scoreText[SCORE_TEXT_SIZE];
  getPvText(pv, pvText);
  getScoreText(score, scoreText);
  // The line last: a reader takes every token after "pv" as a move.
  sendLine("info depth %d seldepth %d time %" PRId64 " nodes %" PRIu64 " score %s tbhits %" PRIu64 " pv %s",
           context->iteration, context->selDepth, getElapsedTime(context), loadShared(context->nodeCount),
           scoreText, context->tbHits, pvText);
  context->infoLineCount++;
}

void sendCurrentMoveLine(const SearchContext* context) {
  if (getElapsedTime(context) < CURRENT_MOVE_DELAY) {
    return;
  }
  char moveText[UCI_MOVE_TEXT_SIZE];
  getUciMoveText(context->currentMove, moveText);
  sendLine("info depth %d seldepth %d currmove %s currmovenumber %d", context->iteration, context->selDepth,
           moveText, context->currentMoveNumber);
}

void sendStatusLine(const SearchContext* context) {
  const std::int64_t elapsed = getElapsedTime(context);
  const std::uint64_t nodes = getTotalNodeCount();
  const double seconds = static_cast<double>(elapsed) / 1000.0;
  const double nodesPerSecond = static_cast<double>(nodes) / (seconds > 0.001 ? seconds : 0.001);
  double hashFull = 0.0;
  const TranspositionTable* table = context->transpositionTable;
  if (table != nullptr) {
    const std::uint64_t entries = loadShared(table->entryCount);
    const std::uint64_t used = loadShared(table->usedEntryCount);
    if (entries > 0) {
      hashFull = static_cast<double>(used) * 1000.0 / static_cast<double>(entries);
    }
  }
  // Stores into entries of an older date count as well, so the count can
  // pass the table's size.
  if (hashFull > 1000.0) {
    hashFull = 1000.0;
  }
  sendLine("info time %" PRId64 " nodes %" PRIu64 " nps %.0f hashfull %.0f tbhits %" PRIu64, elapsed, nodes,
           nodesPerSecond, hashFull, context->tbHits);
}

// The first legal move of the root in the order a fresh search gives it, or
// NO_MOVE when the root has none.
Move getFirstRootMove(const Position* root) {
  setContextPosition(&scratchContext, root);
  scratchContext.historyValue = emptyHistory;
  generateRootMoves(&scratchContext, &scratchRootList);
  return scratchRootList.numberOfMoves > 0 ? getShortMove(scratchRootList.moves[0]) : NO_MOVE;
}

}  // namespace

void lockOutput() { outputMutex.lock(); }

void unlockOutput() { outputMutex.unlock(); }

void sendLine(const char* format, ...) {
  char buffer[OUTPUT_LINE_SIZE];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  va_end(arguments);
  if (length < 0) {
    return;
  }
  std::fputs(buffer, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void getUciMoveText(Move move, char* buffer) {
  static constexpr char PROMOTION_LETTER[16] = {0, 0, 0, 0, 0, 0, 'r', 'r', 'n', 'n', 'b', 'b', 0, 0, 'q', 'q'};
  const int from = getFromSquare(move);
  const int to = getToSquare(move);
  buffer[0] = static_cast<char>('a' + file(from));
  buffer[1] = static_cast<char>('1' + rank(from));
  buffer[2] = static_cast<char>('a' + file(to));
  buffer[3] = static_cast<char>('1' + rank(to));
  buffer[4] = PROMOTION_LETTER[getNewPiece(move)];
  buffer[5] = '\0';
}

void getScoreText(int score, char* buffer) {
  if (score > MATE_SCORE_LIMIT) {
    std::snprintf(buffer, SCORE_TEXT_SIZE, "mate %d", (30001 - score) / 2);
  } else if (score < -MATE_SCORE_LIMIT) {
    std::snprintf(buffer, SCORE_TEXT_SIZE, "mate -%d", (score + 30000) / 2);
  } else {
    std::snprintf(buffer, SCORE_TEXT_SIZE, "cp %d", score);
  }
}

void sendPvInfo(SearchContext* context, bool force) {
  if (force || getElapsedTime(context) >= PV_INFO_DELAY) {
    sendPvLine(context, &context->pv, context->pv.score);
  }
}

void sendBestMove(SearchContext* context) {
  const Position* root = &context->rootPosition;
  const Move bestMove = context->bestMove;
  if (moveIsLegal(root, bestMove) != 0) {
    sendPvLine(context, &context->pv, context->pv.score);
    uciSearchContext.previousSearchValue = getSignedMoveValue(bestMove);
    // The ponder move is the reply of the line that starts with the best
    // move; a line of another move, or of one move only, has none.
    Move ponderMove = NO_MOVE;
    if (context->pv.length >= 2 && movesAreEqual(context->pv.move[0], bestMove)) {
      ponderMove = context->pv.move[1];
    }
    setContextPosition(&scratchContext, root);
    makeMove(&scratchContext, getShortMove(bestMove));
    char bestText[UCI_MOVE_TEXT_SIZE];
    getUciMoveText(bestMove, bestText);
    if (ponderMove != NO_MOVE && moveIsLegal(&scratchContext.position, ponderMove) != 0) {
      char ponderText[UCI_MOVE_TEXT_SIZE];
      getUciMoveText(ponderMove, ponderText);
      uciState.ponderMove = ponderMove;
      sendLine("bestmove %s ponder %s", bestText, ponderText);
    } else {
      uciState.ponderMove = NO_MOVE;
      sendLine("bestmove %s", bestText);
    }
  } else {
    // No best move: a mate search that found no mate answers the first root
    // move; a root without legal moves is mate or stalemate, and the GUI
    // still gets its answer.
    const Move firstMove = getFirstRootMove(root);
    uciState.ponderMove = NO_MOVE;
    if (firstMove != NO_MOVE) {
      // The line shown is the move answered.
      PrincipalVariation line;
      line.move[0] = static_cast<std::uint16_t>(firstMove);
      line.length = 1;
      line.score = context->pv.score;
      sendPvLine(context, &line, line.score);
      char bestText[UCI_MOVE_TEXT_SIZE];
      getUciMoveText(firstMove, bestText);
      sendLine("bestmove %s", bestText);
    } else {
      // Stalemate is a draw, not a mate.
      sendPvLine(context, &context->pv, activeKingIsSafe(root) != 0 ? 0 : VALUE_MATED);
      sendLine("bestmove 0000");
    }
  }
  uciState.bestMoveSent = 1;
}

void handleSearchEvent(int event, SearchContext* context) {
  lockOutput();
  // The search reads the clock only every 65536 nodes; the lines of a new
  // best move or of the next root move show the time of the event itself.
  if (event == SEARCH_EVENT_NEW_BEST_MOVE || event == SEARCH_EVENT_CURRENT_MOVE) {
    context->timestamp = getTimestamp();
  }
  switch (event) {
    case SEARCH_EVENT_FINISHED:
      if (uciState.pondering == 0 && holdReportUntilStop == 0) {
        sendBestMove(context);
      }
      uciState.searching = 0;
      uciState.pondering = 0;
      break;
    case SEARCH_EVENT_PV_INFO:
      sendPvInfo(context, false);
      break;
    case SEARCH_EVENT_NEW_BEST_MOVE:
      sendPvInfo(context, true);
      break;
    case SEARCH_EVENT_CURRENT_MOVE:
      sendCurrentMoveLine(context);
      break;
    case SEARCH_EVENT_STATISTICS:
      sendStatusLine(context);
      sendCurrentMoveLine(context);
      if (context->infoLineCount == 0) {
        sendPvInfo(context, false);
      }
      break;
    default:
      break;
  }
  unlockOutput();
}
