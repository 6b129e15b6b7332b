#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/position.h"
#include "core/searchcontext.h"
#include "data/zobristkeys.h"
#include "tests/testdata.h"

namespace {

// The same, from the squares of the side to move only (for the deeper trees).
void getPseudoLegalMovesOfSide(const Position& position, std::vector<Move>* moves) {
  moves->clear();
  Bitboard pieces = position.piecesOfColor[position.activeColor];
  while (pieces != 0) {
    const int from = popLowestSquare(&pieces);
    for (int to = 0; to < 64; to++) {
      for (const int newPiece : PROMOTION_FIELDS) {
        const Move move = getPackedMove(from, to, newPiece);
        if (moveIsPseudoLegal(&position, move) != 0) moves->push_back(move);
      }
    }
  }
}

std::unique_ptr<SearchContext> newContext(const Position& position) {
  auto context = std::make_unique<SearchContext>();
  context->ply = 0;
  context->position = position;
  context->rootPosition = position;
  return context;
}

std::unique_ptr<SearchContext> newContext(const char* fen) { return newContext(positionFrom(fen)); }

// The hash key recomputed from nothing but the board, side, rights and
// en-passant square as they stand.
std::uint64_t recomputeKey(const Position& p) {
  std::uint64_t key = 0;
  for (int square = 0; square < 64; square++) {
    if (p.board[square] != NO_PIECE) key ^= zobristKeys[p.board[square]][square];
  }
  if (p.activeColor == BLACK) key = ~key;
  key ^= zobristKeys[0][p.castlingRights];
  if (p.enPassantSquare != NO_SQUARE) key ^= zobristKeys[0][p.enPassantSquare];
  return key;
}

// Every field that make keeps up incrementally equals its value recomputed
// from the board of a copy. Returns the differences, empty when there is none.
std::string differencesFromRebuild(const Position& made) {
  Position rebuilt;
  std::memcpy(&rebuilt, &made, sizeof(Position));
  rebuildPositionData(&rebuilt);
  std::ostringstream out;
  auto check = [&out](const char* name, auto incremental, auto recomputed) {
    if (incremental != recomputed) out << " " << name << ": " << incremental << " != " << recomputed;
  };
  check("castlingRights", +made.castlingRights, +rebuilt.castlingRights);
  check("enPassantSquare", made.enPassantSquare, rebuilt.enPassantSquare);
  check("allPieces", made.allPieces, rebuilt.allPieces);
  for (int color = WHITE; color <= BLACK; color++) {
    check("piecesOfColor", made.piecesOfColor[color], rebuilt.piecesOfColor[color]);
    check("kingSquare", made.kingSquare[color], rebuilt.kingSquare[color]);
    check("numberOfPieces", made.numberOfPieces[color], rebuilt.numberOfPieces[color]);
    check("numberOfPawns", made.numberOfPawns[color], rebuilt.numberOfPawns[color]);
  }
  for (int code = 0; code < 16; code++) check("piecesOfType", made.piecesOfType[code], rebuilt.piecesOfType[code]);
  check("materialSignature", made.materialSignature, rebuilt.materialSignature);
  check("phase", made.phase, rebuilt.phase);
  check("endgameWeight", made.endgameWeight, rebuilt.endgameWeight);
  check("pieceSquareBalance", made.pieceSquareBalance, rebuilt.pieceSquareBalance);
  check("hashValue", made.hashValue, recomputeKey(made));
  check("hashValue(rebuilt)", made.hashValue, rebuilt.hashValue);
  check("pawnHashValue", made.pawnHashValue, rebuilt.pawnHashValue);
  return out.str();
}

std::vector<std::string> roundTripFens() {
  std::vector<std::string> fens = readTestFens("perft.epd");
  const std::vector<std::string> more = readTestFens("positions.epd");
  for (std::size_t i = 0; i < more.size(); i += 10) fens.push_back(more[i]);
  return fens;
}

// Makes the move with one of the two roads (self-contained, or the search's
// savePlyState + makeMoveFast), over undo records filled with junk first.
int makeWithRoad(SearchContext* context, Move move, bool searchRoad) {
  std::memset(&context->plyInfo[context->ply], 0xa5, sizeof(PlyInfo));
  if (!searchRoad) return makeMove(context, move);
  savePlyState(context);
  return makeMoveFast(context, move);
}

std::uint64_t perft(SearchContext* context, int depth, std::vector<std::vector<Move>>* lists) {
  std::vector<Move>& moves = (*lists)[depth];
  getPseudoLegalMovesOfSide(context->position, &moves);
  savePlyState(context);
  std::uint64_t leaves = 0;
  for (const Move move : moves) {
    if (makeMoveFast(context, move) == 0 && passiveKingIsSafe(&context->position) != 0) {
      leaves += depth == 1 ? 1 : perft(context, depth - 1, lists);
    }
    unmakeLastMove(context);
  }
  return leaves;
}

std::uint64_t perftCount(const std::string& epdLine, int depth) {
  const std::string tag = " ;D" + std::to_string(depth) + " ";
  const std::size_t at = epdLine.find(tag);
  return at == std::string::npos ? 0 : std::stoull(epdLine.substr(at + tag.size()));
}

}  // namespace

