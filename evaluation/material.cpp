/*
 * Decides how much of an endgame advantage counts, as a scale from 0, where nothing is left of it,
 * to 16, where it counts in full. At start-up a recursion visits each pair of material codes and
 * stores, for either colour as the stronger side, a scale and for some endings a special type.
 * Later getScaleFactor picks the stronger side from the value, looks up the entry and, where a
 * type is set, lets a function that looks at the actual squares lower the scale. The table has to
 * be built before that lookup.
 */
#include "evaluation/material.h"

#include <algorithm>
#include <array>

#include "evaluation/evaluationtables.h"

MaterialConfiguration materialConfigurationTable[NUMBER_OF_MATERIAL_CONFIGURATIONS];

namespace {

constexpr int FULL_SCALE = 16;

// The inverse of unpackMaterialCode. Counts are added without masking, so each must fit its field:
// at most 3 rooks, knights or pawns, one queen, and one bishop per square colour.
int packMaterialCode(const MaterialCodeFields& m) {
  return m.queen * MATERIAL_QUEEN_BIT + (m.rooks << MATERIAL_ROOK_SHIFT) +
         m.lightBishop * MATERIAL_LIGHT_BISHOP_BIT + m.darkBishop * MATERIAL_DARK_BISHOP_BIT +
         (m.knights << MATERIAL_KNIGHT_SHIFT) + (m.pawns << MATERIAL_PAWN_SHIFT);
}

// Queen, rooks, bishops (one per square colour held) and knights.
int pieceCount(const MaterialCodeFields& m) {
  return m.queen + m.rooks + m.lightBishop + m.darkBishop + m.knights;
}

int hasBishop(const MaterialCodeFields& m) { return m.lightBishop + m.darkBishop > 0 ? 1 : 0; }

int minorPieceCount(const MaterialCodeFields& m) { return m.lightBishop + m.darkBishop + m.knights; }

// Zero-based, so 5 is the colour's sixth rank and 7 its promotion rank.
int relativeRank(int square, int color) { return color == WHITE ? rank(square) : 7 - rank(square); }

// A set of pawns as the rank-1 squares of their files.
Bitboard filesAsFirstRank(Bitboard pawns) {
  // Doubled pawns fall on the same bit, so a single bit in the result means that the pawns share
  // one file.
  Bitboard files = 0;
  while (pawns != 0) {
    files |= squareBit[file(popHighestSquare(&pawns))];
  }
  return files;
}

// The scale of the strong material when it can win at all.
int getWinningScale(int strongCode, int weakCode) {
  if (unpackMaterialCode(strongCode).pawns > 0) {
    return getPawnMaterialScale(strongCode, weakCode);
  }
  // Equal material is cancelled before judging. Rook and bishop against rook leaves a lone bishop,
  // which cannot win, so the scale is 1.
  if (materialCanWin(strongCode, weakCode, nullptr, 1) != 0) {
    return getScaleAfterCancelling(strongCode, weakCode);
  }
  return 1;
}

// Judges the pair twice, with each colour in turn as the stronger side. The codes are passed
// without cancelling because the special type depends on the full material. A side that cannot win
// gets scale 0.
void fillMaterialConfiguration(int whiteCode, int blackCode) {
  std::int32_t whiteType = NO_SPECIAL_SCALE;
  std::int32_t blackType = NO_SPECIAL_SCALE;
  const int whiteCanWin = materialCanWin(whiteCode, blackCode, &whiteType, 0);
  const int blackCanWin = materialCanWin(blackCode, whiteCode, &blackType, 0);
  MaterialConfiguration& entry = materialConfigurationTable[whiteCode + NUMBER_OF_MATERIAL_CODES * blackCode];
  entry.specialScaleType[WHITE] = whiteType;
  entry.specialScaleType[BLACK] = blackType;
  entry.scale[WHITE] =
      static_cast<std::uint8_t>(whiteCanWin != 0 ? getWinningScale(whiteCode, blackCode) : 0);
  entry.scale[BLACK] =
      static_cast<std::uint8_t>(blackCanWin != 0 ? getWinningScale(blackCode, whiteCode) : 0);
}

// The fields of a code in the order the builder enumerates them: queen,
// rooks, light bishop, knights, pawns, dark bishop.
struct CodeField {
  int shift;
  int maximum;
};
// Together the fields fill bits 0 to 8, which makes 2 * 4 * 2 * 4 * 4 * 2 = 512 codes a side and
// 262144 pairs.
constexpr std::array<CodeField, 6> enumeratedFields = {{{0, 1}, {1, 3}, {3, 1}, {5, 3}, {7, 3}, {4, 1}}};
constexpr int FIELDS_PER_SIDE = static_cast<int>(enumeratedFields.size());

// One pawn that gets past the king is enough for 0; an empty set gives 1.
int stopsAllPawns(int kingSquare, Bitboard pawns, int pawnColor) {
  while (pawns != 0) {
    if (kingStopsPawn(kingSquare, popHighestSquare(&pawns), pawnColor) == 0) return 0;
  }
  return 1;
}

// The piece the weaker side can give up for the strong side's last pawn and
// still hold, as the scale it leaves: rook 1, bishop 2, knight 4; 0 when
// there is none.
int getSacrificeScale(const MaterialCodeFields& a, const MaterialCodeFields& b) {
  // Each trial removes one strong pawn and one weak piece and asks whether the rest can still win.
  // Bishop and pawn against knight leaves a bare bishop, so the result is 4. Rook and pawn against
  // rook and bishop fails when the rook is given up, but giving up the bishop leaves rook against
  // rook, so the result is 2.
  MaterialCodeFields fewerPawns = a;
  fewerPawns.pawns = std::max(a.pawns - 1, 0);
  const int strongAfter = packMaterialCode(fewerPawns);
  const auto holds = [strongAfter](const MaterialCodeFields& weak) {
    return materialCanWin(strongAfter, packMaterialCode(weak), nullptr, 1) == 0;
  };
  MaterialCodeFields weakAfter = b;
  if (b.rooks > 0) {
    weakAfter.rooks--;
    if (holds(weakAfter)) return 1;
    // Restored so that the next trial gives up one piece and not two.
    weakAfter = b;
  }
  if (b.lightBishop > 0) {
    weakAfter.lightBishop = 0;
    if (holds(weakAfter)) return 2;
    weakAfter = b;
  }
  if (b.darkBishop > 0) {
    weakAfter.darkBishop = 0;
    if (holds(weakAfter)) return 2;
    weakAfter = b;
  }
  if (b.knights > 0) {
    weakAfter.knights--;
    if (holds(weakAfter)) return 4;
  }
  return 0;
}

}  // namespace

