#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/position.h"
#include "core/searchcontext.h"
#include "tests/testdata.h"

namespace {

std::vector<std::string> allTestFens() {
  std::vector<std::string> fens = readTestFens("perft.epd");
  for (const auto& fen : readTestFens("positions.epd")) fens.push_back(fen);
  return fens;
}

// The positions of the test files and, for more pins, checks and en-passant
// captures, those one legal move further.
std::vector<Position> positionsAndTheirChildren(std::size_t stride) {
  std::vector<Position> positions;
  const std::vector<std::string> fens = allTestFens();
  auto context = std::make_unique<SearchContext>();
  for (std::size_t i = 0; i < fens.size(); i++) {
    const Position root = positionFrom(fens[i].c_str());
    positions.push_back(root);
    if (i % stride != 0 && i >= 7) continue;
    for (const Move move : getPseudoLegalMoves(root)) {
      if (moveIsLegal(&root, move) == 0) continue;
      context->ply = 0;
      context->position = root;
      makeMove(context.get(), move);
      positions.push_back(context->position);
    }
  }
  return positions;
}

// Brute force over the board array: the pieces of `color`'s opponent that
// stand first on a ray from their king with a slider of `color` of the ray's
// kind right behind them.
Bitboard findPinnedPiecesByWalkingRays(const Position& position, int color) {
  const int king = position.kingSquare[1 - color];
  Bitboard pinned = 0;
  for (int df = -1; df <= 1; df++) {
    for (int dr = -1; dr <= 1; dr++) {
      if (df == 0 && dr == 0) continue;
      const bool straight = df == 0 || dr == 0;
      int found[2] = {NO_SQUARE, NO_SQUARE};
      int count = 0;
      for (int f = file(king) + df, r = rank(king) + dr; f >= 0 && f < 8 && r >= 0 && r < 8 && count < 2;
           f += df, r += dr) {
        if (position.board[getSquare(f, r)] != NO_PIECE) found[count++] = getSquare(f, r);
      }
      if (count < 2) continue;
      const int first = position.board[found[0]];
      const int second = position.board[found[1]];
      const int type = pieceType(second);
      const bool slides = type == QUEEN || (straight ? type == ROOK : type == BISHOP);
      if (pieceColor(first) == 1 - color && pieceColor(second) == color && slides) pinned |= squareBit[found[0]];
    }
  }
  return pinned;
}

// The en-passant capture that the check test does not see: along the king's
// rank, with the capturing pawn between the taken pawn and the king.
bool isUnrecognisedEnPassantCheck(const Position& position, Move move) {
  const int from = getFromSquare(move), to = getToSquare(move);
  if (pieceType(position.board[from]) != PAWN || to != position.enPassantSquare) return false;
  const int king = position.kingSquare[1 - position.activeColor];
  const int victim = getSquare(file(to), rank(from));
  return rank(king) == rank(from) && (squaresBetween[victim][king] & squareBit[from]) != 0;
}

}  // namespace

// The number of moves that moveIsLegal accepts among all from/to/promotion
// triples is the perft count of depth 1.
TEST(LegalityMoveIsLegal, LegalTriplesMatchThePerftCountOfDepthOne) {
  std::ifstream in(std::string(OMBRELISK_TEST_DATA) + "/perft.epd");
  std::string line;
  int positions = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::string fen = line.substr(0, line.find(';'));
    const Position position = positionFrom(fen.c_str());
    Position copy;
    std::memcpy(&copy, &position, sizeof(Position));
    int legal = 0;
    for (int from = 0; from < 64; from++) {
      for (int to = 0; to < 64; to++) {
        for (int newPiece = 0; newPiece < 16; newPiece++) {
          legal += moveIsLegal(&position, getPackedMove(from, to, newPiece));
        }
      }
    }
    const std::size_t at = line.find(";D1 ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(legal, std::stoi(line.substr(at + 4))) << fen;
    EXPECT_EQ(std::memcmp(&copy, &position, sizeof(Position)), 0) << fen;
    positions++;
  }
  EXPECT_EQ(positions, 7);
}

// The same count walked two plies deep, compared with the depth-2 count.
TEST(LegalityMoveIsLegal, LegalMovesTwoPliesDeepMatchThePerftCountOfDepthTwo) {
  std::ifstream in(std::string(OMBRELISK_TEST_DATA) + "/perft.epd");
  std::string line;
  auto context = std::make_unique<SearchContext>();
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::string fen = line.substr(0, line.find(';'));
    const Position root = positionFrom(fen.c_str());
    long leaves = 0;
    for (const Move move : getPseudoLegalMoves(root)) {
      if (moveIsLegal(&root, move) == 0) continue;
      context->ply = 0;
      context->position = root;
      makeMove(context.get(), move);
      for (const Move reply : getPseudoLegalMoves(context->position)) leaves += moveIsLegal(&context->position, reply);
    }
    const std::size_t at = line.find(";D2 ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(leaves, std::stol(line.substr(at + 4))) << fen;
  }
}