// For every pseudo-legal move of several hundred positions, on both roads:
// the incremental fields after the move equal their recomputation, and the
// take-back restores the position byte for byte.
TEST(MakeMoveRoundTrip, EveryPseudoLegalMoveRestoresThePositionAndKeepsDerivedFieldsExact) {
  const std::vector<std::string> fens = roundTripFens();
  ASSERT_GT(fens.size(), 300u);
  int moveCount = 0;
  for (const auto& fen : fens) {
    auto context = newContext(fen.c_str());
    Position before;
    std::memcpy(&before, &context->position, sizeof(Position));
    for (const Move move : getPseudoLegalMoves(before)) {
      for (const bool searchRoad : {false, true}) {
        SCOPED_TRACE(fen + " " + moveText(move) + (searchRoad ? " (search road)" : ""));
        makeWithRoad(context.get(), move, searchRoad);
        ASSERT_EQ(context->ply, 1);
        EXPECT_EQ(context->hashValueHistory[100], before.hashValue);
        EXPECT_EQ(context->plyInfo[0].currentMove, move);
        EXPECT_EQ(context->position.activeColor, 1 - before.activeColor);
        EXPECT_EQ(context->position.moveNumber, before.moveNumber);
        EXPECT_EQ(differencesFromRebuild(context->position), "");
        unmakeLastMove(context.get());
        ASSERT_EQ(context->ply, 0);
        ASSERT_EQ(std::memcmp(&before, &context->position, sizeof(Position)), 0);
        moveCount++;
      }
    }
  }
  EXPECT_GT(moveCount, 15000);
}

// Long random walks over legal moves: after each make the derived fields are
// exact, the key history holds the path, and unmaking everything returns the
// starting position byte for byte.
TEST(MakeMoveRoundTrip, RandomGamesUnwindToTheStartingPosition) {
  std::vector<std::string> fens = readTestFens("perft.epd");
  const std::vector<std::string> more = readTestFens("positions.epd");
  for (std::size_t i = 3; i < more.size(); i += 150) fens.push_back(more[i]);
  std::uint32_t seed = 12345;
  auto nextRandom = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (const auto& fen : fens) {
    auto context = newContext(fen.c_str());
    Position start;
    std::memcpy(&start, &context->position, sizeof(Position));
    std::vector<std::uint64_t> keys;
    std::string path;
    for (int ply = 0; ply < 60; ply++) {
      std::vector<Move> legal;
      for (const Move move : getPseudoLegalMoves(context->position)) {
        if (moveIsLegal(&context->position, move) != 0) legal.push_back(move);
      }
      if (legal.empty()) break;
      // Now and then a null move, when the side to move is not in check.
      const bool nullMove = nextRandom() % 8 == 0 && activeKingIsSafe(&context->position) != 0;
      const Move move = nullMove ? NULL_MOVE : legal[nextRandom() % legal.size()];
      path += ' ';
      path += moveText(move);
      SCOPED_TRACE(fen + path);
      keys.push_back(context->position.hashValue);
      ASSERT_EQ(makeWithRoad(context.get(), move, ply % 2 == 1), 0);
      ASSERT_EQ(passiveKingIsSafe(&context->position), 1);
      ASSERT_EQ(differencesFromRebuild(context->position), "");
    }
    for (std::size_t p = 0; p < keys.size(); p++) EXPECT_EQ(context->hashValueHistory[100 + p], keys[p]);
    while (context->ply > 0) unmakeLastMove(context.get());
    EXPECT_EQ(std::memcmp(&start, &context->position, sizeof(Position)), 0) << fen << path;
  }
}