MaterialCodeFields unpackMaterialCode(int code) {
  MaterialCodeFields m;
  // The queen is bit 0, so the masked value is already a count of 0 or 1.
  m.queen = code & MATERIAL_QUEEN_BIT;
  m.rooks = (code >> MATERIAL_ROOK_SHIFT) & 3;
  m.lightBishop = (code & MATERIAL_LIGHT_BISHOP_BIT) != 0 ? 1 : 0;
  m.darkBishop = (code & MATERIAL_DARK_BISHOP_BIT) != 0 ? 1 : 0;
  m.knights = (code >> MATERIAL_KNIGHT_SHIFT) & 3;
  m.pawns = (code >> MATERIAL_PAWN_SHIFT) & 3;
  return m;
}

// Level 0 to 5 enumerate White's fields, 6 to 11 Black's; level 12 writes the
// entry of the two codes.
void buildMaterialConfigurationTable(int whiteCode, int blackCode, int level) {
  // To reach each pair once, the recursion has to start at level 0 with both codes 0, since each
  // level adds its own field to them.
  if (level < 0 || level > 2 * FIELDS_PER_SIDE) return;
  if (level == 2 * FIELDS_PER_SIDE) {
    fillMaterialConfiguration(whiteCode & (NUMBER_OF_MATERIAL_CODES - 1),
                              blackCode & (NUMBER_OF_MATERIAL_CODES - 1));
    return;
  }
  const CodeField& field = enumeratedFields[static_cast<std::size_t>(level % FIELDS_PER_SIDE)];
  for (int count = 0; count <= field.maximum; count++) {
    // The fields do not overlap and count stays within the field's maximum, so the addition never
    // carries into a neighbour.
    const int added = count << field.shift;
    if (level < FIELDS_PER_SIDE) {
      buildMaterialConfigurationTable(whiteCode + added, blackCode, level + 1);
    } else {
      buildMaterialConfigurationTable(whiteCode, blackCode + added, level + 1);
    }
  }
}

