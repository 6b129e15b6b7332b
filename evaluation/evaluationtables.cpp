/*
 * Builds the lookup tables that the evaluation terms read: square masks, distances, mating tables,
 * piece-square values and attack bonuses. initializeEvaluation does this in one pass whose order
 * matters, as later tables are made from earlier ones. It relies on the core board tables, such as
 * squareBit, fileMask and distance, being filled beforehand. Most tables are written for White and
 * mirrored for Black, either by swapping ranks or by swapping the colour bit of a piece code.
 * buildPieceSquareTables can also be run alone to take over changed piece values.
 */
#include "evaluation/evaluationtables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/settings.h"
#include "core/types.h"
#include "evaluation/kingsafety.h"
#include "evaluation/material.h"

// These globals are zero until initializeEvaluation has run, so an evaluation before that would
// read empty masks.
Bitboard centreFiles;
Bitboard upperHalf;
Bitboard lowerHalf;
Bitboard castleArea[2];
Bitboard frontHoleArea[2];
Bitboard spaceArea[2];
Bitboard scaleMasks[7];

// Indexed by colour, then square. Front means towards higher ranks for White and lower ranks for
// Black.
Bitboard frontFile[2][64];
Bitboard frontAdjacentFiles[2][64];
Bitboard rearAdjacentFiles[2][64];
Bitboard frontSpanWide[2][64];
Bitboard pawnSquareZone[2][64];

Bitboard adjacentFiles[64];
Bitboard sideSquares[64];
Bitboard rookTrapPath[64];

std::int32_t centreDistance[64];
std::int32_t matingCornerDark[64];
std::int32_t matingCornerLight[64];
std::int32_t matingEdge[64];
std::int32_t pawnSquareWeight[64];
std::int32_t kingSquareDanger[64];

// Packed bonuses indexed by the attacker's piece code, then the target's; a pair without an entry
// stays at 0.
std::int32_t attackBonus[16][16];
std::int32_t xrayBonus[16][16];