// The leaf counts of the legal move tree, walked the search's way (one
// savePlyState per node, makeMoveFast, the king test, unmake).
TEST(MakeMovePerft, LeafCountsMatchTheReferenceCounts) {
  std::ifstream in(std::string(OMBRELISK_TEST_DATA) + "/perft.epd");
  std::string line;
  int positions = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::string fen = line.substr(0, line.find(';'));
    auto context = newContext(fen.c_str());
    std::vector<std::vector<Move>> lists(4);
    for (int depth = 1; depth <= 3; depth++) {
      EXPECT_EQ(perft(context.get(), depth, &lists), perftCount(line, depth)) << fen << " depth " << depth;
    }
    EXPECT_EQ(context->ply, 0);
    positions++;
  }
  EXPECT_EQ(positions, 7);
}

TEST(MakeMoveCastling, AttackTestOfTheKingsOriginAndPassage) {
  const struct {
    const char* fen;
    const char* move;
    int result;  // of make: 1 = castling from or through an attacked square
    int legal;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, 1},
      {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1, 0},   // f1 attacked by a rook
      {"4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, 0},  // only g1 attacked
      {"4k3/4r3/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1, 0},  // in check
      {"4k3/8/8/8/8/8/6p1/4K2R w K - 0 1", "e1g1", 1, 0},  // f1 attacked by a pawn
      {"4k3/8/8/8/8/3n4/8/4K2R w K - 0 1", "e1g1", 1, 0},  // check by a knight
      {"8/8/8/8/8/8/6k1/4K2R w K - 0 1", "e1g1", 1, 0},    // f1 next to the enemy king
      {"4k3/8/8/b7/8/8/8/4K2R w K - 0 1", "e1g1", 1, 0},   // check along a diagonal
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0, 1},
      {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0, 1},  // b1 attacked: the king never passes it
      {"2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0, 0},  // only c1 attacked
      {"3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 1, 0},   // d1 attacked
      {"r3k2r/8/8/8/8/8/8/4K1R1 b kq - 0 1", "e8g8", 0, 0},
      {"r3k2r/8/8/8/8/8/8/4KR2 b kq - 0 1", "e8g8", 1, 0},
      {"r3k2r/8/8/8/8/8/8/4KR2 b kq - 0 1", "e8c8", 0, 1},
      {"r3k2r/8/8/8/8/8/8/3RK3 b kq - 0 1", "e8c8", 1, 0},
      {"r3k2r/8/8/8/8/8/8/4R1K1 b kq - 0 1", "e8c8", 1, 0},  // in check
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    auto context = newContext(c.fen);
    const Move move = parseMove(c.move);
    ASSERT_EQ(moveIsPseudoLegal(&context->position, move), 1);
    EXPECT_EQ(moveIsLegal(&context->position, move), c.legal);
    EXPECT_EQ(makeMove(context.get(), move), c.result);
    // The rook has come across the king, whatever the attack test said.
    const int to = getToSquare(move);
    const int color = 1 - context->position.activeColor;
    EXPECT_EQ(context->position.board[(getFromSquare(move) + to) / 2], ROOK + color);
    EXPECT_EQ(context->position.board[castlingRookSquare[to]], NO_PIECE);
    EXPECT_EQ(context->position.castlingRights & castlingMaskOfColour[color], 0);
    EXPECT_EQ(context->position.halfMoveClock, 0);
    EXPECT_EQ(differencesFromRebuild(context->position), "");
    unmakeLastMove(context.get());
  }
}

TEST(MakeMoveCastlingRights, RookAndKingMovesAndCornerCapturesClearTheirRights) {
  const struct {
    const char* fen;
    const char* move;
    int rightsAfter;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h5", WHITE_000 | BLACK_00 | BLACK_000},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a5", WHITE_00 | BLACK_00 | BLACK_000},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", BLACK_00 | BLACK_000},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", WHITE_000 | BLACK_000},  // takes the rook's corner
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", WHITE_00 | BLACK_00},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "a8a1", WHITE_00 | BLACK_00},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8d8", WHITE_00 | WHITE_000},
      {"r3k2r/8/8/8/8/1n6/8/R3K2R b KQkq - 0 1", "b3d4", 15},  // no right touched
      {"r3k2r/8/8/8/8/1n6/8/R3K2R b KQkq - 0 1", "b3a1", WHITE_00 | BLACK_00 | BLACK_000},
      {"r3k2r/8/8/8/8/6n1/8/R3K2R b KQkq - 0 1", "g3h1", WHITE_000 | BLACK_00 | BLACK_000},
      {"r3k2r/1B6/8/8/8/8/8/R3K2R w KQkq - 0 1", "b7a8", WHITE_00 | WHITE_000 | BLACK_00},
      {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "h1h8", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    auto context = newContext(c.fen);
    const Move move = parseMove(c.move);
    ASSERT_EQ(moveIsPseudoLegal(&context->position, move), 1);
    const Position before = context->position;
    makeMove(context.get(), move);
    EXPECT_EQ(context->position.castlingRights, c.rightsAfter);
    // The key differs from the one the move would give with the old rights
    // by exactly the two castling entries (none when they are the same).
    Position oldRights = context->position;
    oldRights.castlingRights = before.castlingRights;
    EXPECT_EQ(context->position.hashValue ^ recomputeKey(oldRights),
              zobristKeys[0][before.castlingRights] ^ zobristKeys[0][c.rightsAfter]);
    EXPECT_EQ(differencesFromRebuild(context->position), "");
    unmakeLastMove(context.get());
    EXPECT_EQ(context->position.castlingRights, before.castlingRights);
    EXPECT_EQ(context->position.hashValue, before.hashValue);
  }
}

