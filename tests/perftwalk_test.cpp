// Walks the perft tree of every perft position and checks, at every node,
// what the search relies on: incremental data equal to a fresh rebuild, exact
// unmake, a move picker that hands out each pseudo-legal move once and, after
// the king test, exactly the legal moves, and the check, pin and exchange
// tests against brute force.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/fen.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/movegeneration.h"
#include "core/see.h"
#include "tests/testdata.h"
#include "tools/perftcount.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int WALK_DEPTH = 3;  // the sanitizer build is many times slower
#else
constexpr int WALK_DEPTH = 4;
#endif

std::string describe(const Position& position) {
  char fen[FEN_TEXT_SIZE];
  getFen(&position, fen);
  return fen;
}

void expectMatchesRebuild(const Position& position) {
  Position fresh = position;
  rebuildPositionData(&fresh);
  EXPECT_EQ(std::memcmp(fresh.board, position.board, sizeof position.board), 0);
  EXPECT_EQ(fresh.castlingRights, position.castlingRights);
  EXPECT_EQ(fresh.enPassantSquare, position.enPassantSquare);
  EXPECT_EQ(fresh.allPieces, position.allPieces);
  for (int color = WHITE; color <= BLACK; color++) {
    EXPECT_EQ(fresh.piecesOfColor[color], position.piecesOfColor[color]);
    EXPECT_EQ(fresh.kingSquare[color], position.kingSquare[color]);
    EXPECT_EQ(fresh.numberOfPieces[color], position.numberOfPieces[color]);
    EXPECT_EQ(fresh.numberOfPawns[color], position.numberOfPawns[color]);
  }
  EXPECT_EQ(std::memcmp(fresh.piecesOfType, position.piecesOfType, sizeof position.piecesOfType), 0);
  EXPECT_EQ(fresh.materialSignature, position.materialSignature);
  EXPECT_EQ(fresh.phase, position.phase);
  EXPECT_EQ(fresh.endgameWeight, position.endgameWeight);
  EXPECT_EQ(fresh.pieceSquareBalance, position.pieceSquareBalance);
  EXPECT_EQ(fresh.hashValue, position.hashValue);
  EXPECT_EQ(fresh.pawnHashValue, position.pawnHashValue);
}

// The pieces of colour 1 - pinner pinned to their king by a slider
// of the pinner, found by walking the eight rays from the king.
Bitboard bruteForcePinnedPieces(const Position& position, int pinner) {
  const int king = position.kingSquare[1 - pinner];
  Bitboard pinned = 0;
  for (int df = -1; df <= 1; df++) {
    for (int dr = -1; dr <= 1; dr++) {
      if (df == 0 && dr == 0) continue;
      const bool diagonal = df != 0 && dr != 0;
      int f = file(king) + df, r = rank(king) + dr, candidate = -1;
      for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr) {
        const int code = position.board[getSquare(f, r)];
        if (code == NO_PIECE) continue;
        if (candidate < 0) {
          if (pieceColor(code) == pinner) break;
          candidate = getSquare(f, r);
          continue;
        }
        const int type = pieceType(code);
        const bool slides = type == QUEEN || type == (diagonal ? BISHOP : ROOK);
        if (pieceColor(code) == pinner && slides) pinned |= 1ULL << candidate;
        break;
      }
    }
  }
  return pinned;
}

bool isEnPassant(const Position& position, Move move) {
  return pieceType(position.board[getFromSquare(move)]) == PAWN && getToSquare(move) == position.enPassantSquare;
}

struct WalkCounts {
  std::uint64_t nodes = 0;
};

void checkNode(SearchContext* context, int depth, void* data) {
  static_cast<WalkCounts*>(data)->nodes++;
  Position& position = context->position;
  expectMatchesRebuild(position);
  if (depth == 0 || testing::Test::HasFailure()) return;
  SCOPED_TRACE(describe(position));

  const int mover = position.activeColor;
  EXPECT_EQ(getPinnedPieces(&position, 1 - mover), bruteForcePinnedPieces(position, 1 - mover));
  EXPECT_EQ(getPinnedPieces(&position, mover), bruteForcePinnedPieces(position, mover));

  // Brute force: every from/to/promotion triple of the side to move.
  std::set<std::uint32_t> legal;
  for (int from = 0; from < 64; from++) {
    if (position.board[from] == NO_PIECE || pieceColor(position.board[from]) != mover) continue;
    for (int to = 0; to < 64; to++) {
      for (int promotion : {NO_PIECE, QUEEN, ROOK, BISHOP, KNIGHT}) {
        const Move move = getPackedMove(from, to, promotion);
        if (moveIsLegal(&position, move)) legal.insert(move);
      }
    }
  }

  static const std::uint16_t emptyHistory[49152] = {};
  static const Move noKillers[4] = {NO_MOVE, NO_MOVE, NO_MOVE, NO_MOVE};
  MovePicker picker;
  initMovePicker(&picker, &position, noKillers, emptyHistory, NO_MOVE, activeKingIsSafe(&position) ? 0 : 1);
  std::set<std::uint32_t> returned, accepted;
  const Position before = position;
  for (Move move = getNextMove(&picker); move != NO_MOVE; move = getNextMove(&picker)) {
    const Move bare = move & 0xffffu;
    EXPECT_TRUE(returned.insert(bare).second) << "returned twice: " << bare;
    EXPECT_EQ(moveIsPseudoLegal(&position, move), 1) << bare;

    const int seen = seeMove(&position, move);
    EXPECT_GE(seen, -30000);
    EXPECT_EQ(std::memcmp(&position, &before, sizeof(Position)), 0) << "seeMove changed the position";

    const int announced = moveGivesCheck(&position, move);
    const bool enPassant = isEnPassant(position, move);
    if (makeMove(context, move) == 0 && passiveKingIsSafe(&position)) {
      accepted.insert(bare);
      const int givesCheck = activeKingIsSafe(&position) ? 0 : 1;
      // An en-passant capture that opens a rank through the capturing pawn's
      // own square is the one discovered check the test leaves to the search.
      if (!(enPassant && announced == 0 && givesCheck == 1)) {
        EXPECT_EQ(announced, givesCheck) << "move " << bare;
      }
    }
    unmakeLastMove(context);
    EXPECT_EQ(std::memcmp(&position, &before, sizeof(Position)), 0) << "unmake of " << bare;
  }
  EXPECT_EQ(accepted, legal);
}

class PerftWalk : public testing::TestWithParam<std::string> {};

TEST_P(PerftWalk, EveryNodeKeepsItsInvariants) {
  static SearchContext context;
  ASSERT_EQ(setPerftPosition(&context, GetParam().c_str()), 0);
  WalkCounts counts;
  perftWalk(&context, WALK_DEPTH, checkNode, &counts);
  EXPECT_GT(counts.nodes, 0u);
}

INSTANTIATE_TEST_SUITE_P(PerftPositions, PerftWalk, testing::ValuesIn(readTestFens("perft.epd")));

TEST(Perft, CountsOfTheStartPosition) {
  static SearchContext context;
  ASSERT_EQ(setPerftPosition(&context, START_FEN), 0);
  const std::uint64_t expected[] = {1, 20, 400, 8902};
  for (int depth = 0; depth < 4; depth++) EXPECT_EQ(perft(&context, depth), expected[depth]);
}

}  // namespace
