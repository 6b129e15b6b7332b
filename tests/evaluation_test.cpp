/*
 * Checks the static evaluation from the bottom up: the tables and the arithmetic of packed
 * (opening, endgame) values, then single terms on small hand-made positions, then whole
 * evaluations. The term tests start from a zeroed EvaluationInfo, because the terms add to its
 * accumulatedValue with White's gains positive, while the blended result is seen from the side to
 * move. The whole evaluations go through evaluatePosition with a pair of caches held by Tables,
 * and are compared with the same steps run by hand, with colour-flipped or file-mirrored twins,
 * and with runs on cold, warm or deliberately wrong cache contents.
 */
#include "evaluation/evaluation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/settings.h"
#include "core/types.h"
#include "evaluation/bitbase.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/evaluationtables.h"
#include "evaluation/kingsafety.h"
#include "evaluation/pawns.h"
#include "tests/testdata.h"
#include "tests/transforms.h"

namespace {

// Owns one pawn table and one king-pawn table for a test's scope. A test that needs empty caches
// makes a new object; one that loops over many positions shares a single object, so entries of
// earlier positions are still there for later ones.
struct Tables {
  Tables() : pawn(allocatePawnHashTable()), kingPawn(allocateKingPawnHashTable()) {}
  ~Tables() {
    freePawnHashTable(pawn);
    freeKingPawnHashTable(kingPawn);
  }
  // A copy would hold the same two pointers, and both destructors would then free them.
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;
  PawnHashEntry* pawn;
  KingPawnHashEntry* kingPawn;
};

// One evaluation with the cache slots it uses emptied before and after, so
// that it sees cold tables whatever ran before.
int evaluateCold(const Position* position, EvaluationInfo* info, Tables& tables) {
  // The low bits of a key choose the slot, and key 0 marks it empty. The king-pawn key depends on
  // the colour too, so one position uses two slots of that table; should both fall on the same
  // slot, clearing it twice does no harm.
  const auto emptySlots = [&] {
    tables.pawn[position->pawnHashValue & PAWN_HASH_MASK].key = 0;
    tables.kingPawn[getKingPawnKey(position, WHITE) & KING_PAWN_HASH_MASK].key = 0;
    tables.kingPawn[getKingPawnKey(position, BLACK) & KING_PAWN_HASH_MASK].key = 0;
  };
  emptySlots();
  const int value = evaluatePosition(position, info, tables.pawn, tables.kingPawn);
  // Removes what this evaluation has just stored, so the next evaluation of the same position also
  // has to compute everything. The first round of StaleFieldsOfTheInfoAreNeverRead relies on this.
  emptySlots();
  return value;
}

// --- Tables --------------------------------------------------------------------

TEST(EvaluationTables, TempoAndEnemyHalfWeights) {
  // Bonuses are kept from White's point of view, so Black's has both halves negated. Reading the
  // two halves separately also covers the unpacking of negative values.
  EXPECT_EQ(tempoBonus[WHITE], packValue(20, 10));
  EXPECT_EQ(getOpeningValue(tempoBonus[BLACK]), -20);
  EXPECT_EQ(getEndgameValue(tempoBonus[BLACK]), -10);
  // Indexed by a number of pieces, 0 to 16. From one piece on the weight is 3 x count - 1, until
  // it reaches 20 at seven pieces and stays there.
  const int weights[17] = {0, 2, 5, 8, 11, 14, 17, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
  // Must stop the test on failure: the loop below indexes up to 16 and would run past a shorter
  // table.
  ASSERT_EQ(enemyHalfWeight.size(), 17u);
  for (int count = 0; count <= 16; count++) EXPECT_EQ(enemyHalfWeight[count], weights[count]) << count;
}

// --- Phase ------------------------------------------------------------------------

TEST(EvaluationWeight, EndgameWeightByPhase) {
  struct Case {
    const char* fen;
    int whitePhase;
    int blackPhase;
    int endgameWeight;
  };
  // A knight or bishop counts 1, a rook 2, a queen 4, so a full set is 4 + 2 x 2 + 4 = 12 and both
  // sides together 24. The + 12 in the formula rounds to the nearest: one rook leaves 22, and (22
  // x 256 + 12) / 24 = 235. Four queens a side give 32, more than 24, where the formula would turn
  // negative.
  const Case cases[] = {
      {START_FEN, 12, 12, 0},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0, 256},                  // (24 * 256 + 12) / 24
      {"4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", 0, 0, 256},          // pawns weigh nothing
      {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", 1, 0, 245},                 // (23 * 256 + 12) / 24
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 2, 0, 235},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 4, 0, 213},
      {"r2qk3/8/8/8/8/8/8/R2QK3 w - - 0 1", 6, 6, 128},              // (12 * 256 + 12) / 24
      {"qqqqk3/8/8/8/8/8/8/QQQQK3 w - - 0 1", 16, 16, 0},            // clamped at 0
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(getPhaseWeight(&position, WHITE), c.whitePhase) << c.fen;
    EXPECT_EQ(getPhaseWeight(&position, BLACK), c.blackPhase) << c.fen;
    EXPECT_EQ(getEndgameWeight(&position), c.endgameWeight) << c.fen;
    // The position carries its own copy of the weight, which the taper reads; it has to agree with
    // the weight computed afresh from the pieces.
    EXPECT_EQ(position.endgameWeight, c.endgameWeight) << c.fen;
  }
  // Repeats the comparison of stored and computed weight over the large position set, where no
  // expected number is written down.
  for (const std::string& fen : allTestFens()) {
    const Position position = positionFrom(fen.c_str());
    ASSERT_EQ(getEndgameWeight(&position), position.endgameWeight) << fen;
  }
}