// Changes both codes in place. Equal types go first, then bishops of different square colours,
// then bishops against knights. Pawns stay, and a queen is never set off against rooks. Rook and
// knight against rook and bishop cancels completely, while a bishop pair against a knight is left
// as it is.
void cancelEqualMaterial(int& strongCode, int& weakCode) {
  MaterialCodeFields a = unpackMaterialCode(strongCode);
  MaterialCodeFields b = unpackMaterialCode(weakCode);
  const auto cancel = [](int& x, int& y) {
    const int common = std::min(x, y);
    x -= common;
    y -= common;
  };
  cancel(a.queen, b.queen);
  cancel(a.rooks, b.rooks);
  cancel(a.lightBishop, b.lightBishop);
  cancel(a.darkBishop, b.darkBishop);
  cancel(a.lightBishop, b.darkBishop);
  cancel(a.darkBishop, b.lightBishop);
  cancel(a.knights, b.knights);
  // A bishop against a knight, but never one of a pair of both colours.
  if (b.knights > 0 && a.lightBishop > 0 && a.darkBishop == 0) {
    a.lightBishop--;
    b.knights--;
  }
  if (b.knights > 0 && a.darkBishop > 0 && a.lightBishop == 0) {
    a.darkBishop--;
    b.knights--;
  }
  if (a.knights > 0 && b.lightBishop > 0 && b.darkBishop == 0) {
    b.lightBishop--;
    a.knights--;
  }
  if (a.knights > 0 && b.darkBishop > 0 && b.lightBishop == 0) {
    b.darkBishop--;
    a.knights--;
  }
  strongCode = packMaterialCode(a);
  weakCode = packMaterialCode(b);
}

// Tells whether the strong material can win in principle. With cancel set it judges the reduced
// codes and leaves specialScaleType untouched. Otherwise a matching special ending returns 1 even
// if the force alone would fail the last test: two knights against pawns count as able to win
// here, and scaleTwoKnights then decides from the pawns' squares.
int materialCanWin(int strongCode, int weakCode, std::int32_t* specialScaleType, int cancel) {
  if (cancel != 0) {
    int strong = strongCode;
    int weak = weakCode;
    cancelEqualMaterial(strong, weak);
    return materialCanWin(strong, weak, nullptr, 0);
  }
  const MaterialCodeFields a = unpackMaterialCode(strongCode);
  const MaterialCodeFields b = unpackMaterialCode(weakCode);
  const int aPieces = pieceCount(a);
  const int bPieces = pieceCount(b);
  std::int32_t type = NO_SPECIAL_SCALE;

  if (a.pawns > 0 && aPieces == 0) {
    type = SCALE_PAWNS_ONLY;
  } else if (a.knights == 2 && aPieces == 2 && a.pawns == 0 && b.pawns > 0 && bPieces == 0) {
    type = SCALE_TWO_KNIGHTS;
  } else if (a.pawns > 0 && a.lightBishop + a.darkBishop == 1 && a.queen == 0 && a.rooks == 0 &&
             a.knights == 0) {
    type = SCALE_BISHOP_AND_PAWNS;
  } else if (a.rooks == 1 && a.queen == 0 && hasBishop(a) == 0 && a.knights == 0) {
    if (a.pawns == 1 && hasBishop(b) != 0) {
      type = SCALE_ROOK_PAWN_VERSUS_BISHOP;
    } else if (a.pawns == 1 && b.rooks > 0) {
      type = SCALE_ROOK_PAWN;
    } else if (a.pawns == 2 && b.rooks > 0) {
      type = SCALE_ROOK_TWO_PAWNS;
    }
  } else if (a.queen == 1 && a.rooks == 0 && hasBishop(a) == 0 && a.knights == 0) {
    if (a.pawns == 1 && b.queen > 0) {
      type = SCALE_QUEEN_PAWN;
    } else if (a.pawns == 2 && b.queen > 0) {
      type = SCALE_QUEEN_TWO_PAWNS;
    }
  }
  if (specialScaleType != nullptr) *specialScaleType = type;
  if (type != NO_SPECIAL_SCALE) return 1;

  // Two knights or a single minor piece without pawns are not enough; bishop and knight, or
  // bishops on both square colours, are.
  const int canWin = a.pawns > 0 || a.queen > 0 || a.rooks > 0 || a.knights == 3 ||
                     (a.lightBishop > 0 && a.darkBishop > 0) || (a.knights > 0 && hasBishop(a) != 0);
  return canWin ? 1 : 0;
}

