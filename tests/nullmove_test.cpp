#include "search/nullmove.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/position.h"
#include "core/searchcontext.h"
#include "core/types.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluationinfo.h"
#include "search/search.h"
#include "tests/searchfixture.h"
#include "tests/testdata.h"
#include "tests/transforms.h"

namespace {

// The node of a verification search: the position at ply 1, as if reached
// by a move, with the node's undo state saved as the calling node does.
class VerificationNode {
 public:
  VerificationNode() : search_(START_FEN) {}

  void setPosition(const Position& position, int ply = 1) {
    search_.placeAtPly(position, ply);
    SearchContext* context = search_.context();
    context->selDepth = 0;
    clearTranspositionTable(search_.table());
    savePlyState(context);
    ply_ = ply;
  }

  int search(int alpha, int beta, int depth, Move hashMove = NO_MOVE) {
    return searchNullMoveVerification(search_.context(), alpha, beta, ply_, depth, hashMove, &pv_);
  }

  int evaluation() {
    SearchContext* context = search_.context();
    EvaluationInfo info{};
    return evaluatePosition(&context->position, &info, context->pawnHashTable, context->kingPawnHashTable);
  }

  SearchContext* context() { return search_.context(); }
  const PrincipalVariation& pv() const { return pv_; }

 private:
  TestSearch search_;
  PrincipalVariation pv_{};
  int ply_ = 1;
};


}  // namespace

// --- Connected moves ---------------------------------------------------------------------

