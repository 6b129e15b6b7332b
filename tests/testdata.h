// Access to the position collections the tests share.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fen.h"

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

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A position read from FEN text, with every derived field.
inline Position positionFrom(const char* fen) {
  Position position{};
  EXPECT_EQ(readFen(fen, &position), 0) << fen;
  rebuildPositionData(&position);
  return position;
}
