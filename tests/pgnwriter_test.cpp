// The PGN writer: SAN of single moves (disambiguation, castling, checks,
// promotions, illegal moves), the move text of a game with its numbers,
// NAGs, comments, variations and wrapping, the principal variation as a
// game, and round trips of real PGN files through writer and reader.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/history.h"
#include "core/searchcontext.h"
#include "core/types.h"
#include "games/gamefile.h"
#include "games/gamerecord.h"
#include "games/pgn.h"
#include "games/pgnwriter.h"
#include "search/searchcontext.h"
#include "tests/testdata.h"

namespace {

// Heap texts of the writer, freed with free().
struct FreeText {
  void operator()(char* text) const { std::free(text); }
};
std::string takeText(char* text) {
  std::unique_ptr<char, FreeText> owner(text);
  return owner ? std::string(owner.get()) : std::string("<null>");
}

struct FreeGame {
  void operator()(GameRecord* game) const { freeGameRecord(game); }
};
using GamePointer = std::unique_ptr<GameRecord, FreeGame>;

GamePointer newGame() { return GamePointer(newGameRecord()); }

// A context that getSanMoveText can work on (it needs a history table).
class SanContext {
 public:
  SanContext()
      : context_(std::make_unique<SearchContext>()), history_(std::make_unique<std::uint16_t[]>(HISTORY_SIZE)) {
    context_->historyValue = history_.get();
  }
  SearchContext* set(const char* fen) {
    EXPECT_EQ(setContextToFen(context_.get(), fen), 0) << fen;
    return context_.get();
  }
  SearchContext* get() { return context_.get(); }

