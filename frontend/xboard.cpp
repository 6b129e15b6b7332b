#include "frontend/xboard.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fen.h"
#include "core/io.h"
#include "core/position.h"
#include "core/tools.h"
#include "frontend/searchevents.h"
#include "frontend/timebudget.h"
#include "frontend/ucioptions.h"
#include "frontend/ucistate.h"
#include "search/matesearch.h"
#include "search/searchcontext.h"

GameRecord uciGame;
SearchContext uciSearchContext;
SearchRequest uciSearchRequest;
std::int32_t previousMoveCount = 1000;
std::uint8_t positionRejected = 0;

namespace {

constexpr std::size_t COMMAND_LINE_SIZE = 8192;  // 8191 characters and the NUL
constexpr std::size_t MOVE_TOKEN_SIZE = 16;
constexpr std::size_t NUMBER_TOKEN_SIZE = 32;
constexpr std::int32_t MAX_SEARCH_DEPTH = 64;
constexpr std::int32_t DEFAULT_CLOCK_TIME = 1000;
constexpr std::int32_t DEFAULT_MOVE_TIME = 5000;
constexpr const char* ENGINE_NAME = "Ombrelisk";
constexpr const char* ENGINE_VERSION = "1.3.6 rev.328 Linux ZK";
constexpr const char* ENGINE_AUTHOR = "Velmarth";

// The first word of a line: up to the first white space outside braces.
void getCommandWord(const char* line, char* word) {
  bool insideBraces = false;
  std::size_t length = 0;
  for (const char* p = line; *p != '\0' && length < COMMAND_LINE_SIZE - 1; p++) {
    if (*p == '{') {
      insideBraces = true;
    } else if (*p == '}') {
      insideBraces = false;
    } else if (!insideBraces && isWhitespace(*p)) {
      break;
    }
    word[length++] = *p;
  }
  word[length] = '\0';
  trimString(word);
}

void copyText(char* buffer, std::size_t bufferSize, const char* first, std::size_t length) {
  if (length > bufferSize - 1) {
    length = bufferSize - 1;
  }
  std::memcpy(buffer, first, length);
  buffer[length] = '\0';
}

// The node count after "nodes", read in 64 bits: at least 1.
std::uint64_t getNodeParameter(const char* line) {
  const char* word = findWord(line, "nodes");
  char token[NUMBER_TOKEN_SIZE];
  getNextToken(word + 5, token, sizeof(token));
  if (token[0] == '-') {
    return 1;
  }
  const unsigned long long nodes = std::strtoull(token, nullptr, 10);
  return nodes > 0 ? nodes : 1;
}

void sendEngineIdentity() {
  sendLine("id name %s %s", ENGINE_NAME, ENGINE_VERSION);
  sendLine("id author %s", ENGINE_AUTHOR);
  sendOptionLines();
  sendLine("uciok");
}

void startNewGame() {
  newGameFlag.store(1);
  uciSearchContext.previousSearchValue = 0;
}

void handlePosition(const char* line) {
  resetGame(&uciGame);
  positionRejected = 0;
  const char* fenWord = findWord(line, "fen");
  const char* movesWord = findWord(line, "moves");
  if (fenWord != nullptr) {
    const char* first = fenWord + 3;
    const char* followingMoves = findWord(first, "moves");
    const char* last = followingMoves != nullptr ? followingMoves - 1 : first + std::strlen(first);
    copyText(uciGame.fen, sizeof(uciGame.fen), first, last > first ? static_cast<std::size_t>(last - first) : 0);
    trimString(uciGame.fen);
    std::strcpy(uciGame.setUp, "1");
    Position check;
    if (readFen(uciGame.fen, &check) != 0) {
      sendLine("info string Position refused: '%s' is not a legal FEN position; no search until the next position",
               uciGame.fen);
      resetGame(&uciGame);
      positionRejected = 1;
      return;
    }
  }
  if (movesWord == nullptr) {
    return;
  }
  std::int32_t count = 0;
  char token[MOVE_TOKEN_SIZE];
  const char* rest = movesWord + 5;
  for (;;) {
    rest = getNextToken(rest, token, sizeof(token));
    if (token[0] == '\0') {
      break;
    }
    const Move move = parseUciMove(token);
    if (move == NO_MOVE || appendMoveToGame(&uciGame, move) != 0) {
      break;
    }
    count++;
  }
  if (count < previousMoveCount - 1) {
    logMessage("New game: %d moves after %d.\n", count, previousMoveCount);
    startNewGame();
  }
  previousMoveCount = count;
}

// The search's time values from the clocks and the parameters of "go".
void setTimeMode(const char* line, std::int32_t moveNumber) {
  uciSearchContext.iterationLimit = 0;
  uciSearchContext.nodeLimit = 0;
  const bool depthGiven = findWord(line, "depth") != nullptr;
  const bool nodesGiven = findWord(line, "nodes") != nullptr;
  if (depthGiven || nodesGiven) {
    uciState.timeMode = TIME_MODE_UNLIMITED;
    if (depthGiven) {
      std::int32_t depth = getIntParameter(line, "depth", MAX_SEARCH_DEPTH);
      uciSearchContext.iterationLimit = depth < 1 ? 1 : depth > MAX_SEARCH_DEPTH ? MAX_SEARCH_DEPTH : depth;
    }
    if (nodesGiven) {
      // Every thread counts its own nodes: each gets its share of the total.
      const std::uint64_t threads = static_cast<std::uint64_t>(numberOfThreads.load());
      const std::uint64_t share = getNodeParameter(line) / (threads > 0 ? threads : 1);
      uciSearchContext.nodeLimit = share > 0 ? share : 1;
    }
  } else if (findWord(line, "mate") != nullptr) {
    uciSearchRequest.kind = SEARCH_KIND_MATE;
    const std::int32_t moves = getIntParameter(line, "mate", 1);
    uciSearchRequest.mateMoves = moves < MIN_MATE_MOVES ? MIN_MATE_MOVES : moves > MAX_MATE_MOVES ? MAX_MATE_MOVES : moves;
    uciState.timeMode = TIME_MODE_UNLIMITED;
  } else if (findWord(line, "movetime") != nullptr) {
    uciState.timeMode = TIME_MODE_TIMED;
    const std::int32_t moveTime = getIntParameter(line, "movetime", DEFAULT_MOVE_TIME);
    for (ClockState& clock : uciState.clock) {
      clock.timeLeft = -1;
      clock.increment = moveTime;
    }
  } else if (findWord(line, "infinite") != nullptr) {
    uciState.timeMode = TIME_MODE_UNLIMITED;
  } else {
    uciState.timeMode = TIME_MODE_TIMED;
    const std::int32_t movesToGo = getIntParameter(line, "movestogo", 0);
    uciState.clock[WHITE].timeLeft = getIntParameter(line, "wtime", DEFAULT_CLOCK_TIME);
    uciState.clock[WHITE].increment = getIntParameter(line, "winc", 0);
    uciState.clock[BLACK].timeLeft = getIntParameter(line, "btime", DEFAULT_CLOCK_TIME);
    uciState.clock[BLACK].increment = getIntParameter(line, "binc", 0);
    for (ClockState& clock : uciState.clock) {
      setClockMoveCounts(&clock, movesToGo, moveNumber);
    }
  }

  if (uciState.timeMode == TIME_MODE_UNLIMITED) {
    uciSearchContext.timeTarget = 0;
    uciSearchContext.timeLimit = 0;
  } else {
    ClockState* clock = &uciState.clock[uciState.colorToMove];
    clock->movesPlayed = moveNumber - 1;
    uciSearchContext.timeTarget = scaleTime(getTargetTime(clock));
    uciSearchContext.timeLimit = scaleTime(getMaximumTime(clock));
  }
}

// The result fields of the context that every thread copies: a search
// starts without a best move and without a line.
void clearSearchResult(SearchContext* context) {
  context->bestMove = NO_MOVE;
  setMoveValue(&context->bestMove, VALUE_MATED);
  context->pv.length = 0;
  context->pv.score = VALUE_MATED;
  context->iteration = 0;
  context->selDepth = 0;
  context->infoLineCount = 0;
  context->tbHits = 0;
  context->startTime = 0;
  context->timestamp = 0;
  context->finishTime = 0;
  context->terminate = 0;
  context->readyToStop = 0;
  context->failingLow = 0;
}

void handleGo(const char* line) {
  if (uciState.searching != 0) {
    holdReportUntilStop = 0;
    stopSearch();
  }
  // Thread 0's final event needs the lock: wait without it.
  unlockOutput();
  waitForSearchThreads();
  lockOutput();
  applyHeldBackOptions();
  // A ponder or infinite search that ended by itself still owes its report.
  if (uciState.bestMoveSent == 0) {
    holdReportUntilStop = 0;
    sendBestMove(getMainThreadContext());
  }
  holdReportUntilStop = findWord(line, "infinite") != nullptr ? 1 : 0;

  if (positionRejected != 0 || loadGamePosition(&uciSearchContext, &uciGame) != 0) {
    holdReportUntilStop = 0;
    uciState.pondering = 0;
    uciState.ponderMove = NO_MOVE;
    sendLine("bestmove 0000");
    uciState.bestMoveSent = 1;
    return;
  }
  uciState.searching = 1;
  uciSearchRequest.kind = SEARCH_KIND_NORMAL;
  uciState.colorToMove = uciSearchContext.position.activeColor;
  setTimeMode(line, uciSearchContext.position.moveNumber);

  const std::uint8_t pondering = findWord(line, "ponder") != nullptr ? 1 : 0;
  uciSearchContext.pondering = pondering;
  uciState.pondering = pondering;

  clearSearchResult(&uciSearchContext);
  uciSearchContext.searchEventHandler = handleSearchEvent;
  uciSearchContext.drawValue[WHITE] = 0;
  uciSearchContext.drawValue[BLACK] = 0;
  uciState.bestMoveSent = 0;
  startSearchThreads(&uciSearchRequest);
}

void handleStop() {
  if (uciState.searching != 0) {
    uciState.pondering = 0;
    holdReportUntilStop = 0;
    stopSearch();
  } else if (uciState.bestMoveSent == 0) {
    holdReportUntilStop = 0;
    sendBestMove(getMainThreadContext());
  } else {
    sendLine("readyok");
  }
}

void handlePonderhit() {
  if (uciState.pondering != 0) {
    uciState.pondering = 0;
    SearchContext* main = getMainThreadContext();
    if (loadShared(main->readyToStop) != 0 && loadShared(main->failingLow) == 0) {
      signalTermination();
    } else {
      stopPondering();
    }
  } else if (uciState.searching == 0 && uciState.bestMoveSent == 0 && holdReportUntilStop == 0) {
    // A ponder search that ended by itself: its report is owed now.
    sendBestMove(getMainThreadContext());
  }
  // Otherwise (a search that is not pondering, a report already sent, no
  // search yet) there is nothing to do.
}

}  // namespace

