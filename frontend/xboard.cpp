#include "frontend/xboard.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// The longest command line taken (the line feed not counted). Far beyond
// any real command: a game of several thousand moves fits many times over.
// A longer line is refused whole.
constexpr std::size_t MAX_COMMAND_LINE_LENGTH = std::size_t{1} << 20;
// The command words are short: a longer first word matches none of them.
constexpr std::size_t COMMAND_WORD_SIZE = 16;
// A move token of five characters ("e7e8q") and its NUL.
constexpr std::size_t MOVE_TOKEN_SIZE = 6;
constexpr std::int32_t MAX_SEARCH_DEPTH = 64;
constexpr std::int32_t DEFAULT_CLOCK_TIME = 1000;
constexpr std::int32_t DEFAULT_MOVE_TIME = 5000;
constexpr const char* ENGINE_NAME = "Ombrelisk";
constexpr const char* ENGINE_VERSION = "1.3.6 rev.328 Linux ZK";
constexpr const char* ENGINE_AUTHOR = "Velmarth";

// The first word of a line: up to the first white space outside braces.
// A word too long for the buffer is given as the empty word, which matches
// no command.
void getCommandWord(const char* line, char* word) {
  bool insideBraces = false;
  std::size_t length = 0;
  for (const char* p = line; *p != '\0'; p++) {
    if (*p == '{') {
      insideBraces = true;
    } else if (*p == '}') {
      insideBraces = false;
    } else if (!insideBraces && isWhitespace(*p)) {
      break;
    }
    if (length == COMMAND_WORD_SIZE - 1) {
      word[0] = '\0';
      return;
    }
    word[length++] = *p;
  }
  word[length] = '\0';
  trimString(word);
}

enum class LineStatus { COMPLETE, TOO_LONG, END_OF_INPUT };

// Reads one line of standard input, without its line feed, into the
// buffer, which grows as a line needs it and keeps its size for the lines
// after it (so the loop allocates only when a line is longer than all
// before it). A line longer than MAX_COMMAND_LINE_LENGTH is read to its end
// and dropped; the buffer then holds its first MAX_COMMAND_LINE_LENGTH
// characters. The text is NUL-terminated in every case.
LineStatus readCommandLine(std::vector<char>* buffer) {
  std::size_t length = 0;
  bool tooLong = false;
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') {
    if (length == MAX_COMMAND_LINE_LENGTH) {
      tooLong = true;
      continue;
    }
    if (length + 1 >= buffer->size()) {
      buffer->resize(std::min(std::max<std::size_t>(2 * buffer->size(), 256), MAX_COMMAND_LINE_LENGTH + 1));
    }
    (*buffer)[length++] = static_cast<char>(c);
  }
  if (buffer->empty()) {
    buffer->resize(1);
  }
  (*buffer)[length] = '\0';
  if (c == EOF && length == 0 && !tooLong) {
    return LineStatus::END_OF_INPUT;
  }
  return tooLong ? LineStatus::TOO_LONG : LineStatus::COMPLETE;
}

void copyText(char* buffer, std::size_t bufferSize, const char* first, std::size_t length) {
  if (length > bufferSize - 1) {
    length = bufferSize - 1;
  }
  std::memcpy(buffer, first, length);
  buffer[length] = '\0';
}

// The node count after "nodes", read in 64 bits: at least 1. Read in
// place, so that no token buffer cuts its digits.
std::uint64_t getNodeParameter(const char* line) {
  const char* p = findWord(line, "nodes") + 5;
  while (*p != '\0' && isWhitespace(*p)) {
    p++;
  }
  if (*p == '-') {
    return 1;
  }
  if (*p == '+') {
    p++;
  }
  std::uint64_t nodes = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    const std::uint64_t digit = static_cast<std::uint64_t>(*p - '0');
    nodes = nodes > (UINT64_MAX - digit) / 10 ? UINT64_MAX : nodes * 10 + digit;
  }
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

// A "position" that cannot be played from: no game, and every "go" answers
// "bestmove 0000" until the next position that is accepted.
void refusePosition() {
  resetGame(&uciGame);
  positionRejected = 1;
}

