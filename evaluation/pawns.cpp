/*
 * Judges the pawns of both colours with bitboard sets and adds the resulting opening and endgame
 * values to the evaluation info. loadPawnStructure is the cached path: on a miss it runs
 * analysePawnStructure, which builds the sets, then evaluatePawns, which turns them into penalties
 * and bonuses, and stores the outcome under the pawn hash value. evaluatePassedPawns stays outside
 * the cache because it also depends on kings, pieces, attacked squares and the side to move. It
 * must therefore run after the pawn sets are loaded and after attackedSquares of both colours is
 * filled.
 */
#include "evaluation/pawns.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/evaluationtables.h"

namespace {

using PackedRow = std::array<std::int32_t, 8>;

// Penalties and bonuses by the pawn's file (a to h) unless said otherwise.
constexpr PackedRow backwardPawnPenalty = {packValue(8, 11),  packValue(11, 12), packValue(13, 12),
                                           packValue(13, 12), packValue(13, 12), packValue(13, 12),
                                           packValue(11, 12), packValue(8, 11)};
constexpr PackedRow backwardOpenPawnPenalty = {packValue(12, 16), packValue(16, 18), packValue(19, 18),
                                               packValue(19, 18), packValue(19, 18), packValue(19, 18),
                                               packValue(16, 18), packValue(12, 16)};
constexpr PackedRow isolatedPawnPenalty = {packValue(10, 12), packValue(14, 14), packValue(16, 14),
                                           packValue(16, 14), packValue(16, 14), packValue(16, 14),
                                           packValue(14, 14), packValue(10, 12)};
// Each entry is one and a half times the isolated row's: a d-pawn costs 16 and 14 when closed, but
// 24 and 21 when open.
constexpr PackedRow isolatedOpenPawnPenalty = {packValue(15, 18), packValue(21, 21), packValue(24, 21),
                                               packValue(24, 21), packValue(24, 21), packValue(24, 21),
                                               packValue(21, 21), packValue(15, 18)};
// By the pawn's rank counted from its own side (0 to 7).
constexpr PackedRow candidatePawnBonus = {packValue(0, 0),   packValue(2, 5),   packValue(2, 5),
                                          packValue(5, 11),  packValue(13, 26), packValue(32, 64),
                                          packValue(0, 0),   packValue(0, 0)};
// The endgame half is 0 on every file, so connected pawns are rewarded in the opening only.
constexpr PackedRow connectedPawnBonus = {packValue(4, 0), packValue(5, 0), packValue(5, 0),
                                          packValue(6, 0), packValue(6, 0), packValue(5, 0),
                                          packValue(5, 0), packValue(4, 0)};
constexpr PackedRow doubledPawnPenalty = {packValue(5, 17), packValue(8, 19), packValue(9, 19),
                                          packValue(9, 19), packValue(9, 19), packValue(9, 19),
                                          packValue(8, 19), packValue(5, 17)};
// A weak pawn in the shadow of an enemy pawn chain pays this on top.
constexpr std::int32_t chainShadowPenalty = packValue(2, 3);

// Share of a stoppable passed pawn's worth, by its relative rank, in 256ths
// of the bonus of an unstoppable pawn.
constexpr std::array<int, 8> rankWeight = {0, 0, 0, 26, 77, 154, 256, 0};

// --- Colour-relative helpers -------------------------------------------------

template <int C>
constexpr int relativeRank(int square) {
  return C == WHITE ? rank(square) : 7 - rank(square);
}

// The set moved one rank towards the colour's front, respectively its back.
template <int C>
constexpr Bitboard forward(Bitboard set) {
  return C == WHITE ? set << 8 : set >> 8;
}
// Whole-rank shifts need no file mask: a square pushed past the first or last rank simply falls
// out of the 64 bits.
template <int C>
constexpr Bitboard backward(Bitboard set) {
  return C == WHITE ? set >> 8 : set << 8;
}

template <int C>
inline Bitboard pawnAttacksOf(Bitboard set) {
  return C == WHITE ? getWhitePawnAttacksOfSet(set) : getBlackPawnAttacksOfSet(set);
}

// The set with every square ahead of it on its file (towards the colour's
// front): one, two and three ranks, then that result four ranks further.
template <int C>
constexpr Bitboard frontFillOf(Bitboard set) {
  // The result includes the starting squares. For a white pawn on e2 the first line gives e2 to
  // e5, and the shift by 32 adds e6 to e8.
  if constexpr (C == WHITE) {
    set |= (set << 8) | (set << 16) | (set << 24);
    return set | (set << 32);
  } else {
    set |= (set >> 8) | (set >> 16) | (set >> 24);
    return set | (set >> 32);
  }
}
// Behind for one colour is ahead for the other, so the opposite front fill does the work. The
// starting squares stay in the set here too.
template <int C>
constexpr Bitboard rearFillOf(Bitboard set) {
  return frontFillOf<1 - C>(set);
}

// The colour's second rank: the pawns that may still make a double step.
template <int C>
constexpr Bitboard secondRank() {
  return C == WHITE ? rankMask[1] : rankMask[6];
}

// Squares X whose two diagonal front squares (from the colour's view) both
// belong to the set.
template <int C>
constexpr Bitboard squaresBelowPairs(Bitboard set) {
  // The masks remove pawns whose shifted bit would wrap round the board edge. Since both diagonals
  // are required, a square on the a- or h-file never qualifies. For White, pawns on d5 and f5
  // yield e4.
  if constexpr (C == WHITE) {
    return ((set & notFileA) >> 9) & ((set & notFileH) >> 7);
  } else {
    return ((set & notFileH) << 9) & ((set & notFileA) << 7);
  }
}

// The sets of one colour that need both colours' fills and attacks.
template <int C>
void analyseColour(const Position* position, EvaluationInfo* info) {
  // Both colours' fills, doubled pawns and pawn attacks must be complete before this runs, since
  // it reads the opponent's as well as its own.
  constexpr int O = 1 - C;
  const Bitboard own = position->piecesOfType[PAWN + C];
  const Bitboard enemy = position->piecesOfType[PAWN + O];
  const Bitboard allPawns = own | enemy;

  // Squares own pawns attack now or could attack by advancing; a pawn in it
  // has an own pawn on a neighbour file behind it.
  const Bitboard supportSpan = pawnAttacksOf<C>(info->pawnFrontFill[C]);
  // Own pawns in here have an enemy pawn ahead on a neighbour file.
  const Bitboard enemySpan = pawnAttacksOf<O>(info->pawnFrontFill[O]);
  const Bitboard beside = getSideNeighbours(own);
  // Only the front pawn of a file can be passed or a candidate; a doubled pawn behind it is left
  // out.
  const Bitboard frontmost = own & ~info->doubledPawns[C];
  const Bitboard unopposed = frontmost & ~info->pawnFrontFill[O];

  // The enemy front fill covers the file ahead and enemySpan the neighbouring files. A white pawn
  // on e5 is not passed with a black pawn on d7, whose advance reaches squares attacking e5, but a
  // black pawn on d5 no longer matters.
  const Bitboard passed = unopposed & ~enemySpan;
  const Bitboard candidates = unopposed & ~passed & (beside | supportSpan);
  const Bitboard ramRanks = C == WHITE ? rankMask[4] | rankMask[5] : rankMask[3] | rankMask[2];
  // An advanced pawn blocked head-on by an enemy pawn, yet defended by an own pawn and with no
  // enemy pawn beside it or able to attack it. White pawns on d4 and e5 against a black pawn on e6
  // make e5 one. It is neither passed nor a candidate, but still sets the flag below, which keeps
  // the opponent's key-square test for unstoppable pawns from succeeding.
  const Bitboard rams = own & ramRanks & backward<C>(enemy) & info->pawnAttacks[C] & ~enemySpan &
                        ~getSideNeighbours(enemy);
  info->passedPawns[C] = passed;
  info->candidatePawns[C] = candidates;
  info->supportedRamPawns[C] = rams;
  info->hasPassedOrCandidatePawns[C] = (passed | candidates | rams) != 0 ? 1 : 0;

  // A pawn is weak when it has no neighbour, no support from behind, and no
  // safe step (single, or double from its second rank) to a neighbour's side.
  const Bitboard safeSquares = ~allPawns & ~info->pawnAttacks[O];
  const Bitboard singleStep = forward<C>(own) & safeSquares;
  // Both the square passed over and the destination must be safe, so the filter is applied after
  // each step.
  const Bitboard doubleStep = forward<C>(forward<C>(own & secondRank<C>()) & safeSquares) & safeSquares;
  // Destinations beside an own pawn are shifted back by the same number of ranks, so that the set
  // names the pawns themselves. With own pawns on d4 and e2, a safe double step to e4 spares e2.
  const Bitboard reachesNeighbour =
      backward<C>(singleStep & beside) | backward<C>(backward<C>(doubleStep & beside));
  info->weakPawns[C] = own & ~beside & ~supportSpan & ~reachesNeighbour;

  // Squares under two defended enemy pawns that no own pawn can ever attack,
  // with the file behind them.
  const Bitboard chainSquares =
      squaresBelowPairs<C>(enemy & info->pawnAttacks[O]) & ~supportSpan;
  info->pawnChainShadow[C] = rearFillOf<C>(chainSquares);

  // Squares ahead of an own pawn that no own pawn can guard by advancing. Those behind an enemy
  // pawn on the same file are excluded, as are squares outside the colour's area mask.
  info->frontHoles[C] = frontFillOf<C>(forward<C>(own)) & ~allPawns & ~info->pawnRearFill[O] &
                        ~supportSpan & frontHoleArea[C];

  // Attacks from the pawns' squares and from the squares they can safely
  // step to next.
  const Bitboard stepTarget = ~allPawns & (~info->pawnAttacks[O] | info->pawnAttacks[C]);
  const Bitboard oneAhead = forward<C>(own) & stepTarget;
  // The destination may be attacked if an own pawn covers it, but the square passed over may not,
  // because an enemy pawn attacking it could capture en passant.
  const Bitboard twoAhead =
      forward<C>(forward<C>(own & secondRank<C>()) & ~allPawns & ~info->pawnAttacks[O]) & stepTarget;
  info->pawnAttackSpan[C] = pawnAttacksOf<C>(own | oneAhead | twoAhead);

  // A defended pawn counts, but its defender does not count for defending: with white pawns on d4
  // and e5 alone, only e5 is connected.
  info->connectedPawns[C] = own & (beside | info->pawnAttacks[C]);

  // Counts by square colour; a pawn blocked by an enemy pawn counts twice.
  std::int32_t light = 0;
  std::int32_t dark = 0;
  Bitboard pawns = own;
  int square;
  while ((square = popHighestSquare(&pawns)) >= 0) {
    std::int32_t weight = pawnSquareWeight[square];
    if ((forward<C>(squareBit[square]) & enemy) != 0) {
      weight *= 2;
    }
    if ((squareBit[square] & lightSquares) != 0) {
      light += weight;
    } else {
      dark += weight;
    }
  }
  info->pawnsOnLightSquares[C] = light;
  info->pawnsOnDarkSquares[C] = dark;
}

template <int C>
void evaluatePawnsOfColour(const Position* position, EvaluationInfo* info) {
  constexpr int O = 1 - C;
  const Bitboard own = position->piecesOfType[PAWN + C];
  const Bitboard enemy = position->piecesOfType[PAWN + O];
  int square;

  // The loops consume their set bit by bit until popHighestSquare returns a negative value, so
  // each works on a copy and leaves the info intact.
  Bitboard weak = info->weakPawns[C];
  while ((square = popHighestSquare(&weak)) >= 0) {
    const int f = file(square);
    // The weak set mixes two kinds. With no own pawn on a neighbouring file the pawn is isolated;
    // otherwise it is backward.
    const bool isolated = (own & adjacentFiles[square]) == 0;
    // Open means that no enemy pawn stands ahead on the file and that the pawn is the front one of
    // its own file.
    const bool open = (frontFile[C][square] & enemy) == 0 && (info->doubledPawns[C] & squareBit[square]) == 0;
    const PackedRow& penalty = isolated ? (open ? isolatedOpenPawnPenalty : isolatedPawnPenalty)
                                        : (open ? backwardOpenPawnPenalty : backwardPawnPenalty);
    subtractEvalValue(info, C, penalty[f]);
    if ((info->pawnChainShadow[C] & squareBit[square]) != 0) {
      subtractEvalValue(info, C, chainShadowPenalty);
    }
  }

  Bitboard candidates = info->candidatePawns[C];
  while ((square = popHighestSquare(&candidates)) >= 0) {
    const int helpers = getNumberOfSetSquares(own & rearAdjacentFiles[C][square]);
    const int sentries = getNumberOfSetSquares(enemy & frontAdjacentFiles[C][square]);
    // An enemy pawn placed on this square would attack exactly the squares from which own pawns
    // defend it, hence the opposite colour's attack table. The attackers are found with the own
    // colour's table in the same way.
    const int defenders = getNumberOfSetSquares(own & generalAttacks[PAWN + O][square]);
    const int attackers = getNumberOfSetSquares(enemy & generalAttacks[PAWN + C][square]);
    // The bonus needs enough helpers for the whole advance and enough defenders right now. One
    // helper against two sentries earns nothing, although the pawn remains in candidatePawns and
    // in the flag derived from it.
    if (helpers >= sentries && defenders >= attackers) {
      addEvalValue(info, C, candidatePawnBonus[relativeRank<C>(square)]);
    }
  }

  Bitboard connected = info->connectedPawns[C];
  while ((square = popHighestSquare(&connected)) >= 0) {
    addEvalValue(info, C, connectedPawnBonus[file(square)]);
  }

  Bitboard doubled = info->doubledPawns[C];
  while ((square = popHighestSquare(&doubled)) >= 0) {
    subtractEvalValue(info, C, doubledPawnPenalty[file(square)]);
  }
}

template <int C>
void evaluatePassedPawnsOfColour(const Position* position, EvaluationInfo* info) {
  constexpr int O = 1 - C;
  Bitboard passed = info->passedPawns[C];
  if (passed == 0) {
    return;
  }

  const int enemyPieces = getNonPawnPieceCount(position, O);  // its king included
  // Passed pawns gain weight as the enemy loses pieces. Against a queen, two rooks, four minor
  // pieces and the king the scale is 127 - 3 * (3 + 2 + 8) = 88; against a bare king it is 124.
  // The division by 256 below thus leaves about a third to a half of the raw value.
  const int scale =
      127 - 3 * (3 * getPieceCount(position, QUEEN + O) + getPieceCount(position, ROOK + O) + enemyPieces);
  const int ownKing = position->kingSquare[C];
  const int enemyKing = position->kingSquare[O];
  const Bitboard ownPawns = position->piecesOfType[PAWN + C];
  const Bitboard ownPieces = position->piecesOfColor[C];
  const bool enemyHasKingAndPawnsOnly = enemyPieces == 1;
  const bool enemyHasLoneKnight = enemyPieces == 2 && getPieceCount(position, KNIGHT + O) == 1;
  const bool enemyHasRookOrQueen = getRooksAndQueens(position, O) != 0;
  const Bitboard enemyControl = info->attackedSquares[O] | getKingMoves(enemyKing);
  const Bitboard ownControl = info->attackedSquares[C] | getKingMoves(ownKing);

  int square;
  while ((square = popHighestSquare(&passed)) >= 0) {
    const int r = relativeRank<C>(square);
    const int f = file(square);
    // A pawn never stands on its first or last rank, so the square ahead, and the one behind used
    // for the zone, are on the board.
    const int ahead = C == WHITE ? square + 8 : square - 8;
    // Grows steeply with the rank: 0 for relative ranks 1 and 2, then 2, 6, 12 and 20 for ranks 3
    // to 6. The terms multiplied by it vanish for pawns that have barely moved.
    const int k = std::max((r - 1) * (r - 2), 0);
    int opening = 20 * k;
    int endgame = 10 * (r - 1) * (r - 1) + 10;

    bool unstoppable = false;
    if (enemyHasKingAndPawnsOnly) {
      // With the enemy to move, its king has one step more: it must stand in
      // the square of the pawn one rank further back.
      const int zoneSquare = position->activeColor == O ? (C == WHITE ? square - 8 : square + 8) : square;
      const int promotionSquare = C == WHITE ? getSquare(f, 7) : getSquare(f, 0);
      // The pawn wins the race alone if the enemy king is outside its zone and no own piece
      // obstructs the file ahead.
      if ((pawnSquareZone[C][zoneSquare] & squareBit[enemyKing]) == 0 &&
          (frontFile[C][square] & ownPieces) == 0) {
        unstoppable = true;
      } else if (distance[ownKing][square] == 1 && !(file(ownKing) == f && (f == 0 || f == 7)) &&
                 distance[ownKing][promotionSquare] <= 1) {
        unstoppable = true;
      } else if (info->hasPassedOrCandidatePawns[O] == 0 && kingControlsKeySquare(position, square, C)) {
        unstoppable = true;
      }
      if (unstoppable) {
        // Added directly, so it escapes the scaling below and does not enter largestTermAgainst.
        // Ranks 1 and 2 get 0 even when unstoppable.
        addEvalValue(info, C, packValue(0, getRankWeightedValue(r)));
      }
    }

    if (k > 0 && !unstoppable) {
      // Rewards a distant enemy king and a near own king, measured to the square ahead. On rank 5
      // with distances 4 and 2 this is 12 * (24 - 8) = 192; with the kings the other way round it
      // can turn negative.
      endgame += k * (6 * distance[enemyKing][ahead] - 4 * distance[ownKing][ahead]);
      // A pawn blocked by any piece gets none of the path bonuses.
      if (position->board[ahead] == NO_PIECE) {
        const Bitboard path = frontFile[C][square];
        Bitboard obstacles = (path & position->piecesOfColor[O]) | (path & enemyControl);
        // An enemy rook or queen behind the pawn that attacks it holds the
        // whole path.
        if ((info->attackedSquares[O] & squareBit[square]) != 0 &&
            (getRookMoves(square, position->allPieces) & frontFile[O][square] &
             getRooksAndQueens(position, O)) != 0) {
          obstacles = path;
        }
        // For rank 5, where k is 12, a clear path gives 240 if own pieces control all of it and
        // 192 if not. A contested path gives 144 if every obstacle is covered and 96 otherwise.
        if (obstacles != 0) {
          endgame += (obstacles & ~ownControl) == 0 ? 12 * k : 8 * k;
        } else {
          endgame += (path & ~ownControl) == 0 ? 20 * k : 16 * k;
        }
        if ((path & ownPieces) == 0) {
          endgame += k;
        }
      }
    }

    // A pawn alongside is worth more than one defending from behind, and the two bonuses do not
    // add up.
    if ((sideSquares[square] & ownPawns) != 0) {
      endgame += 20 * (r - 1);
    } else if ((info->pawnAttacks[C] & squareBit[square]) != 0) {
      endgame += 12 * (r - 1);
    }

    // Comes after all other endgame terms because it changes their sum by a quarter: up against a
    // lone knight, down against a rook or queen.
    if (f == 0 || f == 7) {
      if (enemyHasLoneKnight) {
        endgame += endgame / 4;
      } else if (enemyHasRookOrQueen) {
        endgame -= endgame / 4;
      }
    }

    opening = opening * scale / 256;
    endgame = endgame * scale / 256;
    addEvalValue(info, C, packValue(opening, endgame));
    // Keeps the largest single scaled term across all passed pawns, in either game phase, filed
    // under the side that has to face the pawn. It only ever raises the value already there.
    info->largestTermAgainst[O] = std::max({info->largestTermAgainst[O], opening, endgame});
  }
}

}  // namespace

