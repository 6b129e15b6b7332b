/*
 * Scores how exposed a king is, from the pawns near it and from enemy attacks around it, and
 * counts usable space squares. The start-up builders fill tables that scoring only reads, so they
 * must run first. Scoring takes the shelter from the caller's hash table, or computes and stores
 * it there, and then turns the attack counters of the evaluation info into units that index the
 * danger table. Those counters and attack sets must therefore be complete before a king is scored.
 */
#include "evaluation/kingsafety.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"
#include "data/zobristkeys.h"
#include "evaluation/evalhelpers.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/evaluationtables.h"

std::int32_t kingSafetyTable[KING_SAFETY_TABLE_SIZE];
Bitboard kingZonePawnOrigins[2][64];

namespace {

// Shelter and storm penalties by the relative rank (1 to 7) of the nearest own
// or enemy pawn on a file in front of the king; 0 when there is none.
using ShelterRow = std::array<std::int32_t, 8>;

// Index 0 means no pawn and index 1 a pawn on its starting rank, so an unmoved own pawn costs
// nothing and a missing one costs the most in its row. The storm rows peak at index 2.
constexpr ShelterRow kingFileShelter = {55, 0, 15, 40, 50, 55, 55, 55};
constexpr ShelterRow kingFileStorm = {10, 0, 50, 20, 10, 0, 0, 0};
constexpr ShelterRow innerFileShelter = {30, 0, 10, 20, 25, 30, 30, 30};
constexpr ShelterRow innerFileStorm = {10, 0, 50, 20, 10, 0, 0, 0};
constexpr ShelterRow outerFileShelter = {30, 0, 5, 15, 20, 25, 25, 25};
constexpr ShelterRow outerFileStorm = {5, 0, 35, 15, 5, 0, 0, 0};

// The own pawn nearest to the king on its diagonal towards the centre, by the
// king's distance from the edge file (a/h, b/g, c/f, d/e).
constexpr std::array<ShelterRow, 4> diagonalShelter = {{
    {10, 0, 2, 4, 6, 8, 10, 10},
    {8, 0, 2, 4, 6, 7, 8, 8},
    {6, 0, 2, 3, 4, 5, 6, 6},
    {4, 0, 1, 2, 3, 4, 4, 4},
}};

constexpr int shortCastlingRight[2] = {WHITE_00, BLACK_00};
constexpr int longCastlingRight[2] = {WHITE_000, BLACK_000};
constexpr int shortCastlingTarget[2] = {G1, G8};
constexpr int longCastlingTarget[2] = {B1, B8};

template <int Color>
constexpr int relativeRank(int square) {
  // Zero-based: e2 for White and e7 for Black (7 - 6) both give 1.
  return Color == WHITE ? rank(square) : 7 - rank(square);
}

// The smallest relative rank of the squares of the set, 0 for an empty set.
template <int Color>
int nearestRelativeRank(Bitboard set) {
  // No pawn can stand on relative rank 0, which leaves 0 free to mean that none was found.
  if (set == 0) {
    return 0;
  }
  // The nearest rank is the lowest one for White and the highest for Black.
  const int square = Color == WHITE ? popLowestSquare(&set) : popHighestSquare(&set);
  return relativeRank<Color>(square);
}

// Shelter plus storm of one file; the storm is halved when the enemy pawn
// stands directly in front of the own one (or, with no own pawn, on the
// first relative rank).
template <int Color>
std::int32_t getFileShelter(const ShelterRow& shelter, const ShelterRow& storm, Bitboard ownPawns,
                            Bitboard enemyPawns) {
  const int own = nearestRelativeRank<Color>(ownPawns);
  const int enemy = nearestRelativeRank<Color>(enemyPawns);
  // A black pawn on e3 facing a white one on e2 gives own = 1 and enemy = 2, so a king-file storm
  // of 50 drops to 25.
  const std::int32_t stormValue = enemy == own + 1 ? storm[enemy] / 2 : storm[enemy];
  return shelter[own] + stormValue;
}

// Adds the diagonal pawn and up to three files. White king g1, pawns f2, g2, h2 and no black
// pawns: the shelter parts are 0 and the storm parts 10 + 10 + 5, so the result is 25.
template <int Color>
std::int32_t pawnShelterValue(const Position* position, int kingSquare) {
  constexpr int Other = 1 - Color;
  // The king's own rank is included, so a pawn beside the king still counts; pawns behind it are
  // ignored.
  const Bitboard area = ranksInFront[Color][kingSquare] | rankMask[rank(kingSquare)];
  const Bitboard ownPawns = position->piecesOfType[PAWN + Color] & area;
  const Bitboard enemyPawns = position->piecesOfType[PAWN + Other] & area;
  const int kingFile = file(kingSquare);
  const bool queenSide = kingFile <= 3;

  const Bitboard centreSide = queenSide ? filesEastOf[kingSquare] : filesWestOf[kingSquare];
  const int diagonal = nearestRelativeRank<Color>(ownPawns & generalAttacks[BISHOP][kingSquare] & centreSide);
  std::int32_t value = diagonalShelter[std::min(kingFile, 7 - kingFile)][diagonal];

  value += getFileShelter<Color>(kingFileShelter, kingFileStorm, ownPawns & fileMask[kingFile],
                                 enemyPawns & fileMask[kingFile]);

  // Stepping towards the centre always lands on files b to g, so no range check is needed.
  const int innerFile = queenSide ? kingFile + 1 : kingFile - 1;
  value += getFileShelter<Color>(innerFileShelter, innerFileStorm, ownPawns & fileMask[innerFile],
                                 enemyPawns & fileMask[innerFile]);

  // This is -1 or 8 for a king on the a or h file, and the part is then left out.
  const int outerFile = queenSide ? kingFile - 1 : kingFile + 1;
  if (outerFile >= 0 && outerFile <= 7) {
    value += getFileShelter<Color>(outerFileShelter, outerFileStorm, ownPawns & fileMask[outerFile],
                                   enemyPawns & fileMask[outerFile]);
  }

  // Pawns f2, g2, h2 facing f7, g7, h7 bring the sum for a king on g1 to 0, which is raised to 10.
  return value == 0 ? 10 : value;
}

template <int Color>
std::uint64_t kingPawnKey(const Position* position) {
  return getKingPawnKey(position, Color);
}

// The key covers the pawns, this king's square and its castling rights, which is all the value
// depends on, so an entry stays valid while other pieces move.
template <int Color>
std::int32_t kingShelterValue(const Position* position, KingPawnHashEntry* table) {
  const std::uint64_t key = kingPawnKey<Color>(position);
  KingPawnHashEntry* entry = &table[key & KING_PAWN_HASH_MASK];
  // An empty slot also has key 0, so a position whose key is 0 must not match it and is recomputed
  // each time.
  if (entry->key == key && key != 0) {
    return entry->value;
  }

  const std::int32_t atKing = pawnShelterValue<Color>(position, position->kingSquare[Color]);
  std::int32_t best = atKing;
  if ((position->castlingRights & shortCastlingRight[Color]) != 0) {
    best = std::min(best, pawnShelterValue<Color>(position, shortCastlingTarget[Color]));
  }
  if ((position->castlingRights & longCastlingRight[Color]) != 0) {
    best = std::min(best, pawnShelterValue<Color>(position, longCastlingTarget[Color]));
  }

  // With 60 at the king and 20 at a castling target the result is 40: the right to castle helps,
  // but the present exposure still counts. Without a better target the mean equals atKing.
  const std::int32_t value = (atKing + best) / 2;
  entry->key = key;
  entry->value = value;
  return value;
}

template <int Color>
std::int32_t kingSafety(const Position* position, const EvaluationInfo* info) {
  constexpr int Other = 1 - Color;
  const int kingSquare = position->kingSquare[Color];
  const Bitboard kingMoves = getKingMoves(kingSquare);

  const std::int32_t shelter = kingShelterValue<Color>(position, info->kingPawnHashTable);
  const std::int32_t base = (2 * shelter) / 3;

  // Enemy pawns that attack a square next to the king, except one standing
  // directly in front of it.
  const Bitboard storm = position->piecesOfType[PAWN + Other] & kingZonePawnOrigins[Other][kingSquare] &
                         ~(frontFile[Color][kingSquare] & kingMoves);
  // Integer division makes one storming pawn add nothing and two add 1.
  const int pressure = getEndgameValue(info->kingAttack[Other]) + getNumberOfSetSquares(storm) / 2;

  // Entry 0 of the danger table is 0, so when the condition below fails only the shelter part is
  // returned.
  int units = 0;
  if (info->kingSafetyNeeded[Color] != 0 && pressure >= 2 && info->kingZoneAttackCount[Other] > 0) {
    const int weight = getOpeningValue(info->kingAttack[Other]);
    const Bitboard enemyKingMoves = getKingMoves(position->kingSquare[Other]);
    const Bitboard enemyAttacks = info->attackedSquares[Other] | info->queenAttacks[Other] | enemyKingMoves;
    // The defending king does not count as a defender.
    const Bitboard ownDefence = info->attackedSquares[Color] | info->queenAttacks[Color];
    const Bitboard openSquares = kingMoves & enemyAttacks & ~ownDefence;
    // Open squares next to the king that the enemy queen reaches with support.
    const Bitboard queenContact =
        openSquares & info->queenAttacks[Other] & (info->attackedSquares[Other] | enemyKingMoves);
    // Squares from which the enemy could check without being taken.
    const Bitboard safe = ~(position->piecesOfColor[Other] | ownDefence);

    // The table is written from White's view, so a black king is looked up on its mirrored square.
    const int dangerSquare = Color == WHITE ? kingSquare : getFlippedSquare(kingSquare, 1);
    // With a square danger of 0, base 27 adds 3, pressure 3 with weight 8 adds 12, and two zone
    // attacks plus one open square add 9. These 24 units read 16 * 24 * 24 / 100 = 92 from the
    // table.
    units = kingSquareDanger[dangerSquare] + base / 9 + std::min(pressure * weight / 2, 25) +
            3 * (info->kingZoneAttackCount[Other] + getNumberOfSetSquares(openSquares));
    // Contact squares weigh double when the enemy is to move and can use them at once.
    units += getNumberOfSetSquares(queenContact) * (position->activeColor == Other ? 6 : 3);

    // Moving like a rook from the king's square finds the squares from which a rook or queen would
    // check. A square reached by both counts twice.
    const Bitboard rookChecks = getRookMoves(kingSquare, position->allPieces) & safe;
    units += getNumberOfSetSquares(rookChecks & info->queenAttacks[Other]) +
             getNumberOfSetSquares(rookChecks & info->rookAttacks[Other]);
    const Bitboard bishopChecks = getBishopMoves(kingSquare, position->allPieces) & safe;
    units += getNumberOfSetSquares(bishopChecks & info->queenAttacks[Other]) +
             getNumberOfSetSquares(bishopChecks & info->bishopAttacks[Other]);
    const Bitboard knightChecks = getKnightMoves(kingSquare) & safe;
    units += getNumberOfSetSquares(knightChecks & info->knightAttacks[Other]);

    units = std::min(units, KING_SAFETY_TABLE_SIZE - 1);
  }

  return base + kingSafetyTable[units];
}

// A white pawn on e4 makes e3 and e2 count twice if they qualify. An enemy pawn attack rules a
// square out, while other enemy attacks do so only if no own attack covers it.
template <int Color>
int safeSquareCount(const Position* position, const EvaluationInfo* info) {
  constexpr int Other = 1 - Color;
  const Bitboard pawns = position->piecesOfType[PAWN + Color];
  const Bitboard safe =
      spaceArea[Color] & ~(info->pawnAttacks[Other] | pawns |
                           (info->attackedSquares[Other] & ~info->attackedSquares[Color]));
  const Bitboard behind = Color == WHITE ? (pawns >> 8) | (pawns >> 16) : (pawns << 8) | (pawns << 16);
  return getNumberOfSetSquares(safe) + getNumberOfSetSquares(safe & behind);
}

}  // namespace

