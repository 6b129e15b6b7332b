/*
 * Plays moves on the context's position and takes them back in last-in, first-out order. Each move
 * writes its undo data to the PlyInfo of the current ply and advances the ply; unmakeLastMove
 * steps back and reads the same entry. Colour sets, keys, castling rights and the piece-square
 * balance are restored from saved copies, while the board, type sets, counts, signature and phase
 * are reversed step by step. makeWhiteMove, makeBlackMove and makeMoveFast rely on savePlyState
 * having filled the entry at this ply; makeMove fills it itself.
 */
#include "core/makemove.h"

#include "core/bitboard.h"
#include "core/position.h"
#include "data/zobristkeys.h"

namespace {

// The piece-square balance counts White's table values plus and Black's
// minus. It is a packed pair of 16-bit halves summed modulo 2^32 like every
// packed value, so the arithmetic goes through unsigned numbers.
// addTableValue<Color>: a piece of Color appears on the square.
template <int Color>
inline void addTableValue(Position* position, int code, int square) {
  const auto table = static_cast<std::uint32_t>(pieceSquareTable[code][square]);
  auto balance = static_cast<std::uint32_t>(position->pieceSquareBalance);
  balance = Color == WHITE ? balance + table : balance - table;
  position->pieceSquareBalance = static_cast<std::int32_t>(balance);
}

// removeTableValue<Color>: a piece of Color leaves the square.
template <int Color>
inline void removeTableValue(Position* position, int code, int square) {
  // Taking away a White value is the same subtraction as adding a Black one, so the colour is
  // flipped while the code still selects the piece's own table.
  addTableValue<1 - Color>(position, code, square);
}

// Pawns do not pass through here: the callers track them in numberOfPawns alone. The phase has to
// change before the weight is looked up from it.
inline void addMaterial(Position* position, int code) {
  position->materialSignature += static_cast<std::uint32_t>(materialIncrement[code]);
  position->phase += phaseWeight[code];
  position->endgameWeight = endgameWeightOfPhase[position->phase];
}

inline void removeMaterial(Position* position, int code) {
  position->materialSignature -= static_cast<std::uint32_t>(materialIncrement[code]);
  position->phase -= phaseWeight[code];
  position->endgameWeight = endgameWeightOfPhase[position->phase];
}

// Whether side `color` attacks the square, for the given occupancy.
inline bool squareIsAttackedBy(const Position* position, int square, int color, Bitboard occupancy) {
  return getAttackersOfSquare(position, square, color, occupancy) != 0;
}

// Plays a move of Color. With SaveState the node-constant undo fields are
// written here too (the self-contained make), otherwise savePlyState has
// stored them already.
template <int Color, bool SaveState>
int playMove(SearchContext* context, Move move) {
  // Colour is a compile-time parameter and must equal the side to move; nothing here checks it.
  constexpr int Opponent = 1 - Color;
  Position* position = &context->position;
  const int ply = context->ply;
  PlyInfo* info = &context->plyInfo[ply];

  context->ply = ply + 1;
  info->hashValue = position->hashValue;
  // The key before the move is stored POSITION_HISTORY_SIZE entries in, so the slots below that
  // offset are not overwritten by moves made at ply 0 or later.
  context->hashValueHistory[POSITION_HISTORY_SIZE + ply] = position->hashValue;
  info->currentMove = move;
  info->pieceSquareBalance = position->pieceSquareBalance;
  if constexpr (SaveState) {
    // These two are saved ahead of the null-move exit; the en passant square is cleared a few
    // lines below and would be lost otherwise.
    info->enPassantSquare = position->enPassantSquare;
    info->pawnHashValue = position->pawnHashValue;
  }

  // Inverting all bits marks the change of side. Two inversions cancel out, and XOR updates give
  // the same key whether they come before or after it.
  position->hashValue = ~position->hashValue;
  if (position->enPassantSquare != NO_SQUARE) {
    // Row 0 of the keys serves both the en passant squares and, further down, the castling rights
    // values.
    position->hashValue ^= zobristKeys[0][position->enPassantSquare];
  }
  position->enPassantSquare = NO_SQUARE;
  position->activeColor = Opponent;

  const int from = getFromSquare(move);
  const int to = getToSquare(move);
  // The null move: the side to move passes and captures nothing, so nothing
  // can be taken back after it.
  if (from == to) {
    info->captured = NO_PIECE;
    return 0;
  }

  if constexpr (SaveState) {
    info->kingSquare = position->kingSquare[Color];
    info->castlingRights = position->castlingRights;
    info->halfMoveClock = position->halfMoveClock;
    info->allPieces = position->allPieces;
    info->whitePieces = position->piecesOfColor[WHITE];
    info->blackPieces = position->piecesOfColor[BLACK];
  }

  const int piece = position->board[from];
  const int victim = position->board[to];
  info->captured = victim;

  position->piecesOfColor[Color] = (position->piecesOfColor[Color] & squareClearMask[from]) | squareBit[to];
  // The target square is not added to the type set yet. That waits until the end, when board[to]
  // tells whether the pawn or its promotion piece stands there.
  position->piecesOfType[piece] &= squareClearMask[from];
  position->hashValue ^= zobristKeys[piece][to] ^ zobristKeys[piece][from];

  // Both squares count: a rook going from h1 to h8 with a capture can end a right of its own side
  // and one of the opponent's. The old rights are read from the undo entry, so that has to be
  // filled by now.
  position->castlingRights &= castlingMaskOfSquare[from] & castlingMaskOfSquare[to];
  if (position->castlingRights != info->castlingRights) {
    position->hashValue ^= zobristKeys[0][info->castlingRights] ^ zobristKeys[0][position->castlingRights];
  }

  // Counted up for every move first; a capture or pawn move sets it back to 0 below.
  position->halfMoveClock++;
  position->board[to] = piece;
  position->board[from] = NO_PIECE;
  addTableValue<Color>(position, piece, to);
  removeTableValue<Color>(position, piece, from);

  if (victim != NO_PIECE) {
    position->halfMoveClock = 0;
    position->piecesOfColor[Opponent] &= squareClearMask[to];
    position->piecesOfType[victim] &= squareClearMask[to];
    position->numberOfPieces[Opponent]--;
    // A captured pawn changes the pawn count and pawn key, any other piece the signature and
    // phase. unmakeLastMove makes the same split in reverse.
    if (pieceType(victim) == PAWN) {
      position->numberOfPawns[Opponent]--;
      position->pawnHashValue ^= zobristKeys[victim][to];
    } else {
      removeMaterial(position, victim);
    }
    position->hashValue ^= zobristKeys[victim][to];
    removeTableValue<Opponent>(position, victim, to);
  }

  int result = 0;
  if (pieceType(piece) == PAWN) {
    position->halfMoveClock = 0;
    position->pawnHashValue ^= zobristKeys[piece][from] ^ zobristKeys[piece][to];
    // Only a double step covers two squares. The en passant square is the midpoint: e2 (12) and e4
    // (28) give e3 (20). It is set whether or not an enemy pawn can use it.
    if (distance[from][to] == 2) {
      position->enPassantSquare = (from + to) / 2;
      position->hashValue ^= zobristKeys[0][position->enPassantSquare];
    } else if (to == info->enPassantSquare) {
      const int square = getSquare(file(to), rank(from));
      const int pawn = position->board[square];
      position->hashValue ^= zobristKeys[pawn][square];
      position->pawnHashValue ^= zobristKeys[pawn][square];
      removeTableValue<Opponent>(position, pawn, square);
      position->piecesOfColor[Opponent] &= squareClearMask[square];
      position->piecesOfType[pawn] &= squareClearMask[square];
      info->restoredSquare = square;
      info->restoredPiece = pawn;
      position->board[square] = NO_PIECE;
      position->numberOfPieces[Opponent]--;
      position->numberOfPawns[Opponent]--;
    } else if (getNewPiece(move) != NO_PIECE) {
      // The pawn has already been moved to the target in keys and table values, so here it is
      // exchanged for the new piece on that square. The number of pieces stays the same; only the
      // pawn count drops and material is added.
      const int newPiece = getNewPiece(move) | Color;
      info->restoredSquare = from;
      info->restoredPiece = piece;
      position->board[to] = newPiece;
      position->numberOfPawns[Color]--;
      addMaterial(position, newPiece);
      position->hashValue ^= zobristKeys[piece][to] ^ zobristKeys[newPiece][to];
      position->pawnHashValue ^= zobristKeys[piece][to];
      addTableValue<Color>(position, newPiece, to);
      removeTableValue<Color>(position, piece, to);
      position->piecesOfType[newPiece] |= squareBit[to];
    }
  } else if (pieceType(piece) == KING) {
    position->kingSquare[Color] = to;
    // A king step of two squares is a castling. The rook lands on the midpoint, so for g1 that is
    // f1.
    if (distance[from][to] == 2) {
      const int rookOrigin = castlingRookSquare[to];
      const int rookTarget = (from + to) / 2;
      const int rook = position->board[rookOrigin];
      info->restoredSquare = rookOrigin;
      info->rookTargetSquare = rookTarget;
      info->restoredPiece = rook;
      info->rookTargetPiece = position->board[rookTarget];
      position->board[rookOrigin] = NO_PIECE;
      position->board[rookTarget] = rook;
      position->piecesOfColor[Color] =
          (position->piecesOfColor[Color] & squareClearMask[rookOrigin]) | squareBit[rookTarget];
      position->piecesOfType[rook] =
          (position->piecesOfType[rook] & squareClearMask[rookOrigin]) | squareBit[rookTarget];
      position->halfMoveClock = 0;
      position->hashValue ^= zobristKeys[rook][rookOrigin] ^ zobristKeys[rook][rookTarget];
      addTableValue<Color>(position, rook, rookTarget);
      removeTableValue<Color>(position, rook, rookOrigin);
      // allPieces still holds the occupancy before the move here.
      if (squareIsAttackedBy(position, from, Opponent, position->allPieces) ||
          squareIsAttackedBy(position, rookTarget, Opponent, position->allPieces)) {
        // Origin attacked means castling out of check, rook target attacked means castling through
        // it. The move is still completed, so a caller that gets 1 has to take it back. The king's
        // destination is not tested here.
        result = 1;
      }
    }
  }

  position->piecesOfType[position->board[to]] |= squareBit[to];
  position->allPieces = position->piecesOfColor[WHITE] | position->piecesOfColor[BLACK];
  return result;
}

}  // namespace

