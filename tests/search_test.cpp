// The principal-variation search node, called directly after the moves
// that lead to it (as the root does), and the history update after a node.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "core/history.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/searchcontext.h"
#include "evaluation/bitbase.h"
#include "evaluation/evaluation.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/searchcontext.h"
#include "tests/searchfixture.h"
#include "tests/testdata.h"

namespace {

int search(SearchContext* context, int alpha, int beta, int depth, bool pvNode, Move excludedMove = NO_MOVE) {
  PrincipalVariation line;
  line.length = 0;
  return searchNode(context, alpha, beta, context->ply, depth, pvNode, false, &line, excludedMove);
}

bool tableHolds(TranspositionTable* table, std::uint64_t key, std::uint64_t* data) {
  return probeTranspositionTable(table, key, data);
}

// Draw values that no search result can equal, by colour.
void setDistinctDrawValues(SearchContext* context) {
  context->drawValue[WHITE] = -4321;
  context->drawValue[BLACK] = 4321;
}

// --- Draws ---------------------------------------------------------------------------------

TEST(SearchNodeDraws, FiftyMovesDrawEvenWhenMated) {
  struct Case {
    const char* fen;  // White mates with Rh8, a quiet rook move
    int expected;
  };
  const Case cases[] = {
      {"k7/8/1K6/8/8/8/8/7R w - - 99 60", 4321},   // the clock reaches 100 with the mate
      {"k7/8/1K6/8/8/8/8/7R w - - 98 60", -29999}, // 99: mated at ply 1
  };
  for (const Case& c : cases) {
    TestSearch test(c.fen);
    SearchContext* context = test.context();
    setDistinctDrawValues(context);
    playFromRoot(context, {"h1h8"});
    EXPECT_EQ(search(context, -30000, 30000, 4, true), c.expected) << c.fen;
    EXPECT_EQ(context->ply, 1);
  }
}

TEST(SearchNodeDraws, RepetitionFourPliesBackWithinTheClock) {
  // Knights out and back: the start position again at ply 4.
  TestSearch test(START_FEN);
  SearchContext* context = test.context();
  setDistinctDrawValues(context);
  playFromRoot(context, {"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_EQ(search(context, -30000, 30000, 4, true), -4321);

  // The same key two plies back is not a repetition that the node tests.
  TestSearch two(START_FEN);
  context = two.context();
  setDistinctDrawValues(context);
  playFromRoot(context, {"g1f3", "g8f6"});
  context->hashValueHistory[POSITION_HISTORY_SIZE] = context->position.hashValue;
  const int value = search(context, -30000, 30000, 4, true);
  EXPECT_NE(value, -4321);
  EXPECT_NE(value, 4321);
}

TEST(SearchNodeDraws, RepetitionOfAGamePositionBeforeTheRoot) {
  struct Case {
    int rootClock;
    int slot;  // where the key of the node's position is put
    bool draw;
  };
  // The node is at ply 1 after a knight move, so its clock is the root's
  // plus one; slot 97 is four plies back, 91 ten plies back.
  const Case cases[] = {
      {3, 97, true},  {2, 97, false}, {9, 91, true}, {8, 91, false},
      {9, 96, false},  // five plies back: the other side to move
      {98, 3, true},   {98, 1, false},
  };
  for (const Case& c : cases) {
    const std::string fen = std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ") +
                            std::to_string(c.rootClock) + " 30";
    TestSearch test(fen.c_str());
    SearchContext* context = test.context();
    setDistinctDrawValues(context);
    playFromRoot(context, {"g1f3"});
    context->hashValueHistory[c.slot] = context->position.hashValue;
    // Depth 2: the children are quiescence nodes, which know no fifty-move
    // rule, so only this node can answer the draw value.
    EXPECT_EQ(search(context, -30000, 30000, 2, true) == 4321, c.draw) << c.rootClock << " " << c.slot;
  }
}

TEST(SearchNodeDraws, StalemateGivesTheDrawValueAndMateTheMateScore) {
  struct Case {
    const char* fen;
    const char* move;
    int expected;
  };
  const Case cases[] = {
      {"k7/8/8/1Q6/8/8/8/6K1 w - - 0 1", "b5b6", 4321},      // stalemate
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", -29999},  // mated at ply 1
      {"6k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "g8f8", 0},         // no mate: the search's value
  };
  for (const Case& c : cases) {
    TestSearch test(c.fen);
    SearchContext* context = test.context();
    setDistinctDrawValues(context);
    playFromRoot(context, {c.move});
    const int value = search(context, -30000, 30000, 4, true);
    if (c.expected != 0) {
      EXPECT_EQ(value, c.expected) << c.fen;
    } else {
      EXPECT_GT(value, -29000) << c.fen;
      EXPECT_NE(value, 4321) << c.fen;
    }
  }
}

// --- Endings with a known result ----------------------------------------------------------

TEST(SearchNodeEndings, DrawnKingAndPawnEndingsAnswerAtOnceFromPlyTwo) {
  // White Ke5, Pe4 against Ke7 with White to move: Black has the
  // opposition, a draw the bitbase knows.
  struct Case {
    const char* root;
    std::initializer_list<const char*> moves;
    int depth;
    bool answeredAtOnce;
  };
  const Case cases[] = {
      {"8/3k4/8/3K4/4P3/8/8/8 w - - 0 1", {"d5e5", "d7e7"}, 8, true},
      {"8/3k4/8/3K4/4P3/8/8/8 w - - 0 1", {"d5e5", "d7e7"}, 6, false},  // too shallow
      {"8/3k4/8/4K3/4P3/8/8/8 b - - 0 1", {"d7e7"}, 8, false},          // ply 1: not asked
  };
  for (const Case& c : cases) {
    TestSearch test(c.root);
    SearchContext* context = test.context();
    playFromRoot(context, c.moves);
    ASSERT_TRUE(isMinimalPawnEnding(&context->position));
    ASSERT_EQ(probeKpkpBitbase(&context->position), 0);
    const int value = search(context, -30000, 30000, c.depth, true);
    EXPECT_EQ(context->nodeCount == 1, c.answeredAtOnce) << c.root << " " << c.depth;
    if (c.answeredAtOnce) {
      EXPECT_EQ(value, 0);
    }
  }
}

TEST(SearchNodeEndings, TheWonRookPawnEndingIsSearched) {
  // White Kb7, Pa5 against Kb5, reached at ply 2: the bitbase says White
  // wins, although the static evaluation scales the ending to 0.
  TestSearch test("8/2K5/8/P1k5/8/8/8/8 w - - 0 1");
  SearchContext* context = test.context();
  playFromRoot(context, {"c7b7", "c5b5"});
  ASSERT_TRUE(isMinimalPawnEnding(&context->position));
  EXPECT_GT(probeKpkpBitbase(&context->position), 0);
  EXPECT_EQ(getStaticValue(context), 0);
  search(context, -30000, 30000, 8, true);
  EXPECT_GT(context->nodeCount, 1u);
}

// --- The transposition table ---------------------------------------------------------------

TEST(SearchNodeTable, CutOffsByBoundDepthAndNodeKind) {
  struct Case {
    int flag;
    int value;  // in search form at the node's ply
    int entryDepth;  // plies
    int alpha, beta, depth;
    bool pvNode;
    bool cut;
    int expected;
  };
  const Case cases[] = {
      {BOUND_LOWER, 29950, 3, 50, 100, 6, false, true, 100},     // a mate bound returns beta
      {BOUND_UPPER, -29950, 3, -50, 0, 6, false, true, -50},     // and alpha
      {BOUND_LOWER, 500, 3, 50, 100, 6, false, true, 500},       // fail-soft otherwise
      {BOUND_UPPER, -400, 3, -50, 0, 6, false, true, -400},
      {BOUND_EXACT, 37, 3, -50, 0, 6, false, true, 37},
      {BOUND_EXACT, 29950, 3, -50, 0, 6, false, true, 29950},    // exact mates as they are
      {BOUND_LOWER, 50, 3, 50, 100, 6, false, false, 0},         // below beta
      {BOUND_UPPER, 10, 3, -50, 0, 6, false, false, 0},          // above alpha
      {BOUND_EXACT, 37, 2, -50, 0, 6, false, false, 0},          // too shallow
      {BOUND_EXACT, 37, 3, -50, 0, 7, false, false, 0},          // 2 x 3 plies < 7 half plies
      {BOUND_EXACT, 37, 4, -50, 0, 7, false, true, 37},
      {BOUND_EXACT, 37, 9, -50, 0, 6, true, false, 0},           // never at a PV node
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flag << " " << c.value << " " << c.entryDepth << " " << c.depth);
    TestSearch test(START_FEN);
    SearchContext* context = test.context();
    playFromRoot(context, {"e2e4"});
    storeTranspositionEntry(test.table(), context->position.hashValue, adjustValueToTable(c.value, 1),
                            c.entryDepth, NO_MOVE, c.flag);
    const int value = search(context, c.alpha, c.beta, c.depth, c.pvNode);
    EXPECT_EQ(context->nodeCount == 1, c.cut);
    if (c.cut) {
      EXPECT_EQ(value, c.expected);
    }
  }
}

TEST(SearchNodeTable, StoresTheResultWithItsBoundAndMove) {
  // Mate in one at ply 1: an exact mate score, stored counted from the node.
  TestSearch test("6k1/R7/8/8/8/8/8/1R4K1 b - - 0 1");
  SearchContext* context = test.context();
  playFromRoot(context, {"g8h8"});
  EXPECT_EQ(search(context, -30000, 30000, 4, true), 29998);
  std::uint64_t data;
  ASSERT_TRUE(tableHolds(test.table(), context->position.hashValue, &data));
  EXPECT_EQ(getEntryValue(data), 29999);  // mate in one ply from the node
  EXPECT_EQ(getEntryDepth(data), 2);
  EXPECT_EQ(getEntryFlag(data), BOUND_EXACT);
  EXPECT_TRUE(movesAreEqual(getEntryMove(data), parseMove("b1b8")));
}

// --- Mate-distance bounds ------------------------------------------------------------------

TEST(SearchNodeMateDistance, AlphaRisesOnlyOutOfCheckBetaFallsAlways) {
  struct Case {
    const char* root;
    std::initializer_list<const char*> moves;
    bool inCheck;
    int alpha, beta;
    bool answeredAtOnce;
    int expected;
  };
  const Case cases[] = {
      // Ply 1: nobody is mated before ply 1, so alpha rises to 1 - 30000.
      {START_FEN, {"e2e4"}, false, -30000, -29999, true, -29999},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {"a1a8"}, true, -30000, -29999, false, 0},
      // Ply 2: no mate is quicker than ply 3 for the side to move, so beta
      // falls to 29999.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4", "e7e5"}, false, 29999, 30000, true,
       29999},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", {"e8e7", "a1a7"}, true, 29999, 30000, true, 29999},
  };
  for (const Case& c : cases) {
    TestSearch test(c.root);
    SearchContext* context = test.context();
    playFromRoot(context, c.moves);
    ASSERT_EQ(activeKingIsSafe(&context->position) == 0, c.inCheck);
    const int value = search(context, c.alpha, c.beta, 4, false);
    EXPECT_EQ(context->nodeCount == 1, c.answeredAtOnce) << c.root;
    if (c.answeredAtOnce) {
      EXPECT_EQ(value, c.expected) << c.root;
    }
  }
}

// --- Null move --------------------------------------------------------------------------------

TEST(SearchNodeNullMove, Depths) {
  struct Case {
    int depth, staticValue, beta, expected;
  };
  const Case cases[] = {
      {4, 0, 0, -2},      {5, 0, 0, -1},      {6, 0, 0, 0},       {8, 0, 0, 2},       {10, 0, 0, 2},
      {12, 0, 0, 4},      {13, 0, 0, 5},      {16, 0, 0, 6},      {16, 113, 0, 4},    {16, 112, 0, 6},
      {14, 500, 100, 4},  {13, 500, 100, 5},  {24, 0, 0, 12},     {24, 1000, 0, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getNullMoveDepth(c.depth, c.staticValue, c.beta, 112), c.expected) << c.depth << " " << c.staticValue;
  }
}

TEST(SearchNodeNullMove, MobilityCountsUnpinnedPiecesToFreeAndEnemySquares) {
  struct Case {
    const char* fen;
    int expected;  // with no limit
  };
  const Case cases[] = {
      {START_FEN, 4},                                      // the knights only
      {"4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", 0},            // the knight is pinned
      {"3r2k1/8/8/8/8/8/4N3/4K3 w - - 0 1", 6},            // not pinned
      {"k7/8/8/8/3Q4/8/8/K7 w - - 0 1", 26},               // a1 holds the own king
      {"k7/8/8/8/3Q4/8/8/K7 b - - 0 1", 0},                // Black has no piece to count
      {"k7/8/8/3p4/3Q4/8/8/K7 w - - 0 1", 23},             // d5 is taken: counted, beyond it not
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 4},
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(getNullMoveMobility(&position, 1000), c.expected) << c.fen;
    EXPECT_EQ(getNullMoveMobility(&position, 6) >= 6, c.expected >= 6) << c.fen;
  }
}

