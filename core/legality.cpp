/*
 * Tests moves and king safety on a const position, mostly with attack tables and line masks.
 * moveIsPseudoLegal rebuilds the moving piece's target set; moveIsLegal runs that test first, then
 * plays the move on a scratch copy and asks passiveKingIsSafe about the king of the side that
 * moved. getPinnedPieces and moveGivesCheck reason about lines through a king instead:
 * squaresBetween gives the squares separating two squares, squaresBehind those beyond the first as
 * seen from the second. moveGivesCheck takes pseudo-legality for granted and does not test it.
 */
#include "core/legality.h"

#include "core/bitboard.h"
#include "core/makemove.h"
#include "core/searchcontext.h"

namespace {

inline bool squareIsAttacked(const Position* position, int square, int attacker) {
  return getAttackersOfSquare(position, square, attacker, position->allPieces) != 0;
}

inline Bitboard getBishopsAndQueens(const Position* position, int color) {
  return position->piecesOfType[BISHOP + color] | position->piecesOfType[QUEEN + color];
}

// The sliders of `color` that move along the line joining a and b: rooks and
// queens on a rank or file, bishops and queens on a diagonal.
inline Bitboard getSlidersOfLine(const Position* position, int color, int a, int b) {
  return file(a) == file(b) || rank(a) == rank(b) ? getRooksAndQueens(position, color)
                                                  : getBishopsAndQueens(position, color);
}

// Clearing the lowest bit leaves nothing when there was only one: 0b1000 & 0b0111 is 0, but 0b1010
// & 0b1001 is 0b1000. The empty set would also give 0, so it is ruled out first.
inline bool holdsOneSquare(Bitboard set) { return set != 0 && (set & (set - 1)) == 0; }

}  // namespace

int moveIsPseudoLegal(const Position* position, Move move) {
  const int from = getFromSquare(move);
  const int to = getToSquare(move);
  const int piece = position->board[from];
  const int color = position->activeColor;
  if (piece == NO_PIECE || pieceColor(piece) != color) return 0;

  const int type = pieceType(piece);
  const int newPiece = getNewPiece(move);
  // A pawn on its seventh rank has to name one of the four promotion pieces, and every other move
  // has to name none.
  if (type == PAWN && (squareBit[from] & seventhRank[color]) != 0) {
    if (newPiece != QUEEN && newPiece != ROOK && newPiece != BISHOP && newPiece != KNIGHT) return 0;
  } else if (newPiece != NO_PIECE) {
    return 0;
  }

  const Bitboard occupancy = position->allPieces;
  Bitboard targets = 0;
  switch (type) {
    case KING:
      targets = getKingMoves(from);
      break;
    case ROOK:
      targets = getRookMoves(from, occupancy);
      break;
    case BISHOP:
      targets = getBishopMoves(from, occupancy);
      break;
    case QUEEN:
      targets = getQueenMoves(from, occupancy);
      break;
    case KNIGHT:
      targets = getKnightMoves(from);
      break;
    case PAWN: {
      const Bitboard withEnPassant =
          position->enPassantSquare != NO_SQUARE ? occupancy | squareBit[position->enPassantSquare] : occupancy;
      // Counting the en passant square as occupied lets the pawn's attack table hit it. It cannot
      // block a push: with the square on d6 the pawn that just advanced stands on d5, where a
      // White pawn would have to be to push there. Attacks on own pieces drop out at the mask
      // after the switch.
      targets = generalAttacks[piece][from] & withEnPassant;
      const int step = color == WHITE ? 8 : -8;
      const int single = from + step;
      if ((withEnPassant & squareBit[single]) == 0) {
        targets |= squareBit[single];
        const int startRank = color == WHITE ? 1 : 6;
        if (rank(from) == startRank && (withEnPassant & squareBit[single + step]) == 0) {
          targets |= squareBit[single + step];
        }
      }
      break;
    }
    default:
      return 0;
  }
  targets &= ~position->piecesOfColor[color];

  // Only rights and occupancy are passed on, so castling out of or through check still counts as
  // pseudo-legal; moveIsLegal rejects it through the result of makeMove.
  if (type == KING && (position->castlingRights & castlingMaskOfColour[color]) != 0) {
    targets |= getCastlingTargets(color, position->castlingRights, occupancy);
  }
  return (targets & squareBit[to]) != 0 ? 1 : 0;
}

int moveIsLegal(const Position* position, Move move) {
  if (moveIsPseudoLegal(position, move) == 0) return 0;
  // A scratch context: only the fields that make and unmake use are set.
  SearchContext context;
  context.ply = 0;
  context.position = *position;
  context.rootPosition = *position;
  const int castlingThroughCheck = makeMove(&context, move);
  // The castling result covers the king's origin and the square it crosses. Its destination, like
  // the king's square after any other move, is tested by passiveKingIsSafe, which fits here
  // because makeMove has already passed the turn.
  const int legal = castlingThroughCheck == 0 && passiveKingIsSafe(&context.position) != 0 ? 1 : 0;
  unmakeLastMove(&context);
  return legal;
}

