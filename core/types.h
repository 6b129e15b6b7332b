// Basic values shared by every part of the engine: squares, colours, piece
// codes, castling bits, moves and packed opening/endgame values.
#pragma once

#include <cstdint>

using Bitboard = std::uint64_t;
using Move = std::uint32_t;

constexpr int WHITE = 0;
constexpr int BLACK = 1;

constexpr int NO_SQUARE = -1;

// Squares: a1 = 0, b1 = 1, ..., h8 = 63.
enum SquareName : int {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8
};

constexpr int file(int square) { return square & 7; }
constexpr int rank(int square) { return square >> 3; }
constexpr int getSquare(int file, int rank) { return file + 8 * rank; }

// Piece codes: the type is code & 14, the colour is code & 1. Bit value 2
// marks the sliders; the queen carries both the rook's and the bishop's bits.
constexpr int NO_PIECE = 0;
constexpr int KING = 4;
constexpr int ROOK = 6;
constexpr int KNIGHT = 8;
constexpr int BISHOP = 10;
constexpr int PAWN = 12;
constexpr int QUEEN = 14;

constexpr int WHITE_KING = KING, BLACK_KING = KING + 1;
constexpr int WHITE_ROOK = ROOK, BLACK_ROOK = ROOK + 1;
constexpr int WHITE_KNIGHT = KNIGHT, BLACK_KNIGHT = KNIGHT + 1;
constexpr int WHITE_BISHOP = BISHOP, BLACK_BISHOP = BISHOP + 1;
constexpr int WHITE_PAWN = PAWN, BLACK_PAWN = PAWN + 1;
constexpr int WHITE_QUEEN = QUEEN, BLACK_QUEEN = QUEEN + 1;

constexpr int pieceType(int code) { return code & 14; }
constexpr int pieceColor(int code) { return code & 1; }

// Castling rights.
constexpr int WHITE_00 = 1;
constexpr int WHITE_000 = 2;
constexpr int BLACK_00 = 4;
constexpr int BLACK_000 = 8;

// Moves: from-square in bits 0-5, to-square in bits 6-11, promotion piece
// (white code) in bits 12-15, a signed 16-bit value in bits 16-31.
constexpr Move NULL_MOVE = 0;
constexpr Move NO_MOVE = 1600;  // a1-b4: no piece can make it

constexpr Move getPackedMove(int from, int to, int newPiece) {
  return static_cast<Move>(from | (to << 6) | (newPiece << 12));
}
// A move without promotion.
constexpr Move getPackedFromTo(int from, int to) { return static_cast<Move>(from | (to << 6)); }
constexpr Move getPackedMoveWithValue(int from, int to, int newPiece, int value) {
  return getPackedMove(from, to, newPiece) |
         (static_cast<Move>(static_cast<std::uint16_t>(value)) << 16);
}
// The move without its value bits (from, to, promotion): what the table,
// the killer slots, the lines and the lists keep of a move.
constexpr Move getShortMove(Move move) { return move & 0xffffu; }
constexpr void setMoveValue(Move* move, int value) {
  *move = getShortMove(*move) | (static_cast<Move>(static_cast<std::uint16_t>(value)) << 16);
}
constexpr int getFromSquare(Move move) { return static_cast<int>(move & 63); }
constexpr int getToSquare(Move move) { return static_cast<int>((move >> 6) & 63); }
constexpr int getNewPiece(Move move) { return static_cast<int>((move >> 12) & 15); }
constexpr int getMoveValue(Move move) { return static_cast<int>(move >> 16); }
// The value field read as the signed ordering value or score.
constexpr int getSignedMoveValue(Move move) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(move >> 16));
}
constexpr bool movesAreEqual(Move a, Move b) { return getShortMove(a ^ b) == 0; }

// Packed evaluation values: opening part in the low 16 bits, endgame part in
// the high 16 bits, added and subtracted as one number (wrapping).
constexpr std::int32_t packValue(int opening, int endgame) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(opening) +
                                   (static_cast<std::uint32_t>(endgame) << 16));
}
constexpr int getOpeningValue(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}
constexpr int getEndgameValue(std::int32_t value) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>((static_cast<std::uint32_t>(value) + 0x8000u) >> 16));
}

// Scores.
constexpr int VALUE_MATED = -30000;
