#include "evaluation/pieces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"
#include "evaluation/evalhelpers.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/evaluationtables.h"
#include "evaluation/pawns.h"
#include "tests/testdata.h"
#include "tests/evalfixtures.h"
#include "tests/transforms.h"

namespace {

EvaluationInfo evaluatedPieces(const Position& position) {
  EvaluationInfo info = preparedInfo(position);
  evaluatePieces(&position, &info);
  return info;
}

using PieceTerm = void (*)(const Position*, EvaluationInfo*, int);

struct PieceCase {
  const char* fen;
  PieceTerm term;
  int square;
  int opening;
  int endgame;
};

void expectPieceValues(const PieceCase* cases, int count) {
  for (int i = 0; i < count; i++) {
    const PieceCase& c = cases[i];
    const Position position = positionFrom(c.fen);
    EvaluationInfo info = preparedInfo(position);
    c.term(&position, &info, c.square);
    EXPECT_EQ(info.accumulatedValue, packValue(c.opening, c.endgame))
        << c.fen << " got " << packedText(info.accumulatedValue);
  }
}

using SetField = Bitboard (EvaluationInfo::*)[2];
using CountField = std::int32_t (EvaluationInfo::*)[2];

constexpr SetField attackSets[] = {&EvaluationInfo::knightAttacks, &EvaluationInfo::bishopAttacks,
                                   &EvaluationInfo::rookAttacks, &EvaluationInfo::queenAttacks};
constexpr CountField counters[] = {&EvaluationInfo::kingAttack, &EvaluationInfo::kingZoneAttackCount,
                                   &EvaluationInfo::threatCount, &EvaluationInfo::enemyHalfExtra};

}  // namespace

TEST(PieceKnight, OutpostsAttacksAndThreats) {
  const PieceCase cases[] = {
      // e5 defended by d4, out of reach of Black's pawns, attacking the loose
      // c6 pawn: mobility 4 x (6, 8), outpost (11, 13) + (3, 3), attack (3, 4).
      {"7k/8/2p5/4N3/3P4/8/8/7K w - - 0 1", evaluateWhiteKnight, E5, 41, 52},
      // The same on the fourth rank: outpost (9, 11) + (3, 3).
      {"7k/8/8/2p5/4N3/3P4/8/7K w - - 0 1", evaluateWhiteKnight, E4, 39, 50},
      {"7k/8/8/2p5/4N3/8/8/7K w - - 0 1", evaluateWhiteKnight, E4, 29, 39},
      // Standing where a pawn attacks it: (5, 7) lost.
      {"4k3/8/3p4/4N3/8/8/8/4K3 w - - 0 1", evaluateWhiteKnight, E5, 19, 25},
      // ... while it attacks a rook: (8, 10).
      {"4k3/3r4/3p4/4N3/8/8/8/4K3 w - - 0 1", evaluateWhiteKnight, E5, 27, 35},
      // Against a lone bishop of the other square colour: (2, 2), and the
      // loose bishop is attacked: (4, 5).
      {"4k3/8/8/8/8/8/2b5/N3K3 w - - 0 1", evaluateWhiteKnight, A1, 18, 23},
      {"4k3/8/8/8/8/8/2b5/N3K3 b - - 0 1", evaluateWhiteKnight, A1, 18, 23},
      // Black's terms count against White's view.
      {"n3k3/2B5/8/8/8/8/8/4K3 w - - 0 1", evaluateBlackKnight, A8, -18, -23},
  };
  expectPieceValues(cases, static_cast<int>(std::size(cases)));
}

TEST(PieceKnight, ThreatCounters) {
  {
    const Position position = positionFrom("4k3/8/3p4/4N3/8/8/8/4K3 w - - 0 1");
    EvaluationInfo info = preparedInfo(position);
    evaluateWhiteKnight(&position, &info, E5);
    EXPECT_EQ(info.threatCount[BLACK], 1);
    EXPECT_EQ(info.threatCount[WHITE], 0);
  }
  {
    const Position position = positionFrom("4k3/3r4/3p4/4N3/8/8/8/4K3 w - - 0 1");
    EvaluationInfo info = preparedInfo(position);
    evaluateWhiteKnight(&position, &info, E5);
    EXPECT_EQ(info.threatCount[BLACK], 1);
    EXPECT_EQ(info.threatCount[WHITE], 1);
    EXPECT_EQ(info.knightAttacks[WHITE], getKnightMoves(E5));
  }
}