namespace {

using Row = std::array<int, 8>;

// Placement rows of the piece-square table, indexed by file (a to h) or by
// rank (1 to 8).
constexpr Row pawnFile = {-3, -1, 0, 1, 1, 0, -1, -3};
// Read once by file and once by rank. The sum runs from -6 in the corners to 2 on d4, e4, d5 and
// e5.
constexpr Row centreLine = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr Row knightLine = {-4, -2, 0, 1, 1, 0, -2, -4};
// An opening extra on top of the symmetric knightLine, with its peak on the sixth rank.
constexpr Row knightRank = {-2, -1, 0, 1, 2, 3, 2, 1};
constexpr Row rookFile = {-2, -1, 0, 1, 1, 0, -1, -2};
constexpr Row queenFile = {-2, -1, 0, 0, 0, 0, -1, -2};
constexpr Row queenRank = {-1, 0, 0, 0, 0, 0, 0, -1};
// Both king rows serve the opening half; the endgame half uses the centre sum instead.
constexpr Row kingFile = {3, 4, 2, 0, 0, 2, 4, 3};
constexpr Row kingRank = {1, 0, -2, -3, -4, -5, -6, -7};

// Square weights, written as a board is read: rank 8 first.
constexpr std::array<std::int32_t, 64> pawnSquareWeightRows = {
    0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 1, 2, 2, 2, 2, 1, 1,  //
    1, 2, 3, 3, 3, 3, 2, 1,  //
    1, 2, 3, 5, 5, 3, 2, 1,  //
    1, 2, 3, 5, 5, 3, 2, 1,  //
    1, 2, 3, 3, 3, 3, 2, 1,  //
    1, 1, 2, 2, 2, 2, 1, 1,  //
    0, 0, 0, 0, 0, 0, 0, 0};

// Seen from White's side: everything from the fourth rank up has the same top value, and the
// lowest values are at b1 and g1, and on a2, b2, g2 and h2 close behind.
constexpr std::array<std::int32_t, 64> kingSquareDangerRows = {
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    7,  10, 12, 12, 12, 12, 10, 7,   //
    2,  2,  4,  8,  8,  4,  2,  2,   //
    2,  0,  2,  5,  5,  2,  0,  2};

// One bonus of a white attacker (or slider) against a target piece code.
struct BonusEntry {
  // Both piece codes are table indexes, and the two values stay unpacked until fillBonusTable
  // joins them.
  int attacker;
  int target;
  int opening;
  int endgame;
};

// Attacks of White's pieces on Black's. The pawn row is a cost: it is read
// for a piece standing on a square an enemy pawn attacks.
constexpr std::array<BonusEntry, 20> whiteAttackBonuses = {{
    {WHITE_ROOK, BLACK_KNIGHT, 4, 5},
    {WHITE_ROOK, BLACK_BISHOP, 4, 5},
    {WHITE_ROOK, BLACK_PAWN, 2, 3},
    {WHITE_ROOK, BLACK_QUEEN, 8, 10},
    {WHITE_KNIGHT, BLACK_ROOK, 8, 10},
    {WHITE_KNIGHT, BLACK_BISHOP, 4, 5},
    {WHITE_KNIGHT, BLACK_PAWN, 3, 4},
    {WHITE_KNIGHT, BLACK_QUEEN, 8, 10},
    {WHITE_BISHOP, BLACK_ROOK, 8, 10},
    {WHITE_BISHOP, BLACK_KNIGHT, 5, 5},
    {WHITE_BISHOP, BLACK_PAWN, 3, 4},
    {WHITE_BISHOP, BLACK_QUEEN, 8, 10},
    {WHITE_QUEEN, BLACK_ROOK, 2, 2},
    {WHITE_QUEEN, BLACK_KNIGHT, 2, 2},
    {WHITE_QUEEN, BLACK_BISHOP, 2, 2},
    {WHITE_QUEEN, BLACK_PAWN, 1, 1},
    {WHITE_PAWN, BLACK_ROOK, -8, -10},
    {WHITE_PAWN, BLACK_KNIGHT, -5, -7},
    {WHITE_PAWN, BLACK_BISHOP, -5, -7},
    {WHITE_PAWN, BLACK_QUEEN, -8, -10},
}};

// A white slider aiming at the black king through exactly one piece: the
// bonus by the code of that piece (a pin of a black piece, or a discovered
// attack by a white one).
constexpr std::array<BonusEntry, 24> whiteXrayBonuses = {{
    {WHITE_ROOK, WHITE_KING, 3, 5},
    {WHITE_ROOK, WHITE_KNIGHT, 3, 5},
    {WHITE_ROOK, WHITE_BISHOP, 3, 5},
    {WHITE_ROOK, BLACK_KNIGHT, 2, 5},
    {WHITE_ROOK, BLACK_BISHOP, 2, 5},
    {WHITE_ROOK, BLACK_PAWN, 2, 5},
    {WHITE_ROOK, BLACK_QUEEN, 10, 20},
    {WHITE_BISHOP, WHITE_KING, 3, 5},
    {WHITE_BISHOP, WHITE_ROOK, 3, 5},
    {WHITE_BISHOP, WHITE_KNIGHT, 3, 5},
    {WHITE_BISHOP, WHITE_PAWN, 3, 5},
    {WHITE_BISHOP, BLACK_ROOK, 15, 25},
    {WHITE_BISHOP, BLACK_KNIGHT, 2, 5},
    {WHITE_BISHOP, BLACK_PAWN, 2, 5},
    {WHITE_BISHOP, BLACK_QUEEN, 10, 20},
    {WHITE_QUEEN, WHITE_KING, 2, 4},
    {WHITE_QUEEN, WHITE_ROOK, 2, 4},
    {WHITE_QUEEN, WHITE_KNIGHT, 2, 4},
    {WHITE_QUEEN, WHITE_BISHOP, 2, 4},
    {WHITE_QUEEN, WHITE_PAWN, 1, 2},
    {WHITE_QUEEN, BLACK_ROOK, 2, 5},
    {WHITE_QUEEN, BLACK_KNIGHT, 2, 5},
    {WHITE_QUEEN, BLACK_BISHOP, 2, 5},
}};

// Needs a white code to be even and its black counterpart to be one higher. The whole table is
// cleared first, so pairs that are not listed read as no bonus.
template <std::size_t N>
void fillBonusTable(std::int32_t table[16][16], const std::array<BonusEntry, N>& whiteEntries) {
  for (int attacker = 0; attacker < 16; attacker++) {
    for (int target = 0; target < 16; target++) {
      table[attacker][target] = 0;
    }
  }
  for (const BonusEntry& entry : whiteEntries) {
    table[entry.attacker][entry.target] = packValue(entry.opening, entry.endgame);
  }
  // A black attacker's row is the white one with the targets' colours swapped.
  for (int attacker = 1; attacker < 16; attacker += 2) {
    for (int target = 0; target < 16; target++) {
      // Flipping the lowest bit swaps the target's colour: a black knight attacking a white rook
      // takes the entry of a white knight attacking a black rook, (8, 10). The white rows must
      // therefore be complete before this loop.
      table[attacker][target] = table[attacker - 1][target ^ 1];
    }
  }
}

Bitboard squaresOf(std::initializer_list<int> squares) {
  Bitboard set = 0;
  for (int square : squares) {
    set |= squareBit[square];
  }
  return set;
}

// A plain flag without synchronisation: the first initialization has to finish before other
// threads use the tables.
bool evaluationInitialized = false;

}  // namespace

