#include "games/test.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fen.h"
#include "core/io.h"
#include "core/movegeneration.h"
#include "core/position.h"
#include "core/settings.h"
#include "core/tools.h"
#include "core/types.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/kingsafety.h"
#include "games/gamefile.h"
#include "games/gamerecord.h"
#include "games/pgn.h"
#include "games/pgnwriter.h"
#include "search/matesearch.h"
#include "search/searchcontext.h"

namespace {

// Each test may search this long before it counts as not solved.
constexpr std::int64_t TEST_TIME_LIMIT = 60000;

// Above this a side-to-move score is a mate found by the side to move; its
// White's-view counterpart is 1 - score, so that formatValue shows the same
// move count as for the same mate found by White.
constexpr int MATE_REPORT_THRESHOLD = 20000;

// The runner's own records for the run of one suite. The search threads
// copy the context; only the runner (main thread) writes these.
SearchContext testContext;
SearchRequest testRequest;

// The evaluation-only mode evaluates on the runner's own context, which no
// search thread's tables are wired to: it gets tables of its own, allocated
// on first use and kept until the suite has been run.
PawnHashEntry* evaluationPawnTable = nullptr;
KingPawnHashEntry* evaluationKingPawnTable = nullptr;

bool ensureEvaluationTables() {
  if (evaluationPawnTable == nullptr) {
    evaluationPawnTable = allocatePawnHashTable();
  }
  if (evaluationKingPawnTable == nullptr) {
    evaluationKingPawnTable = allocateKingPawnHashTable();
  }
  return evaluationPawnTable != nullptr && evaluationKingPawnTable != nullptr;
}

void releaseEvaluationTables() {
  freePawnHashTable(evaluationPawnTable);
  freeKingPawnHashTable(evaluationKingPawnTable);
  evaluationPawnTable = nullptr;
  evaluationKingPawnTable = nullptr;
}

// The mate length of a White tag holding "[#n" (clamped as the mate search
// clamps it), or 0 when the tag names no mate problem.
int getMateProblemLength(const char* white) {
  const char* marker = std::strstr(white, "[#");
  if (marker == nullptr) {
    return 0;
  }
  // atoi of "999999999999" is undefined; strtol saturates.
  const long moves = std::strtol(marker + 2, nullptr, 10);
  if (moves < MIN_MATE_MOVES) {
    return MIN_MATE_MOVES;
  }
  return moves > MAX_MATE_MOVES ? MAX_MATE_MOVES : static_cast<int>(moves);
}

// A game that loadGame refused: true when it was refused for its FEN tag (a
// non-empty tag that readFen rejects). *mateProblem tells whether its White
// tag names a mate problem.
bool gameHasRejectedFen(GameFile* gameFile, std::uint64_t number, bool* mateProblem) {
  *mateProblem = false;
  char* text = readGameText(gameFile, number);
  if (text == nullptr) {
    return false;
  }
  char fen[GAME_TAG_SIZE];
  char white[GAME_TAG_SIZE];
  getTagValue(text, "FEN", fen);
  getTagValue(text, "White", white);
  std::free(text);
  *mateProblem = std::strstr(white, "[#") != nullptr;
  if (fen[0] == '\0') {
    return false;
  }
  Position position;
  return readFen(fen, &position) != 0;
}

void fillSolutions(const GameRecord* game, MovePicker* solutions) {
  solutions->numberOfMoves = 0;
  for (const MoveNode* node = game->firstMove; node != nullptr && solutions->numberOfMoves < MAX_MOVES;
       node = node->alternative) {
    solutions->moves[solutions->numberOfMoves++] = getMoveOfNode(node);
  }
}

void appendUnsolved(StringBuffer* unsolved, std::uint64_t number) { appendFormatted(unsolved, "%" PRIu64 " ", number); }

}  // namespace