TEST(MakeMoveHalfMoveClock, CapturesPawnMovesAndCastlingResetItQuietMovesCount) {
  const struct {
    const char* fen;
    const char* move;  // "" for the null move
    int clockAfter;
  } cases[] = {
      {"r3k2r/8/8/3p4/4P3/5N2/8/R3K2R w KQkq - 7 20", "f3g5", 8},
      {"r3k2r/8/8/3p4/4P3/5N2/8/R3K2R w KQkq - 7 20", "a1b1", 8},
      {"r3k2r/8/8/3p4/4P3/5N2/8/R3K2R w KQkq - 7 20", "e1f1", 8},
      {"r3k2r/8/8/3p4/4P3/5N2/8/R3K2R w KQkq - 7 20", "e4e5", 0},
      {"r3k2r/8/8/3p4/4P3/5N2/8/R3K2R w KQkq - 7 20", "e4d5", 0},   // pawn takes
      {"r3k2r/8/8/3p4/4P3/5N2/8/R3K2R w KQkq - 7 20", "a1a8", 0},   // rook takes
      {"r3k2r/8/8/3p4/4P3/5N2/8/R3K2R w KQkq - 7 20", "e1g1", 0},   // castling
      {"r3k2r/8/8/3p4/4P3/5N2/8/R3K2R b KQkq - 7 20", "e8c8", 0},
      {"r3k2r/p7/8/3p4/4P3/5N2/8/R3K2R b KQkq - 7 20", "a7a5", 0},
      {"r3k2r/8/8/3p4/4P3/5N2/8/R3K2R b KQkq - 7 20", "h8h2", 8},
      {"r3k2r/8/8/3p4/4P3/5N2/8/R3K2R b KQkq - 7 20", "", 7},       // null move
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    auto context = newContext(c.fen);
    const Move move = c.move[0] == 0 ? NULL_MOVE : parseMove(c.move);
    if (move != NULL_MOVE) {
      ASSERT_EQ(moveIsPseudoLegal(&context->position, move), 1);
    }
    makeMove(context.get(), move);
    EXPECT_EQ(context->position.halfMoveClock, c.clockAfter);
    EXPECT_EQ(context->position.moveNumber, 20);
    unmakeLastMove(context.get());
    EXPECT_EQ(context->position.halfMoveClock, 7);
  }
}

