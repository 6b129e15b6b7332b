#include "frontend/startup.h"

#include <algorithm>
#include <iterator>

#include "core/bitboard.h"
#include "core/history.h"
#include "core/io.h"
#include "core/movegeneration.h"
#include "core/position.h"
#include "evaluation/evaluationtables.h"
#include "search/hash.h"
#include "search/search.h"

void initializeModules() {
  initializeSquareDistances();
  castlingMaskOfColour[WHITE] = WHITE_00 | WHITE_000;
  castlingMaskOfColour[BLACK] = BLACK_00 | BLACK_000;
  std::copy(std::begin(HISTORY_PIECE_OFFSETS), std::end(HISTORY_PIECE_OFFSETS), std::begin(historyPieceOffset));

  initializeIo();
  initializeBitboard();
  initializePosition();
  initializeMovegeneration();
  initializeSearch();
  initializeDefaultTranspositionTable();
  initializeEvaluation();
}
