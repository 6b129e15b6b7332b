/*
 * Checks the bitboard tables and look-ups against slow references that work on file and rank
 * coordinates. The helpers in the unnamed namespace walk rays, make single jumps and count bits in
 * the plainest way, and the tests compare their sets with the fast results. Fixed cases cover
 * board edges and empty sets, while seeded random sets and full enumerations cover the rest, so a
 * failure repeats on the next run. Some tests build on tables compared elsewhere, such as
 * generalAttacks and squaresBetween, so one broken table can fail several tests. Just the last
 * test calls initializeBitboard, so the tables must be filled before the tests run.
 */
#include "core/bitboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "data/magics.h"
#include "tests/transforms.h"

namespace {

// Walks keep file and rank apart so that leaving the board is visible. One step east of H1 gives
// file 8, which is rejected here, while the square number 7 + 1 = 8 would be A2.
bool onBoard(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// One step in files and ranks. Ray walks repeat it until the edge, and leaperSlow applies it once.
struct Direction {
  int df;
  int dr;
};
constexpr Direction rookDirections[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr Direction bishopDirections[4] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
// Holds the rook and bishop directions together, so a queen walk equals the union of the two other
// walks.
constexpr Direction queenDirections[8] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                          {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// The squares of a ray from `square` (itself excluded), nearest first.
std::vector<int> ray(int square, Direction d) {
  std::vector<int> squares;
  // Starts one step away, so a ray that leaves the board at once, such as east from H4, comes back
  // empty.
  for (int f = file(square) + d.df, r = rank(square) + d.dr; onBoard(f, r); f += d.df, r += d.dr) {
    squares.push_back(getSquare(f, r));
  }
  return squares;
}

// Reference for the sliding look-ups. N is deduced from the array, so the same walk serves the
// four and eight direction lists.
template <int N>
Bitboard slowSlide(int square, const Direction (&directions)[N], Bitboard occupancy) {
  Bitboard attacks = 0;
  for (const Direction& d : directions) {
    for (int f = file(square) + d.df, r = rank(square) + d.dr; onBoard(f, r); f += d.df, r += d.dr) {
      const Bitboard bit = 1ULL << getSquare(f, r);
      attacks |= bit;
      // The blocker is added before the walk stops, so the first occupied square counts as
      // attacked whatever stands on it. The starting square is not tested, so its own bit in the
      // occupancy has no effect.
      if ((occupancy & bit) != 0) break;
    }
  }
  return attacks;
}

// The rays without their last square.
template <int N>
Bitboard slowMask(int square, const Direction (&directions)[N]) {
  Bitboard mask = 0;
  for (const Direction& d : directions) {
    const std::vector<int> squares = ray(square, d);
    // The last square is left out because nothing lies beyond it for a piece there to block.
    // Writing i + 1 < size() keeps an empty ray harmless, since size() - 1 would wrap to a huge
    // unsigned value. For a rook on A1 this leaves A2 to A7 and B1 to G1.
    for (std::size_t i = 0; i + 1 < squares.size(); ++i) mask |= 1ULL << squares[i];
  }
  return mask;
}

// Reference for pieces that jump once. Jumps that land off the board are dropped, so corner
// squares simply get smaller sets.
Bitboard leaperSlow(int square, std::initializer_list<Direction> jumps) {
  Bitboard set = 0;
  for (const Direction& j : jumps) {
    const int f = file(square) + j.df;
    const int r = rank(square) + j.dr;
    if (onBoard(f, r)) set |= 1ULL << getSquare(f, r);
  }
  return set;
}

int slowCount(Bitboard set) {
  int n = 0;
  for (int s = 0; s < 64; ++s) n += static_cast<int>((set >> s) & 1);
  return n;
}

// Small deterministic generator: the seed in state fixes the whole sequence, so each test draws
// the same sets on every run.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    // The addition and the multiplications rely on unsigned arithmetic wrapping modulo 2^64. The
    // step is odd, so state passes through all 2^64 values before it repeats.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Sets of varied density, from single squares to nearly full boards.
  Bitboard nextSet(int kind) {
    // Each AND halves the chance of a bit and the OR raises it to three quarters, so the cases
    // average about 8, 16, 32 and 48 squares, and the last gives exactly one. Callers pass their
    // loop counter to cycle through the densities.
    switch (kind % 5) {
      case 0: return next() & next() & next();
      case 1: return next() & next();
      case 2: return next();
      case 3: return next() | next();
      default: return 1ULL << (next() & 63);
    }
  }
};

constexpr Bitboard FULL = ~0ULL;

}  // namespace

// --- Square tables ------------------------------------------------------------

TEST(BitboardTables, DistancesOfSquarePairs) {
  struct Case {
    int a, b, fileD, rankD, king, taxicab;
  };
  const Case cases[] = {
      {A1, A1, 0, 0, 0, 0}, {A1, H8, 7, 7, 7, 14}, {H1, A8, 7, 7, 7, 14},
      {E4, D6, 1, 2, 2, 3}, {B7, G2, 5, 5, 5, 10}, {C2, C7, 0, 5, 5, 5},
      {H3, A3, 7, 0, 7, 7}, {G1, F3, 1, 2, 2, 3},
  };
  for (const Case& c : cases) {
    // Each pair is looked up in both orders, because the distance tables have to be symmetric.
    for (const auto& [x, y] : {std::pair{c.a, c.b}, std::pair{c.b, c.a}}) {
      EXPECT_EQ(fileDistance[x][y], c.fileD) << x << " " << y;
      EXPECT_EQ(rankDistance[x][y], c.rankD) << x << " " << y;
      EXPECT_EQ(distance[x][y], c.king) << x << " " << y;
      EXPECT_EQ(taxicabDistance[x][y], c.taxicab) << x << " " << y;
    }
  }
}

TEST(BitboardTables, RingsMatchCoordinates) {
  for (int s = 0; s < 64; ++s) {
    // Taxicab distance reaches 7 + 7 = 14 between opposite corners, hence 15 radii.
    for (int d = 0; d < 15; ++d) {
      Bitboard king = 0, taxicab = 0;
      for (int t = 0; t < 64; ++t) {
        const int df = std::abs(file(s) - file(t));
        const int dr = std::abs(rank(s) - rank(t));
        // Despite the name, a ring holds all squares up to distance d, the centre included, and
        // not just those at exactly d.
        if (std::max(df, dr) <= d) king |= 1ULL << t;
        if (df + dr <= d) taxicab |= 1ULL << t;
      }
      // King distance is at most 7, so distanceRing is read for radii 0 to 7 only.
      if (d < 8) {
        EXPECT_EQ(distanceRing[d][s], king) << "d " << d << " s " << s;
      }
      EXPECT_EQ(taxicabRing[d][s], taxicab) << "d " << d << " s " << s;
    }
    EXPECT_EQ(distanceRing[0][s], 1ULL << s);
    EXPECT_EQ(taxicabRing[0][s], 1ULL << s);
  }
  EXPECT_EQ(taxicabRing[14][A1], FULL);
  // H8 is the one square 14 steps from A1, so radius 13 misses just that square.
  EXPECT_EQ(taxicabRing[13][A1], FULL & ~setOf({H8}));
}

TEST(BitboardTables, MasksAndFileRanges) {
  // The two files may be given in either order, and both ends belong to the range.
  EXPECT_EQ(fileRangeMask[5][2], fileRangeMask[2][5]);
  EXPECT_EQ(fileRangeMask[2][5], fileMask[2] | fileMask[3] | fileMask[4] | fileMask[5]);
  for (int f = 0; f < 8; ++f) EXPECT_EQ(fileRangeMask[f][f], fileMask[f]);
  EXPECT_EQ(fileRangeMask[0][7], FULL);

  // The square's own file belongs to neither side, so on the H or A file one of the two sets is
  // empty.
  EXPECT_EQ(filesEastOf[E4], fileMask[5] | fileMask[6] | fileMask[7]);
  EXPECT_EQ(filesWestOf[E4], fileMask[0] | fileMask[1] | fileMask[2] | fileMask[3]);
  EXPECT_EQ(filesEastOf[H5], 0u);
  EXPECT_EQ(filesWestOf[A2], 0u);
  // Rank indices start at 0, so E4 stands on index 3. That rank is neither in front nor behind.
  EXPECT_EQ(ranksInFront[WHITE][E4], rankMask[4] | rankMask[5] | rankMask[6] | rankMask[7]);
  EXPECT_EQ(ranksInFront[BLACK][E4], rankMask[0] | rankMask[1] | rankMask[2]);
  EXPECT_EQ(ranksBehind[WHITE][E4], ranksInFront[BLACK][E4]);
  EXPECT_EQ(ranksBehind[BLACK][E4], ranksInFront[WHITE][E4]);
  EXPECT_EQ(ranksInFront[WHITE][C8], 0u);
  EXPECT_EQ(ranksInFront[BLACK][C1], 0u);

  EXPECT_TRUE(testSquare(darkSquares, A1));
  EXPECT_TRUE(testSquare(darkSquares, H8));
  EXPECT_FALSE(testSquare(darkSquares, H1));
  EXPECT_EQ(darkSquares | lightSquares, FULL);
  // Neighbours must not wrap around the board edge: H1 yields G1 but not A2, although A2 is the
  // next square number.
  EXPECT_EQ(getSideNeighbours(setOf({A1, H1, D5})), setOf({B1, G1, C5, E5}));
  // A bit on the edge file drops out of the shift: H1 vanishes here, and A1 does in the westward
  // shift below.
  EXPECT_EQ(shiftEast(setOf({H1, C3})), setOf({D3}));
  EXPECT_EQ(shiftWest(setOf({A1, C3})), setOf({B3}));

  // A second argument of 1 mirrors the rank and keeps the file, so E2 (12) becomes E7 (52), while
  // 0 leaves the square alone.
  EXPECT_EQ(getFlippedSquare(E2, 1), E7);
  EXPECT_EQ(getFlippedSquare(E2, 0), E2);
  EXPECT_EQ(getFlippedSquare(A8, 1), A1);
}

// --- Bit scans ----------------------------------------------------------------

TEST(BitboardScan, PopOnEdgeCases) {
  struct Case {
    Bitboard set;
    int highest, lowest;
  };
  // The pairs 15/16, 31/32 and 47/48 sit on both sides of 16-bit boundaries, where a scan working
  // in pieces could pick the wrong half. An empty set must give -1 and stay empty.
  const Case cases[] = {
      {0, -1, -1},
      {setOf({H8}), H8, H8},
      {setOf({A1}), A1, A1},
      {setOf({A1, H8}), H8, A1},
      {setOf({15, 16}), 16, 15},
      {setOf({31, 32}), 32, 31},
      {setOf({47, 48}), 48, 47},
      {setOf({20, 40}), 40, 20},
      {FULL, 63, 0},
  };
  for (const Case& c : cases) {
    Bitboard high = c.set, low = c.set;
    EXPECT_EQ(popHighestSquare(&high), c.highest) << std::hex << c.set;
    EXPECT_EQ(popLowestSquare(&low), c.lowest) << std::hex << c.set;
    // Shifting by -1 is undefined, so the empty case needs a removal mask of 0.
    const Bitboard highRemoved = c.highest >= 0 ? 1ULL << c.highest : 0;
    const Bitboard lowRemoved = c.lowest >= 0 ? 1ULL << c.lowest : 0;
    EXPECT_EQ(high, c.set & ~highRemoved);
    EXPECT_EQ(low, c.set & ~lowRemoved);
  }
}

TEST(BitboardScan, ScansMatchSimpleLoops) {
  Random random{12345};
  for (int n = 0; n < 5000; ++n) {
    const Bitboard set = random.nextSet(n);

    Bitboard high = set;
    for (int s = 63; s >= 0; --s) {
      if ((set >> s) & 1) {
        // Each pop has to return s and also clear it, or the next expected square would not match.
        ASSERT_EQ(popHighestSquare(&high), s);
      }
    }
    // After the last member the set is used up, and one more pop must report -1.
    ASSERT_EQ(high, 0u);
    ASSERT_EQ(popHighestSquare(&high), -1);

    Bitboard low = set;
    for (int s = 0; s < 64; ++s) {
      if ((set >> s) & 1) {
        ASSERT_EQ(popLowestSquare(&low), s);
      }
    }
    ASSERT_EQ(low, 0u);
    ASSERT_EQ(popLowestSquare(&low), -1);

    ASSERT_EQ(getNumberOfSetSquares(set), slowCount(set));
    // One bit per file, set once however many squares of that file are in the set.
    unsigned files = 0;
    for (int s = 0; s < 64; ++s) {
      if ((set >> s) & 1) files |= 1u << file(s);
    }
    ASSERT_EQ(getFilesOfSet(set), files);

    // Chunk by chunk upwards, from the highest square down within a chunk.
    std::vector<int> expected;
    // A chunk is 16 squares, that is two ranks. Chunks ascend but the squares inside one descend,
    // so callers of getSquaresOfSet cannot count on plain ascending order.
    for (int chunk = 0; chunk < 4; ++chunk) {
      for (int s = 16 * chunk + 15; s >= 16 * chunk; --s) {
        if ((set >> s) & 1) expected.push_back(s);
      }
    }
    // 64 entries are enough for a full board, the largest possible result.
    std::uint8_t squares[64];
    const int count = getSquaresOfSet(set, squares);
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    for (int i = 0; i < count; ++i) ASSERT_EQ(squares[i], expected[i]) << std::hex << set;
  }
}

TEST(BitboardScan, SquaresOfSetOrder) {
  std::uint8_t squares[64];
  // 99 is no square number, so finding it unchanged afterwards shows that an empty set writes
  // nothing to the first entry.
  squares[0] = 99;
  EXPECT_EQ(getSquaresOfSet(0, squares), 0);
  EXPECT_EQ(squares[0], 99);

  ASSERT_EQ(getSquaresOfSet(setOf({A1, H1, A3}), squares), 3);
  // H1 (7) and A1 (0) share the first chunk and come out highest first. A3 (16) opens the second
  // chunk and so follows them.
  EXPECT_EQ(squares[0], 7);
  EXPECT_EQ(squares[1], 0);
  EXPECT_EQ(squares[2], 16);

  ASSERT_EQ(getSquaresOfSet(FULL, squares), 64);
  // Entry 0 is 15, entry 15 is 0, and entry 16 jumps to 31.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(squares[i], 16 * (i / 16) + 15 - i % 16) << i;

  EXPECT_EQ(getNumberOfSetSquares(FULL), 64);
  EXPECT_EQ(getNumberOfSetSquares(0), 0);
  // A1 sets bit 0 and C8 sets bit 2, which makes 1 + 4 = 5.
  EXPECT_EQ(getFilesOfSet(setOf({A1, C8})), 5);
}

// --- Line relations -----------------------------------------------------------

TEST(BitboardLines, BetweenAndBehindMatchRayWalks) {
  // Entries start empty and stay so for equal squares and for pairs that share no line, which is
  // also what the real tables must hold there.
  Bitboard between[64][64] = {};
  Bitboard behind[64][64] = {};
  for (int a = 0; a < 64; ++a) {
    for (const Direction& d : queenDirections) {
      const std::vector<int> squares = ray(a, d);
      for (std::size_t i = 0; i < squares.size(); ++i) {
        // Everything nearer to a on the same ray lies between a and squares[i]. For neighbouring
        // squares i is 0 and nothing is added.
        for (std::size_t j = 0; j < i; ++j) between[a][squares[i]] |= 1ULL << squares[j];
        // The index order matters: the first index is the square being looked past, the second the
        // one looked from. With a = A1 and C3 as squares[i], behind[C3][A1] collects D4 to H8.
        for (std::size_t j = i + 1; j < squares.size(); ++j) behind[squares[i]][a] |= 1ULL << squares[j];
      }
    }
  }
  for (int a = 0; a < 64; ++a) {
    for (int b = 0; b < 64; ++b) {
      ASSERT_EQ(squaresBetween[a][b], between[a][b]) << a << " " << b;
      ASSERT_EQ(getSquaresBetween(a, b), between[a][b]) << a << " " << b;
      ASSERT_EQ(squaresBehind[a][b], behind[a][b]) << a << " " << b;
      ASSERT_EQ(getSquaresBehind(a, b), behind[a][b]) << a << " " << b;
    }
  }
}

TEST(BitboardLines, EdgeCases) {
  EXPECT_EQ(squaresBetween[E4][E5], 0u);
  EXPECT_EQ(squaresBetween[E4][F5], 0u);
  EXPECT_EQ(squaresBetween[G1][F3], 0u);
  EXPECT_EQ(squaresBetween[E4][E4], 0u);
  EXPECT_EQ(squaresBetween[A1][H8], setOf({B2, C3, D4, E5, F6, G7}));
  EXPECT_EQ(squaresBetween[H8][A1], squaresBetween[A1][H8]);
  EXPECT_EQ(squaresBetween[H1][A8], setOf({G2, F3, E4, D5, C6, B7}));
  EXPECT_EQ(squaresBetween[A1][H1], setOf({B1, C1, D1, E1, F1, G1}));
  EXPECT_EQ(squaresBetween[H2][A3], 0u);  // no common line, though 9 squares apart
  EXPECT_EQ(squaresBehind[C3][A1], setOf({D4, E5, F6, G7, H8}));
  EXPECT_EQ(squaresBehind[H1][A1], 0u);
  EXPECT_EQ(squaresBehind[B3][A1], 0u);
  EXPECT_EQ(squaresBehind[A1][A1], 0u);
  EXPECT_EQ(squaresBehind[H2][G1], 0u);  // the ray would wrap to a4
  // Seen from D6 the line runs down the board, so behind D4 means towards rank 1.
  EXPECT_EQ(squaresBehind[D4][D6], setOf({D3, D2, D1}));
}

TEST(BitboardLines, BetweenUnion) {
  Random random{777};
  for (int n = 0; n < 500; ++n) {
    const Bitboard set = random.nextSet(n);
    const int square = static_cast<int>(random.next() & 63);
    // The members themselves belong to the union. A member on no common line with the square adds
    // just itself, and so does the square itself if it is a member.
    Bitboard expected = set;
    for (int s = 0; s < 64; ++s) {
      if ((set >> s) & 1) expected |= squaresBetween[square][s];
    }
    ASSERT_EQ(getBetweenUnion(square, set), expected);
  }
  // E8 brings in the E file, A5 the diagonal through D2, C3 and B4, and H1 the squares F1 and G1.
  EXPECT_EQ(getBetweenUnion(E1, setOf({E8, A5, H1})),
            setOf({E8, E2, E3, E4, E5, E6, E7, A5, D2, C3, B4, H1, F1, G1}));
  EXPECT_EQ(getBetweenUnion(E1, 0), 0u);
}

// --- Empty-board attacks ------------------------------------------------------

TEST(BitboardAttacks, GeneralAttacksMatchBruteForce) {
  for (int s = 0; s < 64; ++s) {
    EXPECT_EQ(generalAttacks[KING][s],
              leaperSlow(s, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}))
        << s;
    EXPECT_EQ(generalAttacks[KNIGHT][s],
              leaperSlow(s, {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}, {2, 1}, {-2, 1}, {2, -1}, {-2, -1}}))
        << s;
    // Pawn entries hold the two capture diagonals only; pushes are not attacks.
    EXPECT_EQ(generalAttacks[WHITE_PAWN][s], leaperSlow(s, {{1, 1}, {-1, 1}})) << s;
    EXPECT_EQ(generalAttacks[BLACK_PAWN][s], leaperSlow(s, {{1, -1}, {-1, -1}})) << s;
    // Occupancy 0 lets the walks run to the edge, since this table knows no blockers.
    EXPECT_EQ(generalAttacks[ROOK][s], slowSlide(s, rookDirections, 0)) << s;
    EXPECT_EQ(generalAttacks[BISHOP][s], slowSlide(s, bishopDirections, 0)) << s;
    EXPECT_EQ(generalAttacks[QUEEN][s], slowSlide(s, queenDirections, 0)) << s;
    EXPECT_EQ(getKingMoves(s), generalAttacks[KING][s]);
    EXPECT_EQ(getKnightMoves(s), generalAttacks[KNIGHT][s]);
    // These indices belong to none of the pieces above and must give an empty set on every square.
    for (const int unused : {0, 1, 2, 3, 5, 7, 9, 11, 15}) EXPECT_EQ(generalAttacks[unused][s], 0u);
  }
  EXPECT_EQ(generalAttacks[WHITE_PAWN][A8], 0u);
  EXPECT_EQ(generalAttacks[BLACK_PAWN][H1], 0u);
  // On an edge file one capture remains; the other must not wrap to the far side of the board.
  EXPECT_EQ(generalAttacks[WHITE_PAWN][A2], setOf({B3}));
  EXPECT_EQ(generalAttacks[BLACK_PAWN][H7], setOf({G6}));
}