// Expects a strong side with at least one pawn and grades it by the number of its pieces; from
// three pieces on nothing is taken off.
int getPawnMaterialScale(int strongCode, int weakCode) {
  const MaterialCodeFields a = unpackMaterialCode(strongCode);
  const MaterialCodeFields b = unpackMaterialCode(weakCode);

  // False when the stronger side has bishops on both square colours, since then no weak bishop is
  // out of its reach.
  const int oppositeBishops =
      hasBishop(a) != 0 && ((b.lightBishop > 0 && a.lightBishop == 0) || (b.darkBishop > 0 && a.darkBishop == 0));
  const int strongPieces = pieceCount(a);
  const int pawns = a.pawns;
  const int weakMajorsAndBishops = b.queen + b.rooks + b.lightBishop + b.darkBishop;

  switch (strongPieces) {
    case 0:
      if (pawns == 1) {
        if (weakMajorsAndBishops > 0) return 0;
        return b.knights > 0 ? 4 : FULL_SCALE;
      }
      if (pawns == 2) return weakMajorsAndBishops > 1 ? 2 : 8;
      return FULL_SCALE;
    case 1:
      if (oppositeBishops) return pawns > 1 ? 8 : 0;
      if (pawns == 1) {
        if (a.queen > 0) {
          // Two rooks hold a queen and pawn down to 1, while any other two pieces from this sum
          // leave 12.
          if (b.rooks >= 2) return 1;
          if (b.rooks + b.knights + b.lightBishop + b.darkBishop > 1) return 12;
        }
        const int sacrificeScale = getSacrificeScale(a, b);
        if (sacrificeScale != 0) return sacrificeScale;
      }
      return FULL_SCALE;
    case 2:
      if (pawns == 1) {
        // getSacrificeScale never tries giving up a queen, so this ending needs its own test.
        if (a.rooks == 2 && b.queen > 0) return 2;
        const int sacrificeScale = getSacrificeScale(a, b);
        if (sacrificeScale != 0) return sacrificeScale;
      }
      // Bishops of opposite colours cost less here than in the case of one piece: 12 remains
      // instead of 8 or 0.
      if (a.queen == 0 && a.rooks <= 1 && a.rooks == b.rooks && oppositeBishops) return 12;
      return FULL_SCALE;
    default:
      return FULL_SCALE;
  }
}

// Grades what is left after cancelling. Queen against rook keeps 16, queen against rook and knight
// drops to 1, and rook against knight gives 2.
int getScaleAfterCancelling(int strongCode, int weakCode) {
  int strong = strongCode;
  int weak = weakCode;
  cancelEqualMaterial(strong, weak);
  const MaterialCodeFields a = unpackMaterialCode(strong);
  const MaterialCodeFields b = unpackMaterialCode(weak);
  const int remaining = pieceCount(a);
  const int bothBishops = a.lightBishop > 0 && a.darkBishop > 0;

  if (remaining == 0) return 0;
  if (remaining == 1) {
    if (a.queen > 0) {
      if ((b.rooks > 0 && b.rooks + minorPieceCount(b) >= 2) || b.knights >= 2) return 1;
    } else if (a.rooks > 0) {
      if (b.queen > 0 || b.rooks > 0) return 1;
      if (minorPieceCount(b) == 1) return 2;
      if (minorPieceCount(b) > 1) return 1;
    } else {
      return 0;
    }
  } else if (remaining <= 3) {
    // Facing a queen without having one leaves 1 with at most one rook and 8 with more.
    if (a.queen == 0 && b.queen > 0) return a.rooks <= 1 ? 1 : 8;
    if (a.queen == 0 && a.rooks == 0 && !bothBishops && b.rooks > 0) return 2;
  }
  if (bothBishops) {
    // The bare bishop pair against a lone rook gives 1, but the pair with a further piece gives
    // 12.
    if (pieceCount(b) == 1 && b.rooks == 1) return remaining == 2 ? 1 : 12;
    return b.knights > 0 ? 8 : FULL_SCALE;
  }
  return FULL_SCALE;
}

