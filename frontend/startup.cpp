#include "frontend/startup.h"

#include "core/bitboard.h"
#include "core/io.h"
#include "core/position.h"
#include "evaluation/evaluationtables.h"

void initializeModules() {
  initializeSquareDistances();
  castlingMaskOfColour[WHITE] = WHITE_00 | WHITE_000;
  castlingMaskOfColour[BLACK] = BLACK_00 | BLACK_000;

  initializeIo();
  initializeBitboard();
  initializePosition();
  initializeEvaluation();
}