// A null move that fails high with a mate score (here read from the table for
// the position after the pass) is cut to 29900 and stored without a move up
// to depth 10; from depth 11 on the verification search decides.
TEST(SearchNodeNullMove, CutOffIsCappedBelowMateAndStoresNoMove) {
  for (const int depth : {10, 12}) {
    for (const bool withHandler : {false, true}) {
      SCOPED_TRACE(testing::Message() << depth << " " << withHandler);
      TestSearch test("6k1/R7/8/8/8/8/8/1R4K1 b - - 0 1");
      SearchContext* context = test.context();
      if (withHandler) {
        context->searchEventHandler = [](int, SearchContext*) {};
      }
      playFromRoot(context, {"g8h8"});
      // The position after White passes: Black mated in any case.
      savePlyState(context);
      makeMoveFast(context, NULL_MOVE);
      const std::uint64_t passedKey = context->position.hashValue;
      unmakeLastMove(context);
      storeTranspositionEntry(test.table(), passedKey, adjustValueToTable(-29990, 2), 10, NO_MOVE, BOUND_EXACT);

      const std::uint64_t key = context->position.hashValue;
      const int value = search(context, -1, 0, depth, false);
      std::uint64_t data;
      ASSERT_TRUE(tableHolds(test.table(), key, &data));
      EXPECT_EQ(getEntryFlag(data), BOUND_LOWER);
      if (depth == 10) {
        EXPECT_EQ(value, 29900);
        EXPECT_EQ(context->nodeCount, 2u);  // the node and the pass
        EXPECT_EQ(getEntryValue(data), 29901);
        EXPECT_EQ(getEntryMove(data), NO_MOVE);
      } else {
        // The verification searched real moves; its first cut-off stands.
        EXPECT_GT(context->nodeCount, 2u);
        EXPECT_GE(value, 0);
        EXPECT_NE(value, 29900);
        if (withHandler) {
          EXPECT_NE(moveIsLegal(&context->position, getEntryMove(data)), 0);
        } else {
          EXPECT_EQ(getEntryMove(data), NO_MOVE);
        }
      }
    }
  }
}

