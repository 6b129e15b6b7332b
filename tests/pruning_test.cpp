// The per-move rules of a search node: move classes, move-count pruning,
// threat parrying, extensions and late-move reductions. Every table of cases
// runs on the position as given and on its colour-flipped twin (moves
// mirrored by square ^ 56), which must give the same answers.
#include "search/pruning.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/history.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/movegeneration.h"
#include "search/reductions.h"
#include "tests/searchfixture.h"
#include "tests/testdata.h"
#include "tests/transforms.h"

namespace {

// A one-thread search context at a FEN or at its colour-flipped twin, on
// which moves are played as the search plays them, so that the per-ply
// records hold the previous moves.
class Line {
 public:
  // The twin is built from the position that search_ has already set up from the FEN and then
  // replaces it in the same context. flipped_ is kept because move() has to mirror the move texts
  // in the same way.
  Line(const char* fen, bool flipped) : search_(fen), flipped_(flipped) {
    if (flipped) {
      const Position twin = flipColours(search_.context()->position);
      setContextPosition(search_.context(), &twin);
    }
  }

  SearchContext* context() { return search_.context(); }
  Position* position() { return &search_.context()->position; }

  // "0000" is the null move, which stays the null move in the twin.
  Move move(const char* text) const {
    // The null move has to be caught before the mirroring, which would otherwise change its
    // squares.
    if (std::strcmp(text, "0000") == 0) return NULL_MOVE;
    return flipped_ ? flipMove(parseMove(text)) : parseMove(text);
  }

  // Makes a legal move; false (with a test failure) when it is not legal.
  bool play(const char* text) {
    // The local variable hides the member function of the same name, so the call needs this->.
    const Move move = this->move(text);
    // A null move has no piece to check, so it skips the pseudo-legality test.
    if (move != NULL_MOVE && moveIsPseudoLegal(position(), move) == 0) {
      ADD_FAILURE() << text << " is not pseudo-legal";
      return false;
    }
    // Once the move is made the mover is the passive side, so passiveKingIsSafe asks whether the
    // mover left its own king in check. A move that fails here is not taken back, which is why
    // callers drop the Line or the test after a false.
    if (makeMove(context(), move) != 0 || passiveKingIsSafe(position()) == 0) {
      ADD_FAILURE() << text << " is not legal";
      return false;
    }
    return true;
  }
  // Stops at the first move that fails, since later moves would start from the wrong position. An
  // empty list succeeds, which the table rows without previous moves rely on.
  bool play(const std::vector<const char*>& moves) {
    for (const char* text : moves) {
      if (!play(text)) return false;
    }
    return true;
  }
  void takeBack() { unmakeLastMove(context()); }

  // The failing-high statistics of a move in the current position.
  void setHistoryCounts(Move move, int hits, int tries) {
    // The index depends on the position as well as the move, so the counts have to be set before
    // the move is made.
    const int index = getHistoryIndex(move, position());
    // The counters are 16 bits wide. The largest count used in these tests, 16384, fits, while a
    // value above 65535 would wrap.
    context()->historyHitCount[index] = static_cast<std::uint16_t>(hits);
    context()->historyTryCount[index] = static_cast<std::uint16_t>(tries);
  }

