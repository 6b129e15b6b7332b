#include "search/quiescence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/legality.h"
#include "core/movegeneration.h"
#include "core/position.h"
#include "core/searchcontext.h"
#include "core/types.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluationinfo.h"
#include "tests/searchfixture.h"
#include "tests/testdata.h"
#include "tests/transforms.h"

namespace {

// One quiescence node on a one-thread context: the position stands at the
// given ply as if the move that led to it had just been made.
class QuiescenceNode {
 public:
  QuiescenceNode() : search_(START_FEN) {}

  void setPosition(const Position& position, int ply = 1) {
    search_.placeAtPly(position, ply);
    ply_ = ply;
  }
  void setFen(const char* fen, int ply = 1) { setPosition(positionFrom(fen), ply); }

  int search(int alpha, int beta, int depth, bool pvNode) {
    return searchQuiescence(search_.context(), alpha, beta, ply_, depth, pvNode, &pv_);
  }

  // The stand pat of the position and the largest term against its side
  // to move.
  int evaluation(int* largestTermAgainst = nullptr) {
    SearchContext* context = search_.context();
    EvaluationInfo info{};
    const int value =
        evaluatePosition(&context->position, &info, context->pawnHashTable, context->kingPawnHashTable);
    if (largestTermAgainst != nullptr) {
      *largestTermAgainst = info.largestTermAgainst[context->position.activeColor];
    }
    return value;
  }

  SearchContext* context() { return search_.context(); }
  std::uint64_t nodes() { return search_.context()->nodeCount; }
  const PrincipalVariation& pv() const { return pv_; }
  std::string pvText() const {
    std::string text;
    for (int i = 0; i < pv_.length; i++) text += (i > 0 ? " " : "") + moveText(pv_.move[i]);
    return text;
  }

 private:
  TestSearch search_;
  PrincipalVariation pv_{};
  int ply_ = 1;
};

bool isMateScore(int value) { return value > 29000 || value < -29000; }

}  // namespace

// --- Stand pat ---------------------------------------------------------------------------

// Without a capture, promotion or check to try, the node is its static
// evaluation whatever the window; without captures and promotions that
// also holds below the first level, where checks are not tried.
TEST(QuiescenceStandPat, QuietPositionsScoreTheirEvaluation) {
  QuiescenceNode node;
  int withoutCaptures = 0;
  int withoutChecks = 0;
  for (const std::string& fen : allTestFens()) {
    const Position position = positionFrom(fen.c_str());
    if (activeKingIsSafe(&position) == 0) continue;
    bool tactical = false;
    bool checking = false;
    for (const Move move : getPseudoLegalMoves(position)) {
      const int to = getToSquare(move);
      const bool pawnMove = pieceType(position.board[getFromSquare(move)]) == PAWN;
      if (position.board[to] != NO_PIECE || getNewPiece(move) != NO_PIECE ||
          (pawnMove && to == position.enPassantSquare)) {
        tactical = true;
      }
      if (moveGivesCheck(&position, move) != 0) checking = true;
    }
    if (tactical) continue;
    node.setPosition(position);
    const int evaluation = node.evaluation();
    for (const bool pvNode : {false, true}) {
      for (const auto& window : {std::pair{-30000, 30000}, std::pair{evaluation - 1, evaluation + 1},
                                 std::pair{evaluation + 100, evaluation + 101},
                                 std::pair{evaluation - 101, evaluation - 100}}) {
        ASSERT_EQ(node.search(window.first, window.second, -2, pvNode), evaluation) << fen;
        if (!checking) {
          ASSERT_EQ(node.search(window.first, window.second, 0, pvNode), evaluation) << fen;
        }
      }
    }
    withoutCaptures++;
    if (!checking) withoutChecks++;
  }
  // The collections hold such positions; the loop must not pass vacuously.
  EXPECT_GT(withoutCaptures, 10);
  EXPECT_GT(withoutChecks, 10);
}

// A stand pat at or above beta answers before any move is generated or
// made: the node counts itself only, and the value is the stand pat itself
// (fail-soft), not beta. One point more and the hanging queen is taken.
TEST(QuiescenceStandPat, AtBetaReturnsBeforeTheMoves) {
  QuiescenceNode node;
  for (const Position& position : withFlippedTwin("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1")) {
    node.setPosition(position);
    const int evaluation = node.evaluation();
    for (const int beta : {evaluation - 300, evaluation}) {
      node.setPosition(position);
      EXPECT_EQ(node.search(beta - 1, beta, 0, false), evaluation) << fenOf(position);
      EXPECT_EQ(node.nodes(), 1u);
    }
    node.setPosition(position);
    EXPECT_GT(node.search(evaluation, evaluation + 1, 0, false), evaluation + 500) << fenOf(position);
    EXPECT_GT(node.nodes(), 1u);
  }
}