// --- Singular test with an excluded move -----------------------------------------------------

TEST(SearchNodeExcludedMove, WithoutOtherMovesBetaMinusOneAndNothingStored) {
  // Black in check with a single escape.
  TestSearch test("k7/8/1K6/8/8/8/8/1R6 w - - 0 1");
  SearchContext* context = test.context();
  playFromRoot(context, {"b1a1"});
  const int value = search(context, 10, 11, 6, false, parseMove("a8b8"));
  EXPECT_EQ(value, 10);
  std::uint64_t data;
  EXPECT_FALSE(tableHolds(test.table(), context->position.hashValue, &data));
  // Without the exclusion the move is searched and the result stored.
  search(context, 10, 11, 6, false);
  EXPECT_TRUE(tableHolds(test.table(), context->position.hashValue, &data));
}

TEST(SearchNodeExcludedMove, WithOtherMovesNeitherStoredNorKillers) {
  TestSearch test(START_FEN);
  SearchContext* context = test.context();
  playFromRoot(context, {"e2e4"});
  const int value = search(context, -30000, 30000, 6, false, parseMove("e7e5"));
  EXPECT_GT(value, -500);
  EXPECT_LT(value, 500);
  std::uint64_t data;
  EXPECT_FALSE(tableHolds(test.table(), context->position.hashValue, &data));
  EXPECT_EQ(context->plyInfo[1].killerMove[0], NO_MOVE);
  EXPECT_EQ(context->plyInfo[1].killerMove[1], NO_MOVE);
}

