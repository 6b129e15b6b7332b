/*
 * Tests the move picker and its generators in two ways: on hand-made positions with the exact
 * order, stage and value of the moves, and on a pool of positions against brute force over
 * from/to/promotion triples. A typical test sets up a picker with one of the init functions,
 * drains it until NO_MOVE and compares what came out, stage by stage; others call a generator
 * directly and read the picker's lists. The sweeps share the pool that completenessPositions
 * builds once. Where the shared zero history is used, equal values leave quiet moves in generation
 * order, which the expected lists spell out.
 */
#include "core/movegeneration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/history.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/position.h"
#include "core/searchcontext.h"
#include "tests/testdata.h"

namespace {

// --- Helpers ------------------------------------------------------------------

int squareOf(const char* text) { return getSquare(text[0] - 'a', text[1] - '1'); }

// "e2e4", "e7e8q".
Move moveOf(const std::string& text) {
  // 0 stands for no promotion. An unknown fifth letter records a test failure and leaves 0, so the
  // function still returns a move; text shorter than four characters is not caught.
  int piece = 0;
  if (text.size() > 4) {
    switch (text[4]) {
      case 'q': piece = QUEEN; break;
      case 'r': piece = ROOK; break;
      case 'b': piece = BISHOP; break;
      case 'n': piece = KNIGHT; break;
      default: ADD_FAILURE() << text;
    }
  }
  return getPackedMove(squareOf(text.c_str()), squareOf(text.c_str() + 2), piece);
}

// Reads only the squares and the promotion piece, so a value or a killer's piece code in the bits
// above the low 16 does not change the text.
std::string textOf(Move move) {
  std::string text;
  text += static_cast<char>('a' + file(getFromSquare(move)));
  text += static_cast<char>('1' + rank(getFromSquare(move)));
  text += static_cast<char>('a' + file(getToSquare(move)));
  text += static_cast<char>('1' + rank(getToSquare(move)));
  switch (getNewPiece(move)) {
    case QUEEN: text += 'q'; break;
    case ROOK: text += 'r'; break;
    case BISHOP: text += 'b'; break;
    case KNIGHT: text += 'n'; break;
    default: break;
  }
  return text;
}

std::vector<std::string> textsOf(const std::vector<Move>& moves) {
  std::vector<std::string> texts;
  for (const Move move : moves) texts.push_back(textOf(move));
  return texts;
}

// The table is static, so the pointer stays valid however long a picker holds on to it.
const std::uint16_t* zeroHistory() {
  static const std::vector<std::uint16_t> table(HISTORY_SIZE, 0);
  return table.data();
}

// The stage is kept as a code from stageProgram, not as an index into it, so hand-outs of
// different programs can be compared with the same STAGE_ constants.
struct Handout {
  Move move;
  int stageCode;  // the stage that handed the move out
};

// Every move of the picker's program, with the stage that handed it out.
std::vector<Handout> drain(MovePicker* picker) {
  std::vector<Handout> handouts;
  // The bound turns a picker that never returns NO_MOVE into a test failure instead of a hang;
  // 1000 is far above the number of moves in any of the positions used here.
  for (int guard = 0; guard < 1000; guard++) {
    const Move move = getNextMove(picker);
    if (move == NO_MOVE) return handouts;
    // The stage must be read right after getNextMove and before the next call, which may move on
    // to a later stage. picker->stage is an index, and stageProgram turns it into the stage code.
    handouts.push_back({move, stageProgram[picker->stage]});
  }
  ADD_FAILURE() << "the picker does not end";
  return handouts;
}

// A negative stage code means every stage; the real codes start at 0, so -1 cannot clash with one.
std::vector<Move> movesOf(const std::vector<Handout>& handouts, int stageCode = -1) {
  std::vector<Move> moves;
  for (const Handout& h : handouts) {
    if (stageCode < 0 || h.stageCode == stageCode) moves.push_back(h.move);
  }
  return moves;
}

std::vector<std::string> textsOf(const std::vector<Handout>& handouts, int stageCode = -1) {
  return textsOf(movesOf(handouts, stageCode));
}

// A killer carries the code of the moving piece above the 16 move bits, as in the hand-built
// killers of QualificationAndOrder, so it has to be made from the position and not from the text
// alone.
Move killerOf(const Position& position, const char* text) { return getKillerValue(&position, moveOf(text)); }

// Looks at the king of the side to move only; a king left in check by the side that has just moved
// is not noticed.
bool inCheck(const Position& position) { return activeKingIsSafe(&position) == 0; }

// The legal moves by brute force: every from/to/promotion triple of the side
// to move through moveIsLegal.
std::set<Move> legalMovesOf(const Position& position) {
  // The result is a set of bare moves without values, ordered by their number. That gives the same
  // order on every run, which the sampling in completenessPositions builds on.
  std::set<Move> legal;
  // Each promotion piece is tried on each pair of squares, so the result relies on moveIsLegal to
  // turn down a piece that does not fit the move, such as a queen promotion in mid-board or a pawn
  // reaching the last rank with 0.
  constexpr int pieces[5] = {0, QUEEN, ROOK, BISHOP, KNIGHT};
  for (int from = 0; from < 64; from++) {
    const int piece = position.board[from];
    if (piece == NO_PIECE || pieceColor(piece) != position.activeColor) continue;
    for (int to = 0; to < 64; to++) {
      for (const int newPiece : pieces) {
        const Move move = getPackedMove(from, to, newPiece);
        if (moveIsLegal(&position, move) != 0) legal.insert(move);
      }
    }
  }
  return legal;
}

// Unlike legalMovesOf, this has no colour test of its own: moveIsPseudoLegal must refuse empty
// squares and the other side's pieces. Up to 64 * 64 * 5 = 20480 triples are tried per position.
// The order by origin, target and piece is fixed, so a seeded random pick from the list can be
// repeated.
std::vector<Move> pseudoLegalMovesOf(const Position& position) {
  std::vector<Move> moves;
  constexpr int pieces[5] = {0, QUEEN, ROOK, BISHOP, KNIGHT};
  for (int from = 0; from < 64; from++) {
    for (int to = 0; to < 64; to++) {
      for (const int newPiece : pieces) {
        const Move move = getPackedMove(from, to, newPiece);
        if (moveIsPseudoLegal(&position, move) != 0) moves.push_back(move);
      }
    }
  }
  return moves;
}

// Positions for the whole-board checks: the perft positions with their
// children and grandchildren, and a sample of the position collection.
const std::vector<Position>& completenessPositions() {
  // Built on first use and then shared by the sweeps. The positions are const, so a test that
  // hands one to a picker, which takes a non-const pointer, works on its own copy.
  static const std::vector<Position> positions = [] {
    std::vector<Position> result;
    auto context = std::make_unique<SearchContext>();
    // The parent must not be an element of the vector that children points to: push_back may move
    // the elements and leave the reference dangling. The calls below use a separate vector for
    // each generation.
    auto expand = [&](const Position& parent, std::vector<Position>* children) {
      for (const Move move : legalMovesOf(parent)) {
        // Ply, position and root are set afresh for each move, so each child comes from the
        // untouched parent and does not depend on what the unmake before it restored.
        context->ply = 0;
        context->position = parent;
        context->rootPosition = parent;
        makeMove(context.get(), move);
        children->push_back(context->position);
        unmakeLastMove(context.get());
      }
    };
    for (const auto& fen : readTestFens("perft.epd")) {
      const Position root = positionFrom(fen.c_str());
      result.push_back(root);
      std::vector<Position> children;
      expand(root, &children);
      for (const Position& child : children) {
        result.push_back(child);
        std::vector<Position> grandchildren;
        expand(child, &grandchildren);
        // Every fourth grandchild, and every one in check.
        for (std::size_t i = 0; i < grandchildren.size(); i++) {
          // The positions in check are all kept because HashMoveFirstButNotPreset asks for more
          // than 50 of them; a plain every-fourth sample would thin them out.
          if (i % 4 == 0 || inCheck(grandchildren[i])) result.push_back(grandchildren[i]);
        }
      }
    }
    const auto fens = readTestFens("positions.epd");
    // Takes indices 0, 10, ... 2990, so at most 300 positions; a shorter file simply gives fewer.
    for (std::size_t i = 0; i < fens.size() && i < 3000; i += 10)
      result.push_back(positionFrom(fens[i].c_str()));
    return result;
  }();
  return positions;
}

// Works out the in-check flag from the position, so a position in check starts in PROGRAM_IN_CHECK
// and all others in the normal program. Tests that need their own history values call
// initMovePicker directly.
void initPicker(MovePicker* picker, Position* position, const Move* killers, Move hashMove) {
  initMovePicker(picker, position, killers, zeroHistory(), hashMove, inCheck(*position) ? 1 : 0);
}

constexpr Move NO_KILLERS[4] = {NO_MOVE, NO_MOVE, NO_MOVE, NO_MOVE};

// --- Tables -------------------------------------------------------------------

TEST(MoveGenerationTables, StageProgramsAndOrderingTables) {
  EXPECT_EQ(initializeMovegeneration(), 0);
  // A program is a run of codes in the one stageProgram table, from its entry index up to the end
  // code 1. The futility run 0, 2, 4, 8, 10, 6, 1 is the order seen in StageOrder below: killers
  // (4), checks (8), pushes to the seventh rank (10), bad captures (6).
  const std::vector<std::pair<int, std::vector<int>>> programs = {
      {PROGRAM_NORMAL, {0, 2, 4, 5, 6, 1}},       {PROGRAM_IN_CHECK, {0, 7, 1}},
      {PROGRAM_QUIESCENCE_CHECKS, {0, 2, 9, 1}},  {PROGRAM_QUIESCENCE, {0, 3, 1}},
      {PROGRAM_FUTILITY, {0, 2, 4, 8, 10, 6, 1}}, {PROGRAM_CAPTURES_AND_CHECKS, {0, 2, 8, 1}}};
  for (const auto& [entry, codes] : programs) {
    for (std::size_t i = 0; i < codes.size(); i++) EXPECT_EQ(stageProgram[entry + i], codes[i]) << entry;
  }
  const int ranks[][2] = {{KING, 6},   {QUEEN, 5}, {ROOK, 4},    {BISHOP, 3},
                          {KNIGHT, 2}, {PAWN, 1},  {NO_PIECE, 0}};
  for (const auto& [piece, rank] : ranks) {
    EXPECT_EQ(victimRank[piece], rank);
    // The low bit of a piece code is the colour, so setting it gives the other colour of the same
    // type, which must rank alike.
    EXPECT_EQ(victimRank[piece | 1], rank);
  }
  // The base is added to the capture value of the target square. A queen promotion lands far above
  // plain captures, and the under-promotions land below quiet moves, which start at -24000, even
  // with a queen captured: -27996 + 30 = -27966.
  EXPECT_EQ(promotionOrderBase[QUEEN], 4000);
  EXPECT_EQ(promotionOrderBase[ROOK], -27996);
  EXPECT_EQ(promotionOrderBase[BISHOP], -27997);
  EXPECT_EQ(promotionOrderBase[KNIGHT], -27998);
  EXPECT_EQ(promotionOrderBase[PAWN], 0);
  EXPECT_EQ(promotionOrderBase[KING], 0);

  const Position position = positionFrom("1r1q3k/2P5/8/8/8/8/8/K7 w - - 0 1");
  // The value is the promotion base plus six times the victim's rank: queen 6 * 5 = 30, so 4000 +
  // 30; rook 6 * 4 = 24; an empty square adds 0. Without a promotion the base is 0, which leaves
  // 30.
  EXPECT_EQ(getCaptureSortValue(position.board, D8, QUEEN), 4030);
  EXPECT_EQ(getCaptureSortValue(position.board, B8, KNIGHT), -27998 + 24);
  EXPECT_EQ(getCaptureSortValue(position.board, C8, ROOK), -27996);
  EXPECT_EQ(getCaptureSortValue(position.board, D8, 0), 30);
}

// --- List helpers ---------------------------------------------------------------

TEST(MovePickerLists, SortIsStableAndDescendingBySignedValue) {
  MovePicker picker{};
  const int values[] = {5, -3, 5, 7, -3, 32000, -28000, 0, 5, -24000};
  const int count = static_cast<int>(std::size(values));
  // The index goes into the origin square and the index plus 8 into the target, so each move shows
  // after the sort where it stood before.
  for (int i = 0; i < count; i++) picker.moves[i] = getPackedMoveWithValue(i, i + 8, 0, values[i]);
  picker.numberOfMoves = count;
  sortMoveList(&picker);
  // The three fives keep their order 0, 2, 8 and the two values of -3 their order 1, 4, which
  // shows a stable sort. An unsigned comparison would fail here: -3 in 16 bits reads as 65533 and
  // would come before 32000.
  const int expectedOrigins[] = {5, 3, 0, 2, 8, 7, 1, 4, 9, 6};
  for (int i = 0; i < count; i++) {
    EXPECT_EQ(getFromSquare(picker.moves[i]), expectedOrigins[i]) << i;
    EXPECT_EQ(getToSquare(picker.moves[i]), expectedOrigins[i] + 8) << i;
  }
}

TEST(MovePickerLists, ContainsAndRemoveCompareTheLowSixteenBits) {
  MovePicker picker{};
  const char* texts[] = {"e2e4", "g1f3", "e2e4", "e7e8q", "d2d4"};
  const int values[] = {10, -5, 7, 4000, 0};
  for (int i = 0; i < 5; i++) {
    picker.moves[i] = moveOf(texts[i]);
    setMoveValue(&picker.moves[i], values[i]);
  }
  picker.numberOfMoves = 5;

  // The probe has a value that no list entry has, so it can only be found if the comparison leaves
  // out the upper bits.
  Move probe = moveOf("e2e4");
  setMoveValue(&probe, -1234);
  EXPECT_EQ(listContainsMove(&picker, probe), 1);
  EXPECT_EQ(listContainsMove(&picker, moveOf("e7e8q")), 1);
  EXPECT_EQ(listContainsMove(&picker, moveOf("e7e8n")), 0);
  EXPECT_EQ(listContainsMove(&picker, moveOf("e2e3")), 0);

  removeMoveFromList(&picker, probe);  // the first e2-e4 only
  ASSERT_EQ(picker.numberOfMoves, 4);
  std::vector<Move> rest(picker.moves, picker.moves + 4);
  EXPECT_EQ(textsOf(rest), (std::vector<std::string>{"g1f3", "e2e4", "e7e8q", "d2d4"}));
  // The value 7 belongs to the second e2e4, so the first one, with 10, was removed and the rest
  // closed up without changing order.
  EXPECT_EQ(getSignedMoveValue(picker.moves[1]), 7);

  removeMoveFromList(&picker, moveOf("a2a3"));  // absent: nothing happens
  EXPECT_EQ(picker.numberOfMoves, 4);
  // At this point d2d4 is the last entry and g1f3 the first, so both ends of the list are tried.
  removeMoveFromList(&picker, moveOf("d2d4"));
  removeMoveFromList(&picker, moveOf("g1f3"));
  rest.assign(picker.moves, picker.moves + picker.numberOfMoves);
  EXPECT_EQ(textsOf(rest), (std::vector<std::string>{"e2e4", "e7e8q"}));
}

// --- Start position -------------------------------------------------------------

TEST(MoveGenerationStartPosition, CaptureStageRecordsTheOfficersThenTheKing) {
  // No capture exists in the start position, so both lists stay empty, yet generateCaptures still
  // notes the target squares of each officer and of the king. The officers run from the h-file to
  // the a-file with the king last.
  Position position = positionFrom(START_FEN);
  MovePicker picker;
  initPicker(&picker, &position, NO_KILLERS, NO_MOVE);
  generateCaptures(&picker);
  EXPECT_EQ(picker.numberOfMoves, 0);
  EXPECT_EQ(picker.numberOfBadMoves, 0);
  const int expected[] = {H1, G1, F1, D1, C1, B1, A1, E1};
  ASSERT_EQ(picker.numberOfPieceTargets, 8);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(picker.pieceTargets[i].square, expected[i]) << i;
    EXPECT_EQ(picker.pieceTargets[i].targets,
              getTargetSquares(expected[i], position.board[expected[i]], position.allPieces))
        << i;
  }
}