// A null move passes the turn: side and key change, the en-passant square
// goes, nothing else; unmake brings the square back.
TEST(MakeMoveNullMove, PassesTheTurnAndDropsTheEnPassantSquare) {
  for (const bool searchRoad : {false, true}) {
    auto context = newContext("4k3/8/8/8/8/8/4P3/4K3 w - - 3 30");
    makeWithRoad(context.get(), parseMove("e2e4"), searchRoad);
    ASSERT_EQ(context->position.enPassantSquare, E3);
    Position before;
    std::memcpy(&before, &context->position, sizeof(Position));
    makeWithRoad(context.get(), NULL_MOVE, searchRoad);
    EXPECT_EQ(context->ply, 2);
    EXPECT_EQ(context->plyInfo[1].currentMove, NULL_MOVE);
    EXPECT_EQ(context->hashValueHistory[101], before.hashValue);
    EXPECT_EQ(context->position.activeColor, WHITE);
    EXPECT_EQ(context->position.enPassantSquare, NO_SQUARE);
    EXPECT_EQ(context->position.hashValue, ~before.hashValue ^ zobristKeys[0][E3]);
    EXPECT_EQ(context->position.halfMoveClock, 0);
    EXPECT_EQ(differencesFromRebuild(context->position), "");
    // Everything else as it was.
    Position expected = before;
    expected.activeColor = WHITE;
    expected.enPassantSquare = NO_SQUARE;
    expected.hashValue = context->position.hashValue;
    EXPECT_EQ(std::memcmp(&expected, &context->position, sizeof(Position)), 0);
    unmakeLastMove(context.get());
    EXPECT_EQ(std::memcmp(&before, &context->position, sizeof(Position)), 0);
  }
}

