// The parsers of the UCI command lines: whole-word search, bounded token
// copies, integer parameters and move texts; and the ponder flag that a
// stop of the search clears.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/legality.h"
#include "frontend/ucistate.h"
#include "search/coordination.h"
#include "tests/testdata.h"
#include "tests/transforms.h"

namespace {

TEST(FindWord, FindsOnlyWholeWords) {
  struct Case {
    const char* text;
    const char* word;
    int offset;  // -1: not found
  };
  const Case cases[] = {
      {"go mate 3", "mate", 3},
      {"position fen 6k1/8/8/8/8/8/8/R5K1 w - - 0 1 checkmate", "mate", -1},
      {"go checkmate mate 2", "mate", 13},
      {"mate", "mate", 0},
      {"gomate", "mate", -1},
      {"go mates 3", "mate", -1},
      {"go\tmate\n3", "mate", 3},
      {"go Mate 3", "mate", -1},
      {"go mate", "mate", 3},
      {"", "mate", -1},
      {"go mate 3", "", -1},
      {"go winc 10 wtime 20", "wtime", 11},
      {"go wtimex 1 wtime 2", "wtime", 12},
  };
  for (const Case& c : cases) {
    const char* found = findWord(c.text, c.word);
    const int offset = found == nullptr ? -1 : static_cast<int>(found - c.text);
    EXPECT_EQ(offset, c.offset) << "'" << c.text << "' / '" << c.word << "'";
  }
}

TEST(GetNextToken, CopiesOneTokenAndReturnsTheRest) {
  struct Case {
    const char* text;
    const char* token;
    const char* rest;
  };
  const Case cases[] = {
      {"   ", "", ""},
      {"", "", ""},
      {"e2e4", "e2e4", ""},
      {"  e2e4 e7e5", "e2e4", " e7e5"},
      {"\te2e4\n\v", "e2e4", "\n\v"},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    const char* rest = getNextToken(c.text, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, c.token) << "'" << c.text << "'";
    EXPECT_STREQ(rest, c.rest) << "'" << c.text << "'";
  }
}

// A token longer than the buffer is cut at the buffer's size; the bytes
// beyond it are never written, and the whole token is consumed.
TEST(GetNextToken, NeverWritesPastTheBuffer) {
  const char* text = "  abcdefghijkl next";
  for (std::size_t size : {0u, 1u, 2u, 5u, 13u, 14u}) {
    char storage[32];
    std::memset(storage, '#', sizeof(storage));
    const char* rest = getNextToken(text, storage, size);
    EXPECT_STREQ(rest, " next") << size;
    for (std::size_t i = size; i < sizeof(storage); i++) {
      ASSERT_EQ(storage[i], '#') << "byte " << i << " written with buffer size " << size;
    }
    if (size > 0) {
      EXPECT_EQ(std::string(storage), std::string("abcdefghijkl").substr(0, size - 1)) << size;
    }
  }
  // Walking a list of tokens.
  const char* moves = "e2e4  e7e5\tg1f3";
  std::string seen;
  char token[8];
  for (const char* p = getNextToken(moves, token, sizeof(token)); token[0] != '\0';
       p = getNextToken(p, token, sizeof(token))) {
    seen += std::string(token) + ",";
  }
  EXPECT_EQ(seen, "e2e4,e7e5,g1f3,");
}

TEST(GetIntParameter, ReadsTheNumberAfterTheWord) {
  struct Case {
    const char* text;
    const char* word;
    std::int32_t defaultValue;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"go movetime", "movetime", 5000, 0},
      {"go depth 5", "movetime", 5000, 5000},
      {"go movetime 1000", "movetime", 5000, 1000},
      {"go wtime    77 btime 3", "wtime", 1000, 77},
      {"go btime 10 wtime 20", "wtime", 1000, 20},
      {"go winc 5 wtime 20", "wtime", 1000, 20},
      {"go wtime -500", "wtime", 1000, -500},
      {"go wtime +42", "wtime", 1000, 42},
      {"go wtime 12abc", "wtime", 1000, 12},
      {"go wtime abc", "wtime", 1000, 0},
      {"go wtime -", "wtime", 1000, 0},
      {"go wtime 2147483647", "wtime", 1000, INT32_MAX},
      {"go wtime -2147483648", "wtime", 1000, INT32_MIN},
      {"go wtime 2147483648", "wtime", 1000, INT32_MAX},
      {"go wtime 99999999999999999999999", "wtime", 1000, INT32_MAX},
      {"go wtime -99999999999", "wtime", 1000, INT32_MIN},
      {"go checkmate 3", "mate", 1, 1},
      {"go mate 3 movestogo", "movestogo", 7, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getIntParameter(c.text, c.word, c.defaultValue), c.expected) << "'" << c.text << "'";
  }
  // Leading zeros of any number are no reason to cut the digits.
  EXPECT_EQ(getIntParameter(("go wtime " + std::string(200, '0') + "1234 btime 5").c_str(), "wtime", 1000), 1234);
}