// --- Magic look-ups -----------------------------------------------------------

TEST(BitboardMagic, StoredCornerRows) {
  // Literal multipliers for the four corners. Replacing one in the data means changing its row
  // here as well.
  struct Row {
    int square;
    std::uint64_t rook, bishop;
  };
  const Row rows[] = {
      {A1, 0x2080001040002480ULL, 0x8200801504244ULL},
      {H1, 0x80098000a24100ULL, 0x4008c803104481ULL},
      {A8, 0x3028348200410222ULL, 0x1c0105010002000ULL},
      {H8, 0x1000009040210402ULL, 0x200412b000112010ULL},
  };
  for (const Row& row : rows) {
    // Each multiplier exists twice, in the plain array and in the look-up entry, and both copies
    // must agree.
    EXPECT_EQ(rookMagicMultiplier[row.square], row.rook) << row.square;
    EXPECT_EQ(bishopMagicMultiplier[row.square], row.bishop) << row.square;
    EXPECT_EQ(rookMagic[row.square].multiplier, row.rook) << row.square;
    EXPECT_EQ(bishopMagic[row.square].multiplier, row.bishop) << row.square;
  }
}

TEST(BitboardMagic, MasksAreTheInnerRaySquares) {
  for (int s = 0; s < 64; ++s) {
    EXPECT_EQ(rookMagic[s].mask, slowMask(s, rookDirections)) << s;
    EXPECT_EQ(bishopMagic[s].mask, slowMask(s, bishopDirections)) << s;
    EXPECT_EQ(rookMagic[s].multiplier, rookMagicMultiplier[s]) << s;
    EXPECT_EQ(bishopMagic[s].multiplier, bishopMagicMultiplier[s]) << s;
  }
  // A rook on A1 has 6 + 6 inner squares. On E4 the rays north, south, east and west give 3 + 2 +
  // 2 + 3 = 10. A bishop on D4 has 3 + 2 + 2 + 2 = 9.
  EXPECT_EQ(getNumberOfSetSquares(rookMagic[A1].mask), 12);
  EXPECT_EQ(getNumberOfSetSquares(rookMagic[E4].mask), 10);
  EXPECT_EQ(getNumberOfSetSquares(bishopMagic[D4].mask), 9);
  EXPECT_EQ(getNumberOfSetSquares(bishopMagic[A1].mask), 6);
}