// With an all-zero history each quiet move has the value -24000, so the stable order shows the
// generator itself: officers before pawns, both from the h-file side, and the double step before
// the single one.
TEST(MovePickerStartPosition, QuietMovesComeInGenerationOrder) {
  Position position = positionFrom(START_FEN);
  MovePicker picker;
  initPicker(&picker, &position, NO_KILLERS, NO_MOVE);
  const auto handouts = drain(&picker);
  EXPECT_EQ(textsOf(handouts),
            (std::vector<std::string>{"g1h3", "g1f3", "b1c3", "b1a3", "h2h4", "h2h3", "g2g4",
                                      "g2g3", "f2f4", "f2f3", "e2e4", "e2e3", "d2d4", "d2d3",
                                      "c2c4", "c2c3", "b2b4", "b2b3", "a2a4", "a2a3"}));
  for (const Handout& h : handouts) {
    EXPECT_EQ(h.stageCode, STAGE_QUIET_MOVES);
    EXPECT_EQ(getSignedMoveValue(h.move), -24000);
  }
}

TEST(MovePickerStartPosition, HistoryOrdersTheQuietMoves) {
  Position position = positionFrom(START_FEN);
  std::vector<std::uint16_t> history(HISTORY_SIZE, 0);
  // A quiet move is worth -24000 plus its history entry: 100 gives -23900 and 50 gives -23950. The
  // tie between e2e4 and a2a4 falls to generation order, as does the rest of the list.
  history[getHistoryIndex(moveOf("g2g3"), &position)] = 100;
  history[getHistoryIndex(moveOf("e2e4"), &position)] = 50;
  history[getHistoryIndex(moveOf("a2a4"), &position)] = 50;
  MovePicker picker;
  initMovePicker(&picker, &position, NO_KILLERS, history.data(), NO_MOVE, 0);
  const auto handouts = drain(&picker);
  ASSERT_EQ(handouts.size(), 20u);
  const auto texts = textsOf(handouts);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 5),
            (std::vector<std::string>{"g2g3", "e2e4", "a2a4", "g1h3", "g1f3"}));
  EXPECT_EQ(getSignedMoveValue(handouts[0].move), -23900);
  EXPECT_EQ(getSignedMoveValue(handouts[1].move), -23950);
  EXPECT_EQ(getSignedMoveValue(handouts[3].move), -24000);
}

