// The PGN file index (game starts across blocks, comments, line ends, index
// growth), loading whole real files checked move by move and against an
// outside reader, and hostile files that must neither crash nor hang.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/legality.h"
#include "core/makemove.h"
#include "games/gamefile.h"
#include "games/gamerecord.h"
#include "games/pgn.h"
#include "search/searchcontext.h"
#include "outsidetools.h"
#include "testdata.h"

namespace {

// Binary mode keeps carriage returns and high bytes as they are in the file. A file that cannot be
// opened reads as an empty string, so callers that need content have to check for it.
std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// The stream is closed on return, so the bytes are on file before a caller opens the path again.
// The length comes from the string, so NUL bytes are written too.
void writeWholeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

// The game starts the index finds in a file of these bytes.
std::vector<std::uint64_t> indexedStarts(const std::string& contents, std::uint64_t* endEntry = nullptr) {
  writeWholeFile("index.pgn", contents);
  GameFile gameFile;
  // ASSERT_EQ cannot stand here, as it returns without a value and this function returns a vector.
  EXPECT_EQ(openGameFile(&gameFile, "index.pgn"), 0);
  // The starts are copied out while the file is still open, because the array belongs to the
  // GameFile and goes with it on closing.
  std::vector<std::uint64_t> starts(gameFile.gameOffset, gameFile.gameOffset + gameFile.numberOfGames);
  // One entry follows the last start, so n games use n + 1 slots and an empty file still has entry
  // 0.
  if (endEntry != nullptr) *endEntry = gameFile.gameOffset[gameFile.numberOfGames];
  closeGameFile(&gameFile);
  return starts;
}

// The same bytes scanned as one single block.
std::vector<std::uint64_t> oneBlockStarts(const std::string& contents) {
  // Built by hand with no open file and room for 1024 starts, which is enough for the few games of
  // these tests. The array comes from malloc because closeGameFile releases it like one of its
  // own.
  GameFile gameFile{static_cast<std::uint64_t*>(std::malloc(1024 * sizeof(std::uint64_t))), 1024, 0, nullptr};
  scanGameStarts(&gameFile, 2, contents.data(), contents.size(), 0);
  std::vector<std::uint64_t> starts(gameFile.gameOffset, gameFile.gameOffset + gameFile.numberOfGames);
  closeGameFile(&gameFile);
  return starts;
}

// 35 bytes long (12 + 11 + 1 + 11), ending with a line feed but no blank line. A second copy after
// one blank line therefore starts at 36, and after three at 38.
const std::string GAME = "[Event \"e\"]\n[Site \"s\"]\n\n1. e4 e5 *\n";

// The starts are byte offsets of each game's '[' from the beginning of the file; their number is
// also the expected number of games.
struct IndexCase {
  const char* what;
  std::string contents;
  std::vector<std::uint64_t> starts;
};

// A start is a '[' that opens the file (after a byte-order mark if there is one) or follows a
// blank line outside a comment. Blanks and carriage returns leave a line blank, a tab does not.
// With carriage returns the lines take 9, 2, 9 and 2 bytes, which puts the second game at 22. The
// table uses GAME, so GAME has to be defined above it to be constructed first.
const IndexCase INDEX_CASES[] = {
    {"empty file", "", {}},
    {"only blank lines", "\n\n\r\n   \n\n", {}},
    {"one game at offset 0", GAME, {0}},
    {"one blank line between games", GAME + "\n" + GAME, {0, GAME.size() + 1}},
    {"three blank lines between games", GAME + "\n\n\n" + GAME, {0, GAME.size() + 3}},
    {"blank line with blanks", GAME + "  \n" + GAME, {0, GAME.size() + 3}},
    {"carriage return line ends", "[A \"1\"]\r\n\r\n1. e4 *\r\n\r\n[B \"2\"]\r\n", {0, 22}},
    {"tag lines after one line feed", "[A \"1\"]\n[B \"2\"]\n[C \"3\"]\n", {0}},
    {"text line before the first tag", "junk\n[A \"1\"]\n\n1. e4 *\n", {}},
    {"blank line before the first tag", "junk\n\n[A \"1\"]\n", {6}},
    {"byte-order mark before the first tag", "\xef\xbb\xbf[A \"1\"]\n\n1. e4 *\n\n[B \"2\"]\n", {3, 21}},
    {"tab on the blank line", "[A \"1\"]\n\n1. e4 *\n\t\n[B \"2\"]\n", {0}},
    {"comment holding a blank line and '['", "[A \"1\"]\n\n1. e4 {x\n\n[B \"2\"]\n} *\n\n[C \"3\"]\n", {0, 32}},
    // Comments do not nest: the first '}' ends the comment.
    {"brace inside a comment", "[A \"1\"]\n\n1. e4 {a {b} \n\n[B \"2\"]\n", {0, 24}},
    {"brace comment before the first game", "{intro\n\n[not a game]\n}\n\n[A \"1\"]\n", {24}},
    // Braces in a tag line are text: no comment hides the next game.
    {"brace in a tag value", "[A \"{\"]\n\n1. e4 *\n\n[B \"2\"]\n", {0, 18}},
    {"']' and a brace in a tag value", "[A \"]{\"]\n\n1. e4 *\n\n[B \"2\"]\n", {0, 19}},
    {"escaped quote and a brace in a tag value", "[A \"\\\"{\"]\n\n1. e4 *\n\n[B \"2\"]\n", {0, 20}},
    {"unclosed tag ends with its line", "[A \"{\n\n1. e4 *\n\n[B \"2\"]\n", {0, 16}},
};

TEST(GameFile, FindsGameStarts) {
  for (const IndexCase& indexCase : INDEX_CASES) {
    std::uint64_t endEntry = 0;
    EXPECT_EQ(indexedStarts(indexCase.contents, &endEntry), indexCase.starts) << indexCase.what;
    // The end entry is the file size plus one, also without any game: for the empty file it is 1.
    EXPECT_EQ(endEntry, indexCase.contents.size() + 1) << indexCase.what;
  }
}

// The index must carry what it knows about the current line and an open comment from one block to
// the next. The second start of each case is placed on or near a multiple of 8192 so that a
// different piece of that knowledge is cut in two.
TEST(GameFile, GameStartsAcrossBlockBoundaries) {
  // Filler that is one long comment-free line, ending at a chosen offset.
  auto filler = [](std::size_t length) {
    // The filler is a game itself, which is why every case expects a first start at 0.
    std::string text = "[F \"f\"]\n\n";
    // The opening takes 9 bytes and the closing line feed 1, so filler(8191) holds 8181 'x' and
    // its last byte is at 8190. A length below 10 would wrap around in the unsigned subtraction.
    text += std::string(length - text.size() - 1, 'x');
    return text + "\n";
  };
  // The offsets are counted by hand. In the comment case the brace opens at 8000, 400 letters and
  // two line feeds lead to "[x]}" at 8403 to 8406, and two more line feeds put the game at 8409.
  // The "[x]" follows a blank line and would count as a start if the open comment were forgotten
  // at 8192.
  struct {
    const char* what;
    std::string contents;
    std::uint64_t secondStart;
  } cases[] = {
      // '[' at 8192: the blank line ends the first block.
      {"start on the boundary", filler(8191) + "\n[B \"2\"]\n", 8192},
      // The two line feeds of the blank line lie in different blocks.
      {"blank line split", filler(8192) + "\n[B \"2\"]\n", 8193},
      {"blank line with carriage returns split", filler(8191) + "\r\r\n[B \"2\"]\n", 8194},
      {"'[' last byte of the block", filler(8190) + "\n[B \"2\"]\n", 8191},
      {"comment across the boundary", filler(8000) + "{" + std::string(400, 'c') + "\n\n[x]}\n\n[B \"2\"]\n", 8409},
      {"start on the second boundary", filler(16383) + "\n[B \"2\"]\n", 16384},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint64_t> starts = indexedStarts(c.contents);
    EXPECT_EQ(starts, (std::vector<std::uint64_t>{0, c.secondStart})) << c.what;
    // The scan of one whole buffer has no boundaries, so a difference here means that something
    // was lost between blocks.
    EXPECT_EQ(starts, oneBlockStarts(c.contents)) << c.what;
    // This and the next check test the table itself: the offset has to lie inside the contents
    // before it is used as a subscript, and a '[' has to be there.
    ASSERT_LT(c.secondStart, c.contents.size());
    EXPECT_EQ(c.contents[c.secondStart], '[') << c.what;
  }
}

TEST(GameFile, IndexGrowsPastAThousandGames) {
  std::string contents;
  std::vector<std::uint64_t> expected;
  for (int i = 1; i <= 2500; i++) {
    // The size before appending is the offset at which this game's '[' will stand.
    expected.push_back(contents.size());
    contents += "[Round \"" + std::to_string(i) + "\"]\n\n1. e4 *\n\n";
  }
  writeWholeFile("many.pgn", contents);
  GameFile gameFile;
  ASSERT_EQ(openGameFile(&gameFile, "many.pgn"), 0);
  ASSERT_EQ(gameFile.numberOfGames, 2500u);
  // Room is added in steps of 1024 entries: 2500 games need 3072, where doubling would have given
  // 4096.
  EXPECT_EQ(gameFile.capacity, 3072u);
  EXPECT_EQ(std::vector<std::uint64_t>(gameFile.gameOffset, gameFile.gameOffset + 2500), expected);
  // Games are numbered from 1. The numbers lie at both ends and around the points of growth, and
  // since each game carries its own number in the Round tag, an offset lost or shifted while
  // growing shows as a wrong round.
  for (const std::uint64_t n : {1u, 1023u, 1024u, 1025u, 2048u, 2500u}) {
    GameRecord* game = loadGame(&gameFile, n);
    ASSERT_NE(game, nullptr) << n;
    EXPECT_EQ(std::string(game->round), std::to_string(n));
    freeGameRecord(game);
  }
  closeGameFile(&gameFile);

  // The growth happens when the 1024th game is recorded, leaving room for
  // the end entry.
  std::string exactly;
  // Each game is 9 bytes and ends with a blank line, so the next '[' counts as a start.
  for (int i = 0; i < 1024; i++) exactly += "[A \"1\"]\n\n";
  writeWholeFile("grow.pgn", exactly);
  ASSERT_EQ(openGameFile(&gameFile, "grow.pgn"), 0);
  EXPECT_EQ(gameFile.numberOfGames, 1024u);
  EXPECT_EQ(gameFile.capacity, 2048u);
  // With 1024 games the end entry has index 1024, one past an array of 1024 entries; this is why
  // the array has to grow one game early.
  EXPECT_EQ(gameFile.gameOffset[1024], exactly.size() + 1);
  closeGameFile(&gameFile);
}

TEST(GameFile, GameTextIsTrimmedAndEndsBeforeTheNextGame) {
  writeWholeFile("texts.pgn", "  \n\n[A \"1\"]\n\n1. e4 *  \n\n\n[B \"2\"]\n\n1. d4 *\n\n");
  GameFile gameFile;
  ASSERT_EQ(openGameFile(&gameFile, "texts.pgn"), 0);
  ASSERT_EQ(gameFile.numberOfGames, 2u);
  // The text is a separate, terminated string that the caller releases with std::free. Game 1
  // starts at offset 4, after the leading blank lines, and loses the blanks and line feeds before
  // game 2.
  char* text = readGameText(&gameFile, 1);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "[A \"1\"]\n\n1. e4 *");
  std::free(text);
  text = readGameText(&gameFile, 2);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "[B \"2\"]\n\n1. d4 *");
  std::free(text);
  // Valid numbers run from 1 to numberOfGames; 0 and 3 give null instead of reading a neighbouring
  // entry.
  EXPECT_EQ(readGameText(&gameFile, 0), nullptr);
  EXPECT_EQ(readGameText(&gameFile, 3), nullptr);
  EXPECT_EQ(loadGame(&gameFile, 3), nullptr);
  closeGameFile(&gameFile);
  closeGameFile(&gameFile);  // a closed record may be closed again
}

