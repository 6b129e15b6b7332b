/*
 * Scores knights, bishops, rooks and queens for one evaluation, with a single template per kind
 * that serves both colours through the parameter C, where O = 1 - C is the opponent. Each piece
 * builds its attack set, collects its terms in a local packed sum and passes that sum to the info
 * once at the end. On the way it also fills shared fields of the info: attack sets, king-attack
 * totals, threat counts and enemy-half counts. No scoring step here reads those fields back, so
 * pieces can be visited in any order. Trapped-bishop patterns depend on the board alone and are
 * charged separately, after the pieces.
 */
#include "evaluation/pieces.h"

#include <cstdint>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/evaluationtables.h"

namespace {

// Terms of one piece are summed as unsigned words (packed values wrap) and
// handed to the info once, in favour of the piece's colour.
inline void addTerm(std::uint32_t* sum, std::int32_t term) { *sum += static_cast<std::uint32_t>(term); }
inline void subtractTerm(std::uint32_t* sum, std::int32_t term) { *sum -= static_cast<std::uint32_t>(term); }
// The sum may stand for a negative total: a lone term of -5 is held as 4294967291 and the cast
// turns it back into -5, so penalties need no separate path.
inline void addSum(EvaluationInfo* info, int color, std::uint32_t sum) {
  addEvalValue(info, color, static_cast<std::int32_t>(sum));
}

// count times (opening, endgame).
constexpr std::int32_t timesValue(int count, int opening, int endgame) {
  // Each half is multiplied before packing, so neither can spill into the other: a count of 3 with
  // weights 6 and 8 gives packValue(18, 24).
  return packValue(count * opening, count * endgame);
}

// Ranks count from 0 as the colour sees the board: 6 is its seventh rank and 7 its promotion rank.
// A black piece on rank index 1 gets 7 - 1 = 6.
template <int C>
constexpr int relativeRank(int square) {
  return C == WHITE ? rank(square) : 7 - rank(square);
}

template <int C>
inline Bitboard enemyHalf() {
  return C == WHITE ? upperHalf : lowerHalf;
}

// Returns the whole set of squares sharing the square's colour, so that one intersection tells
// which bishops or pawns live on that colour.
inline Bitboard squaresOfColourOf(int square) {
  return (squareBit[square] & darkSquares) != 0 ? darkSquares : lightSquares;
}

// An outpost lies on the colour's rank 4, 5 or 6, off the board's edge, where
// no enemy pawn can ever drive the piece away.
template <int C>
bool isOutpostSquare(const EvaluationInfo* info, int square) {
  const int r = relativeRank<C>(square);
  return hasNoPawnInMask(info, C, square) && r >= 3 && r <= 5 && (borderSquares & squareBit[square]) == 0;
}

// Holes in front of the enemy pawns: each one the piece reaches, and the
// piece's own square when it is one.
template <int C>
void addHoleTerms(const EvaluationInfo* info, std::uint32_t* sum, int square, Bitboard attacks) {
  constexpr int O = 1 - C;
  // A piece does not attack the square it stands on, so the two terms never overlap. Standing on a
  // hole while reaching two others gives (4, 4) plus (2, 2).
  addTerm(sum, timesValue(getNumberOfSetSquares(attacks & info->frontHoles[O]), 2, 2));
  if ((info->frontHoles[O] & squareBit[square]) != 0) {
    addTerm(sum, packValue(2, 2));
  }
}

// Each kind of target counts once, however many pieces of it are attacked.
void addAttackTerms(const Position* position, std::uint32_t* sum, int attackerCode, Bitboard targets) {
  int target;
  // The loop ends when popHighestSquare reports an empty set with a negative value. Clearing the
  // rest of the same code after each hit is what makes a kind count once: a knight forking two
  // rooks and a queen adds two table entries, not three. Targets must lie on occupied squares,
  // since the board code indexes the table.
  while ((target = popHighestSquare(&targets)) >= 0) {
    const int code = position->board[target];
    addTerm(sum, attackBonus[attackerCode][code]);
    targets &= ~position->piecesOfType[code];
  }
}

// A piece standing where an enemy pawn attacks it pays the pawn row of the
// attack table (its entries are costs) and gives the enemy a threat.
template <int C>
void addPawnThreat(EvaluationInfo* info, std::uint32_t* sum, int code, int square) {
  constexpr int O = 1 - C;
  // The attacker is the row index, so the enemy pawn comes first and the threatened piece second.
  // The threat is counted once per piece, even when two pawns attack it.
  if ((info->pawnAttacks[O] & squareBit[square]) != 0) {
    addTerm(sum, attackBonus[PAWN + O][code]);
    info->threatCount[O]++;
  }
}

// Touching the king zone is the condition, but the squares counted are those next to the king. The
// weight gathers in the opening half of kingAttack while the endgame half counts attackers: a
// knight (2) and a queen (5) together leave (7, 2). A square hit by two pieces is counted twice in
// kingZoneAttackCount, because each piece adds its own count.
template <int C>
void addKingAttack(const Position* position, EvaluationInfo* info, Bitboard zoneSet, int weight) {
  constexpr int O = 1 - C;
  if (info->kingSafetyNeeded[O] != 0 && (zoneSet & info->kingZone[O]) != 0) {
    info->kingAttack[C] += packValue(weight, 1);
    info->kingZoneAttackCount[C] += getNumberOfSetSquares(zoneSet & getKingMoves(position->kingSquare[O]));
  }
}

// The code of the one piece standing between a slider and the enemy king on
// the line given by rays: the highest square that both the slider's attacks
// and the king's attacks along the same kind of line reach (an empty square,
// code 0, when nothing stands between; none when two pieces do).
template <int C>
int getPieceBetween(const Position* position, Bitboard attacks, Bitboard rays, bool rookLine) {
  constexpr int O = 1 - C;
  const int king = position->kingSquare[O];
  // For a rook on a1 and a king on a8 with one piece on a4, the rook reaches a2 to a4 and the king
  // a7 to a4, so only a4 is common. With pieces on a3 and a6 the two sets do not meet. Side
  // branches cannot interfere, since those of the slider and of the king run parallel.
  Bitboard between = attacks & rays &
                     (rookLine ? getRookMoves(king, position->allPieces) : getBishopMoves(king, position->allPieces));
  const int square = popHighestSquare(&between);
  return square >= 0 ? position->board[square] : NO_PIECE;
}

template <int C>
void evaluateKnightOfColour(const Position* position, EvaluationInfo* info, int square) {
  constexpr int O = 1 - C;
  constexpr int CODE = KNIGHT + C;
  const Bitboard attacks = getKnightMoves(square);
  std::uint32_t sum = 0;
  info->knightAttacks[C] |= attacks;

  // Mobility-area squares count only if they are also in ranksInFront, while squares holding
  // pieces from getNonPawnPieces count in every direction. Four such squares are worth (24, 32).
  const Bitboard mobility =
      attacks & ((ranksInFront[C][square] & info->mobilityArea[C]) | getNonPawnPieces(position, O));
  addTerm(&sum, timesValue(getNumberOfSetSquares(mobility), 6, 8));

  // Three grades: without pawn support a token (2, 3); with support but nothing to aim at (4, 6);
  // with support and an undefended piece or the king zone in reach (9, 11), or (11, 13) on the
  // fifth rank. Only this last grade gets the extra for the d and e files, so a supported white
  // knight on e5 that hits the king zone earns (14, 16).
  if (isOutpostSquare<C>(info, square)) {
    if ((info->pawnAttacks[C] & squareBit[square]) == 0) {
      addTerm(&sum, packValue(2, 3));
    } else if ((attacks & (info->undefendedPieces[O] | info->kingZone[O])) != 0) {
      addTerm(&sum, relativeRank<C>(square) == 4 ? packValue(11, 13) : packValue(9, 11));
      if (file(square) == 3 || file(square) == 4) {
        addTerm(&sum, packValue(3, 3));
      }
    } else {
      addTerm(&sum, packValue(4, 6));
    }
  }

  addHoleTerms<C>(info, &sum, square, attacks);

  const Bitboard heavyPieces = getRooksAndQueens(position, O);
  // Rooks and queens are targets even when defended; pawns and bishops only when undefended.
  // Knights are left out of the set.
  addAttackTerms(position, &sum, CODE,
                 attacks & (heavyPieces | ((position->piecesOfType[PAWN + O] | position->piecesOfType[BISHOP + O]) &
                                           info->undefendedPieces[O])));
  addPawnThreat<C>(info, &sum, CODE, square);
  // One threat per knight, however many heavy pieces it attacks.
  if ((attacks & heavyPieces) != 0) {
    info->threatCount[C]++;
  }
  addKingAttack<C>(position, info, attacks, 2);

  // Against bishops that can never contest the knight's squares.
  const Bitboard enemyBishops = position->piecesOfType[BISHOP + O];
  if (position->piecesOfType[KNIGHT + O] == 0 && enemyBishops != 0 &&
      (enemyBishops & squaresOfColourOf(square)) == 0) {
    addTerm(&sum, packValue(2, 2));
  }

  addSum(info, C, sum);
}

template <int C>
void evaluateBishopOfColour(const Position* position, EvaluationInfo* info, int square) {
  constexpr int O = 1 - C;
  constexpr int CODE = BISHOP + C;
  // The bishop sees through its own queens.
  const Bitboard attacks = getBishopMoves(square, position->allPieces & ~position->piecesOfType[QUEEN + C]);
  std::uint32_t sum = 0;
  // The stored set includes squares reached through the bishop's own queens, so later readers of
  // bishopAttacks see more than the squares it can move to at once.
  info->bishopAttacks[C] |= attacks;

  const Bitboard mobility =
      attacks & ((ranksInFront[C][square] & info->mobilityArea[C]) | getNonPawnPieces(position, O));
  addTerm(&sum, timesValue(getNumberOfSetSquares(mobility), 5, 7));

  // Unlike the knight, a bishop gets nothing for an outpost that no own pawn supports.
  if (isOutpostSquare<C>(info, square) && (info->pawnAttacks[C] & squareBit[square]) != 0) {
    addTerm(&sum, (attacks & (info->kingZone[O] | info->undefendedPieces[O])) != 0 ? packValue(4, 6)
                                                                                    : packValue(1, 2));
  }

  addHoleTerms<C>(info, &sum, square, attacks);

  const Bitboard heavyPieces = getRooksAndQueens(position, O);
  addAttackTerms(position, &sum, CODE,
                 attacks & (heavyPieces | ((position->piecesOfType[PAWN + O] | position->piecesOfType[KNIGHT + O]) &
                                           info->undefendedPieces[O])));
  addPawnThreat<C>(info, &sum, CODE, square);
  if ((attacks & heavyPieces) != 0) {
    info->threatCount[C]++;
  }
  addKingAttack<C>(position, info, attacks, 2);

  const Bitboard diagonals = generalAttacks[BISHOP][square];
  if ((diagonals & squareBit[position->kingSquare[O]]) != 0) {
    addTerm(&sum, xrayBonus[CODE][getPieceBetween<C>(position, attacks, diagonals, false)]);
  }

  // Own pawns on the bishop's colour hem it in; enemy pawns there are its
  // targets, above all the loose ones behind it.
  const bool onDark = (squareBit[square] & darkSquares) != 0;
  const int enemyPawns = onDark ? info->pawnsOnDarkSquares[O] : info->pawnsOnLightSquares[O];
  const int ownPawns = onDark ? info->pawnsOnDarkSquares[C] : info->pawnsOnLightSquares[C];
  // Integer division rounds the enemy share down: five enemy pawns and three own pawns on this
  // colour give 2 - 3 = -1, a small penalty in both halves. An own pawn thus weighs about twice an
  // enemy one.
  const int balance = enemyPawns / 2 - ownPawns;
  addTerm(&sum, packValue(balance, balance));
  const Bitboard looseTargets = position->piecesOfType[PAWN + O] & squaresOfColourOf(square) &
                                ranksBehind[C][square] & info->undefendedPieces[O];
  // The opening weight is 0, so loose pawns behind the bishop matter only towards the endgame.
  addTerm(&sum, timesValue(getNumberOfSetSquares(looseTargets), 0, 2));

  addSum(info, C, sum);
}

template <int C>
void evaluateRookOfColour(const Position* position, EvaluationInfo* info, int square) {
  constexpr int O = 1 - C;
  constexpr int CODE = ROOK + C;
  const Bitboard bit = squareBit[square];
  // Through its own rooks and queens for mobility and the king zone.
  const Bitboard xray = getRookMoves(square, position->allPieces & ~getRooksAndQueens(position, C));
  const Bitboard attacks = getRookMoves(square, position->allPieces);
  const Bitboard ownPawns = position->piecesOfType[PAWN + C];
  const Bitboard enemyPawns = position->piecesOfType[PAWN + O];
  std::uint32_t sum = 0;
  // rookAttacks takes the real attacks, not the x-ray set; the latter serves only mobility and the
  // king zone.
  info->rookAttacks[C] |= attacks;

  addTerm(&sum, timesValue(getNumberOfSetSquares(xray & info->mobilityArea[C]), 2, 4));

  if (isOutpostSquare<C>(info, square) && (info->pawnAttacks[C] & bit) != 0) {
    // An undefended piece justifies the outpost only if the rook attacks it along its rank; a
    // target on the file does not count here.
    const bool reaches = (attacks & info->kingZone[O]) != 0 ||
                         (attacks & info->undefendedPieces[O] & rankMask[rank(square)]) != 0;
    addTerm(&sum, reaches ? packValue(4, 6) : packValue(1, 2));
  }

  addHoleTerms<C>(info, &sum, square, attacks);

  const Bitboard enemyQueens = position->piecesOfType[QUEEN + O];
  // Queens are targets even when defended, minor pieces and pawns only when undefended. Enemy
  // rooks are not in the set.
  addAttackTerms(position, &sum, CODE,
                 attacks & (enemyQueens | ((position->piecesOfType[KNIGHT + O] | enemyPawns |
                                            position->piecesOfType[BISHOP + O]) &
                                           info->undefendedPieces[O])));
  addPawnThreat<C>(info, &sum, CODE, square);
  if ((attacks & enemyQueens) != 0) {
    info->threatCount[C]++;
  }
  addKingAttack<C>(position, info, xray, 3);

  const Bitboard lines = generalAttacks[ROOK][square];
  if ((lines & squareBit[position->kingSquare[O]]) != 0) {
    addTerm(&sum, xrayBonus[CODE][getPieceBetween<C>(position, attacks, lines, true)]);
  }

  // Open and half-open files.
  if ((ownPawns & fileMask[file(square)]) == 0) {
    // Only what stands ahead matters: an enemy pawn behind the rook still leaves the full (20,
    // 20). A blocker is guarded when an enemy pawn attacks its square, and a guarded pawn takes
    // precedence over guarded minor pieces. An unguarded minor piece does not reduce the bonus,
    // whereas an unguarded enemy pawn halves it to (10, 10).
    const Bitboard ahead = frontFile[C][square];
    const Bitboard guardedBlockers =
        ahead & (enemyPawns | position->piecesOfType[KNIGHT + O] | position->piecesOfType[BISHOP + O]) &
        info->pawnAttacks[O];
    if (guardedBlockers != 0) {
      if ((guardedBlockers & enemyPawns) != 0) {
        addTerm(&sum, 8);
      } else {
        Bitboard blockers = guardedBlockers;
        // Nearest to the rook means the lowest square for White, who looks up the file, and the
        // highest for Black. The minor piece is worth less to the rook, (10, 0) against (15, 5),
        // when no pawn of the rook's side can ever attack it. Popping alters the set, hence the
        // copy.
        const int nearest = C == WHITE ? popLowestSquare(&blockers) : popHighestSquare(&blockers);
        addTerm(&sum, hasNoPawnInMask(info, O, nearest) ? packValue(10, 0) : packValue(15, 5));
      }
    } else if ((ahead & enemyPawns) != 0) {
      addTerm(&sum, packValue(10, 10));
    } else {
      addTerm(&sum, packValue(20, 20));
    }
  }

  const int enemyKingRank = relativeRank<C>(position->kingSquare[O]);
  if (relativeRank<C>(square) == 6 && ((enemyPawns & seventhRank[C]) != 0 || enemyKingRank >= 6)) {
    // Doubling needs the enemy king on its back rank and an own rook or queen attacked directly
    // along the seventh; a piece in between breaks it, because attacks stop at the first occupied
    // square.
    const bool doubled = enemyKingRank == 7 && (attacks & getRooksAndQueens(position, C) & seventhRank[C]) != 0;
    addTerm(&sum, doubled ? packValue(20, 50) : packValue(10, 30));
  }

  // Shut in beside its own king before castling.
  if ((castleArea[C] & bit) != 0 && (attacks & centreFiles) == 0 &&
      getNumberOfSetSquares(attacks & rankMask[rank(square)] & ~position->piecesOfColor[C]) <= 1) {
    // The heavy charge applies when the own king or an own pawn stands on the path listed for the
    // rook's square; otherwise the rook pays a quarter of it.
    const bool blocked = (rookTrapPath[square] & (squareBit[position->kingSquare[C]] | ownPawns)) != 0;
    subtractTerm(&sum, blocked ? packValue(48, 48) : packValue(12, 12));
  }

  // A rook in front of its own passed pawn on the seventh, with the enemy
  // rook behind it and no pawn on the files beside: a known draw.
  if (relativeRank<C>(square) == 7 && getNonPawnPieceCount(position, C) == 2) {
    // The test for relative rank 7 keeps this index on the board: a white rook on a8 (56) looks at
    // a7 (48), a black rook on a1 (0) at a2 (8).
    const int behind = C == WHITE ? square - 8 : square + 8;
    // frontFile of the opponent runs towards the rook owner's home side, so it finds an enemy rook
    // behind the pawn without asking whether anything stands between.
    if ((info->passedPawns[C] & squareBit[behind]) != 0 &&
        (position->piecesOfType[ROOK + O] & frontFile[O][square]) != 0 &&
        ((ownPawns | enemyPawns) & adjacentFiles[square]) == 0) {
      subtractTerm(&sum, packValue(0, 90));
    }
  }

  if ((enemyHalf<C>() & bit) != 0) {
    info->enemyHalfExtra[C]++;
  }

  addSum(info, C, sum);
}

template <int C>
void evaluateQueenOfColour(const Position* position, EvaluationInfo* info, int square) {
  constexpr int O = 1 - C;
  constexpr int CODE = QUEEN + C;
  const Bitboard attacks = getQueenMoves(square, position->allPieces);
  std::uint32_t sum = 0;
  info->queenAttacks[C] |= attacks;

  addTerm(&sum, timesValue(getNumberOfSetSquares(attacks & info->mobilityArea[C]), 1, 2));
  // The queen is paid for holes she reaches but not for standing on one, so addHoleTerms is not
  // used.
  addTerm(&sum, timesValue(getNumberOfSetSquares(attacks & info->frontHoles[O]), 2, 1));
  // Even enemy rooks and queens count only when undefended, and no threat is recorded for them.
  addAttackTerms(position, &sum, CODE, attacks & info->undefendedPieces[O]);
  addPawnThreat<C>(info, &sum, CODE, square);
  addKingAttack<C>(position, info, attacks, 5);

  // Batteries: a knight or bishop between the queen and the enemy king on a
  // rank or file, a king or rook on a diagonal.
  const int enemyKing = position->kingSquare[O];
  // A queen cannot share both a straight line and a diagonal with the king, so at most one branch
  // applies. Rooks and bishops look up whatever code lies between; here other codes are ignored.
  if ((generalAttacks[ROOK][square] & squareBit[enemyKing]) != 0) {
    const int code = getPieceBetween<C>(position, attacks, generalAttacks[ROOK][square], true);
    if (pieceType(code) == KNIGHT || pieceType(code) == BISHOP) {
      addTerm(&sum, xrayBonus[CODE][code]);
    }
  } else if ((generalAttacks[BISHOP][square] & squareBit[enemyKing]) != 0) {
    const int code = getPieceBetween<C>(position, attacks, generalAttacks[BISHOP][square], false);
    if (pieceType(code) == KING || pieceType(code) == ROOK) {
      addTerm(&sum, xrayBonus[CODE][code]);
    }
  }

  const int enemyKingRank = relativeRank<C>(enemyKing);
  if (relativeRank<C>(square) == 6 &&
      ((position->piecesOfType[PAWN + O] & seventhRank[C]) != 0 || enemyKingRank >= 6)) {
    // Only an own rook makes the pair here, while the rook's version also accepts a queen. Each
    // partner scores its own bonus, so a queen and rook side by side on the seventh are both
    // rewarded.
    const bool doubled =
        enemyKingRank == 7 && (attacks & position->piecesOfType[ROOK + C] & seventhRank[C]) != 0;
    addTerm(&sum, doubled ? packValue(15, 40) : packValue(5, 25));
  }

  if ((enemyHalf<C>() & squareBit[square]) != 0) {
    info->enemyHalfExtra[C]++;
  }

  addSum(info, C, sum);
}

// Bishops shut in by enemy pawns on the seventh and sixth ranks, and by
// their own blocked centre pawns at home. The squares are White's; Black's
// patterns are the same mirrored.
template <int C>
void evaluateBishopTrapsOfColour(const Position* position, EvaluationInfo* info) {
  constexpr int O = 1 - C;
  // Flipping with 56 reverses the rank and keeps the file: A7 (48) becomes A2 (8), so one list of
  // white squares serves both colours.
  constexpr int flip = C == WHITE ? 0 : 56;
  constexpr int bishop = BISHOP + C;
  constexpr int enemyPawn = PAWN + O;
  constexpr int ownPawn = PAWN + C;
  const auto holds = [position](int code, int square) { return position->board[square ^ flip] == code; };
  const auto occupied = [position](int square) { return position->board[square ^ flip] != NO_PIECE; };
  std::uint32_t penalty = 0;

  // Patterns within one condition are alternatives and charge once, even if two of them hold.
  // Separate conditions add up: one bishop caught on A7 and another shut in on C1 cost 125 + 50 =
  // 175.
  if ((holds(bishop, A7) && holds(enemyPawn, B6)) || (holds(bishop, B8) && holds(enemyPawn, C7)) ||
      (holds(bishop, H7) && holds(enemyPawn, G6)) || (holds(bishop, G8) && holds(enemyPawn, F7))) {
    addTerm(&penalty, packValue(125, 125));
  }
  if ((holds(bishop, A6) && holds(enemyPawn, B5)) || (holds(bishop, H6) && holds(enemyPawn, G5))) {
    addTerm(&penalty, packValue(62, 62));
  }
  // A piece of either colour on D3 or E3 blocks the pawn and so completes the pattern.
  if ((holds(bishop, C1) && holds(ownPawn, D2) && occupied(D3)) ||
      (holds(bishop, F1) && holds(ownPawn, E2) && occupied(E3))) {
    addTerm(&penalty, packValue(50, 50));
  }

  subtractEvalValue(info, C, static_cast<std::int32_t>(penalty));
}

template <int C>
void evaluatePiecesOfColour(const Position* position, EvaluationInfo* info) {
  int square;
  // The loops empty a local copy of each set; the position itself stays unchanged.
  Bitboard pieces = position->piecesOfType[KNIGHT + C];
  while ((square = popHighestSquare(&pieces)) >= 0) {
    evaluateKnightOfColour<C>(position, info, square);
  }
  pieces = position->piecesOfType[BISHOP + C];
  while ((square = popHighestSquare(&pieces)) >= 0) {
    evaluateBishopOfColour<C>(position, info, square);
  }
  pieces = position->piecesOfType[ROOK + C];
  while ((square = popHighestSquare(&pieces)) >= 0) {
    evaluateRookOfColour<C>(position, info, square);
  }
  pieces = position->piecesOfType[QUEEN + C];
  while ((square = popHighestSquare(&pieces)) >= 0) {
    evaluateQueenOfColour<C>(position, info, square);
  }
}

}  // namespace

