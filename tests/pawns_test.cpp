#include "evaluation/pawns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/evaluationtables.h"
#include "evaluation/pieces.h"
#include "tests/testdata.h"
#include "tests/evalfixtures.h"
#include "tests/transforms.h"

namespace {

struct PawnTerms {
  EvaluationInfo info;
  std::int32_t structure;  // evaluatePawns
  std::int32_t passed;     // evaluatePassedPawns
};

// Structure score, then the piece terms (which complete the attacked
// squares), then the passed pawns, each summed on its own.
PawnTerms evaluatePawnTerms(const Position& position) {
  PawnTerms terms{preparedInfo(position), 0, 0};
  EvaluationInfo& info = terms.info;
  evaluatePawns(&position, &info);
  terms.structure = info.accumulatedValue;
  info.accumulatedValue = 0;
  evaluatePieces(&position, &info);
  for (int color = WHITE; color <= BLACK; color++) {
    info.attackedSquares[color] |= info.knightAttacks[color] | info.bishopAttacks[color] |
                                   info.rookAttacks[color] | info.queenAttacks[color];
  }
  info.accumulatedValue = 0;
  evaluatePassedPawns(&position, &info);
  terms.passed = info.accumulatedValue;
  return terms;
}

using SetField = Bitboard (EvaluationInfo::*)[2];

struct NamedSet {
  const char* name;
  SetField field;
};

constexpr NamedSet pawnSets[] = {
    {"pawnFrontFill", &EvaluationInfo::pawnFrontFill},     {"pawnRearFill", &EvaluationInfo::pawnRearFill},
    {"pawnAttackSpan", &EvaluationInfo::pawnAttackSpan},   {"pawnAttacks", &EvaluationInfo::pawnAttacks},
    {"doubledPawns", &EvaluationInfo::doubledPawns},       {"passedPawns", &EvaluationInfo::passedPawns},
    {"candidatePawns", &EvaluationInfo::candidatePawns},   {"supportedRamPawns", &EvaluationInfo::supportedRamPawns},
    {"weakPawns", &EvaluationInfo::weakPawns},             {"pawnChainShadow", &EvaluationInfo::pawnChainShadow},
    {"frontHoles", &EvaluationInfo::frontHoles},           {"connectedPawns", &EvaluationInfo::connectedPawns},
};

}  // namespace

