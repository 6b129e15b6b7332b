/*
 * Checks the evaluation's lookup tables in two ways: against worked values written out by hand,
 * and against slow reference sets that are rebuilt square by square and then compared as whole
 * bitboards. The helpers before the tests build those reference sets with file and rank
 * arithmetic, so they share no shortcuts with the tables. The tables are global, and most tests
 * only read them without building them first, so they must be filled before the tests run. One
 * test overwrites the piece-square table and relies on the rebuild to restore it for the tests
 * that follow. Colour symmetry is tested throughout: squares mirror with ^ 56 and piece colours
 * swap through the lowest bit of the code.
 */
#include "evaluation/evaluationtables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"
#include "tests/transforms.h"

namespace {

// The constant has to be 64 bits wide, because shifting a plain int by 32 or more, as for A5 and
// above, is undefined.
Bitboard bitOf(int square) { return 1ULL << square; }

// Mirrors a set square by square, independently of flipSquareSet.
Bitboard mirrorSlowly(Bitboard set) {
  Bitboard mirrored = 0;
  for (int square = 0; square < 64; square++) {
    if ((set >> square) & 1) {
      // Squares count from A1 = 0 along the ranks, so ^ 56 inverts the three rank bits and keeps
      // the file: E4 (28) becomes E5 (36).
      mirrored |= bitOf(square ^ 56);
    }
  }
  return mirrored;
}

// Squares reached from the square by repeated steps of (df, dr), excluding
// the square itself.
Bitboard walk(int square, int df, int dr) {
  // File and rank are tested separately before a square is formed, so a walk ends at the board's
  // edge and can't wrap to the next rank. From E2 with (0, 1) it gives E3 to E8; from E8 it gives
  // the empty set. The step must not be (0, 0), or the loop would not end.
  Bitboard set = 0;
  int f = file(square) + df;
  int r = rank(square) + dr;
  while (f >= 0 && f < 8 && r >= 0 && r < 8) {
    set |= bitOf(getSquare(f, r));
    f += df;
    r += dr;
  }
  return set;
}

// The square and its left and right neighbours on the rank.
Bitboard rankNeighbours(int square) {
  // The result holds the neighbours only; callers that want the square itself add bitOf(square).
  // The file tests prevent wrapping: without them A2 (8) would yield H1 (7). D4 gives C4 and E4,
  // A1 gives B1 alone.
  Bitboard set = 0;
  if (file(square) > 0) set |= bitOf(square - 1);
  if (file(square) < 7) set |= bitOf(square + 1);
  return set;
}

// Used as a rank step and as a sign: multiplying a rank difference by it makes positive mean
// "ahead" for both colours.
int forward(int color) { return color == WHITE ? 1 : -1; }

}  // namespace

// --- Piece-square table ----------------------------------------------------

TEST(EvaluationTablesPieceSquare, WorkedValuesWithDefaultOptions) {
  struct Case {
    int code;
    int square;
    int opening;
    int endgame;
  };
  const Case cases[] = {
      {WHITE_KNIGHT, A1, 288, 312}, {WHITE_KNIGHT, D4, 353, 362}, {WHITE_KNIGHT, A8, 203, 312},
      {WHITE_KING, G1, 38, -48},    {WHITE_KING, E4, -18, 24},    {WHITE_PAWN, E4, 113, 112},
      // Black's values are White's of the mirrored square.
      {BLACK_KNIGHT, A1, 203, 312}, {BLACK_KING, G8, 38, -48},    {BLACK_PAWN, E5, 113, 112},
  };
  for (const Case& c : cases) {
    // One 32-bit entry packs both scores. The king rows have mixed signs in both directions, (38,
    // -48) and (-18, 24), so a sign leaking from one half into the other would show.
    const std::int32_t value = pieceSquareTable[c.code][c.square];
    EXPECT_EQ(getOpeningValue(value), c.opening) << "code " << c.code << " square " << c.square;
    EXPECT_EQ(getEndgameValue(value), c.endgame) << "code " << c.code << " square " << c.square;
  }
}

TEST(EvaluationTablesPieceSquare, BlackEntriesMirrorWhiteAndEmptyCodesAreZero) {
  for (int square = 0; square < 64; square++) {
    for (int code = 0; code < 4; code++) {
      EXPECT_EQ(pieceSquareTable[code][square], 0) << "code " << code << " square " << square;
    }
    // White codes are even and the black piece of the same kind is the next code, hence the step
    // of 2 and code + 1.
    for (int code = WHITE_KING; code <= WHITE_QUEEN; code += 2) {
      EXPECT_EQ(pieceSquareTable[code + 1][square], pieceSquareTable[code][square ^ 56])
          << "code " << code << " square " << square;
    }
  }
}