// The hanging queen is taken, and a context with a handler gets the line.
TEST(QuiescenceCaptures, HangingPieceIsTakenAndTheLineReported) {
  QuiescenceNode node;
  for (const bool withLines : {true, false}) {
    const std::vector<Position> twins = withFlippedTwin("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
    for (std::size_t i = 0; i < twins.size(); i++) {
      node.setPosition(twins[i]);
      node.context()->searchEventHandler = withLines ? ignoreEvents : nullptr;
      const int evaluation = node.evaluation();
      const int value = node.search(-30000, 30000, 0, true);
      EXPECT_GT(value, evaluation + 800) << fenOf(twins[i]);
      EXPECT_FALSE(isMateScore(value));
      if (withLines) {
        ASSERT_GE(node.pv().length, 1);
        EXPECT_EQ(moveText(node.pv().move[0]), i == 0 ? "d1d5" : "d8d4");
      } else {
        EXPECT_EQ(node.pv().length, 0);
      }
    }
  }
}

// --- In check ----------------------------------------------------------------------------

// Mated at the node: ply - 30000, with any window.
TEST(QuiescenceInCheck, MatedScoresByPly) {
  QuiescenceNode node;
  for (const Position& position : withFlippedTwin("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1")) {
    for (const int ply : {1, 2, 7, 63}) {
      for (const int depth : {0, -6}) {
        node.setPosition(position, ply);
        EXPECT_EQ(node.search(-30000, 30000, depth, false), ply - 30000) << fenOf(position) << " ply " << ply;
        node.setPosition(position, ply);
        EXPECT_EQ(node.search(-100, 100, depth, true), ply - 30000) << fenOf(position) << " ply " << ply;
      }
    }
  }
}

// White's only answer to the knight check is the quiet Kg1, after which
// Rd1 mates. In check there is no stand pat, the quiet evasion is searched,
// and the evasion keeps the depth: at the first level (depth 0) Black may
// still play the quiet mating check, below it only captures.
TEST(QuiescenceInCheck, QuietEvasionsAtTheSameDepth) {
  QuiescenceNode node;
  const std::vector<Position> twins = withFlippedTwin("k2r4/8/8/2b5/8/8/5nPP/7K w - - 0 1");
  const char* const lines[] = {"h1g1 d8d1", "h8g8 d1d8"};
  for (std::size_t i = 0; i < twins.size(); i++) {
    node.context()->searchEventHandler = ignoreEvents;
    node.setPosition(twins[i]);
    EXPECT_EQ(node.search(-30000, 30000, 0, true), 3 - 30000) << fenOf(twins[i]);
    EXPECT_EQ(node.pvText(), lines[i]);
    node.setPosition(twins[i]);
    EXPECT_EQ(node.search(-30000, 30000, 0, false), 3 - 30000) << fenOf(twins[i]);

    node.setPosition(twins[i]);
    const int belowFirstLevel = node.search(-30000, 30000, -2, true);
    EXPECT_FALSE(isMateScore(belowFirstLevel)) << fenOf(twins[i]) << " " << belowFirstLevel;
    EXPECT_LT(belowFirstLevel, -300);  // far behind in material
    EXPECT_EQ(node.pvText().substr(0, 4), i == 0 ? "h1g1" : "h8g8");
  }
}

// --- Delta pruning -----------------------------------------------------------------------

namespace {

struct DeltaCase {
  const char* fen;  // exactly one capture or promotion for the side to move
  const char* what;
  int victim;           // the piece the move wins (the pawn for en passant)
  bool alwaysSearched;  // never pruned on material grounds
};

const DeltaCase DELTA_CASES[] = {
    {"4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", "rook takes knight", KNIGHT, false},
    {"4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1", "rook takes rook", ROOK, false},
    {"k7/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "en passant", PAWN, false},
    {"k7/8/3n4/4P3/8/8/8/4K3 w - - 0 1", "pawn takes knight on the sixth", KNIGHT, false},
    {"4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", "rook takes queen", QUEEN, true},
    {"3k4/8/8/3n4/8/8/8/3RK3 w - - 0 1", "checking capture", KNIGHT, true},
    {"k7/3n4/4P3/8/8/8/8/4K3 w - - 0 1", "pawn takes knight onto the seventh", KNIGHT, true},
    {"8/4P3/8/8/8/8/8/k3K3 w - - 0 1", "queen promotion", NO_PIECE, true},
};

// What a capture is judged by, above the stand pat and the largest term
// against the side to move: the value it wins and 50.
int deltaMargin(const DeltaCase& c) { return pieceValue[c.victim] + 50; }

struct DeltaProbe {
  int value;
  std::uint64_t nodes;
};

DeltaProbe probeCapture(QuiescenceNode* node, const Position& position, int alphaAboveBase, bool pvNode) {
  node->setPosition(position);
  int largest = 0;
  const int base = node->evaluation(&largest) + largest;
  node->setPosition(position);
  const int alpha = base + alphaAboveBase;
  const int value = node->search(alpha, alpha + 1, -2, pvNode);
  return {value, node->nodes()};
}

}  // namespace

TEST(QuiescenceDeltaPruning, KnightValueAtTheDefaultOptions) {
  EXPECT_EQ(pieceValue[WHITE_KNIGHT], 352);
  EXPECT_EQ(pieceValue[BLACK_KNIGHT], 352);
  EXPECT_EQ(pieceValue[WHITE_PAWN], 112);
}

// A capture whose margin reaches alpha is searched; one point short of it,
// it is skipped unmade and the node returns the margin (the best it could
// have hoped for). A PV node prunes nothing.
TEST(QuiescenceDeltaPruning, MarginDecidesToTheExactPoint) {
  QuiescenceNode node;
  for (const DeltaCase& c : DELTA_CASES) {
    if (c.alwaysSearched) continue;
    for (const Position& position : withFlippedTwin(c.fen)) {
      const int margin = deltaMargin(c);
      const DeltaProbe reached = probeCapture(&node, position, margin, false);
      EXPECT_GT(reached.nodes, 1u) << c.what << ": " << fenOf(position);
      const DeltaProbe missed = probeCapture(&node, position, margin + 1, false);
      EXPECT_EQ(missed.nodes, 1u) << c.what << ": " << fenOf(position);
      int largest = 0;
      node.setPosition(position);
      EXPECT_EQ(missed.value, node.evaluation(&largest) + largest + margin) << c.what << ": " << fenOf(position);
      const DeltaProbe pvNode = probeCapture(&node, position, margin + 1000, true);
      EXPECT_GT(pvNode.nodes, 1u) << c.what << ": " << fenOf(position);
    }
  }
}

// The knight capture's margin lies 402 above the stand pat when no large
// term stands against the mover (stand pat 100: margin 502). Alpha 300 above
// the stand pat (400) searches it; alpha 500 above (600) skips it, and the
// node returns the margin (502).
TEST(QuiescenceDeltaPruning, KnightCaptureWithAlphaThreeOrFiveHundredAboveStandPat) {
  QuiescenceNode node;
  for (const Position& position : withFlippedTwin(DELTA_CASES[0].fen)) {
    int largest = 0;
    node.setPosition(position);
    const int standPat = node.evaluation(&largest);
    ASSERT_LT(largest, 98) << "the example needs a quiet king";
    const DeltaProbe searched = probeCapture(&node, position, 300 - largest, false);
    EXPECT_GT(searched.nodes, 1u);
    const DeltaProbe skipped = probeCapture(&node, position, 500 - largest, false);
    EXPECT_EQ(skipped.nodes, 1u);
    EXPECT_EQ(skipped.value, standPat + largest + 402);
  }
}

// A queen capture, a queen promotion, a pawn capture onto the seventh rank
// and a capture that gives check are searched even when nothing they win
// could lift the score to alpha.
TEST(QuiescenceDeltaPruning, QueensSeventhRankAndChecksAreNeverPruned) {
  QuiescenceNode node;
  for (const DeltaCase& c : DELTA_CASES) {
    for (const Position& position : withFlippedTwin(c.fen)) {
      for (const bool pvNode : {false, true}) {
        const DeltaProbe probe = probeCapture(&node, position, 3000, pvNode);
        if (c.alwaysSearched || pvNode) {
          EXPECT_GT(probe.nodes, 1u) << c.what << ": " << fenOf(position) << " pv " << pvNode;
        } else {
          EXPECT_EQ(probe.nodes, 1u) << c.what << ": " << fenOf(position);
        }
      }
    }
  }
}

// --- Limits, repetitions and stops -------------------------------------------------------

// At ply 64 the node is its static evaluation, in check too (no mate score,
// no capture).
TEST(QuiescenceLimits, PlySixtyFourIsTheEvaluation) {
  QuiescenceNode node;
  for (const char* fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1"}) {
    for (const Position& position : withFlippedTwin(fen)) {
      node.setPosition(position, 64);
      const int evaluation = node.evaluation();
      node.setPosition(position, 64);
      EXPECT_EQ(node.search(-30000, 30000, 0, true), evaluation) << fenOf(position);
      EXPECT_EQ(node.nodes(), 1u);
      node.setPosition(position, 63);
      EXPECT_NE(node.search(-30000, 30000, 0, true), evaluation) << fenOf(position);
    }
  }
}

// A position equal to one 4, 6, ... plies back is a draw for the side to
// move before anything is evaluated, as far back as the half-move clock
// allows; two plies back is never looked at.
TEST(QuiescenceLimits, RepetitionReturnsTheDrawValue) {
  struct Case {
    int pliesBack;
    int halfMoveClock;
    bool draw;
  };
  const Case cases[] = {
      {4, 4, true}, {4, 3, false}, {6, 6, true}, {6, 5, false}, {8, 60, true}, {2, 60, false},
  };
  QuiescenceNode node;
  // A hanging queen: the draw value cannot be mistaken for the search's.
  for (const Position& twin : withFlippedTwin("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1")) {
    for (const Case& c : cases) {
      Position position = twin;
      position.halfMoveClock = c.halfMoveClock;
      node.setPosition(position);
      SearchContext* context = node.context();
      context->drawValue[position.activeColor] = 7;
      context->drawValue[opponent(position.activeColor)] = -7;
      const int slot = POSITION_HISTORY_SIZE + 1 - c.pliesBack;
      context->hashValueHistory[slot] = position.hashValue;
      const int value = node.search(-30000, 30000, 0, true);
      context->hashValueHistory[slot] = 0;
      if (c.draw) {
        EXPECT_EQ(value, 7) << c.pliesBack << " back, clock " << c.halfMoveClock;
      } else {
        EXPECT_GT(value, 500) << c.pliesBack << " back, clock " << c.halfMoveClock;
      }
    }
  }
}

// Once the search has stopped, a node past the first iteration returns 0;
// the first iteration always runs to its end.
TEST(QuiescenceLimits, StoppedSearchReturnsZeroAfterTheFirstIteration) {
  QuiescenceNode node;
  node.setFen("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
  const int full = node.search(-30000, 30000, 0, true);
  ASSERT_GT(full, 500);
  struct Case {
    int iteration;
    int status;
    bool terminateWithBestMove;
    bool zero;
  };
  const Case cases[] = {
      {1, SEARCH_STATUS_STOPPED, false, false},
      {2, SEARCH_STATUS_STOPPED, false, true},
      {2, SEARCH_STATUS_RUNNING, true, true},
      {2, SEARCH_STATUS_RUNNING, false, false},
  };
  for (const Case& c : cases) {
    node.setFen("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
    SearchContext* context = node.context();
    context->iteration = c.iteration;
    context->searchStatus = c.status;
    context->terminate = c.terminateWithBestMove ? 1 : 0;
    context->bestMove = c.terminateWithBestMove ? getPackedMove(E2, E4, 0) : NO_MOVE;
    EXPECT_EQ(node.search(-30000, 30000, 0, true), c.zero ? 0 : full) << c.iteration << " " << c.status;
    context->iteration = 1;
    context->searchStatus = SEARCH_STATUS_RUNNING;
    context->terminate = 0;
    context->bestMove = NO_MOVE;
  }
}

// --- Symmetry ----------------------------------------------------------------------------

// A full-window search of a PV node prunes nothing, so its value is exact
// and must not depend on the colours (nor on the order in which the mirrored
// board hands out its moves).
TEST(QuiescenceSymmetry, ColourFlippedTwinScoresTheSame) {
  QuiescenceNode node;
  int checked = 0;
  for (const std::string& fen : allTestFens()) {
    const Position position = positionFrom(fen.c_str());
    for (const int depth : {0, -2}) {
      node.setPosition(position);
      const int value = node.search(-30000, 30000, depth, true);
      node.setPosition(flipColours(position));
      ASSERT_EQ(node.search(-30000, 30000, depth, true), value) << fen << " depth " << depth;
    }
    checked++;
  }
  EXPECT_GT(checked, 3000);
}