TEST(GameFile, MissingFileCannotBeOpened) {
  // The members hold no defined values here, so the null pointers checked below have to be written
  // by openGameFile even though it fails.
  GameFile gameFile;
  EXPECT_EQ(openGameFile(&gameFile, "no-such-directory/none.pgn"), -1);
  EXPECT_EQ(gameFile.file, nullptr);
  EXPECT_EQ(gameFile.gameOffset, nullptr);
}

// The FEN of game 2 has no kings, which readFen rejects. The game must yield null and exactly one
// log line with its number and the FEN, and leave the games after it loadable.
TEST(GameFile, GameWithRejectedFenIsSkippedAndNamed) {
  writeWholeFile("fen.pgn",
                 "[Round \"1\"]\n\n1. e4 *\n\n[Round \"2\"]\n[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n\n"
                 "1. e4 *\n\n[Round \"3\"]\n\n1. d4 *\n");
  GameFile gameFile;
  ASSERT_EQ(openGameFile(&gameFile, "fen.pgn"), 0);
  ASSERT_EQ(gameFile.numberOfGames, 3u);
  // The log may already hold lines of earlier tests. Only what is added after this length is
  // examined, which relies on the log being appended to and not rewritten.
  const std::string before = readLogFile();
  GameRecord* game = loadGame(&gameFile, 2);
  EXPECT_EQ(game, nullptr);
  const std::string added = readLogFile().substr(before.size());
  EXPECT_NE(added.find("Game 2 "), std::string::npos) << added;
  EXPECT_NE(added.find("8/8/8/8/8/8/8/8 w - - 0 1"), std::string::npos) << added;
  EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
  game = loadGame(&gameFile, 3);
  ASSERT_NE(game, nullptr);
  EXPECT_STREQ(game->round, "3");
  freeGameRecord(game);
  closeGameFile(&gameFile);
}