// --- Taper -------------------------------------------------------------------------

TEST(EvaluationTaper, BlendByWeightAndScale) {
  // The blend is (opening x (256 - weight) x a + endgame x weight x scale) / 4096. The scale
  // weakens the endgame half in full but the opening half only in part: in these cases a is 4, 10
  // and 16 for scales 0, 8 and 16. With scale 0 and weight 0, 100 x 256 x 4 / 4096 = 25.
  struct Case {
    const char* name;
    const char* fen;
    int endgameWeight;  // -1: the position's own
    int opening;
    int endgame;
    int expected;
  };
  constexpr const char* BARE_KINGS = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";              // scale 0 for both
  constexpr const char* WHITE_PAWN = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";            // scale 16 for White
  constexpr const char* BLACK_PAWN = "4k3/4p3/8/8/8/8/8/4K3 w - - 0 1";            // scale 16 for Black
  constexpr const char* KNIGHTS_AGAINST_PAWN = "4k3/8/8/4p3/8/8/8/2NNK3 w - - 0 1";  // scale 8 for White
  // The negative values use the position with Black's pawn, because the scale has to be that of
  // the side that is ahead. Half way, (40 x 128 x 16 + 100 x 128 x 16) / 4096 = 70.
  const Case cases[] = {
      {"scale 0 drops the endgame half", BARE_KINGS, -1, 0, 100, 0},
      {"scale 16 keeps it", WHITE_PAWN, -1, 0, 100, 100},
      {"scale 0 keeps a quarter of the opening half", BARE_KINGS, 0, 100, 0, 25},
      {"scale 16 keeps the opening half", WHITE_PAWN, 0, 100, 0, 100},
      {"half way", WHITE_PAWN, 128, 40, 100, 70},
      // (100 * 235 * 8 + 100 * 21 * 10) / 4096 = 209000 / 4096.
      {"scale 8", KNIGHTS_AGAINST_PAWN, -1, 100, 100, 51},
      // Exact values -0.5 and -1.5 truncate towards zero.
      {"-0.5", BLACK_PAWN, 128, -1, 0, 0},
      {"-1.5", BLACK_PAWN, 128, -3, 0, -1},
      {"endgame -0.5", BLACK_PAWN, 128, 0, -1, 0},
      {"Black ahead", BLACK_PAWN, 128, -40, -100, -70},
  };
  for (const Case& c : cases) {
    Position position = positionFrom(c.fen);
    // Changes the local copy only. The pawn positions have no pieces and thus a weight of 256,
    // which would hide the opening half completely.
    if (c.endgameWeight >= 0) position.endgameWeight = c.endgameWeight;
    EXPECT_EQ(getTaperedValue(packValue(c.opening, c.endgame), &position), c.expected) << c.name;
  }
}

// Black to move also gets +20, although tempoBonus[BLACK] is negative: the result is turned to the
// side to move at the end.
TEST(EvaluationTaper, TempoAloneGivesTwentyForEitherSideToMove) {
  // Material and piece-square balance cancel at the start; with every
  // positional term 0 the blend of (20, 10) at endgame weight 0 is
  // (20 * 256 * 16) / 4096.
  for (const char* fen : {START_FEN, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}) {
    const Position position = positionFrom(fen);
    // These two checks establish what the expected 20 rests on: with any balance left over, the
    // blend would hold more than the tempo bonus.
    ASSERT_EQ(position.pieceSquareBalance, 0);
    ASSERT_EQ(getMaterialBalance(&position), 0);
    EvaluationInfo info{};
    EXPECT_EQ(getFullEvaluation(&position, &info), 20) << fen;
    EXPECT_EQ(getBasicEvaluation(&position), 20) << fen;
    // The start is colour-symmetric, so every positional term cancels as well.
    Tables tables;
    EXPECT_EQ(evaluatePosition(&position, &info, tables.pawn, tables.kingPawn), 20) << fen;
    EXPECT_EQ(info.accumulatedValue, 0) << fen;
  }
}