TEST(EvaluationTablesPieceSquare, RebuildClearsAndGivesTheSameTable) {
  std::int32_t saved[16][64];
  std::memcpy(saved, pieceSquareTable, sizeof saved);
  // Filling with a non-zero pattern exposes entries the rebuild leaves out or merely adds to,
  // including the rows of codes 0 to 3 that must come back as zero. The array saved needs the
  // table's exact dimensions, since its size governs the copy, the fill and the comparison.
  std::memset(pieceSquareTable, 0x5a, sizeof saved);
  buildPieceSquareTables();
  EXPECT_EQ(std::memcmp(saved, pieceSquareTable, sizeof saved), 0);
}

TEST(EvaluationTablesPieceSquare, SecondInitializationLeavesTablesUnchanged) {
  std::int32_t saved[16][64];
  std::memcpy(saved, pieceSquareTable, sizeof saved);
  // One zone stands in for the square sets. It isn't empty: a white pawn on E4 has four steps to
  // go, which covers all files on ranks 4 to 8, 40 squares.
  const Bitboard savedZone = pawnSquareZone[WHITE][E4];
  EXPECT_EQ(initializeEvaluation(), 0);
  EXPECT_EQ(std::memcmp(saved, pieceSquareTable, sizeof saved), 0);
  EXPECT_EQ(pawnSquareZone[WHITE][E4], savedZone);
}

// --- Mating tables ---------------------------------------------------------

TEST(EvaluationTablesMating, CornerAndCentreValues) {
  struct Case {
    int square;
    int dark;
    int light;
    int edge;
  };
  const Case cases[] = {
      {A1, 24, 3, 9}, {H8, 24, 3, 9}, {A8, 3, 24, 9}, {H1, 3, 24, 9},
      {D4, 3, 0, 0},  {E5, 3, 0, 0},  {E4, 0, 3, 0},  {D5, 0, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matingCornerDark[c.square], c.dark) << "square " << c.square;
    EXPECT_EQ(matingCornerLight[c.square], c.light) << "square " << c.square;
    EXPECT_EQ(matingEdge[c.square], c.edge) << "square " << c.square;
  }
}

TEST(EvaluationTablesMating, CornerTablesPeakOnlyInTheirCorners) {
  for (int square = 0; square < 64; square++) {
    const bool darkCorner = square == A1 || square == H8;
    const bool lightCorner = square == A8 || square == H1;
    // Comparing two truth values tests both directions: the two corners must hold 24, and no other
    // square may. The upper bound then rules out larger values elsewhere.
    EXPECT_EQ(matingCornerDark[square] == 24, darkCorner) << "square " << square;
    EXPECT_LE(matingCornerDark[square], 24) << "square " << square;
    EXPECT_EQ(matingCornerLight[square] == 24, lightCorner) << "square " << square;
    EXPECT_LE(matingCornerLight[square], 24) << "square " << square;
    EXPECT_GE(matingEdge[square], 0) << "square " << square;
    EXPECT_LE(matingEdge[square], 9) << "square " << square;
  }
}

// --- Single-square sets ----------------------------------------------------

TEST(EvaluationTablesSquareSets, RookTrapPath) {
  struct Case {
    int square;
    Bitboard path;
  };
  // The path runs from the square towards the centre, leaves out the square itself and ends on
  // file c or f, so the listed squares on files c to f have none. H5 shows that entries aren't
  // confined to the outer ranks.
  const Case cases[] = {
      {A1, setOf({B1, C1})}, {B1, setOf({C1})}, {C1, 0}, {D1, 0}, {E1, 0},
      {F1, 0},               {G1, setOf({F1})}, {H1, setOf({G1, F1})},
      {A8, setOf({B8, C8})}, {H5, setOf({G5, F5})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rookTrapPath[c.square], c.path) << "square " << c.square;
  }
}

