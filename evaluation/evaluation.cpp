/*
 * Turns a position into one score by summing packed opening and endgame terms from White's view,
 * then blending the two halves and changing the sign for Black to move. The pawn step runs first
 * because the set-up of the info derives mobility areas and undefended pieces from its pawn
 * attacks. Piece terms then fill the attack sets, king safety follows, and the whole-board terms
 * come last. Material, piece-square balance and tempo stay out of the info and are added at the
 * blend, so getBasicEvaluation can score a position without any info.
 */
#include "evaluation/evaluation.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/settings.h"
#include "core/types.h"
#include "evaluation/bitbase.h"
#include "evaluation/evalhelpers.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/evaluationtables.h"
#include "evaluation/kingsafety.h"
#include "evaluation/material.h"
#include "evaluation/pawns.h"
#include "evaluation/pieces.h"

namespace {

// Knights and rooks gain and lose with the number of own pawns; two rooks,
// or a rook and a queen, duplicate each other's work.
template <int Color>
std::int32_t pieceCompositionValue(const Position* position) {
  const int pawns = position->numberOfPawns[Color];
  const int knights = getPieceCount(position, KNIGHT + Color);
  const int rooks = getPieceCount(position, ROOK + Color);
  const int queens = getPieceCount(position, QUEEN + Color);
  // Five pawns is the neutral point, and below it both signs turn. With eight pawns two knights
  // gain 6 * (2, 14) = (12, 84), while two rooks lose 6 * (11, 3) = (66, 18) on the next line.
  std::int32_t value = multiplyValue(packValue(2, 14), knights * (pawns - 5));
  value = subtractValues(value, multiplyValue(packValue(11, 3), rooks * (pawns - 5)));
  if (rooks >= 2) {
    value = subtractValues(value, packValue(7, 21));
  } else if (rooks + queens >= 2) {
    // At most one rook is left in this branch, so it covers a rook with a queen and also two
    // queens without a rook.
    value = subtractValues(value, packValue(2, 7));
  }
  return value;
}

template <int Color>
void blockedPawns(const Position* position, EvaluationInfo* info) {
  const Bitboard pawns = position->piecesOfType[PAWN + Color];
  const Bitboard squaresAhead = Color == WHITE ? pawns << 8 : pawns >> 8;
  subtractEvalValue(info, Color, multiplyValue(packValue(3, 10), getNumberOfSetSquares(squaresAhead & position->allPieces)));
}

template <int Color>
void threatBonus(EvaluationInfo* info) {
  if (info->threatCount[Color] > 1) {
    addEvalValue(info, Color, packValue(15, 25));
  }
}

template <int Color>
void enemyHalf(const Position* position, EvaluationInfo* info) {
  const Bitboard enemyHalfSquares = Color == WHITE ? upperHalf : lowerHalf;
  const int count = getNumberOfSetSquares(position->piecesOfColor[Color] & enemyHalfSquares);
  // The extra count raises the multiplier but not the table index, which stays within 0 to 16.
  // Three pieces with one extra give (3 + 1) * 8 = 32, a plain number that is not split into an
  // opening and an endgame part.
  addEvalValue(info, Color, (count + info->enemyHalfExtra[Color]) * enemyHalfWeight[count]);
}

// The info set-up before the piece terms: mobility areas, undefended pieces,
// king zones, whether each king gets the attack part of king safety, and the
// attack sets and counters that the piece terms fill.
void prepareEvaluationInfo(const Position* position, EvaluationInfo* info) {
  // Needs the pawnAttacks of both colours from the pawn step. accumulatedValue is left as it is,
  // because the pawn step comes before this and the terms build on it.
  for (int color = WHITE; color <= BLACK; color++) {
    const int other = opponent(color);
    info->mobilityArea[color] = ~(info->pawnAttacks[other] | position->piecesOfColor[color]);
    info->undefendedPieces[color] = position->piecesOfColor[color] & ~info->pawnAttacks[color];
    info->threatCount[color] = 0;
    info->enemyHalfExtra[color] = 0;
    info->attackedSquares[color] = info->pawnAttacks[color];
    info->knightAttacks[color] = 0;
    info->bishopAttacks[color] = 0;
    info->rookAttacks[color] = 0;
    info->queenAttacks[color] = 0;
    info->kingSafetyNeeded[color] = static_cast<std::uint8_t>(hasQueenAndPieces(position, color));
    info->kingAttack[color] = 0;
    info->kingZoneAttackCount[color] = 0;
  }
  const Bitboard whiteKingMoves = getKingMoves(position->kingSquare[WHITE]);
  const Bitboard blackKingMoves = getKingMoves(position->kingSquare[BLACK]);
  // The king's moves are joined with the same set one rank nearer the enemy: a king on g1 gets f1,
  // h1, f2 to h2 and f3 to h3. Off its first rank the king's own square is included too, since the
  // square behind it shifts onto it.
  info->kingZone[WHITE] = whiteKingMoves | (whiteKingMoves << 8);
  info->kingZone[BLACK] = blackKingMoves | (blackKingMoves >> 8);
}

}  // namespace