// Each rank is one byte with a1 as bit 0, so reversing the bytes swaps rank 1 with rank 8 and
// leaves the files alone: 0xff00, the second rank, becomes the seventh.
Bitboard flipSquareSet(Bitboard set) { return __builtin_bswap64(set); }

void copyFlippedTable(const std::int32_t source[64], std::int32_t destination[64]) {
  for (int row = 0; row < 8; row++) {
    for (int f = 0; f < 8; f++) {
      // Row 0 of the source is rank 8, so source index 4 lands on e8. The two arrays must not
      // overlap, as nothing is buffered.
      destination[getSquare(f, 7 - row)] = source[8 * row + f];
    }
  }
}

// Reads the piece value settings as they are now; a later change reaches the table only through
// another call. Codes that stand for no piece keep the zeros written first.
void buildPieceSquareTables() {
  for (int code = 0; code < 16; code++) {
    for (int square = 0; square < 64; square++) {
      pieceSquareTable[code][square] = 0;
    }
  }

  const int pawnOpening = valuePawnOpening.load();
  const int pawnEndgame = valuePawnEndgame.load();
  const int knightOpening = valueKnightOpening.load();
  const int knightEndgame = valueKnightEndgame.load();
  const int bishopOpening = valueBishopOpening.load();
  const int bishopEndgame = valueBishopEndgame.load();
  const int rookOpening = valueRookOpening.load();
  const int rookEndgame = valueRookEndgame.load();
  const int queenOpening = valueQueenOpening.load();
  const int queenEndgame = valueQueenEndgame.load();

  for (int square = 0; square < 64; square++) {
    const int f = file(square);
    const int r = rank(square);
    const int centre = centreLine[f] + centreLine[r];

    // The file term and the centre extras touch the opening half alone: a pawn on d4 gets 5 + 20 =
    // 25 above its base value, one on the a-file 15 below it.
    int pawn = pawnOpening + 5 * pawnFile[f];
    if (square == D3 || square == E3 || square == D5 || square == E5) {
      pawn += 10;
    }
    if (square == D4 || square == E4) {
      pawn += 20;
    }

    // On a1 the three terms give -20 - 20 - 10 = -50. On a8 they give -35, and the corner penalty
    // below brings that to -135.
    int knight = knightOpening + 5 * knightLine[f] + 5 * knightLine[r] + 5 * knightRank[r];
    if (square == A8 || square == H8) {
      knight -= 100;
    }

    int bishop = bishopOpening + 2 * centre;
    if (r == 0) {
      bishop -= 10;
    }
    if (f == r || f + r == 7) {  // the long diagonals a1-h8 and h1-a8
      bishop += 4;
    }

    int queen = queenOpening + queenFile[f] + queenRank[r];
    if (r == 0) {
      queen -= 5;
    }

    pieceSquareTable[WHITE_PAWN][square] = packValue(pawn, pawnEndgame);
    pieceSquareTable[WHITE_KNIGHT][square] =
        packValue(knight, knightEndgame + 5 * knightLine[f] + 5 * knightLine[r]);
    pieceSquareTable[WHITE_BISHOP][square] = packValue(bishop, bishopEndgame + 3 * centre);
    pieceSquareTable[WHITE_ROOK][square] = packValue(rookOpening + 3 * rookFile[f], rookEndgame);
    pieceSquareTable[WHITE_QUEEN][square] = packValue(queen, queenEndgame + 4 * centre);
    // The king has no base value, just placement. In the opening g1 gives 32 + 6 = 38 against 6 on
    // e1; in the endgame g1 gives -48 and e4 gives 24.
    pieceSquareTable[WHITE_KING][square] = packValue(8 * kingFile[f] + 6 * kingRank[r], 12 * centre);
  }

  // Black's pieces are valued as White's on the mirrored square.
  for (int code = WHITE_KING; code <= WHITE_QUEEN; code += 2) {
    for (int square = 0; square < 64; square++) {
      pieceSquareTable[code + 1][square] = pieceSquareTable[code][getFlippedSquare(square, 1)];
    }
  }
}

