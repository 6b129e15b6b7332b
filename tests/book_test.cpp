// The opening-book builder: the files it writes, read back record by record
// with a reader of their own (little-endian 16-byte records, links as byte
// offsets), for single games and for a real PGN file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/legality.h"
#include "core/searchcontext.h"
#include "games/book.h"
#include "games/gamefile.h"
#include "games/gamerecord.h"
#include "outsidetools.h"
#include "tests/testdata.h"

namespace {

// Every record of both book files takes 16 bytes and links are byte offsets, so a valid link is a
// multiple of 16, and record n starts at n * 16. The overflow records of the index file follow the
// last bucket, the first of them at FIRST_OVERFLOW_OFFSET.
constexpr std::int32_t RECORD_SIZE = 16;
constexpr std::int32_t FIRST_OVERFLOW_OFFSET = BOOK_BUCKET_COUNT * RECORD_SIZE;  // 160112

// One index record in its order on disk: 8 bytes of key, then two links of 4 bytes. `next` leads
// to another record of the same bucket and `firstMove` into the move file, with -1 for no link. A
// `firstMove` of -1 also marks a bucket as empty.
struct IndexRecord {
  std::uint64_t key;
  std::int32_t next;
  std::int32_t firstMove;
};

// One move record: move, games and score take bytes 0 to 5, bytes 6 to 11 are reserved and `next`
// takes bytes 12 to 15. Only whether the reserved bytes are all zero is kept here, since their
// content is otherwise of no use to the tests.
struct MoveRecord {
  std::uint16_t move;
  std::uint16_t games;
  std::int16_t score;
  bool reservedZero;
  std::int32_t next;
};

// Goes from the last byte to the first, shifting the earlier ones up, so the result doesn't depend
// on the byte order of the machine. The bytes 01 02 give 0x02, then 0x0201, which is 513. The
// width may be at most 8.
std::uint64_t littleEndian(const unsigned char* bytes, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; i--) value = (value << 8) | bytes[i];
  return value;
}

// Goes through the unsigned 32-bit type so that the bytes FF FF FF FF come out as -1, the end of a
// chain, and not as 4294967295.
std::int32_t link(const unsigned char* bytes) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(littleEndian(bytes, 4)));
}

// A file that does not open gives the same empty result as an empty file. Callers that must tell
// the two apart have to check the number of records they expect.
std::vector<unsigned char> fileBytes(const char* name) {
  std::vector<unsigned char> bytes;
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return bytes;
  unsigned char block[65536];
  std::size_t count;
  while ((count = std::fread(block, 1, sizeof(block), file)) > 0) bytes.insert(bytes.end(), block, block + count);
  std::fclose(file);
  return bytes;
}

// Both book files as records, and helpers that follow their links.
struct BookFiles {
  std::vector<IndexRecord> index;
  std::vector<MoveRecord> moves;
  bool wholeRecords = true;

  // The sign is tested first, as a negative offset would turn into a huge unsigned number in the
  // last comparison. With two records, 0 and 16 pass, 8 lies inside a record and 32 lies past the
  // end. The end mark -1 does not pass either, so walkers of a chain test for it separately.
  static bool linkOk(std::int32_t offset, std::size_t count) {
    return offset >= 0 && offset % RECORD_SIZE == 0 && static_cast<std::size_t>(offset / RECORD_SIZE) < count;
  }
  // An offset past the last record makes at() throw. An offset of -1 does not: the integer
  // division gives 0 and so the first record, which is why callers have to rule out -1 beforehand.
  const IndexRecord& indexAt(std::int32_t offset) const { return index.at(offset / RECORD_SIZE); }
  const MoveRecord& moveAt(std::int32_t offset) const { return moves.at(offset / RECORD_SIZE); }

  // The index offset holding the key, found from its bucket; -1 when absent.
  std::int32_t indexOffsetOf(std::uint64_t key) const {
    // The bucket number is the remainder of the key, and buckets lie at the start of the file in
    // that order. With 10007 buckets, a key of 10010 belongs to bucket 3 and its search starts at
    // offset 48.
    std::int32_t offset = static_cast<std::int32_t>(key % BOOK_BUCKET_COUNT) * RECORD_SIZE;
    // A sound chain cannot be longer than the index itself, so the step limit ends the walk when
    // links form a circle. A broken link ends it too, and the key then counts as absent.
    for (std::size_t steps = 0; steps <= index.size() && offset != -1 && linkOk(offset, index.size()); steps++) {
      const IndexRecord& record = indexAt(offset);
      // The second condition is needed for key 0: an empty bucket stores that key as well and
      // would otherwise be returned as a position.
      if (record.key == key && record.firstMove != -1) return offset;
      offset = record.next;
    }
    return -1;
  }

  // The move chain of a position, in chain order.
  std::vector<MoveRecord> movesOf(std::uint64_t key) const {
    std::vector<MoveRecord> chain;
    const std::int32_t indexOffset = indexOffsetOf(key);
    if (indexOffset == -1) return chain;
    std::int32_t offset = indexAt(indexOffset).firstMove;
    // The same protection as in the index walk: a circle of links stops once the chain is longer
    // than the whole move file. A chain cut short by a broken link is returned without a
    // complaint, so tests pair this with expectWellFormed, which reports such a link.
    while (offset != -1 && linkOk(offset, moves.size()) && chain.size() <= moves.size()) {
      chain.push_back(moveAt(offset));
      offset = moveAt(offset).next;
    }
    return chain;
  }

  // Each ply that enters the book adds one to the games of one move record, so this sum is the
  // number of plies counted, not of games played. That holds as long as no counter has reached its
  // upper limit.
  std::uint64_t totalGames() const {
    std::uint64_t total = 0;
    for (const MoveRecord& record : moves) total += record.games;
    return total;
  }
};

