#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/fen.h"
#include "tests/testdata.h"

namespace {

// A fully set-up position that failed reads must leave alone.
Position sentinelPosition() {
  return positionFrom("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
}

void expectRejectedUnchanged(const std::string& fen) {
  Position position = sentinelPosition();
  const Position before = position;
  EXPECT_LT(readFen(fen.c_str(), &position), 0) << "accepted: \"" << fen << "\"";
  EXPECT_EQ(std::memcmp(&position, &before, sizeof(Position)), 0) << "changed by: \"" << fen << "\"";
}

TEST(Fen, RoundTripsEveryPerftPositionAndTheStartPosition) {
  auto fens = readTestFens("perft.epd");
  ASSERT_FALSE(fens.empty());
  fens.push_back(START_FEN);
  for (const auto& fen : fens) {
    EXPECT_EQ(fenOf(positionFrom(fen.c_str())), fen);
  }
}

TEST(Fen, RoundTripsTheTestPositions) {
  for (const auto& fen : readTestFens("positions.epd")) {
    EXPECT_EQ(fenOf(positionFrom(fen.c_str())), fen);
  }
}

TEST(Fen, ReadsTheStartPosition) {
  const Position position = positionFrom(START_FEN);
  EXPECT_EQ(position.board[E1], WHITE_KING);
  EXPECT_EQ(position.board[D8], BLACK_QUEEN);
  EXPECT_EQ(position.board[A7], BLACK_PAWN);
  EXPECT_EQ(position.activeColor, WHITE);
  EXPECT_EQ(position.castlingRights, 15);
  EXPECT_EQ(position.enPassantSquare, NO_SQUARE);
  EXPECT_EQ(position.halfMoveClock, 0);
  EXPECT_EQ(position.moveNumber, 1);
}

TEST(Fen, ReadsFieldVariants) {
  const struct {
    const char* fen;
    int castlingRights;
    int enPassantSquare;
    int halfMoveClock;
    int moveNumber;
  } cases[] = {
      // No space between the side letter and the castling field.
      {"r3k2r/8/8/8/8/8/8/R3K2R wKQkq - 3 7", 15, NO_SQUARE, 3, 7},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KKQ - 0 1", WHITE_00 | WHITE_000, NO_SQUARE, 0, 1},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQ-k - 0 1", BLACK_00, NO_SQUARE, 0, 1},
      {"8/8/1R5p/q5pk/PR3pP1/7P/8/7K b - g3 0 1", 0, G3, 0, 1},
      // Extra blanks between fields.
      {"4k3/8/8/8/8/8/8/4K3   b   -   -   12   40", 0, NO_SQUARE, 12, 40},
      // Counters are clamped rather than overflowing.
      {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 99999999999999999999", 0, NO_SQUARE, 9999, 9999},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 0", 0, NO_SQUARE, 0, 1},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 -5", 0, NO_SQUARE, 0, 1},
      // The move number may be missing after the half-move clock's blank.
      {"4k3/8/8/8/8/8/8/4K3 w - - 5 ", 0, NO_SQUARE, 5, 1},
  };
  for (const auto& c : cases) {
    Position position{};
    ASSERT_EQ(readFen(c.fen, &position), 0) << c.fen;
    EXPECT_EQ(position.castlingRights, c.castlingRights) << c.fen;
    EXPECT_EQ(position.halfMoveClock, c.halfMoveClock) << c.fen;
    EXPECT_EQ(position.moveNumber, c.moveNumber) << c.fen;
    rebuildPositionData(&position);
    EXPECT_EQ(position.enPassantSquare, c.enPassantSquare) << c.fen;
  }
}

TEST(Fen, RejectsMalformedAndUnreachablePositions) {
  const char* cases[] = {
      // Board field.
      "rnbqkbnr/pppppppp/8/8/8/8/RNBQKBNR w KQkq - 0 1",            // six '/'
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",  // eight '/'
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // '9'
      "rnbqkbnr/pppppppp/8/8/3x4/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // 'x'
      "rnbqkbnr/pppppppp/8/8/3\xe9/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // byte above 127
      "rnbqkbnrp/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // nine squares
      "rnbqkbnr/pppppppp/44p/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // past file h
      "rnbqkbnr/pppppppp/54/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // nine empty squares
      " rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // leading blank
      // Side, castling and en-passant fields.
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e4 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i3 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq x 0 1",
      // Counters.
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -1 1",
      // Kings.
      "8/8/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/8 w - - 0 1",
      "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",
      "3kk3/8/8/8/8/8/8/4K3 w - - 0 1",
      // Pawns on the first or last rank.
      "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",
      // Too many men, pawns or promoted pieces for a side.
      "4k3/8/8/8/8/PPPPPPPP/PPPPPPPP/4K3 w - - 0 1",
      "4k3/8/8/8/8/pppppppp/p7/4K3 w - - 0 1",
      "QQQQk3/QQQQ4/QQQQ4/8/8/8/8/4K3 b - - 0 1",
      "4k3/8/8/8/8/1P6/PPPPPPPP/NN2K3 w - - 0 1",
      "4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1",
      // The side not to move in check.
      "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",  // rook
      "4k3/8/8/8/8/8/3p4/4K3 b - - 0 1",  // black pawn on d2
      "4k3/3P4/8/8/8/8/8/4K3 w - - 0 1",  // white pawn on d7
      "4k3/8/5N2/8/8/8/8/4K3 w - - 0 1",  // knight
      "4k3/8/8/8/B7/8/8/4K3 w - - 0 1",   // bishop
      "4k3/4K3/8/8/8/8/8/8 w - - 0 1",    // kings side by side
  };
  for (const char* fen : cases) expectRejectedUnchanged(fen);
}

TEST(Fen, AcceptsTheSideToMoveInCheckAndShortRanks) {
  const char* cases[] = {
      "4k3/8/8/8/8/8/8/4R1K1 b - - 0 1",
      "4k3/8/8/8/8/8/8/Q3K3 b - - 0 1",
      "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/K w - - 0 1",
      // Eight promoted queens with no pawns left.
      "QQQQk3/QQQQ4/8/8/8/8/8/4K3 b - - 0 1",
  };
  for (const char* fen : cases) {
    Position position{};
    EXPECT_EQ(readFen(fen, &position), 0) << fen;
  }
}

// Every text cut off before the end of its en-passant field is rejected
// without a change; from there on the text is complete enough, the missing
// counters reading as 0 and 1 (a half-move clock cut short reads as the
// digits that are there).
TEST(Fen, RejectsEveryTextCutOffBeforeTheCounters) {
  const std::string fens[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r1b1k1nr/pppp1p2/2nb1q1p/4p1p1/2BPP3/2P2N2/P4PPP/RNBQ1R1K w kq g6 0 9",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 12 40",
  };
  for (const auto& fen : fens) {
    const std::size_t halfMoveField = fen.rfind(' ', fen.rfind(' ') - 1) + 1;
    const std::size_t moveNumberField = fen.rfind(' ') + 1;
    for (std::size_t length = 0; length + 1 < halfMoveField; length++) {
      expectRejectedUnchanged(fen.substr(0, length));
    }
    for (std::size_t length = halfMoveField - 1; length <= fen.size(); length++) {
      const std::string cut = fen.substr(0, length);
      Position position = sentinelPosition();
      ASSERT_EQ(readFen(cut.c_str(), &position), 0) << cut;
      const int halfMoves = length <= halfMoveField ? 0 : std::stoi(fen.substr(halfMoveField, length - halfMoveField));
      EXPECT_EQ(position.halfMoveClock, halfMoves) << cut;
      EXPECT_EQ(position.moveNumber,
                length <= moveNumberField ? 1 : std::stoi(fen.substr(moveNumberField, length - moveNumberField)))
          << cut;
      EXPECT_EQ(fenOf(positionFrom(cut.c_str())).substr(0, halfMoveField - 1), fen.substr(0, halfMoveField - 1))
          << cut;
    }
  }
}

// FEN texts as EPD lines and other tools write them: without counters, or
// with the half-move clock alone.
TEST(Fen, ReadsTextsWithoutCounters) {
  const struct {
    const char* fen;
    const char* complete;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 12", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 12 1"},
      {"4k3/8/8/8/8/8/8/4K3 w - -   ", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fenOf(positionFrom(c.fen)), c.complete) << c.fen;
  }
  // A field that is there must still be well formed.
  for (const char* fen : {"4k3/8/8/8/8/8/8/4K3 w - - x", "4k3/8/8/8/8/8/8/4K3 w - - 5x",
                          "4k3/8/8/8/8/8/8/4K3 w - -x", "4k3/8/8/8/8/8/8/4K3 w - e", "4k3/8/8/8/8/8/8/4K3 w -"}) {
    expectRejectedUnchanged(fen);
  }
}

TEST(Fen, WritesDashesAndEnPassantSquares) {
  EXPECT_EQ(fenOf(positionFrom("4k3/8/8/8/8/8/8/4K3 w - - 0 1")), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(fenOf(positionFrom("4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1")), "4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1");
}

}  // namespace