// --- History and killers after a node ----------------------------------------------------------

constexpr int WHITE_HISTORY_ENTRIES = 6 * 4096;

TEST(SearchNodeHistory, QuietBestMoveGainsHistoryAndKillerAndCountsOnFailHigh) {
  struct Case {
    int alpha, beta;
    bool failsHigh;
  };
  // Two rooks against the king: every move wins, the mate is Rb8.
  const Case cases[] = {{-30000, 30000, false}, {-1, 0, true}};
  for (const Case& c : cases) {
    TestSearch test("6k1/R7/8/8/8/8/8/1R4K1 b - - 0 1");
    SearchContext* context = test.context();
    playFromRoot(context, {"g8h8"});
    const int value = search(context, c.alpha, c.beta, 4, true);
    std::uint64_t data;
    ASSERT_TRUE(tableHolds(test.table(), context->position.hashValue, &data));
    const Move best = getEntryMove(data);
    ASSERT_NE(best, NO_MOVE);
    if (!c.failsHigh) {
      EXPECT_EQ(value, 29998);
      EXPECT_TRUE(movesAreEqual(best, parseMove("b1b8")));
    }
    const int index = getHistoryIndex(best, &context->position);
    EXPECT_EQ(context->historyValue[index], 2);  // depth 4 is two plies
    EXPECT_EQ(context->plyInfo[1].killerMove[0], (static_cast<Move>(WHITE_ROOK) << 16) | (best & 0xffffu));
    // White's entries (the first six blocks) change only here: the children
    // are Black's nodes and their children quiescence nodes. One quiet move
    // searched before the cut-off: one try and one hit.
    std::uint64_t tries = 0, hits = 0;
    for (int i = 0; i < WHITE_HISTORY_ENTRIES; i++) {
      tries += context->historyTryCount[i];
      hits += context->historyHitCount[i];
    }
    EXPECT_EQ(tries, WHITE_HISTORY_ENTRIES + (c.failsHigh ? 1u : 0u));
    EXPECT_EQ(hits, WHITE_HISTORY_ENTRIES + (c.failsHigh ? 1u : 0u));
    EXPECT_EQ(context->historyTryCount[index], c.failsHigh ? 2 : 1);
  }
}