int getScaleFactor(const Position* position, std::int32_t value) {
  const int endgame = getEndgameValue(value);
  // The opening half decides when the endgame half is 0, and if both are 0 White is taken.
  const int strongColor = endgame < 0 || (endgame == 0 && getOpeningValue(value) < 0) ? BLACK : WHITE;
  // The code has room for one queen a side, so positions with two queens of a colour must leave
  // before the lookup.
  if (position->numberOfPieces[strongColor] - position->numberOfPawns[strongColor] > 4 ||
      getPieceCount(position, WHITE_QUEEN) >= 2 || getPieceCount(position, BLACK_QUEEN) >= 2) {
    return FULL_SCALE;
  }
  const MaterialConfiguration& entry = materialConfigurationTable[getMaterialConfigurationIndex(position)];
  int scale = entry.scale[strongColor];
  if (entry.specialScaleType[strongColor] != NO_SPECIAL_SCALE) {
    // Taking the smaller value means that the test on the board can lower the table's scale but
    // never raise it.
    scale = std::min(scale, getSpecialScale(position, entry.specialScaleType[strongColor], strongColor));
  }
  return scale;
}

// A type without a case gives 16, which leaves the table's scale standing in getScaleFactor.
int getSpecialScale(const Position* position, int specialScaleType, int strongColor) {
  switch (specialScaleType) {
    case SCALE_PAWNS_ONLY: return scalePawnsOnly(position, strongColor);
    case SCALE_TWO_KNIGHTS: return scaleTwoKnights(position, strongColor);
    case SCALE_BISHOP_AND_PAWNS: return scaleBishopAndPawns(position, strongColor);
    case SCALE_ROOK_PAWN: return scaleRookPawn(position, strongColor);
    case SCALE_ROOK_TWO_PAWNS: return scaleRookTwoPawns(position, strongColor);
    case SCALE_QUEEN_PAWN: return scaleQueenPawn(position, strongColor);
    case SCALE_QUEEN_TWO_PAWNS: return scaleQueenTwoPawns(position, strongColor);
    default: return FULL_SCALE;
  }
}

// A purely geometric test that ignores the side to move and the other king. Against a white pawn
// on e4 a king on d4 or f8 counts as stopping it, one on e3 or g8 does not.
int kingStopsPawn(int kingSquare, int pawnSquare, int pawnColor) {
  return (frontSpanWide[pawnColor][pawnSquare] & squareBit[kingSquare]) != 0 ? 1 : 0;
}

int hasOppositeColoredBishops(const Position* position) {
  if (getPieceCount(position, WHITE_BISHOP) != 1 || getPieceCount(position, BLACK_BISHOP) != 1) return 0;
  // With one bishop each, the joined set touches both square colours only if the bishops differ.
  const Bitboard bishops = position->piecesOfType[WHITE_BISHOP] | position->piecesOfType[BLACK_BISHOP];
  return (bishops & lightSquares) != 0 && (bishops & darkSquares) != 0 ? 1 : 0;
}

// Leaves out rook pawns whose promotion corner the bishop cannot cover while the defending king is
// on or next to it. With a light-squared white bishop, a black king on g7 and no white g-pawn, the
// h-pawns do not count. A pawn on the neighbouring file makes all of them count again.
Bitboard getCountingPawns(const Position* position, int color) {
  const Bitboard pawns = position->piecesOfType[PAWN + color];
  // The rook-file promotion square the bishops do not reach.
  const bool lightBishop = (position->piecesOfType[BISHOP + color] & lightSquares) != 0;
  const int corner = lightBishop ? (color == WHITE ? H8 : A1) : (color == WHITE ? A8 : H1);
  const int defendingKing = position->kingSquare[opponent(color)];
  if (distance[defendingKing][corner] <= 1 && (pawns & adjacentFiles[corner]) == 0) {
    return pawns & ~fileMask[file(corner)];
  }
  return pawns;
}

// A white pawn on a5 against a king on b8 gives 0. Pawns on both the a and h files always give 16,
// because no square lies in front of both.
int scalePawnsOnly(const Position* position, int strongColor) {
  const Bitboard pawns = position->piecesOfType[PAWN + strongColor];
  if ((pawns & ~(fileMask[0] | fileMask[7])) != 0) return FULL_SCALE;
  return stopsAllPawns(position->kingSquare[opponent(strongColor)], pawns, strongColor) != 0 ? 0 : FULL_SCALE;
}

// The mask is chosen by the stronger colour, and one defending pawn on it is enough for 8.
int scaleTwoKnights(const Position* position, int strongColor) {
  return (position->piecesOfType[PAWN + opponent(strongColor)] & scaleMasks[strongColor]) != 0 ? 8 : 0;
}

