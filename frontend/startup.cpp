/*
 * Turns the argument vector into start-up options and, as a separate step, fills shared square and
 * castling tables before calling the module initialisers. Parsing writes only to the options it is
 * given, so it needs none of those tables.
 */
#include "frontend/startup.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/bitboard.h"
#include "core/history.h"
#include "core/io.h"
#include "core/movegeneration.h"
#include "core/position.h"
#include "evaluation/evaluationtables.h"
#include "frontend/xboard.h"
#include "games/pgn.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/tablebase.h"

void parseCommandLine(int argc, char** argv, StartupOptions* options) {
  *options = StartupOptions{};
  // Index 0 goes through the same comparisons; a usual program path matches no switch.
  for (int i = 0; i < argc; i++) {
    const char* argument = argv[i];
    const bool valueFollows = i + 1 < argc;
    if (std::strcmp(argument, "-m") == 0) {
      options->moduleTest = 1;
      options->uciMode = 0;
    } else if (std::strcmp(argument, "-d") == 0) {
      options->evaluationOnly = 1;
    } else if (std::strcmp(argument, "-t") == 0) {
      if (valueFollows) {
        // Taking the value here also skips it in the loop: "-t -m" names a file "-m" and leaves
        // moduleTest unset.
        options->testSuiteFile = argv[++i];
        options->uciMode = 0;
      }
    } else if (std::strcmp(argument, "-e") == 0) {
      if (valueFollows) {
        options->tablebaseDirectory = argv[++i];
      }
    } else if (std::strcmp(argument, "-b") == 0) {
      // The book is a batch job like the others: "-b FILE" alone builds it
      // and ends instead of starting a UCI dialogue.
      if (valueFollows) {
        options->bookPgnFile = argv[++i];
        options->uciMode = 0;
      }
    }
  }
}

void initializeModules() {
  initializeSquareDistances();
  castlingMaskOfColour[WHITE] = WHITE_00 | WHITE_000;
  castlingMaskOfColour[BLACK] = BLACK_00 | BLACK_000;
  std::copy(std::begin(HISTORY_PIECE_OFFSETS), std::end(HISTORY_PIECE_OFFSETS), std::begin(historyPieceOffset));

  initializeIo();
  initializeCoordination();
  initializeBitboard();
  initializePosition();
  initializeMovegeneration();
  initializeSearch();
  initializeDefaultTranspositionTable();
  initializePgn();
  initializeTablebase();
  initializeEvaluation();
  // Leaves the front end idle, with bestMoveSent at 1, so that the first "go" does not owe an
  // earlier report.
  initializeXboard();
}