TEST(LegalityPseudoLegal, EdgeCases) {
  const struct {
    const char* fen;
    const char* move;
    int pseudoLegal;
    int legal;
  } cases[] = {
      // Promotion field.
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", 0, 0},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", 1, 1},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 1, 1},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8k", 0, 0},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8p", 0, 0},
      {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2b1r", 1, 1},
      {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2b1", 0, 0},
      {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a3q", 0, 0},
      {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "e1e2q", 0, 0},
      // Pawn steps and captures.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 1, 1},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", 0, 0},
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2e3", 0, 0},
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2e4", 0, 0},
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "e2e4", 0, 0},
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "e2e3", 1, 1},
      {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", "e3e5", 0, 0},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2d3", 0, 0},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e1", 0, 0},
      {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", "e7e5", 1, 1},
      {"4k3/8/8/8/8/3p4/4P3/4K3 w - - 0 1", "e2d3", 1, 1},
      // Pieces of the wrong side, empty squares, own pieces, blocked lines.
      {"4k3/8/8/8/8/8/8/R3K3 b Q - 0 1", "a1a5", 0, 0},
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "b1b5", 0, 0},
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "a1e1", 0, 0},
      {"4k3/8/8/8/P7/8/8/R3K3 w Q - 0 1", "a1a6", 0, 0},
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "a1b2", 0, 0},
      {"4k3/8/8/8/8/8/8/1B2K3 w - - 0 1", "b1h7", 1, 1},
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1d2", 1, 1},
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1b3", 0, 0},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1a4", 1, 1},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1c3", 0, 0},
      // Castling: the right and empty squares between king and rook make it
      // pseudo-legal; attacks make it illegal.
      {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", "e1c1", 0, 0},
      {"4k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", "e1g1", 0, 0},
      {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", "e1g1", 0, 0},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", 1, 1},
      {"4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", 1, 0},  // out of check
      {"4k3/8/8/8/8/8/8/r3K2R w K - 0 1", "e1g1", 1, 0},    // in check along the rank
      {"4k3/8/8/8/8/8/2p5/R3K2R w KQ - 0 1", "e1c1", 1, 0},  // through check (d1)
      {"4k3/8/8/8/8/8/2p5/R3K2R w KQ - 0 1", "e1g1", 1, 1},
      {"4k3/8/8/8/8/8/7p/R3K2R w KQ - 0 1", "e1g1", 1, 0},   // into check (g1)
      {"4k3/8/8/8/8/8/7p/R3K2R w KQ - 0 1", "e1c1", 1, 1},
      {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", 1, 0},  // into check
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", 1, 1},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8f8", 1, 1},
      {"r3k2r/8/8/8/8/8/8/4K3 b - - 0 1", "e8g8", 0, 0},
      // Pins and the own king.
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", 1, 0},
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", 1, 1},
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", 1, 0},
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1f2", 1, 0},
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1d2", 1, 1},
      {"4k3/8/8/8/8/8/3r4/3RK3 w - - 0 1", "e1d2", 1, 1},
      {"4k3/8/8/8/8/5n2/8/4K3 w - - 0 1", "e1e2", 1, 1},
      {"4k3/8/8/8/8/5n2/8/4K3 w - - 0 1", "e1d2", 1, 0},
      {"8/8/8/8/8/8/8/4K1k1 w - - 0 1", "e1f1", 1, 0},
      // En passant that exposes the own king along the rank.
      {"8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", "e5d6", 1, 0},
      {"8/8/8/K2pP3/8/8/8/7k w - d6 0 1", "e5d6", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    const Position position = positionFrom(c.fen);
    Move move = parseMove(c.move);
    EXPECT_EQ(moveIsPseudoLegal(&position, move), c.pseudoLegal);
    EXPECT_EQ(moveIsLegal(&position, move), c.legal);
    // The value field is ignored.
    setMoveValue(&move, -1234);
    EXPECT_EQ(moveIsPseudoLegal(&position, move), c.pseudoLegal);
  }
  const Position start = positionFrom(START_FEN);
  EXPECT_EQ(moveIsPseudoLegal(&start, NO_MOVE), 0);
  EXPECT_EQ(moveIsPseudoLegal(&start, NULL_MOVE), 0);
  EXPECT_EQ(moveIsLegal(&start, NO_MOVE), 0);
}