int evaluatePosition(const Position* position, EvaluationInfo* info, PawnHashEntry* pawnHashTable,
                     KingPawnHashEntry* kingPawnHashTable) {
  // The table pointer and both maxima are set before the steps that follow, since the info is the
  // caller's scratch record and may hold values of an earlier position.
  info->kingPawnHashTable = kingPawnHashTable;
  info->largestTermAgainst[WHITE] = 0;
  info->largestTermAgainst[BLACK] = 0;

  loadPawnStructure(position, info, pawnHashTable);

  // The order of the two tests matters: the bitbase index has no room for further pieces or an
  // en-passant square, so it is probed only after the material check. Won and lost positions go on
  // to the ordinary terms and get a graded score.
  if (isMinimalPawnEnding(position) && probeKpkpBitbase(position) == 0) {
    return 0;
  }

  evaluatePositionTerms(position, info);
  return getFullEvaluation(position, info);
}

void evaluatePositionTerms(const Position* position, EvaluationInfo* info) {
  prepareEvaluationInfo(position, info);

  evaluatePieces(position, info);
  // Knight, bishop and rook attacks join the pawn attacks before king safety runs, so each king is
  // judged with the same kind of sets for both colours.
  for (int color = WHITE; color <= BLACK; color++) {
    info->attackedSquares[color] |= info->knightAttacks[color] | info->bishopAttacks[color] | info->rookAttacks[color];
  }

  for (int color = WHITE; color <= BLACK; color++) {
    const std::int32_t danger = evaluateKingSafety(position, info, color);
    subtractEvalValue(info, color, danger);
    info->largestTermAgainst[color] = std::max(info->largestTermAgainst[color], danger);
  }
  // The queens join the attacked squares only after both kings are done.
  for (int color = WHITE; color <= BLACK; color++) {
    info->attackedSquares[color] |= info->queenAttacks[color];
  }

  evaluateBlockedPawns(position, info);
  if ((info->passedPawns[WHITE] | info->passedPawns[BLACK]) != 0) {
    evaluatePassedPawns(position, info);
  }
  evaluateMatingDrive(position, info);
  evaluateEnemyHalf(position, info);
  evaluateSpace(position, info);
  addWhiteThreatBonus(info);
  addBlackThreatBonus(info);
}

int getFullEvaluation(const Position* position, const EvaluationInfo* info) {
  // The sum stays in White's view until the blend is done. Negating afterwards makes truncation
  // towards zero act alike for both sides to move.
  std::int32_t sum = addValues(info->accumulatedValue, getMaterialBalance(position));
  sum = addValues(sum, position->pieceSquareBalance);
  sum = addValues(sum, tempoBonus[position->activeColor]);
  const int value = getTaperedValue(sum, position);
  return position->activeColor == WHITE ? value : -value;
}

int getBasicEvaluation(const Position* position) {
  std::int32_t sum = addValues(getMaterialBalance(position), position->pieceSquareBalance);
  sum = addValues(sum, tempoBonus[position->activeColor]);
  const int value = getTaperedValue(sum, position);
  return position->activeColor == WHITE ? value : -value;
}

int getTaperedValue(std::int32_t value, const Position* position) {
  const int endgame = getEndgameValue(value);
  const int opening = getOpeningValue(value);
  const int scale = getScaleFactor(position, endgame != 0 ? endgame : opening);
  const int weight = position->endgameWeight;
  // The divisor is 256 * 16, so scale 16 leaves both halves whole. With endgame 40, opening 100
  // and weight 64 that gives (40960 + 307200) / 4096 = 85. At scale 0 the endgame half vanishes
  // but the opening factor is still 16 / 4 = 4, a quarter of its full strength: 76800 / 4096 = 18.
  return (endgame * weight * scale + opening * (256 - weight) * ((3 * scale + 16) / 4)) / 4096;
}

std::int32_t getMaterialBalance(const Position* position) {
  std::int32_t balance = 0;
  // The settings are read on each call, so a changed bishop pair value counts from the next
  // evaluation. Relaxed loads suffice because no other data is published through them.
  const std::int32_t bishopPair = packValue(valueBishopPairOpening.load(std::memory_order_relaxed),
                                            valueBishopPairEndgame.load(std::memory_order_relaxed));
  if (hasBishopPair(position, WHITE)) {
    balance = addValues(balance, bishopPair);
  }
  if (hasBishopPair(position, BLACK)) {
    balance = subtractValues(balance, bishopPair);
  }
  balance = addValues(balance, pieceCompositionValue<WHITE>(position));
  balance = subtractValues(balance, pieceCompositionValue<BLACK>(position));
  return balance;
}

bool hasBishopPair(const Position* position, int color) {
  const Bitboard bishops = position->piecesOfType[BISHOP + color];
  return (bishops & darkSquares) != 0 && (bishops & lightSquares) != 0;
}

int getPhaseWeight(const Position* position, int color) {
  // The piece count includes the king, which the -1 removes. A rook adds 1 to its own unit and a
  // queen 3, so a full set of pieces weighs 7 + 2 + 3 = 12.
  return getNonPawnPieceCount(position, color) - 1 + getPieceCount(position, ROOK + color) +
         3 * getPieceCount(position, QUEEN + color);
}