// For a king on g8 a white pawn on e6 is included because it attacks f7, while one on e5 is not.
// Reads generalAttacks, which must already be filled.
void buildKingZoneAttackSets() {
  for (int kingSquare = 0; kingSquare < 64; kingSquare++) {
    const Bitboard nextToKing = getKingMoves(kingSquare);
    kingZonePawnOrigins[WHITE][kingSquare] = 0;
    kingZonePawnOrigins[BLACK][kingSquare] = 0;
    for (int square = 0; square < 64; square++) {
      if ((generalAttacks[WHITE_PAWN][square] & nextToKing) != 0) {
        kingZonePawnOrigins[WHITE][kingSquare] |= squareBit[square];
      }
      if ((generalAttacks[BLACK_PAWN][square] & nextToKing) != 0) {
        kingZonePawnOrigins[BLACK][kingSquare] |= squareBit[square];
      }
    }
  }
}

// The quadratic curve is limited to steps of 12 and a ceiling of 500. Entry 39 is 243, entry 40
// becomes 255 instead of 256, and 500 is reached at entry 61. The second loop must run upwards,
// since each entry is limited by the finished one before it.
int buildKingSafetyTable() {
  for (int i = 0; i < KING_SAFETY_TABLE_SIZE; i++) {
    kingSafetyTable[i] = 16 * i * i / 100;
  }
  kingSafetyTable[0] = std::min(kingSafetyTable[0], 500);
  for (int i = 1; i < KING_SAFETY_TABLE_SIZE; i++) {
    kingSafetyTable[i] = std::min({kingSafetyTable[i], kingSafetyTable[i - 1] + 12, 500});
  }
  return 0;
}

