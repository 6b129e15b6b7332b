/*
 * Fills the lookup tables for piece values, castling, material and game phase, and derives the
 * redundant parts of a position from its board. initializePosition has to run before
 * rebuildPositionData, which reads the material and phase tables; pieceSquareTable is read there
 * too but must be filled separately. A position is set up by clearing it, placing pieces and
 * state, and then rebuilding. The distance helpers work on the piece bitboards, so they give valid
 * answers only after that rebuild.
 */
#include "core/position.h"

#include <algorithm>

#include "core/settings.h"
#include "data/zobristkeys.h"

std::int32_t pieceSquareTable[16][64];

// Castling rights that remain once the piece at home on a square is gone; 15 keeps all four.
std::uint8_t castlingMaskOfSquare[64];
std::int32_t castlingMaskOfColour[2];
// Indexed by the king's destination square, giving the corner its rook starts from.
std::int32_t castlingRookSquare[64];
std::int32_t pieceValue[16];
std::int32_t materialShift[16];
std::int32_t materialIncrement[16];
std::int32_t phaseWeight[16];
std::int32_t endgameWeightOfPhase[MAX_PHASE + 1];
std::int32_t materialCodeTable[65536];

namespace {

// Counter positions in the material signature for codes 4 to 15; kings and
// pawns (32) are not counted.
constexpr std::int32_t materialShiftOfCode[12] = {32, 32, 4, 20, 8, 24, 12, 28, 32, 32, 0, 16};

// Maps phase 24 or more to 0 and phase 0 to 256. Adding 12, half the divisor, rounds to nearest:
// phase 2 gives (22 * 256 + 12) / 24 = 235. The clamp covers promotions that lift the phase above
// 24.
int endgameWeightFor(int phase) { return (std::max(24 - phase, 0) * 256 + 12) / 24; }

}  // namespace

// Compresses four 4-bit counts into a small code with capped counts: queens in bit 0, rooks in
// bits 1-2, knights in bits 5-6, pawns in bits 7-8. One queen, two rooks, two knights and eight
// pawns give 1 + 4 + 64 + 384 = 453. Indices with impossible counts stay 0.
void initializeMaterialCodeTable() {
  std::fill(std::begin(materialCodeTable), std::end(materialCodeTable), 0);
  for (int queens = 0; queens <= 9; queens++) {
    for (int rooks = 0; rooks <= 10; rooks++) {
      for (int knights = 0; knights <= 10; knights++) {
        for (int pawns = 0; pawns <= 8; pawns++) {
          const int index = (pawns << 12) | (knights << 8) | (rooks << 4) | queens;
          materialCodeTable[index] = std::min(queens, 1) + 2 * std::min(rooks, 3) +
                                     32 * std::min(knights, 3) + 128 * std::min(pawns, 3);
        }
      }
    }
  }
}

int initializePosition() {
  std::fill(std::begin(castlingMaskOfSquare), std::end(castlingMaskOfSquare), 15);
  castlingMaskOfSquare[A1] = 15 & ~WHITE_000;
  castlingMaskOfSquare[E1] = 15 & ~(WHITE_00 | WHITE_000);
  castlingMaskOfSquare[H1] = 15 & ~WHITE_00;
  castlingMaskOfSquare[A8] = 15 & ~BLACK_000;
  castlingMaskOfSquare[E8] = 15 & ~(BLACK_00 | BLACK_000);
  castlingMaskOfSquare[H8] = 15 & ~BLACK_00;

  std::fill(std::begin(castlingRookSquare), std::end(castlingRookSquare), 0);
  castlingRookSquare[C1] = A1;
  castlingRookSquare[G1] = H1;
  castlingRookSquare[C8] = A8;
  castlingRookSquare[G8] = H8;

  std::fill(std::begin(pieceValue), std::end(pieceValue), 0);
  const struct {
    int type;
    int value;
  } officerValues[] = {
      {QUEEN, std::max(valueQueenOpening.load(), valueQueenEndgame.load())},
      {ROOK, std::max(valueRookOpening.load(), valueRookEndgame.load())},
      {BISHOP, std::max(valueBishopOpening.load(), valueBishopEndgame.load())},
      {KNIGHT, std::max(valueKnightOpening.load(), valueKnightEndgame.load())},
      {KING, 30000},
      {PAWN, 112},
  };
  for (const auto& entry : officerValues) {
    // The two colours of a piece type have adjacent codes.
    pieceValue[entry.type] = pieceValue[entry.type + 1] = entry.value;
  }

  for (int code = 0; code < 16; code++) {
    materialShift[code] = code < 4 ? 0 : materialShiftOfCode[code - 4];
    // Shift 32 marks kings and pawns as uncounted. They get increment 0, since shifting a 32-bit
    // integer by 32 is undefined.
    materialIncrement[code] = code >= 4 && materialShift[code] < 32 ? 1 << materialShift[code] : 0;
    switch (pieceType(code)) {
      case ROOK: phaseWeight[code] = 2; break;
      case KNIGHT:
      case BISHOP: phaseWeight[code] = 1; break;
      case QUEEN: phaseWeight[code] = 4; break;
      default: phaseWeight[code] = 0; break;
    }
  }

  for (int phase = 0; phase <= MAX_PHASE; phase++) {
    endgameWeightOfPhase[phase] = endgameWeightFor(phase);
  }
  initializeMaterialCodeTable();
  return 0;
}

// Resets only the board and the game state. Bitboards, counts and hashes keep their old values
// until rebuildPositionData runs.
void clearPosition(Position* position) {
  std::fill(std::begin(position->board), std::end(position->board), NO_PIECE);
  position->activeColor = WHITE;
  position->castlingRights = 0;
  position->enPassantSquare = NO_SQUARE;
  position->halfMoveClock = 0;
  position->moveNumber = 1;
}