// Opens the files by name in the current directory, independently of the streams that the builder
// holds. What still waits in those streams is not seen, so an open book has to be flushed first,
// as flushAndRead does.
BookFiles readBookFiles() {
  BookFiles files;
  const std::vector<unsigned char> index = fileBytes(BOOK_INDEX_FILE_NAME);
  const std::vector<unsigned char> moves = fileBytes(BOOK_MOVE_FILE_NAME);
  // The loops below drop an incomplete record at the end of a file. This flag keeps that visible,
  // and expectWellFormed refuses the book when it is false.
  files.wholeRecords = index.size() % RECORD_SIZE == 0 && moves.size() % RECORD_SIZE == 0;
  for (std::size_t at = 0; at + RECORD_SIZE <= index.size(); at += RECORD_SIZE) {
    const unsigned char* bytes = index.data() + at;
    files.index.push_back({littleEndian(bytes, 8), link(bytes + 8), link(bytes + 12)});
  }
  for (std::size_t at = 0; at + RECORD_SIZE <= moves.size(); at += RECORD_SIZE) {
    const unsigned char* bytes = moves.data() + at;
    bool reservedZero = true;
    for (int i = 6; i < 12; i++) reservedZero = reservedZero && bytes[i] == 0;
    // The score is read as an unsigned 16-bit number and then narrowed to the signed type, so FF
    // FF becomes -1.
    files.moves.push_back({static_cast<std::uint16_t>(littleEndian(bytes, 2)),
                           static_cast<std::uint16_t>(littleEndian(bytes + 2, 2)),
                           static_cast<std::int16_t>(littleEndian(bytes + 4, 2)), reservedZero, link(bytes + 12)});
  }
  return files;
}

// Every structural property of a book: buckets and overflow records each
// reached once from their bucket, every key in its own bucket's chain and
// there only once, every move record in exactly one position's chain, no
// move twice in a chain, reserved bytes zero.
void expectWellFormed(const BookFiles& files) {
  // A failed ASSERT leaves only this function and not the calling test, which goes on with its own
  // expectations. The asserts are used where going on would index outside a vector or walk a
  // circle, the expectations where the walk can continue.
  ASSERT_TRUE(files.wholeRecords);
  ASSERT_GE(files.index.size(), static_cast<std::size_t>(BOOK_BUCKET_COUNT));
  std::vector<bool> indexSeen(files.index.size(), false);
  std::vector<bool> moveSeen(files.moves.size(), false);
  std::set<std::uint64_t> keys;
  for (std::int32_t bucket = 0; bucket < BOOK_BUCKET_COUNT; bucket++) {
    std::int32_t offset = bucket * RECORD_SIZE;
    const IndexRecord& head = files.indexAt(offset);
    // An empty bucket must have no successor: overflow records may hang only from a bucket that
    // holds a position. A key placed in the overflow area while its bucket is still free would
    // fail here.
    if (head.firstMove == -1) {
      EXPECT_EQ(head.key, 0u) << "empty bucket " << bucket;
      EXPECT_EQ(head.next, -1) << "empty bucket " << bucket;
      indexSeen[bucket] = true;
      continue;
    }
    while (offset != -1) {
      // The link is checked before it serves as an index into `indexSeen`. The next check also
      // makes the loop end, because every pass marks a record that was not marked before.
      ASSERT_TRUE(BookFiles::linkOk(offset, files.index.size())) << "index link " << offset;
      ASSERT_FALSE(indexSeen[offset / RECORD_SIZE]) << "index chain of bucket " << bucket << " revisits " << offset;
      indexSeen[offset / RECORD_SIZE] = true;
      const IndexRecord& record = files.indexAt(offset);
      EXPECT_EQ(record.key % BOOK_BUCKET_COUNT, static_cast<std::uint64_t>(bucket)) << "key in a foreign bucket";
      EXPECT_TRUE(keys.insert(record.key).second) << "key stored twice";
      // This set is new for each position, since the same move may well occur in many positions.
      // `moveSeen` spans the whole book instead, so two positions that share a move record, or a
      // chain that runs into another, are caught.
      std::set<std::uint16_t> movesHere;
      std::int32_t moveOffset = record.firstMove;
      EXPECT_NE(moveOffset, -1) << "position without moves at " << offset;
      while (moveOffset != -1) {
        ASSERT_TRUE(BookFiles::linkOk(moveOffset, files.moves.size())) << "move link " << moveOffset;
        ASSERT_FALSE(moveSeen[moveOffset / RECORD_SIZE]) << "move record " << moveOffset << " reached twice";
        moveSeen[moveOffset / RECORD_SIZE] = true;
        const MoveRecord& move = files.moveAt(moveOffset);
        EXPECT_TRUE(movesHere.insert(move.move).second) << "move twice in one chain";
        EXPECT_TRUE(move.reservedZero);
        EXPECT_GE(move.games, 1);
        // A game changes the score by -1, 0 or 1, so its size can't exceed the number of games.
        // This remains true at the limits of the counters, 65535 games and a score of 32767 either
        // way.
        EXPECT_LE(std::abs(move.score), static_cast<int>(move.games));
        moveOffset = move.next;
      }
      offset = record.next;
    }
  }
  // The walk started only from buckets. A record that was written but never linked, or whose link
  // was overwritten later, is still unmarked here.
  for (std::size_t i = 0; i < indexSeen.size(); i++) EXPECT_TRUE(indexSeen[i]) << "index record " << i << " unlinked";
  for (std::size_t i = 0; i < moveSeen.size(); i++) EXPECT_TRUE(moveSeen[i]) << "move record " << i << " unlinked";
}

// Lets a unique_ptr release a game with the function that belongs to newGameRecord. The unique_ptr
// does not call it for a null pointer.
struct FreeGame {
  void operator()(GameRecord* game) const { freeGameRecord(game); }
};
using GamePointer = std::unique_ptr<GameRecord, FreeGame>;

// A game from the start position with moves in coordinate text ("e2e4",
// castling as the king's move).
GamePointer makeGame(const char* result, std::initializer_list<const char*> moves, const char* white = "Alpha",
                     const char* black = "Beta") {
  // The function returns a value, so the fatal ASSERT macros cannot be used in it and a refused
  // move is reported without stopping the test. The moves are appended in order because each is
  // played in the position that the earlier ones lead to.
  GamePointer game(newGameRecord());
  EXPECT_NE(game, nullptr);
  std::strcpy(game->result, result);
  std::strcpy(game->white, white);
  std::strcpy(game->black, black);
  for (const char* move : moves) EXPECT_EQ(appendMoveToGame(game.get(), parseMove(move)), 0) << move;
  return game;
}

// Serves games whose move list is put together at run time, which an initializer list cannot hold.
GamePointer makeGameOf(const char* result, const std::vector<std::string>& moves) {
  GamePointer game = makeGame(result, {});
  for (const std::string& move : moves) {
    EXPECT_EQ(appendMoveToGame(game.get(), parseMove(move.c_str())), 0) << move;
  }
  return game;
}