TEST(ParseUciMove, ReadsSquaresAndPromotionLetters) {
  struct Case {
    const char* text;
    Move expected;
  };
  const Case cases[] = {
      {"e2e4", getPackedMove(E2, E4, NO_PIECE)},
      {"a1h8", getPackedMove(A1, H8, NO_PIECE)},
      {"h8a1", getPackedMove(H8, A1, NO_PIECE)},
      {"e7e8q", getPackedMove(E7, E8, QUEEN)},
      {"e7e8Q", getPackedMove(E7, E8, QUEEN)},
      {"e7e8r", getPackedMove(E7, E8, ROOK)},
      {"e7e8R", getPackedMove(E7, E8, ROOK)},
      {"b2a1b", getPackedMove(B2, A1, BISHOP)},
      {"b2a1B", getPackedMove(B2, A1, BISHOP)},
      {"e7e8n", getPackedMove(E7, E8, KNIGHT)},
      {"e7e8N", getPackedMove(E7, E8, KNIGHT)},
      {"e7e8", getPackedMove(E7, E8, NO_PIECE)},
      // A fifth character must be a promotion letter, and nothing may follow
      // the move: such tokens are no moves at all.
      {"e7e8x", NO_MOVE},
      {"e7e8k", NO_MOVE},
      {"e7e8K", NO_MOVE},
      {"e7e8 ", NO_MOVE},
      {"e7e8qn", NO_MOVE},
      {"e2e4x", NO_MOVE},
      {"e2e4e2e4", NO_MOVE},
      {"e7e8q\n", NO_MOVE},
      {"e9e8", NO_MOVE},
      {"e2e0", NO_MOVE},
      {"i2e4", NO_MOVE},
      {"e2i4", NO_MOVE},
      {"E2E4", NO_MOVE},
      {"e2e", NO_MOVE},
      {"e2", NO_MOVE},
      {"e", NO_MOVE},
      {"", NO_MOVE},
      {"0000", NO_MOVE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseUciMove(c.text), c.expected) << "'" << c.text << "'";
  }
  // A move written many times without blanks is one long token, not a move.
  std::string repeated;
  for (int i = 0; i < 3000; i++) {
    repeated += "e7e5";
  }
  EXPECT_EQ(parseUciMove(repeated.c_str()), NO_MOVE);
}

// Every legal move of the shared test positions, written as UCI text (with
// the promotion letter in either case), reads back as the same move.
TEST(ParseUciMove, ReadsBackEveryLegalMoveOfTheTestPositions) {
  int checked = 0;
  for (const std::string& fen : allTestFens()) {
    const Position position = positionFrom(fen.c_str());
    for (const Move move : getPseudoLegalMoves(position)) {
      if (moveIsLegal(&position, move) == 0) {
        continue;
      }
      std::string text = moveText(move);
      ASSERT_EQ(parseUciMove(text.c_str()), move) << fen << " " << text;
      if (text.size() == 5) {
        text[4] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[4])));
        ASSERT_EQ(parseUciMove(text.c_str()), move) << fen << " " << text;
      }
      checked++;
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(UciState, StopSearchClearsThePonderFlag) {
  uciState.pondering = 1;
  stopSearch();
  EXPECT_EQ(uciState.pondering, 0);
}

}  // namespace