int scaleBishopAndPawns(const Position* position, int strongColor) {
  const int counting = getNumberOfSetSquares(getCountingPawns(position, strongColor));
  if (hasOppositeColoredBishops(position) != 0) {
    // The weaker side has exactly one bishop here, so at least two counting pawns are needed for
    // 8.
    return counting > getPieceCount(position, BISHOP + opponent(strongColor)) ? 8 : 0;
  }
  return counting > 0 ? FULL_SCALE : 0;
}

int scaleRookPawn(const Position* position, int strongColor) {
  Bitboard pawns = position->piecesOfType[PAWN + strongColor];
  if (pawns == 0) return FULL_SCALE;
  const int pawn = popHighestSquare(&pawns);
  if (kingStopsPawn(position->kingSquare[opponent(strongColor)], pawn, strongColor) == 0) return FULL_SCALE;
  if ((squareBit[pawn] & scaleMasks[2]) != 0) return 2;
  // With the defending king in front, White king d6 and pawn e6 keep 16, but with the pawn on e5
  // the relative rank is 4 and the scale 2.
  if (relativeRank(position->kingSquare[strongColor], strongColor) < 5 ||
      relativeRank(pawn, strongColor) < 5) {
    return 2;
  }
  return FULL_SCALE;
}

int scaleRookTwoPawns(const Position* position, int strongColor) {
  const int defendingKing = position->kingSquare[opponent(strongColor)];
  const int kingRank = relativeRank(defendingKing, strongColor);
  // A defending king on the stronger side's promotion rank keeps the full scale, whatever the
  // pawns' files are.
  if (kingRank == 7) return FULL_SCALE;
  Bitboard pawns = position->piecesOfType[PAWN + strongColor];
  const Bitboard files = filesAsFirstRank(pawns);
  while (pawns != 0) {
    const int pawn = popHighestSquare(&pawns);
    if (kingStopsPawn(defendingKing, pawn, strongColor) != 0) continue;
    const int fileGap = fileDistance[defendingKing][pawn];
    const int rankLead = relativeRank(pawn, strongColor) - kingRank;
    // The king is too far from a pawn it does not stop. Against a white pawn on e5 a black king on
    // c5 has fileGap 2 and rankLead 0, which gives 16; on c6 rankLead is -1 and the loop goes on.
    if (fileGap > 2 || (fileGap == 2 && rankLead >= 0)) return FULL_SCALE;
  }
  // Reached when no pawn has escaped the king: the pairs a+c and f+h, or two pawns on one file,
  // then keep just 4.
  if (files == scaleMasks[3] || files == scaleMasks[4] || getNumberOfSetSquares(files) == 1) return 4;
  return FULL_SCALE;
}

int scaleQueenPawn(const Position* position, int strongColor) {
  Bitboard pawns = position->piecesOfType[PAWN + strongColor];
  if (pawns == 0) return FULL_SCALE;
  const int pawn = popHighestSquare(&pawns);
  const int defendingKing = position->kingSquare[opponent(strongColor)];
  // The divisor is 2 when the defending king is at least as near to the pawn as the strong king,
  // otherwise 1.
  const int h = distance[defendingKing][pawn] - distance[position->kingSquare[strongColor]][pawn] <= 0 ? 2 : 1;
  const int stopped = kingStopsPawn(defendingKing, pawn, strongColor);
  // A pawn on the seventh rank or on files c to f gives 4 if stopped, else 8 or 16. The others
  // give 1 if stopped, else 2 or 4.
  if (relativeRank(pawn, strongColor) > 5 || (file(pawn) >= 2 && file(pawn) <= 5)) {
    return stopped != 0 ? 4 : FULL_SCALE / h;
  }
  return stopped != 0 ? 1 : 4 / h;
}

// The defending king must stop both pawns for any reduction, and even then only a+b, g+h or
// doubled pawns drop to 4.
int scaleQueenTwoPawns(const Position* position, int strongColor) {
  const Bitboard pawns = position->piecesOfType[PAWN + strongColor];
  if (stopsAllPawns(position->kingSquare[opponent(strongColor)], pawns, strongColor) == 0) return FULL_SCALE;
  const Bitboard files = filesAsFirstRank(pawns);
  if (files == scaleMasks[5] || files == scaleMasks[6] || getNumberOfSetSquares(files) == 1) return 4;
  return FULL_SCALE;
}