// The keys of the positions before each move of the main line.
std::vector<std::uint64_t> keysBeforeMoves(const GameRecord& game) {
  // Entry n is the key before ply n + 1: keys[0] is the start position and keys[49] the position
  // in which the 50th ply is played. The position after the last move has no node and so no key
  // here.
  std::vector<std::uint64_t> keys;
  for (const MoveNode* node = game.firstMove; node != nullptr; node = node->next) {
    keys.push_back(node->position.hashValue);
  }
  return keys;
}

std::uint16_t shortMove(const char* text) { return static_cast<std::uint16_t>(getShortMove(parseMove(text))); }

std::size_t countOccurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search resumes one character after each hit, so overlapping hits count separately: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

// Each test builds its book in a fresh directory of its own.
class BookTest : public testing::Test {
 protected:
  // The order matters: the old directory is saved before it is left, and the book is opened only
  // after the change, because its file names are relative. mkdtemp writes the final name over the
  // X characters in `directory` itself. If an assertion fails here, the test body is not run, but
  // TearDown is.
  void SetUp() override {
    ASSERT_NE(getcwd(savedDirectory, sizeof(savedDirectory)), nullptr);
    directory = (std::filesystem::temp_directory_path() / "ombrelisk-book-XXXXXX").string();
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    ASSERT_EQ(chdir(directory.c_str()), 0);
    ASSERT_EQ(openBook(&book), 0);
    initializeBookIndex(&book);
  }

  // Runs after tests that have closed the book themselves too, so closing twice has to be
  // harmless. The process leaves the directory before it is removed, and the error code keeps a
  // failed removal from throwing.
  void TearDown() override {
    closeBook(&book);
    EXPECT_EQ(chdir(savedDirectory), 0);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  // Adds the games of a PGN file as "-b" does, the book staying open; -2
  // when the file does not open.
  int addGamesOf(const std::string& path) {
    // The result -2 is kept apart from the -1 of a failed build, so a test that expects -1 does
    // not pass merely because its PGN file was missing.
    GameFile gameFile{};
    if (openGameFile(&gameFile, path.c_str()) != 0) return -2;
    const int result = addGamesToBook(&book, &gameFile, path.c_str(), BOOK_PLY_LIMIT);
    closeGameFile(&gameFile);
    return result;
  }

  // The files as they stand, the book staying open.
  BookFiles flushAndRead() {
    // The null checks are not only for closed books: fflush with a null pointer would flush every
    // open output stream of the process.
    if (book.indexFile != nullptr) std::fflush(book.indexFile);
    if (book.moveFile != nullptr) std::fflush(book.moveFile);
    return readBookFiles();
  }

  // Value-initialised, so both file pointers are null until openBook sets them.
  OpeningBook book{};
  std::string directory;
  char savedDirectory[4096];
};

TEST_F(BookTest, EmptyBookHoldsOnlyEmptyBuckets) {
  const BookFiles files = flushAndRead();
  EXPECT_EQ(files.index.size(), static_cast<std::size_t>(BOOK_BUCKET_COUNT));
  EXPECT_TRUE(files.moves.empty());
  expectWellFormed(files);
  // The empty bucket of key 0 must not pass for a position of key 0.
  EXPECT_EQ(findBookIndexEntry(&book, 0), -1);
}

// White's e4 in a game that White won scores 1 and Black's e5 in the same game scores -1: the sign
// follows the side that made the move, not White.
TEST_F(BookTest, OneGameGivesEachMoveOneGameAndTheMoversScore) {
  const GamePointer game = makeGame("1-0", {"e2e4", "e7e5"});
  addGameToBook(&book, game.get(), BOOK_PLY_LIMIT);
  const BookFiles files = flushAndRead();
  expectWellFormed(files);
  const std::vector<std::uint64_t> keys = keysBeforeMoves(*game);
  ASSERT_EQ(keys.size(), 2u);
  // A condition of the test rather than a result. If the two positions shared a bucket, the second
  // would go to the overflow area and the exact index size and record places expected below would
  // not hold.
  ASSERT_NE(keys[0] % BOOK_BUCKET_COUNT, keys[1] % BOOK_BUCKET_COUNT);
  EXPECT_EQ(files.index.size(), static_cast<std::size_t>(BOOK_BUCKET_COUNT));
  ASSERT_EQ(files.moves.size(), 2u);
  // Records in the order of creation, each position in its own bucket.
  EXPECT_EQ(files.moves[0].move, shortMove("e2e4"));
  EXPECT_EQ(files.moves[0].games, 1);
  EXPECT_EQ(files.moves[0].score, 1);
  EXPECT_EQ(files.moves[0].next, -1);
  EXPECT_EQ(files.moves[1].move, shortMove("e7e5"));
  EXPECT_EQ(files.moves[1].games, 1);
  EXPECT_EQ(files.moves[1].score, -1);
  const IndexRecord& start = files.index[keys[0] % BOOK_BUCKET_COUNT];
  EXPECT_EQ(start.key, keys[0]);
  // Offset 0 is a real link, to the first move record. That is why chains end with -1 and not with
  // 0.
  EXPECT_EQ(start.firstMove, 0);
  EXPECT_EQ(start.next, -1);
  const IndexRecord& afterE4 = files.index[keys[1] % BOOK_BUCKET_COUNT];
  EXPECT_EQ(afterE4.key, keys[1]);
  EXPECT_EQ(afterE4.firstMove, RECORD_SIZE);
  // The builder's own lookups agree with the files.
  EXPECT_EQ(findBookMoveEntry(&book, keys[1], shortMove("e7e5")), RECORD_SIZE);
  // The position is in the book but this move was not played in it, so the lookup runs to the end
  // of the move chain.
  EXPECT_EQ(findBookMoveEntry(&book, keys[1], shortMove("d7d5")), -1);
}

TEST_F(BookTest, ResultsCountForTheSideThatMoved) {
  struct Case {
    const char* result;
    int whiteScore;  // per game, for White's move
  };
  constexpr Case cases[] = {{"1-0", 1}, {"0-1", -1}, {"1/2-1/2", 0}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.result);
    // Every case needs an empty book, as the expectations count all its records. SetUp has already
    // opened one, which is closed before the files are opened again.
    closeBook(&book);
    ASSERT_EQ(openBook(&book), 0);
    initializeBookIndex(&book);
    const GamePointer game = makeGame(test.result, {"d2d4", "g8f6", "c2c4"});
    // Twice: the same records count two games, nothing new is created.
    addGameToBook(&book, game.get(), BOOK_PLY_LIMIT);
    const std::size_t movesAfterOne = flushAndRead().moves.size();
    addGameToBook(&book, game.get(), BOOK_PLY_LIMIT);
    const BookFiles files = flushAndRead();
    expectWellFormed(files);
    EXPECT_EQ(files.index.size(), static_cast<std::size_t>(BOOK_BUCKET_COUNT));
    ASSERT_EQ(files.moves.size(), 3u);
    EXPECT_EQ(movesAfterOne, 3u);
    for (std::size_t i = 0; i < 3; i++) {
      EXPECT_EQ(files.moves[i].games, 2);
      // Even plies are White's. For "0-1" the three records must hold -2, 2 and -2 after two
      // games; for a draw all stay at 0 while the games still count.
      EXPECT_EQ(files.moves[i].score, 2 * (i % 2 == 0 ? test.whiteScore : -test.whiteScore)) << "ply " << i;
    }
  }
}