// Every subset of every mask, with random noise outside the mask that the
// look-up has to ignore, against a ray walk; the start-up line scheme too.
TEST(BitboardMagic, ExhaustiveLookupMatchesRayWalk) {
  Random random{2024};
  for (int s = 0; s < 64; ++s) {
    for (int piece = 0; piece < 2; ++piece) {
      const Bitboard mask = piece == 0 ? rookMagic[s].mask : bishopMagic[s].mask;
      Bitboard subset = 0;
      do {
        // The noise can fall on ray ends and on s itself. Neither may change the result, so the
        // same expected set is used for both look-ups.
        const Bitboard occupancy = subset | (random.next() & ~mask);
        if (piece == 0) {
          const Bitboard expected = slowSlide(s, rookDirections, subset);
          ASSERT_EQ(getRookMoves(s, subset), expected) << s << " " << std::hex << subset;
          ASSERT_EQ(getRookMoves(s, occupancy), expected) << s << " " << std::hex << occupancy;
        } else {
          const Bitboard expected = slowSlide(s, bishopDirections, subset);
          ASSERT_EQ(getBishopMoves(s, subset), expected) << s << " " << std::hex << subset;
          ASSERT_EQ(getBishopMoves(s, occupancy), expected) << s << " " << std::hex << occupancy;
        }
        // Steps to the next subset by letting the borrow run through the bits outside the mask.
        // With mask 101 the subsets are 000, 001, 100 and 101, then 0 again, which ends the loop.
        // The test sits at the bottom because the first subset is itself 0. Twelve mask bits give
        // 4096 rounds.
        subset = (subset - mask) & mask;
      } while (subset != 0);
    }
  }
}