// --- Real files -------------------------------------------------------------

// Every node of the tree below: its move legal in its position, the next
// node's position the one after the move, each alternative from the same
// position as the move it replaces. Returns the number of nodes. A move's
// chain of alternatives is walked in a loop (each one's line without its
// own chain); only nesting recurses.
int checkTree(const MoveNode* node, const Position* expectedBefore, bool* ok, bool isVariation = false) {
  int count = 0;
  // Each call has its own context, as a nested call sets up and moves on its own position while
  // the outer line is still being walked.
  SearchContext* context = newSearchContext();
  for (const MoveNode* const first = node; node != nullptr; node = node->next) {
    count++;
    // Only the first node is compared with the position given by the caller; for later nodes the
    // check after makeMove has already done this. Positions are compared by their hash values.
    if (expectedBefore != nullptr && node->position.hashValue != expectedBefore->hashValue) *ok = false;
    const Move move = getMoveOfNode(node);
    if (moveIsLegal(&node->position, move) == 0) {
      ADD_FAILURE() << "illegal move " << moveText(move) << " in " << fenOf(node->position);
      *ok = false;
    }
    // The first node of a variation leaves its alternatives to the caller, whose loop is already
    // walking that chain. With d4 and c4 as alternatives to e4, the call for d4 would otherwise
    // visit c4 again and count it twice. Later nodes of the variation start chains of their own,
    // so theirs are walked.
    if (!isVariation || node != first) {
      for (const MoveNode* variation = node->alternative; variation != nullptr; variation = variation->alternative) {
        count += checkTree(variation, &node->position, ok, true);
      }
    }
    // The context is set from the node each time instead of being carried along, so one wrong
    // position is reported where it occurs and does not spoil the checks of the rest of the line.
    setContextPosition(context, &node->position);
    makeMove(context, move);
    if (node->next != nullptr && node->next->position.hashValue != context->position.hashValue) {
      ADD_FAILURE() << "next position differs after " << moveText(move);
      *ok = false;
    }
    expectedBefore = nullptr;
  }
  freeSearchContext(context);
  return count;
}