namespace {

void dropImpossibleCastlingRights(Position* position) {
  const auto* board = position->board;
  const bool whiteKingHome = board[E1] == WHITE_KING;
  const bool blackKingHome = board[E8] == BLACK_KING;
  if (!whiteKingHome || board[H1] != WHITE_ROOK) position->castlingRights &= ~WHITE_00;
  if (!whiteKingHome || board[A1] != WHITE_ROOK) position->castlingRights &= ~WHITE_000;
  if (!blackKingHome || board[H8] != BLACK_ROOK) position->castlingRights &= ~BLACK_00;
  if (!blackKingHome || board[A8] != BLACK_ROOK) position->castlingRights &= ~BLACK_000;
}

// An en-passant square stands only where the last move can have been a
// double step: the square and the pawn's start square are empty and the
// enemy pawn stands just past the square.
void dropImpossibleEnPassantSquare(Position* position) {
  const int square = position->enPassantSquare;
  if (square == NO_SQUARE) return;
  bool possible = false;
  // The range test precedes every board access, so an out-of-range square is simply dropped.
  if (square >= 0 && square < 64) {
    const auto* board = position->board;
    // Ranks count from 0. With White to move and the square on e6, e7 must be empty and a black
    // pawn must stand on e5. Whether a white pawn can actually capture there is not asked.
    if (position->activeColor == WHITE && rank(square) == 5) {
      possible = board[square] == NO_PIECE && board[square + 8] == NO_PIECE &&
                 board[square - 8] == BLACK_PAWN;
    } else if (position->activeColor == BLACK && rank(square) == 2) {
      possible = board[square] == NO_PIECE && board[square - 8] == NO_PIECE &&
                 board[square + 8] == WHITE_PAWN;
    }
  }
  if (!possible) position->enPassantSquare = NO_SQUARE;
}

}  // namespace

void rebuildPositionData(Position* position) {
  position->allPieces = 0;
  position->piecesOfColor[WHITE] = position->piecesOfColor[BLACK] = 0;
  std::fill(std::begin(position->piecesOfType), std::end(position->piecesOfType), 0);
  position->materialSignature = 0;
  position->phase = 0;
  position->pieceSquareBalance = 0;

  // Both corrections must precede the hashing below, or equal positions could get different hash
  // values because of a meaningless right or square.
  dropImpossibleCastlingRights(position);
  dropImpossibleEnPassantSquare(position);

  std::uint64_t hashValue = 0;
  std::uint64_t pawnHashValue = 0;
  for (int square = 0; square < 64; square++) {
    const int code = position->board[square];
    if (code == NO_PIECE) continue;
    const int color = pieceColor(code);
    position->allPieces |= squareBit[square];
    position->piecesOfColor[color] |= squareBit[square];
    position->piecesOfType[code] |= squareBit[square];
    if (pieceType(code) == KING) position->kingSquare[color] = square;
    addPieceSquareValue(pieceSquareTable[code][square], position, color);
    // Each counted piece type and colour has its own 4-bit field, so adding increments cannot
    // carry into a neighbour while a count stays at 15 or below.
    position->materialSignature += static_cast<std::uint32_t>(materialIncrement[code]);
    position->phase += phaseWeight[code];
    hashValue ^= zobristKeys[code][square];
    if (pieceType(code) == PAWN) pawnHashValue ^= zobristKeys[code][square];
  }

  for (int color = WHITE; color <= BLACK; color++) {
    position->numberOfPieces[color] = getNumberOfSetSquares(position->piecesOfColor[color]);
    position->numberOfPawns[color] = getNumberOfSetSquares(position->piecesOfType[PAWN + color]);
  }

  // Complementing commutes with XOR, so Black's turn could equally be applied after the keys
  // below.
  if (position->activeColor == BLACK) hashValue = ~hashValue;
  // Castling and en passant share key row 0 without clashing: rights use indices 0 to 15, while a
  // surviving en-passant square lies in 16 to 23 or 40 to 47.
  hashValue ^= zobristKeys[0][position->castlingRights];
  if (position->enPassantSquare != NO_SQUARE) hashValue ^= zobristKeys[0][position->enPassantSquare];
  position->hashValue = hashValue;
  position->pawnHashValue = pawnHashValue;

  int officerPhase = 0;
  for (int color = WHITE; color <= BLACK; color++) {
    // Counts each officer once, a rook once more and a queen three times more, matching the phase
    // weights 1, 2 and 4. The -1 removes the king. A full set gives 7 + 2 + 3 = 12 per side, so 24
    // in total and endgame weight 0.
    officerPhase += position->numberOfPieces[color] - position->numberOfPawns[color] - 1 +
                    getPieceCount(position, ROOK + color) + 3 * getPieceCount(position, QUEEN + color);
  }
  position->endgameWeight = endgameWeightFor(officerPhase);
}

// Tests rings outwards from distance 1 and stops at the first that holds the piece. The result 8
// means there is none, one more than the longest king distance on the board.
int getDistanceToPiece(const Position* position, int square, int code) {
  for (int d = 1; d <= 7; d++) {
    if ((distanceRing[d][square] & position->piecesOfType[code]) != 0) return d;
  }
  return 8;
}

// Same search over rank plus file steps, which reach 14 from corner to opposite corner; 15
// therefore means no such piece.
int getTaxicabDistanceToPiece(const Position* position, int square, int code) {
  for (int d = 1; d <= 14; d++) {
    if ((taxicabRing[d][square] & position->piecesOfType[code]) != 0) return d;
  }
  return 15;
}