TEST_F(BookTest, OnlyTheFirstFiftyPliesOfALongGameCount) {
  // 48 plies of knight moves back and forth, 1. e4 e5 as plies 49 and 50,
  // then 2. d4 as ply 51 and 69 more plies of shuffling: 120 in all.
  std::vector<std::string> moves;
  // Four plies bring all knights home with White to move again, so the start position recurs after
  // every round. Twelve rounds give 48 plies and twelve visits with g1f3; the e2e4 that follows is
  // a second move of that same position.
  for (int i = 0; i < 12; i++) moves.insert(moves.end(), {"g1f3", "g8f6", "f3g1", "f6g8"});
  moves.insert(moves.end(), {"e2e4", "e7e5", "d2d4"});
  // After d2d4 it is Black's turn, so these rounds begin with a black knight. They add 68 plies,
  // and with the last single move the game has 48 + 3 + 68 + 1 = 120.
  for (int i = 0; i < 17; i++) moves.insert(moves.end(), {"b8c6", "b1c3", "c6b8", "c3b1"});
  moves.push_back("b8c6");
  ASSERT_EQ(moves.size(), 120u);
  const GamePointer game = makeGameOf("0-1", moves);
  addGameToBook(&book, game.get(), BOOK_PLY_LIMIT);
  const BookFiles files = flushAndRead();
  expectWellFormed(files);
  EXPECT_EQ(files.totalGames(), 50u);
  // A repeated position counts its move once per visit.
  const std::vector<std::uint64_t> keys = keysBeforeMoves(*game);
  const std::vector<MoveRecord> start = files.movesOf(keys[0]);
  ASSERT_EQ(start.size(), 2u);
  EXPECT_EQ(start[0].move, shortMove("g1f3"));
  EXPECT_EQ(start[0].games, 12);
  EXPECT_EQ(start[1].move, shortMove("e2e4"));
  EXPECT_EQ(start[1].games, 1);
  EXPECT_EQ(start[1].score, -1);
  EXPECT_EQ(files.movesOf(keys[49]).size(), 1u);  // e5, the 50th ply
  EXPECT_TRUE(files.movesOf(keys[50]).empty());   // d4, the 51st
  // The position before the 51st ply must have no index record at all, not just an empty move
  // chain.
  EXPECT_EQ(files.indexOffsetOf(keys[50]), -1);
}

TEST_F(BookTest, MovesOfOnePositionChainInTheOrderMet) {
  const GamePointer first = makeGame("1-0", {"e2e4", "e7e5"});
  const GamePointer second = makeGame("0-1", {"d2d4", "d7d5"});
  // The e7e5 of this game follows c2c4 and so belongs to another position than the e7e5 of the
  // first game. The two must not share a record.
  const GamePointer third = makeGame("1/2-1/2", {"c2c4", "e7e5"});
  addGameToBook(&book, first.get(), BOOK_PLY_LIMIT);
  addGameToBook(&book, second.get(), BOOK_PLY_LIMIT);
  addGameToBook(&book, third.get(), BOOK_PLY_LIMIT);
  addGameToBook(&book, second.get(), BOOK_PLY_LIMIT);
  const BookFiles files = flushAndRead();
  expectWellFormed(files);
  const std::uint64_t startKey = keysBeforeMoves(*first)[0];
  std::size_t startEntries = 0;
  // Looks through all records instead of following the bucket chain, so a second entry for the
  // start position would be found wherever it lay.
  for (const IndexRecord& record : files.index) startEntries += record.key == startKey ? 1 : 0;
  EXPECT_EQ(startEntries, 1u);
  const std::vector<MoveRecord> chain = files.movesOf(startKey);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0].move, shortMove("e2e4"));
  EXPECT_EQ(chain[1].move, shortMove("d2d4"));
  // The repeated game raises the counters of the existing record. It neither creates a new one nor
  // moves d2d4 from its place between the other two.
  EXPECT_EQ(chain[1].games, 2);
  EXPECT_EQ(chain[1].score, -2);
  EXPECT_EQ(chain[2].move, shortMove("c2c4"));
  EXPECT_EQ(chain[2].score, 0);
}

// The legal moves of a position in square order.
std::vector<Move> legalMoves(const Position& position) {
  std::vector<Move> moves;
  for (const Move move : getPseudoLegalMoves(position)) {
    if (moveIsLegal(&position, move) != 0) moves.push_back(move);
  }
  return moves;
}

// A pair of first moves with the keys they lead to. The last position is kept as well, since a
// third move has to be found in it later.
struct TwoPlyLine {
  Move first;
  Move second;
  std::uint64_t keyAfterFirst;
  std::uint64_t keyAfterSecond;
  Position afterSecond;
};

