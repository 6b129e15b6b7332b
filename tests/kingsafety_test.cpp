#include "evaluation/kingsafety.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"
#include "data/zobristkeys.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/evaluationtables.h"
#include "tests/testdata.h"
#include "tests/transforms.h"

namespace {

// The info of the colour-flipped position, for the fields king safety and the
// space count read.
EvaluationInfo flipColours(const EvaluationInfo& info) {
  EvaluationInfo flipped = info;
  for (int color = WHITE; color <= BLACK; color++) {
    const int other = opponent(color);
    flipped.attackedSquares[color] = mirrorRanks(info.attackedSquares[other]);
    flipped.queenAttacks[color] = mirrorRanks(info.queenAttacks[other]);
    flipped.rookAttacks[color] = mirrorRanks(info.rookAttacks[other]);
    flipped.bishopAttacks[color] = mirrorRanks(info.bishopAttacks[other]);
    flipped.knightAttacks[color] = mirrorRanks(info.knightAttacks[other]);
    flipped.pawnAttacks[color] = mirrorRanks(info.pawnAttacks[other]);
    flipped.kingAttack[color] = info.kingAttack[other];
    flipped.kingZoneAttackCount[color] = info.kingZoneAttackCount[other];
    flipped.kingSafetyNeeded[color] = info.kingSafetyNeeded[other];
  }
  return flipped;
}

struct KingTables {
  KingTables() : kingPawn(allocateKingPawnHashTable()), pawn(allocatePawnHashTable()) {}
  ~KingTables() {
    freeKingPawnHashTable(kingPawn);
    freePawnHashTable(pawn);
  }
  KingTables(const KingTables&) = delete;
  KingTables& operator=(const KingTables&) = delete;
  KingPawnHashEntry* kingPawn;
  PawnHashEntry* pawn;
};

// --- Start-up tables ----------------------------------------------------------

TEST(KingSafetyTable, AttackUnitsToDanger) {
  const int firstForty[41] = {0,   0,   0,   1,   2,   4,   5,   7,   10,  12,  16,  19,  23,  27,
                              31,  36,  40,  46,  51,  57,  64,  70,  77,  84,  92,  100, 108, 116,
                              125, 134, 144, 153, 163, 174, 184, 196, 207, 219, 231, 243, 255};
  for (int units = 0; units <= 40; units++) EXPECT_EQ(kingSafetyTable[units], firstForty[units]) << units;
  for (int units = 41; units <= 60; units++) EXPECT_EQ(kingSafetyTable[units], 255 + 12 * (units - 40)) << units;
  EXPECT_EQ(kingSafetyTable[41], 267);
  EXPECT_EQ(kingSafetyTable[60], 495);
  for (int units = 61; units < KING_SAFETY_TABLE_SIZE; units++) EXPECT_EQ(kingSafetyTable[units], 500) << units;
}

TEST(KingSafetyTable, PawnOriginsOfTheKingZone) {
  struct Case {
    int pawnColor;
    int kingSquare;
    Bitboard origins;
  };
  const Case cases[] = {
      {BLACK, G1, setOf({E2, G2, E3, F3, G3, H3})},
      {WHITE, G8, setOf({E7, G7, E6, F6, G6, H6})},
      {WHITE, A1, setOf({A1, B1, C1})},
      {BLACK, A8, setOf({A8, B8, C8})},
      {BLACK, E4, setOf({C4, D4, E4, F4, G4, C5, E5, G5, C6, D6, E6, F6, G6})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kingZonePawnOrigins[c.pawnColor][c.kingSquare], c.origins) << c.pawnColor << " " << c.kingSquare;
  }
  for (int square = 0; square < 64; square++) {
    EXPECT_EQ(kingZonePawnOrigins[BLACK][square], mirrorRanks(kingZonePawnOrigins[WHITE][square ^ 56])) << square;
  }
}

// --- Shelter ------------------------------------------------------------------

struct ShelterCase {
  const char* fen;
  int square;
  int color;
  int shelter;
};

const ShelterCase shelterCases[] = {
    // f2 g2 h2: diagonal 0, king file 0 + 10, inner f 0 + 10, outer h 0 + 5.
    {"6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", G1, WHITE, 25},
    {"6k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", G8, BLACK, 25},
    // g3 with a black pawn on g4: king file 15 + 20 / 2.
    {"6k1/8/8/8/6p1/6P1/5P1P/6K1 w - - 0 1", G1, WHITE, 40},
    // A black pawn on g3 right in front of g2: storm 50 halved.
    {"6k1/8/8/8/8/6p1/5PPP/6K1 w - - 0 1", G1, WHITE, 40},
    // A black pawn on h4 two ranks ahead of h2: outer storm 15, not halved.
    {"6k1/8/8/8/7p/8/5PPP/6K1 w - - 0 1", G1, WHITE, 35},
    // No pawns: diagonal "none", 55 + 10 on the king file, 30 + 10 inner, 30 + 5 outer.
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", E1, WHITE, 4 + 65 + 40 + 35},
    {"4k3/8/8/8/8/8/8/K7 w - - 0 1", A1, WHITE, 10 + 65 + 40},
    {"4k3/8/8/8/8/8/8/7K w - - 0 1", H1, WHITE, 10 + 65 + 40},
    // Every term 0 is returned as 10.
    {"6k1/8/5ppp/8/8/8/5PPP/6K1 w - - 0 1", G1, WHITE, 10},
    // The diagonal counts only towards the centre: a2 is on b1's other side.
    {"4k3/8/8/8/8/8/P7/1K6 w - - 0 1", B1, WHITE, 8 + 65 + 40 + 5},
    {"4k3/8/8/8/8/8/2P5/1K6 w - - 0 1", B1, WHITE, 0 + 65 + 10 + 35},
    // Pawns behind the king do not shelter it; pawns on its rank do.
    {"4k3/8/8/8/8/6K1/5PPP/8 w - - 0 1", G3, WHITE, 8 + 65 + 40 + 35},
    {"4k3/8/8/8/8/8/5PKP/8 w - - 0 1", G2, WHITE, 8 + 65 + 10 + 5},
    // The square need not hold the king. At the start the enemy pawns on their
    // second rank cost nothing: every sum is 0 and counts 10.
    {START_FEN, E1, WHITE, 10},
    {START_FEN, G1, WHITE, 10},
    {START_FEN, B1, WHITE, 10},
    {START_FEN, G8, BLACK, 10},
};

TEST(KingSafetyShelter, WorkedValues) {
  for (const ShelterCase& c : shelterCases) {
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(getPawnShelterValue(&position, c.square, c.color), c.shelter) << c.fen << " square " << c.square;
  }
}

TEST(KingSafetyShelter, ColourFlippedBoardGivesTheSameShelterOnEverySquare) {
  std::vector<std::string> fens = readTestFens("positions.epd");
  for (const ShelterCase& c : shelterCases) fens.emplace_back(c.fen);
  for (const std::string& fen : fens) {
    const Position position = positionFrom(fen.c_str());
    const Position flipped = flipColours(position);
    for (int square = 0; square < 64; square++) {
      for (int color = WHITE; color <= BLACK; color++) {
        ASSERT_EQ(getPawnShelterValue(&position, square, color),
                  getPawnShelterValue(&flipped, square ^ 56, opponent(color)))
            << fen << " square " << square << " colour " << color;
      }
    }
  }
}

TEST(KingSafetyShelter, KingShelterTakesTheBestCastlingTarget) {
  // a2 missing: s(e1) = 4 + 65 + 40 + 5 = 114, s(g1) = 25, s(b1) = 0 + 10 + 10 + 35 = 55.
  struct Case {
    const char* fen;
    int color;
    int shelter;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w - - 0 1", WHITE, 114},
      {"r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w K - 0 1", WHITE, (114 + 25) / 2},
      {"r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w Q - 0 1", WHITE, (114 + 55) / 2},
      {"r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w KQ - 0 1", WHITE, (114 + 25) / 2},
      {"r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w kq - 0 1", WHITE, 114},
      // Black without pawns against White's on their second rank (storm 0 on
      // files b, c, f, g, h): e8 4 + 65 + 40 + 30, g8 8 + 55 + 30 + 30,
      // b8 8 + 55 + 30 + 35.
      {"r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w KQ - 0 1", BLACK, 139},
      {"r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w KQkq - 0 1", BLACK, (139 + 123) / 2},
      {"r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w KQq - 0 1", BLACK, (139 + 128) / 2},
      // The start: (s(e1) + min(s(e1), s(g1), s(b1))) / 2 = (10 + 10) / 2.
      {START_FEN, WHITE, 10},
      {START_FEN, BLACK, 10},
  };
  for (const Case& c : cases) {
    KingTables tables;
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(getKingShelterValue(&position, c.color, tables.kingPawn), c.shelter) << c.fen << " " << c.color;
  }
}

// --- The king-pawn cache ----------------------------------------------------------

TEST(KingSafetyCache, KeyMixesPawnsKingSquareAndOwnCastlingRights) {
  const Position all = positionFrom("r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w KQkq - 0 1");
  const Position whiteOnly = positionFrom("r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w KQ - 0 1");
  const Position none = positionFrom("r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w - - 0 1");
  EXPECT_EQ(getKingPawnKey(&all, WHITE), all.pawnHashValue ^ zobristKeys[0][E1] ^ zobristKeys[2][16 + 3]);
  EXPECT_EQ(getKingPawnKey(&all, BLACK), all.pawnHashValue ^ zobristKeys[1][E8] ^ zobristKeys[2][32 + 12]);
  EXPECT_EQ(getKingPawnKey(&none, WHITE), none.pawnHashValue ^ zobristKeys[0][E1] ^ zobristKeys[2][16]);
  EXPECT_EQ(getKingPawnKey(&none, BLACK), none.pawnHashValue ^ zobristKeys[1][E8] ^ zobristKeys[2][32]);
  EXPECT_EQ(getKingPawnKey(&all, WHITE), getKingPawnKey(&whiteOnly, WHITE));
  EXPECT_NE(getKingPawnKey(&all, BLACK), getKingPawnKey(&whiteOnly, BLACK));
  EXPECT_NE(getKingPawnKey(&all, WHITE), getKingPawnKey(&none, WHITE));
  const Position kingMoved = positionFrom("r3k2r/8/8/8/8/8/1PP2PPP/R4K1R w - - 0 1");
  EXPECT_NE(getKingPawnKey(&kingMoved, WHITE), getKingPawnKey(&none, WHITE));
  EXPECT_EQ(getKingPawnKey(&kingMoved, BLACK), getKingPawnKey(&none, BLACK));
}

TEST(KingSafetyCache, MissStoresAndHitReturnsTheStoredValue) {
  KingTables tables;
  const Position position = positionFrom("r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w Q - 0 1");
  const std::uint64_t key = getKingPawnKey(&position, WHITE);
  KingPawnHashEntry& entry = tables.kingPawn[key & KING_PAWN_HASH_MASK];
  EXPECT_EQ(getKingShelterValue(&position, WHITE, tables.kingPawn), 84);
  EXPECT_EQ(entry.key, key);
  EXPECT_EQ(entry.value, 84);
  entry.value = 777;
  EXPECT_EQ(getKingShelterValue(&position, WHITE, tables.kingPawn), 777);
  // Another key in the same slot misses and overwrites it.
  entry.key ^= 1ULL << 40;
  EXPECT_EQ(getKingShelterValue(&position, WHITE, tables.kingPawn), 84);
  EXPECT_EQ(entry.key, key);
  clearKingPawnHashTable(tables.kingPawn);
  EXPECT_EQ(entry.key, 0u);
}

TEST(KingSafetyCache, KeyZeroNeverHits) {
  KingTables tables;
  Position position = positionFrom("r3k2r/8/8/8/8/8/1PP2PPP/R3K2R w Q - 0 1");
  position.pawnHashValue ^= getKingPawnKey(&position, WHITE);
  ASSERT_EQ(getKingPawnKey(&position, WHITE), 0u);
  tables.kingPawn[0] = {0, 777};
  EXPECT_EQ(getKingShelterValue(&position, WHITE, tables.kingPawn), 84);
  EXPECT_EQ(tables.kingPawn[0].value, 84);
  tables.kingPawn[0].value = 777;
  EXPECT_EQ(getKingShelterValue(&position, WHITE, tables.kingPawn), 84);
}

TEST(KingSafetyCache, AllocatedTablesStartEmpty) {
  KingTables tables;
  ASSERT_NE(tables.kingPawn, nullptr);
  ASSERT_NE(tables.pawn, nullptr);
  for (int i = 0; i < KING_PAWN_HASH_SIZE; i += 4099) EXPECT_EQ(tables.kingPawn[i].key, 0u) << i;
  EXPECT_EQ(tables.kingPawn[KING_PAWN_HASH_SIZE - 1].key, 0u);
}

// --- Danger -------------------------------------------------------------------------

// White king g1 behind f2 g2 h2 (shelter 25, base 16) and a black queen on
// d8; the attack sets are written by hand.
struct DangerCase {
  const char* name;
  const char* fen;
  std::uint8_t kingSafetyNeeded;
  std::int32_t kingAttack;  // Black's (weight, attackers)
  std::int32_t kingZoneAttackCount;
  Bitboard whiteAttacks;
  int danger;
};

EvaluationInfo dangerInfo(const DangerCase& c, KingPawnHashEntry* table) {
  EvaluationInfo info{};
  info.kingPawnHashTable = table;
  info.kingSafetyNeeded[WHITE] = c.kingSafetyNeeded;
  info.kingAttack[BLACK] = c.kingAttack;
  info.kingZoneAttackCount[BLACK] = c.kingZoneAttackCount;
  info.attackedSquares[WHITE] = c.whiteAttacks;
  info.attackedSquares[BLACK] = setOf({F1});
  info.queenAttacks[BLACK] = setOf({F1, H1});
  info.rookAttacks[BLACK] = setOf({A1, B1});
  info.knightAttacks[BLACK] = setOf({E2, F3});
  return info;
}

constexpr const char* GUARDED_G1 = "3qk3/8/8/8/8/8/5PPP/6K1 w - - 0 1";
constexpr const char* GUARDED_G1_BLACK_TO_MOVE = "3qk3/8/8/8/8/8/5PPP/6K1 b - - 0 1";

const DangerCase dangerCases[] = {
    // 0 (g1) + 16 / 9 + min(2 * 7 / 2, 25) + 3 * (3 + 2 open squares) = 23; the
    // supported queen contact on f1 adds 3; safe checks: rook lines f1, h1
    // (queen) and a1, b1 (rook), knight squares e2, f3: 6. 32 units: 163.
    {"full attack", GUARDED_G1, 1, packValue(7, 2), 3, 0, 16 + 163},
    // The same with Black to move: the queen contact counts 6. 35 units: 196.
    {"attacker to move", GUARDED_G1_BLACK_TO_MOVE, 1, packValue(7, 2), 3, 0, 16 + 196},
    // f1 defended: one open square, no contact, no check from f1. 25 units: 100.
    {"defended f1", GUARDED_G1, 1, packValue(7, 2), 3, setOf({F1}), 16 + 100},
    // Units are capped at 99.
    {"capped", GUARDED_G1, 1, packValue(7, 2), 40, 0, 16 + 500},
    // The attack part needs the flag, two attackers and an attack next to the king.
    {"not needed", GUARDED_G1, 0, packValue(7, 2), 3, 0, 16},
    {"one attacker", GUARDED_G1, 1, packValue(7, 1), 3, 0, 16},
    {"no zone attack", GUARDED_G1, 1, packValue(7, 2), 0, 0, 16},
};

TEST(KingSafetyDanger, WorkedAttacks) {
  for (const DangerCase& c : dangerCases) {
    KingTables tables;
    const Position position = positionFrom(c.fen);
    const EvaluationInfo info = dangerInfo(c, tables.kingPawn);
    EXPECT_EQ(evaluateKingSafety(&position, &info, WHITE), c.danger) << c.name;
  }
}

TEST(KingSafetyDanger, BlackKingGetsTheMirroredDanger) {
  for (const DangerCase& c : dangerCases) {
    KingTables tables;
    const Position position = flipColours(positionFrom(c.fen));
    const EvaluationInfo info = flipColours(dangerInfo(c, tables.kingPawn));
    EXPECT_EQ(evaluateKingSafety(&position, &info, BLACK), c.danger) << c.name;
  }
}

TEST(KingSafetyDanger, StormPawnsCountHalfExceptTheOneInFrontOfTheKing) {
  struct Case {
    const char* fen;
    bool attacked;
  };
  const Case cases[] = {
      {"3qk3/8/8/8/8/5p1p/5P1P/6K1 w - - 0 1", true},   // f3 and h3: one more attacker
      {"3qk3/8/8/8/8/5p2/5PpP/6K1 w - - 0 1", false},   // g2 stands in front: only f3 counts
      {"3qk3/8/8/8/8/7p/5P1P/6K1 w - - 0 1", false},    // h3 alone counts half
  };
  for (const Case& c : cases) {
    KingTables tables;
    const Position position = positionFrom(c.fen);
    DangerCase attack = dangerCases[0];
    attack.kingAttack = packValue(7, 1);
    const EvaluationInfo info = dangerInfo(attack, tables.kingPawn);
    const int base = 2 * getKingShelterValue(&position, WHITE, tables.kingPawn) / 3;
    const int danger = evaluateKingSafety(&position, &info, WHITE);
    if (c.attacked) {
      EXPECT_GT(danger, base) << c.fen;
    } else {
      EXPECT_EQ(danger, base) << c.fen;
    }
  }
}

TEST(KingSafetyDanger, WithoutEnemyQueenOnlyTheShelterCounts) {
  // Black has rooks and minor pieces aimed at the white king, but no queen.
  KingTables tables;
  const Position position = positionFrom("1r2k1r1/8/8/8/6n1/5b2/5PPP/6K1 w - - 0 1");
  EvaluationInfo info{};
  evaluatePosition(&position, &info, tables.pawn, tables.kingPawn);
  EXPECT_EQ(info.kingSafetyNeeded[WHITE], 0);
  EXPECT_EQ(evaluateKingSafety(&position, &info, WHITE),
            2 * getKingShelterValue(&position, WHITE, tables.kingPawn) / 3);
}

TEST(KingSafetyDanger, QueenAndPiecesOfTheOtherColour) {
  struct Case {
    const char* fen;
    int color;
    int expected;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", BLACK, 0},     // queen and king only
      {"4k3/8/8/8/8/8/8/R2QK3 w - - 0 1", BLACK, 1},    // queen, rook and king
      {"4k3/8/8/8/8/8/PP6/3QK3 w - - 0 1", BLACK, 0},   // pawns do not count
      {"4k3/8/8/8/8/8/8/R3K1NR w - - 0 1", BLACK, 0},   // no queen
      {"4k3/8/8/8/8/8/8/R2QK3 w - - 0 1", WHITE, 0},    // Black has only its king
      {START_FEN, WHITE, 1},
      {START_FEN, BLACK, 1},
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(hasQueenAndPieces(&position, c.color), c.expected) << c.fen << " " << c.color;
  }
}

// --- Space count ------------------------------------------------------------------

TEST(KingSafetySpace, SafeSquaresWithSquaresBehindPawnsCountedTwice) {
  struct Case {
    const char* name;
    Bitboard blackAttacks;
    Bitboard whiteAttacks;
    Bitboard blackPawnAttacks;
    int count;
  };
  // White pawns d4 e4: 10 squares of c2-f4 are free, d2 d3 e2 e3 lie behind them.
  const Case cases[] = {
      {"free", 0, 0, 0, 10 + 4},
      {"c3 and d3 attacked, d3 defended", setOf({C3, D3}), setOf({D3}), 0, 9 + 4},
      {"e3 attacked by a pawn", setOf({C3, D3}), setOf({D3, E3}), setOf({E3}), 8 + 3},
  };
  const Position position = positionFrom("4k3/8/8/8/3PP3/8/8/4K3 w - - 0 1");
  const Position flipped = flipColours(position);
  for (const Case& c : cases) {
    EvaluationInfo info{};
    info.attackedSquares[BLACK] = c.blackAttacks;
    info.attackedSquares[WHITE] = c.whiteAttacks;
    info.pawnAttacks[BLACK] = c.blackPawnAttacks;
    EXPECT_EQ(countSafeSquares(&position, &info, WHITE), c.count) << c.name;
    const EvaluationInfo flippedInfo = flipColours(info);
    EXPECT_EQ(countSafeSquares(&flipped, &flippedInfo, BLACK), c.count) << c.name;
  }
}

TEST(KingSafetySpace, StartPositionHasEightSafeSquaresEach) {
  KingTables tables;
  const Position position = positionFrom(START_FEN);
  EvaluationInfo info{};
  evaluatePosition(&position, &info, tables.pawn, tables.kingPawn);
  EXPECT_EQ(countSafeSquares(&position, &info, WHITE), 8);
  EXPECT_EQ(countSafeSquares(&position, &info, BLACK), 8);
}

}  // namespace