 private:
  std::unique_ptr<SearchContext> context_;
  std::unique_ptr<std::uint16_t[]> history_;
};

std::string sanOf(SearchContext* context, Move move) {
  char san[SAN_TEXT_SIZE];
  getSanMoveText(context, move, san);
  return san;
}

// Appends moves given as from/to pairs (promotion to the piece code given).
void appendMoves(GameRecord* game, std::initializer_list<Move> moves) {
  for (const Move move : moves) {
    ASSERT_EQ(appendMoveToGame(game, move), 0) << getFromSquare(move) << "-" << getToSquare(move);
  }
}

char* heapText(const char* text) {
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(copy, text);
  return copy;
}

constexpr const char* SAN_POSITION_WHITE = "r2qkb1r/ppp2ppp/3p4/5b2/3PN3/n4N2/PPP1QPPP/R3K2R w KQkq - 0 1";
constexpr const char* SAN_POSITION_BLACK = "r3k2r/n3nppp/3n2P1/8/1q1q4/2B5/1q1pRPPP/5RK1 b kq - 0 1";

struct SanCase {
  const char* fen;
  int from;
  int to;
  int newPiece;
  const char* san;
  int disambiguation;  // getSanDisambiguation; -1: not asked (illegal move)
};

// The expected texts agree with pgn-extract's SAN of the same moves.
constexpr SanCase SAN_CASES[] = {
    // Knights on b1 and f3 that both reach d2: the file tells them apart.
    {"rnbqkbnr/pppppppp/8/8/8/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 1", B1, D2, 0, "Nbd2", 1},
    {"rnbqkbnr/pppppppp/8/8/8/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 1", F3, D2, 0, "Nfd2", 1},
    // Rooks on one file: the rank.
    {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", A1, A3, 0, "R1a3", 3},
    {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", A5, A3, 0, "R5a3", 3},
    // Rooks on one rank: the file.
    {"4k3/8/8/8/8/8/8/R4RK1 w - - 0 1", A1, D1, 0, "Rad1", 5},
    {"4k3/8/8/8/8/8/8/R4RK1 w - - 0 1", F1, D1, 0, "Rfd1", 5},
    // Three queens: file and rank both ambiguous for b4, one of them for the others.
    {SAN_POSITION_BLACK, B4, C3, 0, "Qb4xc3", 7},
    {SAN_POSITION_BLACK, B2, C3, 0, "Q2xc3", 3},
    {SAN_POSITION_BLACK, D4, C3, 0, "Qdxc3", 5},
    // The knight on e7 is pinned by the rook on e2: d6 alone can go to f5,
    // and e7-f5 is not a move at all.
    {SAN_POSITION_BLACK, D6, F5, 0, "Nf5", 0},
    {SAN_POSITION_BLACK, E7, F5, 0, "(illegal move: e7-f5)", -1},
    {SAN_POSITION_BLACK, D6, C8, 0, "Ndc8", 1},
    {SAN_POSITION_BLACK, D2, D1, BISHOP, "d1=B", 0},
    // The rest of the self-test's positions.
    {SAN_POSITION_WHITE, D4, D5, 0, "d5", 0},
    {SAN_POSITION_WHITE, E1, G1, 0, "O-O", 0},
    {SAN_POSITION_WHITE, E1, C1, 0, "O-O-O", 0},
    {SAN_POSITION_WHITE, E4, D6, 0, "Nxd6+", 0},
    {SAN_POSITION_WHITE, E4, F6, 0, "Nf6#", 0},
    {SAN_POSITION_WHITE, F3, G5, 0, "Nfg5", 1},
    {SAN_POSITION_WHITE, E4, G5, 0, "Neg5+", 1},
    {SAN_POSITION_WHITE, B2, A3, 0, "bxa3", 0},
    // Castling with check, both ways, and Black's castling.
    {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", E1, G1, 0, "O-O+", 0},
    {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", E1, C1, 0, "O-O-O+", 0},
    {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", E8, G8, 0, "O-O", 0},
    {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", E8, C8, 0, "O-O-O", 0},
    // Pawns: capture, en passant, promotions.
    {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", E4, D5, 0, "exd5", 0},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", E5, D6, 0, "exd6", 0},
    {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", E7, E8, QUEEN, "e8=Q+", 0},
    {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", E7, D8, KNIGHT, "exd8=N", 0},
    {"7k/1P4pp/8/8/8/8/8/4K3 w - - 0 1", B7, B8, QUEEN, "b8=Q#", 0},
    {"7k/1P4pp/8/8/8/8/8/4K3 w - - 0 1", B7, B8, ROOK, "b8=R#", 0},
    // Captures by pieces, the king's included.
    {"4k3/3p4/8/8/8/8/8/3RK3 w - - 0 1", D1, D7, 0, "Rxd7", 0},
    {"4k3/8/8/8/8/8/5p2/4K3 w - - 0 1", E1, F2, 0, "Kxf2", 0},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", E1, F1, 0, "Kf1", 0},
    // Not a move in the position.
    {START_FEN, E2, E5, 0, "(illegal move: e2-e5)", -1},
};

TEST(PgnWriterSan, EveryFormOfTheNotation) {
  SanContext san;
  for (const SanCase& c : SAN_CASES) {
    SearchContext* context = san.set(c.fen);
    const Move move = getPackedMove(c.from, c.to, c.newPiece);
    EXPECT_EQ(sanOf(context, move), c.san) << c.fen;
    if (c.disambiguation >= 0) {
      EXPECT_EQ(getSanDisambiguation(context, move), c.disambiguation) << c.san;
    }
    EXPECT_EQ(fenOf(context->position), c.fen) << "the position is left as it was";
    EXPECT_EQ(context->ply, 0);
  }
}

// --- Tags and move text --------------------------------------------------------

TEST(PgnWriterText, TagsBlankLineAndMovesWithoutFinalLineFeed) {
  GamePointer game = newGame();
  std::strcpy(game->event, "Test");
  std::strcpy(game->white, "Ombrelisk");
  std::strcpy(game->result, "1-0");
  appendMoves(game.get(), {getPackedFromTo(E2, E4), getPackedFromTo(E7, E5), getPackedFromTo(G1, F3),
                           getPackedFromTo(B8, C6)});
  EXPECT_EQ(takeText(getGameText(game.get())),
            "[Event \"Test\"]\n[White \"Ombrelisk\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0");
}

TEST(PgnWriterText, TagLinesInRecordOrderAndPercentSignsKept) {
  GamePointer game = newGame();
  // Filled in the reverse of the record's order: the output keeps its own.
  std::strcpy(game->termination, "normal");
  std::strcpy(game->fen, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  std::strcpy(game->setUp, "1");
  std::strcpy(game->event, "100% %s %d %n");
  EXPECT_EQ(takeText(getTagSectionText(game.get())),
            "[Event \"100% %s %d %n\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n"
            "[Termination \"normal\"]\n");
  EXPECT_EQ(takeText(getTagLine("Site", "")), "");
  EXPECT_EQ(takeText(getTagLine("Site", "a%%b")), "[Site \"a%%b\"]\n");
}

TEST(PgnWriterText, EmptyRecordsAndLines) {
  GamePointer game = newGame();
  EXPECT_EQ(takeText(getGameText(game.get())), "\n");
  std::strcpy(game->result, "*");
  EXPECT_EQ(takeText(getGameText(game.get())), "[Result \"*\"]\n\n*");
  EXPECT_EQ(takeText(getMoveListText(nullptr, "1/2-1/2")), "1/2-1/2");
  EXPECT_EQ(takeText(getMoveListText(nullptr, "")), "");
}

TEST(PgnWriterText, BlackFirstMoveFromSetUpPosition) {
  GamePointer game = newGame();
  std::strcpy(game->setUp, "1");
  std::strcpy(game->fen, "4k3/8/8/8/8/8/8/4K3 b - - 7 23");
  appendMoves(game.get(), {getPackedFromTo(E8, D7), getPackedFromTo(E1, E2), getPackedFromTo(D7, D6)});
  EXPECT_EQ(takeText(getMoveListText(game->firstMove, "")), "23... Kd7 24. Ke2 Kd6");
}

// 1. e4 e5 2. Nf3 with annotations added by hand.
GamePointer openingGame() {
  GamePointer game = newGame();
  appendMoves(game.get(), {getPackedFromTo(E2, E4), getPackedFromTo(E7, E5), getPackedFromTo(G1, F3)});
  return game;
}

MoveNode* addAlternative(MoveNode* node, int from, int to) {
  MoveNode* last = node;
  while (last->alternative != nullptr) last = last->alternative;
  MoveNode* variation = newMoveNode(&node->position, node->previous);
  variation->from = from;
  variation->to = to;
  last->alternative = variation;
  return variation;
}

TEST(PgnWriterText, NumbersAfterVariationsCommentsAndNags) {
  {
    GamePointer game = openingGame();
    addAlternative(game->firstMove, D2, D4);
    EXPECT_EQ(takeText(getMoveListText(game->firstMove, "*")), "1. e4 (1. d4) 1... e5 2. Nf3 *");
  }
  {
    GamePointer game = openingGame();
    game->firstMove->comment = heapText("best");
    EXPECT_EQ(takeText(getMoveListText(game->firstMove, "")), "1. e4 {best} e5 2. Nf3");
  }
  {
    GamePointer game = openingGame();
    game->firstMove->nag = heapText("$1 $14");
    game->firstMove->next->comment = heapText("100% %d {sure");
    EXPECT_EQ(takeText(getMoveListText(game->firstMove, "")), "1. e4 $1 $14 e5 {100% %d {sure} 2. Nf3");
  }
  {
    // A variation on Black's move, one inside it, and a second alternative
    // to Black's move: the alternatives stand one after the other behind
    // the move they replace, in the order of their chain.
    GamePointer game = openingGame();
    MoveNode* c5 = addAlternative(game->firstMove->next, C7, C5);
    addAlternative(game->firstMove->next, E7, E6);
    MoveNode* nf3 = newMoveNode(&game->firstMove->next->next->position, c5);
    nf3->from = G1;
    nf3->to = F3;
    c5->next = nf3;
    addAlternative(nf3, B1, C3)->comment = heapText("closed");
    EXPECT_EQ(takeText(getMoveListText(game->firstMove, "")),
              "1. e4 e5 (1... c5 2. Nf3 (2. Nc3 {closed})) (1... e6) 2. Nf3");
  }
}

TEST(PgnWriterText, IllegalMoveIsWrittenAndTheLineGoesOn) {
  GamePointer game = openingGame();
  // e5 replaced by a move Black cannot make; Nf3 is still written from its
  // own stored position.
  game->firstMove->next->from = E7;
  game->firstMove->next->to = E4;
  EXPECT_EQ(takeText(getMoveListText(game->firstMove, "")), "1. e4 (illegal move: e7-e4) 2. Nf3");
}

// Knights out and back: 4 plies per round, any number of moves long.
GamePointer knightDance(int plies) {
  GamePointer game = newGame();
  const Move round[] = {getPackedFromTo(G1, F3), getPackedFromTo(G8, F6), getPackedFromTo(F3, G1),
                        getPackedFromTo(F6, G8)};
  for (int i = 0; i < plies; i++) {
    EXPECT_EQ(appendMoveToGame(game.get(), round[i % 4]), 0);
  }
  return game;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  std::string line;
  while (std::getline(stream, line, '\n')) lines.push_back(line);
  return lines;
}

TEST(PgnWriterText, LongGamesWrapGreedilyAt79Columns) {
  // 300 moves of each side, in about 4000 characters.
  GamePointer game = knightDance(600);
  std::strcpy(game->result, "1/2-1/2");
  const std::string text = takeText(getMoveListText(game->firstMove, game->result));
  const std::vector<std::string> lines = splitLines(text);
  ASSERT_GT(lines.size(), 40u);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); i++) {
    EXPECT_LE(lines[i].size(), 79u) << i;
    EXPECT_FALSE(lines[i].empty()) << i;
    EXPECT_NE(lines[i].front(), ' ') << i;
    if (i + 1 < lines.size()) {
      // The next word did not fit any more.
      const std::size_t nextWord = lines[i + 1].find(' ');
      EXPECT_GT(lines[i].size() + 1 + (nextWord == std::string::npos ? lines[i + 1].size() : nextWord), 79u) << i;
    }
    joined += (i == 0 ? "" : " ") + lines[i];
  }
  EXPECT_TRUE(joined.starts_with("1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1")) << joined.substr(0, 80);
  EXPECT_TRUE(joined.ends_with(" 299. Nf3 Nf6 300. Ng1 Ng8 1/2-1/2")) << joined.substr(joined.size() - 80);
}

TEST(PgnWriterText, LongCommentsAreWrittenWhole) {
  GamePointer game = openingGame();
  // One word longer than a formatted append can take, and 2000 short ones.
  std::string word(9000, 'w');
  std::string words;
  for (int i = 0; i < 2000; i++) words += (i == 0 ? "" : " ") + std::string("ab") + std::to_string(i % 10);
  game->firstMove->comment = heapText(word.c_str());
  game->firstMove->next->comment = heapText(words.c_str());
  const std::string text = takeText(getMoveListText(game->firstMove, "*"));
  EXPECT_EQ(text.substr(0, 6), "1. e4\n");
  EXPECT_NE(text.find("{" + word + "}"), std::string::npos);
  std::string flat = text;
  for (char& c : flat) c = c == '\n' ? ' ' : c;
  EXPECT_NE(flat.find("e5 {" + words + "} 2. Nf3 *"), std::string::npos);
  for (const std::string& line : splitLines(text)) {
    if (line.size() > 79) {
      EXPECT_EQ(line, "{" + word + "}");
    }
  }
}

// --- Principal variation as a game -------------------------------------------

TEST(PgnWriterPrincipalVariation, EightMovesAtMostAndStopsAtAnIllegalOne) {
  SanContext san;
  SearchContext* context = san.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 5");
  const Move dance[] = {getPackedFromTo(G1, F3), getPackedFromTo(G8, F6), getPackedFromTo(F3, G1),
                        getPackedFromTo(F6, G8)};
  context->pv.length = 12;
  for (int i = 0; i < 12; i++) context->pv.move[i] = static_cast<std::uint16_t>(dance[i % 4]);
  GamePointer game = newGame();
  std::strcpy(game->event, "kept");
  appendMoves(game.get(), {getPackedFromTo(E2, E4)});
  setGameToPrincipalVariation(context, game.get());
  int moves = 0;
  for (const MoveNode* node = game->firstMove; node != nullptr; node = node->next) moves++;
  EXPECT_EQ(moves, 8);
  EXPECT_STREQ(game->setUp, "1");
  EXPECT_STREQ(game->fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 5");
  EXPECT_STREQ(game->event, "kept");
  EXPECT_EQ(takeText(getMoveListText(game->firstMove, "")),
            "5. Nf3 Nf6 6. Ng1 Ng8 7. Nf3 Nf6 8. Ng1 Ng8");

  // e4 e5, then the e-pawn cannot go on: two moves, the rest is dropped.
  const Move blocked[] = {getPackedFromTo(E2, E4), getPackedFromTo(E7, E5), getPackedFromTo(E4, E5),
                          getPackedFromTo(G8, F6)};
  context->pv.length = 4;
  for (int i = 0; i < 4; i++) context->pv.move[i] = static_cast<std::uint16_t>(blocked[i]);
  setGameToPrincipalVariation(context, game.get());
  EXPECT_EQ(takeText(getMoveListText(game->firstMove, "")), "5. e4 e5");
  ASSERT_NE(game->lastMove, nullptr);
  EXPECT_EQ(game->lastMove, game->firstMove->next);
}

// --- Round trips of real files ---------------------------------------------------

// Comments come back with the wrapper's line feeds where blanks stood.
std::string flattened(const char* text) {
  std::string flat = text == nullptr ? "<none>" : text;
  for (char& c : flat) {
    if (std::isspace(static_cast<unsigned char>(c))) c = ' ';
  }
  return flat;
}

// Compares two move trees: moves, NAG texts, comments, variations. The
// alternatives of a move are compared in a loop along their chain (the
// line of each without its first move's chain); only nesting recurses.
void expectSameTree(const MoveNode* a, const MoveNode* b, const std::string& where, int* nodes,
                    bool isVariation = false) {
  const MoveNode* const firstA = a;
  for (int ply = 0; a != nullptr || b != nullptr; ply++, a = a->next, b = b->next) {
    const std::string here = where + " ply " + std::to_string(ply);
    ASSERT_TRUE(a != nullptr && b != nullptr) << here << ": one line ends early";
    ASSERT_EQ(getMoveOfNode(a), getMoveOfNode(b)) << here;
    EXPECT_EQ(a->position.hashValue, b->position.hashValue) << here;
    EXPECT_EQ(a->position.moveNumber, b->position.moveNumber) << here;
    EXPECT_EQ(flattened(a->nag), flattened(b->nag)) << here;
    EXPECT_EQ(flattened(a->comment), flattened(b->comment)) << here;
    ++*nodes;
    if (isVariation && a == firstA) continue;  // its siblings are the caller's
    const MoveNode* altA = a->alternative;
    const MoveNode* altB = b->alternative;
    for (int n = 1; altA != nullptr || altB != nullptr; n++, altA = altA->alternative, altB = altB->alternative) {
      ASSERT_TRUE(altA != nullptr && altB != nullptr) << here << ": one chain of alternatives ends early";
      expectSameTree(altA, altB, here + " variation " + std::to_string(n), nodes, true);
    }
  }
}

// The main-line move tokens of a PGN move text: comments, variations,
// NAGs, move numbers and results dropped, and annotation marks cut off.
std::vector<std::string> mainLineTokens(const char* moveText) {
  std::vector<std::string> tokens;
  int depth = 0;
  for (const char* p = moveText; *p != '\0';) {
    if (*p == '{') {
      while (*p != '\0' && *p != '}') p++;
      if (*p != '\0') p++;
    } else if (*p == ';') {
      while (*p != '\0' && *p != '\n') p++;
    } else if (*p == '(' || *p == ')') {
      depth += *p == '(' ? 1 : -1;
      p++;
    } else if (std::isspace(static_cast<unsigned char>(*p))) {
      p++;
    } else {
      std::string token;
      while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p)) && std::strchr("{}();", *p) == nullptr) {
        token += *p++;
      }
      if (depth > 0 || token[0] == '$' || std::isdigit(static_cast<unsigned char>(token[0])) || token == "*") {
        continue;  // NAG, move number or result (0-0 castling does not occur in these files)
      }
      while (!token.empty() && (token.back() == '!' || token.back() == '?')) token.pop_back();
      tokens.push_back(token);
    }
  }
  return tokens;
}

struct RoundTripCount {
  int games = 0;
  int nodes = 0;
  int sanTokens = 0;
};

RoundTripCount roundTripFile(const std::string& path) {
  RoundTripCount count;
  GameFile file{};
  EXPECT_EQ(openGameFile(&file, path.c_str()), 0) << path;
  if (testing::Test::HasFailure()) return count;
  SanContext san;
  for (std::uint64_t n = 1; n <= file.numberOfGames; n++) {
    const std::string where = path + " game " + std::to_string(n);
    GamePointer original(loadGame(&file, n));
    EXPECT_NE(original, nullptr) << where;
    if (original == nullptr) continue;

    const std::string text = takeText(getGameText(original.get()));
    GamePointer copy = newGame();
    EXPECT_EQ(parseGame(text.c_str(), copy.get()), 0) << where;
    int nodes = 0;
    expectSameTree(original->firstMove, copy->firstMove, where, &nodes);
    EXPECT_STREQ(original->result, copy->result) << where;
    EXPECT_STREQ(original->fen, copy->fen) << where;
    // Written again, the copy gives the same text.
    EXPECT_EQ(takeText(getGameText(copy.get())), text) << where;
    for (const std::string& line : splitLines(text.substr(text.find("\n\n") + 2))) {
      EXPECT_LE(line.size(), 79u) << where << ": " << line;
    }

    // Our SAN of each main-line move against the file's own token.
    const std::vector<std::string> tokens = mainLineTokens(original->moveText ? original->moveText : "");
    std::size_t i = 0;
    for (const MoveNode* node = original->firstMove; node != nullptr; node = node->next, i++) {
      if (i >= tokens.size()) {
        ADD_FAILURE() << where << ": more moves than tokens";
        break;
      }
      setContextPosition(san.get(), &node->position);
      EXPECT_EQ(sanOf(san.get(), getMoveOfNode(node)), tokens[i]) << where << " move " << i;
      count.sanTokens++;
    }
    EXPECT_EQ(i, tokens.size()) << where;
    count.games++;
    count.nodes += nodes;
    if (testing::Test::HasFailure()) break;  // one game's report is enough
  }
  closeGameFile(&file);
  std::printf("%s: %d games, %d nodes round-tripped, %d SAN tokens compared\n", path.c_str(), count.games,
              count.nodes, count.sanTokens);
  return count;
}

TEST(PgnWriterRoundTrip, EngineGames) {
  const RoundTripCount count = roundTripFile(std::string(OMBRELISK_TEST_DATA) + "/games.pgn");
  EXPECT_EQ(count.games, 300);
}

TEST(PgnWriterRoundTrip, EngineGamesFromSetUpPositions) {
  const RoundTripCount count = roundTripFile(std::string(OMBRELISK_TEST_DATA) + "/games-setup.pgn");
  EXPECT_EQ(count.games, 150);
}

TEST(PgnWriterRoundTrip, OpeningClassificationFile) {
  const std::string path = "/usr/share/pgn-extract/eco.pgn";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
  const RoundTripCount count = roundTripFile(path);
  EXPECT_GT(count.games, 1000);
}

// 63 levels of variations, each holding 12,000 alternatives and one more
// that opens the next level: since every variation replaces a move that is
// itself an alternative, all of them form one chain of 756,064 moves. It
// is read, written, read back, compared and freed without deep recursion.
TEST(PgnWriterRoundTrip, LongChainsOfAlternatives) {
  constexpr int LEVELS = 63;
  constexpr int SIBLINGS = 12000;
  std::string text = "[Event \"chains\"]\n[Result \"*\"]\n\n1. e4 ";
  for (int level = 0; level < LEVELS; level++) {
    for (int i = 0; i < SIBLINGS; i++) text += "(1. d4) ";
    text += "(1. d4 ";
  }
  text += std::string(LEVELS, ')') + " *";
  GamePointer original = newGame();
  ASSERT_EQ(parseGame(text.c_str(), original.get()), 0);
  int chain = 0;
  for (const MoveNode* node = original->firstMove; node != nullptr; node = node->alternative) chain++;
  EXPECT_EQ(chain, 1 + LEVELS * (SIBLINGS + 1));
  const std::string written = takeText(getGameText(original.get()));
  EXPECT_EQ(written.find("(1. d4 ("), std::string::npos) << "alternatives are written one after the other";
  GamePointer copy = newGame();
  ASSERT_EQ(parseGame(written.c_str(), copy.get()), 0);
  int nodes = 0;
  expectSameTree(original->firstMove, copy->firstMove, "chains", &nodes);
  EXPECT_EQ(nodes, chain);
}

// Nested variations, NAGs and comments, which the files above do not have.
TEST(PgnWriterRoundTrip, AnnotatedGameText) {
  const char* text =
      "[Event \"annotated\"]\n[Result \"1-0\"]\n\n"
      "1. e4 $1 {king's pawn} (1. d4 d5 (1... Nf6 2. c4 {Indian} (2. Nf3 g6) 2... e6) 2. c4 $2 $14) "
      "(1. c4 {English}) 1... e5 2. Nf3 (2. f4 exf4 3. Nf3 g5) Nc6 3. Bb5 a6 {Morphy} 4. Ba4 Nf6 "
      "5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8 10. d4 Nbd7 11. Nbd2 Bb7 12. Bc2 Re8 1-0";
  GamePointer original = newGame();
  ASSERT_EQ(parseGame(text, original.get()), 0);
  const std::string written = takeText(getGameText(original.get()));
  GamePointer copy = newGame();
  ASSERT_EQ(parseGame(written.c_str(), copy.get()), 0);
  int nodes = 0;
  expectSameTree(original->firstMove, copy->firstMove, "annotated", &nodes);
  EXPECT_EQ(nodes, 24 + 3 + 3 + 2 + 1 + 4);
  std::string flat = written;
  for (char& c : flat) c = c == '\n' ? ' ' : c;
  EXPECT_NE(flat.find("1. e4 $1 {king's pawn} (1. d4 d5 (1... Nf6 2. c4 {Indian} (2. Nf3 g6) 2... e6) "
                      "2. c4 $2 $14) (1. c4 {English}) 1... e5 2. Nf3 (2. f4 exf4 3. Nf3 g5) 2... Nc6"),
            std::string::npos)
      << written;
}

}  // namespace