// Writes the same eight fields that playMove writes itself when SaveState is set; the two lists
// must stay in step. It has to run at the node's own ply, before a move advances it, and stays
// valid for the node's later moves because each one is taken back in between.
void savePlyState(SearchContext* context) {
  const Position* position = &context->position;
  PlyInfo* info = &context->plyInfo[context->ply];
  info->enPassantSquare = position->enPassantSquare;
  info->kingSquare = position->kingSquare[position->activeColor];
  info->castlingRights = position->castlingRights;
  info->halfMoveClock = position->halfMoveClock;
  info->allPieces = position->allPieces;
  info->whitePieces = position->piecesOfColor[WHITE];
  info->blackPieces = position->piecesOfColor[BLACK];
  info->pawnHashValue = position->pawnHashValue;
}

int makeWhiteMove(SearchContext* context, Move move) { return playMove<WHITE, false>(context, move); }

int makeBlackMove(SearchContext* context, Move move) { return playMove<BLACK, false>(context, move); }

int makeMoveFast(SearchContext* context, Move move) {
  return context->position.activeColor == BLACK ? makeBlackMove(context, move) : makeWhiteMove(context, move);
}

int makeMove(SearchContext* context, Move move) {
  return context->position.activeColor == BLACK ? playMove<BLACK, true>(context, move)
                                                : playMove<WHITE, true>(context, move);
}