TEST(BitboardMagic, QueenAndLineSchemeOnRandomBoards) {
  Random random{99};
  for (int n = 0; n < 2000; ++n) {
    const Bitboard occupancy = random.nextSet(n);
    // The density cycles by 5 and the square by 64, which share no factor, so within 320 rounds
    // each square meets each density.
    const int s = n % 64;
    const Bitboard rook = slowSlide(s, rookDirections, occupancy);
    const Bitboard bishop = slowSlide(s, bishopDirections, occupancy);
    ASSERT_EQ(getQueenMoves(s, occupancy), rook | bishop);

    // The line scheme is a second route to the sliding attacks, reading a prepared LineOccupancy
    // instead of the occupancy set, and has to give the same sets.
    LineOccupancy lines;
    getLineOccupancy(occupancy, &lines);
    ASSERT_EQ(getRookLineAttacks(s, &lines), rook);
    ASSERT_EQ(getBishopLineAttacks(s, &lines), bishop);

    // Clearing a square's bits gives the scheme of the set without it, and
    // setting them again restores it.
    const int removed = static_cast<int>(random.next() & 63);
    LineOccupancy expected;
    getLineOccupancy(occupancy & ~(1ULL << removed), &expected);
    // The random square may be empty already; clearing it must then leave the lines as they were.
    clearLineOccupancyBits(removed, &lines);
    for (int k = 0; k < NUMBER_OF_LINES; ++k) ASSERT_EQ(lines.byte[k], expected.byte[k]);
    // This works on expected, which describes the set without the square, so the result must match
    // the set with it, whether or not the square was occupied at first.
    setLineOccupancyBits(removed, &expected);
    LineOccupancy full;
    getLineOccupancy(occupancy | (1ULL << removed), &full);
    for (int k = 0; k < NUMBER_OF_LINES; ++k) ASSERT_EQ(expected.byte[k], full.byte[k]);
  }
}

