#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/legality.h"
#include "core/position.h"
#include "core/see.h"
#include "tests/testdata.h"

namespace {

bool isEnPassant(const Position& position, Move move) {
  return getToSquare(move) == position.enPassantSquare &&
         pieceType(position.board[getFromSquare(move)]) == PAWN;
}

}  // namespace

TEST(SeeValues, PieceValuesAreTheDefaults) {
  EXPECT_EQ(pieceValue[WHITE_PAWN], 112);
  EXPECT_EQ(pieceValue[BLACK_KNIGHT], 352);
  EXPECT_EQ(pieceValue[WHITE_BISHOP], 352);
  EXPECT_EQ(pieceValue[BLACK_ROOK], 560);
  EXPECT_EQ(pieceValue[WHITE_QUEEN], 1092);
  EXPECT_EQ(pieceValue[BLACK_KING], 30000);
  EXPECT_EQ(pieceValue[NO_PIECE], 0);
}

// The exchange values below assume the default piece values.
TEST(SeeMove, ExchangeValues) {
  const struct {
    const char* fen;
    const char* move;
    int value;
  } cases[] = {
      // Plain captures.
      {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 352},            // undefended
      {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 240},          // defended: 352 - 112
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -980},          // 112 - 1092
      {"4k3/8/2p5/3n4/4P3/8/8/3QK3 w - - 0 1", "d1d5", -628},        // the first capture is forced
      {"3r3k/8/8/3p4/8/2N5/8/3R3K w - - 0 1", "c3d5", 112},          // Nxd5 Rxd5 Rxd5: black stops
      {"3r3k/8/8/3p4/8/2N5/8/7K w - - 0 1", "c3d5", -240},
      {"3r3k/3r4/8/3p4/8/2N5/8/3R3K w - - 0 1", "c3d5", -240},
      // X-rays: the queen behind the bishop joins once the bishop has gone.
      {"k7/6p1/5n2/4B3/3Q4/8/8/7K w - - 0 1", "e5f6", 112},
      {"k7/6p1/5n2/4B3/8/8/8/7K w - - 0 1", "e5f6", 0},
      {"k5n1/8/5n2/4B3/3Q4/8/8/7K w - - 0 1", "e5f6", 352},  // the knight's recapture opens nothing
      {"k7/8/5n2/4B3/3Q4/8/1b6/7K w - - 0 1", "e5f6", 352},  // a bishop behind on the other side stays out
      {"k7/5r2/5n2/8/8/8/5R2/5R1K w - - 0 1", "f2f6", 352},  // doubled rooks: Rxf6 Rxf6 Rxf6
      {"k4r2/5r2/5n2/8/8/8/5R2/5R1K w - - 0 1", "f2f6", -208},
      // Kings.
      {"4k3/8/8/8/8/2n5/4p3/4K3 w - - 0 1", "e1e2", 112 - 30000},
      {"4k3/8/8/8/8/2n2B2/4p3/4K3 w - - 0 1", "e1e2", 112 - 30000},  // taking the king ends the sequence
      {"3rk3/8/8/8/8/8/8/4K3 w - - 0 1", "e1d1", -30000},
      {"4k3/5p2/8/8/2B5/8/8/4K3 w - - 0 1", "c4f7", -240},  // Bxf7 Kxf7
      {"4k3/5p2/8/8/2B5/8/8/4KR2 w - - 0 1", "c4f7", 112},  // the king may not take back
      {"4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", "e1e2", 112},
      // En passant: the pawn taken beside the empty target square counts.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 112},
      {"4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
      {"3rk3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 112},  // the rook behind the taken pawn joins
      {"4k3/2p5/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 112},  // ... also after a diagonal recapture
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", 112},
      // Promotions count the new piece.
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 980},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", 240},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8q", 1540},
      {"4k3/1P1n4/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", -112},
      {"4k3/8/8/8/8/7K/p7/1n5R w - - 0 1", "h1b1", 352 - 1540},  // the recapturing pawn becomes a queen
      {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2b1q", 980},
      // Quiet moves.
      {"4k3/8/8/2p5/8/8/2N5/4K3 w - - 0 1", "c2d4", -352},
      {"4k3/8/8/2p5/8/8/2N5/4K3 w - - 0 1", "c2e3", 0},
      {"4k3/8/8/2p5/8/4P3/2N5/4K3 w - - 0 1", "c2d4", -240},
      {"4k3/8/8/2n5/8/8/3P4/4K3 w - - 0 1", "d2d3", -112},
      {"4k3/8/8/2n5/8/8/2PP4/4K3 w - - 0 1", "d2d3", 0},  // defended well enough
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1d2", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    Position position = positionFrom(c.fen);
    const Move move = parseMove(c.move);
    ASSERT_EQ(moveIsPseudoLegal(&position, move), 1);
    Position before;
    std::memcpy(&before, &position, sizeof(Position));
    EXPECT_EQ(seeMove(&position, move), c.value);
    EXPECT_EQ(std::memcmp(&before, &position, sizeof(Position)), 0);
  }
}

// Over every pseudo-legal move of the test positions: the position is the
// same after the call; the value lies between what the move takes and that
// minus the piece left on the target square (the opponent wins at most that
// piece, and the promotion when it takes back with a pawn on its last rank,
// since each recapture is optional), never below -30000; with no
// opponent piece able to reach the square it is exactly what the move takes.
TEST(SeeMove, BoundsAndUnchangedPositionForEveryPseudoLegalMove) {
  std::vector<std::string> fens = readTestFens("perft.epd");
  const std::vector<std::string> more = readTestFens("positions.epd");
  for (std::size_t i = 0; i < more.size(); i += 3) fens.push_back(more[i]);
  int exact = 0, exchanges = 0;
  for (const auto& fen : fens) {
    Position position = positionFrom(fen.c_str());
    Position before;
    std::memcpy(&before, &position, sizeof(Position));
    for (const Move move : getPseudoLegalMoves(before)) {
      const int from = getFromSquare(move), to = getToSquare(move);
      const int mover = before.board[from];
      const int color = pieceColor(mover);
      const int newPiece = getNewPiece(move) != NO_PIECE ? getNewPiece(move) | color : mover;
      int gain = pieceValue[before.board[to]] + pieceValue[newPiece] - pieceValue[mover];
      Bitboard occupancy = before.allPieces & ~squareBit[from];
      if (isEnPassant(before, move)) {
        const int victim = getSquare(file(to), rank(from));
        gain += pieceValue[before.board[victim]];
        occupancy &= ~squareBit[victim];
      }
      const int value = seeMove(&position, move);
      ASSERT_EQ(std::memcmp(&before, &position, sizeof(Position)), 0) << fen << " " << move;
      EXPECT_LE(value, gain) << fen << " " << move;
      // A pawn that takes back on its last rank also wins the promotion.
      const int promotionRank = color == WHITE ? 0 : 7;
      const int promotionGain = rank(to) == promotionRank ? pieceValue[QUEEN] - pieceValue[PAWN] : 0;
      EXPECT_GE(value, std::max(gain - pieceValue[newPiece] - promotionGain, -30000)) << fen << " " << move;
      if (pieceType(before.board[to]) == KING) continue;
      if (getAttackersOfSquare(&before, to, 1 - color, occupancy) == 0) {
        EXPECT_EQ(value, gain) << fen << " " << move;
        exact++;
      } else {
        exchanges++;
      }
    }
  }
  EXPECT_GT(exact, 10000);
  EXPECT_GT(exchanges, 10000);
}

// seeNextCapture called directly, on the board as seeMove hands it over:
// the result never falls below the floor, and the capturer leaves its
// side's attackers.
TEST(SeeNextCapture, FloorBoundsTheResultAndTheCapturerLeavesTheAttackers) {
  for (const int floor : {0, -500, -30000}) {
    Position position = positionFrom("4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1");
    Position before;
    std::memcpy(&before, &position, sizeof(Position));
    Bitboard attackers[2] = {getAttackersOfSquare(&position, D5, WHITE, position.allPieces),
                             getAttackersOfSquare(&position, D5, BLACK, position.allPieces)};
    ASSERT_EQ(attackers[WHITE], squareBit[D1]);
    ASSERT_EQ(attackers[BLACK], squareBit[C6]);
    // Qxd5 (112), cxd5 (1092): -980 for the queen's side unless the floor is higher.
    EXPECT_EQ(seeNextCapture(&position, getPackedMove(D1, D5, NO_PIECE), attackers, floor), std::max(-980, floor));
    EXPECT_EQ(attackers[WHITE], 0u);
    EXPECT_EQ(attackers[BLACK], 0u);
    position.board[D5] = before.board[D5];
    position.allPieces = before.allPieces;
    EXPECT_EQ(std::memcmp(&before, &position, sizeof(Position)), 0);
  }
}