TEST_F(BookTest, KeysOfOneBucketChainThroughTheOverflowArea) {
  // Two real positions two plies from the start whose keys share a bucket,
  // while no other position of the two games does.
  auto context = std::make_unique<SearchContext>();
  // One game record is reused to walk through all pairs of moves. Its result does not matter, as
  // it never enters the book.
  GamePointer scratch = makeGame("*", {});
  std::vector<TwoPlyLine> lines;
  const std::uint64_t startKey = positionFrom(START_FEN).hashValue;
  for (const Move first : legalMoves(positionFrom(START_FEN))) {
    resetGame(scratch.get());
    ASSERT_EQ(appendMoveToGame(scratch.get(), first), 0);
    ASSERT_EQ(loadGamePosition(context.get(), scratch.get()), 0);
    // This must be a copy: the inner loop loads further positions into the same context while the
    // key and the moves of this one are still in use.
    const Position afterFirst = context->position;
    for (const Move second : legalMoves(afterFirst)) {
      ASSERT_EQ(appendMoveToGame(scratch.get(), second), 0);
      ASSERT_EQ(loadGamePosition(context.get(), scratch.get()), 0);
      lines.push_back({first, second, afterFirst.hashValue, context->position.hashValue, context->position});
      // Back to the position after the first move.
      freeMoveNodes(scratch->lastMove);
      // The second node has just been freed, so both the link to it and the pointer to the last
      // move must be reset before the next move is appended.
      scratch->firstMove->next = nullptr;
      scratch->lastMove = scratch->firstMove;
    }
  }
  // Each side has 20 first moves, so there are 20 * 20 pairs. The list is complete from here on,
  // which lets `a` and `b` point into it without a later push_back moving the elements.
  ASSERT_EQ(lines.size(), 400u);
  auto bucket = [](std::uint64_t key) { return key % BOOK_BUCKET_COUNT; };
  const TwoPlyLine* a = nullptr;
  const TwoPlyLine* b = nullptr;
  for (std::size_t i = 0; i < lines.size() && a == nullptr; i++) {
    for (std::size_t j = i + 1; j < lines.size() && a == nullptr; j++) {
      const TwoPlyLine& x = lines[i];
      const TwoPlyLine& y = lines[j];
      // Equal keys would be one position to the book, not two positions in one bucket, so such a
      // pair is no use here.
      if (bucket(x.keyAfterSecond) != bucket(y.keyAfterSecond) || x.keyAfterSecond == y.keyAfterSecond) continue;
      std::set<std::uint64_t> others = {bucket(startKey), bucket(x.keyAfterFirst), bucket(y.keyAfterFirst)};
      const std::size_t distinctFirsts = x.keyAfterFirst == y.keyAfterFirst ? 1 : 2;
      // The positions before the shared bucket need buckets of their own. With different first
      // moves the set must have three members, the start and two replies, and with the same first
      // move two. Together with the shared bucket lying outside the set, this leaves exactly one
      // overflow record to expect.
      if (others.size() == 1 + distinctFirsts && others.count(bucket(x.keyAfterSecond)) == 0) {
        a = &x;
        b = &y;
      }
    }
  }
  ASSERT_NE(a, nullptr) << "no two positions two plies deep share a bucket";
  auto gameOf = [&](const TwoPlyLine& line) {
    GamePointer game = makeGame("1-0", {});
    EXPECT_EQ(appendMoveToGame(game.get(), line.first), 0);
    EXPECT_EQ(appendMoveToGame(game.get(), line.second), 0);
    // A position enters the book only when a move is played from it, so each game needs a third
    // ply. Which move it is does not matter.
    EXPECT_EQ(appendMoveToGame(game.get(), legalMoves(line.afterSecond).at(0)), 0);
    return game;
  };
  const GamePointer gameA = gameOf(*a);
  const GamePointer gameB = gameOf(*b);
  addGameToBook(&book, gameA.get(), BOOK_PLY_LIMIT);
  addGameToBook(&book, gameB.get(), BOOK_PLY_LIMIT);
  addGameToBook(&book, gameB.get(), BOOK_PLY_LIMIT);  // found again through the chain
  const BookFiles files = flushAndRead();
  expectWellFormed(files);
  ASSERT_EQ(files.index.size(), static_cast<std::size_t>(BOOK_BUCKET_COUNT) + 1);
  const IndexRecord& head = files.index.at(bucket(a->keyAfterSecond));
  EXPECT_EQ(head.key, a->keyAfterSecond);
  // The first key to arrive keeps the bucket and the second is linked behind it, so the order in
  // which the two games are added decides these expectations.
  EXPECT_EQ(head.next, FIRST_OVERFLOW_OFFSET);
  const IndexRecord& overflow = files.indexAt(FIRST_OVERFLOW_OFFSET);
  EXPECT_EQ(overflow.key, b->keyAfterSecond);
  EXPECT_EQ(overflow.next, -1);
  const std::vector<MoveRecord> movesOfB = files.movesOf(b->keyAfterSecond);
  ASSERT_EQ(movesOfB.size(), 1u);
  EXPECT_EQ(movesOfB[0].games, 2);
  EXPECT_EQ(findBookIndexEntry(&book, b->keyAfterSecond), FIRST_OVERFLOW_OFFSET);
  EXPECT_EQ(findBookIndexEntry(&book, a->keyAfterSecond), static_cast<std::int32_t>(bucket(a->keyAfterSecond)) * 16);
}

TEST_F(BookTest, UnfinishedAndSetUpGamesAreSkippedWithTheirLine) {
  struct Case {
    const char* result;
    const char* setUp;
    const char* fen;
    bool skipped;
  };
  // The result must match exactly, as the entry with a trailing space shows. A FEN tag alone is
  // enough for skipping, even if it holds the start position, whereas a SetUp of "0" without a FEN
  // is an ordinary game.
  const Case cases[] = {
      {"*", "", "", true},
      {"", "", "", true},
      {"1-0 ", "", "", true},
      {"1-0", "1", START_FEN, true},
      {"0-1", "", START_FEN, true},
      {"1-0", "0", "", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.result) + "|" + test.setUp + "|" + test.fen);
    closeBook(&book);
    ASSERT_EQ(openBook(&book), 0);
    initializeBookIndex(&book);
    const GamePointer game = makeGame(test.result, {"e2e4"}, "Carlsen", "Nakamura");
    // The tags are set after the moves: the moves are played from the start.
    std::strcpy(game->setUp, test.setUp);
    std::strcpy(game->fen, test.fen);
    // The log keeps the lines of the earlier cases, so only the difference between before and
    // after belongs to this case.
    const std::size_t linesBefore = countOccurrences(readLogFile(), "Skipping book game Carlsen-Nakamura.\n");
    addGameToBook(&book, game.get(), BOOK_PLY_LIMIT);
    const std::size_t lines =
        countOccurrences(readLogFile(), "Skipping book game Carlsen-Nakamura.\n") - linesBefore;
    const BookFiles files = flushAndRead();
    EXPECT_EQ(lines, test.skipped ? 1u : 0u);
    EXPECT_EQ(files.moves.size(), test.skipped ? 0u : 1u);
  }
}