// --- Hash move and killers --------------------------------------------------------

TEST(MovePickerHashMove, PresetFirstAndNeverRepeated) {
  const char* fen = "1r1q3k/2P4p/8/8/8/3p4/4P3/R3K2R w KQ - 0 1";
  // The moves cover quiet and capturing promotions, a pawn capture, a double step, both castlings,
  // and rook moves with and without a capture. Each kind has to be left out again where it would
  // be generated.
  const char* hashMoves[] = {"c7c8q", "c7c8r", "c7b8n", "c7d8q", "c7d8b", "e2d3",
                             "e2e4",  "e1g1",  "e1c1",  "a1a8",  "h1h7",  "a1d1"};
  for (const char* text : hashMoves) {
    Position position = positionFrom(fen);
    const Move hash = moveOf(text);
    ASSERT_EQ(moveIsPseudoLegal(&position, hash), 1) << text;
    MovePicker picker;
    initPicker(&picker, &position, NO_KILLERS, hash);
    // Outside check the hash move is already in the list when the picker is set up, and the preset
    // stage hands it out before anything is generated. In check it is not; see
    // HashMoveFirstButNotPreset.
    EXPECT_EQ(picker.numberOfMoves, 1);
    const auto handouts = drain(&picker);
    ASSERT_FALSE(handouts.empty());
    EXPECT_EQ(handouts[0].move, hash) << text;
    EXPECT_EQ(handouts[0].stageCode, STAGE_PRESET);
    std::multiset<Move> seen;
    // The value bits are masked off, because a repeat from another stage would carry another value
    // and pass as a different move.
    for (const Handout& h : handouts) seen.insert(h.move & 0xffffu);
    EXPECT_EQ(seen.count(hash), 1u) << text;
    for (const Move move : seen) EXPECT_EQ(seen.count(move), 1u) << text << " " << textOf(move);
    // As each move was seen once, an equal count means that suppressing the hash move has not
    // dropped another move.
    EXPECT_EQ(seen.size(), pseudoLegalMovesOf(position).size()) << text;
  }
}

TEST(MoveGenerationHashMove, PromotionHashMoveIsInNeitherList) {
  for (const char* text : {"c7c8q", "c7c8r", "c7b8b", "c7d8n", "c7d8q"}) {
    Position position = positionFrom("1r1q3k/2P5/8/8/8/8/8/K7 w - - 0 1");
    MovePicker picker;
    initPicker(&picker, &position, NO_KILLERS, moveOf(text));
    generateCaptures(&picker);
    // The pawn has three targets, b8, c8 and d8, with four pieces each: 12 promotions less the
    // hash move. Queen promotions go to moves and the others to badMoves, so the hash moves chosen
    // here test both lists.
    EXPECT_EQ(picker.numberOfMoves + picker.numberOfBadMoves, 11) << text;
    for (int i = 0; i < picker.numberOfMoves; i++) EXPECT_FALSE(movesAreEqual(picker.moves[i], moveOf(text)));
    for (int i = 0; i < picker.numberOfBadMoves; i++)
      EXPECT_FALSE(movesAreEqual(picker.badMoves[i], moveOf(text)));
  }
}

