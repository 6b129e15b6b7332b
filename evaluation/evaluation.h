// The static evaluation of a position: one score in centipawns from the side
// to move's view. The terms leave their sets and counters in the caller's
// EvaluationInfo; this module adds the material balance with the bishop
// pair, the tempo, the terms that look at the whole board (blocked pawns, the
// mating drive of a lone king, the enemy-half count, space and threats) and
// the blend of the opening and endgame halves with the endgame scale factor.
#pragma once

#include <array>
#include <cstdint>

#include "core/position.h"
#include "core/types.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/kingsafety.h"
#include "evaluation/pawns.h"

// By side to move: (20, 10) for White, -(20, 10) for Black.
constexpr std::array<std::int32_t, 2> tempoBonus = {packValue(20, 10), -packValue(20, 10)};

// The weight of the enemy-half count by the number of a colour's pieces in the
// enemy half (pawns and king included); the count 16 (every piece there)
// keeps the weight of its neighbours.
constexpr std::array<std::int32_t, 17> enemyHalfWeight = {0,  2,  5,  8,  11, 14, 17, 20, 20,
                                                          20, 20, 20, 20, 20, 20, 20, 20};

// The evaluation of the position from the side to move's view. The info is
// the caller's scratch record; the two tables are the calling thread's
// caches. Allocates nothing.
int evaluatePosition(const Position* position, EvaluationInfo* info, PawnHashEntry* pawnHashTable,
                     KingPawnHashEntry* kingPawnHashTable);

// Every positional term after the pawn step into the info's accumulatedValue:
// the info set-up, the pieces, both kings, blocked pawns, passed pawns, the
// mating drive, the enemy half, space and threats. Needs the pawn fields and
// the king-pawn table of the info.
void evaluatePositionTerms(const Position* position, EvaluationInfo* info);

// Material balance, piece-square balance and tempo added to the info's terms,
// blended and seen from the side to move.
int getFullEvaluation(const Position* position, const EvaluationInfo* info);

// The same without positional terms.
int getBasicEvaluation(const Position* position);

// The blend of a packed value (White's view) by the position's endgame weight
// and endgame scale factor; truncates towards zero.
int getTaperedValue(std::int32_t value, const Position* position);

// Bishop pair, knights and rooks by the number of own pawns, and redundant
// heavy pieces, as a packed value from White's view (the piece values
// themselves are in the piece-square balance).
std::int32_t getMaterialBalance(const Position* position);

// The colour's bishops stand on at least one dark and one light square.
bool hasBishopPair(const Position* position, int color);

// Knight and bishop 1, rook 2, queen 4.
int getPhaseWeight(const Position* position, int color);

// 0 (all pieces on the board) to 256 (kings and pawns only).
int getEndgameWeight(const Position* position);

// The number of knights and bishops of both colours, squared.
int getSpaceWeight(const Position* position);

// Pawns whose square one rank ahead is occupied.
void evaluateBlockedPawns(const Position* position, EvaluationInfo* info);

// (15, 25) for a colour that makes two or more threats.
void addWhiteThreatBonus(EvaluationInfo* info);
void addBlackThreatBonus(EvaluationInfo* info);

// No pawns on the board, the colour has at most one piece besides its king,
// and less phase weight than the other colour.
bool isWeakerPawnlessSide(const Position* position, int color);

// How well the weak colour's king is driven to the edge or to the corner its
// opponent's bishops can mate in, and how near the other king is.
int getMatingCornerValue(const Position* position, int weakColor);

bool hasRookOrQueen(const Position* position, int color);

// Both colours have equal numbers of queens, rooks, bishops and knights.
bool hasSymmetricMaterial(const Position* position);

// The colour's piece material (knight and bishop 300, rook 500, queen 950;
// pawns not counted).
int getMaterialValue(const Position* position, int color);

// Each colour has its king and at most one pawn, and there is no en-passant
// square: the king-and-pawn bitbase knows the result.
bool isMinimalPawnEnding(const Position* position);

// The single terms of the whole-board step, each into accumulatedValue.
void evaluateMatingDrive(const Position* position, EvaluationInfo* info);
void evaluateEnemyHalf(const Position* position, EvaluationInfo* info);
void evaluateSpace(const Position* position, EvaluationInfo* info);

// The per-thread pawn table: one zeroed heap block of PAWN_HASH_SIZE entries
// (nullptr when the heap refuses it), allocated once per search-thread slot
// and released with freePawnHashTable. The king-pawn table has its own pair
// in evaluation/kingsafety.h.
PawnHashEntry* allocatePawnHashTable();
void freePawnHashTable(PawnHashEntry* table);

// Asks the memory for the pawn entry and both king-pawn entries that an
// evaluation of the position will read (a hint only): called right after a
// move, so that the loads overlap the work before the child's evaluation.
inline void prefetchEvaluationEntries(const Position* position, const PawnHashEntry* pawnHashTable,
                                      const KingPawnHashEntry* kingPawnHashTable) {
  const PawnHashEntry* pawnEntry = &pawnHashTable[position->pawnHashValue & PAWN_HASH_MASK];
  __builtin_prefetch(pawnEntry);
  __builtin_prefetch(reinterpret_cast<const char*>(pawnEntry + 1) - 1);
  __builtin_prefetch(&kingPawnHashTable[getKingPawnKey(position, WHITE) & KING_PAWN_HASH_MASK]);
  __builtin_prefetch(&kingPawnHashTable[getKingPawnKey(position, BLACK) & KING_PAWN_HASH_MASK]);
}