TEST(PieceBishop, TermsOfSingleBishops) {
  const PieceCase cases[] = {
      // Two loose knights under attack count (5, 5) once.
      {"k7/8/1n3n2/8/3B4/8/8/7K w - - 0 1", evaluateWhiteBishop, D4, 25, 33},
      // Hemmed in by its own c3 pawn (weight 3): -(3, 3).
      {"4k3/8/8/8/8/2P5/1B6/4K3 w - - 0 1", evaluateWhiteBishop, B2, 2, 4},
      // Enemy pawn on its colour (weight 5, half counted) and loose below it.
      {"4k3/8/8/4B3/3p4/8/8/4K3 w - - 0 1", evaluateWhiteBishop, E5, 35, 50},
      {"4k3/8/8/3P4/4b3/8/8/4K3 w - - 0 1", evaluateBlackBishop, E4, -35, -50},
      // A black rook pinned to its king: (15, 25), and attacked: (8, 10).
      {"7k/8/5r2/8/8/8/1B6/K7 w - - 0 1", evaluateWhiteBishop, B2, 48, 70},
  };
  expectPieceValues(cases, static_cast<int>(std::size(cases)));
}

TEST(PieceRook, PinsAndBatteries) {
  const PieceCase cases[] = {
      // A black queen alone between the rook and the king: (10, 20), besides
      // mobility 10 x (2, 4), the attack on the queen (8, 10) and the open file.
      {"4k3/8/8/4q3/8/8/8/4R2K w - - 0 1", evaluateWhiteRook, E1, 58, 90},
      // A white queen there scores nothing (the rook's mobility sees through it).
      {"4k3/8/8/4Q3/8/8/8/4R2K b - - 0 1", evaluateWhiteRook, E1, 44, 68},
      // Two pieces between: nothing.
      {"4k3/8/4n3/4q3/8/8/8/4R2K w - - 0 1", evaluateWhiteRook, E1, 48, 70},
      // A white knight in front of the rook: a discovered check, (3, 5).
      {"4k3/8/8/4N3/8/8/8/4R2K w - - 0 1", evaluateWhiteRook, E1, 41, 61},
  };
  expectPieceValues(cases, static_cast<int>(std::size(cases)));
}