TEST(MoveGenerationPromotions, QueensSortedUnderPromotionsDeferred) {
  Position position = positionFrom("1r1q3k/2P5/8/8/8/8/8/K7 w - - 0 1");
  MovePicker picker;
  initPicker(&picker, &position, NO_KILLERS, NO_MOVE);
  generateCaptures(&picker);
  std::vector<Move> moves(picker.moves, picker.moves + picker.numberOfMoves);
  std::vector<Move> bad(picker.badMoves, picker.badMoves + picker.numberOfBadMoves);
  EXPECT_EQ(textsOf(moves), (std::vector<std::string>{"c7d8q", "c7b8q", "c7c8q"}));
  EXPECT_EQ(getSignedMoveValue(moves[0]), 4030);
  EXPECT_EQ(getSignedMoveValue(moves[1]), 4024);
  EXPECT_EQ(getSignedMoveValue(moves[2]), 4000);
  // Targets highest first: d8, c8, b8; rook, bishop, knight each.
  EXPECT_EQ(textsOf(bad), (std::vector<std::string>{"c7d8r", "c7d8b", "c7d8n", "c7c8r", "c7c8b", "c7c8n",
                                                    "c7b8r", "c7b8b", "c7b8n"}));
  // The deferred list is kept in generation order, not sorted: c7c8r with -27996 stands before
  // c7b8r with -27996 + 24 = -27972.
  EXPECT_EQ(getSignedMoveValue(bad[0]), -27996 + 30);
  EXPECT_EQ(getSignedMoveValue(bad[5]), -27998);
  EXPECT_EQ(getSignedMoveValue(bad[7]), -27997 + 24);
}

TEST(MovePickerKillers, QualificationAndOrder) {
  // Black has just played d7-d5; the knight on h3 can be taken.
  const char* fen = "4k3/8/8/3pP3/8/7n/8/R3K1N1 w - d6 0 1";
  const Position reference = positionFrom(fen);
  const Move nf3 = killerOf(reference, "g1f3"), ra5 = killerOf(reference, "a1a5");
  const Move ke2 = killerOf(reference, "e1e2"), kd2 = killerOf(reference, "e1d2");
  const Move nxh3 = killerOf(reference, "g1h3");       // now a capture
  const Move epCapture = killerOf(reference, "e5d6");  // pawn to the en-passant square
  // The piece code above the move bits must match the piece on the origin square. A rook stands on
  // a1, so a killer recorded for a queen no longer counts; for noSuchMove the square b1 is empty.
  const Move wrongPiece = (static_cast<Move>(WHITE_QUEEN) << 16) | moveOf("a1a5");  // recorded for a queen
  const Move noSuchMove = (static_cast<Move>(WHITE_ROOK) << 16) | moveOf("b1b3");
  struct Case {
    Move slots[4];
    Move hash;
    std::vector<std::pair<std::string, int>> expected;
  };
  // The value tells the slot: 4 and 3 for the first pair, 2 and 1 for the second. The second pair
  // is tried only if neither killer of the first qualifies: with nxh3 now a capture and ra5 valid,
  // only a1a5 comes, with 3; if ra5 is also the hash move, ke2 and kd2 come with 2 and 1.
  // Captures, en-passant captures and the hash move never qualify.
  const Case cases[] = {
      {{nf3, ra5, ke2, kd2}, NO_MOVE, {{"g1f3", 4}, {"a1a5", 3}}},
      {{nxh3, ra5, ke2, kd2}, NO_MOVE, {{"a1a5", 3}}},
      {{ra5, nxh3, ke2, kd2}, NO_MOVE, {{"a1a5", 4}}},
      {{nf3, ra5, ke2, kd2}, moveOf("g1f3"), {{"a1a5", 3}}},
      {{wrongPiece, epCapture, ke2, kd2}, NO_MOVE, {{"e1e2", 2}, {"e1d2", 1}}},
      {{nxh3, noSuchMove, NO_MOVE, kd2}, NO_MOVE, {{"e1d2", 1}}},
      {{nf3, ra5, ke2, kd2}, moveOf("a1a5"), {{"g1f3", 4}}},
      {{nxh3, ra5, ke2, kd2}, moveOf("a1a5"), {{"e1e2", 2}, {"e1d2", 1}}},
      {{NO_MOVE, NO_MOVE, NO_MOVE, NO_MOVE}, NO_MOVE, {}},
  };
  for (const Case& c : cases) {
    Position position = positionFrom(fen);
    MovePicker picker;
    initPicker(&picker, &position, c.slots, c.hash);
    const auto handouts = drain(&picker);
    std::vector<std::pair<std::string, int>> killers;
    for (const Handout& h : handouts) {
      if (h.stageCode == STAGE_KILLERS) killers.emplace_back(textOf(h.move), getSignedMoveValue(h.move));
    }
    EXPECT_EQ(killers, c.expected) << textOf(c.slots[0]) << " " << textOf(c.slots[1]) << " hash "
                                   << textOf(c.hash);
    // Every pseudo-legal move still comes exactly once.
    std::multiset<Move> seen;
    for (const Handout& h : handouts) seen.insert(h.move & 0xffffu);
    for (const Move move : seen) EXPECT_EQ(seen.count(move), 1u) << textOf(move);
    // A killer that was handed out must not come again among the quiet moves, and one that was
    // refused must still come from its own stage, so the count has to match brute force in each
    // case.
    EXPECT_EQ(seen.size(), pseudoLegalMovesOf(position).size());
  }
}

// --- Captures ---------------------------------------------------------------------

TEST(MovePickerCaptures, OrderedByVictimThenAttacker) {
  Position position = positionFrom("7k/5B2/8/1r1q4/p1P1P3/2N5/8/3Q2K1 w - - 0 1");
  MovePicker picker;
  initPicker(&picker, &position, NO_KILLERS, NO_MOVE);
  const auto handouts = drain(&picker);
  const auto captures = movesOf(handouts, STAGE_CAPTURES);
  EXPECT_EQ(textsOf(captures), (std::vector<std::string>{"e4d5", "c4d5", "c3d5", "f7d5", "d1d5", "c4b5",
                                                         "c3b5", "c3a4", "d1a4"}));
  // A capture is worth six times the victim's rank less the attacker's rank: pawn takes queen is 6
  // * 5 - 1 = 29, queen takes queen 30 - 5 = 25 and queen takes pawn 6 - 5 = 1. The victim thus
  // decides first and the cheaper attacker second; the two pawn captures on d5 tie and keep
  // generation order.
  const int values[] = {29, 29, 28, 27, 25, 23, 22, 4, 1};
  for (std::size_t i = 0; i < captures.size() && i < 9; i++)
    EXPECT_EQ(getSignedMoveValue(captures[i]), values[i]);
  EXPECT_TRUE(movesOf(handouts, STAGE_BAD_CAPTURES).empty());
}

