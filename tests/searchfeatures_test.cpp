// The rules of the search node that only show in a real search of a small
// position: the singular extension of the hash move, the hash move of
// internal iterative deepening, the futility mode of the move picker, the
// threat test after a failed null move, the history update after a
// confirmed null move and the full-depth search of a reduced move that
// beats alpha. Each test searches a node directly (after the move that led
// to it, as the root does) and looks at what the feature changes: the
// value, or what the search left in the table and the killer slots.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/history.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/searchcontext.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/searchcontext.h"
#include "tests/searchfixture.h"
#include "tests/testdata.h"

namespace {

int search(SearchContext* context, int alpha, int beta, int depth, bool pvNode, bool reducedFlag = false) {
  PrincipalVariation line;
  line.length = 0;
  return searchNode(context, alpha, beta, context->ply, depth, pvNode, reducedFlag, &line, NO_MOVE);
}

// The key of the position after the move, which is taken back at once.
std::uint64_t keyAfter(SearchContext* context, const char* text) {
  const Move move = parseMove(text);
  EXPECT_NE(moveIsLegal(&context->position, move), 0) << text;
  savePlyState(context);
  makeMoveFast(context, move);
  const std::uint64_t key = context->position.hashValue;
  unmakeLastMove(context);
  return key;
}

// The depth (plies) of the table entry of the key, -1 when there is none.
int storedDepth(TestSearch* test, std::uint64_t key) {
  std::uint64_t data;
  return probeTranspositionTable(test->table(), key, &data) ? getEntryDepth(data) : -1;
}

// --- Singular extension ---------------------------------------------------------------------

// Black's b6-b5 attacks the knight on a4, and Nc3 is its one safe square:
// b6 and c5 are guarded by pawns, b2 is taken, and b2-b3 still loses the
// knight for a pawn. With the table's lower bound for Nc3 the move is
// singular, and the position after it is searched a ply deeper than the
// node's other children: at 6 plies in a 6-ply PV node.
TEST(SearchFeatures, SingularHashMoveIsSearchedAPlyDeeper) {
  const char* root = "6k1/2p5/1p1p4/8/N7/8/1P3PPP/6K1 b - - 0 1";
  for (const bool lowerBound : {true, false}) {
    SCOPED_TRACE(lowerBound);
    TestSearch test(root);
    SearchContext* context = test.context();
    context->searchEventHandler = ignoreEvents;
    playFromRoot(context, {"b6b5"});
    const std::uint64_t afterRetreat = keyAfter(context, "a4c3");
    if (lowerBound) {
      // A null-window search below the knight's value: only Nc3 reaches
      // beta, which leaves a lower bound with that move in the table.
      EXPECT_GE(search(context, -1, 0, 8, false), 0);
      std::uint64_t data;
      ASSERT_TRUE(probeTranspositionTable(test.table(), context->position.hashValue, &data));
      ASSERT_EQ(getEntryFlag(data), BOUND_LOWER);
      ASSERT_TRUE(movesAreEqual(getEntryMove(data), parseMove("a4c3")));
      ASSERT_LT(storedDepth(&test, afterRetreat), 5);
    }
    const int value = search(context, -30000, 30000, 12, true);
    EXPECT_GT(value, 0);
    // Without the bound there is no singular test: internal deepening gives
    // the same hash move, searched at the node's depth less one ply.
    EXPECT_EQ(storedDepth(&test, afterRetreat), lowerBound ? 6 : 5);
  }
}

// --- Internal iterative deepening -------------------------------------------------------------

// Ra8 mates, but the capture of the knight on b1 comes first in the
// picker's order. At a 3-ply PV node without a hash move the shallow search
// finds the mate, which is then searched first; the capture that follows
// it is cut at its child by the mate-distance bounds before that child
// stores anything. Without a handler the shallow search yields no move
// (no lines), the capture is searched first with the full window and its
// child is stored at two plies. (The white knight on h1 only keeps the
// capture from the extension of captures in endings with at most one piece
// a side, so that the shallow search stores nothing after it either.)
TEST(SearchFeatures, InternalDeepeningPutsTheMateFirst) {
  for (const bool withHandler : {true, false}) {
    SCOPED_TRACE(withHandler);
    TestSearch test("6k1/5ppp/8/8/8/2n5/8/R5KN b - - 0 1");
    SearchContext* context = test.context();
    if (withHandler) context->searchEventHandler = ignoreEvents;
    playFromRoot(context, {"c3b1"});
    const std::uint64_t afterCapture = keyAfter(context, "a1b1");
    EXPECT_EQ(search(context, -30000, 30000, 6, true), 29998);
    std::uint64_t data;
    ASSERT_TRUE(probeTranspositionTable(test.table(), context->position.hashValue, &data));
    EXPECT_TRUE(movesAreEqual(getEntryMove(data), parseMove("a1a8")));
    EXPECT_EQ(storedDepth(&test, afterCapture), withHandler ? -1 : 2);
  }
}

// --- Futility mode ------------------------------------------------------------------------------

// Nc3-d5 forks the rooks on b6 and f6, a quiet move that wins a rook: the
// pawn on d6 keeps the rooks apart, and the pawns on b5 and f5 close their
// files, so that neither escapes with a check. A non-PV node of two plies whose static
// value lies more than the margin (150) below alpha looks only at captures,
// checks and pushes to the seventh rank: it misses the fork and fails low.
// With alpha only 100 above the static value, or at a PV node, the fork is
// searched and wins.
TEST(SearchFeatures, FutilityModeLeavesTheQuietForkOut) {
  const char* root = "6k1/7p/1r1p1r2/1p3p2/8/2N5/P5PP/6K1 b - - 0 1";
  struct Case {
    int above;  // alpha - static value
    bool pvNode;
    bool forkFound;
  };
  const Case cases[] = {{200, false, false}, {100, false, true}, {200, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.above << " " << c.pvNode);
    TestSearch test(root);
    SearchContext* context = test.context();
    playFromRoot(context, {"g8h8"});
    const int staticValue = getStaticValue(context);
    const int alpha = staticValue + c.above;
    const int value = search(context, alpha, c.pvNode ? 30000 : alpha + 1, 4, c.pvNode);
    EXPECT_EQ(value > alpha, c.forkFound) << value << " " << staticValue;
  }
}

// --- Threat test -------------------------------------------------------------------------------

// Black's Nb8-c6 attacks the queen on d4. At a reduced 5-ply node the null
// move fails low by the queen, and the threat Nxd4 uses the piece the
// previous move brought: the node answers beta - 1 at once, stores nothing,
// and leaves the parent to search its move again. Not reduced, the node
// searches its moves, keeps the queen and fails high.
TEST(SearchFeatures, ThreatConnectedToTheReducedMoveAnswersBetaMinusOne) {
  for (const bool reduced : {true, false}) {
    SCOPED_TRACE(reduced);
    TestSearch test("1n4k1/5ppp/8/8/3Q4/8/5PPP/6K1 b - - 0 1");
    SearchContext* context = test.context();
    context->searchEventHandler = ignoreEvents;  // the threat move is a line's first move
    playFromRoot(context, {"b8c6"});
    const int beta = getStaticValue(context);
    const int value = search(context, beta - 1, beta, 10, false, reduced);
    if (reduced) {
      EXPECT_EQ(value, beta - 1);
      EXPECT_EQ(storedDepth(&test, context->position.hashValue), -1);
    } else {
      EXPECT_GE(value, beta);
      EXPECT_EQ(storedDepth(&test, context->position.hashValue), 5);
    }
  }
}

// --- History after a confirmed null move ---------------------------------------------------------

// Queen and rook against the bare king: the null move fails high. At six
// plies the verification search confirms it, and its first quiet move that
// reached beta is the node's best move: it becomes the killer of the node's
// ply, gains the node's plies in history and counts a try and a hit. At
// five plies the cut-off is taken without verification and no move is
// credited. (Only the node itself writes the killers of its ply; the
// verification search writes none.)
TEST(SearchFeatures, ConfirmedNullMoveCreditsTheVerifyingMove) {
  for (const int depth : {12, 10}) {
    SCOPED_TRACE(depth);
    TestSearch test("k7/8/8/8/8/8/8/3QK2R b K - 0 1");
    SearchContext* context = test.context();
    context->searchEventHandler = ignoreEvents;
    playFromRoot(context, {"a8b8"});
    const int ply = context->ply;
    EXPECT_GE(search(context, 0, 1, depth, false), 1);
    std::uint64_t data;
    ASSERT_TRUE(probeTranspositionTable(test.table(), context->position.hashValue, &data));
    const Move best = getEntryMove(data);
    const Move killer = context->plyInfo[ply].killerMove[0];
    if (depth == 12) {
      ASSERT_NE(best, NO_MOVE);
      ASSERT_NE(moveIsLegal(&context->position, best), 0);
      EXPECT_EQ(killer, getKillerValue(&context->position, best));
      const int index = getHistoryIndex(best, &context->position);
      EXPECT_GE(context->historyValue[index], 6);
      EXPECT_GE(context->historyHitCount[index], 2);
    } else {
      EXPECT_EQ(best, NO_MOVE);
      EXPECT_EQ(killer, NO_MOVE);
    }
  }
}

// --- Re-search of a reduced move ----------------------------------------------------------------

// The fork Nd5 again, now at a non-PV node of four plies with alpha 200
// above the static value: within the futility margin of 350, and too far
// below beta for a null move. From the fourth move on the quiet moves are
// reduced by a ply, and their children are stored at two plies; the fork
// fails high at the reduced depth and is searched again at the full three.
TEST(SearchFeatures, ReducedMoveThatBeatsAlphaIsSearchedAgainInFull) {
  TestSearch test("6k1/7p/1r1p1r2/1p3p2/8/2N5/P5PP/6K1 b - - 0 1");
  SearchContext* context = test.context();
  playFromRoot(context, {"g8h8"});
  const int alpha = getStaticValue(context) + 200;
  EXPECT_GT(search(context, alpha, alpha + 1, 8, false), alpha);
  EXPECT_EQ(storedDepth(&test, keyAfter(context, "c3d5")), 3);
  int reducedChildren = 0;
  for (const char* quiet : {"a2a3", "a2a4", "g2g3", "g2g4", "h2h3", "h2h4", "g1f1", "g1f2", "g1h1", "c3b1", "c3e2",
                            "c3d1", "c3a4", "c3e4"}) {
    const int depth = storedDepth(&test, keyAfter(context, quiet));
    EXPECT_LE(depth, 3) << quiet;
    reducedChildren += depth == 2;
  }
  EXPECT_GT(reducedChildren, 0);
}

}  // namespace