TEST(EvaluationTablesSquareSets, LastRankSpansHoldOnlyTheRank) {
  for (int f = 0; f < 8; f++) {
    const int top = getSquare(f, 7);
    const int bottom = getSquare(f, 0);
    // Nothing lies ahead of the last rank, so the span shrinks to the square and its neighbours.
    // With no steps left, the zone is the square alone: for H8, the span is G8 and H8 and the zone
    // is H8.
    EXPECT_EQ(frontSpanWide[WHITE][top], bitOf(top) | rankNeighbours(top)) << "file " << f;
    EXPECT_EQ(pawnSquareZone[WHITE][top], bitOf(top)) << "file " << f;
    EXPECT_EQ(frontSpanWide[BLACK][bottom], bitOf(bottom) | rankNeighbours(bottom)) << "file " << f;
    EXPECT_EQ(pawnSquareZone[BLACK][bottom], bitOf(bottom)) << "file " << f;
  }
}

TEST(EvaluationTablesSquareSets, PawnMasksMatchBruteForce) {
  for (int color = WHITE; color <= BLACK; color++) {
    const int dr = forward(color);
    for (int square = 0; square < 64; square++) {
      const int f = file(square);
      const int r = rank(square);
      Bitboard ahead = walk(square, 0, dr);
      Bitboard adjacentAhead = 0;
      Bitboard adjacentBehind = 0;
      for (int side = -1; side <= 1; side += 2) {
        // This must come before the neighbour is computed, since square - 1 from file a would land
        // on file h of the rank below.
        if (f + side < 0 || f + side > 7) continue;
        const int neighbour = square + side;
        adjacentAhead |= walk(neighbour, 0, dr);
        // The neighbour's own rank counts as behind, so the two sets never overlap and together
        // fill the adjacent files. For a white pawn on E4, ahead is D5 to D8 and F5 to F8, behind
        // is D1 to D4 and F1 to F4.
        adjacentBehind |= bitOf(neighbour) | walk(neighbour, 0, -dr);
      }
      Bitboard span = bitOf(square) | ahead | rankNeighbours(square) | adjacentAhead;

      // The rule of the square: the king must be within the pawn's distance
      // to promotion, on the pawn's rank or ahead of it.
      const int stepsToGo = color == WHITE ? 7 - r : r;
      Bitboard zone = 0;
      for (int k = 0; k < 64; k++) {
        const int aheadBy = (rank(k) - r) * dr;
        // A king moves diagonally too, so its distance is the larger of the file and rank
        // differences. For a white pawn on E6 with two steps to go, the zone is files c to g on
        // ranks 6 to 8, 15 squares.
        const int kingSteps = std::max(std::abs(file(k) - f), std::abs(rank(k) - r));
        if (aheadBy >= 0 && kingSteps <= stepsToGo) zone |= bitOf(k);
      }

      EXPECT_EQ(frontFile[color][square], ahead) << "colour " << color << " square " << square;
      EXPECT_EQ(frontAdjacentFiles[color][square], adjacentAhead)
          << "colour " << color << " square " << square;
      EXPECT_EQ(rearAdjacentFiles[color][square], adjacentBehind)
          << "colour " << color << " square " << square;
      EXPECT_EQ(frontSpanWide[color][square], span) << "colour " << color << " square " << square;
      EXPECT_EQ(pawnSquareZone[color][square], zone) << "colour " << color << " square " << square;
    }
  }
}

TEST(EvaluationTablesSquareSets, AdjacentFilesAndSideSquaresMatchBruteForce) {
  for (int square = 0; square < 64; square++) {
    Bitboard files = 0;
    for (int k = 0; k < 64; k++) {
      // Takes whole files, all eight ranks, and leaves out the square's own file. A square on file
      // a or h gets just one file: A4 gives file b.
      if (std::abs(file(k) - file(square)) == 1) files |= bitOf(k);
    }
    EXPECT_EQ(adjacentFiles[square], files) << "square " << square;
    EXPECT_EQ(sideSquares[square], rankNeighbours(square)) << "square " << square;
  }
}

