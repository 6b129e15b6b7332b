// Reading and writing positions as FEN text.
#pragma once

#include <array>

#include "core/position.h"

// Longest FEN text getFen writes, with its NUL.
constexpr int FEN_TEXT_SIZE = 106;

// Letter of each piece code and back; 0 for anything else.
constexpr auto fenPieceOfChar = [] {
  std::array<int, 256> table{};
  table['K'] = WHITE_KING, table['k'] = BLACK_KING;
  table['R'] = WHITE_ROOK, table['r'] = BLACK_ROOK;
  table['N'] = WHITE_KNIGHT, table['n'] = BLACK_KNIGHT;
  table['B'] = WHITE_BISHOP, table['b'] = BLACK_BISHOP;
  table['P'] = WHITE_PAWN, table['p'] = BLACK_PAWN;
  table['Q'] = WHITE_QUEEN, table['q'] = BLACK_QUEEN;
  return table;
}();
constexpr std::array<char, 16> fenCharOfPiece = {0,   0,   0,   0,   'K', 'k', 'R', 'r',
                                                 'N', 'n', 'B', 'b', 'P', 'p', 'Q', 'q'};

// Prepares the letter tables above for readFen and getFen; readFen calls it
// first. Safe to call any number of times, from any thread.
void initializeFenTables();

// Reads a FEN text into the position's board, side, castling rights,
// en-passant square and counters; the caller then calls rebuildPositionData.
// The text may end after the en-passant field or after the half-move clock
// (as in EPD lines): a missing half-move clock is 0, a missing move number 1.
// Returns 0, or -1 when the text is malformed or describes a position that
// cannot arise in a game (a side without exactly one king, a pawn on the
// first or last rank, too many men, pawns or promoted pieces, the side not
// to move in check); the position is then left untouched.
int readFen(const char* fen, Position* position);

// Writes the position as FEN text (at most FEN_TEXT_SIZE bytes with the NUL).
void getFen(const Position* position, char* buffer);