TEST(BookCounters, SaturateInsteadOfWrapping) {
  struct Case {
    // Results are coded 1 for a white win, 2 for a draw and 3 for a black win. The same code
    // therefore gives opposite scores for the two movers.
    int games, score, mover, result;
    int expectedGames, expectedScore;
  };
  // The two counters stop independently: with games already at 65535, a score of 32766 still rises
  // to 32767 and a lost game brings 32767 back to 32766. The lower limit is -32767, so the range
  // is the same for both colours.
  constexpr Case cases[] = {
      {0, 0, WHITE, 1, 1, 1},           {0, 0, BLACK, 1, 1, -1},          {0, 0, BLACK, 3, 1, 1},
      {0, 0, WHITE, 3, 1, -1},          {7, 3, WHITE, 2, 8, 3},           {65534, 0, WHITE, 2, 65535, 0},
      {65535, 0, WHITE, 2, 65535, 0},   {65535, 32766, WHITE, 1, 65535, 32767},
      {65535, 32767, WHITE, 1, 65535, 32767}, {65535, -32767, WHITE, 3, 65535, -32767},
      {65535, 32767, WHITE, 3, 65535, 32766},
  };
  for (const Case& test : cases) {
    BookMoveEntry entry{shortMove("e2e4"), static_cast<std::uint16_t>(test.games),
                        static_cast<std::int16_t>(test.score), -1};
    countBookGame(&entry, test.mover, test.result);
    EXPECT_EQ(entry.numberOfGames, test.expectedGames) << test.games << " " << test.score;
    EXPECT_EQ(entry.score, test.expectedScore) << test.games << " " << test.score;
  }
}

TEST_F(BookTest, SixtyFiveThousandGamesSaturateTheCounters) {
  const GamePointer game = makeGame("1-0", {"e2e4", "e7e5"});
  // Two games more than the 16-bit counter can hold: a counter that wrapped would show 1 instead
  // of 65535. The score passes its own limit about halfway through.
  for (int i = 0; i < 65537; i++) addGameToBook(&book, game.get(), BOOK_PLY_LIMIT);
  const BookFiles files = flushAndRead();
  ASSERT_EQ(files.moves.size(), 2u);
  EXPECT_EQ(files.moves[0].games, 65535);
  EXPECT_EQ(files.moves[0].score, 32767);
  EXPECT_EQ(files.moves[1].games, 65535);
  EXPECT_EQ(files.moves[1].score, -32767);
}

TEST_F(BookTest, AFullBookStopsAddingAndStaysConsistent) {
  const GamePointer first = makeGame("1-0", {"e2e4", "e7e5"});
  addGameToBook(&book, first.get(), BOOK_PLY_LIMIT);
  // As if the move file held every record that a 32-bit link can reach.
  const std::int32_t realCount = book.moveEntryCount;
  // This is 134217728 records. The last of them would start at 2147483632, which still fits a
  // signed 32-bit link, while the next would need 2147483648, one more than the largest value.
  book.moveEntryCount = INT32_MAX / 16 + 1;
  const GamePointer second = makeGame("1-0", {"e2e4", "c7c5"});
  addGameToBook(&book, second.get(), BOOK_PLY_LIMIT);
  addGameToBook(&book, second.get(), BOOK_PLY_LIMIT);
  EXPECT_TRUE(book.full);
  // Two games were added to the full book, but the message must appear only once.
  EXPECT_EQ(countOccurrences(readLogFile(), "32-bit"), 1u);
  book.moveEntryCount = realCount;
  const BookFiles files = flushAndRead();
  expectWellFormed(files);
  ASSERT_EQ(files.moves.size(), 2u);
  // e4 of the second game was counted before c5 found no room; then nothing.
  EXPECT_EQ(files.moves[0].games, 2);
  // A second e5 was never played, and c5 must have left no trace in the chain that e5 stands in.
  EXPECT_EQ(files.moves[1].games, 1);
}

TEST_F(BookTest, AFailedWriteStopsTheBuildWithOneLine) {
  const GamePointer first = makeGame("1-0", {"e2e4", "e7e5"});
  addGameToBook(&book, first.get(), BOOK_PLY_LIMIT);
  std::fflush(book.moveFile);
  // The move file becomes a stream that cannot be written.
  std::fclose(book.moveFile);
  book.moveFile = std::fopen(BOOK_MOVE_FILE_NAME, "rb");
  ASSERT_NE(book.moveFile, nullptr);
  const GamePointer second = makeGame("0-1", {"d2d4", "d7d5", "c2c4"});
  testing::internal::CaptureStderr();
  // The first attempt fails on the new move d2d4. The other two must return without trying to
  // write again, which the comparison with exactly one error line shows.
  for (int i = 0; i < 3; i++) addGameToBook(&book, second.get(), BOOK_PLY_LIMIT);
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(book.failed);
  EXPECT_EQ(error, std::string("### Could not write book file 'ombrelisk-book.mov': ") + std::strerror(EBADF) +
                       ". ###\n");
  EXPECT_EQ(readLogFile().find("book file"), std::string::npos);
  const BookFiles files = flushAndRead();
  // The failed game must not leave a position or a link that points at the record which was never
  // written.
  expectWellFormed(files);
  EXPECT_EQ(files.moves.size(), 2u);
}

void writeText(const char* name, const char* text) {
  FILE* file = std::fopen(name, "w");
  ASSERT_NE(file, nullptr);
  std::fputs(text, file);
  // The text may be written only when the stream closes, so an error can show up here first.
  ASSERT_EQ(std::fclose(file), 0);
}

// The games have four and two plies, and no move is played twice from the same position. Together
// they make six move records, though both begin in the start position.
constexpr const char* TWO_GAMES =
    "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n[Result \"0-1\"]\n\n1. d4 d5 0-1\n";