class HistoryUpdate : public testing::Test {
 protected:
  HistoryUpdate() : test_("4k3/8/8/8/8/8/8/RN2K3 w - - 0 1") {
    context_ = test_.context();
    for (int i = 0; i < HISTORY_SIZE; i++) {
      context_->historyValue[i] = 100;
      context_->historyTryCount[i] = 9;
      context_->historyHitCount[i] = 5;
    }
  }
  int indexOf(const char* move) { return getHistoryIndex(parseMove(move), &context_->position); }
  TestSearch test_;
  SearchContext* context_;
};

TEST_F(HistoryUpdate, ValueGainsThePliesOfDepthAndKillerTakesThePiece) {
  const int index = indexOf("b1c3");
  updateHistory(context_, parseMove("b1c3"), 7, false, nullptr, 0);
  EXPECT_EQ(context_->historyValue[index], 103);
  EXPECT_EQ(context_->plyInfo[0].killerMove[0], (static_cast<Move>(WHITE_KNIGHT) << 16) | parseMove("b1c3"));
  EXPECT_EQ(context_->plyInfo[0].killerMove[1], NO_MOVE);
  EXPECT_EQ(context_->historyTryCount[index], 9);
  EXPECT_EQ(context_->historyHitCount[index], 5);
  // Again: the killer stays where it is, the other slot keeps its move.
  updateHistory(context_, parseMove("b1c3"), 2, false, nullptr, 0);
  EXPECT_EQ(context_->historyValue[index], 104);
  EXPECT_EQ(context_->plyInfo[0].killerMove[1], NO_MOVE);
  updateHistory(context_, parseMove("a1a5"), 2, false, nullptr, 0);
  EXPECT_EQ(context_->plyInfo[0].killerMove[0], (static_cast<Move>(WHITE_ROOK) << 16) | parseMove("a1a5"));
  EXPECT_EQ(context_->plyInfo[0].killerMove[1], (static_cast<Move>(WHITE_KNIGHT) << 16) | parseMove("b1c3"));
}

