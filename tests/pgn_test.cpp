// The PGN reader: SAN tokens in their positions, the tree built from move
// text (comments, NAGs, variations), tag values, and the games it refuses
// or halts on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/legality.h"
#include "games/gamerecord.h"
#include "games/pgn.h"
#include "testdata.h"

namespace {

// The first move of a move text read from the position, as "e2e4".
std::string firstMoveOf(const char* fen, const std::string& text) {
  const Position start = positionFrom(fen);
  // Starts as true so that the check below passes only when parseMoveText itself has cleared the
  // flag.
  bool failed = true;
  MoveNode* first = parseMoveText(text.c_str(), &start, &failed);
  EXPECT_FALSE(failed);
  // A null result becomes "", which then shows up as a plain mismatch with the expected move
  // instead of a null access.
  std::string move = first != nullptr ? moveText(getMoveOfNode(first)) : "";
  freeMoveNodes(first);
  return move;
}

// The main line with each move's comment: "e2e4 {best} e7e5".
std::string mainLineWithCommentsOf(const MoveNode* node) {
  std::string line;
  // Only next links are followed, so a variation hanging from a move by its alternative link never
  // appears in the result.
  for (; node != nullptr; node = node->next) {
    if (!line.empty()) line += ' ';
    line += moveText(getMoveOfNode(node));
    // The comment goes in verbatim, line ends included, so "{a\r\ncomment}" must come back with
    // both characters. A move without a comment adds no braces.
    if (node->comment != nullptr) line += std::string(" {") + node->comment + "}";
  }
  return line;
}

// The main line of a move text, "e2e4 e7e5 ...".
std::string mainLineOf(const MoveNode* node) {
  std::string line;
  for (; node != nullptr; node = node->next) {
    if (!line.empty()) line += ' ';
    line += moveText(getMoveOfNode(node));
  }
  return line;
}

// A game record read from a whole game text; freed by the caller.
GameRecord* readGame(const std::string& text, int* result) {
  GameRecord* game = newGameRecord();
  // The record is cleared before parsing, so a field still empty or null afterwards is one that
  // parseGame did not fill.
  clearGameRecord(game);
  *result = parseGame(text.c_str(), game);
  return game;
}

// One token read in one position. The side to move in the FEN decides whose move it is, and
// expected gives the origin and target squares plus a lower-case promotion letter.
struct SanCase {
  const char* what;
  const char* fen;
  const char* text;
  const char* expected;
};

// Where a hint is tested, the pieces on the board make it necessary. With queens on e4, h4 and h1,
// all three reach e1: the file h alone leaves h4 and h1, the rank 4 alone leaves e4 and h4, and
// only "Qh4e1" names one piece. In the two pinned-knight rows there is no hint at all, so legality
// has to choose.
const SanCase SAN_CASES[] = {
    {"pawn capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", "e4d5"},
    {"black pawn capture", "4k3/8/8/3p4/4P3/8/8/4K3 b - - 0 1", "dxe4", "d5e4"},
    {"en-passant capture", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6"},
    {"single push", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e3", "e2e3"},
    {"double push", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e4", "e2e4"},
    {"black double push", "4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", "e5", "e7e5"},
    {"promotion", "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q", "e7e8q"},
    {"capturing promotion", "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8=N", "e7d8n"},
    {"rook promotion", "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=R", "e7e8r"},
    {"bishop promotion", "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=B+", "e7e8b"},
    {"unknown promotion letter is a queen", "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=X", "e7e8q"},
    {"file hint", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nbd2", "b1d2"},
    {"other file hint", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nfd2", "f3d2"},
    {"rank hint", "k7/8/8/8/8/4R3/8/4RK2 w - - 0 1", "R1e2", "e1e2"},
    {"other rank hint", "k7/8/8/8/8/4R3/8/4RK2 w - - 0 1", "R3e2", "e3e2"},
    {"both hints, no search", "1k6/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", "Qh4e1", "h4e1"},
    {"capture sign ignored", "4k3/8/8/3p4/8/2N5/8/4K3 w - - 0 1", "Nxd5", "c3d5"},
    {"short castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", "e1g1"},
    {"long castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", "e1c1"},
    {"castling with check sign", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", "O-O+", "e1g1"},
    {"black short castling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", "e8g8"},
    {"black long castling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O#", "e8c8"},
    {"annotation suffix", START_FEN, "e4!?", "e2e4"},
    {"mate sign", START_FEN, "Nf3#", "g1f3"},
    // f3 is pinned on the f-file and is the higher square, tried first.
    {"pinned higher knight", "5r1k/8/8/8/8/1N3N2/8/5K2 w - - 0 1", "Nd2", "b3d2"},
    // b3 is pinned on the b-file; the higher f3 is legal at once.
    {"pinned lower knight", "1r5k/8/8/8/8/1N3N2/8/1K6 w - - 0 1", "Nd2", "f3d2"},
};

TEST(PgnReader, SanTokensGiveTheMoveWritten) {
  for (const SanCase& sanCase : SAN_CASES) {
    EXPECT_EQ(firstMoveOf(sanCase.fen, sanCase.text), sanCase.expected) << sanCase.what << ": " << sanCase.text;
  }
}

TEST(PgnReader, SanPieceLettersAreUpperCaseForBothColours) {
  // The table is indexed by piece code, and the codes from 4 to 15 come in pairs, one entry per
  // colour. The length is given because the slice is taken by count, not up to a terminator.
  const std::string letters(sanPieceLetter + 4, 12);
  EXPECT_EQ(letters, "KKRRNNBBPPQQ");
  EXPECT_EQ(sanPieceLetter[0], '\0');
  EXPECT_EQ(sanPieceLetter[3], '\0');
}

struct LineCase {
  const char* what;
  const char* text;
  // Written in the format of mainLineWithCommentsOf, so comments stand in braces after their move
  // while NAGs and variations leave no trace.
  const char* mainLine;
};

// Parentheses are treated by context: a '(' before the first move has nothing to replace and is
// skipped, a ')' with no open variation stops the reading, and inside braces both are plain
// comment text. Zeros count as castling in "0-0" and "0-0-0", but "1-0 0-1" must give no move.
const LineCase LINE_CASES[] = {
    {"numbers and result vanish", "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6"},
    {"black move numbers", "1. e4 1... e5 2. Nf3 2... Nc6 *", "e2e4 e7e5 g1f3 b8c6"},
    {"draw result", "1. d4 d5 1/2-1/2", "d2d4 d7d5"},
    {"castling written with zeros", "1. e4 e5 2. Nf3 Nf6 3. Bc4 Bc5 4. 0-0 0-0+ 5. d3",
     "e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1g1 e8g8 d2d3"},
    {"long castling written with zeros", "1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. 0-0-0!? 0-0-0",
     "d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8"},
    {"zeros of a result are no castling", "1. e4 e5 1-0 0-1", "e2e4 e7e5"},
    {"king move", "e4 e5 Ke2", "e2e4 e7e5 e1e2"},
    {"comment right after the move", "e4{best} e5", "e2e4 {best} e7e5"},
    {"tab between tokens", "1.\te4\te5\t2.\tNf3", "e2e4 e7e5 g1f3"},
    {"a stray ')' ends the main line", "1. e4 e5 ) 2. Nf3", "e2e4 e7e5"},
    {"a '(' before any move is ignored", "( 1. e4 e5", "e2e4 e7e5"},
    {"variation right after the move", "1. e4(1. d4) e5", "e2e4 e7e5"},
    {"windows line ends", "1. e4 e5\r\n2. Nf3 {a\r\ncomment} Nc6\r\n", "e2e4 e7e5 g1f3 {a\r\ncomment} b8c6"},
    {"comment braces hide moves", "1. e4 {2. d4 ( } e5", "e2e4 {2. d4 ( } e7e5"},
    {"semicolon and signs ignored", "1. e4! e5? 2. Nf3!! Nc6?? 3. Bb5+/- ;", "e2e4 e7e5 g1f3 b8c6 f1b5"},
};

TEST(PgnReader, MainLineOfMoveText) {
  const Position start = positionFrom(START_FEN);
  for (const LineCase& lineCase : LINE_CASES) {
    // Set to true again for each row, so a success left over from the row before cannot hide a
    // flag that was not written.
    bool failed = true;
    MoveNode* first = parseMoveText(lineCase.text, &start, &failed);
    EXPECT_FALSE(failed) << lineCase.what;
    EXPECT_EQ(mainLineWithCommentsOf(first), lineCase.mainLine) << lineCase.what;
    freeMoveNodes(first);
  }
}

TEST(PgnReader, CommentsAndNagsGoToTheirMove) {
  const Position start = positionFrom(START_FEN);
  bool failed = true;
  // The text has something at each place where it could go astray: a comment and a NAG before any
  // move, two comments on e4, two NAGs on e5, and a tab directly after "$2" that must end the NAG
  // without becoming part of it.
  MoveNode* first =
      parseMoveText("{before} $3 1. e4 {first} {best by test} e5 $1 $14 2. Nf3 $2\t{tab}", &start, &failed);
  // These are ASSERTs because the checks below go through the pointers; a failed ASSERT leaves the
  // test before a null one is used.
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  ASSERT_NE(first->next->next, nullptr);
  ASSERT_NE(first->comment, nullptr);
  EXPECT_STREQ(first->comment, "best by test");  // the later comment stays
  EXPECT_EQ(first->nag, nullptr);                 // the NAG before e4 is dropped
  EXPECT_EQ(first->next->comment, nullptr);
  ASSERT_NE(first->next->nag, nullptr);
  EXPECT_STREQ(first->next->nag, "$1 $14");
  ASSERT_NE(first->next->next->nag, nullptr);
  EXPECT_STREQ(first->next->next->nag, "$2");
  ASSERT_NE(first->next->next->comment, nullptr);
  EXPECT_STREQ(first->next->next->comment, "tab");
  freeMoveNodes(first);
}

TEST(PgnReader, ManyNagsOfOneMoveKeepTheirOrder) {
  const Position start = positionFrom(START_FEN);
  std::string text = "1. e4";
  std::string expected;
  // The numbers run from 0 to 255 and start over. The text begins " $0 $1$2 $3 $4$5", while
  // expected always has one blank between NAGs: "$0 $1 $2 $3 $4 $5". In the end one move carries a
  // string of 91,377 characters.
  for (int i = 0; i < 20000; i++) {
    const std::string nag = "$" + std::to_string(i % 256);
    // Every third one written without a blank before it.
    text += (i % 3 == 2 ? "" : " ") + nag;
    expected += (expected.empty() ? "" : " ") + nag;
  }
  // The NAG of the next move shows that the collected list ends with e4: e5 must get "$7" alone.
  text += " e5 $7";
  bool failed = true;
  MoveNode* first = parseMoveText(text.c_str(), &start, &failed);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->nag, nullptr);
  EXPECT_EQ(std::string(first->nag), expected);
  ASSERT_NE(first->next, nullptr);
  ASSERT_NE(first->next->nag, nullptr);
  EXPECT_STREQ(first->next->nag, "$7");
  freeMoveNodes(first);
}

TEST(PgnReader, VariationsHangAsAlternativesOfTheMoveTheyReplace) {
  const Position start = positionFrom(START_FEN);
  bool failed = true;
  // Tree built here: e4 has the alternatives d4 and then c4, in the order written. Inside the d4
  // line, Nf6 is the alternative of d5. In the main line f4 is the alternative of Nf3.
  MoveNode* e4 = parseMoveText("1. e4 (1. d4 d5 (1... Nf6 2. c4)) (1. c4) e5 2. Nf3 (2. f4 exf4) Nc6", &start, &failed);
  ASSERT_FALSE(failed);
  EXPECT_EQ(mainLineOf(e4), "e2e4 e7e5 g1f3 b8c6");
  const MoveNode* d4 = e4->alternative;
  ASSERT_NE(d4, nullptr);
  EXPECT_EQ(mainLineOf(d4), "d2d4 d7d5");
  // A first move has no predecessor, and neither has a move that replaces it: previous is null,
  // not e4.
  EXPECT_EQ(d4->previous, nullptr);
  // A node holds the position before its move, so an alternative to the first move carries the
  // start position itself.
  EXPECT_EQ(d4->position.hashValue, start.hashValue);
  const MoveNode* c4 = d4->alternative;
  ASSERT_NE(c4, nullptr);
  EXPECT_EQ(mainLineOf(c4), "c2c4");
  EXPECT_EQ(c4->previous, nullptr);
  EXPECT_EQ(c4->alternative, nullptr);
  // The variation inside a variation replaces d5 and starts after d4.
  const MoveNode* nf6 = d4->next->alternative;
  ASSERT_NE(nf6, nullptr);
  EXPECT_EQ(mainLineOf(nf6), "g8f6 c2c4");
  EXPECT_EQ(nf6->previous, d4);
  // d4->next is d5, the move Nf6 replaces. Both are played from the position after 1. d4, so their
  // stored positions have the same hash.
  EXPECT_EQ(nf6->position.hashValue, d4->next->position.hashValue);
  // 2. f4 replaces 2. Nf3: same position before it, same previous (e5).
  const MoveNode* nf3 = e4->next->next;
  ASSERT_NE(nf3->alternative, nullptr);
  EXPECT_EQ(mainLineOf(nf3->alternative), "f2f4 e5f4");
  EXPECT_EQ(nf3->alternative->previous, e4->next);
  EXPECT_EQ(nf3->alternative->position.hashValue, nf3->position.hashValue);
  EXPECT_EQ(e4->next->previous, e4);
  // Only the root is handed over. The pointers d4, c4, nf6 and nf3 lead into the same tree and
  // must not be used after this call.
  freeMoveNodes(e4);
}

TEST(PgnReader, EmptyVariationAddsNothing) {
  const Position start = positionFrom(START_FEN);
  bool failed = true;
  // Neither pair of parentheses contains a move, so no node may be hung on e4, and e5 must still
  // continue the main line after them.
  MoveNode* first = parseMoveText("1. e4 ( ) ({only a comment}) e5", &start, &failed);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->alternative, nullptr);
  EXPECT_EQ(mainLineOf(first), "e2e4 e7e5");
  freeMoveNodes(first);
}

TEST(PgnReader, EveryNodeCarriesItsOwnMoveNumber) {
  const Position start = positionFrom("4k3/8/8/8/8/8/4P3/4K3 b - - 0 7");
  bool failed = true;
  MoveNode* first = parseMoveText("7... Kd7 8. e4 Ke6 9. Kd2", &start, &failed);
  std::vector<int> numbers;
  std::vector<int> sides;
  for (const MoveNode* node = first; node != nullptr; node = node->next) {
    numbers.push_back(node->position.moveNumber);
    sides.push_back(node->position.activeColor);
  }
  // The number and the side are those before the move: Kd7 is Black's move 7, and the number goes
  // up after it, so e4 and Ke6 both have 8 and Kd2 has 9.
  EXPECT_EQ(numbers, (std::vector<int>{7, 8, 8, 9}));
  EXPECT_EQ(sides, (std::vector<int>{BLACK, WHITE, BLACK, WHITE}));
  freeMoveNodes(first);

  const Position initial = positionFrom(START_FEN);
  first = parseMoveText("1. e4 e5 2. Nf3", &initial, &failed);
  // The vector still holds the four numbers of the first game; without the clear the new ones
  // would be appended to them.
  numbers.clear();
  for (const MoveNode* node = first; node != nullptr; node = node->next) numbers.push_back(node->position.moveNumber);
  EXPECT_EQ(numbers, (std::vector<int>{1, 1, 2}));
  freeMoveNodes(first);
}

TEST(PgnReader, LongGamesNeedNoRecursion) {
  // 2000 knight moves back and forth: the main line is read in a loop.
  std::string text;
  // Four half-moves a round, 500 rounds, 2000 nodes. The same positions come back again and again,
  // and the reader must not stop at a repetition.
  for (int i = 0; i < 500; i++) text += "Nf3 Nf6 Ng1 Ng8 ";
  const Position start = positionFrom(START_FEN);
  bool failed = true;
  MoveNode* first = parseMoveText(text.c_str(), &start, &failed);
  EXPECT_FALSE(failed);
  int count = 0;
  const MoveNode* last = nullptr;
  for (const MoveNode* node = first; node != nullptr; node = node->next, count++) last = node;
  EXPECT_EQ(count, 2000);
  ASSERT_NE(last, nullptr);
  // The last node is Black's Ng8 of move 1000. Its position is the one before that move, so the
  // number is still 1000 and not 1001.
  EXPECT_EQ(last->position.moveNumber, 1000);
  freeMoveNodes(first);
}

// "e4 (e4 (e4 ... ))": every level holds a move, so each '(' opens one
// more level.
std::string nestedVariations(int levels) {
  // For two levels the text is "1. e4 (1. e4 (1. e4 ) ) e5". All levels are closed before e5,
  // which therefore belongs to the main line.
  std::string text = "1. e4 ";
  for (int i = 0; i < levels; i++) text += "(1. e4 ";
  for (int i = 0; i < levels; i++) text += ") ";
  return text + "e5";
}

TEST(PgnReader, VariationDepthIsBounded) {
  const Position start = positionFrom(START_FEN);
  bool failed = true;
  // The limit is inclusive: exactly MAX_VARIATION_DEPTH levels must load, and one more, tried
  // below, must fail.
  MoveNode* first = parseMoveText(nestedVariations(MAX_VARIATION_DEPTH).c_str(), &start, &failed);
  EXPECT_FALSE(failed);
  ASSERT_NE(first, nullptr);
  // Each level's e4 replaces the e4 of the level around it: one chain of
  // alternatives, all from the start position.
  int levels = 0;
  for (const MoveNode* node = first->alternative; node != nullptr; node = node->alternative) {
    levels++;
    EXPECT_EQ(node->position.hashValue, start.hashValue);
    // Each level holds its e4 and nothing after it, so no node of the chain has a continuation.
    EXPECT_EQ(node->next, nullptr);
  }
  EXPECT_EQ(levels, MAX_VARIATION_DEPTH);
  EXPECT_EQ(mainLineOf(first), "e2e4 e7e5");
  freeMoveNodes(first);

  first = parseMoveText(nestedVariations(MAX_VARIATION_DEPTH + 1).c_str(), &start, &failed);
  // One level too many fails the whole text: the flag is set and no partial tree comes back, not
  // even the main line.
  EXPECT_TRUE(failed);
  EXPECT_EQ(first, nullptr);
}

TEST(PgnReader, TooDeepVariationsMakeTheGameUnloadable) {
  // The log is read before and after, and the part beyond the old length is what this game added.
  // This works only while the log grows at its end.
  const std::string before = readLogFile();
  // Starts at the opposite of the expected value, so the check cannot pass on a result that was
  // never set.
  int result = 0;
  GameRecord* game = readGame("[Event \"deep\"]\n\n" + nestedVariations(100000), &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(game->firstMove, nullptr);
  EXPECT_EQ(game->moveText, nullptr);
  freeGameRecord(game);
  const std::string added = readLogFile().substr(before.size());
  // The limit is written out as 64 here, not taken from MAX_VARIATION_DEPTH, so changing the
  // number in the message means changing this text too.
  EXPECT_NE(added.find("nest deeper than 64"), std::string::npos) << added;
  // One line break means one message for the whole game, however many levels lie beyond the limit.
  EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
}

TEST(PgnReader, ManyOpenParenthesesWithoutMovesAreIgnored) {
  int result = -1;
  // None of the parentheses is ever closed: the text ends inside the variation, and the game still
  // has to load with result 0.
  GameRecord* game = readGame("[Event \"x\"]\n\n1. e4 " + std::string(100000, '(') + " d4", &result);
  EXPECT_EQ(result, 0);
  ASSERT_NE(game->firstMove, nullptr);
  // The first '(' opens a variation; without a move in it the others are
  // plain characters of that variation, which then holds d4.
  EXPECT_EQ(mainLineOf(game->firstMove), "e2e4");
  ASSERT_NE(game->firstMove->alternative, nullptr);
  EXPECT_EQ(mainLineOf(game->firstMove->alternative), "d2d4");
  freeGameRecord(game);
}

struct TagCase {
  const char* what;
  // Null stands for the long tag that the test builds from LONG_VALUE, since a literal cannot hold
  // it.
  const char* text;
  const char* name;
  std::string expected;
};

// Has to stay above TAG_CASES, whose last row calls substr on it: globals of one source file are
// initialized in the order of their definitions. The running alphabet makes the place of the cut
// visible; the 255th character is 'u'.
const std::string LONG_VALUE = [] {
  std::string value;
  for (int i = 0; i < 300; i++) value += static_cast<char>('a' + i % 26);
  return value;
}();

// A name must match in full, so neither "WhiteElo" nor "Whitey" answers for "White". A value runs
// to the quote in front of the bracket, not to the first quote, which keeps the inner quotes of
// "say "hi" now". Malformed and missing tags both give "".
const TagCase TAG_CASES[] = {
    {"plain", "[Event \"Club\"]\n[Site \"Here\"]", "Site", "Here"},
    {"missing", "[Event \"Club\"]", "Round", ""},
    {"first occurrence", "[Event \"one\"]\n[Event \"two\"]", "Event", "one"},
    {"WhiteElo before White", "[WhiteElo \"2500\"]\n[White \"Carl\"]", "White", "Carl"},
    {"BlackTitle before Black", "[BlackTitle \"GM\"]\n[BlackElo \"2400\"]\n[Black \"Bo\"]", "Black", "Bo"},
    {"WhiteElo itself", "[WhiteElo \"2500\"]\n[White \"Carl\"]", "WhiteElo", "2500"},
    {"no blank before the quote", "[White\"Carl\"]", "White", "Carl"},
    {"name is only a prefix", "[Whitey \"x\"]", "White", ""},
    {"empty value", "[Event \"\"]", "Event", ""},
    {"opening quote followed by bracket", "[Event \"]", "Event", ""},
    {"inner quote belongs to the value", "[Event \"say \"hi\" now\"]", "Event", "say \"hi\" now"},
    {"no escapes", "[Event \"a\\\\b\"]", "Event", "a\\\\b"},
    {"missing opening quote", "[Event Club]", "Event", ""},
    {"missing closing quote", "[Event \"Club]\n", "Event", ""},
    {"tag without any quote", "[Event]", "Event", ""},
    {"300 characters cut to 255", nullptr, "Event", LONG_VALUE.substr(0, 255)},
};

TEST(PgnReader, TagValues) {
  const std::string longTag = "[Event \"" + LONG_VALUE + "\"]\n[Site \"s\"]";
  for (const TagCase& tagCase : TAG_CASES) {
    char value[GAME_TAG_SIZE];
    // Filled with letters so that the rows expecting "" pass only if getTagValue writes a
    // terminator even when it finds nothing.
    std::memset(value, 'z', sizeof(value));
    getTagValue(tagCase.text != nullptr ? tagCase.text : longTag.c_str(), tagCase.name, value);
    EXPECT_EQ(std::string(value), tagCase.expected) << tagCase.what;
  }
}

TEST(PgnReader, GameReadsEveryTagAndItsMoves) {
  const std::string text =
      "[Event \"E\"]\n[Site \"S\"]\n[Date \"D\"]\n[Round \"R\"]\n[WhiteElo \"2500\"]\n[White \"W\"]\n"
      "[Black \"B\"]\n[Result \"1-0\"]\n[WhiteTitle \"GM\"]\n[BlackTitle \"IM\"]\n[BlackElo \"2400\"]\n"
      "[ECO \"C60\"]\n[NIC \"RL\"]\n[TimeControl \"40/7200\"]\n[Termination \"normal\"]\n\n"
      "1. e4 e5 2. Nf3 Nc6 3. Bb5 1-0";
  int result = -1;
  GameRecord* game = readGame(text, &result);
  ASSERT_EQ(result, 0);
  // The order here must match the list of expected values below. setUp and fen have no tag in the
  // text and must therefore be empty.
  const std::vector<std::string> tags = {game->event,      game->site,       game->date,     game->round,
                                         game->white,      game->black,      game->result,   game->setUp,
                                         game->fen,        game->whiteTitle, game->blackTitle, game->whiteElo,
                                         game->blackElo,   game->eco,        game->nic,      game->timeControl,
                                         game->termination};
  EXPECT_EQ(tags, (std::vector<std::string>{"E", "S", "D", "R", "W", "B", "1-0", "", "", "GM", "IM", "2500", "2400",
                                            "C60", "RL", "40/7200", "normal"}));
  ASSERT_NE(game->moveText, nullptr);
  // The move text starts after the blank line and keeps the result at its end, although the result
  // gives no move.
  EXPECT_STREQ(game->moveText, "1. e4 e5 2. Nf3 Nc6 3. Bb5 1-0");
  EXPECT_EQ(mainLineOf(game->firstMove), "e2e4 e7e5 g1f3 b8c6 f1b5");
  // Parsing fills firstMove only; lastMove stays null even though the main line has five moves.
  EXPECT_EQ(game->lastMove, nullptr);
  freeGameRecord(game);
}

TEST(PgnReader, GameStartsFromItsFenTag) {
  struct {
    const char* what;
    const char* tags;
    const char* mainLine;
  } cases[] = {
      {"SetUp and FEN", "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1\"]", "e1c1"},
      {"FEN without SetUp", "[FEN \"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1\"]", "e1c1"},
      {"SetUp without FEN", "[SetUp \"1\"]", "e2e4"},
      {"neither", "[Event \"x\"]", "e2e4"},
  };
  for (const auto& c : cases) {
    // The move is chosen to fit just one start: O-O-O is blocked in the initial position, and the
    // FEN position has no pawn for e4. A reader that started from the wrong one would meet an
    // illegal move.
    const bool fromFen = std::strstr(c.tags, "FEN") != nullptr;
    int result = -1;
    GameRecord* game = readGame(std::string(c.tags) + "\n\n1. " + (fromFen ? "O-O-O" : "e4") + " *", &result);
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(mainLineOf(game->firstMove), c.mainLine) << c.what;
    freeGameRecord(game);
  }
}

TEST(PgnReader, RejectedFenMakesTheGameUnloadable) {
  // Three kinds of rejection: a board without kings, a board with seven ranks, and text that is no
  // FEN at all.
  const char* badFens[] = {"8/8/8/8/8/8/8/8 w - - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",
                           "hello"};
  for (const char* fen : badFens) {
    const std::string before = readLogFile();
    int result = 0;
    GameRecord* game = readGame(std::string("[SetUp \"1\"]\n[FEN \"") + fen + "\"]\n\n1. e4 *", &result);
    EXPECT_EQ(result, -1) << fen;
    EXPECT_EQ(game->firstMove, nullptr);
    freeGameRecord(game);
    const std::string added = readLogFile().substr(before.size());
    // The message must quote the refused FEN, and the next check allows it a single line.
    EXPECT_NE(added.find(fen), std::string::npos) << added;
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
  }
}

TEST(PgnReader, GameWithoutBlankLineAfterItsTagsHasNoMoves) {
  int result = -1;
  GameRecord* game = readGame("[Event \"x\"]\n1. e4 e5", &result);
  // Tags without a blank line after them are no error: the game loads, only without moves. The
  // second text shows that a blank line made of "\r\n" counts as well.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(game->firstMove, nullptr);
  EXPECT_EQ(game->moveText, nullptr);
  freeGameRecord(game);
  game = readGame("[Event \"x\"]\r\n\r\n1. e4 e5\r\n", &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(mainLineOf(game->firstMove), "e2e4 e7e5");
  freeGameRecord(game);
}

TEST(PgnReader, LongCommentIsKeptWhole) {
  // 1,048,576 characters, far beyond the 255 at which tag values are cut; comments have no such
  // limit.
  const std::string comment(1 << 20, 'c');
  int result = -1;
  GameRecord* game = readGame("[Event \"x\"]\n\n1. e4 {" + comment + "} e5", &result);
  ASSERT_EQ(result, 0);
  ASSERT_NE(game->firstMove, nullptr);
  ASSERT_NE(game->firstMove->comment, nullptr);
  // The text passed to readGame was a temporary and is already destroyed, so the comment read here
  // must be storage of its own and not a pointer into that text.
  EXPECT_EQ(std::strlen(game->firstMove->comment), comment.size());
  EXPECT_EQ(mainLineOf(game->firstMove), "e2e4 e7e5");
  freeGameRecord(game);
}

// The halt after a move that cannot be read or is not legal, in a child
// process with standard input at its end (so the wait for RETURN returns).
void parseAndExit(const std::string& text) {
  // Code 3 keeps a failed redirection apart from the halt, which ends with 255, and from a parse
  // that runs through, which ends with 0.
  if (std::freopen("/dev/null", "r", stdin) == nullptr) std::exit(3);
  GameRecord* game = newGameRecord();
  clearGameRecord(game);
  parseGame(text.c_str(), game);
  // Reached only when the move was accepted; the exit code 0 then makes the EXPECT_EXIT of that
  // row fail.
  std::exit(0);
}

struct HaltCase {
  const char* what;
  const char* moves;
  // The quote starts at the bad token but does not stop there: in the first row it goes on to the
  // end of the text, "e5 Nc6".
  const char* token;  // the text the message quotes
};

// Several rows ask for an origin square that does not exist: a white pawn reaching e1 would have
// come from below the first rank, a black one reaching e8 from above the eighth. Others end in the
// middle of a token, as "N" and "ex" do, where the reader must not run past the end of the text.
const HaltCase HALT_CASES[] = {
    {"illegal pawn move", "1. e4 e5 2. e5 Nc6", "e5 Nc6"},
    {"square off the board (file)", "1. Ni9", "Ni9"},
    {"square off the board (rank)", "1. a0", "a0"},
    {"rank 9", "1. Na9", "Na9"},
    {"origin behind the first rank", "1. e1", "e1"},
    {"black origin behind the eighth rank", "1. e4 e8", "e8"},
    {"capture from behind the board", "1. exd1", "exd1"},
    {"token cut at the end of the text", "1. e4 N", "N"},
    {"cut capture", "1. e4 e5 2. ex", "ex"},
    {"promotion without '='", "1. e4 e5 2. e8Q", "e8Q"},
    {"piece that is not there", "1. Qh5", "Qh5"},
    {"castling without a king at home", "1. e4 e5 2. Ke2 Ke7 3. O-O", "O-O"},
    {"castling through pieces", "1. O-O-O", "O-O-O"},
};

// Googletest runs suites whose names end in DeathTest before the others, so the name matters.
TEST(PgnReaderDeathTest, UnreadableOrIllegalMoveHaltsTheProgram) {
  for (const HaltCase& haltCase : HALT_CASES) {
    const std::string before = readLogFile();
    // The halt happens in a child process, so the loop goes on with the next row. The empty
    // pattern accepts whatever is on standard error; the message itself is checked in the log
    // file, which the child and this process share.
    EXPECT_EXIT(parseAndExit(std::string("[Event \"x\"]\n\n") + haltCase.moves), ::testing::ExitedWithCode(255), "")
        << haltCase.what;
    const std::string added = readLogFile().substr(before.size());
    // The line break after the token fixes where the quote ends, so a longer or shorter quote
    // fails too.
    EXPECT_NE(added.find(std::string("### Illegal move: ") + haltCase.token + "\n"), std::string::npos)
        << haltCase.what << ":\n"
        << added;
    EXPECT_NE(added.find("Program halted. Hit RETURN to continue."), std::string::npos) << haltCase.what;
  }
}

}  // namespace