// Only the next links are followed, so variations are left out. A game without moves gives an
// empty string. The single blanks between moves must match the form pgnExtractMainLines builds, as
// the two are compared as text.
std::string mainLineText(const MoveNode* node) {
  std::string line;
  for (; node != nullptr; node = node->next) {
    if (!line.empty()) line += ' ';
    line += moveText(getMoveOfNode(node));
  }
  return line;
}

// The games field is what the index found and loaded is what became a record. The main lines have
// one entry for each indexed game, so entry i belongs to game i + 1.
struct LoadedFile {
  std::uint64_t games = 0;
  std::uint64_t loaded = 0;
  std::uint64_t nodes = 0;
  std::uint64_t withVariations = 0;
  std::vector<std::string> mainLines;
};

LoadedFile loadWholeFile(const std::string& path) {
  LoadedFile result;
  GameFile gameFile;
  EXPECT_EQ(openGameFile(&gameFile, path.c_str()), 0) << path;
  result.games = gameFile.numberOfGames;
  for (std::uint64_t n = 1; n <= gameFile.numberOfGames; n++) {
    GameRecord* game = loadGame(&gameFile, n);
    if (game == nullptr) {
      ADD_FAILURE() << path << ": game " << n << " did not load";
      // An empty line holds the place of the failed game; without it all later games would be
      // compared with the wrong line of the outside reader.
      result.mainLines.emplace_back();
      continue;
    }
    result.loaded++;
    bool ok = true;
    // The first move has no predecessor, so there is no expected position to compare it with.
    result.nodes += static_cast<std::uint64_t>(checkTree(game->firstMove, nullptr, &ok));
    EXPECT_TRUE(ok) << path << ": game " << n;
    for (const MoveNode* node = game->firstMove; node != nullptr; node = node->next) {
      if (node->alternative != nullptr) {
        result.withVariations++;
        break;
      }
    }
    result.mainLines.push_back(mainLineText(game->firstMove));
    freeGameRecord(game);
  }
  closeGameFile(&gameFile);
  return result;
}