// Clearing the keys is enough: loadPawnStructure never accepts a zero key, so the remaining fields
// are not read before the entry is rewritten.
void clearPawnHashTable(PawnHashEntry* table) {
  for (int index = 0; index < PAWN_HASH_SIZE; index++) {
    table[index].key = 0;
  }
}

void analysePawnStructure(const Position* position, EvaluationInfo* info) {
  const Bitboard white = position->piecesOfType[WHITE_PAWN];
  const Bitboard black = position->piecesOfType[BLACK_PAWN];

  info->pawnFrontFill[WHITE] = frontFillOf<WHITE>(white);
  info->pawnFrontFill[BLACK] = frontFillOf<BLACK>(black);
  // Stepping back before filling leaves the pawn's own square out, unlike in the front fill.
  // Without that step every pawn would count as doubled.
  info->pawnRearFill[WHITE] = rearFillOf<WHITE>(backward<WHITE>(white));
  info->pawnRearFill[BLACK] = rearFillOf<BLACK>(backward<BLACK>(black));
  // The rear pawns of a file: those with another own pawn ahead of them.
  info->doubledPawns[WHITE] = white & info->pawnRearFill[WHITE];
  info->doubledPawns[BLACK] = black & info->pawnRearFill[BLACK];
  info->pawnAttacks[WHITE] = getWhitePawnAttacksOfSet(white);
  info->pawnAttacks[BLACK] = getBlackPawnAttacksOfSet(black);

  analyseColour<WHITE>(position, info);
  analyseColour<BLACK>(position, info);
}