// Each way a book file can fail in the middle of the build: the build ends
// at the first failure, which is the one line on standard error, and the
// book counts as failed through the close as well.
TEST_F(BookTest, AFailedBookFileEndsTheBuildAsAFailure) {
  // The first three replace the move stream by one that refuses writing, refuses reading or has no
  // room left. The last leaves both streams usable and damages the data instead.
  enum Damage { READ_ONLY_MOVES, APPEND_ONLY_MOVES, MOVES_ON_FULL_DEVICE, BROKEN_INDEX_LINK };
  struct Case {
    Damage damage;
    std::string line;
  };
  const std::string prefix = "### Could not ";
  const Case cases[] = {
      {READ_ONLY_MOVES, prefix + "write book file 'ombrelisk-book.mov': " + std::strerror(EBADF) + ". ###\n"},
      {APPEND_ONLY_MOVES, prefix + "read book file 'ombrelisk-book.mov': " + std::strerror(EBADF) + ". ###\n"},
      {MOVES_ON_FULL_DEVICE, prefix + "write book file 'ombrelisk-book.mov': " + std::strerror(ENOSPC) + ". ###\n"},
      {BROKEN_INDEX_LINK, prefix + "read book file 'ombrelisk-book.idx': broken link 8. ###\n"},
  };
  writeText("two.pgn", TWO_GAMES);
  const GamePointer first = makeGame("1-0", {"e2e4", "e7e5"});
  const std::uint64_t startKey = keysBeforeMoves(*first)[0];
  for (const Case& test : cases) {
    SCOPED_TRACE(test.line);
    closeBook(&book);
    // The log is checked below for games that must not appear, so lines from an earlier case would
    // spoil the result.
    std::remove(LOG_FILE_NAME);
    ASSERT_EQ(openBook(&book), 0);
    initializeBookIndex(&book);
    // A device that is always full reads as zeros: it takes the place of an
    // empty move file. The others are damaged in a book of one game.
    if (test.damage != MOVES_ON_FULL_DEVICE) addGameToBook(&book, first.get(), BOOK_PLY_LIMIT);
    // The records of the first game must be on disk before the stream is exchanged, since the new
    // stream opens the same file by name and sees only what was written.
    ASSERT_EQ(std::fflush(book.moveFile), 0);
    ASSERT_EQ(std::fflush(book.indexFile), 0);
    switch (test.damage) {
      case READ_ONLY_MOVES:
      case APPEND_ONLY_MOVES:
      case MOVES_ON_FULL_DEVICE:
        std::fclose(book.moveFile);
        book.moveFile = test.damage == READ_ONLY_MOVES    ? std::fopen(BOOK_MOVE_FILE_NAME, "rb")
                        : test.damage == APPEND_ONLY_MOVES ? std::fopen(BOOK_MOVE_FILE_NAME, "ab")
                                                           : std::fopen("/dev/full", "r+b");
        ASSERT_NE(book.moveFile, nullptr);
        break;
      case BROKEN_INDEX_LINK: {
        // The start position's first move at offset 8, inside a record.
        const BookIndexEntry broken{startKey, -1, 8};
        writeBookIndexEntry(&book, &broken, static_cast<std::int32_t>(startKey % BOOK_BUCKET_COUNT) * RECORD_SIZE);
        // Writing the bad link is itself no error. The failure must come later, when a game
        // follows it.
        ASSERT_FALSE(book.failed);
        break;
      }
    }
    testing::internal::CaptureStderr();
    // -1 says that the PGN file did open and the build then failed.
    EXPECT_EQ(addGamesOf("two.pgn"), -1);
    EXPECT_TRUE(book.failed);
    // Closing an already failed book must report the failure again through its result but add no
    // line of its own, as the captured text covers the build and the close together.
    EXPECT_EQ(closeBook(&book), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), test.line);
    const std::string log = readLogFile();
    EXPECT_NE(log.find("Processing book game #1.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Processing book game #2.\n"), std::string::npos) << log;
  }
}

// Records still buffered are written at the close: when that fails, the
// close is the build's failure, reported once however often it is asked,
// and not at all when the build had already stopped on a failure.
TEST_F(BookTest, ARecordLostAtTheCloseFailsTheBook) {
  // Separates a failure that first appears at the close from one that came before it. In the
  // second case the close cannot write the waiting record either, but only the earlier error may
  // be printed.
  struct Case {
    bool brokenLink;  // the build stops on a broken link before the close
    std::string line;
  };
  const Case cases[] = {
      {false, std::string("### Could not write book file 'ombrelisk-book.mov': ") + std::strerror(ENOSPC) + ". ###\n"},
      {true, "### Could not read book file 'ombrelisk-book.idx': broken link 8. ###\n"},
  };
  const GamePointer game = makeGame("1-0", {"e2e4"});
  const std::uint64_t startKey = keysBeforeMoves(*game)[0];
  for (const Case& test : cases) {
    SCOPED_TRACE(test.line);
    closeBook(&book);
    ASSERT_EQ(openBook(&book), 0);
    initializeBookIndex(&book);
    std::fclose(book.moveFile);
    // /dev/full refuses data with ENOSPC only when it is really written, so the stream accepts the
    // record and the error waits until the buffer is emptied.
    book.moveFile = std::fopen("/dev/full", "r+b");
    ASSERT_NE(book.moveFile, nullptr);
    testing::internal::CaptureStderr();
    // The move record waits in the stream's buffer.
    addGameToBook(&book, game.get(), BOOK_PLY_LIMIT);
    EXPECT_FALSE(book.failed);
    if (test.brokenLink) {
      const BookIndexEntry broken{startKey, -1, 8};
      writeBookIndexEntry(&book, &broken, static_cast<std::int32_t>(startKey % BOOK_BUCKET_COUNT) * RECORD_SIZE);
      // The game is the same one as before, so its first lookup goes to the start position and
      // meets the link 8 there.
      addGameToBook(&book, game.get(), BOOK_PLY_LIMIT);
      EXPECT_TRUE(book.failed);
    }
    EXPECT_EQ(closeBook(&book), -1);
    // The second call finds both files closed, yet still gives the result of the failed book and
    // prints nothing more.
    EXPECT_EQ(closeBook(&book), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), test.line);
    EXPECT_EQ(book.indexFile, nullptr);
    EXPECT_EQ(book.moveFile, nullptr);
  }

  // A book whose records all reach the files closes without a line.
  ASSERT_EQ(openBook(&book), 0);
  initializeBookIndex(&book);
  addGameToBook(&book, game.get(), BOOK_PLY_LIMIT);
  testing::internal::CaptureStderr();
  EXPECT_EQ(closeBook(&book), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(readBookFiles().moves.size(), 1u);
}

TEST_F(BookTest, FilesThatCannotBeMadeAreNamedOnStandardError) {
  closeBook(&book);
  // A directory under the name of the move file makes opening it for writing fail with EISDIR,
  // whatever rights the user has.
  std::filesystem::remove(BOOK_MOVE_FILE_NAME);
  std::filesystem::create_directory(BOOK_MOVE_FILE_NAME);
  testing::internal::CaptureStderr();
  EXPECT_EQ(openBook(&book), -1);
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find(BOOK_MOVE_FILE_NAME), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(EISDIR)), std::string::npos) << error;
  EXPECT_EQ(countOccurrences(error, "\n"), 1u);
  // Neither stream may stay open after a failure, including one that could be opened.
  EXPECT_EQ(book.indexFile, nullptr);
  EXPECT_EQ(book.moveFile, nullptr);
}

