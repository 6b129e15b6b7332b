// The board record every module works on, its start-up tables, and the small
// queries on a position.
#pragma once

#include <cstdint>

#include "core/bitboard.h"
#include "core/types.h"

struct Position {
  std::int32_t board[64];
  std::int32_t activeColor;
  std::uint8_t castlingRights;
  std::int32_t enPassantSquare;
  std::int32_t moveNumber;
  std::int32_t halfMoveClock;
  Bitboard allPieces;
  Bitboard piecesOfColor[2];
  Bitboard piecesOfType[16];
  std::int32_t kingSquare[2];
  std::int32_t numberOfPieces[2];
  std::int32_t numberOfPawns[2];
  std::uint32_t materialSignature;
  std::int32_t phase;
  std::int32_t endgameWeight;
  std::int32_t pieceSquareBalance;
  std::uint64_t hashValue;
  std::uint64_t pawnHashValue;
};

// Material and placement of a piece code on a square, as a packed value.
// Built by the evaluation's start-up (from the piece-value options); read here
// when a position's piece-square balance is recomputed.
extern std::int32_t pieceSquareTable[16][64];

// Start-up tables.
extern std::uint8_t castlingMaskOfSquare[64];
extern std::int32_t castlingMaskOfColour[2];  // filled by the start-up sequence
extern std::int32_t castlingRookSquare[64];
extern std::int32_t pieceValue[16];
extern std::int32_t materialShift[16];
extern std::int32_t materialIncrement[16];
extern std::int32_t phaseWeight[16];
constexpr int MAX_PHASE = 88;
extern std::int32_t endgameWeightOfPhase[MAX_PHASE + 1];
extern std::int32_t materialCodeTable[65536];

int initializePosition();
void initializeMaterialCodeTable();

void clearPosition(Position* position);
// Recomputes every derived field from board, side, castling rights and
// en-passant square (dropping rights and squares that cannot stand).
void rebuildPositionData(Position* position);

// --- Queries ----------------------------------------------------------------
inline int opponent(int color) { return 1 - color; }
inline int hasPieceOfCode(const Position* position, int code) {
  return position->piecesOfType[code] != 0 ? 1 : 0;
}
inline Bitboard getRooksAndQueens(const Position* position, int color) {
  return position->piecesOfType[ROOK + color] | position->piecesOfType[QUEEN + color];
}
inline int hasQueen(const Position* position, int color) {
  return position->piecesOfType[QUEEN + color] != 0 ? 1 : 0;
}
inline Bitboard getNonPawnPieces(const Position* position, int color) {
  return position->piecesOfColor[color] & ~position->piecesOfType[PAWN + color];
}
inline Bitboard getOfficers(const Position* position, int color) {
  return getNonPawnPieces(position, color) & squareClearMask[position->kingSquare[color]];
}
// Officers only: kings and pawns have no counter in the signature (0).
inline int getPieceCount(const Position* position, int code) {
  const int shift = materialShift[code];
  return shift < 32 ? static_cast<int>((position->materialSignature >> shift) & 15) : 0;
}
inline int getNonPawnPieceCount(const Position* position, int color) {
  return position->numberOfPieces[color] - position->numberOfPawns[color];
}
inline int hasPiecesBesidesKing(const Position* position, int color) {
  return position->numberOfPieces[color] > 1 ? 1 : 0;
}
inline int sideToMoveIsBehind(const Position* position, int value) {
  return (value < 0 && position->activeColor == WHITE) || (value > 0 && position->activeColor == BLACK)
             ? 1
             : 0;
}
int getDistanceToPiece(const Position* position, int square, int code);
int getTaxicabDistanceToPiece(const Position* position, int square, int code);

inline Bitboard getAttackersOfSquare(const Position* position, int square, int color, Bitboard occupancy) {
  return (getKingMoves(square) & squareBit[position->kingSquare[color]]) |
         (getRooksAndQueens(position, color) & getRookMoves(square, occupancy)) |
         ((position->piecesOfType[BISHOP + color] | position->piecesOfType[QUEEN + color]) &
          getBishopMoves(square, occupancy)) |
         (position->piecesOfType[KNIGHT + color] & getKnightMoves(square)) |
         (position->piecesOfType[PAWN + color] & generalAttacks[PAWN + opponent(color)][square]);
}
inline Bitboard getRookAttacksBehind(const Position* position, int square, int viewer) {
  return getRookMoves(square, position->allPieces) & squaresBehind[square][viewer];
}
inline Bitboard getBishopAttacksBehind(const Position* position, int square, int viewer) {
  return getBishopMoves(square, position->allPieces) & squaresBehind[square][viewer];
}
inline void addPieceSquareValue(std::int32_t value, Position* position, int color) {
  position->pieceSquareBalance += color == WHITE ? value : -value;
}