// The main lines pgn-extract reads from the file, as coordinate moves.
std::vector<std::string> pgnExtractMainLines(const std::string& program, const std::string& path) {
  std::vector<std::string> lines;
  const std::string command = "'" + program + "' --quiet -Wuci '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  // Without a pipe the result is empty, which the callers notice as a wrong number of games.
  if (pipe == nullptr) return lines;
  std::string output;
  char buffer[65536];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  // Each game: tag lines, a blank line, then move lines up to the next tag.
  std::istringstream in(output);
  std::string line;
  // True once text after the tags has been seen. It tells a game without moves, which still needs
  // an entry, from a mere run of tag lines, which must not add one.
  bool inMoves = false;
  std::string moves;
  auto flush = [&] {
    if (inMoves) lines.push_back(moves);
    moves.clear();
    inMoves = false;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      // The first tag line after the moves ends the game; the other tag lines of the same block
      // find inMoves false and add nothing.
      flush();
      continue;
    }
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      inMoves = true;
      // Keeps words that begin with a square, such as e2e4. Results are dropped here: "*" and
      // "1-0" are too short, and "1/2-1/2" starts with a digit.
      const bool isMove = word.size() >= 4 && word[0] >= 'a' && word[0] <= 'h' && word[1] >= '1' && word[1] <= '8';
      if (!isMove) continue;
      // A promotion such as e7e8Q becomes e7e8q. The parameter is an unsigned char because
      // std::tolower is undefined for negative values.
      std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
      if (!moves.empty()) moves += ' ';
      moves += word;
    }
    if (line.empty() == false) inMoves = true;
  }
  // No tag line follows the last game, so it has to be added here.
  flush();
  return lines;
}

// A count of 0 marks a file from outside the repository: it may be missing, and its exact number
// of games is not fixed.
struct RealFile {
  const char* name;
  std::string path;
  std::uint64_t games;
};

std::vector<RealFile> realFiles() {
  return {
      {"engine games with comments", std::string(OMBRELISK_TEST_DATA) + "/games.pgn", 300},
      {"games from set-up positions", std::string(OMBRELISK_TEST_DATA) + "/games-setup.pgn", 150},
      {"opening classification", findEcoPgn(), 0},
  };
}

TEST(GameFile, RealFilesLoadWithLegalMovesThroughout) {
  for (const RealFile& file : realFiles()) {
    if (file.path.empty() || access(file.path.c_str(), R_OK) != 0) {
      // A missing file is accepted only when its count is 0; a missing repository file must fail,
      // as skipping it would leave the test passing with nothing checked.
      ASSERT_EQ(file.games, 0u) << file.path << " is part of the repository";
      continue;  // eco.pgn comes with the pgn-extract package
    }
    const LoadedFile loaded = loadWholeFile(file.path);
    if (file.games != 0) {
      EXPECT_EQ(loaded.games, file.games) << file.name;
    } else {
      EXPECT_GT(loaded.games, 2000u) << file.name;
    }
    EXPECT_EQ(loaded.loaded, loaded.games) << file.name;
    // More moves than games shows that the move trees really hold moves, since empty trees would
    // pass every check of checkTree.
    EXPECT_GT(loaded.nodes, loaded.games) << file.name;
  }
}