int getEndgameWeight(const Position* position) {
  const int phase = getPhaseWeight(position, WHITE) + getPhaseWeight(position, BLACK);
  // Adding 12 rounds to the nearest step: phase 12 gives 128 and phase 23 gives 268 / 24 = 11. The
  // max keeps the weight at 0 when promotions push the phase above 24.
  return (std::max(24 - phase, 0) * 256 + 12) / 24;
}

int getSpaceWeight(const Position* position) {
  const int minorPieces = getPieceCount(position, WHITE_KNIGHT) + getPieceCount(position, WHITE_BISHOP) +
                          getPieceCount(position, BLACK_KNIGHT) + getPieceCount(position, BLACK_BISHOP);
  return minorPieces * minorPieces;
}

void evaluateBlockedPawns(const Position* position, EvaluationInfo* info) {
  blockedPawns<WHITE>(position, info);
  blockedPawns<BLACK>(position, info);
}

void addWhiteThreatBonus(EvaluationInfo* info) { threatBonus<WHITE>(info); }

void addBlackThreatBonus(EvaluationInfo* info) { threatBonus<BLACK>(info); }

bool isWeakerPawnlessSide(const Position* position, int color) {
  // The strict comparison of phase weights means that at most one colour can qualify, and none
  // does when the weights are equal.
  return position->numberOfPawns[WHITE] == 0 && position->numberOfPawns[BLACK] == 0 &&
         position->numberOfPieces[color] <= 2 &&
         getPhaseWeight(position, color) < getPhaseWeight(position, opponent(color));
}

int getMatingCornerValue(const Position* position, int weakColor) {
  const int strongColor = opponent(weakColor);
  const Bitboard bishops = position->piecesOfType[BISHOP + strongColor];
  const std::int32_t* table = matingEdge;
  // A rook or queen can mate at any edge, so the corner tables are chosen only when the bishops
  // all stand on one square colour. Bishops on both colours keep the edge table.
  if (!hasRookOrQueen(position, strongColor) && bishops != 0) {
    if ((bishops & lightSquares) == 0) {
      table = matingCornerDark;
    } else if ((bishops & darkSquares) == 0) {
      table = matingCornerLight;
    }
  }
  const int weakKing = position->kingSquare[weakColor];
  const int strongKing = position->kingSquare[strongColor];
  // With the dark table, a weak king on a1 and the other king two steps away give 15 * 24 - 10 +
  // 35 = 385. On a8, the wrong corner, the table entry is 3 and the value 70.
  return 15 * table[weakKing] - 5 * distance[weakKing][strongKing] + 35;
}

bool hasRookOrQueen(const Position* position, int color) { return getRooksAndQueens(position, color) != 0; }

bool hasSymmetricMaterial(const Position* position) {
  for (const int type : {QUEEN, ROOK, BISHOP, KNIGHT}) {
    if (getPieceCount(position, type + WHITE) != getPieceCount(position, type + BLACK)) {
      return false;
    }
  }
  return true;
}

int getMaterialValue(const Position* position, int color) {
  // The -300 takes out the king, which the piece count includes: king, rook and knight give 900 +
  // 200 - 300 = 800.
  return 300 * getNonPawnPieceCount(position, color) + 200 * getPieceCount(position, ROOK + color) +
         650 * getPieceCount(position, QUEEN + color) - 300;
}

bool isMinimalPawnEnding(const Position* position) {
  for (int color = WHITE; color <= BLACK; color++) {
    if (position->numberOfPieces[color] > 2 || getNonPawnPieceCount(position, color) != 1 ||
        position->numberOfPawns[color] > 1) {
      return false;
    }
  }
  return position->enPassantSquare == NO_SQUARE;
}

void evaluateMatingDrive(const Position* position, EvaluationInfo* info) {
  for (int color = WHITE; color <= BLACK; color++) {
    if (isWeakerPawnlessSide(position, color)) {
      const int value = getMatingCornerValue(position, color);
      subtractEvalValue(info, color, packValue(value, value));
      // Both colours cannot be the weaker one, so the search ends at the first match.
      return;
    }
  }
}

void evaluateEnemyHalf(const Position* position, EvaluationInfo* info) {
  enemyHalf<WHITE>(position, info);
  enemyHalf<BLACK>(position, info);
}

void evaluateSpace(const Position* position, EvaluationInfo* info) {
  const int weight = getSpaceWeight(position);
  if (weight > 0) {
    const int difference = countSafeSquares(position, info, WHITE) - countSafeSquares(position, info, BLACK);
    // The division truncates towards zero after the multiplication: four minor pieces weigh 16, so
    // three more safe squares are worth 48 / 4 = 12. A negative result favours Black.
    addEvalValue(info, WHITE, weight * difference / 4);
  }
}

PawnHashEntry* allocatePawnHashTable() {
  return static_cast<PawnHashEntry*>(allocateZeroedTableBlock(PAWN_HASH_SIZE * sizeof(PawnHashEntry)));
}

// A null table may be passed, since std::free ignores it.
void freePawnHashTable(PawnHashEntry* table) { std::free(table); }