void evaluatePawns(const Position* position, EvaluationInfo* info) {
  evaluatePawnsOfColour<WHITE>(position, info);
  evaluatePawnsOfColour<BLACK>(position, info);
}

void evaluatePassedPawns(const Position* position, EvaluationInfo* info) {
  evaluatePassedPawnsOfColour<WHITE>(position, info);
  evaluatePassedPawnsOfColour<BLACK>(position, info);
}

// Overwrites accumulatedValue on both paths, so it must come before any other term is added. After
// a hit only the sets copied here are valid; weakPawns, doubledPawns, connectedPawns and the fills
// are not restored.
void loadPawnStructure(const Position* position, EvaluationInfo* info, PawnHashEntry* table) {
  PawnHashEntry* entry = &table[position->pawnHashValue & PAWN_HASH_MASK];
  // Several pawn structures can share a slot, so the full hash value is compared. A structure
  // whose hash value is 0 is computed afresh each time.
  if (entry->key == position->pawnHashValue && entry->key != 0) {
    for (int color = WHITE; color <= BLACK; color++) {
      info->pawnAttacks[color] = entry->pawnAttacks[color];
      info->passedPawns[color] = entry->passedPawns[color];
      info->frontHoles[color] = entry->frontHoles[color];
      info->pawnAttackSpan[color] = entry->pawnAttackSpan[color];
      info->hasPassedOrCandidatePawns[color] = entry->hasPassedOrCandidatePawns[color];
      info->pawnsOnLightSquares[color] = entry->pawnsOnLightSquares[color];
      info->pawnsOnDarkSquares[color] = entry->pawnsOnDarkSquares[color];
    }
    info->accumulatedValue = entry->pawnValue;
    return;
  }

  info->accumulatedValue = 0;
  analysePawnStructure(position, info);
  evaluatePawns(position, info);

  // The new structure replaces whatever the slot held. The value is stored before passed pawns are
  // scored, so it depends on pawns alone.
  entry->key = position->pawnHashValue;
  for (int color = WHITE; color <= BLACK; color++) {
    entry->pawnAttacks[color] = info->pawnAttacks[color];
    entry->passedPawns[color] = info->passedPawns[color];
    entry->frontHoles[color] = info->frontHoles[color];
    entry->pawnAttackSpan[color] = info->pawnAttackSpan[color];
    entry->hasPassedOrCandidatePawns[color] = info->hasPassedOrCandidatePawns[color];
    entry->pawnsOnLightSquares[color] = info->pawnsOnLightSquares[color];
    entry->pawnsOnDarkSquares[color] = info->pawnsOnDarkSquares[color];
  }
  entry->pawnValue = info->accumulatedValue;
}