TEST(PieceRook, FilesSeventhRankAndTraps) {
  const PieceCase cases[] = {
      // Facing a pawn-defended black pawn on a file without white pawns: + 8.
      {"k7/8/3p4/4p3/8/8/8/4R2K w - - 0 1", evaluateWhiteRook, E1, 26, 36},
      // A defended knight no white pawn can ever attack: + 10.
      {"k7/8/3p4/4n3/8/8/8/4R2K w - - 0 1", evaluateWhiteRook, E1, 28, 36},
      // One that the d3 pawn can still drive away: + (15, 5).
      {"k7/8/3p4/4n3/8/3P4/8/4R2K w - - 0 1", evaluateWhiteRook, E1, 33, 41},
      // Half-open file (10, 10) and the loose pawn attacked (2, 3).
      {"k7/8/8/4p3/8/8/8/4R2K w - - 0 1", evaluateWhiteRook, E1, 32, 53},
      // The nearest guarded blocker counts, for Black the highest square:
      // e6, which no black pawn can attack (+ 10), not e4 (f5 can).
      {"4r2k/8/4N3/3P1p2/4N3/3P4/8/K7 w - - 0 1", evaluateBlackRook, E8, -24, -28},
      // Seventh rank: the king on g8 and a second rook on the seventh behind.
      {"6k1/RR6/8/8/8/8/8/7K w - - 0 1", evaluateWhiteRook, A7, 66, 122},
      // An enemy pawn on the seventh: (10, 30).
      {"6k1/R4p2/8/8/8/8/8/7K w - - 0 1", evaluateWhiteRook, A7, 56, 101},
      // Trapped beside the king: -(48, 48); beside another piece: -(12, 12).
      {"4k3/8/8/8/8/8/P7/RK6 w - - 0 1", evaluateWhiteRook, A1, -48, -48},
      {"4k3/8/8/8/8/8/P7/R1K5 w - - 0 1", evaluateWhiteRook, A1, -46, -44},
      {"4k3/8/8/8/8/8/P7/RN2K3 w - - 0 1", evaluateWhiteRook, A1, -12, -12},
      {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", evaluateWhiteRook, A1, 6, 12},
      {"r5k1/7p/8/8/8/8/8/4K3 w - - 0 1", evaluateBlackRook, A8, -44, -68},
      {"rk6/p7/8/8/8/8/8/4K3 w - - 0 1", evaluateBlackRook, A8, 48, 48},
      // In front of its own passed pawn with the enemy rook behind: -(0, 90).
      {"R7/P7/8/8/8/8/r7/4K2k w - - 0 1", evaluateWhiteRook, A8, 14, -62},
  };
  expectPieceValues(cases, static_cast<int>(std::size(cases)));
}

TEST(PieceQueen, TermsOfSingleQueens) {
  const PieceCase cases[] = {
      // Mobility only.
      {"4k3/8/8/8/8/8/8/R2QK3 w - - 0 1", evaluateWhiteQueen, D1, 16, 32},
      // On the seventh with the king on the eighth and a rook beside it.
      {"6k1/QR6/8/8/8/8/8/7K w - - 0 1", evaluateWhiteQueen, A7, 29, 68},
      // A black knight pinned on the file: (2, 5), and the loose knight attacked (2, 2).
      {"4k3/4n3/8/8/8/8/8/4Q2K w - - 0 1", evaluateWhiteQueen, E1, 23, 45},
      // On a diagonal only a rook or king between counts: a knight there does not.
      {"7k/8/5n2/8/8/2Q5/8/7K w - - 0 1", evaluateWhiteQueen, C3, 25, 48},
  };
  expectPieceValues(cases, static_cast<int>(std::size(cases)));
}

TEST(PieceKingAttack, CountersForTheKingSafetyTerm) {
  {
    // A queen reaching d6, d7 and d8 of the king zone around e8.
    const Position position = positionFrom("4k3/8/8/8/8/8/8/R2QK3 w - - 0 1");
    EvaluationInfo info = preparedInfo(position);
    ASSERT_EQ(info.kingSafetyNeeded[BLACK], 1);
    evaluateWhiteQueen(&position, &info, D1);
    EXPECT_EQ(info.kingAttack[WHITE], packValue(5, 1));
    EXPECT_EQ(info.kingZoneAttackCount[WHITE], 2);
  }
  {
    // The rook's zone set sees through its own queen.
    const Position position = positionFrom("4k3/8/8/4Q3/8/8/8/4R2K b - - 0 1");
    EvaluationInfo info = preparedInfo(position);
    evaluateWhiteRook(&position, &info, E1);
    EXPECT_EQ(info.kingAttack[WHITE], packValue(3, 1));
    EXPECT_EQ(info.kingZoneAttackCount[WHITE], 1);
  }
  {
    // Without an enemy queen and pieces the king needs no counting.
    const Position position = positionFrom("4k3/8/8/8/8/8/8/3RK3 w - - 0 1");
    EvaluationInfo info = preparedInfo(position);
    ASSERT_EQ(info.kingSafetyNeeded[BLACK], 0);
    evaluateWhiteRook(&position, &info, D1);
    EXPECT_EQ(info.kingAttack[WHITE], 0);
    EXPECT_EQ(info.kingZoneAttackCount[WHITE], 0);
  }
  {
    // Two attackers: a knight (2, 1) and a rook (3, 1); the queen misses the zone.
    const Position position = positionFrom("6k1/8/8/4N3/8/8/8/3QK2R w - - 0 1");
    const EvaluationInfo info = evaluatedPieces(position);
    EXPECT_EQ(info.kingAttack[WHITE], packValue(5, 2));
  }
}

TEST(PieceBishopTraps, FixedPatterns) {
  using TrapTerm = void (*)(const Position*, EvaluationInfo*);
  const struct {
    const char* fen;
    TrapTerm term;
    int value;
  } cases[] = {
      {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", evaluateWhiteBishopTraps, -125},
      // Two trapped bishops of the first kind pay once.
      {"4k3/B6B/1p4p1/8/8/8/8/4K3 w - - 0 1", evaluateWhiteBishopTraps, -125},
      {"1B2k3/2p5/8/8/8/8/8/4K3 w - - 0 1", evaluateWhiteBishopTraps, -125},
      {"4k1B1/5p2/8/8/8/8/8/4K3 w - - 0 1", evaluateWhiteBishopTraps, -125},
      {"4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", evaluateWhiteBishopTraps, -62},
      {"4k3/8/7B/6p1/8/8/8/4K3 w - - 0 1", evaluateWhiteBishopTraps, -62},
      {"4k3/8/8/8/8/3p4/3P4/2B1K3 w - - 0 1", evaluateWhiteBishopTraps, -50},
      {"4k3/8/8/8/8/4N3/4P3/4KB2 w - - 0 1", evaluateWhiteBishopTraps, -50},
      {"4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", evaluateWhiteBishopTraps, 0},
      {"4k3/B7/8/1p6/8/8/8/4K3 w - - 0 1", evaluateWhiteBishopTraps, 0},
      {"4k3/8/8/8/8/8/5P2/4K1b1 w - - 0 1", evaluateBlackBishopTraps, 125},
      {"4k3/8/8/8/8/1P6/b7/4K3 w - - 0 1", evaluateBlackBishopTraps, 125},
      {"4k3/8/8/8/6P1/7b/8/4K3 w - - 0 1", evaluateBlackBishopTraps, 62},
      {"2b1k3/3p4/3P4/8/8/8/8/4K3 w - - 0 1", evaluateBlackBishopTraps, 50},
      {"4kb2/4p3/4p3/8/8/8/8/4K3 w - - 0 1", evaluateBlackBishopTraps, 50},
  };
  for (const auto& c : cases) {
    const Position position = positionFrom(c.fen);
    EvaluationInfo info = preparedInfo(position);
    c.term(&position, &info);
    EXPECT_EQ(info.accumulatedValue, packValue(c.value, c.value)) << c.fen << " got "
                                                                   << packedText(info.accumulatedValue);
  }
}

TEST(PieceEvaluation, EvaluatePiecesSumsEveryPiece) {
  // The sum over the single-piece routines and the trap patterns.
  for (const std::string& fen : readTestFens("perft.epd")) {
    const Position position = positionFrom(fen.c_str());
    const EvaluationInfo whole = evaluatedPieces(position);
    EvaluationInfo parts = preparedInfo(position);
    const PieceTerm routines[2][4] = {
        {evaluateWhiteKnight, evaluateWhiteBishop, evaluateWhiteRook, evaluateWhiteQueen},
        {evaluateBlackKnight, evaluateBlackBishop, evaluateBlackRook, evaluateBlackQueen}};
    const int kinds[4] = {KNIGHT, BISHOP, ROOK, QUEEN};
    for (int color = WHITE; color <= BLACK; color++) {
      for (int kind = 0; kind < 4; kind++) {
        // Lowest square first here: the order of the pieces must not matter.
        Bitboard pieces = position.piecesOfType[kinds[kind] + color];
        int square;
        while ((square = popLowestSquare(&pieces)) >= 0) routines[color][kind](&position, &parts, square);
      }
    }
    if (position.piecesOfType[WHITE_BISHOP] != 0) evaluateWhiteBishopTraps(&position, &parts);
    if (position.piecesOfType[BLACK_BISHOP] != 0) evaluateBlackBishopTraps(&position, &parts);
    EXPECT_EQ(whole.accumulatedValue, parts.accumulatedValue) << fen;
    for (int color = WHITE; color <= BLACK; color++) {
      for (SetField field : attackSets) EXPECT_EQ((whole.*field)[color], (parts.*field)[color]) << fen;
      for (CountField field : counters) EXPECT_EQ((whole.*field)[color], (parts.*field)[color]) << fen;
    }
  }
}

TEST(PieceEvaluation, NoPawnInMask) {
  const Position position = positionFrom("4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1");
  const EvaluationInfo info = preparedInfo(position);
  // Black's d5 pawn attacks c4, e4, and c3, e3 after one step.
  EXPECT_FALSE(hasNoPawnInMask(&info, WHITE, E4));
  EXPECT_FALSE(hasNoPawnInMask(&info, WHITE, C3));
  EXPECT_TRUE(hasNoPawnInMask(&info, WHITE, D4));
  EXPECT_TRUE(hasNoPawnInMask(&info, WHITE, E2));
  // White's e2 pawn reaches d3, f3, d4 and f4 (e4 is attacked by d5).
  EXPECT_FALSE(hasNoPawnInMask(&info, BLACK, F4));
  EXPECT_TRUE(hasNoPawnInMask(&info, BLACK, D5));
}

TEST(PieceSymmetry, ColourFlippedPositionsGiveNegatedTerms) {
  int compared = 0;
  for (const std::string& fen : allTestFens()) {
    const Position position = positionFrom(fen.c_str());
    const Position flipped = flipColours(position);
    const EvaluationInfo a = evaluatedPieces(position);
    const EvaluationInfo b = evaluatedPieces(flipped);
    ASSERT_EQ(static_cast<std::uint32_t>(a.accumulatedValue), 0u - static_cast<std::uint32_t>(b.accumulatedValue))
        << fen << " " << packedText(a.accumulatedValue) << " vs " << packedText(b.accumulatedValue);
    for (int color = WHITE; color <= BLACK; color++) {
      for (SetField field : attackSets) ASSERT_EQ(flipSquareSet((a.*field)[color]), (b.*field)[1 - color]) << fen;
      for (CountField field : counters) ASSERT_EQ((a.*field)[color], (b.*field)[1 - color]) << fen;
    }
    compared++;
  }
  EXPECT_GT(compared, 3000);
}

TEST(PieceSymmetry, FileMirroredPositionsGiveEqualTerms) {
  int compared = 0;
  for (const std::string& fen : allTestFens()) {
    const Position position = positionFrom(fen.c_str());
    if (position.castlingRights != 0) continue;
    const Position mirrored = mirrorFiles(position);
    const EvaluationInfo a = evaluatedPieces(position);
    const EvaluationInfo b = evaluatedPieces(mirrored);
    ASSERT_EQ(a.accumulatedValue, b.accumulatedValue)
        << fen << " " << packedText(a.accumulatedValue) << " vs " << packedText(b.accumulatedValue);
    for (int color = WHITE; color <= BLACK; color++) {
      for (SetField field : attackSets) ASSERT_EQ(mirrorFiles((a.*field)[color]), (b.*field)[color]) << fen;
      for (CountField field : counters) ASSERT_EQ((a.*field)[color], (b.*field)[color]) << fen;
    }
    compared++;
  }
  EXPECT_GT(compared, 500);
}

TEST(PieceHelpers, FileSpansAndBlockedPawns) {
  EXPECT_EQ(getFileSpan(0), 0);
  EXPECT_EQ(getFileSpan(squareBit[E4]), 0);
  EXPECT_EQ(getFileSpan(squareBit[B2] | squareBit[G7]), 5);
  EXPECT_EQ(getFileSpan(squareBit[H1] | squareBit[A8] | squareBit[D4]), 7);

  const Position position = positionFrom("4k3/8/8/1p1p4/1P2P3/4N2P/8/K7 w - - 0 1");
  const EvaluationInfo info = preparedInfo(position);
  // White's pawns b4, e4, h3 with the black king on e8: files b to h.
  EXPECT_EQ(getPawnFileSpan(&position, WHITE), 6);
  // Black's b5, d5 with the white king on a1.
  EXPECT_EQ(getPawnFileSpan(&position, BLACK), 3);
  EXPECT_EQ(getPassedPawnFileSpan(&position, &info, WHITE), getFileSpan(info.passedPawns[WHITE] | squareBit[E8]));
  // b4 runs into b5; e5 in front of e4 is free and no black pawn attacks it.
  EXPECT_EQ(getBlockedUndefendedPawns(&position, &info, WHITE), squareBit[B4]);
  // Black: b5 blocked by b4; d5's square ahead d4 is not attacked by a white
  // pawn (e4 attacks d5 and f5), so only b5.
  EXPECT_EQ(getBlockedUndefendedPawns(&position, &info, BLACK), squareBit[B5]);

  EXPECT_EQ(getTrailingDistance(E4, WHITE, C2), 2);
  EXPECT_EQ(getTrailingDistance(E4, WHITE, C7), 2);
  EXPECT_EQ(getTrailingDistance(E4, WHITE, H4), 3);
  EXPECT_EQ(getTrailingDistance(E4, BLACK, E1), 0);
  EXPECT_EQ(getTrailingDistance(E4, BLACK, G7), 3);
  EXPECT_EQ(getTrailingDistance(E4, WHITE, G7), 2);
}

TEST(PieceHelpers, BlockadesAndXrays) {
  const Position position = positionFrom("4k3/8/8/4p3/8/8/8/4K3 w - - 0 1");
  const EvaluationInfo info = preparedInfo(position);
  EXPECT_TRUE(isSafeBlockadeSquare(&position, &info, E4, WHITE));
  EXPECT_FALSE(isSafeBlockadeSquare(&position, &info, D4, WHITE));
  // f5 can take on e4.
  const Position guarded = positionFrom("4k3/8/8/4pp2/8/8/8/4K3 w - - 0 1");
  const EvaluationInfo guardedInfo = preparedInfo(guarded);
  EXPECT_FALSE(isSafeBlockadeSquare(&guarded, &guardedInfo, E4, WHITE));

  // The knight d4 seen from the black queen on f6: the bishop b2 behind it.
  const Position bishopBehind = positionFrom("4k3/8/5q2/8/3N4/8/1B6/6K1 w - - 0 1");
  EXPECT_EQ(getBishopXrayPiece(&bishopBehind, WHITE, D4, F6, false, true), WHITE_BISHOP);
  EXPECT_EQ(getBishopXrayPiece(&bishopBehind, WHITE, D4, F6, true, true), WHITE_BISHOP);
  EXPECT_EQ(getBishopXrayPiece(&bishopBehind, BLACK, D4, F6, true, false), NO_PIECE);
  EXPECT_EQ(getRookXrayPiece(&bishopBehind, WHITE, D4, F6, true, false), NO_PIECE);
  // Seen from a knight, only anyPiece returns the bishop.
  const Position plain = positionFrom("4k3/8/5n2/8/3N4/8/1B6/6K1 w - - 0 1");
  EXPECT_EQ(getBishopXrayPiece(&plain, WHITE, D4, F6, false, true), NO_PIECE);
  EXPECT_EQ(getBishopXrayPiece(&plain, WHITE, D4, F6, true, true), WHITE_BISHOP);
  // Along the d-file: a rook behind the knight, seen from the queen on d8;
  // a queen there is returned only with anyPiece, and never when rooksOnly.
  const Position rookBehind = positionFrom("3qk3/8/8/8/3N4/8/8/3R2K1 w - - 0 1");
  EXPECT_EQ(getRookXrayPiece(&rookBehind, WHITE, D4, D8, false, true), WHITE_ROOK);
  const Position queenBehind = positionFrom("3qk3/8/8/8/3N4/8/8/3Q2K1 w - - 0 1");
  EXPECT_EQ(getRookXrayPiece(&queenBehind, WHITE, D4, D8, false, false), NO_PIECE);
  EXPECT_EQ(getRookXrayPiece(&queenBehind, WHITE, D4, D8, true, false), WHITE_QUEEN);
  EXPECT_EQ(getRookXrayPiece(&queenBehind, WHITE, D4, D8, true, true), NO_PIECE);
}
