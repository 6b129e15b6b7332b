// Board transforms for symmetry tests: the colour-flipped twin of a position
// (ranks mirrored, colours, side to move, castling rights and en-passant
// square swapped) and the file-mirrored twin, with the matching square-set
// mirrors.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"
#include "tests/testdata.h"

inline Bitboard setOf(std::initializer_list<int> squares) {
  Bitboard set = 0;
  for (const int square : squares) set |= 1ULL << square;
  return set;
}

inline Bitboard mirrorRanks(Bitboard set) {
  Bitboard mirrored = 0;
  for (int square = 0; square < 64; square++) {
    if ((set >> square) & 1) mirrored |= 1ULL << (square ^ 56);
  }
  return mirrored;
}

inline Bitboard mirrorFiles(Bitboard set) {
  Bitboard mirrored = 0;
  for (int square = 0; square < 64; square++) {
    if ((set >> square) & 1) mirrored |= 1ULL << (square ^ 7);
  }
  return mirrored;
}

inline Position flipColours(const Position& position) {
  Position flipped = position;
  for (int square = 0; square < 64; square++) {
    const int code = position.board[square];
    flipped.board[square ^ 56] = code == NO_PIECE ? NO_PIECE : code ^ 1;
  }
  flipped.activeColor = opponent(position.activeColor);
  flipped.castlingRights =
      static_cast<std::uint8_t>(((position.castlingRights & 3) << 2) | ((position.castlingRights >> 2) & 3));
  flipped.enPassantSquare = position.enPassantSquare == NO_SQUARE ? NO_SQUARE : position.enPassantSquare ^ 56;
  rebuildPositionData(&flipped);
  return flipped;
}

// Files mirrored (a <-> h); only for positions without castling rights.
inline Position mirrorFiles(const Position& position) {
  Position mirrored = position;
  for (int square = 0; square < 64; square++) mirrored.board[square ^ 7] = position.board[square];
  mirrored.castlingRights = 0;
  mirrored.enPassantSquare = position.enPassantSquare == NO_SQUARE ? NO_SQUARE : position.enPassantSquare ^ 7;
  rebuildPositionData(&mirrored);
  return mirrored;
}

// A move of a position seen in its colour-flipped twin, and in its
// file-mirrored twin.
inline Move flipMove(Move move) {
  return getPackedMove(getFromSquare(move) ^ 56, getToSquare(move) ^ 56, getNewPiece(move));
}
inline Move mirrorMove(Move move) {
  return getPackedMove(getFromSquare(move) ^ 7, getToSquare(move) ^ 7, getNewPiece(move));
}

// The position of a FEN text and its colour-flipped twin, which must
// behave the same.
inline std::vector<Position> withFlippedTwin(const char* fen) {
  const Position position = positionFrom(fen);
  return {position, flipColours(position)};
}

// The positions of both shared collections.
inline std::vector<std::string> allTestFens() {
  std::vector<std::string> fens = readTestFens("positions.epd");
  for (const std::string& fen : readTestFens("perft.epd")) fens.push_back(fen);
  return fens;
}
