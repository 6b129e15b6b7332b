// Piece terms: mobility, outposts, attacks on enemy pieces, pins and
// batteries against the enemy king, rook files and the seventh rank, trapped
// rooks and bishops of every knight, bishop, rook and queen. Along the way the
// attack sets, king-attack, threat and enemy-half counters of the info are
// filled for the terms evaluated afterwards.
#pragma once

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"
#include "evaluation/evaluationinfo.h"

// Every piece term of both colours, then the trapped-bishop patterns of each
// colour that has a bishop. Needs the pawn fields of the info (pawnAttacks,
// pawnAttackSpan, passedPawns, frontHoles, the square-colour counts) and the
// set-up of mobilityArea, undefendedPieces, kingZone and kingSafetyNeeded,
// with the attack sets and counters cleared.
void evaluatePieces(const Position* position, EvaluationInfo* info);

// The terms of one piece of the named kind and colour on the square.
void evaluateWhiteKnight(const Position* position, EvaluationInfo* info, int square);
void evaluateBlackKnight(const Position* position, EvaluationInfo* info, int square);
void evaluateWhiteBishop(const Position* position, EvaluationInfo* info, int square);
void evaluateBlackBishop(const Position* position, EvaluationInfo* info, int square);
void evaluateWhiteRook(const Position* position, EvaluationInfo* info, int square);
void evaluateBlackRook(const Position* position, EvaluationInfo* info, int square);
void evaluateWhiteQueen(const Position* position, EvaluationInfo* info, int square);
void evaluateBlackQueen(const Position* position, EvaluationInfo* info, int square);

// Fixed patterns of bishops shut in by pawns.
void evaluateWhiteBishopTraps(const Position* position, EvaluationInfo* info);
void evaluateBlackBishopTraps(const Position* position, EvaluationInfo* info);

// No pawn of the colour's opponent can ever attack the square.
inline bool hasNoPawnInMask(const EvaluationInfo* info, int color, int square) {
  return (info->pawnAttackSpan[1 - color] & squareBit[square]) == 0;
}