// Adding 128 rounds to the nearest integer. Ranks 3 to 6 give 81, 241, 481 and 800.
int getRankWeightedValue(int relativeRank) { return (800 * rankWeight[relativeRank] + 128) / 256; }

// Tells whether the king is far enough advanced to lead its pawn home; evaluatePassedPawns asks
// only when the enemy has nothing but king and pawns.
bool kingControlsKeySquare(const Position* position, int pawnSquare, int color) {
  const int king = position->kingSquare[color];
  const int kingRank = color == WHITE ? rank(king) : 7 - rank(king);
  const int pawnRank = color == WHITE ? rank(pawnSquare) : 7 - rank(pawnSquare);
  const int fileGap = fileDistance[king][pawnSquare];
  const int pawnFile = file(pawnSquare);

  if (pawnFile >= 1 && pawnFile <= 6) {
    // For files b to g the king must be on its sixth or seventh rank, ahead of the pawn and at
    // most one file away. White's king on e6 with a pawn on e4 qualifies; with the pawn on e3 the
    // distance limit below rejects it.
    if (!((kingRank == 5 || kingRank == 6) && pawnRank < kingRank && fileGap <= 1)) {
      // A rook pawn needs the king on the neighbouring file, on the seventh or eighth rank, such
      // as b7 or b8 for a white a-pawn.
      return false;
    }
  } else if (!((kingRank == 6 || kingRank == 7) && fileGap == 1)) {
    return false;
  }

  if (distance[king][pawnSquare] > 2) {
    return false;
  }
  // With the enemy to move, a pawn next to the enemy king but not next to its own could simply be
  // captured.
  if (position->activeColor != color && distance[king][pawnSquare] != 1 &&
      distance[position->kingSquare[1 - color]][pawnSquare] < 2) {
    return false;
  }
  return true;
}