TEST(BitboardMagic, EdgeCases) {
  const Bitboard a1Rook = getRookMoves(A1, 0);
  EXPECT_EQ(a1Rook, (fileMask[0] | rankMask[0]) & ~setOf({A1}));
  EXPECT_EQ(getNumberOfSetSquares(a1Rook), 14);
  EXPECT_EQ(getRookMoves(A1, setOf({A4, D1})), setOf({A2, A3, A4, B1, C1, D1}));
  // Adding the rook's own square to the occupancy must not change its moves.
  EXPECT_EQ(getRookMoves(A1, setOf({A4, D1, A1})), setOf({A2, A3, A4, B1, C1, D1}));
  // A1 ends the diagonal from D4, so a piece there blocks nothing and the square is attacked
  // either way. A piece on B2 does cut it off.
  EXPECT_EQ(getBishopMoves(D4, setOf({A1, F6})), getBishopMoves(D4, setOf({F6})));
  EXPECT_TRUE(testSquare(getBishopMoves(D4, setOf({A1, F6})), A1));
  EXPECT_FALSE(testSquare(getBishopMoves(D4, setOf({B2})), A1));
  EXPECT_EQ(getBishopMoves(D4, FULL), setOf({C3, E3, C5, E5}));
  EXPECT_EQ(getRookMoves(D4, FULL), setOf({D3, D5, C4, E4}));
}