TEST(EvaluationTablesSquareSets, CentreDistance) {
  // Distance counts rings around the four centre squares, taking the larger of the file and rank
  // steps, not their sum: C3 is 1, and A5 is 3 through its file alone.
  const int cases[][2] = {{D4, 0}, {E5, 0}, {C3, 1}, {F6, 1}, {B4, 2}, {A1, 3}, {H8, 3}, {A5, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(centreDistance[c[0]], c[1]) << "square " << c[0];
  }
}

// --- Masks and colour mirrors ----------------------------------------------

TEST(EvaluationTablesMasks, FixedMasks) {
  // Each byte is one rank with file a in the lowest bit, so 0x18 selects files d and e. In the
  // same way 0x3c3c3c00 below is files c to f on ranks 2 to 4.
  EXPECT_EQ(centreFiles, 0x1818181818181818ULL);
  EXPECT_EQ(upperHalf, 0xffffffff00000000ULL);
  EXPECT_EQ(lowerHalf, 0x00000000ffffffffULL);
  EXPECT_EQ(castleArea[WHITE], setOf({A1, B1, C1, F1, G1, H1, A2, B2, G2, H2}));
  EXPECT_EQ(spaceArea[WHITE], 0x3c3c3c00ULL);
  EXPECT_EQ(frontHoleArea[WHITE], setOf({C3, D3, E3, F3, C4, D4, E4, F4}));
  EXPECT_EQ(frontHoleArea[BLACK], setOf({C5, D5, E5, F5, C6, D6, E6, F6}));
}

TEST(EvaluationTablesMasks, BlackAreasMirrorWhite) {
  EXPECT_EQ(castleArea[BLACK], mirrorSlowly(castleArea[WHITE]));
  EXPECT_EQ(spaceArea[BLACK], mirrorSlowly(spaceArea[WHITE]));
  EXPECT_EQ(frontHoleArea[BLACK], mirrorSlowly(frontHoleArea[WHITE]));
}

TEST(EvaluationTablesMasks, ScaleMasks) {
  Bitboard expected = 0;
  for (int square = 0; square < 64; square++) {
    const int f = file(square);
    // Ranks count from 0 here, so the set starts at rank 4 on most files but only at rank 6 on
    // files b and g.
    const int lowestRank = (f == 1 || f == 6) ? 5 : 3;
    if (rank(square) >= lowestRank) expected |= bitOf(square);
  }
  EXPECT_EQ(scaleMasks[0], expected);
  EXPECT_EQ(scaleMasks[1], mirrorSlowly(expected));
  // 0xc3 in each byte selects files a, b, g and h.
  EXPECT_EQ(scaleMasks[2], 0xc3c3c3c3c3c3c3c3ULL);
  EXPECT_EQ(scaleMasks[3], setOf({A1, C1}));
  EXPECT_EQ(scaleMasks[4], setOf({F1, H1}));
  EXPECT_EQ(scaleMasks[5], setOf({A1, B1}));
  EXPECT_EQ(scaleMasks[6], setOf({G1, H1}));
}

TEST(EvaluationTablesMasks, FlipSquareSetMirrorsEverySquare) {
  for (int square = 0; square < 64; square++) {
    EXPECT_EQ(flipSquareSet(bitOf(square)), bitOf(square ^ 56)) << "square " << square;
  }
  // Eight different, asymmetric bytes catch swapped ranks as well as reversed files. The expected
  // mirror is the byte order reversed, 0xefcdab8967452301, and a second flip must restore the
  // input.
  const Bitboard mixed = 0x0123456789abcdefULL;
  EXPECT_EQ(flipSquareSet(mixed), mirrorSlowly(mixed));
  EXPECT_EQ(flipSquareSet(flipSquareSet(mixed)), mixed);
}

// --- Square weights ----------------------------------------------------------

TEST(EvaluationTablesWeights, CopyFlippedTableReversesRanks) {
  std::int32_t source[64];
  std::int32_t destination[64];
  // Each source value is its own index, so a destination entry tells which square it came from:
  // entry 0 must be 56 and entry 63 must be 7.
  for (int i = 0; i < 64; i++) source[i] = i;
  copyFlippedTable(source, destination);
  for (int square = 0; square < 64; square++) {
    EXPECT_EQ(destination[square], square ^ 56) << "square " << square;
  }
}

TEST(EvaluationTablesWeights, StoredRowsInSquareOrder) {
  const int kingCases[][2] = {{A1, 2}, {B1, 0}, {D1, 5}, {G1, 0}, {C2, 4}, {E2, 8},
                              {A3, 7}, {B3, 10}, {D3, 12}, {A4, 15}, {E8, 15}};
  for (const auto& c : kingCases) {
    EXPECT_EQ(kingSquareDanger[c[0]], c[1]) << "square " << c[0];
  }
  const int pawnCases[][2] = {{A1, 0}, {H8, 0}, {C2, 2}, {B3, 2}, {D4, 5},
                              {E5, 5}, {C6, 3}, {H7, 1}, {G7, 1}};
  for (const auto& c : pawnCases) {
    EXPECT_EQ(pawnSquareWeight[c[0]], c[1]) << "square " << c[0];
  }
}

// --- Attack and x-ray bonuses ------------------------------------------------

TEST(EvaluationTablesBonus, BlackRowsAreWhiteRowsWithTargetColoursSwapped) {
  for (int attacker = 0; attacker < 16; attacker += 2) {
    for (int target = 0; target < 16; target++) {
      // target ^ 1 swaps the target's colour, so BLACK_ROOK on WHITE_QUEEN must equal WHITE_ROOK
      // on BLACK_QUEEN.
      EXPECT_EQ(attackBonus[attacker + 1][target], attackBonus[attacker][target ^ 1])
          << "attacker " << attacker << " target " << target;
      EXPECT_EQ(xrayBonus[attacker + 1][target], xrayBonus[attacker][target ^ 1])
          << "attacker " << attacker << " target " << target;
    }
  }
}

TEST(EvaluationTablesBonus, SelectedEntries) {
  struct Case {
    // A pointer to rows of 16 lets one loop check both tables.
    const std::int32_t (*table)[16];
    int attacker;
    int target;
    std::int32_t value;
  };
  // Values are compared in packed form, so both halves must match at once. Pawn rows hold negative
  // values. Unlike attacks, x-rays can score through a piece of the attacker's own colour: the
  // white queen gets (1, 2) for a white pawn but 0 for a black one.
  const Case cases[] = {
      {attackBonus, WHITE_KNIGHT, BLACK_ROOK, packValue(8, 10)},
      {attackBonus, WHITE_BISHOP, BLACK_KNIGHT, packValue(5, 5)},
      {attackBonus, WHITE_ROOK, BLACK_PAWN, packValue(2, 3)},
      {attackBonus, WHITE_QUEEN, BLACK_PAWN, packValue(1, 1)},
      {attackBonus, WHITE_QUEEN, BLACK_QUEEN, 0},
      {attackBonus, WHITE_KNIGHT, BLACK_KNIGHT, 0},
      {attackBonus, WHITE_KNIGHT, BLACK_KING, 0},
      {attackBonus, WHITE_PAWN, BLACK_QUEEN, packValue(-8, -10)},
      {attackBonus, BLACK_PAWN, WHITE_BISHOP, packValue(-5, -7)},
      {attackBonus, BLACK_ROOK, WHITE_QUEEN, packValue(8, 10)},
      {xrayBonus, WHITE_BISHOP, BLACK_ROOK, packValue(15, 25)},
      {xrayBonus, WHITE_ROOK, BLACK_QUEEN, packValue(10, 20)},
      {xrayBonus, WHITE_ROOK, WHITE_PAWN, 0},
      {xrayBonus, WHITE_QUEEN, WHITE_PAWN, packValue(1, 2)},
      {xrayBonus, WHITE_QUEEN, BLACK_PAWN, 0},
      {xrayBonus, WHITE_QUEEN, WHITE_QUEEN, 0},
      {xrayBonus, BLACK_BISHOP, WHITE_ROOK, packValue(15, 25)},
      {xrayBonus, BLACK_ROOK, BLACK_KING, packValue(3, 5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.table[c.attacker][c.target], c.value)
        << "attacker " << c.attacker << " target " << c.target;
  }
}

TEST(EvaluationTablesBonus, OnlySlidersHaveXrayRowsAndAttacksHitOnlyEnemies) {
  for (int target = 0; target < 16; target++) {
    for (int attacker : {0, 1, 2, 3, WHITE_KING, BLACK_KING, WHITE_KNIGHT, BLACK_KNIGHT, WHITE_PAWN,
                         BLACK_PAWN}) {
      EXPECT_EQ(xrayBonus[attacker][target], 0) << "attacker " << attacker << " target " << target;
    }
    for (int attacker = 0; attacker < 16; attacker++) {
      // Only own-colour targets and codes below WHITE_KING, which stand for no piece, must be
      // zero. Enemy targets are left out because they may be zero too, as for knight against
      // knight.
      if (pieceColor(attacker) == pieceColor(target) || target < WHITE_KING) {
        EXPECT_EQ(attackBonus[attacker][target], 0)
            << "attacker " << attacker << " target " << target;
      }
    }
  }
}