// A double step sets the square and its key entry even with no enemy pawn
// near; the en-passant capture empties the square beside the target.
TEST(MakeMoveEnPassant, DoubleStepsSetTheSquareAndCapturesRemoveThePawnBeside) {
  const struct {
    const char* fen;
    const char* move;
    int enPassantAfter;
    int removedSquare;  // the pawn taken en passant, or NO_SQUARE
  } cases[] = {
      {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a4", A3, NO_SQUARE},
      {"4k3/7p/8/8/8/8/8/4K3 b - - 0 1", "h7h5", H6, NO_SQUARE},
      {"4k3/8/8/8/1p6/8/P7/4K3 w - - 0 1", "a2a4", A3, NO_SQUARE},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", NO_SQUARE, D5},
      {"4k3/8/8/8/6Pp/8/8/4K3 b - g3 0 1", "h4g3", NO_SQUARE, G4},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5e6", NO_SQUARE, NO_SQUARE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    auto context = newContext(c.fen);
    const Move move = parseMove(c.move);
    ASSERT_EQ(moveIsPseudoLegal(&context->position, move), 1);
    Position before;
    std::memcpy(&before, &context->position, sizeof(Position));
    makeMove(context.get(), move);
    const Position& after = context->position;
    EXPECT_EQ(after.enPassantSquare, c.enPassantAfter);
    EXPECT_EQ(after.hashValue, recomputeKey(after));
    EXPECT_EQ(context->plyInfo[0].captured, NO_PIECE);
    const int opponent = 1 - before.activeColor;
    if (c.removedSquare != NO_SQUARE) {
      EXPECT_EQ(after.board[c.removedSquare], NO_PIECE);
      EXPECT_EQ(after.numberOfPawns[opponent], before.numberOfPawns[opponent] - 1);
      EXPECT_EQ(after.numberOfPieces[opponent], before.numberOfPieces[opponent] - 1);
    }
    EXPECT_EQ(differencesFromRebuild(after), "");
    unmakeLastMove(context.get());
    EXPECT_EQ(std::memcmp(&before, &context->position, sizeof(Position)), 0);
  }
}

// Promotions: the mover has one pawn fewer and as many pieces; the pawn key
// loses the pawn; signature and phase gain the new piece. Captures of a pawn
// change both keys and the balance, but not signature or phase.
TEST(MakeMoveMaterial, PromotionsAndCapturesUpdateCountsSignatureAndKeys) {
  const struct {
    const char* fen;
    const char* move;
    int newPiece;    // code on the target square after the move
    int phaseDelta;  // change of the phase
  } cases[] = {
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", WHITE_QUEEN, 4},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", WHITE_KNIGHT, 1},
      {"r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1", "b7a8r", WHITE_ROOK, 0},  // takes a rook, makes one
      {"r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1", "b7a8b", WHITE_BISHOP, -1},
      {"4k3/8/8/8/8/8/6p1/4K2R b K - 0 1", "g2h1q", BLACK_QUEEN, 2},
      {"4k3/8/8/8/8/8/6p1/4K3 b - - 0 1", "g2g1n", BLACK_KNIGHT, 1},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", WHITE_PAWN, 0},
      {"4k3/8/8/3p4/8/2N5/8/4K3 w - - 0 1", "c3d5", WHITE_KNIGHT, 0},
      {"4k3/8/8/3p4/8/5Q2/8/4K3 w - - 0 1", "f3d5", WHITE_QUEEN, 0},
      {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", WHITE_KING, 0},
      {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", WHITE_PAWN, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    auto context = newContext(c.fen);
    const Move move = parseMove(c.move);
    ASSERT_EQ(moveIsPseudoLegal(&context->position, move), 1);
    Position before;
    std::memcpy(&before, &context->position, sizeof(Position));
    const int color = before.activeColor, other = 1 - color;
    const int victim = before.board[getToSquare(move)];
    makeMove(context.get(), move);
    const Position& after = context->position;
    const bool promotion = getNewPiece(move) != NO_PIECE;
    EXPECT_EQ(after.board[getToSquare(move)], c.newPiece);
    EXPECT_EQ(after.phase - before.phase, c.phaseDelta);
    EXPECT_EQ(after.numberOfPawns[color], before.numberOfPawns[color] - (promotion ? 1 : 0));
    EXPECT_EQ(after.numberOfPieces[color], before.numberOfPieces[color]);
    EXPECT_EQ(after.numberOfPieces[other], before.numberOfPieces[other] - (victim != NO_PIECE ? 1 : 0));
    EXPECT_EQ(after.numberOfPawns[other], before.numberOfPawns[other] - (pieceType(victim) == PAWN ? 1 : 0));
    EXPECT_EQ(context->plyInfo[0].captured, victim);
    const int mover = before.board[getFromSquare(move)];
    if (pieceType(victim) == PAWN) {
      EXPECT_EQ(after.materialSignature, before.materialSignature);
      std::uint64_t pawnKey = before.pawnHashValue ^ zobristKeys[victim][getToSquare(move)];
      if (pieceType(mover) == PAWN) {
        pawnKey ^= zobristKeys[mover][getFromSquare(move)] ^ zobristKeys[mover][getToSquare(move)];
      }
      EXPECT_EQ(after.pawnHashValue, pawnKey);
    }
    if (promotion) {
      EXPECT_EQ(after.piecesOfType[PAWN + color], before.piecesOfType[PAWN + color] & ~squareBit[getFromSquare(move)]);
      EXPECT_EQ(after.pawnHashValue, before.pawnHashValue ^ zobristKeys[PAWN + color][getFromSquare(move)]);
    }
    EXPECT_EQ(differencesFromRebuild(after), "");
    unmakeLastMove(context.get());
    EXPECT_EQ(std::memcmp(&before, &context->position, sizeof(Position)), 0);
  }
}

TEST(MakeMoveFast, BothColoursAndTheSelfContainedMakeAgree) {
  for (const auto& fen : readTestFens("perft.epd")) {
    auto fast = newContext(fen.c_str());
    auto whole = newContext(fen.c_str());
    savePlyState(fast.get());
    for (const Move move : getPseudoLegalMoves(fast->position)) {
      SCOPED_TRACE(fen + " " + moveText(move));
      const int expected = makeMove(whole.get(), move);
      const int result = fast->position.activeColor == WHITE ? makeWhiteMove(fast.get(), move)
                                                             : makeBlackMove(fast.get(), move);
      EXPECT_EQ(result, expected);
      EXPECT_EQ(std::memcmp(&fast->position, &whole->position, sizeof(Position)), 0) << fenOf(fast->position);
      unmakeLastMove(fast.get());
      unmakeLastMove(whole.get());
    }
  }
}