int processTestsuite(const char* fileName) {
  StringBuffer unsolved = newStringBuffer();
  GameFile gameFile{};
  errno = 0;
  if (openGameFile(&gameFile, fileName) != 0) {
    const int reason = errno;
    std::fprintf(stderr, "### Could not open the test suite '%s': %s ###\n", fileName,
                 reason != 0 ? std::strerror(reason) : "unknown error");
    std::free(unsolved.start);
    return -1;
  }
  const std::uint64_t numberOfGames = gameFile.numberOfGames;
  logReport("\nProcessing file '%s' [%" PRIu64 " game(s)]\n", fileName, numberOfGames);

  // Zero-filled, so that the game-history keys never hold another game's.
  testContext = SearchContext{};
  testContext.timeTarget = TEST_TIME_LIMIT;
  testContext.timeLimit = TEST_TIME_LIMIT;
  testContext.pondering = 0;
  testContext.previousSearchValue = 0;
  testRequest = SearchRequest{};
  testRequest.context = &testContext;
  std::int32_t solvedCount = 0;
  std::uint64_t totalNodeCount = 0;

  for (std::uint64_t i = 1; i <= numberOfGames; i++) {
    GameRecord* game = loadGame(&gameFile, i);
    if (game == nullptr) {
      // A position that cannot be set up is a test failed, unless it is a
      // mate problem (those are never listed); any other unreadable game
      // is left out of the count.
      bool mateProblem = false;
      if (gameHasRejectedFen(&gameFile, i, &mateProblem) && !mateProblem) {
        appendUnsolved(&unsolved, i);
      }
      continue;
    }
    logReport("\n%" PRIu64 " (%" PRIu64 "): %s-%s\n", i, numberOfGames, game->white, game->black);
    if (game->firstMove != nullptr) {
      logPosition(&game->firstMove->position);
    }
    fillSolutions(game, &testRequest.solutions);

    // The position the reader read the solutions in: the FEN tag when it
    // is not empty, else the start position.
    const char* fen = game->fen[0] != '\0' ? game->fen : START_POSITION_FEN;
    const int mateMoves = getMateProblemLength(game->white);
    if (setContextToFen(&testContext, fen) != 0) {
      if (mateMoves == 0) {
        appendUnsolved(&unsolved, i);
      }
      freeGameRecord(game);
      continue;
    }
    newGameFlag.store(1);
    testContext.searchEventHandler = handleTestSearchEvent;

    if (mateMoves > 0) {
      testRequest.kind = SEARCH_KIND_TEST_MATE;
      testRequest.mateMoves = mateMoves;
      const bool solved = searchMateProblem(&testRequest);
      totalNodeCount += testRequest.nodeCount;
      if (solved) {
        solvedCount++;
      }
    } else {
      testRequest.kind = SEARCH_KIND_TEST;
      testRequest.mateMoves = 0;
      if (startupOptions.evaluationOnly != 0) {
        evaluateTestPosition(&testRequest);
      } else {
        const bool solved = searchTestPosition(&testRequest);
        totalNodeCount += testRequest.nodeCount;
        if (solved) {
          solvedCount++;
        } else {
          appendUnsolved(&unsolved, i);
        }
      }
    }
    freeGameRecord(game);
  }

  char nodeText[32];
  formatLongInteger(totalNodeCount, nodeText);
  logReport("\nTestsuite '%s': %d/%" PRIu64 " solved, %s nodes\n", fileName, solvedCount, numberOfGames, nodeText);
  logReport("Not solved: %s\n", unsolved.start);

  std::free(unsolved.start);
  closeGameFile(&gameFile);
  releaseEvaluationTables();
  return 0;
}

bool searchTestPosition(SearchRequest* request) {
  runSearchAndWait(request);
  return listContainsMove(&request->solutions, request->bestMove) != 0;
}

bool searchMateProblem(SearchRequest* request) {
  runSearchAndWait(request);
  const MovePicker* found = &request->mateSolutions;
  const MovePicker* solutions = &request->solutions;
  if (found->numberOfMoves != solutions->numberOfMoves) {
    return false;
  }
  for (int i = 0; i < solutions->numberOfMoves; i++) {
    if (listContainsMove(found, solutions->moves[i]) == 0) {
      return false;
    }
  }
  return true;
}

void evaluateTestPosition(SearchRequest* request) {
  SearchContext* context = request->context;
  initializeSearchContext(context);
  if (!ensureEvaluationTables()) {
    logMessage("### The evaluation tables could not be allocated. ###\n");
    return;
  }
  EvaluationInfo info;
  evaluatePosition(&context->rootPosition, &info, evaluationPawnTable, evaluationKingPawnTable);
}

void handleTestSearchEvent(int event, SearchContext* context) {
  switch (event) {
    case SEARCH_EVENT_FINISHED: {
      const std::uint64_t nodeCount = getTotalNodeCount();
      const std::int64_t milliseconds = context->finishTimeProcess - context->startTimeProcess;
      logReport("%" PRIu64 " nodes in %" PRId64 " msec\n", nodeCount, milliseconds);
      if (milliseconds > 1000) {
        logReport("%" PRIu64 " knps\n", nodeCount / static_cast<std::uint64_t>(milliseconds));
      }
      break;
    }
    case SEARCH_EVENT_PV_INFO:
    case SEARCH_EVENT_NEW_BEST_MOVE: {
      char* pvText = getPvSanText(context);
      logTestProgress(context->iteration, getTimestamp() - context->startTime, pvText != nullptr ? pvText : "",
                      context->pv.score, loadShared(context->nodeCount), context->rootPosition.activeColor);
      std::free(pvText);
      break;
    }
    default:
      break;
  }
}

void logTestProgress(int depth, std::int64_t elapsedMilliseconds, const char* pvText, int score,
                     std::uint64_t nodeCount, int rootColor) {
  char timeText[32];
  char valueText[16];
  char nodeText[32];
  formatTime(elapsedMilliseconds / 1000, timeText);
  int whiteScore = score;
  if (rootColor != WHITE) {
    // Black's mate in m moves scores 30001 - 2m from Black's view; its plain
    // negation would read as a mate one move shorter.
    whiteScore = score <= MATE_REPORT_THRESHOLD ? -score : 1 - score;
  }
  formatValue(whiteScore, valueText);
  formatLongInteger(nodeCount, nodeText);
  logReport("%d: %s %s (%s) %s\n", depth, timeText, pvText, valueText, nodeText);
}

char* getPvSanText(const SearchContext* context) {
  GameRecord game;
  std::memset(&game, 0, sizeof(game));
  clearGameRecord(&game);
  setGameToPrincipalVariation(context, &game);
  char* text = getMoveListText(game.firstMove, "");
  if (text != nullptr) {
    trimString(text);
  }
  resetGame(&game);
  return text;
}