// --- Dispatch by piece code ---------------------------------------------------

TEST(BitboardAttacks, TargetAndAttackedSquaresByPieceCode) {
  // Seen from E4, D5 and F5 give a white pawn its captures and the empty E5 its push. D3 and F3
  // are empty, so a black pawn has just the push to E3. The other pieces block slider lines.
  const Bitboard occupancy = setOf({D5, F5, E6, C2, G4, B7});
  const int square = E4;
  struct Case {
    int code;
    Bitboard targets;
  };
  // For kings, knights and sliders the expected sets come from the single-piece functions, so
  // these rows check only that each code reaches the right one, whatever its colour.
  const Case cases[] = {
      {WHITE_KING, getKingMoves(square)},
      {BLACK_KING, getKingMoves(square)},
      {WHITE_ROOK, getRookMoves(square, occupancy)},
      {BLACK_KNIGHT, getKnightMoves(square)},
      {WHITE_BISHOP, getBishopMoves(square, occupancy)},
      {BLACK_QUEEN, getQueenMoves(square, occupancy)},
      {WHITE_PAWN, setOf({D5, F5, E5})},
      {BLACK_PAWN, setOf({E3})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getTargetSquares(square, c.code, occupancy), c.targets) << c.code;
  }
  // For pawns the attacked squares leave out the push and count a diagonal only when it is
  // occupied, so the black pawn gets an empty set until the board is full.
  EXPECT_EQ(getAttackedSquares(square, WHITE_PAWN, occupancy), setOf({D5, F5}));
  EXPECT_EQ(getAttackedSquares(square, BLACK_PAWN, occupancy), 0u);
  EXPECT_EQ(getAttackedSquares(square, BLACK_PAWN, FULL), setOf({D3, F3}));
  EXPECT_EQ(getAttackedSquares(square, WHITE_ROOK, occupancy), getRookMoves(square, occupancy));
  EXPECT_EQ(getPawnCaptureTargets(WHITE_PAWN, square, FULL), setOf({D5, F5}));
  // From the start rank a pawn may push two squares.
  EXPECT_EQ(getTargetSquares(E2, WHITE_PAWN, setOf({D3})), setOf({D3, E3, E4}));
}