TEST_F(HistoryUpdate, ValuePastTheLimitHalvesTheTable) {
  const int index = indexOf("b1c3");
  const int other = indexOf("a1a5");
  context_->historyValue[index] = 16381;
  context_->historyValue[0] = 1;
  context_->historyValue[1] = 0;
  updateHistory(context_, parseMove("b1c3"), 6, false, nullptr, 0);  // 16384: not past it
  EXPECT_EQ(context_->historyValue[index], 16384);
  EXPECT_EQ(context_->historyValue[other], 100);
  updateHistory(context_, parseMove("b1c3"), 2, false, nullptr, 0);  // 16385
  EXPECT_EQ(context_->historyValue[index], 8193);
  EXPECT_EQ(context_->historyValue[other], 50);
  EXPECT_EQ(context_->historyValue[0], 1);
  EXPECT_EQ(context_->historyValue[1], 0);
}

TEST_F(HistoryUpdate, FailHighCountsATryPerSearchedQuietMoveAndAHit) {
  const std::int32_t searched[] = {indexOf("a1a5"), indexOf("b1a3"), indexOf("b1c3")};
  updateHistory(context_, parseMove("b1c3"), 4, true, searched, 3);
  for (const std::int32_t index : searched) {
    EXPECT_EQ(context_->historyTryCount[index], 10);
  }
  EXPECT_EQ(context_->historyHitCount[searched[2]], 6);
  EXPECT_EQ(context_->historyHitCount[searched[0]], 5);
  EXPECT_EQ(context_->historyTryCount[indexOf("e1e2")], 9);
}

TEST_F(HistoryUpdate, ATryCountReachingTheLimitHalvesBothCountTablesAtOnce) {
  const std::int32_t searched[] = {indexOf("a1a5"), indexOf("b1c3")};
  context_->historyTryCount[searched[0]] = 16383;
  updateHistory(context_, parseMove("b1c3"), 4, true, searched, 2);
  EXPECT_EQ(context_->historyTryCount[searched[0]], 8192);  // 16384 halved
  EXPECT_EQ(context_->historyTryCount[searched[1]], 6);     // 9 halved to 5, then its try
  EXPECT_EQ(context_->historyHitCount[searched[1]], 4);     // 5 halved to 3, then the hit
  EXPECT_EQ(context_->historyTryCount[indexOf("e1e2")], 5);
}

}  // namespace