TEST(PawnStructure, SetsOfSmallStructures) {
  const struct {
    const char* fen;
    SetField field;
    int color;
    Bitboard expected;
  } cases[] = {
      // a2 reaches the side of b4 with its double step; b5 guards a4.
      {"4k3/8/8/8/1P6/8/P7/4K3 w - - 0 1", &EvaluationInfo::weakPawns, WHITE, 0},
      {"4k3/8/8/1p6/1P6/8/P7/4K3 w - - 0 1", &EvaluationInfo::weakPawns, WHITE, setOf({A2})},
      {"4k3/8/8/1p6/1P6/8/P7/4K3 w - - 0 1", &EvaluationInfo::weakPawns, BLACK, setOf({B5})},
      // A single step to a neighbour's side saves a pawn, unless the step is attacked.
      {"4k3/8/8/8/2P5/3P4/8/4K3 w - - 0 1", &EvaluationInfo::weakPawns, WHITE, 0},
      {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1", &EvaluationInfo::weakPawns, WHITE, setOf({D3})},
      // An enemy pawn beside on the same rank does not stop a passed pawn.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", &EvaluationInfo::passedPawns, WHITE, setOf({E5})},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", &EvaluationInfo::passedPawns, BLACK, setOf({D5})},
      {"4k3/8/5p2/4P3/8/8/8/4K3 w - - 0 1", &EvaluationInfo::passedPawns, WHITE, 0},
      // Doubled pawns: only the front one can be passed.
      {"4k3/8/8/8/4P3/4P3/8/4K3 w - - 0 1", &EvaluationInfo::doubledPawns, WHITE, setOf({E3})},
      {"4k3/8/8/8/4P3/4P3/8/4K3 w - - 0 1", &EvaluationInfo::passedPawns, WHITE, setOf({E4})},
      {"4k3/4p3/4p3/8/8/8/8/4K3 w - - 0 1", &EvaluationInfo::doubledPawns, BLACK, setOf({E7})},
      // d5 is a candidate (supported by e4); e4 is blocked on its file.
      {"4k3/8/4p3/3P4/4P3/8/8/4K3 w - - 0 1", &EvaluationInfo::candidatePawns, WHITE, setOf({D5})},
      {"4k3/8/4p3/3P4/4P3/8/8/4K3 w - - 0 1", &EvaluationInfo::candidatePawns, BLACK, 0},
      {"4k3/8/8/2p1p3/8/3p4/8/4K3 w - - 0 1", &EvaluationInfo::candidatePawns, BLACK, 0},
      // e5 is rammed by e6, defended by d4, with no enemy pawn on d or f.
      {"4k3/8/4p3/4P3/3P4/8/8/4K3 w - - 0 1", &EvaluationInfo::supportedRamPawns, WHITE, setOf({E5})},
      {"4k3/8/4pp2/4P3/3P4/8/8/4K3 w - - 0 1", &EvaluationInfo::supportedRamPawns, WHITE, 0},
      {"4k3/8/8/3p4/4p3/4P3/8/4K3 w - - 0 1", &EvaluationInfo::supportedRamPawns, BLACK, setOf({E4})},
      // d4 lies under c5 and e5, both defended by d6, and no white pawn can attack it.
      {"4k3/8/3p4/2p1p3/8/3P4/8/4K3 w - - 0 1", &EvaluationInfo::pawnChainShadow, WHITE,
       setOf({D4, D3, D2, D1})},
      {"4k3/8/3p4/2p1p3/8/2PP4/8/4K3 w - - 0 1", &EvaluationInfo::pawnChainShadow, WHITE, 0},
      // Holes in front of the pawns, inside c3-f4 for White.
      {"4k3/8/8/8/8/3P4/8/4K3 w - - 0 1", &EvaluationInfo::frontHoles, WHITE, setOf({D4})},
      {"4k3/8/8/8/8/3P4/2P5/4K3 w - - 0 1", &EvaluationInfo::frontHoles, WHITE, setOf({C3})},
      {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", &EvaluationInfo::frontHoles, BLACK, 0},
      {"4k3/8/3p4/8/8/8/8/4K3 w - - 0 1", &EvaluationInfo::frontHoles, BLACK, setOf({D5})},
      // The attack span: from the pawn, one and two steps ahead when those are safe.
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", &EvaluationInfo::pawnAttackSpan, WHITE,
       setOf({D3, F3, D4, F4, D5, F5})},
      {"4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1", &EvaluationInfo::pawnAttackSpan, WHITE, setOf({D3, F3, D4, F4})},
      {"4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1", &EvaluationInfo::pawnAttackSpan, BLACK,
       setOf({C4, E4, C3, E3})},
      // Connected: a neighbour on the rank, or a defender.
      {"4k3/8/8/8/8/2PP4/1P6/4K3 w - - 0 1", &EvaluationInfo::connectedPawns, WHITE, setOf({C3, D3})},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", &EvaluationInfo::pawnAttacks, WHITE, 0},
      {"4k3/8/8/8/8/8/PP6/4K3 w - - 0 1", &EvaluationInfo::pawnRearFill, WHITE, setOf({A1, B1})},
      {"4k3/8/8/8/8/8/PP6/4K3 w - - 0 1", &EvaluationInfo::pawnFrontFill, WHITE,
       setOf({A2, A3, A4, A5, A6, A7, A8, B2, B3, B4, B5, B6, B7, B8})},
  };
  for (const auto& c : cases) {
    const Position position = positionFrom(c.fen);
    const EvaluationInfo info = preparedInfo(position);
    EXPECT_EQ((info.*c.field)[c.color], c.expected) << c.fen << " colour " << c.color;
  }
}

TEST(PawnStructure, PassedOrCandidateFlagAndSquareColourCounts) {
  const struct {
    const char* fen;
    int flag[2];
    int light[2];
    int dark[2];
  } cases[] = {
      // e4 (light, weight 5) and e5 (dark) block each other: both count twice.
      {"4k3/8/8/4p3/4P3/8/3P4/4K3 w - - 0 1", {0, 0}, {10, 0}, {2, 10}},
      {"4k3/8/4p3/3P4/4P3/8/8/4K3 w - - 0 1", {1, 0}, {10, 3}, {0, 0}},
      {"4k3/8/4p3/4P3/3P4/8/8/4K3 w - - 0 1", {1, 0}, {0, 6}, {15, 0}},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", {0, 0}, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    const Position position = positionFrom(c.fen);
    const EvaluationInfo info = preparedInfo(position);
    for (int color = WHITE; color <= BLACK; color++) {
      EXPECT_EQ(info.hasPassedOrCandidatePawns[color], c.flag[color]) << c.fen << " colour " << color;
      EXPECT_EQ(info.pawnsOnLightSquares[color], c.light[color]) << c.fen << " colour " << color;
      EXPECT_EQ(info.pawnsOnDarkSquares[color], c.dark[color]) << c.fen << " colour " << color;
    }
  }
}

TEST(PawnEvaluation, StructureScores) {
  const struct {
    const char* fen;
    int opening;
    int endgame;
  } cases[] = {
      // An isolated pawn on an open file.
      {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", -15, -18},
      {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", 24, 21},
      // e2 behind e3: isolated but not open (it is the rear pawn), doubled;
      // e3 isolated on an open file.
      {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", -49, -54},
      // d3 backward and open, c4 connected; Black's e5 isolated and open.
      {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1", 10, 3},
      // The candidate d5 on its fifth rank, connected through e4; Black's e6
      // isolated facing e4.
      {"4k3/8/4p3/3P4/4P3/8/8/4K3 w - - 0 1", 35, 40},
      // d3 isolated under the chain c5-d6-e5 pays the shadow; Black's c5 and
      // e5 are connected candidates.
      {"4k3/8/3p4/2p1p3/8/3P4/8/4K3 w - - 0 1", -39, -39},
      // Two connected pawns side by side, both passed.
      {"4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1", 12, 0},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0},
  };
  for (const auto& c : cases) {
    const Position position = positionFrom(c.fen);
    const PawnTerms terms = evaluatePawnTerms(position);
    EXPECT_EQ(terms.structure, packValue(c.opening, c.endgame)) << c.fen << " got " << packedText(terms.structure);
  }
}

TEST(PawnEvaluation, RankWeightedValues) {
  const int expected[8] = {0, 0, 0, 81, 241, 481, 800, 0};
  for (int r = 0; r < 8; r++) EXPECT_EQ(getRankWeightedValue(r), expected[r]) << r;
}

TEST(PawnEvaluation, KingControlsKeySquare) {
  const struct {
    const char* fen;
    int square;
    int color;
    bool expected;
  } cases[] = {
      {"8/8/4K3/4P3/8/8/8/k7 w - - 0 1", E5, WHITE, true},
      {"8/8/4K3/8/4P3/8/8/k7 w - - 0 1", E4, WHITE, true},
      // Two squares away with the enemy to move and its king next to the pawn.
      {"8/8/4K3/8/4P3/3k4/8/8 b - - 0 1", E4, WHITE, false},
      {"8/8/4K3/8/4P3/8/8/k7 b - - 0 1", E4, WHITE, true},
      {"8/8/8/4P3/4K3/8/8/k7 w - - 0 1", E5, WHITE, false},
      {"8/8/4K3/8/8/4P3/8/k7 w - - 0 1", E3, WHITE, false},
      // A rook's pawn needs the king on the next file.
      {"8/1K6/8/P7/8/8/8/7k w - - 0 1", A5, WHITE, true},
      {"8/K7/8/P7/8/8/8/7k w - - 0 1", A5, WHITE, false},
      {"7K/8/8/8/4p3/4k3/8/8 w - - 0 1", E4, BLACK, true},
      {"7K/8/8/8/4p3/8/3k4/8 w - - 0 1", E4, BLACK, true},
      {"8/8/8/4p3/4k3/8/8/K7 w - - 0 1", E5, BLACK, false},
  };
  for (const auto& c : cases) {
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(kingControlsKeySquare(&position, c.square, c.color), c.expected) << c.fen;
  }
}

TEST(PassedPawnEvaluation, PasserValues) {
  const struct {
    const char* fen;
    int opening;
    int endgame;
    int largestAgainstBlack;
  } cases[] = {
      // Against a bare king (scale 124): the e7 pawn outside the king's reach
      // adds 800 unscaled.
      {"8/4P3/8/8/8/8/k7/7K w - - 0 1", 193, 925, 193},
      {"8/4P3/2k5/8/8/8/8/7K w - - 0 1", 193, 925, 193},
      // With Black to move the king's square is taken one rank back: c6 catches it.
      {"8/4P3/2k5/8/8/8/8/7K b - - 0 1", 193, 135, 193},
      // The own king beside the pawn and next to the queening square.
      {"5K2/6Pk/8/8/8/8/8/8 w - - 0 1", 193, 925, 193},
      // ... but not on the rook's file in front of its own pawn.
      {"K7/P7/1k6/8/8/8/8/8 w - - 0 1", 193, 242, 242},
      // A rook's pawn against a lone knight gains a quarter, against a rook it loses one.
      {"1k5n/8/8/P7/8/8/8/7K w - - 0 1", 56, 34, 56},
      {"1k1r4/8/8/P7/8/8/8/7K w - - 0 1", 55, 20, 55},
      // A rook behind the pawn that attacks it makes the whole path an
      // obstacle; here the white king covers it all.
      {"k7/5K2/8/4P3/8/8/8/4r3 w - - 0 1", 55, 137, 137},
      // Two passers side by side support each other.
      {"4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1", 116, 160, 80},
  };
  for (const auto& c : cases) {
    const Position position = positionFrom(c.fen);
    const PawnTerms terms = evaluatePawnTerms(position);
    EXPECT_EQ(terms.passed, packValue(c.opening, c.endgame)) << c.fen << " got " << packedText(terms.passed);
    EXPECT_EQ(terms.info.largestTermAgainst[BLACK], c.largestAgainstBlack) << c.fen;
    EXPECT_EQ(terms.info.largestTermAgainst[WHITE], 0) << c.fen;
  }
}

TEST(PassedPawnEvaluation, ScaleShrinksWithEnemyMaterial) {
  // The same pawn and kings; Black adds a knight, a rook, a queen.
  const char* fens[] = {"8/8/8/8/4P3/8/k7/7K b - - 0 1", "8/8/8/8/4P3/8/k6n/7K b - - 0 1",
                        "8/8/8/8/4P3/8/k5rn/7K b - - 0 1", "8/8/8/8/4P3/8/k4qrn/7K b - - 0 1"};
  int previous = 1 << 30;
  for (const char* fen : fens) {
    const Position position = positionFrom(fen);
    const PawnTerms terms = evaluatePawnTerms(position);
    EXPECT_GT(getOpeningValue(terms.passed), 0) << fen;
    EXPECT_LT(getOpeningValue(terms.passed), previous) << fen;
    EXPECT_GE(terms.info.largestTermAgainst[BLACK], getOpeningValue(terms.passed)) << fen;
    previous = getOpeningValue(terms.passed);
  }
}

TEST(PawnHash, CacheHitsRestoreTheAnalysis) {
  std::vector<PawnHashEntry> table(PAWN_HASH_SIZE);
  for (PawnHashEntry& entry : table) entry.key = 12345;
  clearPawnHashTable(table.data());
  for (const PawnHashEntry& entry : table) ASSERT_EQ(entry.key, 0u);

  const Position position = positionFrom("r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  EvaluationInfo miss{};
  miss.accumulatedValue = 777;
  loadPawnStructure(&position, &miss, table.data());
  const PawnHashEntry& entry = table[position.pawnHashValue & 0xffff];
  EXPECT_EQ(entry.key, position.pawnHashValue);

  EvaluationInfo direct{};
  analysePawnStructure(&position, &direct);
  evaluatePawns(&position, &direct);
  EXPECT_EQ(miss.accumulatedValue, direct.accumulatedValue);
  EXPECT_EQ(entry.pawnValue, direct.accumulatedValue);

  EvaluationInfo hit{};
  hit.accumulatedValue = 999;
  loadPawnStructure(&position, &hit, table.data());
  EXPECT_EQ(hit.accumulatedValue, direct.accumulatedValue);
  for (int color = WHITE; color <= BLACK; color++) {
    EXPECT_EQ(hit.pawnAttacks[color], direct.pawnAttacks[color]);
    EXPECT_EQ(hit.passedPawns[color], direct.passedPawns[color]);
    EXPECT_EQ(hit.frontHoles[color], direct.frontHoles[color]);
    EXPECT_EQ(hit.pawnAttackSpan[color], direct.pawnAttackSpan[color]);
    EXPECT_EQ(hit.hasPassedOrCandidatePawns[color], direct.hasPassedOrCandidatePawns[color]);
    EXPECT_EQ(hit.pawnsOnLightSquares[color], direct.pawnsOnLightSquares[color]);
    EXPECT_EQ(hit.pawnsOnDarkSquares[color], direct.pawnsOnDarkSquares[color]);
    // Fields outside the entry are left alone on a hit.
    EXPECT_EQ(hit.weakPawns[color], 0u);
  }

  // A stale slot with the same index but another key is a miss and is replaced.
  PawnHashEntry& slot = table[position.pawnHashValue & 0xffff];
  slot.key ^= 0x10000;
  slot.pawnValue = 4242;
  EvaluationInfo replaced{};
  loadPawnStructure(&position, &replaced, table.data());
  EXPECT_EQ(replaced.accumulatedValue, direct.accumulatedValue);
  EXPECT_EQ(slot.key, position.pawnHashValue);
}

TEST(PawnHash, PositionsWithoutPawnsAreAnalysedEveryTime) {
  std::vector<PawnHashEntry> table(PAWN_HASH_SIZE);
  clearPawnHashTable(table.data());
  const Position position = positionFrom("4k3/8/8/3r4/8/8/2N5/4K3 w - - 0 1");
  ASSERT_EQ(position.pawnHashValue, 0u);
  // A slot with key 0 but a stray value must not be taken for a hit.
  table[0].pawnValue = 555;
  table[0].passedPawns[WHITE] = ~0ULL;
  EvaluationInfo info{};
  info.accumulatedValue = 31;
  loadPawnStructure(&position, &info, table.data());
  EXPECT_EQ(info.accumulatedValue, 0);
  for (int color = WHITE; color <= BLACK; color++) {
    for (const NamedSet& set : pawnSets) EXPECT_EQ((info.*set.field)[color], 0u) << set.name;
    EXPECT_EQ(info.hasPassedOrCandidatePawns[color], 0);
    EXPECT_EQ(info.pawnsOnLightSquares[color] + info.pawnsOnDarkSquares[color], 0);
  }
}

TEST(PawnSymmetry, ColourFlippedPositionsGiveNegatedTerms) {
  int compared = 0;
  for (const std::string& fen : allTestFens()) {
    const Position position = positionFrom(fen.c_str());
    const Position flipped = flipColours(position);
    const PawnTerms a = evaluatePawnTerms(position);
    const PawnTerms b = evaluatePawnTerms(flipped);
    ASSERT_EQ(static_cast<std::uint32_t>(a.structure), 0u - static_cast<std::uint32_t>(b.structure))
        << fen << " " << packedText(a.structure) << " vs " << packedText(b.structure);
    ASSERT_EQ(static_cast<std::uint32_t>(a.passed), 0u - static_cast<std::uint32_t>(b.passed))
        << fen << " " << packedText(a.passed) << " vs " << packedText(b.passed);
    for (int color = WHITE; color <= BLACK; color++) {
      for (const NamedSet& set : pawnSets) {
        ASSERT_EQ(flipSquareSet((a.info.*set.field)[color]), (b.info.*set.field)[1 - color]) << fen << " " << set.name;
      }
      ASSERT_EQ(a.info.hasPassedOrCandidatePawns[color], b.info.hasPassedOrCandidatePawns[1 - color]) << fen;
      // Mirroring the ranks changes the colour of every square.
      ASSERT_EQ(a.info.pawnsOnLightSquares[color], b.info.pawnsOnDarkSquares[1 - color]) << fen;
      ASSERT_EQ(a.info.pawnsOnDarkSquares[color], b.info.pawnsOnLightSquares[1 - color]) << fen;
      ASSERT_EQ(a.info.largestTermAgainst[color], b.info.largestTermAgainst[1 - color]) << fen;
    }
    compared++;
  }
  EXPECT_GT(compared, 3000);
}

TEST(PawnSymmetry, FileMirroredPositionsGiveEqualTerms) {
  int compared = 0;
  for (const std::string& fen : allTestFens()) {
    const Position position = positionFrom(fen.c_str());
    if (position.castlingRights != 0) continue;
    const Position mirrored = mirrorFiles(position);
    const PawnTerms a = evaluatePawnTerms(position);
    const PawnTerms b = evaluatePawnTerms(mirrored);
    ASSERT_EQ(a.structure, b.structure) << fen << " " << packedText(a.structure) << " vs " << packedText(b.structure);
    ASSERT_EQ(a.passed, b.passed) << fen << " " << packedText(a.passed) << " vs " << packedText(b.passed);
    for (int color = WHITE; color <= BLACK; color++) {
      for (const NamedSet& set : pawnSets) {
        ASSERT_EQ(mirrorFiles((a.info.*set.field)[color]), (b.info.*set.field)[color]) << fen << " " << set.name;
      }
      ASSERT_EQ(a.info.pawnsOnLightSquares[color], b.info.pawnsOnDarkSquares[color]) << fen;
      ASSERT_EQ(a.info.largestTermAgainst[color], b.info.largestTermAgainst[color]) << fen;
    }
    compared++;
  }
  EXPECT_GT(compared, 500);
}