// A PGN file that cannot be opened or read ends the build before the book
// files are touched: a book built before stays as it was.
TEST_F(BookTest, AnUnusablePgnFileLeavesTheBookFilesAlone) {
  // buildBook opens and closes the files itself, so the book that SetUp opened has to be closed
  // first.
  closeBook(&book);
  writeText("two.pgn", TWO_GAMES);
  ASSERT_EQ(buildBook(&book, "two.pgn", BOOK_PLY_LIMIT), 0);
  const std::vector<unsigned char> index = fileBytes(BOOK_INDEX_FILE_NAME);
  const std::vector<unsigned char> moves = fileBytes(BOOK_MOVE_FILE_NAME);
  EXPECT_EQ(moves.size(), 6u * RECORD_SIZE);
  std::filesystem::create_directory("games.d");
  struct Case {
    const char* name;
    int error;
  };
  // On Linux a directory can be opened for reading, and only the first read fails with EISDIR. The
  // test requires the same message for it as for a missing file.
  constexpr Case cases[] = {{"no-such-games.pgn", ENOENT}, {"games.d", EISDIR}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(buildBook(&book, test.name, BOOK_PLY_LIMIT), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("### Could not open book PGN file '") + test.name +
                                                          "': " + std::strerror(test.error) + ". ###\n");
    EXPECT_EQ(book.indexFile, nullptr);
    EXPECT_EQ(book.moveFile, nullptr);
    // The whole contents are compared, so even a book rebuilt with the same number of records but
    // other values would be noticed.
    EXPECT_EQ(fileBytes(BOOK_INDEX_FILE_NAME), index);
    EXPECT_EQ(fileBytes(BOOK_MOVE_FILE_NAME), moves);
  }
}

// The plies that enter the book, counted from the file by pgn-extract
// (PlyCount of each game, at most 50 each); -1 when it is not installed.
long pliesCountedByPgnExtract(const std::string& path) {
  const std::string program = findPgnExtract();
  if (!program.empty()) {
    const std::string command = "'" + program + "' --plycount -s '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char block[65536];
    std::size_t count;
    while ((count = std::fread(block, 1, sizeof(block), pipe)) > 0) text.append(block, count);
    // A failed run or one without output also gives -1, and the caller then leaves out this
    // comparison instead of failing.
    if (pclose(pipe) != 0 || text.empty()) return -1;
    long plies = 0;
    std::string result;
    bool setUp = false;
    // Takes the text line by line. A last line without a line break is handled by moving straight
    // to the end of the text.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      if (line.rfind("[Result \"", 0) == 0) result = line.substr(9, line.find('"', 9) - 9);
      if (line.rfind("[SetUp \"1\"", 0) == 0 || line.rfind("[FEN ", 0) == 0) setUp = true;
      // The ply count closes a game here: Result, SetUp and FEN have to come before it in the
      // output. Both notes are then reset, or one set-up game would exclude all that follow.
      if (line.rfind("[PlyCount \"", 0) == 0) {
        const long ply = std::atol(line.c_str() + 11);
        // The same conditions as the builder's, worked out from the tags alone. A game of 83 plies
        // adds 50 and one of 31 adds 31; the 50 has to stay equal to BOOK_PLY_LIMIT.
        if (!setUp && (result == "1-0" || result == "0-1" || result == "1/2-1/2")) plies += ply < 50 ? ply : 50;
        result.clear();
        setUp = false;
      }
    }
    return plies;
  }
  return -1;
}

TEST_F(BookTest, RealGamesGiveOneGameCountPerCountedPly) {
  const std::string path = std::string(OMBRELISK_TEST_DATA) + "/games.pgn";
  ASSERT_EQ(addGamesOf(path), 0);
  const BookFiles files = flushAndRead();
  expectWellFormed(files);
  // The plies of the games as the reader gives them.
  GameFile gameFile{};
  ASSERT_EQ(openGameFile(&gameFile, path.c_str()), 0);
  std::uint64_t plies = 0;
  // Games are numbered from 1. This count includes every game of the file, so it can equal the
  // total of the book only if the builder skipped none.
  for (std::uint64_t i = 1; i <= gameFile.numberOfGames; i++) {
    GameRecord* game = loadGame(&gameFile, i);
    ASSERT_NE(game, nullptr) << "game " << i;
    int length = 0;
    for (const MoveNode* node = game->firstMove; node != nullptr && length < BOOK_PLY_LIMIT; node = node->next) {
      length++;
    }
    plies += static_cast<std::uint64_t>(length);
    freeGameRecord(game);
  }
  closeGameFile(&gameFile);
  EXPECT_EQ(files.totalGames(), plies);
  const long oracle = pliesCountedByPgnExtract(path);
  if (oracle >= 0) {
    EXPECT_EQ(files.totalGames(), static_cast<std::uint64_t>(oracle));
  }
  // Every game starts from the start position: its moves count every game.
  const std::uint64_t startKey = positionFrom(START_FEN).hashValue;
  std::uint64_t startGames = 0;
  for (const MoveRecord& move : files.movesOf(startKey)) startGames += move.games;
  // The sum runs over all first moves. It would fall short if a game were skipped and exceed 300
  // if a game came back to the start position within its counted plies.
  EXPECT_EQ(startGames, 300u);
  const std::string log = readLogFile();
  EXPECT_NE(log.find("\nProcessing book file '" + path + "' [300 game(s)]\n"), std::string::npos);
  EXPECT_EQ(countOccurrences(log, "Processing book game #"), 300u);
  EXPECT_NE(log.find("Processing book game #300.\n"), std::string::npos);
}

TEST_F(BookTest, GamesSetUpFromAPositionLeaveTheBookEmpty) {
  const std::string path = std::string(OMBRELISK_TEST_DATA) + "/games-setup.pgn";
  ASSERT_EQ(addGamesOf(path), 0);
  const BookFiles files = flushAndRead();
  expectWellFormed(files);
  EXPECT_TRUE(files.moves.empty());
  // An empty book alone could also mean that no game was read. The 150 log lines show that the
  // games were met and skipped one by one.
  EXPECT_EQ(countOccurrences(readLogFile(), "Skipping book game "), 150u);
}

}  // namespace