// --- Material balance ------------------------------------------------------------------

TEST(EvaluationMaterial, BalanceTerms) {
  struct Case {
    const char* name;
    const char* fen;
    int opening;
    int endgame;
  };
  // The balance holds only adjustments, not the plain piece values: two bishops on light squares
  // give 0, while a pair on both colours gives (52, 67). Knights and rooks are adjusted by the
  // number of pawns, so both sides get equal pawns in those cases. The cases for Black mirror
  // White's with the signs reversed.
  const Case cases[] = {
      {"white bishop pair", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 52, 67},
      {"two light bishops", "4k3/8/8/8/8/8/8/3BKB2 w - - 0 1", 0, 0},
      {"black bishop pair", "2b1kb2/8/8/8/8/8/8/4K3 w - - 0 1", -52, -67},
      {"knight with eight pawns", "4k3/pppppppp/8/8/8/8/PPPPPPPP/1N2K3 w - - 0 1", 6, 42},
      {"rook with three pawns", "4k3/ppp5/8/8/8/8/PPP5/R3K3 w - - 0 1", 22, 6},
      {"black rook with three pawns", "r3k3/ppp5/8/8/8/8/PPP5/4K3 w - - 0 1", -22, -6},
      {"two rooks", "4k3/ppppp3/8/8/8/8/PPPPP3/R3K2R w - - 0 1", -7, -21},
      {"rook and queen", "4k3/ppppp3/8/8/8/8/PPPPP3/R2QK3 w - - 0 1", -2, -7},
      {"black two rooks", "r3k2r/ppppp3/8/8/8/8/PPPPP3/4K3 w - - 0 1", 7, 21},
      {"start", START_FEN, 0, 0},
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    const std::int32_t balance = getMaterialBalance(&position);
    EXPECT_EQ(getOpeningValue(balance), c.opening) << c.name;
    EXPECT_EQ(getEndgameValue(balance), c.endgame) << c.name;
  }
}

// The position is built before the options change, so the new values can reach the result only if
// the balance reads the options when it is computed.
TEST(EvaluationMaterial, BishopPairOptionTakesEffectAtTheNextEvaluation) {
  const Position position = positionFrom("4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1");
  const int opening = valueBishopPairOpening.load();
  const int endgame = valueBishopPairEndgame.load();
  valueBishopPairOpening.store(60);
  // A negative half next to a positive one checks that packing keeps the two apart.
  valueBishopPairEndgame.store(-5);
  const std::int32_t balance = getMaterialBalance(&position);
  // The options are global, so they are put back before the results are examined; BalanceTerms
  // expects 52 and 67 and would otherwise depend on the order in which the tests run.
  valueBishopPairOpening.store(opening);
  valueBishopPairEndgame.store(endgame);
  EXPECT_EQ(getOpeningValue(balance), 60);
  EXPECT_EQ(getEndgameValue(balance), -5);
}

TEST(EvaluationMaterial, MaterialQueries) {
  struct Case {
    const char* fen;
    bool whitePair;
    bool blackPair;
    bool whiteHeavy;
    bool blackHeavy;
    bool symmetric;
    int whiteMaterial;
    int blackMaterial;
    int spaceWeight;
  };
  // Material counts knights and bishops as 300, rooks 500 and queens 950, without pawns: the start
  // gives 600 + 600 + 1000 + 950 = 3150. The space weight is the square of the number of minor
  // pieces on the board: 8 x 8 = 64 at the start, 2 x 2 = 4 for two. A bishop against a knight has
  // equal material but is not symmetric, since symmetry compares the piece types.
  const Case cases[] = {
      {START_FEN, true, true, true, true, true, 3150, 3150, 64},
      {"4k3/8/8/8/8/8/8/3BKB2 w - - 0 1", false, false, false, false, false, 600, 0, 4},
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", false, false, false, false, true, 300, 300, 4},
      {"4k1n1/8/8/8/8/8/8/4KB2 w - - 0 1", false, false, false, false, false, 300, 300, 4},
      {"3qk3/8/8/8/8/8/8/R3K3 w - - 0 1", false, false, true, true, false, 500, 950, 0},
      {"r3k3/pppp4/8/8/8/8/PPPP4/R3K3 w - - 0 1", false, false, true, true, true, 500, 500, 0},
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(hasBishopPair(&position, WHITE), c.whitePair) << c.fen;
    EXPECT_EQ(hasBishopPair(&position, BLACK), c.blackPair) << c.fen;
    EXPECT_EQ(hasRookOrQueen(&position, WHITE), c.whiteHeavy) << c.fen;
    EXPECT_EQ(hasRookOrQueen(&position, BLACK), c.blackHeavy) << c.fen;
    EXPECT_EQ(hasSymmetricMaterial(&position), c.symmetric) << c.fen;
    EXPECT_EQ(getMaterialValue(&position, WHITE), c.whiteMaterial) << c.fen;
    EXPECT_EQ(getMaterialValue(&position, BLACK), c.blackMaterial) << c.fen;
    EXPECT_EQ(getSpaceWeight(&position), c.spaceWeight) << c.fen;
  }
}

