// The scratch record of one static evaluation: every term leaves its square
// sets and counters here. Pairs are indexed by colour, [0] White, [1] Black.
// Packed values (opening, endgame) come from packValue in core/types.h.
#pragma once

#include <cstdint>

#include "core/types.h"

struct KingPawnHashEntry;

struct EvaluationInfo {
  Bitboard pawnFrontFill[2];
  Bitboard pawnRearFill[2];
  Bitboard pawnAttackSpan[2];
  Bitboard pawnAttacks[2];
  Bitboard doubledPawns[2];
  Bitboard passedPawns[2];
  Bitboard candidatePawns[2];
  Bitboard supportedRamPawns[2];
  std::uint8_t hasPassedOrCandidatePawns[2];
  Bitboard weakPawns[2];
  Bitboard pawnChainShadow[2];
  Bitboard mobilityArea[2];
  Bitboard undefendedPieces[2];
  Bitboard frontHoles[2];
  Bitboard kingZone[2];
  Bitboard attackedSquares[2];
  Bitboard knightAttacks[2];
  Bitboard bishopAttacks[2];
  Bitboard rookAttacks[2];
  Bitboard queenAttacks[2];
  Bitboard connectedPawns[2];
  std::int32_t kingAttack[2];
  std::int32_t kingZoneAttackCount[2];
  std::int32_t threatCount[2];
  std::int32_t enemyHalfExtra[2];
  std::int32_t pawnsOnLightSquares[2];
  std::int32_t pawnsOnDarkSquares[2];
  std::uint8_t kingSafetyNeeded[2];
  KingPawnHashEntry* kingPawnHashTable;
  std::int32_t accumulatedValue;
  std::int32_t largestTermAgainst[2];
};

// Packed values are added, subtracted and multiplied as unsigned words, so
// that carries between the halves, negative factors and overflow of the
// opening half stay well defined.
inline std::int32_t addValues(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t subtractValues(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t multiplyValue(std::int32_t value, int factor) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * static_cast<std::uint32_t>(factor));
}

// A term in favour of the colour (White's terms are added, Black's
// subtracted), and a term against it.
inline void addEvalValue(EvaluationInfo* info, int color, std::int32_t value) {
  info->accumulatedValue =
      color == WHITE ? addValues(info->accumulatedValue, value) : subtractValues(info->accumulatedValue, value);
}
inline void subtractEvalValue(EvaluationInfo* info, int color, std::int32_t value) {
  addEvalValue(info, 1 - color, value);
}