int passiveKingIsSafe(const Position* position) {
  const int mover = 1 - position->activeColor;
  return squareIsAttacked(position, position->kingSquare[mover], position->activeColor) ? 0 : 1;
}

int activeKingIsSafe(const Position* position) {
  const int color = position->activeColor;
  return squareIsAttacked(position, position->kingSquare[color], 1 - color) ? 0 : 1;
}

// Candidates come from empty-board attacks, so sliders with pieces in the way are included. A pin
// needs exactly one piece of the king's side between and none of the slider's: king e1, rook e8
// and a lone knight on e4 give a pin, a further pawn on e5 ends it.
Bitboard getPinnedPieces(const Position* position, int color) {
  const int other = 1 - color;
  const int king = position->kingSquare[other];
  Bitboard candidates = (getRooksAndQueens(position, color) & generalAttacks[ROOK][king]) |
                        (getBishopsAndQueens(position, color) & generalAttacks[BISHOP][king]);
  Bitboard pinned = 0;
  while (candidates != 0) {
    const int slider = popHighestSquare(&candidates);
    const Bitboard between = squaresBetween[king][slider];
    const Bitboard blockers = between & position->piecesOfColor[other];
    if ((between & position->piecesOfColor[color]) == 0 && holdsOneSquare(blockers)) pinned |= blockers;
  }
  return pinned;
}

// Tests the discovered check first, since it is possible for every piece type, then the direct
// check of the piece as it stands on its target square.
int moveGivesCheck(const Position* position, Move move) {
  const int color = position->activeColor;
  const int king = position->kingSquare[1 - color];
  const int from = getFromSquare(move);
  const int to = getToSquare(move);
  const int piece = position->board[from];
  const Bitboard occupancy = position->allPieces;

  // Discovered check: the piece leaves the line between one of our sliders
  // and the enemy king.
  if ((generalAttacks[QUEEN][king] & squareBit[from]) != 0 && (squaresBetween[king][from] & occupancy) == 0 &&
      ((squaresBetween[king][from] | squaresBehind[from][king]) & squareBit[to]) == 0) {
    Bitboard sliders = getSlidersOfLine(position, color, king, from) & squaresBehind[from][king];
    while (sliders != 0) {
      const int slider = popHighestSquare(&sliders);
      // The moving piece must be the only one between slider and king; a second blocker keeps the
      // line closed.
      if ((squaresBetween[slider][king] & occupancy) == squareBit[from]) return 1;
    }
  }

  const int type = pieceType(piece);
  switch (type) {
    case ROOK:
    case BISHOP:
    case QUEEN:
      if ((generalAttacks[type][to] & squareBit[king]) == 0) return 0;
      // The occupancy before the move will do: if the origin lay between target and king, the
      // slider would already have attacked the king.
      return (squaresBetween[to][king] & occupancy) == 0 ? 1 : 0;
    case KNIGHT:
      return (getKnightMoves(to) & squareBit[king]) != 0 ? 1 : 0;
    case PAWN: {
      const int newPiece = getNewPiece(move);
      if (newPiece == KNIGHT) return (getKnightMoves(to) & squareBit[king]) != 0 ? 1 : 0;
      if (newPiece != NO_PIECE) {
        if ((generalAttacks[newPiece][to] & squareBit[king]) == 0) return 0;
        // The pawn's origin is cleared because the new piece may look back through it: after
        // e7-e8=Q a king on e5 is in check along the file that the pawn itself blocked.
        return (squaresBetween[to][king] & occupancy & squareClearMask[from]) == 0 ? 1 : 0;
      }
      if ((generalAttacks[piece][to] & squareBit[king]) != 0) return 1;
      if (to != position->enPassantSquare) return 0;
      // En passant: the captured pawn may have shielded the king.
      const int victim = getSquare(file(to), rank(from));
      if ((generalAttacks[QUEEN][king] & squareBit[victim]) == 0 || (squaresBetween[victim][king] & occupancy) != 0) {
        return 0;
      }
      // The board after the capture: both pawns gone from their squares and the capturing one on
      // its target. For e5xd6 with the king on a8 and a bishop on g2, removing d5 opens the
      // diagonal. With the king on d8 and a rook on d1, the pawn now on d6 closes the file again.
      const Bitboard after = (occupancy & squareClearMask[victim] & squareClearMask[from]) | squareBit[to];
      Bitboard sliders = getSlidersOfLine(position, color, king, victim) & squaresBehind[victim][king];
      while (sliders != 0) {
        const int slider = popHighestSquare(&sliders);
        if ((squaresBetween[slider][king] & after) == 0) return 1;
      }
      return 0;
    }
    case KING: {
      if (fileDistance[from][to] != 2) return 0;
      // A king gives no direct check, but castling can through its rook, which lands midway: e1
      // (4) and g1 (6) give f1 (5). The king's origin is cleared because the rook may check along
      // the rank across it.
      const int rookTarget = (from + to) / 2;
      if ((generalAttacks[ROOK][rookTarget] & squareBit[king]) == 0) return 0;
      return (squaresBetween[rookTarget][king] & occupancy & squareClearMask[from]) == 0 ? 1 : 0;
    }
    default:
      return 0;
  }
}