 private:
  TestSearch search_;
  bool flipped_;
};

constexpr bool BOTH_COLOURS[] = {false, true};

// The fields an exchange evaluation works on, and the keys.
bool samePosition(const Position& a, const Position& b) {
  // Piece counts, phase, balance and the pawn key are not compared, so a true result does not mean
  // that two positions agree in every field.
  return std::memcmp(a.board, b.board, sizeof(a.board)) == 0 && a.allPieces == b.allPieces &&
         a.piecesOfColor[WHITE] == b.piecesOfColor[WHITE] && a.piecesOfColor[BLACK] == b.piecesOfColor[BLACK] &&
         std::memcmp(a.piecesOfType, b.piecesOfType, sizeof(a.piecesOfType)) == 0 &&
         a.enPassantSquare == b.enPassantSquare && a.activeColor == b.activeColor && a.hashValue == b.hashValue;
}

const char* colourName(bool flipped) { return flipped ? "colour-flipped" : "as given"; }

// The moves the picker hands out in the position, pseudo-legal.
std::vector<Move> pickerMoves(SearchContext* context) {
  Position* position = &context->position;
  MovePicker picker;
  // No hash move is offered, so the moves come from the killers and the generated stages. The last
  // argument is 1 when the side to move is in check, which makes the picker hand out evasions. The
  // moves still have to be tested for legality by the caller.
  initMovePicker(&picker, position, context->plyInfo[context->ply].killerMove, context->historyValue, NO_MOVE,
                 activeKingIsSafe(position) == 0 ? 1 : 0);
  std::vector<Move> moves;
  Move move;
  while ((move = getNextMove(&picker)) != NO_MOVE) moves.push_back(move);
  return moves;
}

// --- Move classes ----------------------------------------------------------

TEST(PruningMoveIsQuiet, TableOfMoves) {
  // White to move; Black has just played d7-d5 (en passant on d6).
  const char* fen = "r3k2r/1P6/8/3pP3/2N2n2/8/8/R3K2R w KQkq d6 0 1";
  // Two rows share the target d6: the knight move is quiet because the en-passant square matters
  // to pawns alone, while the pawn move takes the pawn on d5. The promotion to b8 takes nothing,
  // but it is not quiet because it changes material.
  const struct {
    const char* move;
    bool quiet;
  } cases[] = {
      {"a1a2", true},   {"h1h7", true},   {"e5e6", true},   // rook moves, a pawn push
      {"e1g1", true},   {"e1c1", true},                     // castling
      {"c4d6", true},                                       // a knight onto the en-passant square
      {"e5d6", false},                                      // en passant
      {"b7b8q", false}, {"b7b8n", false},                   // promotions
      {"b7a8q", false}, {"a1a8", false}, {"c4b6", true},    // captures, a quiet knight move
  };
  for (const bool flipped : BOTH_COLOURS) {
    Line line(fen, flipped);
    for (const auto& c : cases) {
      EXPECT_EQ(moveIsQuiet(line.move(c.move), line.position()), c.quiet) << c.move << ", " << colourName(flipped);
    }
  }
}

// Outside view of a quiet move: making it takes no enemy man off the board
// and turns no pawn into a piece.
TEST(PruningMoveIsQuiet, QuietMovesChangeNoMaterial) {
  Line line(START_FEN, false);
  SearchContext* context = line.context();
  for (const std::string& fen : allTestFens()) {
    ASSERT_EQ(setContextToFen(context, fen.c_str()), 0) << fen;
    // A copy is needed, because making a move changes the context's position in place.
    const Position before = context->position;
    const int color = before.activeColor;
    for (const Move move : pickerMoves(context)) {
      // Asked before the move is made, since the function looks at the board the move starts from.
      const bool quiet = moveIsQuiet(move, &context->position);
      if (makeMove(context, move) == 0) {
        // En passant lowers the enemy's piece count although its target square is empty, and a
        // promotion lowers the mover's pawn count. Castling changes neither, so it has to be
        // quiet.
        const bool materialKept =
            context->position.numberOfPieces[opponent(color)] == before.numberOfPieces[opponent(color)] &&
            context->position.numberOfPawns[color] == before.numberOfPawns[color];
        EXPECT_EQ(quiet, materialKept) << fen << " " << moveText(move);
      }
      // Runs whatever makeMove returned, so the next move starts from the same position again.
      unmakeLastMove(context);
    }
  }
}

TEST(PruningPawnIsPassed, TableOfSquares) {
  // The square under test need not hold a pawn, because the question is just whether enemy pawns
  // stand ahead on its file or the files beside it. Own pawns and enemy pieces ahead do not
  // matter, and neither do enemy pawns level with the square or behind it.
  const struct {
    const char* fen;
    int square;
    int color;
    bool passed;
    const char* why;
  } cases[] = {
      {"4k3/8/8/3p4/8/8/3P4/4K3 w - - 0 1", D2, WHITE, false, "enemy pawn ahead on the file"},
      {"4k3/8/8/2p5/8/8/3P4/4K3 w - - 0 1", D2, WHITE, false, "enemy pawn ahead on the left file"},
      {"4k3/8/8/4p3/8/8/3P4/4K3 w - - 0 1", D2, WHITE, false, "enemy pawn ahead on the right file"},
      {"4k3/8/8/5p2/8/8/3P4/4K3 w - - 0 1", D2, WHITE, true, "enemy pawn two files away"},
      {"4k3/8/8/8/2pP4/8/8/4K3 w - - 0 1", D4, WHITE, true, "enemy pawn beside on the rank"},
      {"4k3/8/8/8/3P4/2p5/8/4K3 w - - 0 1", D4, WHITE, true, "enemy pawn behind"},
      {"4k3/8/3P4/8/3P4/8/8/4K3 w - - 0 1", D4, WHITE, true, "own pawn ahead"},
      {"4k3/3n4/8/8/3P4/8/8/4K3 w - - 0 1", D4, WHITE, true, "enemy knight ahead"},
      {"4k3/1p6/8/8/P7/8/8/4K3 w - - 0 1", A4, WHITE, false, "a-file, enemy pawn on the b-file"},
      {"4k3/2p5/8/8/P7/8/8/4K3 w - - 0 1", A4, WHITE, true, "a-file, enemy pawn on the c-file"},
      {"4k3/6p1/8/8/7P/8/8/4K3 w - - 0 1", H4, WHITE, false, "h-file, enemy pawn on the g-file"},
      {"4k3/8/8/8/8/3p4/8/4K3 w - - 0 1", E3, WHITE, true, "an empty square, enemy pawn behind"},
      {"4k3/8/8/8/8/3p4/8/4K3 w - - 0 1", E2, BLACK, true, "Black: the d3 pawn is its own"},
      {"4k3/8/8/8/8/3p4/4P3/4K3 w - - 0 1", D3, BLACK, false, "Black: white pawn ahead on the right file"},
      {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", E4, BLACK, false, "Black: white pawn ahead on the left file"},
  };
  for (const bool flipped : BOTH_COLOURS) {
    for (const auto& c : cases) {
      const Position given = positionFrom(c.fen);
      const Position position = flipped ? flipColours(given) : given;
      // XOR with 56 mirrors the rank and keeps the file, so d2 becomes d7. The colour has to
      // change with it, because the direction of "ahead" turns round.
      const int square = flipped ? c.square ^ 56 : c.square;
      const int color = flipped ? opponent(c.color) : c.color;
      EXPECT_EQ(pawnIsPassed(&position, square, color), c.passed) << c.why << ", " << colourName(flipped);
    }
  }
}

// A board walk as an outside view: squares ahead, files beside.
TEST(PruningPawnIsPassed, AgreesWithABoardWalk) {
  for (const std::string& fen : allTestFens()) {
    const Position position = positionFrom(fen.c_str());
    for (int color = WHITE; color <= BLACK; color++) {
      // A coloured piece code is the type plus the colour, so this is the pawn of the other side.
      const int enemyPawn = PAWN + opponent(color);
      for (int square = 0; square < 64; square++) {
        bool passed = true;
        // On the a-file and the h-file one of the three files lies off the board and is skipped.
        for (int f = file(square) - 1; f <= file(square) + 1; f++) {
          if (f < 0 || f > 7) continue;
          // Starts one rank ahead, so a pawn on the same rank does not count. From the last rank
          // the loop body does not run, and the square counts as passed.
          for (int r = rank(square) + (color == WHITE ? 1 : -1); r >= 0 && r <= 7; r += color == WHITE ? 1 : -1) {
            if (position.board[getSquare(f, r)] == enemyPawn) passed = false;
          }
        }
        // An assertion, so a broken rule stops at its first square and does not report thousands
        // of them.
        ASSERT_EQ(pawnIsPassed(&position, square, color), passed) << fen << " square " << square << " colour " << color;
      }
    }
  }
}

TEST(PruningClassifyMove, CapturesAndRecaptures) {
  // The flags overlap. Taking back a pawn that took a knight is a capture and a recapture, but not
  // a nonPawnCapture, because the man now taken is a pawn. The row with minorRecapture set has a
  // bishop taking a knight and then being taken; if the bishop took a pawn instead, the flag stays
  // false.
  struct Expected {
    bool quiet, capture, nonPawnCapture, recapture, minorRecapture;
  };
  // The moves in before are played first, so that the previous ply's record tells classifyMove
  // what was captured and where. With an empty list there is nothing to take back.
  const struct {
    const char* fen;
    std::vector<const char*> before;
    const char* move;
    Expected expected;
    const char* why;
  } cases[] = {
      {"4k3/8/1b6/7p/3N4/8/8/3QK2R b - - 0 1", {"b6d4"}, "d1d4", {false, true, true, true, true},
       "bishop takes knight, queen takes bishop back"},
      {"4k3/8/1b6/7p/3N4/8/8/3QK2R b - - 0 1", {"b6d4"}, "h1h5", {false, true, false, false, false},
       "a pawn capture elsewhere"},
      {"4k3/8/1b6/7p/3N4/8/8/3QK2R b - - 0 1", {"b6d4"}, "d1d2", {true, false, false, false, false},
       "a quiet move"},
      {"4k3/8/1b6/8/3P4/8/8/3QK3 b - - 0 1", {"b6d4"}, "d1d4", {false, true, true, true, false},
       "the bishop took a pawn"},
      {"4k3/8/8/2p5/3N4/8/8/3QK3 b - - 0 1", {"c5d4"}, "d1d4", {false, true, false, true, false},
       "a pawn took the knight and is taken back"},
      {"7k/8/8/8/3pP3/8/8/4R2K b - e3 0 1", {"d4e3"}, "e1e3", {false, true, false, true, false},
       "the pawn that took en passant is taken back"},
      {"4k3/8/8/1b6/8/8/8/3QK3 b - - 0 1", {"b5a4"}, "d1a4", {false, true, true, false, false},
       "the previous move captured nothing"},
      {"4k3/8/8/3p4/4P3/5P2/8/4K3 b - - 0 1", {"d5e4"}, "f3e4", {false, true, false, true, false},
       "pawn takes pawn back"},
      {"r3k2r/1P6/8/3pP3/2N2n2/8/8/R3K2R w KQkq d6 0 1", {}, "e5d6", {false, false, false, false, false},
       "en passant is neither quiet nor a capture"},
      {"r3k2r/1P6/8/3pP3/2N2n2/8/8/R3K2R w KQkq d6 0 1", {}, "b7b8q", {false, false, false, false, false},
       "a promotion is not quiet"},
      {"r3k2r/1P6/8/3pP3/2N2n2/8/8/R3K2R w KQkq d6 0 1", {}, "b7a8q", {false, true, true, false, false},
       "a promotion that captures"},
  };
  for (const bool flipped : BOTH_COLOURS) {
    for (const auto& c : cases) {
      Line line(c.fen, flipped);
      // play has already reported the failure, so the row is skipped and the remaining rows still
      // run.
      if (!line.play(c.before)) continue;
      // The class is taken from the board before the move, while the man to be captured still
      // stands on the target square.
      const MoveClass moveClass = classifyMove(line.context(), line.move(c.move));
      const std::string where = std::string(c.why) + ", " + colourName(flipped);
      EXPECT_EQ(moveClass.quiet, c.expected.quiet) << where;
      EXPECT_EQ(moveClass.capture, c.expected.capture) << where;
      EXPECT_EQ(moveClass.nonPawnCapture, c.expected.nonPawnCapture) << where;
      EXPECT_EQ(moveClass.recapture, c.expected.recapture) << where;
      EXPECT_EQ(moveClass.minorRecapture, c.expected.minorRecapture) << where;
    }
  }
}

// A null move made at a ply whose record still tells of an earlier capture
// (and whose squares, a1-a1, match a capture on a1) captures nothing: the
// capture on a1 after it is no recapture.
TEST(PruningClassifyMove, NothingIsTakenBackAfterANullMove) {
  Line line("4k3/8/8/8/8/8/2P3K1/n6R b - - 0 1", false);
  ASSERT_TRUE(line.play("a1c2"));  // knight takes pawn: the ply's record says "captured"
  // Going back to this ply leaves its record as the capture wrote it, and the null move below is
  // then made at the same ply.
  line.takeBack();
  ASSERT_TRUE(line.play("0000"));
  const MoveClass moveClass = classifyMove(line.context(), line.move("h1a1"));
  EXPECT_TRUE(moveClass.capture);
  EXPECT_TRUE(moveClass.nonPawnCapture);
  EXPECT_FALSE(moveClass.recapture);
  EXPECT_FALSE(moveClass.minorRecapture);
}

// --- Threat parrying ---------------------------------------------------------

TEST(PruningMoveParriesThreat, TableOfThreats) {
  // The threat is the move the opponent would play if the side to move passed. Rows come in near
  // twins that differ in one detail: the bishop on e4 blocks the rook when the pawn on d3 defends
  // it, and fails without that pawn. Defending a knight against a knight makes the exchange even,
  // but a defended rook is still worth more than the knight that takes it.
  const struct {
    const char* fen;
    const char* move;
    const char* threat;
    bool parries;
    const char* why;
  } cases[] = {
      // The threatened piece steps away.
      {"4k3/1p6/8/4p3/3N4/8/8/4K3 w - - 0 1", "d4f3", "e5d4", true, "knight to a safe square"},
      {"4k3/1p6/8/4p3/3N4/8/8/4K3 w - - 0 1", "d4c6", "e5d4", false, "knight to a square a pawn attacks"},
      {"4k3/1p6/8/4p3/3N4/8/8/4K3 w - - 0 1", "e1d2", "e5d4", false, "a king move that does nothing"},
      // A slider's line is blocked.
      {"4r1k1/8/8/8/8/3P1B2/4N3/6K1 w - - 0 1", "f3e4", "e8e2", true, "bishop blocks the rook, pawn-defended"},
      {"4r1k1/8/8/8/8/5B2/4N3/6K1 w - - 0 1", "f3e4", "e8e2", false, "the blocking bishop is lost"},
      {"4r1k1/8/8/8/8/3P1Q2/4N3/6K1 w - - 0 1", "f3e4", "e8e2", false, "a queen does not block a rook"},
      {"6k1/8/b7/8/8/8/2PP4/5RK1 w - - 0 1", "d2d3", "a6f1", true, "pawn blocks the bishop, pawn-defended"},
      {"6k1/8/b7/8/8/8/2PP4/5RK1 w - - 0 1", "c2c4", "a6f1", false, "the blocking pawn is lost"},
      {"6k1/8/b7/8/8/8/2PP4/5RK1 w - - 0 1", "d2d4", "a6f1", false, "a pawn push off the line"},
      // The threatened piece gets a defender.
      {"4r1k1/8/8/8/8/8/4N3/6K1 w - - 0 1", "g1f1", "e8e2", true, "king defends the knight"},
      {"4r1k1/8/8/8/8/8/4N3/6K1 w - - 0 1", "g1f2", "e8e2", true, "king defends the knight from f2"},
      {"4r1k1/8/8/8/8/8/4N3/6K1 w - - 0 1", "g1h2", "e8e2", false, "king goes the other way"},
      {"4r1k1/8/8/8/8/8/4N3/5K2 w - - 0 1", "f1f2", "e8e2", false, "the king defended the knight already"},
      {"4r1k1/8/8/8/4N3/8/3P4/6K1 w - - 0 1", "d2d3", "e8e4", true, "pawn defends by its capture square"},
      {"4r1k1/8/8/8/4N3/8/3P4/6K1 w - - 0 1", "d2d4", "e8e4", false, "the pawn's capture squares miss e4"},
      {"4r1k1/8/8/8/8/8/4N3/1B4K1 w - - 0 1", "b1d3", "e8e2", true, "bishop defends the knight"},
      {"4r1k1/8/8/8/2p5/8/4N3/1B4K1 w - - 0 1", "b1d3", "e8e2", false, "the defending bishop is lost"},
      {"6k1/8/8/8/8/2n5/5K2/3N4 w - - 0 1", "f2e1", "c3d1", true, "knight against knight: defending helps"},
      {"6k1/8/8/8/8/2n5/5K2/3R4 w - - 0 1", "f2e1", "c3d1", false, "a knight attacks a rook: defending is no use"},
  };
  for (const bool flipped : BOTH_COLOURS) {
    for (const auto& c : cases) {
      Line line(c.fen, flipped);
      // Copied beforehand so that the check below can show that the exchange evaluation put the
      // board, bitboards and key back as they were.
      const Position before = *line.position();
      // The threat is mirrored along with the move, although it belongs to the other side.
      EXPECT_EQ(moveParriesThreat(line.move(c.move), line.move(c.threat), line.position()), c.parries)
          << c.why << ", " << colourName(flipped);
      EXPECT_TRUE(samePosition(before, *line.position())) << c.why << ": position changed";
    }
  }
}

// --- Move-count pruning ------------------------------------------------------

// The node's state of a case; the defaults describe a node that prunes a
// late quiet move with a low failing-high rate.
struct PruningCase {
  const char* fen;
  const char* move;
  // Depth counts half plies, so 2 is one ply.
  int depth = 2;
  bool pvNode = false;
  bool inCheck = false;
  bool pawnOnSeventh = false;
  // Two is the number of quiet moves that must have been searched at one ply, so the default only
  // just allows pruning.
  int quietMovesSearched = 2;
  // Any value above -29900 will do. At or below it the node is still facing a lost mate, and
  // nothing is pruned.
  int best = 0;
  // Null becomes NO_MOVE, a node without a known threat.
  const char* threat = nullptr;
  // One hit in 100 tries is a rate of 1 percent, below the lowest limit of 20 percent, so the rate
  // does not stop pruning unless a case changes it.
  int hits = 1;
  int tries = 100;
  bool pruned = true;
  const char* why = "";
};

void runPruningCases(const std::vector<PruningCase>& cases) {
  for (const bool flipped : BOTH_COLOURS) {
    for (const PruningCase& c : cases) {
      // A fresh Line for each case keeps the history counts of one case out of the next.
      Line line(c.fen, flipped);
      const Move move = line.move(c.move);
      // Must come before the pruning call, which reads the counts stored for this move in this
      // position.
      line.setHistoryCounts(move, c.hits, c.tries);
      NodeState node{};
      node.depth = c.depth;
      node.pvNode = c.pvNode;
      node.inCheck = c.inCheck;
      node.pawnOnSeventh = c.pawnOnSeventh;
      // One more than the quiet moves, as if a move that was not quiet had been searched first.
      // This keeps the two counters distinct.
      node.movesSearched = c.quietMovesSearched + 1;
      node.quietMovesSearched = c.quietMovesSearched;
      node.best = c.best;
      node.threatMove = c.threat == nullptr ? NO_MOVE : line.move(c.threat);
      const MoveClass moveClass = classifyMove(line.context(), move);
      const Position before = *line.position();
      // The move has not been made at this point, so checks and passed pawns have to be recognised
      // from the position before it.
      EXPECT_EQ(moveCountPruningApplies(line.context(), &node, move, &moveClass), c.pruned)
          << c.why << " (" << c.move << ", depth " << c.depth << "), " << colourName(flipped);
      EXPECT_TRUE(samePosition(before, *line.position())) << c.why << ": position changed";
    }
  }
}

// After 1.e4 e5 2.Nf3 Nc6; b1c3 is a plain quiet developing move.
constexpr const char* OPENING = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";

TEST(PruningMoveCount, QuietMovesSearchedFirst) {
  // k + (k AND 1) quiet moves are always searched: 2, 2, 4, 4, 6, 6 for one to six plies.
  std::vector<PruningCase> cases;
  // Indexed by whole plies, with entry 0 unused because the loop starts at depth 2. For three
  // plies the formula gives 3 + 1 = 4, for four plies 4 + 0 = 4.
  const int searchedFirst[] = {0, 2, 2, 4, 4, 6, 6};
  // Odd depths are included to show that half plies round down: depth 5 is two plies and needs two
  // quiet moves, the same as depth 4.
  for (int depth = 2; depth <= 12; depth++) {
    const int k = depth / 2;
    PruningCase below{OPENING, "b1c3"};
    below.depth = depth;
    // The pair of cases sits on both sides of the limit. At depth 6, three quiet moves are too few
    // and four are enough.
    below.quietMovesSearched = searchedFirst[k] - 1;
    below.pruned = false;
    below.why = "one quiet move short";
    PruningCase at = below;
    at.quietMovesSearched = searchedFirst[k];
    at.pruned = true;
    at.why = "enough quiet moves searched";
    cases.push_back(below);
    cases.push_back(at);
  }
  runPruningCases(cases);
}

TEST(PruningMoveCount, FailingHighRateThresholds) {
  std::vector<PruningCase> cases;
  auto add = [&](int depth, int hits, int tries, bool pruned, const char* why) {
    PruningCase c{OPENING, "b1c3"};
    c.depth = depth;
    // More than the six moves that the deepest pruned depth asks for, so the rate alone decides.
    c.quietMovesSearched = 10;
    c.hits = hits;
    c.tries = tries;
    c.pruned = pruned;
    c.why = why;
    cases.push_back(c);
  };
  // Below 60 percent for one and two plies, 30 for three and four, 20 for five and six.
  for (const int depth : {2, 4}) {
    add(depth, 59, 100, true, "59% < 60%");
    add(depth, 60, 100, false, "60% is not low");
  }
  for (const int depth : {6, 8}) {
    add(depth, 29, 100, true, "29% < 30%");
    add(depth, 30, 100, false, "30% is not low");
  }
  for (const int depth : {10, 12}) {
    add(depth, 19, 100, true, "19% < 20%");
    add(depth, 20, 100, false, "20% is not low");
  }
  // Integer arithmetic: 1 * 100 / 3 = 33, 2 * 100 / 3 = 66, 1 * 100 / 6 = 16, 5 * 100 / 9 = 55.
  add(2, 1, 3, true, "33% at one ply");
  add(6, 1, 3, false, "33% at three plies");
  add(2, 2, 3, false, "66% at one ply");
  add(10, 1, 5, false, "exactly 20% at five plies");
  add(10, 1, 6, true, "16% at five plies");
  add(2, 5, 9, true, "55% at one ply");
  add(2, 3, 5, false, "exactly 60% at one ply");
  // 16383 * 100 is 1638300, which 16 bits cannot hold, so the product has to be formed in a wider
  // type to give 99.
  add(12, 16383, 16384, false, "99% with large counts");
  add(12, 1, 16384, true, "0% with large counts");
  // A move tried once with one hit reads as 100 percent, so it is searched until its record gets
  // worse.
  add(2, 1, 1, false, "fresh statistics: 100%");
  runPruningCases(cases);
}

TEST(PruningMoveCount, NodesThatNeverPrune) {
  // Each row changes the default case, which would be pruned, in the respect named by its text.
  // Two rows set pruned back to true, to pin the limit on best from its other side.
  std::vector<PruningCase> cases;
  auto add = [&](const char* why, auto change) {
    PruningCase c{OPENING, "b1c3"};
    c.pruned = false;
    c.why = why;
    // Runs last, so a row can override the expected result set just above.
    change(c);
    cases.push_back(c);
  };
  add("PV node", [](PruningCase& c) { c.pvNode = true; });
  add("in check", [](PruningCase& c) { c.inCheck = true; });
  add("pawn on the seventh rank", [](PruningCase& c) { c.pawnOnSeventh = true; });
  // Depth 13 is six whole plies, just like 12, and 20 quiet moves are more than enough. Refusing
  // to prune here shows that the limit applies to half plies and not to the rounded number of
  // plies.
  add("depth 13", [](PruningCase& c) { c.depth = 13; c.quietMovesSearched = 20; });
  add("depth 14", [](PruningCase& c) { c.depth = 14; c.quietMovesSearched = 20; });
  add("depth 40", [](PruningCase& c) { c.depth = 40; c.quietMovesSearched = 40; });
  // Half a ply rounds down to zero plies, for which there is no pruning however many quiet moves
  // were searched.
  add("depth 1: below one ply", [](PruningCase& c) { c.depth = 1; c.quietMovesSearched = 5; });
  add("depth 0", [](PruningCase& c) { c.depth = 0; c.quietMovesSearched = 5; });
  // This score is the last one that stops pruning; -29899 further down is the first that allows
  // it.
  add("best is -29900", [](PruningCase& c) { c.best = -29900; });
  add("best is a losing mate", [](PruningCase& c) { c.best = -29990; });
  add("nothing searched yet", [](PruningCase& c) { c.best = -30000; });
  add("best is -29899", [](PruningCase& c) { c.best = -29899; c.pruned = true; });
  add("best is a winning mate", [](PruningCase& c) { c.best = 29990; c.pruned = true; });
  add("a capture", [](PruningCase& c) { c.move = "f3e5"; });
  runPruningCases(cases);
}

TEST(PruningMoveCount, MovesThatAreNeverPruned) {
  // Fields not named keep their defaults, so a row would be pruned but for the property of its
  // move. Most exceptions are followed or preceded by a similar move that is pruned, such as e1f1
  // next to e1g1. Designators have to follow the order of declaration, which puts threat ahead of
  // pruned.
  const std::vector<PruningCase> cases = {
      {.fen = "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", .move = "e1g1",
       .pruned = false, .why = "castling"},
      {.fen = "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", .move = "e1f1",
       .pruned = true, .why = "a king step is no castling"},
      {.fen = "4k3/6p1/8/8/1P5P/8/8/4K3 w - - 0 1", .move = "b4b5", .pruned = false, .why = "passed pawn push"},
      {.fen = "4k3/6p1/8/8/1P5P/8/8/4K3 w - - 0 1", .move = "h4h5", .pruned = true,
       .why = "push of a pawn that the g-pawn stops"},
      {.fen = "4k3/8/8/3p4/2P5/8/8/4K3 w - - 0 1", .move = "c4c5", .pruned = false,
       .why = "the pawn passes the enemy pawn beside it"},
      {.fen = "4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", .move = "e4f6", .pruned = false, .why = "knight check"},
      {.fen = "4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", .move = "e4c5", .pruned = true, .why = "knight move, no check"},
      {.fen = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", .move = "a1a8", .pruned = false, .why = "rook check"},
      {.fen = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", .move = "a1a7", .pruned = true, .why = "rook move, no check"},
      {.fen = "8/2p5/4k3/8/3P4/8/8/4K3 w - - 0 1", .move = "d4d5", .pruned = false,
       .why = "pawn check by its capture square"},
      {.fen = "8/3p4/8/4k3/8/4P3/8/4K3 w - - 0 1", .move = "e3e4", .pruned = true,
       .why = "a pawn in front of the king gives no check"},
      {.fen = "4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", .move = "e2d3", .pruned = false,
       .why = "king move uncovers the rook"},
      {.fen = "4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", .move = "e2e3", .pruned = true,
       .why = "king move along the rook's file keeps it covered"},
      {.fen = "4k3/8/2N5/8/B7/8/8/4K3 w - - 0 1", .move = "c6a5", .pruned = false,
       .why = "knight move uncovers the bishop"},
      {.fen = "4k3/3p4/8/8/8/8/4P3/4R1K1 w - - 0 1", .move = "e2e4", .pruned = true,
       .why = "the pushed pawn still shields the king"},
      // A threat on the knight d4 (the pawn e5 takes it if White passes).
      {.fen = "4k3/1p6/8/4p3/3N4/8/8/4K3 w - - 0 1", .move = "d4f3", .threat = "e5d4", .pruned = false,
       .why = "the threatened knight steps to safety"},
      {.fen = "4k3/1p6/8/4p3/3N4/8/8/4K3 w - - 0 1", .move = "d4c6", .threat = "e5d4", .pruned = true,
       .why = "the threatened knight steps into a pawn's attack"},
      {.fen = "4k3/1p6/8/4p3/3N4/8/8/4K3 w - - 0 1", .move = "e1d2", .threat = "e5d4", .pruned = true,
       .why = "a king move ignores the threat"},
      {.fen = "4k3/1p6/8/4p3/3N4/8/8/4K3 w - - 0 1", .move = "d4f3", .pruned = true,
       .why = "the same knight move without a threat"},
  };
  runPruningCases(cases);
}

// Over the shared positions, with every other condition met, a quiet move
// that is no castling and no passed-pawn push is pruned exactly when making
// it does not put the enemy king in check.
TEST(PruningMoveCount, ChecksAgreeWithMakingTheMove) {
  Line line(START_FEN, false);
  SearchContext* context = line.context();
  // One hit in one try would read as 100 percent and prevent pruning, so the tries are raised for
  // every index to push the rates down. This happens once, before the loop, so the test relies on
  // setContextToFen leaving the counters alone.
  for (int i = 0; i < HISTORY_SIZE; i++) context->historyTryCount[i] = 100;
  int checks = 0;
  for (const std::string& fen : allTestFens()) {
    ASSERT_EQ(setContextToFen(context, fen.c_str()), 0) << fen;
    // A node in check does not prune, so the equivalence tested below would not hold there.
    if (activeKingIsSafe(&context->position) == 0) continue;
    NodeState node{};
    node.depth = 2;
    node.movesSearched = 4;
    // At depth 2 two quiet moves would do, so the move count cannot be the reason for keeping a
    // move.
    node.quietMovesSearched = 4;
    node.best = 0;
    node.threatMove = NO_MOVE;
    for (const Move move : pickerMoves(context)) {
      // A reference and not a copy, so it changes when a move is made. It is read here while the
      // move is still unmade.
      const Position& position = context->position;
      const int piece = position.board[getFromSquare(move)];
      if (!moveIsQuiet(move, &position)) continue;
      // A king move across two files is castling, which is kept whether or not it gives check.
      if (pieceType(piece) == KING && fileDistance[getFromSquare(move)][getToSquare(move)] == 2) continue;
      // The pawn is judged on its target square. A pawn on c4 facing one on d5 is not passed, but
      // after c4c5 the two stand side by side and it is.
      if (pieceType(piece) == PAWN && pawnIsPassed(&position, getToSquare(move), pieceColor(piece))) continue;
      const MoveClass moveClass = classifyMove(context, move);
      // Decided before makeMove, so the function's own check detection is compared with the real
      // board afterwards.
      const bool pruned = moveCountPruningApplies(context, &node, move, &moveClass);
      // The picker's moves are pseudo-legal, so those that leave the mover's king attacked are
      // left out of the comparison.
      if (makeMove(context, move) == 0 && passiveKingIsSafe(&context->position) != 0) {
        // After the move the opponent is the active side, so an unsafe active king means the move
        // gave check.
        const bool check = activeKingIsSafe(&context->position) == 0;
        checks += check ? 1 : 0;
        EXPECT_EQ(pruned, !check) << fen << " " << moveText(move);
      }
      // Also needed for moves that turned out illegal, or the remaining moves would be tried on
      // the wrong board.
      unmakeLastMove(context);
    }
  }
  EXPECT_GT(checks, 100);  // the collection holds plenty of quiet checks
}

// --- Extensions --------------------------------------------------------------

struct ExtensionCase {
  // Depth and extension are both in half plies: an extension of 2 is a full ply, 1 is half a ply.
  const char* fen;
  std::vector<const char*> before;
  const char* move;
  int depth;
  bool pvNode;
  int extension;
  const char* why;
};

TEST(PruningExtension, TableOfMoves) {
  // Extensions do not grow past one ply here. Taking back a bishop that took a knight earns a half
  // ply at a non-PV node and 2 at a PV node, not 3. Captures of pieces at PV nodes extend at depth
  // 12 but not at 10, unless few pieces remain on the board afterwards.
  const ExtensionCase cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {}, "a1a8", 4, false, 2, "check at a non-PV node"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {}, "a1a8", 4, true, 2, "check at a PV node"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {}, "a1a7", 4, true, 0, "a quiet rook move"},
      {"4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", {}, "e2d3", 4, false, 2, "discovered check"},
      // Pawns at PV nodes.
      {"4k3/2p5/8/3P4/8/8/8/4K3 w - - 0 1", {}, "d5d6", 4, true, 2, "pawn to the sixth rank"},
      {"4k3/2p5/8/3P4/8/8/8/4K3 w - - 0 1", {}, "d5d6", 4, false, 0, "pawn to the sixth rank, non-PV"},
      {"k7/8/3P4/8/8/8/8/4K3 w - - 0 1", {}, "d6d7", 4, true, 2, "pawn to the seventh rank"},
      {"4k3/4p3/8/8/3P4/8/8/4K3 w - - 0 1", {}, "d4d5", 4, true, 0, "pawn to the fifth rank, stopped by e7"},
      {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", {}, "d4d5", 4, true, 2, "passed pawn to the fifth rank"},
      {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", {}, "d2d4", 4, true, 2, "passed pawn, double step"},
      {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", {}, "d2d4", 4, false, 0, "passed pawn, double step, non-PV"},
      {"8/1P6/8/8/8/8/k7/4K3 w - - 0 1", {}, "b7b8q", 4, true, 0, "a promotion is no pawn move to a square"},
      // Recaptures.
      {"4k3/8/8/3p4/4P3/5P2/8/4K3 b - - 0 1", {"d5e4"}, "f3e4", 4, true, 2, "pawn recapture at a PV node"},
      {"4k3/8/8/3p4/4P3/5P2/8/4K3 b - - 0 1", {"d5e4"}, "f3e4", 4, false, 0, "pawn recapture, non-PV"},
      {"4k3/8/1b6/7p/3N4/8/8/3QK2R b - - 0 1", {"b6d4"}, "d1d4", 4, false, 1, "minor recapture, non-PV"},
      {"4k3/8/1b6/7p/3N4/8/8/3QK2R b - - 0 1", {"b6d4"}, "d1d4", 4, true, 2, "minor recapture at a PV node"},
      {"4k3/8/1b6/8/3P4/8/8/3QK3 b - - 0 1", {"b6d4"}, "d1d4", 4, false, 0,
       "bishop taken back after it took a pawn, non-PV"},
      {"4k3/8/8/2p5/3N4/8/8/3QK3 b - - 0 1", {"c5d4"}, "d1d4", 4, false, 0, "pawn taken back after it took a knight"},
      {"7k/8/8/8/3pP3/8/8/4R2K b - e3 0 1", {"d4e3"}, "e1e3", 4, false, 0, "taken back after en passant, non-PV"},
      {"7k/8/8/8/3pP3/8/8/4R2K b - e3 0 1", {"d4e3"}, "e1e3", 4, true, 2, "taken back after en passant, PV"},
      // Non-pawn captures at PV nodes.
      {"r3k3/8/8/3n4/8/8/8/3RK1NB w - - 0 1", {}, "d1d5", 12, true, 2, "knight capture at depth 12"},
      {"r3k3/8/8/3n4/8/8/8/3RK1NB w - - 0 1", {}, "d1d5", 10, true, 0, "knight capture at depth 10"},
      {"r3k3/8/8/3n4/8/8/8/3RK1NB w - - 0 1", {}, "d1d5", 12, false, 0, "knight capture at depth 12, non-PV"},
      {"4k3/8/8/3n4/8/8/2b5/3RK3 w - - 0 1", {}, "d1d5", 4, true, 2, "after it: king and one piece each"},
      {"4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", {}, "d1d5", 4, true, 2, "after it: king and rook against king"},
      {"4k3/8/8/3n4/8/8/8/3RK1N1 w - - 0 1", {}, "d1d5", 4, true, 0, "after it: White keeps two pieces"},
      {"4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", {}, "d1d5", 4, false, 0, "few pieces, non-PV"},
      {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", {}, "d1d5", 12, true, 0, "a pawn capture is no piece capture"},
  };
  for (const bool flipped : BOTH_COLOURS) {
    for (const ExtensionCase& c : cases) {
      Line line(c.fen, flipped);
      if (!line.play(c.before)) continue;
      const Move move = line.move(c.move);
      NodeState node{};
      node.depth = c.depth;
      node.pvNode = c.pvNode;
      // Taken before the move, because it describes the node. givesCheck below asks the same
      // question after the move and so describes the opponent's king.
      node.inCheck = activeKingIsSafe(line.position()) == 0;
      // The value best has when no move has been searched yet.
      node.best = -30000;
      node.threatMove = NO_MOVE;
      // Has to be computed before the move is played, as the captured man is gone afterwards.
      const MoveClass moveClass = classifyMove(line.context(), move);
      MovePicker picker{};
      picker.stage = 1;  // the capture stage of the normal program
      if (!line.play(c.move)) continue;
      const bool givesCheck = activeKingIsSafe(line.position()) == 0;
      // Called with the move already on the board, which is why the class and the check flag are
      // passed in and why the piece counts are those after a capture.
      EXPECT_EQ(getExtension(line.context(), &node, move, &moveClass, givesCheck, &picker), c.extension)
          << c.why << ", " << colourName(flipped);
    }
  }
}

// In check the picker's list is the evasions; its length decides.
TEST(PruningExtension, FewEvasions) {
  // A rook on a1 checks the king on g1 along the first rank. With pawns on f2 and g2 only h2 is
  // free; without the g-pawn g2 is free as well, and without both pawns f2 is too, giving 1, 2 and
  // 3 evasions. One evasion extends by a ply at both kinds of node, two by a half ply at PV nodes,
  // and three not at all.
  const struct {
    const char* fen;
    const char* evasion;
    int evasions;
    int pvExtension;
    int nonPvExtension;
  } cases[] = {
      {"k7/8/8/8/8/8/5PP1/r5K1 w - - 0 1", "g1h2", 1, 2, 2},
      {"k7/8/8/8/8/8/5P2/r5K1 w - - 0 1", "g1h2", 2, 1, 0},
      {"k7/8/8/8/8/8/8/r5K1 w - - 0 1", "g1h2", 3, 0, 0},
      {"7k/8/8/R7/8/8/5PPP/r5K1 w - - 0 1", "a5a1", 1, 2, 2},  // the only evasion takes the rook
  };
  for (const bool flipped : BOTH_COLOURS) {
    for (const auto& c : cases) {
      for (const bool pvNode : {true, false}) {
        Line line(c.fen, flipped);
        SearchContext* context = line.context();
        MovePicker picker;
        initMovePicker(&picker, line.position(), context->plyInfo[0].killerMove, context->historyValue, NO_MOVE, 1);
        // The picker has to be asked for a move before its stage and numberOfMoves can be read.
        // The move itself is just checked to exist, since the evasion under test comes from the
        // table.
        const Move first = getNextMove(&picker);
        ASSERT_NE(first, NO_MOVE) << c.fen;
        // The stage number is an index into stageProgram and not the kind of stage, so it has to
        // be looked up.
        EXPECT_EQ(stageProgram[picker.stage], STAGE_EVASIONS);
        EXPECT_EQ(picker.numberOfMoves, c.evasions) << c.fen << ", " << colourName(flipped);
        const Move move = line.move(c.evasion);
        NodeState node{};
        node.depth = 4;
        node.pvNode = pvNode;
        node.inCheck = true;
        node.best = -30000;
        node.threatMove = NO_MOVE;
        const MoveClass moveClass = classifyMove(context, move);
        ASSERT_TRUE(line.play(c.evasion));
        const bool givesCheck = activeKingIsSafe(line.position()) == 0;
        // The real picker is passed here, unlike in the table test, because its number of evasions
        // decides the extension.
        EXPECT_EQ(getExtension(context, &node, move, &moveClass, givesCheck, &picker),
                  pvNode ? c.pvExtension : c.nonPvExtension)
            << c.fen << (pvNode ? " PV" : " non-PV") << ", " << colourName(flipped);
      }
    }
  }
}

// --- Reductions --------------------------------------------------------------

struct ReductionCase {
  // Depth and extension are in half plies. movesSearched counts the moves before this one, so 0
  // means the first move of the node and 1 the second.
  const char* fen;
  const char* move;
  int depth;
  bool pvNode;
  int movesSearched;
  int stage;  // index into stageProgram
  int extension;
  bool inCheck;
  int reduction;
  const char* why;
};

int reductionOf(const ReductionCase& c, bool flipped) {
  Line line(c.fen, flipped);
  const Move move = line.move(c.move);
  NodeState node{};
  node.depth = c.depth;
  node.pvNode = c.pvNode;
  node.inCheck = c.inCheck;
  node.movesSearched = c.movesSearched;
  node.best = 0;
  node.threatMove = NO_MOVE;
  // Classified before the move is played, while getReduction below runs after it, in the same
  // order as in the extension tests.
  const MoveClass moveClass = classifyMove(line.context(), move);
  MovePicker picker{};
  picker.stage = c.stage;
  // No row expects a negative reduction, so -1 shows up as a mismatch next to the failure that
  // play reports.
  if (!line.play(c.move)) return -1;
  return getReduction(line.context(), &node, move, &moveClass, c.extension, &picker);
}

// The stages of a program lie one after another. In the normal one the hash move comes first, then
// captures at +1, killers at +2 and the quiet moves at +3.
constexpr int QUIET_STAGE = PROGRAM_NORMAL + 3;

TEST(PruningReduction, TableOfMoves) {
  // Depth 16 is eight plies, so eight moves searched read entry [8][8]. Depth 300 with 200 moves
  // is held at [63][63]. At depth 4 the table entry [2][10] is 2, but reductions start at three
  // plies, so the result is 0. The stage alone does not decide: a capture is not reduced even when
  // the stage says quiet.
  const ReductionCase cases[] = {
      // Worked table values.
      {OPENING, "b1c3", 16, false, 8, QUIET_STAGE, 0, false, 3, "non-PV [8][8]"},
      {OPENING, "b1c3", 16, true, 5, QUIET_STAGE, 0, false, 2, "PV [8][5]"},
      {OPENING, "b1c3", 32, true, 32, QUIET_STAGE, 0, false, 4, "PV [16][32]"},
      {OPENING, "b1c3", 126, true, 63, QUIET_STAGE, 0, false, 6, "PV [63][63]"},
      {OPENING, "b1c3", 126, false, 63, QUIET_STAGE, 0, false, 12, "non-PV [63][63]"},
      {OPENING, "b1c3", 300, false, 200, QUIET_STAGE, 0, false, 12, "depth and count beyond the table"},
      {OPENING, "b1c3", 16, false, 8, PROGRAM_NORMAL, 0, false, 3, "a quiet hash move"},
      {OPENING, "b1c3", 16, false, 8, PROGRAM_FUTILITY + 4, 0, false, 3, "the futility program's pushes"},
      // No reduction.
      {OPENING, "b1c3", 4, false, 10, QUIET_STAGE, 0, false, 0, "below three plies ([2][10] is 2)"},
      {OPENING, "b1c3", 40, false, 1, QUIET_STAGE, 0, false, 0, "the second move"},
      {OPENING, "b1c3", 40, false, 0, QUIET_STAGE, 0, false, 0, "the first move"},
      {OPENING, "b1c3", 16, false, 8, QUIET_STAGE, 0, true, 0, "in check"},
      {OPENING, "b1c3", 16, false, 8, QUIET_STAGE, 1, false, 0, "extended by a half ply"},
      {OPENING, "b1c3", 16, false, 8, QUIET_STAGE, 2, false, 0, "extended by a ply"},
      {OPENING, "b1c3", 16, false, 8, PROGRAM_NORMAL + 1, 0, false, 0, "capture stage"},
      {OPENING, "b1c3", 16, false, 8, PROGRAM_NORMAL + 2, 0, false, 0, "killer stage"},
      {OPENING, "b1c3", 16, false, 8, PROGRAM_FUTILITY + 1, 0, false, 0, "futility capture stage"},
      {OPENING, "b1c3", 16, false, 8, PROGRAM_FUTILITY + 2, 0, false, 0, "futility killer stage"},
      {OPENING, "f3e5", 16, false, 8, QUIET_STAGE, 0, false, 0, "a capture"},
      {"4k3/6p1/8/8/1P5P/8/8/4K3 w - - 0 1", "b4b5", 16, false, 8, QUIET_STAGE, 0, false, 0, "passed pawn push"},
      {"4k3/6p1/8/8/1P5P/8/8/4K3 w - - 0 1", "h4h5", 16, false, 8, QUIET_STAGE, 0, false, 3,
       "push of a pawn that is not passed"},
  };
  for (const bool flipped : BOTH_COLOURS) {
    for (const ReductionCase& c : cases) {
      // Each call builds its own Line, so a move played for one row does not affect the next.
      EXPECT_EQ(reductionOf(c, flipped), c.reduction) << c.why << ", " << colourName(flipped);
    }
  }
}

// From three plies on, a reducible move gets the table entry of its node's
// kind at the clamped depth in plies and move count.
TEST(PruningReduction, ValuesComeFromTheTables) {
  Line line(OPENING, false);
  SearchContext* context = line.context();
  const Move move = parseMove("b1c3");
  // The class is taken once, before the move is played, and then serves for the whole sweep. The
  // move stays on the board throughout, as getReduction expects.
  const MoveClass moveClass = classifyMove(context, move);
  ASSERT_TRUE(line.play("b1c3"));
  MovePicker picker{};
  picker.stage = QUIET_STAGE;
  // Depth 6 is three plies, the lowest that reduces. Depth 140 is 70 plies, so the sweep also runs
  // past the last row of the table.
  for (int depth = 6; depth <= 140; depth++) {
    // Starts at 0, so the entries for the first and second move have to agree with what
    // getReduction gives for them. It ends beyond 63 to cover the held column.
    for (int moves = 0; moves <= 80; moves++) {
      for (const bool pvNode : {true, false}) {
        NodeState node{};
        node.depth = depth;
        node.pvNode = pvNode;
        node.movesSearched = moves;
        node.best = 0;
        node.threatMove = NO_MOVE;
        // Depths 126 and 127 both give 63, and from 128 on the row stays at 63.
        const int k = depth / 2 < 63 ? depth / 2 : 63;
        const int m = moves < 63 ? moves : 63;
        // An assertion, so a wrong entry ends the sweep at once; more than 20000 combinations
        // would otherwise report one by one.
        ASSERT_EQ(getReduction(context, &node, move, &moveClass, 0, &picker),
                  pvNode ? pvReduction[k][m] : nonPvReduction[k][m])
            << "depth " << depth << " moves " << moves << (pvNode ? " PV" : " non-PV");
      }
    }
  }
}

}  // namespace