TEST(MoveGenerationCaptures, EnPassantValuedMinusOne) {
  Position position = positionFrom("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  MovePicker picker;
  initPicker(&picker, &position, NO_KILLERS, NO_MOVE);
  generateCaptures(&picker);
  ASSERT_EQ(picker.numberOfMoves, 1);
  EXPECT_EQ(textOf(picker.moves[0]), "e5d6");
  // The target square of an en-passant capture is empty, so the victim counts 0 and only the
  // pawn's own rank 1 is taken off.
  EXPECT_EQ(getSignedMoveValue(picker.moves[0]), -1);
}

TEST(MovePickerCaptures, LosingCaptureDeferredOrDropped) {
  // The queen takes a pawn defended by a pawn.
  const char* fen = "4k3/8/4p3/3p4/8/8/8/3Q2K1 w - - 0 1";
  {
    Position position = positionFrom(fen);
    MovePicker picker;
    initPicker(&picker, &position, NO_KILLERS, NO_MOVE);
    const auto handouts = drain(&picker);
    ASSERT_FALSE(handouts.empty());
    EXPECT_EQ(textOf(handouts.back().move), "d1d5");
    // The losing capture is put off to the bad-capture stage, the last one before the end of the
    // normal program, so it comes after all quiet moves.
    EXPECT_EQ(handouts.back().stageCode, STAGE_BAD_CAPTURES);
    EXPECT_EQ(movesOf(handouts, STAGE_BAD_CAPTURES).size(), 1u);
    EXPECT_TRUE(movesOf(handouts, STAGE_CAPTURES).empty());
  }
  // Kind 0 passes -1 for the captures-only quiescence program, kind 1 passes 0 for the one with
  // checks, and kind 2 is captures and checks. None of them may hand out the losing capture. Kind
  // 0 ends up empty, as d1d5 is the only capture and checks such as d1h5 are not part of that
  // program.
  for (const int kind : {0, 1, 2}) {
    Position position = positionFrom(fen);
    MovePicker picker;
    if (kind == 2) {
      initCapturesAndChecksPicker(&picker, &position, zeroHistory());
    } else {
      initQuiescenceMovePicker(&picker, &position, NO_KILLERS, zeroHistory(), kind == 0 ? -1 : 0, 0);
    }
    const auto handouts = drain(&picker);
    for (const Handout& h : handouts) EXPECT_NE(textOf(h.move), "d1d5") << kind;
    if (kind == 0) {
      EXPECT_TRUE(handouts.empty());
    }
  }
}

// A checking capture by a knight at the capture stage and again at the check
// stage with the own-pieces filter; when deferred, in the check stage and
// the bad-capture stage.
TEST(MovePickerCaptures, CheckingCaptureUnderTheCheckPrograms) {
  struct Case {
    const char* fen;
    int program;  // 0 futility, 1 captures and checks, 2 quiescence with checks
    std::vector<int> stages;
  };
  const char* good = "4k3/8/3p4/8/4N3/8/8/6K1 w - - 0 1";
  const char* defended = "4k3/2p5/3p4/8/4N3/8/8/6K1 w - - 0 1";
  // The check stage does not know what the capture stage has handed out, so in the futility and
  // captures-and-checks programs e4d6 may come twice; the promise of each move exactly once holds
  // for the normal and in-check programs. With the pawn on c7 guarding d6 the capture loses, yet
  // the check stage still gives it. The quiescence check stage leaves captures out altogether.
  const Case cases[] = {
      {good, 0, {STAGE_CAPTURES, STAGE_CHECKS}},
      {good, 1, {STAGE_CAPTURES, STAGE_CHECKS}},
      {good, 2, {STAGE_CAPTURES}},
      {defended, 0, {STAGE_CHECKS, STAGE_BAD_CAPTURES}},
      {defended, 1, {STAGE_CHECKS}},
      {defended, 2, {}},
  };
  for (const Case& c : cases) {
    Position position = positionFrom(c.fen);
    MovePicker picker;
    if (c.program == 0) {
      initFutilityMovePicker(&picker, &position, NO_KILLERS, zeroHistory(), NO_MOVE, 0);
    } else if (c.program == 1) {
      initCapturesAndChecksPicker(&picker, &position, zeroHistory());
    } else {
      initQuiescenceMovePicker(&picker, &position, NO_KILLERS, zeroHistory(), 0, 0);
    }
    std::vector<int> stages;
    for (const Handout& h : drain(&picker)) {
      if (textOf(h.move) == "e4d6") stages.push_back(h.stageCode);
    }
    EXPECT_EQ(stages, c.stages) << c.fen << " program " << c.program;
  }
}

TEST(MovePickerChecks, LosingQuietCheckDroppedInQuiescence) {
  const char* fen = "4k3/2p5/8/8/4N3/8/8/6K1 w - - 0 1";
  Position position = positionFrom(fen);
  MovePicker picker;
  initQuiescenceMovePicker(&picker, &position, NO_KILLERS, zeroHistory(), 0, 0);
  // On d6 the knight would be taken by the c7 pawn, so the quiescence program drops that check.
  // The captures-and-checks program below does no such weighing and keeps both.
  EXPECT_EQ(textsOf(drain(&picker)), (std::vector<std::string>{"e4f6"}));

  initCapturesAndChecksPicker(&picker, &position, zeroHistory());
  EXPECT_EQ(textsOf(drain(&picker)), (std::vector<std::string>{"e4f6", "e4d6"}));
}

TEST(MovePickerFutility, StageOrder) {
  Position position = positionFrom("4k3/8/P3p3/3p4/8/8/8/1N1Q2K1 w - - 0 1");
  const Move killers[4] = {killerOf(position, "b1c3"), NO_MOVE, NO_MOVE, NO_MOVE};
  MovePicker picker;
  initFutilityMovePicker(&picker, &position, killers, zeroHistory(), NO_MOVE, 0);
  const auto handouts = drain(&picker);
  // The only capture, d1d5, loses, so the capture stage gives nothing and the killer comes first.
  // The other quiet moves, such as b1d2, are missing because this program has no quiet stage.
  EXPECT_EQ(textsOf(handouts), (std::vector<std::string>{"b1c3", "d1h5", "d1a4", "a6a7", "d1d5"}));
  std::vector<int> stages;
  for (const Handout& h : handouts) stages.push_back(h.stageCode);
  EXPECT_EQ(stages, (std::vector<int>{STAGE_KILLERS, STAGE_CHECKS, STAGE_CHECKS, STAGE_PUSHES_TO_SEVENTH,
                                      STAGE_BAD_CAPTURES}));
}

TEST(MovePickerFutility, PushesToTheSeventhRank) {
  struct Case {
    const char* fen;
    const char* hash;
    std::vector<std::string> checks;
    std::vector<std::string> pushes;
  };
  // The pushes e6e7 and g6g7 also check the king on f8, so both stages hand them out, while c6c7
  // is blocked. A hash move is left out of both stages. For Black the seventh rank is its own,
  // White's second: only e3e2 is free.
  const Case cases[] = {
      {"5k2/2p5/1PP1P1P1/8/8/8/8/6K1 w - - 0 1", nullptr, {"g6g7", "e6e7"}, {"g6g7", "e6e7", "b6b7"}},
      {"5k2/2p5/1PP1P1P1/8/8/8/8/6K1 w - - 0 1", "e6e7", {"g6g7"}, {"g6g7", "b6b7"}},
      {"6k1/8/8/8/8/1p1pp3/1P1P1P2/3K4 b - - 0 1", nullptr, {"e3e2"}, {"e3e2"}},
  };
  for (const Case& c : cases) {
    Position position = positionFrom(c.fen);
    MovePicker picker;
    initFutilityMovePicker(&picker, &position, NO_KILLERS, zeroHistory(),
                           c.hash != nullptr ? moveOf(c.hash) : NO_MOVE, 0);
    const auto handouts = drain(&picker);
    EXPECT_EQ(textsOf(handouts, STAGE_PUSHES_TO_SEVENTH), c.pushes) << c.fen;
    EXPECT_EQ(textsOf(handouts, STAGE_CHECKS), c.checks) << c.fen;
    for (const Move move : movesOf(handouts, STAGE_PUSHES_TO_SEVENTH))
      EXPECT_EQ(getSignedMoveValue(move), -24000);
  }
}

TEST(MoveGenerationChecks, DirectDiscoveredAndCastlingChecks) {
  struct Case {
    const char* fen;
    int ownPiecesFilter;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", 1, {"h1h8", "h1f1", "e1g1"}},
      {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", 1, {"a1a8", "a1d1", "e1c1"}},
      {"6k1/8/8/8/8/8/8/4K2R w K - 0 1", 1, {"h1h8", "h1g1"}},
      {"r3k3/8/8/8/8/8/8/3K4 b q - 0 1", 1, {"a8d8", "a8a1", "e8c8"}},
      // The knight in front of its rook checks wherever it goes.
      {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1",
       1,
       {"e4f6", "e4d6", "e4g5", "e4c5", "e4g3", "e4c3", "e4f2", "e4d2"}},
      // A pawn push off the bishop's diagonal; a push along the rook's file
      // uncovers nothing.
      {"7k/8/8/4P3/3B4/8/8/K7 w - - 0 1", 1, {"e5e6"}},
      {"7k/8/8/8/8/7P/8/K6R w - - 0 1", 1, {}},
      // Captures that check are filtered out by the empty-squares filter.
      {"4k3/8/3p4/8/4N3/8/8/6K1 w - - 0 1", 1, {"e4f6", "e4d6"}},
      {"4k3/8/3p4/8/4N3/8/8/6K1 w - - 0 1", 0, {"e4f6"}},
  };
  for (const Case& c : cases) {
    Position position = positionFrom(c.fen);
    MovePicker picker;
    initCapturesAndChecksPicker(&picker, &position, zeroHistory());
    // The captures are generated first, as in the stage programs. generateChecks then starts the
    // move list afresh: with filter 0 the capture e4d6, found just before, is no longer listed.
    // Filter 1 shuts out only own pieces, so checking captures stay in.
    generateCaptures(&picker);
    generateChecks(&picker, c.ownPiecesFilter);
    std::vector<Move> moves(picker.moves, picker.moves + picker.numberOfMoves);
    EXPECT_EQ(textsOf(moves), c.expected) << c.fen;
    for (const Move move : moves)
      EXPECT_EQ(moveGivesCheck(&position, move), 1) << c.fen << " " << textOf(move);
  }
}

// --- Evasions ---------------------------------------------------------------------

TEST(MoveGenerationEvasions, ValuesAndOrder) {
  struct Case {
    const char* fen;
    std::vector<std::pair<std::string, int>> expected;
  };
  // Captures and promotions have the same values as outside check, and king steps get -24000. A
  // move that loses the piece starts from -28000: a4e4 gives -28000 - 5 for the queen, d1d3 gives
  // -28000 + (6 * 2 - 5) = -27993, and a losing queen promotion is a flat -28000. The en-passant
  // capture of the checker gets 112 here, against -1 in the normal program.
  const Case cases[] = {
      // A capture of the rook, king steps, and a block that loses the queen.
      {"4r1k1/8/8/8/Q7/8/3P4/4K3 w - - 0 1",
       {{"a4e8", 19}, {"e1f2", -24000}, {"e1f1", -24000}, {"e1d1", -24000}, {"a4e4", -28005}}},
      // Block by promotion on a defended square: the queen promotion loses.
      {"K6r/2P5/8/8/8/8/8/7k w - - 0 1",
       {{"a8b7", -24000},
        {"a8a7", -24000},
        {"c7c8r", -27996},
        {"c7c8b", -27997},
        {"c7c8n", -27998},
        {"c7c8q", -28000}}},
      // The pawn takes the checking knight at once; the queen would lose.
      {"4k3/8/8/8/2p5/3n4/4P3/3QK3 w - - 0 1",
       {{"e2d3", 11}, {"e1d2", -24000}, {"e1f1", -24000}, {"d1d3", -27993}}},
      // The pawn that has just checked is taken en passant, or by the king.
      {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
       {{"e4d3", 112},
        {"c5d4", 0},
        {"c5d6", -24000},
        {"c5c6", -24000},
        {"c5b6", -24000},
        {"c5d5", -24000},
        {"c5b5", -24000},
        {"c5c4", -24000},
        {"c5b4", -24000}}},
      // Promotion captures of the checker.
      {"2r1K3/1P6/8/8/8/8/8/7k w - - 0 1",
       {{"b7c8q", 4024},
        {"e8f7", -24000},
        {"e8e7", -24000},
        {"e8d7", -24000},
        {"b7c8r", -27972},
        {"b7c8b", -27973},
        {"b7c8n", -27974}}},
      // Double check: king moves only.
      {"3rkb2/8/3N4/8/8/8/8/4R1K1 b - - 0 1", {{"e8d7", -24000}}},
      // The king may not step back along the rook's rank.
      {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", {{"e1f2", -24000}, {"e1e2", -24000}, {"e1d2", -24000}}},
      // Pawn blocks by a single and a double step.
      // (c2-c3 is covered by b2; b2-b4 loses the pawn).
      {"4k3/8/8/b7/8/8/1PP5/4K3 w - - 0 1",
       {{"e1f2", -24000},
        {"e1e2", -24000},
        {"e1f1", -24000},
        {"e1d1", -24000},
        {"c2c3", -24000},
        {"b2b4", -28001}}},
  };
  for (const Case& c : cases) {
    Position position = positionFrom(c.fen);
    ASSERT_TRUE(inCheck(position)) << c.fen;
    MovePicker picker;
    initPicker(&picker, &position, NO_KILLERS, NO_MOVE);
    // The stage is still the entry index of the program, as nothing has been fetched yet; the
    // in-check flag passed by initPicker chose it.
    EXPECT_EQ(picker.stage, PROGRAM_IN_CHECK);
    std::vector<std::pair<std::string, int>> evasions;
    for (const Handout& h : drain(&picker)) {
      EXPECT_EQ(h.stageCode, STAGE_EVASIONS);
      evasions.emplace_back(textOf(h.move), getSignedMoveValue(h.move));
    }
    EXPECT_EQ(evasions, c.expected) << c.fen;
  }
}

TEST(MovePickerEvasions, HashMoveFirstButNotPreset) {
  int positionsInCheck = 0;
  for (const Position& reference : completenessPositions()) {
    if (!inCheck(reference)) continue;
    Position position = reference;
    MovePicker picker;
    initPicker(&picker, &position, NO_KILLERS, NO_MOVE);
    const auto natural = movesOf(drain(&picker));
    // The pool must hold no position in check for which the picker has nothing to give, such as
    // the mate in NoMoveIsSticky; the test would stop here.
    ASSERT_FALSE(natural.empty());
    positionsInCheck++;
    // The last move of the natural order is taken as the hash move, so bringing it to the front
    // really changes the order. The other moves must then just shift back by one place.
    const Move hash = natural.back() & 0xffffu;
    initPicker(&picker, &position, NO_KILLERS, hash);
    EXPECT_EQ(picker.numberOfMoves, 0);
    EXPECT_EQ(picker.stage, PROGRAM_IN_CHECK);
    const auto ranked = movesOf(drain(&picker));
    ASSERT_EQ(ranked.size(), natural.size());
    EXPECT_TRUE(movesAreEqual(ranked[0], hash));
    // The hash move is lifted to 32000, above all other evasions. A single evasion needs no
    // ranking and keeps its own value.
    EXPECT_EQ(getSignedMoveValue(ranked[0]), natural.size() > 1 ? 32000 : getSignedMoveValue(natural.back()));
    for (std::size_t i = 1; i < ranked.size(); i++) EXPECT_EQ(ranked[i], natural[i - 1]);
  }
  EXPECT_GT(positionsInCheck, 50);

  // A hash move that does not answer the check changes nothing.
  Position position = positionFrom("4k3/8/8/8/8/8/P7/r3K3 w - - 0 1");
  MovePicker picker;
  // The push a2a3 is pseudo-legal but leaves the check from a1 standing, so it must neither join
  // the list nor alter a value.
  initPicker(&picker, &position, NO_KILLERS, NO_MOVE);
  const auto natural = movesOf(drain(&picker));
  initPicker(&picker, &position, NO_KILLERS, moveOf("a2a3"));
  EXPECT_EQ(movesOf(drain(&picker)), natural);
}

// --- Blocking pieces ----------------------------------------------------------

// Brute force: pieces of the colour with a pseudo-legal non-capturing step
// (no castling, no pawn capture) onto the empty square.
Bitboard blockersByBruteForce(const Position& reference, int square, int color) {
  Position position = reference;
  // moveIsPseudoLegal judges moves of the side to move, but the question is also asked for the
  // other colour, so the copy is given the turn.
  position.activeColor = color;
  Bitboard result = 0;
  for (int from = 0; from < 64; from++) {
    const int piece = position.board[from];
    if (piece == NO_PIECE || pieceColor(piece) != color) continue;
    // A distance other than 1 would be castling. One-square king steps do count, so
    // getBlockingPieces is expected to include the king as well.
    if (pieceType(piece) == KING && distance[from][square] != 1) continue;
    // A pawn that changes file captures, which includes en passant, where the target square is
    // empty too.
    if (pieceType(piece) == PAWN && file(from) != file(square)) continue;
    const int lastRank = color == WHITE ? 7 : 0;
    // A pawn reaching the last rank needs a promotion piece to be pseudo-legal; the queen stands
    // for all four, since only the origin square matters here.
    const int newPiece = pieceType(piece) == PAWN && rank(square) == lastRank ? QUEEN : 0;
    if (moveIsPseudoLegal(&position, getPackedMove(from, square, newPiece)) != 0) result |= squareBit[from];
  }
  return result;
}

TEST(MoveGenerationBlockers, MatchBruteForceOnEveryEmptySquare) {
  // A copy, because positions are added below and the shared pool must stay as it is for the other
  // tests.
  std::vector<Position> positions = completenessPositions();
  // Pawns next to the edge ranks, where a push origin would fall off the board.
  for (const char* fen : {"7k/P6P/8/8/8/8/p6p/K7 w - - 0 1", "k7/1p6/8/pP6/Pp6/8/1P6/7K w - - 0 1",
                          "4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1"}) {
    positions.push_back(positionFrom(fen));
  }
  for (const Position& position : positions) {
    for (int square = 0; square < 64; square++) {
      if (position.board[square] != NO_PIECE) continue;
      for (const int color : {WHITE, BLACK}) {
        ASSERT_EQ(getBlockingPieces(&position, square, color), blockersByBruteForce(position, square, color))
            << square << " " << color;
      }
    }
  }
}

TEST(MoveGenerationBlockers, PawnPushOrigins) {
  struct Case {
    const char* fen;
    const char* square;
    int color;
    std::vector<const char*> pawns;
  };
  // A pawn reaches the square from directly behind it, or by a double step from its home rank over
  // an empty square. For e4 that is e2 while e3 is empty, e3 alone if a white pawn stands there,
  // and nothing if a black pawn does.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e3", WHITE, {"e2"}},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e4", WHITE, {"e2"}},
      {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", "e4", WHITE, {"e3"}},
      {"4k3/8/8/8/8/4p3/4P3/6K1 w - - 0 1", "e4", WHITE, {}},
      {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", "e5", BLACK, {"e7"}},
      {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", "e6", BLACK, {"e7"}},
      {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", "e4", BLACK, {}},
      // Squares no pawn of the colour can push to.
      {"4k3/8/8/8/8/8/P6P/4K3 w - - 0 1", "a1", WHITE, {}},
      {"4k3/8/8/8/8/8/P6P/4K3 w - - 0 1", "h1", WHITE, {}},
      {"4k3/p6p/8/8/8/8/8/4K3 b - - 0 1", "a8", BLACK, {}},
      {"4k3/p6p/8/8/8/8/8/4K3 b - - 0 1", "h8", BLACK, {}},
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    Bitboard expected = 0;
    for (const char* s : c.pawns) expected |= squareBit[squareOf(s)];
    const Bitboard pawns = position.piecesOfType[PAWN + c.color];
    // Only pawns are compared; other pieces that could step onto the square are masked out.
    EXPECT_EQ(getBlockingPieces(&position, squareOf(c.square), c.color) & pawns, expected)
        << c.fen << " " << c.square;
  }
}

// --- Whole programs -----------------------------------------------------------

TEST(MovePickerEnd, NoMoveIsSticky) {
  Position position = positionFrom("4k3/8/P3p3/3p4/8/8/8/1N1Q2K1 w - - 0 1");
  for (const int kind : {0, 1, 2, 3, 4}) {
    MovePicker picker;
    switch (kind) {
      case 0: initMovePicker(&picker, &position, NO_KILLERS, zeroHistory(), moveOf("d1d5"), 0); break;
      case 1: initFutilityMovePicker(&picker, &position, NO_KILLERS, zeroHistory(), NO_MOVE, 0); break;
      case 2: initQuiescenceMovePicker(&picker, &position, NO_KILLERS, zeroHistory(), 0, 0); break;
      case 3: initQuiescenceMovePicker(&picker, &position, NO_KILLERS, zeroHistory(), -1, 0); break;
      default: initCapturesAndChecksPicker(&picker, &position, zeroHistory()); break;
    }
    drain(&picker);
    // Further calls must leave the stage on the end code. The programs lie in one table, so a
    // stage that went on would read entries beyond the end of its own program.
    const int stage = picker.stage;
    EXPECT_EQ(stageProgram[stage], STAGE_END);
    for (int i = 0; i < 5; i++) EXPECT_EQ(getNextMove(&picker), NO_MOVE);
    EXPECT_EQ(picker.stage, stage);
  }
  // No legal move at all: mate.
  Position mate = positionFrom("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1");
  MovePicker picker;
  initPicker(&picker, &mate, NO_KILLERS, NO_MOVE);
  for (int i = 0; i < 3; i++) EXPECT_EQ(getNextMove(&picker), NO_MOVE);
}

// Each move the picker hands out, counted; checks that none comes twice,
// that each is pseudo-legal and that the legal ones are exactly the legal
// moves of the position.
void expectCompleteAndUnique(Position* position, const Move* killers, Move hash, const std::set<Move>& legal,
                             const std::string& where) {
  MovePicker picker;
  initPicker(&picker, position, killers, hash);
  std::map<Move, int> count;
  std::set<Move> legalHandedOut;
  for (const Handout& h : drain(&picker)) {
    const Move move = h.move & 0xffffu;
    count[move]++;
    EXPECT_EQ(count[move], 1) << where << " twice: " << textOf(move);
    EXPECT_EQ(moveIsPseudoLegal(position, move), 1) << where << " " << textOf(move);
    // The picker may hand out pseudo-legal moves that leave the own king in check, such as those
    // of a pinned piece, so only the legal ones are compared with the brute-force set.
    if (moveIsLegal(position, move) != 0) legalHandedOut.insert(move);
  }
  EXPECT_EQ(legalHandedOut, legal) << where;
  // In check, a hash move that does not answer the check is rightly left out, so its presence is
  // asked for only outside check. A missing move reads as 0 from the map and fails.
  if (hash != NO_MOVE && !inCheck(*position)) {
    EXPECT_EQ(count[hash], 1) << where;
  }
}

TEST(MovePickerCompleteness, EveryLegalMoveExactlyOnce) {
  const auto& positions = completenessPositions();
  // Guards against a pass on an empty or shortened pool, for which the loop below would check
  // little or nothing.
  EXPECT_GT(positions.size(), 1000u);
  for (const Position& reference : positions) {
    Position position = reference;
    char fen[FEN_TEXT_SIZE];
    getFen(&position, fen);
    expectCompleteAndUnique(&position, NO_KILLERS, NO_MOVE, legalMovesOf(position), fen);
    // The picker and the legality tests get a non-const position, so it is compared with the
    // reference afterwards: neither board, occupancy, en-passant square nor hash value may have
    // changed.
    ASSERT_EQ(std::memcmp(position.board, reference.board, sizeof(position.board)), 0) << fen;
    ASSERT_EQ(position.allPieces, reference.allPieces) << fen;
    ASSERT_EQ(position.enPassantSquare, reference.enPassantSquare) << fen;
    ASSERT_EQ(position.hashValue, reference.hashValue) << fen;
    // The helper uses EXPECT and returns normally after a failure; stopping here keeps one broken
    // rule from filling the log for each position that follows.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(MovePickerCompleteness, WithRandomHashMovesAndKillers) {
  // A fixed seed makes a failure repeatable with the same library; std::shuffle may order the
  // candidates differently in another one.
  std::mt19937 random(20240611u);
  for (const Position& reference : completenessPositions()) {
    Position position = reference;
    char fen[FEN_TEXT_SIZE];
    getFen(&position, fen);
    const std::set<Move> legal = legalMovesOf(position);
    const std::vector<Move> pseudoLegal = pseudoLegalMovesOf(position);
    // Without this, a mated or stalemated position could leave the list empty, and the random pick
    // below would divide by zero.
    if (pseudoLegal.empty()) continue;
    // Killer candidates: quiet moves that are not promotions, besides moves
    // that no longer qualify (captures, moves of another piece).
    std::vector<Move> candidates;
    for (const Move move : pseudoLegal) {
      candidates.push_back(getKillerValue(&position, move));
      // Quiet promotions are taken out again. Captures stay in on purpose: the picker has to
      // refuse them as killers and still give them once at their own stage.
      if (getNewPiece(move) != 0 && position.board[getToSquare(move)] == NO_PIECE) candidates.pop_back();
    }
    candidates.push_back((3u << 16) | pseudoLegal[0]);  // no piece has code 3
    candidates.push_back(NO_MOVE);
    for (int round = 0; round < 3; round++) {
      const Move hash = pseudoLegal[random() % pseudoLegal.size()];
      Move killers[4];
      std::shuffle(candidates.begin(), candidates.end(), random);
      for (int k = 0; k < 4; k++) killers[k] = candidates[k % candidates.size()];
      // With fewer than four candidates the index wraps round and would put one killer into two
      // slots, which could hand it out twice. There are at least two candidates, the two added
      // above, so the first two slots always differ.
      if (candidates.size() < 4) killers[2] = killers[3] = NO_MOVE;
      // A third of the rounds offer the hash move as a killer too.
      if (round == 1) killers[0] = getKillerValue(&position, hash);
      const std::string where = std::string(fen) + " hash " + textOf(hash) + " killers " +
                                textOf(killers[0]) + " " + textOf(killers[1]) + " " + textOf(killers[2]) +
                                " " + textOf(killers[3]);
      expectCompleteAndUnique(&position, killers, hash, legal, where);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Every move of the check stages gives check, and a quiet check by a piece
// that cannot uncover a line is never missing.
TEST(MoveGenerationChecks, SoundAndCompleteForDirectChecks) {
  int checksSeen = 0;
  for (const Position& reference : completenessPositions()) {
    if (inCheck(reference)) continue;
    Position position = reference;
    MovePicker picker;
    initCapturesAndChecksPicker(&picker, &position, zeroHistory());
    generateCaptures(&picker);
    // Filter 0 keeps to empty squares, so the result must hold no capture, as tested below.
    generateChecks(&picker, 0);
    std::set<Move> generated;
    for (int i = 0; i < picker.numberOfMoves; i++) {
      const Move move = picker.moves[i] & 0xffffu;
      EXPECT_EQ(moveGivesCheck(&position, move), 1) << textOf(move);
      EXPECT_EQ(position.board[getToSquare(move)], NO_PIECE);
      // The insertion reports false for a move already in the set, so this also shows that no
      // check is generated twice.
      EXPECT_TRUE(generated.insert(move).second);
      checksSeen++;
    }
    const int enemyKing = position.kingSquare[opponent(position.activeColor)];
    // The squares a queen on the enemy king's square would see include the first piece in each
    // direction. Only a piece standing there can uncover a line to the king by moving away, so
    // pieces elsewhere can give nothing but direct checks.
    const Bitboard lines = getQueenMoves(enemyKing, position.allPieces);
    for (const Move move : pseudoLegalMovesOf(position)) {
      const int from = getFromSquare(move), to = getToSquare(move);
      // Leaves out captures, promotions and pieces that might uncover a check; the completeness
      // claim covers only the direct quiet checks that remain.
      if (position.board[to] != NO_PIECE || getNewPiece(move) != 0 || (lines & squareBit[from]) != 0)
        continue;
      // En passant goes to an empty square and so passes the capture test above; the change of
      // file gives it away.
      if (pieceType(position.board[from]) == PAWN && file(from) != file(to)) continue;
      if (moveGivesCheck(&position, move) != 0) {
        EXPECT_EQ(generated.count(move), 1u) << textOf(move);
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
  // Shows that the loop has really met checks, since a generator that gave none would pass the
  // soundness part unnoticed.
  EXPECT_GT(checksSeen, 100);
}

}  // namespace