// These named functions fix the colour of the templates, which are local to this file. Each call
// adds to the info, so evaluating the same piece twice would count its terms and counters twice.
void evaluateWhiteKnight(const Position* position, EvaluationInfo* info, int square) {
  evaluateKnightOfColour<WHITE>(position, info, square);
}
void evaluateBlackKnight(const Position* position, EvaluationInfo* info, int square) {
  evaluateKnightOfColour<BLACK>(position, info, square);
}
void evaluateWhiteBishop(const Position* position, EvaluationInfo* info, int square) {
  evaluateBishopOfColour<WHITE>(position, info, square);
}
void evaluateBlackBishop(const Position* position, EvaluationInfo* info, int square) {
  evaluateBishopOfColour<BLACK>(position, info, square);
}
void evaluateWhiteRook(const Position* position, EvaluationInfo* info, int square) {
  evaluateRookOfColour<WHITE>(position, info, square);
}
void evaluateBlackRook(const Position* position, EvaluationInfo* info, int square) {
  evaluateRookOfColour<BLACK>(position, info, square);
}
void evaluateWhiteQueen(const Position* position, EvaluationInfo* info, int square) {
  evaluateQueenOfColour<WHITE>(position, info, square);
}
void evaluateBlackQueen(const Position* position, EvaluationInfo* info, int square) {
  evaluateQueenOfColour<BLACK>(position, info, square);
}

void evaluateWhiteBishopTraps(const Position* position, EvaluationInfo* info) {
  evaluateBishopTrapsOfColour<WHITE>(position, info);
}
void evaluateBlackBishopTraps(const Position* position, EvaluationInfo* info) {
  evaluateBishopTrapsOfColour<BLACK>(position, info);
}

void evaluatePieces(const Position* position, EvaluationInfo* info) {
  evaluatePiecesOfColour<WHITE>(position, info);
  evaluatePiecesOfColour<BLACK>(position, info);
  // Without a bishop no pattern can hold, so the check only saves work and does not change the
  // score.
  if (position->piecesOfType[WHITE_BISHOP] != 0) {
    evaluateWhiteBishopTraps(position, info);
  }
  if (position->piecesOfType[BLACK_BISHOP] != 0) {
    evaluateBlackBishopTraps(position, info);
  }
}
