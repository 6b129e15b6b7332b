// Pawn structure: the square sets the other terms read (fills, attacks,
// passed, candidate, weak, doubled and connected pawns, holes, weighted
// counts by square colour), the structure score, cached per search thread by
// pawn key, and the passed-pawn terms, which look at the whole position and
// are computed at every evaluation.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "core/types.h"
#include "evaluation/evaluationinfo.h"

// One slot of a search thread's pawn table: the pawn-only results of
// analysePawnStructure and evaluatePawns for one pawn key.
struct PawnHashEntry {
  std::uint64_t key;  // pawnHashValue of the position analysed (0: empty)
  Bitboard pawnAttacks[2];
  Bitboard passedPawns[2];
  Bitboard frontHoles[2];
  Bitboard pawnAttackSpan[2];
  std::uint8_t hasPassedOrCandidatePawns[2];
  std::int32_t pawnValue;  // the structure score, packed, from White's view
  std::int32_t pawnsOnLightSquares[2];
  std::int32_t pawnsOnDarkSquares[2];
};

constexpr int PAWN_HASH_SIZE = 65536;
constexpr std::uint64_t PAWN_HASH_MASK = PAWN_HASH_SIZE - 1;

// Empties every slot of a pawn table of PAWN_HASH_SIZE entries.
void clearPawnHashTable(PawnHashEntry* table);

// The cached pawn step of an evaluation: on a hit (same key, key not 0) the
// cached fields and the structure score are copied into the info; on a miss
// accumulatedValue starts at 0, the structure is analysed and scored, and
// the slot is overwritten. Either way accumulatedValue holds the structure
// score afterwards.
void loadPawnStructure(const Position* position, EvaluationInfo* info, PawnHashEntry* table);

// Fills the pawn sets and counts of the info from the two pawn sets alone.
void analysePawnStructure(const Position* position, EvaluationInfo* info);

// Adds the structure terms (weak, candidate, connected and doubled pawns) to
// accumulatedValue; needs analysePawnStructure of the same position.
void evaluatePawns(const Position* position, EvaluationInfo* info);

// Adds the terms of every passed pawn against the rest of the position and
// raises largestTermAgainst of the side facing it. Needs passedPawns,
// pawnAttacks, hasPassedOrCandidatePawns and the complete attackedSquares of
// both colours.
void evaluatePassedPawns(const Position* position, EvaluationInfo* info);

// Bonus of a passed pawn that cannot be stopped, by its relative rank.
int getRankWeightedValue(int relativeRank);

// Whether the colour's king escorts its pawn on the square to promotion.
bool kingControlsKeySquare(const Position* position, int pawnSquare, int color);