namespace {

struct ConnectionCase {
  const char* fen;  // after the first move
  const char* first;
  const char* second;
  bool connected;
};

const ConnectionCase CONNECTION_CASES[] = {
    // A slider moving on: along its own line or back beyond its start it
    // could have gone at once; any other turn is new.
    {"4k3/8/8/8/R7/8/8/4K3 b - - 0 1", "a1a4", "a4a8", false},
    {"4k3/8/8/8/R7/8/8/4K3 b - - 0 1", "a1a4", "a4h4", true},
    {"4k3/8/8/8/R7/8/8/4K3 b - - 0 1", "a1a4", "a4a2", true},
    {"4k3/8/8/8/R7/8/8/4K3 b - - 0 1", "a1a4", "a4a1", false},
    {"4k3/8/8/8/R7/8/8/4K3 b - - 0 1", "a2a4", "a4a1", false},
    {"4k3/8/8/8/8/3Q4/8/4K3 b - - 0 1", "d1d3", "d3h7", true},
    {"4k3/8/8/8/8/3Q4/8/4K3 b - - 0 1", "d1d3", "d3d7", false},
    {"4k3/8/8/8/8/3Q4/8/4K3 b - - 0 1", "d1d3", "d3d1", false},
    // A king, knight or pawn moving on: connected when its new target is
    // not next to where it started.
    {"4k3/8/8/8/8/5N2/8/4K3 b - - 0 1", "g1f3", "f3g5", true},
    {"4k3/8/8/8/8/5N2/8/4K3 b - - 0 1", "g1f3", "f3h2", false},
    {"4k3/8/8/8/8/5N2/8/4K3 b - - 0 1", "g1f3", "f3g1", false},
    {"4k3/8/8/8/8/5N2/8/4K3 b - - 0 1", "g1f3", "f3e1", true},
    {"4k3/8/8/8/8/5N2/8/4K3 b - - 0 1", "g1f3", "f3h4", true},
    {"4k3/8/8/8/8/8/4K3/8 b - - 0 1", "e1e2", "e2e3", true},
    {"4k3/8/8/8/8/8/4K3/8 b - - 0 1", "e1e2", "e2f2", false},
    {"4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", "e2e4", "e4e5", true},
    // Another piece using the square the first move left.
    {"4k3/8/8/8/4P3/8/8/4KB2 b - - 0 1", "e2e4", "f1a6", true},
    {"4k3/8/8/8/4P3/8/8/4KB2 b - - 0 1", "e2e4", "f1d3", true},
    {"4k3/8/8/8/4P3/8/8/4KB2 b - - 0 1", "e2e4", "f1e2", true},
    {"4k3/8/8/8/4P3/8/8/4KB2 b - - 0 1", "e2e4", "f1g2", false},
    {"4k3/8/8/8/8/2N5/8/R3K3 b - - 0 1", "b1c3", "a1c1", true},
    {"4k3/8/8/8/8/2N5/8/R3K3 b - - 0 1", "b1c3", "a1a2", false},
    {"4k3/8/8/8/3P4/8/8/1N2K3 b - - 0 1", "d2d4", "b1d2", true},
    {"4k3/8/8/8/3P4/8/8/1N2K3 b - - 0 1", "d2d4", "b1c3", false},
    {"4k3/8/8/8/8/2N5/8/4K1N1 b - - 0 1", "b1c3", "g1f3", false},
    // A null move opens nothing, not even for the piece on a1.
    {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", "a1a1", "a1a8", false},
};

}  // namespace

// Every case, its colour-flipped twin, its file-mirrored twin and both.
TEST(NullMoveThreat, ConnectedMoves) {
  for (const ConnectionCase& c : CONNECTION_CASES) {
    const Position position = positionFrom(c.fen);
    Move first = parseMove(c.first);
    if (getFromSquare(first) == getToSquare(first)) first = NULL_MOVE;
    const Move second = parseMove(c.second);
    for (int transform = 0; transform < 4; transform++) {
      Position twin = position;
      Move twinFirst = first;
      Move twinSecond = second;
      if ((transform & 1) != 0) {
        twin = flipColours(twin);
        if (twinFirst != NULL_MOVE) twinFirst = flipMove(twinFirst);
        twinSecond = flipMove(twinSecond);
      }
      if ((transform & 2) != 0) {
        twin = mirrorFiles(twin);
        if (twinFirst != NULL_MOVE) twinFirst = mirrorMove(twinFirst);
        twinSecond = mirrorMove(twinSecond);
      }
      EXPECT_EQ(movesAreConnected(twinFirst, twinSecond, &twin), c.connected)
          << c.first << " then " << c.second << " in " << fenOf(twin) << " (transform " << transform << ")";
    }
  }
}

// --- Verification search -----------------------------------------------------------------

// Fail-soft: the mate in one is returned as it is, above beta and below
// alpha alike, and a context with a handler gets the mating line.
TEST(NullMoveVerification, FailSoftValueAndLine) {
  VerificationNode node;
  const std::vector<Position> twins = withFlippedTwin("k7/8/1K6/8/8/8/8/7R w - - 0 1");
  for (std::size_t i = 0; i < twins.size(); i++) {
    for (const bool withLines : {true, false}) {
      node.context()->searchEventHandler = withLines ? ignoreEvents : nullptr;
      node.setPosition(twins[i]);
      EXPECT_EQ(node.search(28999, 29000, 2), 30000 - 2) << fenOf(twins[i]);
      if (withLines) {
        ASSERT_GE(node.pv().length, 1);
        EXPECT_EQ(moveText(node.pv().move[0]), i == 0 ? "h1h8" : "h8h1");
      } else {
        EXPECT_EQ(node.pv().length, 0);
      }
      node.setPosition(twins[i]);
      EXPECT_EQ(node.search(29999, 30000, 2), 30000 - 2) << fenOf(twins[i]);
    }
  }
}

// No legal move at the node (never in check there) is stalemate: the draw
// value of the side to move.
TEST(NullMoveVerification, StalemateIsTheDrawValueOfTheSideToMove) {
  VerificationNode node;
  for (const Position& position : withFlippedTwin("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")) {
    for (const int depth : {1, 2, 6}) {
      node.setPosition(position);
      node.context()->drawValue[position.activeColor] = -9;
      node.context()->drawValue[opponent(position.activeColor)] = 9;
      EXPECT_EQ(node.search(-30000, 30000, depth), -9) << fenOf(position) << " depth " << depth;
    }
  }
}

// A position equal to one 4, 6, ... plies back (within the half-move
// clock) is the draw value at once, before any move is tried.
TEST(NullMoveVerification, RepetitionIsTheDrawValueAtOnce) {
  struct Case {
    int pliesBack;
    int halfMoveClock;
    bool draw;
  };
  const Case cases[] = {{4, 4, true}, {4, 3, false}, {6, 6, true}, {6, 5, false}, {2, 60, false}};
  VerificationNode node;
  for (const Position& twin : withFlippedTwin("k7/8/1K6/8/8/8/8/7R w - - 0 1")) {
    for (const Case& c : cases) {
      Position position = twin;
      position.halfMoveClock = c.halfMoveClock;
      node.setPosition(position);
      SearchContext* context = node.context();
      context->drawValue[position.activeColor] = 5;
      const int slot = POSITION_HISTORY_SIZE + 1 - c.pliesBack;
      context->hashValueHistory[slot] = position.hashValue;
      const int value = node.search(-30000, 30000, 2);
      context->hashValueHistory[slot] = 0;
      context->drawValue[position.activeColor] = 0;
      if (c.draw) {
        EXPECT_EQ(value, 5) << c.pliesBack << " back, clock " << c.halfMoveClock;
        EXPECT_EQ(context->nodeCount, 1u);
      } else {
        EXPECT_EQ(value, 30000 - 2) << c.pliesBack << " back, clock " << c.halfMoveClock;
      }
    }
  }
}

// White mates in two only by the quiet Kb6 (or Kc7) and a rook mate. A move
// that does not check is searched two half plies less than the node: at
// depth 2 the reply is a quiescence search that stands pat on the threat,
// at depth 4 every reply is searched and the mate is seen.
TEST(NullMoveVerification, QuietMovesAreSearchedTwoHalfPliesLess) {
  VerificationNode node;
  for (const Position& position : withFlippedTwin("k7/8/2K5/8/8/8/8/7R w - - 0 1")) {
    for (const int depth : {1, 2, 3}) {
      node.setPosition(position);
      const int value = node.search(-30000, 30000, depth);
      EXPECT_LT(value, 29000) << fenOf(position) << " depth " << depth;
      EXPECT_GT(value, 300) << fenOf(position) << " depth " << depth;
    }
    node.setPosition(position);
    EXPECT_EQ(node.search(-30000, 30000, 4), 30000 - 4) << fenOf(position);
  }
}

// A check is searched at the node's own depth, any other move two half
// plies less; below one ply every child is a quiescence search. The deepest
// ply a node entered (selDepth, raised by each node to its ply + 1) shows
// it: children searched at depth 2 have children of their own at ply 3.
TEST(NullMoveVerification, ChecksAreSearchedAtTheNodeDepth) {
  struct Case {
    const char* fen;
    int depth;
    int selDepth;  // the deepest ply entered, plus one
  };
  const Case cases[] = {
      {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 1, 3},  // checks at depth 1: quiescence
      {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2, 4},  // Rh8+ and Ra1+ at depth 2
      {START_FEN, 2, 3},                        // no check: every child at depth 0
      {START_FEN, 4, 4},
  };
  VerificationNode node;
  for (const Case& c : cases) {
    for (const Position& position : withFlippedTwin(c.fen)) {
      node.setPosition(position);
      node.search(-30000, 30000, c.depth);
      if (c.selDepth == 3) {
        EXPECT_EQ(node.context()->selDepth, 3) << fenOf(position) << " depth " << c.depth;
      } else {
        EXPECT_GE(node.context()->selDepth, c.selDepth) << fenOf(position) << " depth " << c.depth;
      }
    }
  }
}

// The hash move is tried first: where every move scores the same (bare
// kings, a draw), the line starts with it.
TEST(NullMoveVerification, HashMoveIsTriedFirst) {
  VerificationNode node;
  node.context()->searchEventHandler = ignoreEvents;
  for (const char* text : {"a1a2", "a1b1", "a1b2"}) {
    node.setPosition(positionFrom("7k/8/8/8/8/8/8/K7 w - - 0 1"));
    EXPECT_EQ(node.search(-30000, 30000, 2, parseMove(text)), 0);
    ASSERT_GE(node.pv().length, 1);
    EXPECT_EQ(moveText(node.pv().move[0]), text);
  }
}

// At ply 64 the node is its static evaluation; a stopped search past its
// first iteration returns 0 after counting the node.
TEST(NullMoveVerification, PlyLimitAndStop) {
  VerificationNode node;
  const Position position = positionFrom("k7/8/1K6/8/8/8/8/7R w - - 0 1");
  node.setPosition(position, 64);
  EXPECT_EQ(node.search(-30000, 30000, 2), node.evaluation());

  node.setPosition(position);
  node.context()->iteration = 2;
  node.context()->searchStatus = SEARCH_STATUS_STOPPED;
  EXPECT_EQ(node.search(-30000, 30000, 2), 0);
  EXPECT_EQ(node.context()->nodeCount, 1u);
  node.context()->iteration = 1;
  EXPECT_EQ(node.search(-30000, 30000, 2), 30000 - 2);
  node.context()->searchStatus = SEARCH_STATUS_RUNNING;
}