// Works out the kind of move from the undo entry and the board, so the position must be exactly as
// the matching make left it. The side that moved is the one not to move now.
void unmakeLastMove(SearchContext* context) {
  Position* position = &context->position;
  const int color = 1 - position->activeColor;
  const int other = 1 - color;
  context->ply--;
  const PlyInfo* info = &context->plyInfo[context->ply];
  const Move move = info->currentMove;
  position->activeColor = color;
  position->enPassantSquare = info->enPassantSquare;
  position->hashValue = info->hashValue;

  const int from = getFromSquare(move);
  const int to = getToSquare(move);
  // A null move changed nothing beyond turn, en passant square and key, which are restored by now.
  if (from == to) return;

  position->pawnHashValue = info->pawnHashValue;
  // Read before board[to] is overwritten. After a promotion this is the new piece, which therefore
  // leaves its own type set here and stands on the origin only until the next block.
  const int piece = position->board[to];
  position->piecesOfType[piece] &= squareClearMask[to];
  position->kingSquare[color] = info->kingSquare;
  position->board[from] = piece;
  position->board[to] = info->captured;

  if (getNewPiece(move) != NO_PIECE) {
    position->numberOfPawns[color]++;
    removeMaterial(position, piece);
    // For a promotion restoredSquare is the origin and restoredPiece the pawn, so this replaces
    // the promoted piece.
    position->board[info->restoredSquare] = info->restoredPiece;
  }

  // Read again after the promotion block, so that the pawn and not the promoted piece returns to
  // its type set.
  const int moved = position->board[from];
  position->piecesOfType[moved] |= squareBit[from];
  position->halfMoveClock = info->halfMoveClock;
  position->castlingRights = info->castlingRights;
  position->piecesOfColor[WHITE] = info->whitePieces;
  position->piecesOfColor[BLACK] = info->blackPieces;
  position->allPieces = info->allPieces;
  position->pieceSquareBalance = info->pieceSquareBalance;

  if (info->captured != NO_PIECE) {
    position->piecesOfType[info->captured] |= squareBit[to];
    position->numberOfPieces[other]++;
    if (pieceType(info->captured) == PAWN) {
      position->numberOfPawns[other]++;
    } else {
      addMaterial(position, info->captured);
    }
  } else if (to == info->enPassantSquare && pieceType(moved) == PAWN) {
    position->board[info->restoredSquare] = info->restoredPiece;
    position->piecesOfType[info->restoredPiece] |= squareBit[info->restoredSquare];
    position->numberOfPieces[other]++;
    position->numberOfPawns[other]++;
  } else if (distance[from][to] == 2 && pieceType(moved) == KING) {
    position->board[info->restoredSquare] = info->restoredPiece;
    position->board[info->rookTargetSquare] = info->rookTargetPiece;
    position->piecesOfType[info->restoredPiece] |= squareBit[info->restoredSquare];
    // The rook's type set still holds the square it castled to; without this the rook would stand
    // on two squares there.
    position->piecesOfType[info->restoredPiece] &= squareClearMask[info->rookTargetSquare];
  }
}
