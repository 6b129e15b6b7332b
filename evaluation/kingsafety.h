// King safety: the pawn shelter in front of each king (and in front of the
// squares it may still castle to), cached per search thread by king-pawn key,
// and the attack on the squares around the king that the piece terms have
// counted, turned into one danger figure per king. Also the space count of
// the evaluation's space term.
#pragma once

#include <cstdint>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"
#include "data/zobristkeys.h"
#include "evaluation/evaluationinfo.h"

// One slot of a search thread's king-pawn table.
struct KingPawnHashEntry {
  std::uint64_t key;   // king-pawn key (0: empty)
  std::int32_t value;  // shelter value of the king of that key
};

constexpr int KING_PAWN_HASH_SIZE = 524288;  // 2^19 entries
constexpr std::uint64_t KING_PAWN_HASH_MASK = KING_PAWN_HASH_SIZE - 1;

// Attack units to danger, 100 entries.
constexpr int KING_SAFETY_TABLE_SIZE = 100;
extern std::int32_t kingSafetyTable[KING_SAFETY_TABLE_SIZE];

// [pawn colour][king square]: every square from which a pawn of that colour
// attacks at least one square next to the king square.
extern Bitboard kingZonePawnOrigins[2][64];

// Start-up builders, run once by initializeEvaluation in this order.
void buildKingZoneAttackSets();
int buildKingSafetyTable();  // returns 0

// The per-thread king-pawn table: one zeroed heap block of
// KING_PAWN_HASH_SIZE entries (nullptr when the heap refuses it), allocated
// once per search-thread slot and released with freeKingPawnHashTable.
KingPawnHashEntry* allocateKingPawnHashTable();
void freeKingPawnHashTable(KingPawnHashEntry* table);
// Empties every slot (a new game).
void clearKingPawnHashTable(KingPawnHashEntry* table);

// The castling rights of each colour and the keys they select in row 2 of
// the key table: 16 + White's bits, 32 + Black's bits.
constexpr int kingPawnCastlingKeyMask[2] = {0x13, 0x2c};

// The pawn key mixed with the colour's king square and castling rights.
inline std::uint64_t getKingPawnKey(const Position* position, int color) {
  const int castlingIndex = (position->castlingRights | 0x30) & kingPawnCastlingKeyMask[color];
  return position->pawnHashValue ^ zobristKeys[color][position->kingSquare[color]] ^
         zobristKeys[2][castlingIndex];
}

// Shelter penalty (never 0) of a king of the colour standing on the square;
// the square need not hold the king.
std::int32_t getPawnShelterValue(const Position* position, int square, int color);

// The cached shelter value of the colour's king: the mean of its own square's
// shelter and the best of that and the castling targets it still has a right
// to.
std::int32_t getKingShelterValue(const Position* position, int color, KingPawnHashEntry* table);

// Danger (0 or more, applied by the caller to the opening half) of the
// colour's king. Reads the attack sets, the king-attack counters and
// kingSafetyNeeded of the info and its king-pawn table.
std::int32_t evaluateKingSafety(const Position* position, const EvaluationInfo* info, int color);

// 1 when the other colour has a queen and at least three pieces that are not
// pawns (its king counted): only then does the colour's king get the attack
// part of its king safety.
int hasQueenAndPieces(const Position* position, int color);

// Safe squares of the colour in its space area, squares behind its pawns
// counted twice.
int countSafeSquares(const Position* position, const EvaluationInfo* info, int color);