TEST(LegalityKingSafety, ActiveAndPassiveKingTestsAgainstAttackers) {
  const struct {
    const char* fen;
    int activeSafe;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1},
      {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 0},   // pawn
      {"4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", 1},   // a pawn in front does not attack
      {"4k3/8/8/8/8/3n4/8/4K3 w - - 0 1", 0},   // knight
      {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", 0},    // rook along the rank
      {"4k3/8/8/8/8/8/8/rN2K3 w - - 0 1", 1},   // blocked
      {"4k3/8/8/8/b7/8/8/4K3 w - - 0 1", 1},    // not on a diagonal of e1
      {"4k3/8/8/b7/8/8/8/4K3 w - - 0 1", 0},    // on one
      {"4k3/8/8/8/8/8/8/4K2q w - - 0 1", 0},
      {"4k3/4R3/8/8/8/8/8/4K3 b - - 0 1", 0},
      {"4k3/8/5P2/8/8/8/8/4K3 b - - 0 1", 1},
      {"4k3/3P4/8/8/8/8/8/4K3 b - - 0 1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(activeKingIsSafe(&position), c.activeSafe);
    // The same position with the other side to move.
    Position flipped = position;
    flipped.activeColor = 1 - position.activeColor;
    flipped.enPassantSquare = NO_SQUARE;
    rebuildPositionData(&flipped);
    EXPECT_EQ(passiveKingIsSafe(&flipped), c.activeSafe);
  }
}

// getPinnedPieces of both colours equals the ray walk in every test position
// and in the positions one move further.
TEST(LegalityPinnedPieces, MatchABruteForceRayWalk) {
  int pins = 0;
  for (const Position& position : positionsAndTheirChildren(20)) {
    for (int color = WHITE; color <= BLACK; color++) {
      const Bitboard pinned = getPinnedPieces(&position, color);
      char fen[FEN_TEXT_SIZE];
      getFen(&position, fen);
      EXPECT_EQ(pinned, findPinnedPiecesByWalkingRays(position, color)) << fen << " colour " << color;
      pins += getNumberOfSetSquares(pinned);
    }
  }
  EXPECT_GT(pins, 500);
}

TEST(LegalityPinnedPieces, EdgeCases) {
  const struct {
    const char* fen;
    int color;  // colour of the pinning sliders
    Bitboard pinned;
  } cases[] = {
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", BLACK, squareBit[E2]},
      {"4k3/4r3/8/8/8/4N3/4B3/4K3 w - - 0 1", BLACK, 0},  // two pieces of the pinned side
      {"4k3/4r3/8/8/8/4n3/4B3/4K3 w - - 0 1", BLACK, 0},  // a piece of the pinning side
      {"4k3/8/8/b7/8/8/3N4/4K3 w - - 0 1", BLACK, squareBit[D2]},
      {"4k3/8/8/r7/8/8/3N4/4K3 w - - 0 1", BLACK, 0},      // a rook does not pin along a diagonal
      {"4k3/8/8/8/8/8/8/qN2K3 w - - 0 1", BLACK, squareBit[B1]},
      {"4k3/8/8/q7/8/8/3N4/q3K3 w - - 0 1", BLACK, squareBit[D2]},  // beside a checking queen
      {"4k3/8/8/8/8/8/8/4KR1q w - - 0 1", BLACK, squareBit[F1]},
      {"4k3/8/8/8/8/8/8/4KRNq w - - 0 1", BLACK, 0},
      {"q3k3/1p6/8/8/8/8/8/4K2Q b - - 0 1", WHITE, 0},    // a line that does not reach the king
      {"4k3/3p4/8/1B6/8/8/8/4K3 b - - 0 1", WHITE, squareBit[D7]},
      {"4k3/3p4/8/1B6/8/8/8/4K3 b - - 0 1", BLACK, 0},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", BLACK, 0},
  };
  for (const auto& c : cases) {
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(getPinnedPieces(&position, c.color), c.pinned) << c.fen;
  }
}

// moveGivesCheck against the truth (make, then the check test) for every
// pseudo-legal move of the test positions and their children.
TEST(LegalityGivesCheck, AgreesWithMakeAndTheCheckTestForEveryPseudoLegalMove) {
  auto context = std::make_unique<SearchContext>();
  int checks = 0, enPassantChecks = 0;
  for (const Position& position : positionsAndTheirChildren(25)) {
    for (const Move move : getPseudoLegalMoves(position)) {
      context->ply = 0;
      context->position = position;
      makeMove(context.get(), move);
      const int check = activeKingIsSafe(&context->position) == 0 ? 1 : 0;
      const int predicted = moveGivesCheck(&position, move);
      // A king stepping next to the other king "attacks" it only in the
      // sense of an illegal move.
      if (pieceType(position.board[getFromSquare(move)]) == KING &&
          distance[getToSquare(move)][position.kingSquare[1 - position.activeColor]] == 1) {
        continue;
      }
      if (isUnrecognisedEnPassantCheck(position, move)) {
        EXPECT_EQ(predicted, 0);
        continue;
      }
      char fen[FEN_TEXT_SIZE];
      getFen(&position, fen);
      EXPECT_EQ(predicted, check) << fen << " " << moveText(move);
      checks += check;
      if (check != 0 && getToSquare(move) == position.enPassantSquare &&
          pieceType(position.board[getFromSquare(move)]) == PAWN) {
        enPassantChecks++;
      }
    }
  }
  EXPECT_GT(checks, 4000);
  EXPECT_GT(enPassantChecks, 0);
}

TEST(LegalityGivesCheck, EdgeCases) {
  const struct {
    const char* fen;
    const char* move;
    int givesCheck;
  } cases[] = {
      // Discovered checks.
      {"4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1", "e4c5", 1},   // the knight leaves the rook's file
      {"4k3/8/8/8/4N3/8/8/4QK2 w - - 0 1", "e4f6", 1},   // discovered and direct
      {"4k3/4p3/8/8/4R3/8/8/4RK2 w - - 0 1", "e4h4", 0},  // a second piece still blocks
      {"4k3/4p3/8/8/4R3/8/8/4RK2 w - - 0 1", "e4e5", 0},  // along the line: nothing uncovered
      {"3k4/8/8/8/3P4/8/8/3R1K2 w - - 0 1", "d4d5", 0},
      {"4k3/8/8/8/8/3p4/4P3/4RK2 w - - 0 1", "e2d3", 1},  // a pawn capture off the line
      {"4k3/8/8/8/8/3p4/4P3/4RK2 w - - 0 1", "e2e4", 0},
      {"4k3/3N4/8/1B6/8/8/8/5K2 w - - 0 1", "d7b8", 1},
      {"4k3/3N4/2N5/1B6/8/8/8/5K2 w - - 0 1", "d7b6", 0},  // c6 still blocks
      {"1k6/8/8/8/8/8/1K6/1R6 w - - 0 1", "b2c3", 1},      // the king uncovers the rook
      {"1k6/8/8/8/8/8/1K6/1R6 w - - 0 1", "b2b3", 0},
      // Direct checks of each piece, with blockers.
      {"4k3/8/8/8/8/8/8/R4K2 w - - 0 1", "a1a8", 1},
      {"4k3/8/8/8/8/8/8/R4K2 w - - 0 1", "a1e1", 1},
      {"4k3/4p3/8/8/8/8/8/R4K2 w - - 0 1", "a1e1", 0},
      {"4k3/8/8/8/8/8/4B3/5K2 w - - 0 1", "e2b5", 1},
      {"4k3/8/8/8/8/8/4B3/5K2 w - - 0 1", "e2h5", 1},
      {"4k3/8/8/8/8/8/4B3/5K2 w - - 0 1", "e2d3", 0},
      {"4k3/8/2p5/8/8/8/4B3/5K2 w - - 0 1", "e2b5", 0},
      {"4k3/8/8/8/8/8/8/Q4K2 w - - 0 1", "a1a4", 1},
      {"4k3/8/8/8/8/8/8/Q4K2 w - - 0 1", "a1h8", 1},
      {"4k3/8/8/8/8/8/8/Q4K2 w - - 0 1", "a1b2", 0},
      {"4k3/8/8/8/4N3/8/8/5K2 w - - 0 1", "e4d6", 1},
      {"4k3/8/8/8/4N3/8/8/5K2 w - - 0 1", "e4c5", 0},
      {"4k3/8/8/8/8/8/3P4/5K2 w - - 0 1", "d2d4", 0},
      {"4k3/8/8/5P2/8/8/8/5K2 w - - 0 1", "f5f6", 0},
      {"4k3/8/5P2/8/8/8/8/5K2 w - - 0 1", "f6f7", 1},
      {"8/8/8/8/3p4/8/4K3/7k b - - 0 1", "d4d3", 1},
      // Promotions check by the new piece only.
      {"8/3P4/8/8/8/8/8/k4K2 w - - 0 1", "d7d8q", 0},
      {"4k3/2P5/8/8/8/8/8/5K2 w - - 0 1", "c7c8q", 1},
      {"4k3/2P5/8/8/8/8/8/5K2 w - - 0 1", "c7c8r", 1},
      {"4k3/2P5/8/8/8/8/8/5K2 w - - 0 1", "c7c8b", 0},
      {"4k3/2P5/8/8/8/8/8/5K2 w - - 0 1", "c7c8n", 0},
      {"8/2P5/8/3k4/8/8/8/5K2 w - - 0 1", "c7c8q", 0},
      {"8/2P5/8/8/8/2k5/8/5K2 w - - 0 1", "c7c8q", 1},  // down the file through the from-square
      {"8/2P5/8/8/8/2k5/8/5K2 w - - 0 1", "c7c8r", 1},
      {"8/2P5/8/8/8/2k5/8/5K2 w - - 0 1", "c7c8b", 0},
      {"8/2P5/1k6/8/8/8/8/5K2 w - - 0 1", "c7c8n", 1},
      {"8/2P5/1k6/8/8/8/8/5K2 w - - 0 1", "c7c8q", 0},
      {"1n2k3/2P5/8/8/8/8/8/5K2 w - - 0 1", "c7b8q", 1},
      {"8/8/8/8/8/4k3/2p5/4K3 b - - 0 1", "c2c1q", 1},
      // En passant.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
      {"8/8/8/2kpP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
      {"8/8/4k3/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
      {"8/4k3/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 1},  // the pawn itself
      {"8/6k1/8/4pP2/8/8/1B6/4K3 w - e6 0 1", "f5e6", 1},  // the taken pawn shielded the king
      {"8/6k1/8/4pP2/8/2N5/1B6/4K3 w - e6 0 1", "f5e6", 0},
      {"8/8/8/R2Pp2k/8/8/8/4K3 w - e6 0 1", "d5e6", 1},    // along the rank, capturer behind
      {"8/8/8/k2pP2R/8/8/8/4K3 w - d6 0 1", "e5d6", 1},
      {"8/8/8/8/K1Pp3r/8/8/7k b - c3 0 1", "d4c3", 1},
      {"3k4/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 0},   // the capturer lands on the file
      // Castling.
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1},
      {"5k2/5p2/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0},
      {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 1},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", 0},
      {"r3k2r/8/8/8/8/8/8/5K2 b kq - 0 1", "e8g8", 1},
      {"r3k2r/8/8/8/8/8/8/3K4 b kq - 0 1", "e8c8", 1},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8e7", 0},
      {"8/8/8/8/8/8/8/R3K1k1 w Q - 0 1", "e1c1", 1},  // along the rank through the king's square
      {"r3k1K1/8/8/8/8/8/8/8 b q - 0 1", "e8c8", 1},
      {"8/8/8/8/8/8/8/R3K2k w Q - 0 1", "e1c1", 1},
      {"8/8/8/8/8/8/8/R3KN1k w Q - 0 1", "e1c1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    const Position position = positionFrom(c.fen);
    const Move move = parseMove(c.move);
    ASSERT_EQ(moveIsPseudoLegal(&position, move), 1);
    EXPECT_EQ(moveGivesCheck(&position, move), c.givesCheck);
  }
}

// The one check the test does not see: the capturer stood between the taken
// pawn and the king, on the king's rank.
TEST(LegalityGivesCheck, EnPassantAlongTheRankWithTheCapturerBetweenIsNotRecognised) {
  auto context = std::make_unique<SearchContext>();
  const struct {
    const char* fen;
    const char* move;
    int givesCheck;  // what the test answers
    int inCheck;     // the truth
  } cases[] = {
      {"8/8/8/R2pP2k/8/8/8/4K3 w - d6 0 1", "e5d6", 0, 1},
      {"8/8/8/8/K2pP2r/8/8/7k b - e3 0 1", "d4e3", 0, 1},
      {"8/8/8/8/K2pP3/8/8/7k b - e3 0 1", "d4e3", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    const Position position = positionFrom(c.fen);
    const Move move = parseMove(c.move);
    ASSERT_EQ(moveIsPseudoLegal(&position, move), 1);
    EXPECT_EQ(moveGivesCheck(&position, move), c.givesCheck);
    context->ply = 0;
    context->position = position;
    makeMove(context.get(), move);
    EXPECT_EQ(activeKingIsSafe(&context->position) == 0 ? 1 : 0, c.inCheck);
  }
}