// The next white-space separated token of a move list: its first character
// and its length (0 at the end of the text), whatever that length is.
const char* getNextTokenSpan(const char* text, std::size_t* length) {
  while (*text != '\0' && isWhitespace(*text)) {
    text++;
  }
  const char* end = text;
  while (*end != '\0' && !isWhitespace(*end)) {
    end++;
  }
  *length = static_cast<std::size_t>(end - text);
  return text;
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
    while (first < last && isWhitespace(*first)) {
      first++;
    }
    while (last > first && isWhitespace(last[-1])) {
      last--;
    }
    // A FEN text is far shorter than the record's field: a longer one is
    // refused whole, never read cut short (a cut text could still read as
    // some other position).
    const std::size_t length = static_cast<std::size_t>(last - first);
    if (length > sizeof(uciGame.fen) - 1) {
      sendLine("info string Position refused: a FEN text of %zu characters is no legal FEN position; no search "
               "until the next position",
               length);
      refusePosition();
      return;
    }
    copyText(uciGame.fen, sizeof(uciGame.fen), first, length);
    std::strcpy(uciGame.setUp, "1");
    Position check;
    if (readFen(uciGame.fen, &check) != 0) {
      sendLine("info string Position refused: '%s' is not a legal FEN position; no search until the next position",
               uciGame.fen);
      refusePosition();
      return;
    }
  }
  if (movesWord == nullptr) {
    return;
  }
  // The tokens are walked in the line itself: only a token of a move's
  // length is copied, so no token is ever cut into something else.
  std::int32_t count = 0;
  const char* rest = movesWord + 5;
  for (;;) {
    std::size_t length = 0;
    const char* token = getNextTokenSpan(rest, &length);
    if (length == 0) {
      break;
    }
    rest = token + length;
    if (length >= MOVE_TOKEN_SIZE) {
      break;  // longer than any move
    }
    char text[MOVE_TOKEN_SIZE];
    copyText(text, sizeof(text), token, length);
    const Move move = parseUciMove(text);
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

// The limits of the search from the parameters of "go". Every limit that
// the line names applies, and the search ends at the first one reached: a
// depth, a node count, a mate length, a move time, the clock of the side to
// move. "infinite" takes every time limit away; "ponder" keeps them, and
// the search leaves them aside only while it ponders. A line that names no
// limit at all searches on the clocks, with 1000 ms for a clock not given.
void setSearchLimits(const char* line, std::int32_t moveNumber) {
  uciSearchContext.iterationLimit = 0;
  uciSearchContext.nodeLimit = 0;
  const bool depthGiven = findWord(line, "depth") != nullptr;
  const bool nodesGiven = findWord(line, "nodes") != nullptr;
  const bool mateGiven = findWord(line, "mate") != nullptr;
  const bool moveTimeGiven = findWord(line, "movetime") != nullptr;
  const bool infinite = findWord(line, "infinite") != nullptr;
  const bool ownClockGiven = findWord(line, uciState.colorToMove == WHITE ? "wtime" : "btime") != nullptr;

  if (depthGiven) {
    const std::int32_t depth = getIntParameter(line, "depth", MAX_SEARCH_DEPTH);
    uciSearchContext.iterationLimit = depth < 1 ? 1 : depth > MAX_SEARCH_DEPTH ? MAX_SEARCH_DEPTH : depth;
  }
  if (nodesGiven) {
    // Every thread counts its own nodes: each gets its share of the total.
    const std::uint64_t threads = static_cast<std::uint64_t>(numberOfThreads.load());
    const std::uint64_t share = getNodeParameter(line) / (threads > 0 ? threads : 1);
    uciSearchContext.nodeLimit = share > 0 ? share : 1;
  }
  if (mateGiven) {
    uciSearchRequest.kind = SEARCH_KIND_MATE;
    const std::int32_t moves = getIntParameter(line, "mate", 1);
    uciSearchRequest.mateMoves = moves < MIN_MATE_MOVES ? MIN_MATE_MOVES : moves > MAX_MATE_MOVES ? MAX_MATE_MOVES : moves;
  }

  const bool otherLimitGiven = depthGiven || nodesGiven || mateGiven || moveTimeGiven;
  const bool useMoveTime = !infinite && moveTimeGiven;
  const bool useClock = !infinite && (ownClockGiven || !otherLimitGiven);
  TimeBudget budget{0, 0};  // 0: no limit
  if (useMoveTime) {
    const std::int32_t moveTime = getIntParameter(line, "movetime", DEFAULT_MOVE_TIME);
    ClockState fixed{0, moveTime, moveNumber - 1, -1};
    budget = getTimeBudget(&fixed);
    if (!useClock) {
      for (ClockState& clock : uciState.clock) {
        clock.timeLeft = -1;
        clock.increment = moveTime;
      }
    }
  }
  if (useClock) {
    // A clock at or below zero is a real clock with no time left (not the
    // fixed move time that a negative time left marks inside the record).
    const auto timeLeft = [line](const char* word) {
      const std::int32_t value = getIntParameter(line, word, DEFAULT_CLOCK_TIME);
      return value > 0 ? value : 0;
    };
    const std::int32_t movesToGo = getIntParameter(line, "movestogo", 0);
    uciState.clock[WHITE].timeLeft = timeLeft("wtime");
    uciState.clock[WHITE].increment = getIntParameter(line, "winc", 0);
    uciState.clock[BLACK].timeLeft = timeLeft("btime");
    uciState.clock[BLACK].increment = getIntParameter(line, "binc", 0);
    for (ClockState& clock : uciState.clock) {
      setClockMoveCounts(&clock, movesToGo, moveNumber);
    }
    const TimeBudget clockBudget = getTimeBudget(&uciState.clock[uciState.colorToMove]);
    if (useMoveTime) {
      budget.timeTarget = std::min(budget.timeTarget, clockBudget.timeTarget);
      budget.timeLimit = std::min(budget.timeLimit, clockBudget.timeLimit);
    } else {
      budget = clockBudget;
    }
  }
  uciState.timeMode = useMoveTime || useClock ? TIME_MODE_TIMED : TIME_MODE_UNLIMITED;
  uciSearchContext.timeTarget = budget.timeTarget;
  uciSearchContext.timeLimit = budget.timeLimit;
  // No time to think (a clock at or below the transmission margin, a move
  // time of 0): the move of the first iteration, which always runs to its
  // end, without waiting for the clock check of the nodes. A ponder search
  // keeps going: its clock only starts with "ponderhit".
  if (uciState.timeMode == TIME_MODE_TIMED && budget.timeLimit <= 1 && findWord(line, "ponder") == nullptr) {
    uciSearchContext.iterationLimit = 1;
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
  setSearchLimits(line, uciSearchContext.position.moveNumber);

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
  char word[COMMAND_WORD_SIZE];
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

namespace {

// A line beyond the longest command is refused whole: none of it is run.
// A refused "position" leaves no position to search, like a refused FEN.
void refuseLongLine(char* start) {
  trimString(start);
  char word[COMMAND_WORD_SIZE];
  getCommandWord(start, word);
  if (std::strcmp(word, "position") == 0) {
    sendLine("info string Position refused: the line is longer than %zu characters; no search until the next "
             "position",
             MAX_COMMAND_LINE_LENGTH);
    refusePosition();
  } else {
    sendLine("info string Command refused: the line is longer than %zu characters", MAX_COMMAND_LINE_LENGTH);
  }
}

}  // namespace

void runUciLoop() {
  // Grown by the longest line so far and reused for every line after it.
  static std::vector<char> line;
  for (;;) {
    const LineStatus status = readCommandLine(&line);
    if (status == LineStatus::END_OF_INPUT) {
      break;
    }
    lockOutput();
    if (status == LineStatus::TOO_LONG) {
      refuseLongLine(line.data());
      unlockOutput();
      continue;
    }
    trimString(line.data());
    const bool goOn = handleUciCommand(line.data());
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