// --- Pawns --------------------------------------------------------------------

TEST(BitboardPawns, PushTargets) {
  struct Case {
    int color, square;
    Bitboard occupancy, targets;
  };
  // A piece on the first square stops both steps, one on the second stops only the double step. On
  // the last rank no square remains and the set is empty.
  const Case cases[] = {
      {WHITE, E2, 0, setOf({E3, E4})},
      {WHITE, E2, setOf({E4}), setOf({E3})},
      {WHITE, E2, setOf({E3}), 0},
      {WHITE, E3, 0, setOf({E4})},
      {WHITE, A7, 0, setOf({A8})},
      {WHITE, H8, 0, 0},
      {BLACK, E7, 0, setOf({E6, E5})},
      {BLACK, E7, setOf({E5}), setOf({E6})},
      {BLACK, E7, setOf({E6}), 0},
      {BLACK, E6, 0, setOf({E5})},
      {BLACK, H2, 0, setOf({H1})},
      {BLACK, A1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getPawnPushTargets(c.color, c.square, c.occupancy), c.targets)
        << c.color << " " << c.square;
  }
}

TEST(BitboardPawns, OriginSquare) {
  struct Case {
    int color, square;
    Bitboard occupancy, origin;
  };
  // The origin is one step back, except when a double step could have led here and the square
  // behind is empty: then it is two back. E4 gives E2 on an empty board but E3 when E3 is
  // occupied. No pawn has to stand on the origin, as E5 giving E4 shows.
  const Case cases[] = {
      {WHITE, E4, 0, setOf({E2})},
      {WHITE, E4, setOf({E3}), setOf({E3})},
      {WHITE, E5, 0, setOf({E4})},
      {WHITE, E3, 0, setOf({E2})},
      {WHITE, A8, 0, setOf({A7})},
      {BLACK, D5, 0, setOf({D7})},
      {BLACK, D5, setOf({D6}), setOf({D6})},
      {BLACK, D4, 0, setOf({D5})},
      {BLACK, H1, 0, setOf({H2})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getPawnOriginSquare(c.color, c.square, c.occupancy), c.origin)
        << c.color << " " << c.square;
  }
}

TEST(BitboardPawns, AttacksOfSetMatchPerSquareUnion) {
  Random random{31};
  for (int n = 0; n < 1000; ++n) {
    // Moving a whole set at once risks captures wrapping between the A and H files, which the
    // per-square union would reveal.
    const Bitboard set = random.nextSet(n);
    Bitboard white = 0, black = 0;
    for (int s = 0; s < 64; ++s) {
      if ((set >> s) & 1) {
        white |= generalAttacks[WHITE_PAWN][s];
        black |= generalAttacks[BLACK_PAWN][s];
      }
    }
    ASSERT_EQ(getWhitePawnAttacksOfSet(set), white) << std::hex << set;
    ASSERT_EQ(getBlackPawnAttacksOfSet(set), black) << std::hex << set;
  }
}

