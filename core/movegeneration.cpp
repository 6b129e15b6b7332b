// The generators behind the picker's stages. Each fills the picker's list
// for the side to move, writes an ordering value into bits 16-31 of every
// move and keeps the list ordered by it (equal values in generation order).
// The capture stage records every piece's full target set, and the quiet-move
// and check stages take their targets from those records.
#include "core/movegeneration.h"

#include <bit>

#include "core/bitboard.h"
#include "core/history.h"
#include "core/position.h"
#include "core/see.h"

namespace {

// --- List insertion -----------------------------------------------------------

// The place behind every entry whose value is at least the given one.
int findInsertionIndex(const Move* moves, int count, int value) {
  // The answer stays within low to high: entries before low are at least the value, entries from
  // high on are below it.
  int low = 0;
  int high = count;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (getSignedMoveValue(moves[middle]) >= value) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Shifts from the end down so that no entry is overwritten before it is copied. The array needs
// one free slot.
void insertMoveAt(MovePicker* picker, int index, Move move) {
  for (int i = picker->numberOfMoves; i > index; i--) picker->moves[i] = picker->moves[i - 1];
  picker->moves[index] = move;
  picker->numberOfMoves++;
}

void insertSorted(MovePicker* picker, Move move) {
  insertMoveAt(picker, findInsertionIndex(picker->moves, picker->numberOfMoves, getSignedMoveValue(move)),
               move);
}

// Ignores the order, so the list has to be sorted afterwards, as generateEvasions does.
void appendMove(MovePicker* picker, Move move) { picker->moves[picker->numberOfMoves++] = move; }

// Removes the first match only and closes the gap, keeping the order of the rest. The result tells
// the caller whether to search another list.
bool removeFromArray(Move* list, std::int32_t* count, Move move) {
  for (int i = 0; i < *count; i++) {
    if (movesAreEqual(list[i], move)) {
      for (int j = i + 1; j < *count; j++) list[j - 1] = list[j];
      (*count)--;
      return true;
    }
  }
  return false;
}

// --- Exclusions -------------------------------------------------------------

// NO_MOVE reads as a1-b4, which no piece can play, so nothing is removed
// when there is no hash move.
Bitboard withoutHashMove(const MovePicker* picker, int square, Bitboard targets) {
  // Matches origin and target only, not the promotion piece, which is why promotions remove the
  // hash move in another way.
  if (square == getFromSquare(picker->hashMove)) targets &= squareClearMask[getToSquare(picker->hashMove)];
  return targets;
}

Bitboard withoutUsedKillers(const MovePicker* picker, int square, Bitboard targets) {
  for (int k = 0; k < 4; k++) {
    // Only slots marked as used are left out; an unused killer still has to appear among the
    // generated moves.
    if (picker->killerUsed[k] != 0 && getFromSquare(picker->killerSlots[k]) == square) {
      targets &= squareClearMask[getToSquare(picker->killerSlots[k])];
    }
  }
  return targets;
}

// The count only grows in these generators, none of which resets it, so a picker must arrive at
// its capture stage with it at zero.
void recordTargets(MovePicker* picker, int square, Bitboard targets) {
  PieceTargets& record = picker->pieceTargets[picker->numberOfPieceTargets++];
  record.square = square;
  record.targets = targets;
}

// --- Values -----------------------------------------------------------------

int quietMoveValue(const MovePicker* picker, Move move) {
  return picker->historyValue[getHistoryIndex(move, picker->position)] + QUIET_MOVE_BASE;
}

int captureValue(const Position* position, int from, int to) {
  // The victim counts six times as much as the attacker, so one step in victim rank outweighs up
  // to five in attacker rank: ranks 3 takes 5 give 13... and 2 takes 0 give 12. For en passant the
  // target is empty, so the rank of the empty code is used.
  return 6 * victimRank[position->board[to]] - victimRank[position->board[from]];
}

// The slider sets run up to and include the first blocker of either colour, so callers mask them
// for captures, quiet moves or own pieces.
Bitboard getOfficerAttacks(const Position* position, int square) {
  switch (pieceType(position->board[square])) {
    case ROOK: return getRookMoves(square, position->allPieces);
    case BISHOP: return getBishopMoves(square, position->allPieces);
    case QUEEN: return getQueenMoves(square, position->allPieces);
    case KNIGHT: return getKnightMoves(square);
    default: return 0;
  }
}

// The squares from which a pawn of the colour attacks a square of the set.
Bitboard getPawnsAttackingSet(int color, Bitboard set) {
  // A White pawn attacks 7 and 9 squares up, so the shifts go back: d5 (35) leads to e4 (28) and
  // c4 (26). The file masks stop wrap-around; h5 (39) less 7 would be a5 (32).
  if (color == WHITE) return ((set & notFileH) >> 7) | ((set & notFileA) >> 9);
  return ((set & notFileA) << 7) | ((set & notFileH) << 9);
}

int squareInFront(int color, int square) { return color == WHITE ? square + 8 : square - 8; }

// Captures and promotions; the full generator also records the target sets
// of the officers and the king, castling targets included.
void generateCaptureMoves(MovePicker* picker, bool recordSets) {
  Position* position = picker->position;
  const int color = position->activeColor;
  const int other = opponent(color);
  const int pawnCode = PAWN + color;
  const Bitboard enemies = position->piecesOfColor[other];
  const Bitboard pawns = position->piecesOfType[pawnCode];
  Bitboard pawnTargets = enemies;
  if (position->enPassantSquare != NO_SQUARE) pawnTargets |= squareBit[position->enPassantSquare];

  picker->nextMove = 0;
  picker->numberOfMoves = 0;
  picker->numberOfBadMoves = 0;

  Bitboard promoting = pawns & seventhRank[color];
  int square;
  // popHighestSquare returns a negative number once the set is empty, which ends this and the
  // similar loops.
  while ((square = popHighestSquare(&promoting)) >= 0) {
    const int front = squareInFront(color, square);
    Bitboard targets = generalAttacks[pawnCode][square] & pawnTargets;
    if ((position->allPieces & squareBit[front]) == 0) targets |= squareBit[front];
    if (targets == 0) continue;
    addPromotions(picker, square, targets);
    // The hash move is removed after generation, because masking its target square would drop all
    // four promotions there. A queen promotion is found in the main list, an underpromotion among
    // the bad moves.
    if (square == getFromSquare(picker->hashMove) &&
        !removeFromArray(picker->moves, &picker->numberOfMoves, picker->hashMove)) {
      removeFromArray(picker->badMoves, &picker->numberOfBadMoves, picker->hashMove);
    }
  }

  // Pawns that attack nothing are filtered out as a set, so the loop only visits pawns with a
  // capture.
  Bitboard capturing = pawns & ~seventhRank[color] & getPawnsAttackingSet(color, pawnTargets);
  while ((square = popHighestSquare(&capturing)) >= 0) {
    const Bitboard targets = withoutHashMove(picker, square, generalAttacks[pawnCode][square] & pawnTargets);
    addCapturesFrom(picker, position, square, targets);
  }

  Bitboard officers = getOfficers(position, color);
  while ((square = popHighestSquare(&officers)) >= 0) {
    const Bitboard attacks = withoutHashMove(picker, square, getOfficerAttacks(position, square));
    // The record is taken after the hash move is gone, so the later stages leave it out too. It
    // still holds captures and own blockers, which those stages mask.
    if (recordSets) recordTargets(picker, square, attacks);
    if ((attacks & enemies) != 0) addCapturesFrom(picker, position, square, attacks & enemies);
  }

  const int kingSquare = position->kingSquare[color];
  Bitboard attacks = generalAttacks[KING][kingSquare];
  // Castlings are not captures and matter only to the stages that read the records, so they are
  // skipped when nothing is recorded.
  if (recordSets && (position->castlingRights & castlingMaskOfColour[color]) != 0) {
    attacks |= getCastlingTargets(color, position->castlingRights, position->allPieces);
  }
  attacks = withoutHashMove(picker, kingSquare, attacks);
  if (recordSets) recordTargets(picker, kingSquare, attacks);
  if ((attacks & enemies) != 0) addCapturesFrom(picker, position, kingSquare, attacks & enemies);
}

// Appends the pawns' push sets to the records (pawns on the seventh rank
// promote in the capture stage).
void recordPawnPushes(MovePicker* picker) {
  const Position* position = picker->position;
  const int color = position->activeColor;
  Bitboard pawns = position->piecesOfType[PAWN + color] & ~seventhRank[color];
  int square;
  while ((square = popHighestSquare(&pawns)) >= 0) {
    const Bitboard pushes = getPawnPushTargets(color, square, position->allPieces);
    if (pushes != 0) recordTargets(picker, square, withoutHashMove(picker, square, pushes));
  }
}

// Whether the move's exchange value is negative.
bool losesMaterial(Position* position, Move move) { return seeMove(position, move) < 0; }

// The queen has to stay first: loops that treat it apart start at index 1 for the other three.
constexpr int promotionPieces[4] = {QUEEN, ROOK, BISHOP, KNIGHT};

}  // namespace

// Inserts by a linear scan and expects the list to be in falling order already. The sentinel
// occupies the slot behind the last entry, so the array needs that slot even before the new move
// is counted. Equal values go behind the existing ones.
void addCapturesFrom(MovePicker* picker, const Position* position, int from, Bitboard targets) {
  Move* moves = picker->moves;
  int to;
  while ((to = popHighestSquare(&targets)) >= 0) {
    const int value = captureValue(position, from, to);
    // A sentinel one below the new value behind the last entry ends the scan.
    moves[picker->numberOfMoves] = getPackedMoveWithValue(0, 0, 0, value - 1);
    int index = 0;
    while (getSignedMoveValue(moves[index]) >= value) index++;
    insertMoveAt(picker, index, getPackedMoveWithValue(from, to, 0, value));
  }
}

// The queen promotion goes into the sorted main list; rook, bishop and knight are appended to the
// bad moves in generation order, whatever their values. The targets may be captures or the square
// in front.
void addPromotions(MovePicker* picker, int from, Bitboard targets) {
  const std::int32_t* board = picker->position->board;
  int to;
  while ((to = popHighestSquare(&targets)) >= 0) {
    insertSorted(picker, getPackedMoveWithValue(from, to, QUEEN, getCaptureSortValue(board, to, QUEEN)));
    for (int k = 1; k < 4; k++) {
      const int piece = promotionPieces[k];
      picker->badMoves[picker->numberOfBadMoves++] =
          getPackedMoveWithValue(from, to, piece, getCaptureSortValue(board, to, piece));
    }
  }
}

void generateCaptures(MovePicker* picker) { generateCaptureMoves(picker, true); }

// Leaves the target records untouched, so the stages that read them need generateCaptures before
// them.
void generateQuiescenceCaptures(MovePicker* picker) { generateCaptureMoves(picker, false); }

// The pieces of the colour that can move to an empty square. Pawns count only by pushing, as a
// diagonal step would need something to capture. The king is included, so a caller blocking a
// check has to mask it out, and pins are ignored.
Bitboard getBlockingPieces(const Position* position, int square, int color) {
  const Bitboard occupancy = position->allPieces;
  const Bitboard diagonalSliders =
      position->piecesOfType[BISHOP + color] | position->piecesOfType[QUEEN + color];
  // getPawnOriginSquare is empty for a square no pawn of the colour can push to.
  return (generalAttacks[KING][square] & squareBit[position->kingSquare[color]]) |
         (getRookMoves(square, occupancy) & getRooksAndQueens(position, color)) |
         (getBishopMoves(square, occupancy) & diagonalSliders) |
         (generalAttacks[KNIGHT][square] & position->piecesOfType[KNIGHT + color]) |
         (getPawnOriginSquare(color, square, occupancy) & position->piecesOfType[PAWN + color]);
}

// Lists the answers to a check: king moves, captures of a single checker and blocks on its line.
// King moves are fully tested against attacks, but the other pieces may be pinned, so their moves
// still need a legality test. Unlike the other generators it keeps the hash move, appends without
// order and sorts at the end.
void generateEvasions(MovePicker* picker) {
  Position* position = picker->position;
  const std::int32_t* board = position->board;
  const int color = position->activeColor;
  const int other = opponent(color);
  const int kingSquare = position->kingSquare[color];
  const Bitboard occupancy = position->allPieces;

  picker->nextMove = 0;
  picker->numberOfMoves = 0;
  picker->numberOfBadMoves = 0;

  // King moves, tested with the king off the board so that it cannot step
  // back along the line of a checking slider.
  const Bitboard occupancyWithoutKing = occupancy & squareClearMask[kingSquare];
  Bitboard targets = generalAttacks[KING][kingSquare] & ~position->piecesOfColor[color];
  int square;
  while ((square = popHighestSquare(&targets)) >= 0) {
    // This also rejects captures of protected pieces, since the protector counts as an attacker of
    // the square.
    if (getAttackersOfSquare(position, square, other, occupancyWithoutKing) != 0) continue;
    const Move move = getPackedFromTo(kingSquare, square);
    const int value =
        board[square] == NO_PIECE ? quietMoveValue(picker, move) : captureValue(position, kingSquare, square);
    appendMove(picker, getPackedMoveWithValue(kingSquare, square, 0, value));
  }

  const Bitboard checkers = getAttackersOfSquare(position, kingSquare, other, occupancy);
  // Exactly one checker. Against a double check no single capture or block helps, so only the king
  // moves remain.
  if (checkers != 0 && (checkers & (checkers - 1)) == 0) {
    Bitboard rest = checkers;
    const int checkerSquare = popHighestSquare(&rest);
    const int checker = board[checkerSquare];

    // The king's own captures were already generated and tested above.
    Bitboard capturers =
        getAttackersOfSquare(position, checkerSquare, color, occupancy) & squareClearMask[kingSquare];
    while ((square = popHighestSquare(&capturers)) >= 0) {
      if (pieceType(board[square]) == PAWN && (squareBit[square] & seventhRank[color]) != 0) {
        for (const int piece : promotionPieces) {
          appendMove(picker, getPackedMoveWithValue(square, checkerSquare, piece,
                                                    getCaptureSortValue(board, checkerSquare, piece)));
        }
        continue;
      }
      int value = captureValue(position, square, checkerSquare);
      // A piece worth no more than the checker cannot lose material by taking it, so the exchange
      // is worked out only for dearer capturers.
      if (pieceValue[board[square]] > pieceValue[checker] &&
          losesMaterial(position, getPackedFromTo(square, checkerSquare))) {
        value += LOSING_EVASION_MALUS;
      }
      appendMove(picker, getPackedMoveWithValue(square, checkerSquare, 0, value));
    }

    const int enPassantSquare = position->enPassantSquare;
    const int checkerType = pieceType(checker);
    if (enPassantSquare != NO_SQUARE && checkerType == PAWN) {
      // When a pawn gives check right after a double step, it is that pawn, so taking it en
      // passant removes the checker. The capturers are found by looking from the target as an
      // enemy pawn would: from d6 a Black pawn attacks c5 and e5, the squares from which White can
      // take there.
      Bitboard pawns = generalAttacks[PAWN + other][enPassantSquare] & position->piecesOfType[PAWN + color];
      while ((square = popHighestSquare(&pawns)) >= 0) {
        appendMove(picker, getPackedMoveWithValue(square, enPassantSquare, 0, pieceValue[PAWN + color]));
      }
    } else if (checkerType == ROOK || checkerType == BISHOP || checkerType == QUEEN) {
      // Empty when the slider stands next to the king, so no blocks arise. Knight and pawn checks
      // cannot be blocked and do not come here.
      Bitboard between = squaresBetween[checkerSquare][kingSquare];
      int block;
      while ((block = popHighestSquare(&between)) >= 0) {
        Bitboard blockers = getBlockingPieces(position, block, color) & squareClearMask[kingSquare];
        while ((square = popHighestSquare(&blockers)) >= 0) {
          // Only pushes reach a blocking square, so a pawn from the seventh rank promotes there
          // without a capture and needs all four pieces.
          if (pieceType(board[square]) == PAWN && (squareBit[square] & seventhRank[color]) != 0) {
            const Move queening = getPackedMove(square, block, QUEEN);
            const int queenValue =
                losesMaterial(position, queening) ? LOSING_EVASION_MALUS : promotionOrderBase[QUEEN];
            appendMove(picker, getPackedMoveWithValue(square, block, QUEEN, queenValue));
            for (int k = 1; k < 4; k++) {
              const int piece = promotionPieces[k];
              appendMove(picker, getPackedMoveWithValue(square, block, piece, promotionOrderBase[piece]));
            }
            continue;
          }
          const Move move = getPackedFromTo(square, block);
          // A block that loses material skips the history value. As the square is empty,
          // captureValue then differs only by the blocker's rank, and lower-ranked blockers come
          // first among them.
          const int value = losesMaterial(position, move)
                                ? captureValue(position, square, block) + LOSING_EVASION_MALUS
                                : quietMoveValue(picker, move);
          appendMove(picker, getPackedMoveWithValue(square, block, 0, value));
        }
      }
    }
  }

  // The hash move gets its value before the sort. With a single move there is nothing to order.
  if (picker->hashMove != NO_MOVE && picker->numberOfMoves > 1) {
    for (int i = 0; i < picker->numberOfMoves; i++) {
      if (movesAreEqual(picker->moves[i], picker->hashMove)) {
        setMoveValue(&picker->moves[i], HASH_EVASION_VALUE);
        break;
      }
    }
  }
  sortMoveList(picker);
}

// Needs the records of generateCaptures and adds the pawn pushes to them. It restarts the main
// list but leaves numberOfBadMoves alone, so the moves set aside by the capture stage survive.
void generateQuietMoves(MovePicker* picker) {
  const Position* position = picker->position;
  recordPawnPushes(picker);
  picker->nextMove = 0;
  picker->numberOfMoves = 0;

  for (int r = 0; r < picker->numberOfPieceTargets; r++) {
    const int from = picker->pieceTargets[r].square;
    const Bitboard targets =
        withoutUsedKillers(picker, from, picker->pieceTargets[r].targets & ~position->allPieces);
    // Chunk by chunk upwards, each chunk from its highest square down (the
    // order of getSquaresOfSet, without its buffer).
    for (int chunk = 0; chunk < 64; chunk += 16) {
      // With targets a1 (0), c3 (18) and d3 (19) the first chunk gives 0, the second has bits 2
      // and 3 set and gives 19, then 18. The order matters because equal values keep it in the
      // sorted list.
      unsigned word = static_cast<unsigned>((targets >> chunk) & 0xffff);
      while (word != 0) {
        // The index of the highest set bit: a word of 0b1100 has 28 leading zeros, giving 3. The
        // loop condition keeps zero out.
        const int bit = 31 - std::countl_zero(word);
        word ^= 1u << bit;
        const int to = chunk + bit;
        const Move move = getPackedFromTo(from, to);
        insertSorted(picker, getPackedMoveWithValue(from, to, 0, quietMoveValue(picker, move)));
      }
    }
  }
}

// Picks the checking moves out of the recorded targets, so it too has to follow generateCaptures.
// A nonzero ownPiecesFilter bars only own pieces and so admits officer and king captures; zero
// admits moves to empty squares only. Pawns contribute pushes alone, as their captures are not
// recorded.
void generateChecks(MovePicker* picker, int ownPiecesFilter) {
  const Position* position = picker->position;
  const std::int32_t* board = position->board;
  const int color = position->activeColor;
  const int other = opponent(color);
  const Bitboard occupancy = position->allPieces;
  recordPawnPushes(picker);
  picker->nextMove = 0;
  picker->numberOfMoves = 0;

  const int enemyKing = position->kingSquare[other];
  const Bitboard rookLines = getRookMoves(enemyKing, occupancy);
  const Bitboard bishopLines = getBishopMoves(enemyKing, occupancy);
  // Squares from which an own pawn attacks the enemy king, found by letting a pawn of the king's
  // colour attack from the king's square.
  const Bitboard pawnChecks = generalAttacks[PAWN + other][enemyKing];
  const Bitboard allowed = ownPiecesFilter != 0 ? ~position->piecesOfColor[color] : ~occupancy;

  for (int r = 0; r < picker->numberOfPieceTargets; r++) {
    const int from = picker->pieceTargets[r].square;
    const int type = pieceType(board[from]);
    const Bitboard targets = picker->pieceTargets[r].targets & allowed;
    Bitboard checks = 0;
    bool discovers = false;

    // A piece in front of its own slider discovers check by leaving the line.
    Bitboard behind = 0;
    int slider = NO_PIECE;
    if ((rookLines & squareBit[from]) != 0) {
      // The piece is the first one seen from the king. Crossing the squares beyond it with its own
      // line moves and the occupancy leaves just the next piece on that line, or nothing.
      behind = squaresBehind[from][enemyKing] & getRookMoves(from, occupancy) & occupancy;
      slider = ROOK;
    } else if ((bishopLines & squareBit[from]) != 0) {
      behind = squaresBehind[from][enemyKing] & getBishopMoves(from, occupancy) & occupancy;
      slider = BISHOP;
    }
    if (behind != 0) {
      const int sliderSquare = popHighestSquare(&behind);
      const int piece = board[sliderSquare];
      if (piece == slider + color || piece == QUEEN + color) {
        // Every target off the line opens it and gives check, whatever the piece attacks from
        // there. Targets still between king and slider keep it closed and are left out.
        checks = targets & ~squaresBetween[enemyKing][sliderSquare];
        discovers = true;
      }
    }
    if (!discovers) {
      switch (type) {
        case ROOK: checks = targets & rookLines; break;
        case BISHOP: checks = targets & bishopLines; break;
        // A queen checks from any square on an open line to the king, whichever way it got there.
        case QUEEN: checks = targets & (rookLines | bishopLines); break;
        case KNIGHT: checks = targets & generalAttacks[KNIGHT][enemyKing]; break;
        case PAWN: checks = targets & pawnChecks; break;
        default: break;
      }
    }
    if (type == KING) {
      // Castling checks through the rook on the square the king passes.
      Bitboard castlings = targets & ~generalAttacks[KING][from];
      // The king has left its origin by the time the rook checks, so the rook may look across that
      // square along the rank.
      const Bitboard withoutKing = occupancy & squareClearMask[from];
      int target;
      while ((target = popHighestSquare(&castlings)) >= 0) {
        if ((getRookMoves((from + target) / 2, withoutKing) & squareBit[enemyKing]) != 0) {
          checks |= squareBit[target];
        }
      }
    }
    if (checks == 0) continue;
    checks = withoutUsedKillers(picker, from, withoutHashMove(picker, from, checks));
    int to;
    while ((to = popHighestSquare(&checks)) >= 0) {
      const Move move = getPackedFromTo(from, to);
      // Captures admitted by the filter are ordered by history value here too, not by
      // captureValue.
      insertSorted(picker, getPackedMoveWithValue(from, to, 0, quietMoveValue(picker, move)));
    }
  }
}

// Works straight from the pawn set and needs no target records. Rank index 5 is White's sixth rank
// and 2 is Black's, one step short of the seventh. Used killers are not filtered out here, only
// the hash move is.
void generatePawnPushesToSeventh(MovePicker* picker) {
  const Position* position = picker->position;
  const int color = position->activeColor;
  picker->nextMove = 0;
  picker->numberOfMoves = 0;
  Bitboard pawns = position->piecesOfType[PAWN + color] & rankMask[color == WHITE ? 5 : 2];
  int square;
  while ((square = popHighestSquare(&pawns)) >= 0) {
    const int front = squareInFront(color, square);
    if ((position->allPieces & squareBit[front]) != 0) continue;
    const Move move = getPackedFromTo(square, front);
    if (movesAreEqual(move, picker->hashMove)) continue;
    insertSorted(picker, getPackedMoveWithValue(square, front, 0, quietMoveValue(picker, move)));
  }
}