TEST(GameFile, MainLinesAgreeWithPgnExtract) {
  const std::string program = findPgnExtract();
  if (program.empty()) GTEST_SKIP() << "pgn-extract is not installed";
  for (const RealFile& file : realFiles()) {
    if (file.path.empty() || access(file.path.c_str(), R_OK) != 0) continue;
    const LoadedFile loaded = loadWholeFile(file.path);
    const std::vector<std::string> oracle = pgnExtractMainLines(program, file.path);
    // The loop below indexes both lists with the same i, so their sizes have to agree first.
    ASSERT_EQ(oracle.size(), loaded.mainLines.size()) << file.name;
    int differences = 0;
    // Stops after five differences, as one cause may affect a great many games of a large file.
    for (std::size_t i = 0; i < oracle.size() && differences < 5; i++) {
      if (oracle[i] != loaded.mainLines[i]) {
        differences++;
        ADD_FAILURE() << file.name << ": game " << i + 1 << "\n ours:   " << loaded.mainLines[i]
                      << "\n oracle: " << oracle[i];
      }
    }
  }
}

// PGN as real files write it, in small files: each game's main line as we
// read it, and as pgn-extract reads the same file where the outside reader
// agrees that it is PGN.
struct PgnFormCase {
  const char* what;
  std::string contents;
  std::vector<std::string> mainLines;
  bool outsideReaderAgrees;
};

// Castling is expected as the king's own step, so 0-0 reads as e1g1 or e8g8 and 0-0-0 as e1c1 or
// e8c8, whatever "+" or "!?" follows and even when the move number is joined on, as in "4.0-0".
// The last case expects one game with an empty main line, which is not the same as no game.
const PgnFormCase PGN_FORM_CASES[] = {
    {"braces inside tag values",
     "[Event \"a{b\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n"
     "[Event \"second\"]\n[Annotator \"x]{y\"]\n[Result \"0-1\"]\n\n1. d4 d5 0-1\n\n"
     "[Event \"c}d\"]\n[Site \"q\\\"{r\"]\n\n1. c4 *\n",
     {"e2e4 e7e5", "d2d4 d7d5", "c2c4"},
     true},
    {"castling written with zeros, both colours",
     "[Event \"short\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 4. 0-0 Bc5 5. d3 0-0+ 6. Bg5 h6 *\n\n"
     "[Event \"long\"]\n\n1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. 0-0-0!? 0-0-0+ 6. e3 1/2-1/2\n\n"
     "[Event \"no blank after the number\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 4.0-0 Nxe4 1-0\n",
     {"e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 d2d3 e8g8 c1g5 h7h6",
      "d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8 e2e3", "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f6e4"},
     true},
    {"blank lines of blanks and carriage returns",
     "[Event \"blanks\"]\n   \n1. e4 *\n\n[Event \"blanks and CR\"]\n \r \r\n1. d4 *\n\n"
     "[Event \"CR LF\"]\r\n\r\n1. c4 *\r\n",
     {"e2e4", "d2d4", "c2c4"},
     true},
    // pgn-extract takes a line holding a tab for a blank line too; here a
    // tab is text, as it is for the game index.
    {"a line holding a tab is not blank", "[Event \"tab\"]\n\t\n1. c4 *\n", {""}, false},
};

TEST(GameFile, PgnAsRealFilesWriteIt) {
  const std::string program = findPgnExtract();
  for (const PgnFormCase& formCase : PGN_FORM_CASES) {
    writeWholeFile("form.pgn", formCase.contents);
    const LoadedFile loaded = loadWholeFile("form.pgn");
    EXPECT_EQ(loaded.mainLines, formCase.mainLines) << formCase.what;
    // Without pgn-extract the comparison with our own expected lines still runs, so this test does
    // not skip.
    if (!program.empty() && formCase.outsideReaderAgrees) {
      EXPECT_EQ(pgnExtractMainLines(program, "form.pgn"), formCase.mainLines) << formCase.what << " (pgn-extract)";
    }
  }
}

