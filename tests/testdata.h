// Access to the position collections the tests share.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fen.h"
#include "core/io.h"
#include "core/legality.h"

#ifndef OMBRELISK_TEST_DATA
#error "OMBRELISK_TEST_DATA must name the test data directory"
#endif

// The FEN texts of an EPD file of the test data directory: each line up to
// its first ';', without trailing blanks.
inline std::vector<std::string> readTestFens(const std::string& fileName) {
  std::vector<std::string> fens;
  std::ifstream in(std::string(OMBRELISK_TEST_DATA) + "/" + fileName);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find(';'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) fens.push_back(line);
  }
  return fens;
}

inline std::string fenOf(const Position& position) {
  char buffer[FEN_TEXT_SIZE];
  getFen(&position, buffer);
  return buffer;
}

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A position read from FEN text, with every derived field.
inline Position positionFrom(const char* fen) {
  Position position{};
  EXPECT_EQ(readFen(fen, &position), 0) << fen;
  rebuildPositionData(&position);
  return position;
}

constexpr int PROMOTION_FIELDS[] = {NO_PIECE, ROOK, KNIGHT, BISHOP, QUEEN};

// Every from/to/promotion triple that the position accepts as pseudo-legal.
inline std::vector<Move> getPseudoLegalMoves(const Position& position) {
  std::vector<Move> moves;
  for (int from = 0; from < 64; from++) {
    for (int to = 0; to < 64; to++) {
      for (const int newPiece : PROMOTION_FIELDS) {
        const Move move = getPackedMove(from, to, newPiece);
        if (moveIsPseudoLegal(&position, move) != 0) moves.push_back(move);
      }
    }
  }
  return moves;
}

// "e2e4", "e7e8q"; castling is the king's two-square move. The letters k and
// p give promotion fields that no legal move carries.
inline Move parseMove(const char* text) {
  const int from = getSquare(text[0] - 'a', text[1] - '1');
  const int to = getSquare(text[2] - 'a', text[3] - '1');
  int newPiece = NO_PIECE;
  switch (text[4]) {
    case 'q': newPiece = QUEEN; break;
    case 'r': newPiece = ROOK; break;
    case 'b': newPiece = BISHOP; break;
    case 'n': newPiece = KNIGHT; break;
    case 'k': newPiece = KING; break;
    case 'p': newPiece = PAWN; break;
    default: break;
  }
  return getPackedMove(from, to, newPiece);
}

inline std::string moveText(Move move) {
  std::string text;
  text += static_cast<char>('a' + file(getFromSquare(move)));
  text += static_cast<char>('1' + rank(getFromSquare(move)));
  text += static_cast<char>('a' + file(getToSquare(move)));
  text += static_cast<char>('1' + rank(getToSquare(move)));
  if (getNewPiece(move) != NO_PIECE) text += fenCharOfPiece[getNewPiece(move) | BLACK];
  return text;
}

// The whole log file of the working directory ("" when there is none).
inline std::string readLogFile() {
  std::string contents;
  FILE* file = std::fopen(LOG_FILE_NAME, "rb");
  if (file == nullptr) return contents;
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) contents.append(buffer, count);
  std::fclose(file);
  return contents;
}