// --- Whole-board terms -----------------------------------------------------------------

TEST(EvaluationTerms, BlockedPawns) {
  struct Case {
    const char* fen;
    int blocked;  // white blocked pawns minus black ones
  };
  const Case cases[] = {
      {"4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1", 0},    // a ram blocks both
      {"4k3/8/8/8/4N3/4P3/8/4K3 w - - 0 1", 1},    // by an own piece
      {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", 1},    // the rear of two doubled pawns
      {"4k3/4p3/4n3/8/8/8/8/4K3 w - - 0 1", -1},
      {"4k3/8/8/8/8/8/4PP2/4KB2 w - - 0 1", 0},    // pieces behind do not block
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    EvaluationInfo info{};
    evaluateBlockedPawns(&position, &info);
    // A blocked pawn costs its owner (3, 10), so one more on White's side gives (-3, -10) and one
    // more on Black's gives (3, 10).
    EXPECT_EQ(getOpeningValue(info.accumulatedValue), -3 * c.blocked) << c.fen;
    EXPECT_EQ(getEndgameValue(info.accumulatedValue), -10 * c.blocked) << c.fen;
  }
}

// The bonus is a fixed (15, 25) from the second threat on, and a third adds nothing. With counts
// of 3 and 1 only White gets it; with 2 and 2 the two bonuses cancel.
TEST(EvaluationTerms, ThreatBonusNeedsTwoThreats) {
  for (int white = 0; white <= 3; white++) {
    for (int black = 0; black <= 3; black++) {
      EvaluationInfo info{};
      info.threatCount[WHITE] = white;
      info.threatCount[BLACK] = black;
      addWhiteThreatBonus(&info);
      addBlackThreatBonus(&info);
      const int sign = (white > 1 ? 1 : 0) - (black > 1 ? 1 : 0);
      EXPECT_EQ(getOpeningValue(info.accumulatedValue), 15 * sign) << white << " " << black;
      EXPECT_EQ(getEndgameValue(info.accumulatedValue), 25 * sign) << white << " " << black;
    }
  }
}

// The term is (count + extra) x weight[count] for White minus the same for Black. The extra raises
// the factor but not the index into the table.
TEST(EvaluationTerms, EnemyHalfWeightIsLookedUpWithoutTheExtra) {
  struct Case {
    const char* fen;
    int whiteExtra;
    int blackExtra;
    int opening;
  };
  const Case cases[] = {
      {"4k3/8/R7/8/8/8/8/4K3 w - - 0 1", 0, 0, 1 * 2},
      // The rook counted twice: (1 + 1) x weight[1], not weight[2].
      {"4k3/8/R7/8/8/8/8/4K3 w - - 0 1", 1, 0, 2 * 2},
      // The black king in the lower half counts for Black.
      {"8/8/R7/8/8/8/7k/4K3 w - - 0 1", 1, 0, 2 * 2 - 1 * 2},
      {"8/8/R7/8/8/8/7k/4K3 w - - 0 1", 1, 2, 2 * 2 - 3 * 2},
      // All 16 white pieces in the upper half, Black's king on h1.
      {"RNBQKBNR/PPPPPPPP/8/8/8/8/8/7k w - - 0 1", 0, 0, 16 * 20 - 1 * 2},
      {START_FEN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    EvaluationInfo info{};
    info.enemyHalfExtra[WHITE] = c.whiteExtra;
    info.enemyHalfExtra[BLACK] = c.blackExtra;
    evaluateEnemyHalf(&position, &info);
    // The term has no endgame half, so the packed value equals the plain opening number. Comparing
    // it whole also catches a stray endgame half.
    EXPECT_EQ(info.accumulatedValue, c.opening) << c.fen;
  }
}

TEST(EvaluationTerms, SpaceMultipliesBeforeDividing) {
  // Three minor pieces: weight 9. With c3 and d3 under black attack only,
  // White has 6 safe squares against Black's 8: 9 x -2 / 4 = -4 (truncated;
  // 9 x (-2 / 4) would be 0, flooring -5).
  const Position position = positionFrom("1n2k3/pppppppp/8/8/8/8/PPPPPPPP/1NB1K3 w - - 0 1");
  ASSERT_EQ(getSpaceWeight(&position), 9);
  EvaluationInfo info{};
  // Set by hand instead of running the piece terms, which fixes the difference in safe squares at
  // 6 - 8 = -2.
  info.attackedSquares[BLACK] = squareBit[C3] | squareBit[D3];
  ASSERT_EQ(countSafeSquares(&position, &info, WHITE), 6);
  ASSERT_EQ(countSafeSquares(&position, &info, BLACK), 8);
  evaluateSpace(&position, &info);
  EXPECT_EQ(info.accumulatedValue, -4);

  // Without knights and bishops there is no space term.
  const Position heavy = positionFrom("r3k3/pppppppp/8/8/8/8/PPPPPPPP/R3K3 w - - 0 1");
  EvaluationInfo heavyInfo{};
  // The same attacks beside the same pawns as above, so that the 0 comes from the weight of a
  // board without minor pieces and not from a lack of attacked squares.
  heavyInfo.attackedSquares[BLACK] = squareBit[C3] | squareBit[D3];
  evaluateSpace(&heavy, &heavyInfo);
  EXPECT_EQ(heavyInfo.accumulatedValue, 0);
}

// --- Mating drive ----------------------------------------------------------------------

TEST(EvaluationMating, WeakerPawnlessSideAndItsTable) {
  struct Case {
    const char* name;
    const char* fen;
    int weak;  // -1: neither colour
    const std::int32_t* table;
  };
  // The drive needs a board without pawns and a side that is clearly weaker, though that side may
  // still have a piece, as in rook against bishop. A bishop and knight can force mate only in a
  // corner of the bishop's colour, so that pair selects the light or dark corner table; the other
  // winning sets use the edge table.
  const Case cases[] = {
      {"knight", "4k3/8/8/8/8/8/8/3NK3 w - - 0 1", BLACK, matingEdge},
      {"black knight", "4kn2/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, matingEdge},
      {"light bishop and knight", "k7/8/8/8/8/8/8/3NKB2 w - - 0 1", BLACK, matingCornerLight},
      {"dark bishop and knight", "k7/8/8/8/8/8/8/2BNK3 w - - 0 1", BLACK, matingCornerDark},
      {"bishops of both colours", "k7/8/8/8/8/8/8/2B1KB2 w - - 0 1", BLACK, matingEdge},
      {"rook and bishop", "k7/8/8/8/8/8/8/1R2KB2 w - - 0 1", BLACK, matingEdge},
      {"rook against bishop", "k1b5/8/8/8/8/8/8/1R2K3 w - - 0 1", BLACK, matingEdge},
      {"queen against queen", "3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", -1, nullptr},
      {"two pieces each", "2bnk3/8/8/8/8/8/8/R2QK3 w - - 0 1", -1, nullptr},
      {"a pawn on the board", "4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", -1, nullptr},
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(isWeakerPawnlessSide(&position, WHITE), c.weak == WHITE) << c.name;
    EXPECT_EQ(isWeakerPawnlessSide(&position, BLACK), c.weak == BLACK) << c.name;
    EvaluationInfo info{};
    evaluateMatingDrive(&position, &info);
    if (c.weak < 0) {
      EXPECT_EQ(info.accumulatedValue, 0) << c.name;
      // These cases have no table, so the loop has to leave before c.table is indexed.
      continue;
    }
    const int weakKing = position.kingSquare[c.weak];
    const int strongKing = position.kingSquare[opponent(c.weak)];
    // The value grows as the weak king nears the edge or the right corner and as the strong king
    // comes closer. The kings are at most 7 apart, so 35 - 5 x distance does not fall below 0.
    const int value = 15 * c.table[weakKing] - 5 * distance[weakKing][strongKing] + 35;
    EXPECT_EQ(getMatingCornerValue(&position, c.weak), value) << c.name;
    // Both halves carry the same value, so the drive does not depend on the endgame weight. It
    // counts for White when Black is the weak side, and is negated otherwise.
    const std::int32_t term = packValue(value, value);
    EXPECT_EQ(info.accumulatedValue, c.weak == BLACK ? term : -term) << c.name;
  }
}

TEST(EvaluationMating, WorkedValue) {
  // e8 is 3 from the centre and 3 (h8) from a corner: matingEdge 6; the kings
  // stand 7 apart: 15 x 6 - 35 + 35.
  const Position position = positionFrom("4k3/8/8/8/8/8/8/3NK3 w - - 0 1");
  ASSERT_EQ(matingEdge[E8], 6);
  EXPECT_EQ(getMatingCornerValue(&position, BLACK), 90);
}

// --- The driver ------------------------------------------------------------------------

TEST(EvaluationDriver, MinimalPawnEndingCondition) {
  struct Case {
    const char* fen;
    bool minimal;
  };
  // Kings with at most one pawn a side qualify, so one pawn each and bare kings are both included.
  const Case cases[] = {
      {"k7/8/8/8/8/8/P7/K7 w - - 0 1", true},
      {"4k3/8/8/3p4/8/8/4P3/4K3 b - - 0 1", true},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
      {"4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", false},   // two pawns
      {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", false},     // a knight
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", false},  // an en-passant square
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(isMinimalPawnEnding(&position), c.minimal) << c.fen;
  }
}

TEST(EvaluationDriver, DrawnMinimalPawnEndingIsExactlyZero) {
  // A rook's pawn with the defending king in the corner, and a pawn whose
  // promotion square the defending king holds with the attacker behind.
  for (const char* board : {"k7/8/8/8/8/8/P7/K7", "4k3/8/4P3/4K3/8/8/8/8", "8/8/8/8/8/2k5/p7/K7"}) {
    for (const char* side : {" w - - 0 1", " b - - 0 1"}) {
      const std::string fen = std::string(board) + side;
      const Position position = positionFrom(fen.c_str());
      // Confirms first that the bitbase knows the position as drawn; a failure below then points
      // to the evaluation and not to the probe. The last board has Black as the attacker.
      ASSERT_EQ(probeKpkpBitbase(&position), 0) << fen;
      Tables tables;
      EvaluationInfo info{};
      // Exactly 0 means that not even the tempo bonus is added, whichever side is to move.
      EXPECT_EQ(evaluatePosition(&position, &info, tables.pawn, tables.kingPawn), 0) << fen;
    }
  }
}

TEST(EvaluationDriver, WonMinimalPawnEndingIsEvaluatedInFull) {
  // The king on the sixth rank in front of its pawn wins with either side to move.
  for (const char* fen : {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1"}) {
    const Position position = positionFrom(fen);
    ASSERT_NE(probeKpkpBitbase(&position), 0) << fen;
    Tables tables;
    EvaluationInfo info{};
    const int value = evaluatePosition(&position, &info, tables.pawn, tables.kingPawn);
    // Has to come after evaluatePosition, which fills the record that the full evaluation then
    // blends.
    EXPECT_EQ(value, getFullEvaluation(&position, &info)) << fen;
    // The pawn is White's, so the value is positive with White to move and not positive with Black
    // to move.
    EXPECT_EQ(value > 0, position.activeColor == WHITE) << fen << " " << value;
  }
}

TEST(EvaluationDriver, EvaluationIsTheTermsPlusTheFullEvaluation) {
  // The quiescence search runs the pawn step and the terms itself and then
  // blends: the same value, the same largest terms.
  Tables tables;
  for (const std::string& fen : readTestFens("positions.epd")) {
    const Position position = positionFrom(fen.c_str());
    EvaluationInfo info{};
    const int value = evaluatePosition(&position, &info, tables.pawn, tables.kingPawn);
    // The steps below do not probe the bitbase, so they could not reproduce the 0 of a drawn
    // minimal pawn ending.
    if (isMinimalPawnEnding(&position)) continue;
    EvaluationInfo inline_{};
    // evaluatePositionTerms takes no table argument and finds the king-pawn table through the
    // record, so the pointer must be set before the terms run. The pawn structure has to be loaded
    // before them as well.
    inline_.kingPawnHashTable = tables.kingPawn;
    loadPawnStructure(&position, &inline_, tables.pawn);
    evaluatePositionTerms(&position, &inline_);
    ASSERT_EQ(getFullEvaluation(&position, &inline_), value) << fen;
    ASSERT_EQ(inline_.accumulatedValue, info.accumulatedValue) << fen;
    ASSERT_EQ(inline_.largestTermAgainst[WHITE], info.largestTermAgainst[WHITE]) << fen;
    ASSERT_EQ(inline_.largestTermAgainst[BLACK], info.largestTermAgainst[BLACK]) << fen;
  }
}

TEST(EvaluationDriver, KingDangerIsTheLargestTermUnlessAPassedPawnBeatsIt) {
  Tables tables;
  int attacked = 0;
  for (const std::string& fen : readTestFens("positions.epd")) {
    const Position position = positionFrom(fen.c_str());
    EvaluationInfo info{};
    evaluatePosition(&position, &info, tables.pawn, tables.kingPawn);
    for (int color = WHITE; color <= BLACK; color++) {
      // Every king pays at least the shelter part of its danger.
      const int base = 2 * getKingShelterValue(&position, color, tables.kingPawn) / 3;
      ASSERT_GE(info.largestTermAgainst[color], base) << fen;
      if (info.largestTermAgainst[color] > base + 100) attacked++;
    }
  }
  // Shows that the set contains cases well above the shelter part; otherwise the lower bound alone
  // could pass without larger terms ever occurring.
  EXPECT_GT(attacked, 0);
}

// --- Symmetry ----------------------------------------------------------------------------

TEST(EvaluationSymmetry, ColourFlippedTwinEvaluatesTheSame) {
  Tables tables;
  int checked = 0;
  for (const std::string& fen : allTestFens()) {
    const Position position = positionFrom(fen.c_str());
    // The flip swaps the colours and the side to move as well, so the value for the side to move
    // stays equal while White's sums change sign.
    const Position flipped = flipColours(position);
    EvaluationInfo info{};
    EvaluationInfo flippedInfo{};
    const int value = evaluatePosition(&position, &info, tables.pawn, tables.kingPawn);
    const int flippedValue = evaluatePosition(&flipped, &flippedInfo, tables.pawn, tables.kingPawn);
    ASSERT_EQ(value, flippedValue) << fen;
    // The bitbase can decide a minimal pawn ending, so for those only the returned value is
    // compared.
    if (!isMinimalPawnEnding(&position)) {
      // Negates the packed value as a whole. Unsigned subtraction wraps in a defined way, where
      // negating the smallest signed value would overflow: a sum of -20 in the twin becomes 20
      // here.
      ASSERT_EQ(static_cast<std::uint32_t>(info.accumulatedValue),
                0u - static_cast<std::uint32_t>(flippedInfo.accumulatedValue))
          << fen;
      ASSERT_EQ(info.largestTermAgainst[WHITE], flippedInfo.largestTermAgainst[BLACK]) << fen;
      ASSERT_EQ(info.largestTermAgainst[BLACK], flippedInfo.largestTermAgainst[WHITE]) << fen;
    }
    checked++;
  }
  // Guards against passing on an empty or shortened position list.
  EXPECT_GT(checked, 3000);
}

TEST(EvaluationSymmetry, FileMirroredTwinEvaluatesTheSame) {
  Tables tables;
  int checked = 0;
  for (const std::string& fen : allTestFens()) {
    const Position position = positionFrom(fen.c_str());
    // Castling rights belong to a king on the e-file, which the mirror would move to the d-file,
    // so such positions have no true twin.
    if (position.castlingRights != 0) continue;
    const Position mirrored = mirrorFiles(position);
    EvaluationInfo info{};
    EvaluationInfo mirroredInfo{};
    const int value = evaluatePosition(&position, &info, tables.pawn, tables.kingPawn);
    ASSERT_EQ(value, evaluatePosition(&mirrored, &mirroredInfo, tables.pawn, tables.kingPawn)) << fen;
    // Mirroring the files leaves the colours alone, so the sums must match without a change of
    // sign.
    ASSERT_EQ(info.accumulatedValue, mirroredInfo.accumulatedValue) << fen;
    checked++;
  }
  EXPECT_GT(checked, 100);
}

// --- Caches ------------------------------------------------------------------------------

TEST(EvaluationCache, WarmAndColdTablesGiveTheSameEvaluation) {
  const std::vector<std::string> fens = allTestFens();
  // Holds two entries for a test position: fens[i] at index 2 x i and its flipped twin at 2 x i +
  // 1. That is why the failure text below looks up fens[i / 2].
  std::vector<Position> positions;
  for (const std::string& fen : fens) {
    positions.push_back(positionFrom(fen.c_str()));
    positions.push_back(flipColours(positions.back()));
  }
  Tables tables;
  std::vector<int> cold;
  std::vector<std::int32_t> coldLargest;
  for (const Position& position : positions) {
    EvaluationInfo info{};
    cold.push_back(evaluateCold(&position, &info, tables));
    coldLargest.push_back(info.largestTermAgainst[WHITE] - info.largestTermAgainst[BLACK]);
  }
  // Fills the tables without checking, since the cold pass left its slots empty. Later positions
  // may overwrite the slots of earlier ones, so the rounds below meet both hits and replaced
  // entries.
  for (const Position& position : positions) {
    EvaluationInfo info{};
    evaluatePosition(&position, &info, tables.pawn, tables.kingPawn);
  }
  for (int round = 0; round < 2; round++) {
    for (std::size_t i = 0; i < positions.size(); i++) {
      EvaluationInfo info{};
      ASSERT_EQ(evaluatePosition(&positions[i], &info, tables.pawn, tables.kingPawn), cold[i])
          << fens[i / 2] << (i % 2 != 0 ? " (flipped)" : "");
      ASSERT_EQ(info.largestTermAgainst[WHITE] - info.largestTermAgainst[BLACK], coldLargest[i]) << fens[i / 2];
    }
  }
}

TEST(EvaluationCache, StaleFieldsOfTheInfoAreNeverRead) {
  // The search hands in an uninitialised record; a field that the evaluation
  // reads before writing would make these differ. On the second round the
  // pawn table hits, so the pawn fields it does not cache stay stale.
  Tables tables;
  const std::vector<std::string> fens = allTestFens();
  for (int round = 0; round < 2; round++) {
    for (const std::string& fen : fens) {
      const Position position = positionFrom(fen.c_str());
      EvaluationInfo clean{};
      EvaluationInfo stale;
      // Gives every byte a nonzero pattern, so a counter, mask or pointer that is read before it
      // is written does not happen to look like a cleared one.
      std::memset(&stale, 0xa5, sizeof(stale));
      // In round 0 the slots are empty again after the clean run, so the stale run computes the
      // pawn structure and stores it. Round 1 leaves the tables as they are, so its runs can be
      // served from them.
      const int value = round == 0 ? evaluateCold(&position, &clean, tables)
                                   : evaluatePosition(&position, &clean, tables.pawn, tables.kingPawn);
      ASSERT_EQ(evaluatePosition(&position, &stale, tables.pawn, tables.kingPawn), value) << fen;
      ASSERT_EQ(stale.largestTermAgainst[WHITE], clean.largestTermAgainst[WHITE]) << fen;
      ASSERT_EQ(stale.largestTermAgainst[BLACK], clean.largestTermAgainst[BLACK]) << fen;
    }
  }
}

TEST(EvaluationCache, PawnlessPositionIsNeverServedFromThePawnTable) {
  const Position position = positionFrom("4k3/8/8/8/8/8/8/R2QK3 w - - 0 1");
  // The pawn hash of a board without pawns is 0, the same value that marks an empty slot. A plain
  // comparison of keys would therefore take the empty slot 0 for a hit.
  ASSERT_EQ(position.pawnHashValue, 0u);
  Tables clean;
  EvaluationInfo info{};
  const int value = evaluatePosition(&position, &info, clean.pawn, clean.kingPawn);
  Tables poisoned;
  poisoned.pawn[0].key = 0;
  // Contents that would show at once if they were used: a large score, and Black pawns attacking
  // the whole board. The expected value comes from a separate pair of tables, which this cannot
  // reach.
  poisoned.pawn[0].pawnValue = packValue(500, 500);
  poisoned.pawn[0].pawnAttacks[BLACK] = ~0ULL;
  EvaluationInfo poisonedInfo{};
  EXPECT_EQ(evaluatePosition(&position, &poisonedInfo, poisoned.pawn, poisoned.kingPawn), value);
  EXPECT_EQ(poisonedInfo.pawnAttacks[BLACK], 0u);
}

TEST(EvaluationCache, ClearedTablesAreEmpty) {
  Tables tables;
  const Position position = positionFrom(START_FEN);
  EvaluationInfo info{};
  evaluatePosition(&position, &info, tables.pawn, tables.kingPawn);
  // Makes sure that the evaluation has stored something; otherwise finding empty tables after the
  // clearing would prove nothing.
  ASSERT_NE(tables.pawn[position.pawnHashValue & PAWN_HASH_MASK].key, 0u);
  ASSERT_NE(tables.kingPawn[getKingPawnKey(&position, WHITE) & KING_PAWN_HASH_MASK].key, 0u);
  clearPawnHashTable(tables.pawn);
  clearKingPawnHashTable(tables.kingPawn);
  // Walks the full tables rather than the slots just used, so a clearing that stops early is
  // noticed too.
  for (int i = 0; i < PAWN_HASH_SIZE; i++) ASSERT_EQ(tables.pawn[i].key, 0u) << i;
  for (int i = 0; i < KING_PAWN_HASH_SIZE; i++) ASSERT_EQ(tables.kingPawn[i].key, 0u) << i;
}

}  // namespace