int initializeXboard() {
  for (ClockState& clock : uciState.clock) {
    clock.movesToGo = 0;
    clock.increment = 0;
    clock.movesPlayed = 0;
    clock.timeLeft = 300000;
  }
  uciState.timeMode = TIME_MODE_TIMED;
  uciState.colorToMove = WHITE;
  uciState.searching = 0;
  uciState.pondering = 0;
  uciState.bestMoveSent = 1;
  uciState.ponderMove = NO_MOVE;
  clearGameRecord(&uciGame);
  uciSearchContext.timeLimit = 5000;
  uciSearchContext.pondering = 0;
  uciSearchContext.searchEventHandler = handleSearchEvent;
  uciSearchContext.previousSearchValue = 0;
  uciSearchRequest.kind = SEARCH_KIND_NORMAL;
  uciSearchRequest.context = &uciSearchContext;
  holdReportUntilStop = 0;
  positionRejected = 0;
  return 0;
}

bool handleUciCommand(char* line) {
  char word[COMMAND_LINE_SIZE];
  getCommandWord(line, word);
  if (std::strcmp(word, "uci") == 0) {
    sendEngineIdentity();
  } else if (std::strcmp(word, "isready") == 0) {
    sendLine("readyok");
  } else if (std::strcmp(word, "ucinewgame") == 0) {
    startNewGame();
  } else if (std::strcmp(word, "setoption") == 0) {
    handleSetoption(line);
  } else if (std::strcmp(word, "position") == 0) {
    handlePosition(line);
  } else if (std::strcmp(word, "stop") == 0) {
    handleStop();
  } else if (std::strcmp(word, "ponderhit") == 0) {
    handlePonderhit();
  } else if (std::strcmp(word, "go") == 0) {
    handleGo(line);
  } else if (std::strcmp(word, "quit") == 0) {
    holdReportUntilStop = 0;
    stopSearch();
    return false;
  }
  return true;
}

void runUciLoop() {
  static char line[COMMAND_LINE_SIZE];
  while (std::fgets(line, sizeof(line), stdin) != nullptr) {
    trimString(line);
    lockOutput();
    const bool goOn = handleUciCommand(line);
    unlockOutput();
    if (!goOn) {
      waitForSearchThreads();
      return;
    }
  }
  // End of input: stop the search under the lock, wait without it.
  lockOutput();
  holdReportUntilStop = 0;
  stopSearch();
  unlockOutput();
  waitForSearchThreads();
}
