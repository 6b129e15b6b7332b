// The game record: appending legal moves, the position and key history that
// a context gets from a game, and freeing whole move trees.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/searchcontext.h"
#include "games/gamerecord.h"
#include "frontend/ucistate.h"
#include "search/searchcontext.h"
#include "tests/testdata.h"

namespace {

// A record as the UCI loop keeps one (tags filled with marks); its moves
// are freed with it.
struct ResetAndDelete {
  void operator()(GameRecord* game) const {
    resetGame(game);
    delete game;
  }
};
using GamePointer = std::unique_ptr<GameRecord, ResetAndDelete>;
GamePointer newUciGame() {
  GamePointer game(new GameRecord);
  std::memset(game.get(), 'x', sizeof(GameRecord));
  clearGameRecord(game.get());
  return game;
}

// The legal moves of the side to move, in square order.
std::vector<Move> legalMoves(const Position& position) {
  std::vector<Move> moves;
  Bitboard pieces = position.piecesOfColor[position.activeColor];
  while (pieces != 0) {
    const int from = popLowestSquare(&pieces);
    for (int to = 0; to < 64; to++) {
      for (const int newPiece : PROMOTION_FIELDS) {
        const Move move = getPackedMove(from, to, newPiece);
        if (moveIsLegal(&position, move) != 0) moves.push_back(move);
      }
    }
  }
  return moves;
}

// A context with every history slot holding a key that no game has.
std::unique_ptr<SearchContext> newDirtyContext() {
  auto context = std::make_unique<SearchContext>();
  EXPECT_EQ(setContextToFen(context.get(), START_FEN), 0);
  for (std::uint64_t& key : context->hashValueHistory) key = 0xdeadbeefdeadbeefull;
  return context;
}

TEST(GameRecord, TwoMovesFromTheStartPosition) {
  auto game = newUciGame();
  ASSERT_EQ(appendMoveToGame(game.get(), parseUciMove("e2e4")), 0);
  ASSERT_EQ(appendMoveToGame(game.get(), parseUciMove("e7e5")), 0);
  ASSERT_NE(game->firstMove, nullptr);
  EXPECT_EQ(getMoveOfNode(game->firstMove), getPackedMove(E2, E4, NO_PIECE));
  EXPECT_EQ(getMoveOfNode(game->lastMove), getPackedMove(E7, E5, NO_PIECE));
  EXPECT_EQ(game->firstMove->next, game->lastMove);
  EXPECT_EQ(game->lastMove->previous, game->firstMove);
  EXPECT_EQ(game->firstMove->previous, nullptr);
  EXPECT_EQ(game->lastMove->next, nullptr);

  // The same moves made on a context of their own.
  auto replay = std::make_unique<SearchContext>();
  ASSERT_EQ(setContextToFen(replay.get(), START_FEN), 0);
  const std::uint64_t startKey = replay->position.hashValue;
  makeMove(replay.get(), parseUciMove("e2e4"));
  const std::uint64_t afterE4 = replay->position.hashValue;
  makeMove(replay.get(), parseUciMove("e7e5"));

  auto context = newDirtyContext();
  ASSERT_EQ(loadGamePosition(context.get(), game.get()), 0);
  EXPECT_EQ(context->position.activeColor, WHITE);
  EXPECT_EQ(context->position.moveNumber, 2);
  EXPECT_EQ(context->position.hashValue, replay->position.hashValue);
  EXPECT_EQ(std::memcmp(context->position.board, replay->position.board, sizeof(replay->position.board)), 0);
  EXPECT_EQ(fenOf(context->rootPosition), fenOf(context->position));
  EXPECT_EQ(context->ply, 0);
  EXPECT_EQ(context->nodeCount, 0u);
  EXPECT_EQ(context->hashValueHistory[99], afterE4);
  EXPECT_EQ(context->hashValueHistory[98], startKey);
  for (int i = 0; i < 98; i++) {
    ASSERT_EQ(context->hashValueHistory[i], 0u) << "slot " << i;
  }
}

TEST(GameRecord, IllegalMovesLeaveTheGameUnchanged) {
  const char* illegal[] = {"e2e5", "e7e5", "e1e2", "g1g3", "e2e4q", "e1g1", "a1b4", "e9e8", ""};
  for (const char* text : illegal) {
    auto game = newUciGame();
    EXPECT_EQ(appendMoveToGame(game.get(), parseUciMove(text)), -1) << text;
    EXPECT_EQ(game->firstMove, nullptr) << text;
    EXPECT_EQ(game->lastMove, nullptr) << text;
  }
  // After a legal move: the move list keeps its end.
  auto game = newUciGame();
  ASSERT_EQ(appendMoveToGame(game.get(), parseUciMove("e2e4")), 0);
  MoveNode* last = game->lastMove;
  EXPECT_EQ(appendMoveToGame(game.get(), parseUciMove("e2e4")), -1);
  EXPECT_EQ(game->lastMove, last);
  EXPECT_EQ(last->next, nullptr);
  resetGame(game.get());
}

// A random game of 150 plies: the context gets the last position and the
// keys of the 100 positions before the last move, newest in slot 99.
TEST(GameRecord, LongGameKeepsTheLastHundredKeys) {
  constexpr int PLIES = 150;
  auto game = newUciGame();
  auto replay = std::make_unique<SearchContext>();
  ASSERT_EQ(setContextToFen(replay.get(), START_FEN), 0);
  std::vector<std::uint64_t> keysBefore;
  std::uint32_t seed = 12345;
  for (int ply = 0; ply < PLIES; ply++) {
    const std::vector<Move> moves = legalMoves(replay->position);
    ASSERT_FALSE(moves.empty()) << "the random game ended at ply " << ply;
    seed = seed * 1103515245u + 12345u;
    const Move move = moves[(seed >> 16) % moves.size()];
    keysBefore.push_back(replay->position.hashValue);
    ASSERT_EQ(appendMoveToGame(game.get(), move), 0) << ply;
    // A fresh context each time: the move is made from the position itself.
    const Position position = replay->position;
    setContextPosition(replay.get(), &position);
    makeMove(replay.get(), move);
  }
  auto context = newDirtyContext();
  ASSERT_EQ(loadGamePosition(context.get(), game.get()), 0);
  EXPECT_EQ(context->position.hashValue, replay->position.hashValue);
  EXPECT_EQ(context->position.activeColor, WHITE);
  EXPECT_EQ(context->position.moveNumber, 1 + PLIES / 2);
  for (int k = 0; k < 100; k++) {
    ASSERT_EQ(context->hashValueHistory[99 - k], keysBefore[PLIES - 1 - k]) << "slot " << 99 - k;
  }
  resetGame(game.get());
}

TEST(GameRecord, SetUpPositionWithBlackToMove) {
  auto game = newUciGame();
  std::strcpy(game->setUp, "1");
  std::strcpy(game->fen, "4k3/8/8/8/8/8/4P3/4K3 b - - 3 7");
  auto context = newDirtyContext();
  ASSERT_EQ(loadGamePosition(context.get(), game.get()), 0);
  EXPECT_EQ(context->position.activeColor, BLACK);
  EXPECT_EQ(context->position.moveNumber, 7);
  for (int i = 0; i < 100; i++) ASSERT_EQ(context->hashValueHistory[i], 0u) << i;

  EXPECT_EQ(appendMoveToGame(game.get(), parseUciMove("e2e4")), -1);  // White's move
  const std::uint64_t setUpKey = positionFrom(game->fen).hashValue;
  ASSERT_EQ(appendMoveToGame(game.get(), parseUciMove("e8d7")), 0);
  context = newDirtyContext();
  ASSERT_EQ(loadGamePosition(context.get(), game.get()), 0);
  EXPECT_EQ(context->position.activeColor, WHITE);
  EXPECT_EQ(context->position.moveNumber, 8);
  EXPECT_EQ(context->position.halfMoveClock, 4);
  EXPECT_EQ(context->position.board[D7], BLACK_KING);
  EXPECT_EQ(context->hashValueHistory[99], setUpKey);
  for (int i = 0; i < 99; i++) ASSERT_EQ(context->hashValueHistory[i], 0u) << i;
  // White's move now stays in the same full move.
  ASSERT_EQ(appendMoveToGame(game.get(), parseUciMove("e2e4")), 0);
  ASSERT_EQ(loadGamePosition(context.get(), game.get()), 0);
  EXPECT_EQ(context->position.activeColor, BLACK);
  EXPECT_EQ(context->position.moveNumber, 8);
  resetGame(game.get());
}

TEST(GameRecord, PromotionsInEitherLetterCase) {
  for (const char* text : {"e7e8q", "e7e8Q", "e7e8n", "e7e8N"}) {
    auto game = newUciGame();
    std::strcpy(game->setUp, "1");
    std::strcpy(game->fen, "1k6/4P3/8/8/8/8/8/4K3 w - - 0 1");
    ASSERT_EQ(appendMoveToGame(game.get(), parseUciMove(text)), 0) << text;
    auto context = newDirtyContext();
    ASSERT_EQ(loadGamePosition(context.get(), game.get()), 0);
    const int expected = (text[4] == 'q' || text[4] == 'Q') ? WHITE_QUEEN : WHITE_KNIGHT;
    EXPECT_EQ(context->position.board[E8], expected) << text;
    EXPECT_EQ(context->position.board[E7], NO_PIECE) << text;
    resetGame(game.get());
  }
  // Without a promotion letter, or with one that names no piece, the pawn
  // cannot reach the last rank.
  for (const char* text : {"e7e8", "e7e8x"}) {
    auto game = newUciGame();
    std::strcpy(game->setUp, "1");
    std::strcpy(game->fen, "1k6/4P3/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(appendMoveToGame(game.get(), parseUciMove(text)), -1) << text;
  }
}

// A game starts from its FEN tag whenever that tag holds a text, and from
// the standard start position otherwise, whatever its SetUp tag says.
TEST(GameRecord, TheFenTagAloneChoosesTheStartPosition) {
  const char* setUpFen = "4k3/8/8/8/8/8/4P3/4K3 b - - 0 7";
  const struct {
    const char* setUp;
    const char* fen;
    const char* expected;
  } cases[] = {
      {"1", setUpFen, setUpFen},
      {"", setUpFen, setUpFen},
      {"0", setUpFen, setUpFen},
      {"1", "", START_POSITION_FEN},
      {"", "", START_POSITION_FEN},
  };
  for (const auto& c : cases) {
    auto game = newUciGame();
    std::strcpy(game->setUp, c.setUp);
    std::strcpy(game->fen, c.fen);
    auto context = newDirtyContext();
    ASSERT_EQ(loadGamePosition(context.get(), game.get()), 0) << c.setUp << " / " << c.fen;
    EXPECT_EQ(fenOf(context->position), c.expected) << c.setUp << " / " << c.fen;
  }
}

TEST(GameRecord, RejectedFenLeavesTheContextAlone) {
  auto game = newUciGame();
  std::strcpy(game->setUp, "1");
  std::strcpy(game->fen, "8/8/8/8/8/8/8/8 w - - 0 1");  // no kings
  auto context = newDirtyContext();
  const std::string before = fenOf(context->position);
  EXPECT_EQ(loadGamePosition(context.get(), game.get()), -1);
  EXPECT_EQ(fenOf(context->position), before);
  EXPECT_EQ(appendMoveToGame(game.get(), parseUciMove("e2e4")), -1);
  EXPECT_EQ(game->firstMove, nullptr);
}

// A tree as the PGN reader builds one: comments, NAGs, an alternative with
// its own alternative and a nested line. Every node and text is freed once
// (the sanitizer build checks for leaks and double frees).
TEST(GameRecord, ResetFreesWholeTreesAndKeepsTheTags) {
  const Position start = positionFrom(START_FEN);
  GameRecord* game = newGameRecord();
  ASSERT_NE(game, nullptr);
  EXPECT_STREQ(game->event, "");
  EXPECT_STREQ(game->termination, "");
  std::strcpy(game->event, "Club match");
  std::strcpy(game->result, "1-0");
  std::strcpy(game->eco, "C20");
  std::strcpy(game->setUp, "1");
  std::strcpy(game->fen, START_FEN);
  game->moveText = strdup("1. e4 (1. d4 d5) e5 *");

  MoveNode* first = newMoveNode(&start, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->from, -1);
  EXPECT_EQ(first->to, -1);
  EXPECT_EQ(first->newPiece, NO_PIECE);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(first->alternative, nullptr);
  EXPECT_EQ(first->comment, nullptr);
  EXPECT_EQ(first->nag, nullptr);
  game->firstMove = first;
  first->comment = strdup("the king's pawn");
  first->nag = strdup("$1");
  MoveNode* second = newMoveNode(&start, first);
  first->next = second;
  second->next = newMoveNode(&start, second);
  MoveNode* alternative = newMoveNode(&start, nullptr);
  first->alternative = alternative;
  alternative->comment = strdup("the queen's pawn");
  alternative->next = newMoveNode(&start, alternative);
  alternative->next->alternative = newMoveNode(&start, alternative);
  alternative->next->alternative->nag = strdup("$2");
  alternative->alternative = newMoveNode(&start, nullptr);
  alternative->alternative->next = newMoveNode(&start, alternative->alternative);
  game->lastMove = second->next;

  resetGame(game);
  EXPECT_EQ(game->firstMove, nullptr);
  EXPECT_EQ(game->lastMove, nullptr);
  EXPECT_EQ(game->moveText, nullptr);
  EXPECT_STREQ(game->fen, "");
  EXPECT_STREQ(game->setUp, "");
  EXPECT_STREQ(game->event, "Club match");
  EXPECT_STREQ(game->result, "1-0");
  EXPECT_STREQ(game->eco, "C20");
  resetGame(game);  // an empty record resets as well
  freeGameRecord(game);
  freeGameRecord(nullptr);
  freeMoveNodes(nullptr);
}

}  // namespace
