// Helpers for the tests of single evaluation terms.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"
#include "evaluation/evalhelpers.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/pawns.h"

// "(opening, endgame)" of a packed value, for failure messages.
inline std::string packedText(std::int32_t value) {
  char text[32];
  std::snprintf(text, sizeof(text), "(%d, %d)", getOpeningValue(value), getEndgameValue(value));
  return text;
}

// The info as the evaluation has it when the piece terms start: the pawn
// structure analysed, mobility areas, undefended pieces, king zones, the
// king-safety flags and the attacked squares seeded with the pawn attacks;
// the value and every counter at 0.
inline EvaluationInfo preparedInfo(const Position& position) {
  EvaluationInfo info{};
  analysePawnStructure(&position, &info);
  for (int color = WHITE; color <= BLACK; color++) {
    const int other = opponent(color);
    info.mobilityArea[color] = ~(info.pawnAttacks[other] | position.piecesOfColor[color]);
    info.undefendedPieces[color] = position.piecesOfColor[color] & ~info.pawnAttacks[color];
    info.attackedSquares[color] = info.pawnAttacks[color];
    info.kingSafetyNeeded[color] =
        hasQueen(&position, other) != 0 && getNonPawnPieceCount(&position, other) >= 3 ? 1 : 0;
  }
  const Bitboard whiteKing = getKingMoves(position.kingSquare[WHITE]);
  const Bitboard blackKing = getKingMoves(position.kingSquare[BLACK]);
  info.kingZone[WHITE] = whiteKing | (whiteKing << 8);
  info.kingZone[BLACK] = blackKing | (blackKing >> 8);
  return info;
}