// --- King moves of a set ------------------------------------------------------

TEST(BitboardKing, MovesOfSet) {
  struct Case {
    Bitboard set, moves;
  };
  // The result replaces the input set. A1 alone is not in its own result, but with A1 and B1
  // together each is reached from the other, so both stay in.
  const Case cases[] = {
      {setOf({A1}), setOf({A2, B1, B2})},
      {setOf({H1}), setOf({G1, G2, H2})},
      {setOf({H8}), setOf({G8, G7, H7})},
      {setOf({A1, B1}), setOf({A1, B1, A2, B2, C1, C2})},
      {0, 0},
  };
  for (const Case& c : cases) {
    Bitboard set = c.set;
    getKingMovesOfSet(&set);
    EXPECT_EQ(set, c.moves) << std::hex << c.set;
  }

  Random random{5};
  for (int n = 0; n < 1000; ++n) {
    const Bitboard original = random.nextSet(n);
    Bitboard expected = 0;
    for (int s = 0; s < 64; ++s) {
      if ((original >> s) & 1) expected |= generalAttacks[KING][s];
    }
    Bitboard set = original;
    getKingMovesOfSet(&set);
    ASSERT_EQ(set, expected) << std::hex << original;
  }
}

// --- Castling -----------------------------------------------------------------

TEST(BitboardCastling, TargetsMatchBruteForce) {
  Random random{8};
  for (int color = 0; color < 2; ++color) {
    const int backRank = color == WHITE ? 0 : 7;
    const int shortRight = color == WHITE ? WHITE_00 : BLACK_00;
    const int longRight = color == WHITE ? WHITE_000 : BLACK_000;
    for (int rights = 0; rights < 16; ++rights) {
      for (int byte = 0; byte < 256; ++byte) {
        // Bit f of the byte stands for file f of the back rank, so the 256 values cover each
        // possible occupancy of it.
        const Bitboard rankSet = static_cast<Bitboard>(byte) << (8 * backRank);
        const auto empty = [&](int f) { return !testSquare(rankSet, getSquare(f, backRank)); };
        Bitboard expected = 0;
        // Only the squares between king and rook must be empty: files 5 and 6 here, files 1 to 3
        // for the long side. King and rook are not looked for, so the rights alone have to vouch
        // for them. The result holds the king's destination.
        if ((rights & shortRight) != 0 && empty(5) && empty(6)) expected |= 1ULL << getSquare(6, backRank);
        if ((rights & longRight) != 0 && empty(1) && empty(2) && empty(3)) {
          expected |= 1ULL << getSquare(2, backRank);
        }
        ASSERT_EQ(castlingTargets[color][rights][byte], expected);
        // Pieces off the back rank play no part.
        const Bitboard occupancy = rankSet | (random.next() & ~rankMask[backRank]);
        ASSERT_EQ(getCastlingTargets(color, rights, occupancy), expected);
      }
    }
  }
}

TEST(BitboardCastling, EdgeCases) {
  const Bitboard home = setOf({A1, E1, H1});
  EXPECT_EQ(getCastlingTargets(WHITE, 15, home), setOf({G1, C1}));
  // B1 lies between rook and king, so it stops the long side although the king lands on C1. The
  // short side is unaffected.
  EXPECT_EQ(getCastlingTargets(WHITE, 15, home | setOf({B1})), setOf({G1}));
  EXPECT_EQ(getCastlingTargets(WHITE, 15, home | setOf({G1})), setOf({C1}));
  // Rights 12 include neither white right, just as 3 below includes neither black one, so free
  // squares alone give no target.
  EXPECT_EQ(getCastlingTargets(WHITE, 12, home), 0u);
  EXPECT_EQ(getCastlingTargets(WHITE, WHITE_000, home), setOf({C1}));
  EXPECT_EQ(getCastlingTargets(BLACK, 15, setOf({A8, E8, H8})), setOf({G8, C8}));
  EXPECT_EQ(getCastlingTargets(BLACK, 3, setOf({A8, E8, H8})), 0u);
  EXPECT_EQ(getCastlingTargets(BLACK, BLACK_00, setOf({A8, E8, H8, B8})), setOf({G8}));
}

TEST(BitboardStartup, SecondInitializationChangesNothing) {
  // Read before the second call, so the comparison below is with the tables as they stood until
  // then.
  const Bitboard before = getRookMoves(D4, setOf({D6}));
  EXPECT_EQ(initializeBitboard(), 0);
  EXPECT_EQ(getRookMoves(D4, setOf({D6})), before);
  EXPECT_EQ(squareBit[H8], 1ULL << 63);
  EXPECT_EQ(squareClearMask[A1], ~1ULL);
}