// Returns 0 in every case, and a repeated call leaves the tables untouched. Changed piece values
// therefore need buildPieceSquareTables, not a second call of this.
int initializeEvaluation() {
  if (evaluationInitialized) {
    return 0;
  }
  evaluationInitialized = true;

  // Board masks; the per-square sets start empty.
  centreFiles = fileMask[3] | fileMask[4];
  upperHalf = rankMask[4] | rankMask[5] | rankMask[6] | rankMask[7];
  lowerHalf = rankMask[0] | rankMask[1] | rankMask[2] | rankMask[3];
  castleArea[WHITE] = squaresOf({A1, B1, C1, F1, G1, H1, A2, B2, G2, H2});
  castleArea[BLACK] = 0;
  for (int square = 0; square < 64; square++) {
    for (int color = WHITE; color <= BLACK; color++) {
      frontFile[color][square] = 0;
      frontAdjacentFiles[color][square] = 0;
      rearAdjacentFiles[color][square] = 0;
      frontSpanWide[color][square] = 0;
      pawnSquareZone[color][square] = 0;
    }
    adjacentFiles[square] = 0;
    sideSquares[square] = 0;
    rookTrapPath[square] = 0;
    if ((castleArea[WHITE] & squareBit[square]) != 0) {
      // Black's area is gathered bit by bit from White's, which is why it has to start empty
      // above.
      castleArea[BLACK] |= squareBit[getFlippedSquare(square, 1)];
    }
  }

  // Per-square sets and the centre distance.
  for (int square = 0; square < 64; square++) {
    const int f = file(square);
    const int r = rank(square);

    // King steps to the nearest of the four centre squares: 0 on them, 3 on the edge.
    centreDistance[square] = std::min({distance[square][D4], distance[square][E4],
                                       distance[square][D5], distance[square][E5]});
    // The king's moves cut to its own rank leave the left and right neighbours, with no wrap
    // around the board edge.
    sideSquares[square] = generalAttacks[KING][square] & rankMask[r];
    if (f > 0) {
      adjacentFiles[square] |= fileMask[f - 1];
    }
    if (f < 7) {
      adjacentFiles[square] |= fileMask[f + 1];
    }
    // Holds the squares between a wing square and the c-file or f-file, inclusive: a1 gives b1 and
    // c1, h1 gives g1 and f1. The c-, d-, e- and f-files get an empty set.
    if (f <= 2) {
      for (int g = f + 1; g <= 2; g++) {
        rookTrapPath[square] |= squareBit[getSquare(g, r)];
      }
    } else if (f >= 5) {
      for (int g = f - 1; g >= 5; g--) {
        rookTrapPath[square] |= squareBit[getSquare(g, r)];
      }
    }

    for (int k = 0; k < 64; k++) {
      const Bitboard bit = squareBit[k];
      const int kr = rank(k);
      const int fileGap = file(k) > f ? file(k) - f : f - file(k);
      // This span includes the square's own rank and the square itself: for White on e4 it is d4
      // to f8, 15 squares.
      if (fileGap <= 1) {
        if (kr >= r) {
          frontSpanWide[WHITE][square] |= bit;
        }
        if (kr <= r) {
          frontSpanWide[BLACK][square] |= bit;
        }
      }
      // The front sets leave out the square's own rank and the rear sets include it, so for one
      // colour the two split the neighbouring files without overlap.
      if (fileGap == 1) {
        if (kr > r) {
          frontAdjacentFiles[WHITE][square] |= bit;
        }
        if (kr < r) {
          frontAdjacentFiles[BLACK][square] |= bit;
        }
        if (kr <= r) {
          rearAdjacentFiles[WHITE][square] |= bit;
        }
        if (kr >= r) {
          rearAdjacentFiles[BLACK][square] |= bit;
        }
      }
      if (fileGap == 0) {
        if (kr > r) {
          frontFile[WHITE][square] |= bit;
        }
        if (kr < r) {
          frontFile[BLACK][square] |= bit;
        }
      }
      // The squares from which a king is within the pawn's remaining distance to promotion. For a
      // white pawn on e5 that distance is 3, which gives files b to h on ranks 5 to 8.
      if (kr >= r && distance[square][k] <= 7 - r) {
        pawnSquareZone[WHITE][square] |= bit;
      }
      if (kr <= r && distance[square][k] <= r) {
        pawnSquareZone[BLACK][square] |= bit;
      }
    }
  }

  // Mating tables: where a lone king is driven to be mated.
  for (int square = 0; square < 64; square++) {
    const int darkCorner = std::min(taxicabDistance[square][A1], taxicabDistance[square][H8]);
    const int lightCorner = std::min(taxicabDistance[square][A8], taxicabDistance[square][H1]);
    // The corner distance is at most 7, so the value cannot fall below 0. It is 24 on a1, but 21 +
    // 3 - 21 = 3 on a8, the corner of the other colour.
    matingCornerDark[square] = 21 + centreDistance[square] - 3 * darkCorner;
    matingCornerLight[square] = 21 + centreDistance[square] - 3 * lightCorner;
    // Any corner counts here: a1 gives 3 + 6 - 0 = 9, d1 gives 3 + 6 - 3 = 6 and d4 gives 0.
    matingEdge[square] = centreDistance[square] + 6 - std::min(darkCorner, lightCorner);
  }

  buildPieceSquareTables();
  buildKingZoneAttackSets();
  buildKingSafetyTable();

  // Each byte 0x3c selects files c to f. White's space area covers ranks 2 to 4, and the front
  // hole area below covers ranks 3 and 4.
  spaceArea[WHITE] = 0x000000003c3c3c00ULL;
  spaceArea[BLACK] = flipSquareSet(spaceArea[WHITE]);
  frontHoleArea[WHITE] = 0x000000003c3c0000ULL;
  frontHoleArea[BLACK] = flipSquareSet(frontHoleArea[WHITE]);

  fillBonusTable(attackBonus, whiteAttackBonuses);
  fillBonusTable(xrayBonus, whiteXrayBonuses);

  // Uses frontFile, so it must follow the loop that fills it. frontFile leaves out its own square:
  // the set starts at rank 4 on most files, but at rank 6 on the b- and g-files.
  scaleMasks[0] = frontFile[WHITE][A3] | frontFile[WHITE][B5] | frontFile[WHITE][C3] |
                  frontFile[WHITE][D3] | frontFile[WHITE][E3] | frontFile[WHITE][F3] |
                  frontFile[WHITE][G5] | frontFile[WHITE][H3];
  scaleMasks[1] = flipSquareSet(scaleMasks[0]);
  scaleMasks[2] = fileMask[0] | fileMask[1] | fileMask[6] | fileMask[7];
  scaleMasks[3] = squareBit[A1] | squareBit[C1];
  scaleMasks[4] = squareBit[F1] | squareBit[H1];
  scaleMasks[5] = squareBit[A1] | squareBit[B1];
  scaleMasks[6] = squareBit[G1] | squareBit[H1];

  buildMaterialConfigurationTable(0, 0, 0);

  copyFlippedTable(pawnSquareWeightRows.data(), pawnSquareWeight);
  copyFlippedTable(kingSquareDangerRows.data(), kingSquareDanger);

  return 0;
}