TEST(GameFile, WindowsLineEndsTabsAndByteOrderMarkReadLikeThePlainFile) {
  const std::string plain = readWholeFile(std::string(OMBRELISK_TEST_DATA) + "/games.pgn");
  ASSERT_FALSE(plain.empty());
  std::string converted = "\xef\xbb\xbf";
  // Blanks inside comments stay as they are; only those between tokens become tabs.
  bool inComment = false;
  for (const char c : plain) {
    if (c == '{') inComment = true;
    if (c == '}') inComment = false;
    if (c == '\n') {
      converted += "\r\n";
    } else if (c == ' ' && !inComment) {
      converted += '\t';  // tabs between tokens (tag lines keep their blanks after the name)
    } else {
      converted += c;
    }
  }
  // Tag lines keep their blanks (a tag name ends at a blank or a quote).
  std::string fixed;
  std::istringstream in(converted);
  std::string line;
  while (std::getline(in, line)) {
    // A tag line has its '[' at 0, except the first line of the file, where the three bytes of the
    // byte-order mark put it at 3.
    const std::size_t bracket = line.find('[');
    if (bracket == 0 || bracket == 3) std::replace(line.begin(), line.end(), '\t', ' ');
    // std::getline removes the line feed but leaves the carriage return at the end of the line, so
    // adding "\n" restores "\r\n".
    fixed += line + "\n";
  }
  writeWholeFile("converted.pgn", fixed);
  const LoadedFile original = loadWholeFile(std::string(OMBRELISK_TEST_DATA) + "/games.pgn");
  const LoadedFile windows = loadWholeFile("converted.pgn");
  EXPECT_EQ(windows.games, original.games);
  EXPECT_EQ(windows.mainLines, original.mainLines);
}

// --- Hostile input ------------------------------------------------------------

// Loads every game of the file in a child process with standard input at its
// end and a time limit: the exit status, or -2 for a signal (a crash, a
// sanitizer abort or the alarm of a hang).
int loadAllInChild(const std::string& path) {
  // Output still buffered at the fork would be copied into the child and written a second time
  // when it exits.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    // Code that waits for a key gets end of input at once instead of blocking. The child's own
    // failures use the statuses 3 and 4, so they cannot be taken for a loaded file.
    if (std::freopen("/dev/null", "r", stdin) == nullptr) _exit(3);
    alarm(60);
    GameFile gameFile;
    if (openGameFile(&gameFile, path.c_str()) != 0) _exit(4);
    // For a skipped game loadGame gives null, which is handed straight on to freeGameRecord.
    for (std::uint64_t n = 1; n <= gameFile.numberOfGames; n++) freeGameRecord(loadGame(&gameFile, n));
    closeGameFile(&gameFile);
    // Unlike _exit, this runs the exit handlers, so checks that a sanitizer does at exit still
    // count towards the status.
    std::exit(0);
  }
  int status = 0;
  // A failed fork or wait gives -3, apart from the -2 of a child ended by a signal. Exit statuses
  // keep only eight bits, so a child that exits with -1 is seen as 255.
  if (child < 0 || waitpid(child, &status, 0) != child) return -3;
  if (!WIFEXITED(status)) return -2;
  return WEXITSTATUS(status);
}

// The sample: the tags and the first moves (with their comments) of the
// first engine game, and a short game with variations and NAGs.
std::string sampleGame() {
  const std::string all = readWholeFile(std::string(OMBRELISK_TEST_DATA) + "/games.pgn");
  const std::size_t tagsEnd = all.find("[Result");
  const std::size_t movesStart = all.find("\n\n");
  const std::size_t movesCut = all.find("4. Nxd4", movesStart);
  EXPECT_TRUE(tagsEnd != std::string::npos && movesCut != std::string::npos);
  // The text from movesStart begins with the blank line after the tags, so the new Result tag is
  // followed by one, as the index and the reader need. The "*" closes the game cut before "4.
  // Nxd4".
  return all.substr(0, tagsEnd) + "[Result \"1-0\"]\n" + all.substr(movesStart, movesCut - movesStart) + "*\n" +
         "\n[Event \"x\"]\n\n1. e4 (1. d4 {v} d5 (1... Nf6)) e5 $1 2. Nf3 Nc6 3. Bb5 a6 4. O-O *\n";
}

TEST(GameFileHostile, TruncatedAtEveryByte) {
  const std::string sample = sampleGame();
  int halted = 0;
  for (std::size_t length = 0; length <= sample.size(); length++) {
    writeWholeFile("cut.pgn", sample.substr(0, length));
    const int status = loadAllInChild("cut.pgn");
    // 0 means the file was read to its end and 255 that the program halted by itself; a signal, a
    // hang or a failed set-up is not accepted.
    ASSERT_TRUE(status == 0 || status == 255) << "cut at " << length << ": status " << status;
    if (status == 255) halted++;
  }
  // Cuts inside a move token halt, cuts between tokens do not.
  EXPECT_GT(halted, 0);
  EXPECT_LT(static_cast<std::size_t>(halted), sample.size());
}