// Zeroed memory gives each slot key 0, the empty mark, so no clearing pass is needed first.
KingPawnHashEntry* allocateKingPawnHashTable() {
  return static_cast<KingPawnHashEntry*>(allocateZeroedTableBlock(KING_PAWN_HASH_SIZE * sizeof(KingPawnHashEntry)));
}

void freeKingPawnHashTable(KingPawnHashEntry* table) { std::free(table); }

// Resetting the keys is enough, because a value is read only after a nonzero key has matched.
void clearKingPawnHashTable(KingPawnHashEntry* table) {
  for (int i = 0; i < KING_PAWN_HASH_SIZE; i++) {
    table[i].key = 0;
  }
}

std::int32_t getPawnShelterValue(const Position* position, int square, int color) {
  return color == WHITE ? pawnShelterValue<WHITE>(position, square) : pawnShelterValue<BLACK>(position, square);
}

std::int32_t getKingShelterValue(const Position* position, int color, KingPawnHashEntry* table) {
  return color == WHITE ? kingShelterValue<WHITE>(position, table) : kingShelterValue<BLACK>(position, table);
}

std::int32_t evaluateKingSafety(const Position* position, const EvaluationInfo* info, int color) {
  return color == WHITE ? kingSafety<WHITE>(position, info) : kingSafety<BLACK>(position, info);
}

// The colour is the defender's. An enemy king, queen and rook make 3 and give 1; king and queen
// alone give 0.
int hasQueenAndPieces(const Position* position, int color) {
  const int other = opponent(color);
  return getNonPawnPieceCount(position, other) >= 3 && hasQueen(position, other) != 0 ? 1 : 0;
}

int countSafeSquares(const Position* position, const EvaluationInfo* info, int color) {
  return color == WHITE ? safeSquareCount<WHITE>(position, info) : safeSquareCount<BLACK>(position, info);
}