TEST(GameFileHostile, RandomByteFlips) {
  const std::string sample = sampleGame();
  // A fixed seed gives the same sequence on each run, so a failing round number is enough to find
  // the damaged text again.
  std::mt19937 generator(20261226);
  const char alphabet[] = "{}()[]\"$\n\r\t .-+=0123456789abcdefghKQRBNOx\xef";
  int statuses[256] = {};
  for (int round = 0; round < 250; round++) {
    std::string damaged = sample;
    const int flips = 1 + static_cast<int>(generator() % 4);
    for (int i = 0; i < flips; i++) {
      const std::size_t at = generator() % damaged.size();
      // About half of the changes are arbitrary bytes; the others come from characters that mean
      // something in PGN, which reach deeper into the reader. The - 1 leaves out the terminating
      // zero of the array.
      damaged[at] = (generator() & 1) != 0 ? static_cast<char>(generator() & 255)
                                        : alphabet[generator() % (sizeof(alphabet) - 1)];
    }
    writeWholeFile("flip.pgn", damaged);
    const int status = loadAllInChild("flip.pgn");
    ASSERT_TRUE(status == 0 || status == 255) << "round " << round << ": status " << status;
    // The assertion above leaves only 0 and 255, so the status is a valid index.
    statuses[status]++;
  }
  EXPECT_GT(statuses[0], 0);
}

// An array, because its size counts the NUL in the middle; a conversion from a plain C string
// would stop there. The user of it takes off 1 for the terminator.
constexpr char WITH_NUL[] = "[A \"1\"]\n\n1. e4\0 e5 *\n\n[B \"2\"]\n\n1. d4 *\n";

TEST(GameFileHostile, OddFilesLoadOrSkipWithoutHanging) {
  const struct {
    const char* what;
    std::string contents;
  } cases[] = {
      {"empty", ""},
      {"only blank lines", std::string(10000, '\n')},
      {"many '(' after a move", "[A \"1\"]\n\n1. e4 " + std::string(100000, '(') + "\n"},
      {"many nested variations", [] {
         std::string text = "[A \"1\"]\n\n1. e4 ";
         // None of the 100,000 variations is closed, so a reader that recursed without a limit
         // would use up the stack and show as -2.
         for (int i = 0; i < 100000; i++) text += "(e4 ";
         return text;
       }()},
      {"a million NAGs on one move", [] {
         std::string text = "[A \"1\"]\n\n1. e4";
         for (int i = 0; i < 1000000; i++) text += " $1";
         return text + " *\n";
       }()},
      {"a chain of 300,000 alternatives", [] {
         std::string text = "[A \"1\"]\n\n1. e4";
         // All of these are alternatives to the same move, a long chain instead of a deep nesting.
         // Walking the chain from its head for each new entry would take about 45 billion steps,
         // which the time limit would end.
         for (int i = 0; i < 300000; i++) text += " (1. d4)";
         return text + " *\n";
       }()},
      {"1 MB comment", "[A \"1\"]\n\n1. e4 {" + std::string(1 << 20, 'c') + "} e5\n"},
      {"unclosed 1 MB comment", "[A \"1\"]\n\n1. e4 {" + std::string(1 << 20, 'c') + "\n\n[B \"2\"]\n\n1. d4\n"},
      {"tag without closing quote", "[Event \"open\n[Site \"s\"]\n\n1. e4 *\n\n[Event \"next]\n\n1. d4 *\n"},
      {"only a bracket", "["},
      {"tags only", "[A \"1\"]\n[B \"2\"]"},
      {"NUL bytes", std::string(WITH_NUL, sizeof(WITH_NUL) - 1)},
      {"high bytes", "[A \"\xff\xfe\"]\n\n1. e4 {\xc3\xa9} e5 \xe2\x80\xa6 *\n"},
  };
  for (const auto& c : cases) {
    writeWholeFile("odd.pgn", c.contents);
    // Stricter than the tests above: a halt with 255 fails here as well.
    EXPECT_EQ(loadAllInChild("odd.pgn"), 0) << c.what;
  }
}

}  // namespace
