// The opening-book builder. Both files hold 16-byte records addressed by
// byte offset; every link is such an offset, -1 for none. Nothing of the
// book is kept in memory besides the two record counts: every lookup walks
// the records on disk, so a book of any size is built in constant memory.
#include "games/book.h"

#include <cerrno>
#include <cstring>

#include "core/io.h"

OpeningBook openingBook;

namespace {

constexpr int BOOK_RECORD_SIZE = 16;
// Records whose byte offset still fits a signed 32-bit link: 0 up to
// 134217727 (offset 2147483632).
constexpr std::int32_t BOOK_RECORD_LIMIT = INT32_MAX / BOOK_RECORD_SIZE + 1;
constexpr std::uint16_t BOOK_GAME_COUNT_LIMIT = 65535;
constexpr int BOOK_SCORE_LIMIT = 32767;

void putUnsigned(unsigned char* bytes, std::uint64_t value, int width) {
  for (int i = 0; i < width; i++) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t getUnsigned(const unsigned char* bytes, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; i++) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return value;
}

std::int32_t getLink(const unsigned char* bytes) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(getUnsigned(bytes, 4)));
}

void putLink(unsigned char* bytes, std::int32_t link) {
  putUnsigned(bytes, static_cast<std::uint32_t>(link), 4);
}

bool bookStopped(const OpeningBook* book) { return book->full || book->failed; }

// The first failure of a book file ends the build and is reported like a
// book file that cannot be created: one line on standard error. A record
// that was not read must not be counted or linked, and one that was not
// written leaves the book incomplete, so the build's result is a failure.
void reportBookFailure(OpeningBook* book, const char* fileName, const char* action, const char* reason) {
  if (book->failed) return;
  book->failed = true;
  std::fprintf(stderr, "### Could not %s book file '%s': %s. ###\n", action, fileName, reason);
}

// A failed stream call, with the errno it left (0: a read that met the end
// of the file).
void reportStreamFailure(OpeningBook* book, std::FILE* file, const char* fileName, const char* action,
                         int error) {
  const char* reason = "unexpected end of file";
  if (error != 0) {
    reason = std::strerror(error);
  } else if (std::ferror(file) != 0) {
    reason = std::strerror(EIO);
  }
  reportBookFailure(book, fileName, action, reason);
}

// A seek first writes out the records still buffered: when that is what
// failed, the stream's error flag is set (a failed seek alone leaves it
// clear), and the failure is the write's.
void reportSeekFailure(OpeningBook* book, std::FILE* file, const char* fileName, int error) {
  reportStreamFailure(book, file, fileName, std::ferror(file) != 0 ? "write" : "seek in", error);
}

// A link read from the files must name a record that exists; anything else
// means the files were changed under the build.
bool linkIsValid(std::int32_t link, std::int32_t recordCount) {
  return link == -1 || (link >= 0 && link % BOOK_RECORD_SIZE == 0 && link / BOOK_RECORD_SIZE < recordCount);
}

void reportBrokenLink(OpeningBook* book, const char* fileName, std::int32_t link) {
  char reason[48];
  std::snprintf(reason, sizeof(reason), "broken link %d", static_cast<int>(link));
  reportBookFailure(book, fileName, "read", reason);
}

void reportBookFull(OpeningBook* book) {
  book->full = true;
  logMessage("### The book files have reached the largest size their 32-bit links can address: "
             "no more games are added to the book. ###\n");
}

bool readRecord(OpeningBook* book, std::FILE* file, const char* fileName, unsigned char* bytes,
                std::int32_t offset) {
  if (book->failed) return false;
  if (file == nullptr) {
    reportBookFailure(book, fileName, "read", "not open");
    return false;
  }
  errno = 0;
  if (std::fseek(file, offset, SEEK_SET) != 0) {
    reportSeekFailure(book, file, fileName, errno);
    return false;
  }
  if (std::fread(bytes, 1, BOOK_RECORD_SIZE, file) != BOOK_RECORD_SIZE) {
    reportStreamFailure(book, file, fileName, "read", errno);
    return false;
  }
  return true;
}

void writeRecord(OpeningBook* book, std::FILE* file, const char* fileName, const unsigned char* bytes,
                 std::int32_t offset) {
  if (book->failed) return;
  if (file == nullptr) {
    reportBookFailure(book, fileName, "write", "not open");
    return;
  }
  errno = 0;
  if (std::fseek(file, offset, SEEK_SET) != 0) {
    reportSeekFailure(book, file, fileName, errno);
    return;
  }
  if (std::fwrite(bytes, 1, BOOK_RECORD_SIZE, file) != BOOK_RECORD_SIZE) {
    reportStreamFailure(book, file, fileName, "write", errno);
  }
}

std::int32_t bucketOffset(std::uint64_t key) {
  return static_cast<std::int32_t>(key % static_cast<std::uint64_t>(BOOK_BUCKET_COUNT)) * BOOK_RECORD_SIZE;
}

// The offset of the last move entry of the chain that starts at first, or
// -1 (with the build stopped) when the chain is broken.
std::int32_t findLastMoveEntry(OpeningBook* book, std::int32_t first, BookMoveEntry* last) {
  std::int32_t offset = first;
  for (std::int32_t steps = 0; steps <= book->moveEntryCount; steps++) {
    readBookMoveEntry(book, last, offset);
    if (book->failed) return -1;
    if (last->nextMoveEntry == -1) return offset;
    offset = last->nextMoveEntry;
    if (!linkIsValid(offset, book->moveEntryCount)) break;
  }
  reportBrokenLink(book, BOOK_MOVE_FILE_NAME, offset);
  return -1;
}

}  // namespace

int buildBook(OpeningBook* book, const char* fileName, int plyLimit) {
  GameFile gameFile{};
  errno = 0;
  if (openGameFile(&gameFile, fileName) != 0) {
    std::fprintf(stderr, "### Could not open book PGN file '%s': %s. ###\n", fileName,
                 std::strerror(errno != 0 ? errno : ENOMEM));
    return -1;
  }
  if (openBook(book) != 0) {
    closeGameFile(&gameFile);
    return -1;
  }
  initializeBookIndex(book);
  const int added = addGamesToBook(book, &gameFile, fileName, plyLimit);
  closeGameFile(&gameFile);
  const int closed = closeBook(book);
  return added == 0 && closed == 0 ? 0 : -1;
}

int openBook(OpeningBook* book) {
  *book = OpeningBook{nullptr, nullptr, 0, 0, false, false};
  book->indexFile = std::fopen(BOOK_INDEX_FILE_NAME, "w+b");
  if (book->indexFile == nullptr) {
    std::fprintf(stderr, "### Could not create book file '%s': %s. ###\n", BOOK_INDEX_FILE_NAME,
                 std::strerror(errno));
    return -1;
  }
  book->moveFile = std::fopen(BOOK_MOVE_FILE_NAME, "w+b");
  if (book->moveFile == nullptr) {
    std::fprintf(stderr, "### Could not create book file '%s': %s. ###\n", BOOK_MOVE_FILE_NAME,
                 std::strerror(errno));
    std::fclose(book->indexFile);
    book->indexFile = nullptr;
    return -1;
  }
  return 0;
}

void initializeBookIndex(OpeningBook* book) {
  const BookIndexEntry empty{0, -1, -1};
  for (std::int32_t i = 0; i < BOOK_BUCKET_COUNT && !book->failed; i++) {
    writeBookIndexEntry(book, &empty, i * BOOK_RECORD_SIZE);
  }
  book->indexEntryCount = BOOK_BUCKET_COUNT;
  book->moveEntryCount = 0;
}

int addGamesToBook(OpeningBook* book, GameFile* gameFile, const char* fileName, int plyLimit) {
  // The empty index could not be written: there is nothing to add to.
  if (book->failed) return -1;
  logReport("\nProcessing book file '%s' [%ld game(s)]\n", fileName, static_cast<long>(gameFile->numberOfGames));
  for (std::uint64_t i = 1; i <= gameFile->numberOfGames && !bookStopped(book); i++) {
    GameRecord* game = loadGame(gameFile, i);
    logReport("Processing book game #%ld.\n", static_cast<long>(i));
    if (game != nullptr) {
      addGameToBook(book, game, plyLimit);
      freeGameRecord(game);
    }
  }
  return book->failed ? -1 : 0;
}

void addGameToBook(OpeningBook* book, const GameRecord* game, int plyLimit) {
  int resultCode = 0;
  if (std::strcmp(game->result, "1-0") == 0) {
    resultCode = 1;
  } else if (std::strcmp(game->result, "1/2-1/2") == 0) {
    resultCode = 2;
  } else if (std::strcmp(game->result, "0-1") == 0) {
    resultCode = 3;
  }
  // Only games played from the start position belong in an opening book.
  if (resultCode == 0 || std::strcmp(game->setUp, "1") == 0 || game->fen[0] != '\0') {
    logMessage("Skipping book game %s-%s.\n", game->white, game->black);
    return;
  }
  int plies = 0;
  for (const MoveNode* node = game->firstMove; node != nullptr && plies < plyLimit && !bookStopped(book);
       node = node->next, plies++) {
    updateBookMove(book, &node->position, getMoveOfNode(node), resultCode);
  }
}

void updateBookMove(OpeningBook* book, const Position* position, Move move, int resultCode) {
  if (bookStopped(book)) return;
  const std::uint64_t key = position->hashValue;
  const std::uint16_t shortMove = static_cast<std::uint16_t>(getShortMove(move));
  const std::int32_t offset = findBookMoveEntry(book, key, shortMove);
  if (book->failed) return;
  BookMoveEntry entry{shortMove, 0, 0, -1};
  if (offset == -1) {
    countBookGame(&entry, position->activeColor, resultCode);
    addBookMove(book, key, &entry);
  } else {
    readBookMoveEntry(book, &entry, offset);
    if (book->failed) return;
    countBookGame(&entry, position->activeColor, resultCode);
    writeBookMoveEntry(book, &entry, offset);
  }
}

void countBookGame(BookMoveEntry* entry, int moverColor, int resultCode) {
  // Both counters stop at their limits instead of wrapping: a popular move
  // must never turn into an unplayed or a losing one.
  if (entry->numberOfGames < BOOK_GAME_COUNT_LIMIT) entry->numberOfGames++;
  int change = 0;
  if (resultCode == 1) {
    change = moverColor == WHITE ? 1 : -1;
  } else if (resultCode == 3) {
    change = moverColor == BLACK ? 1 : -1;
  }
  const int score = entry->score + change;
  if (score >= -BOOK_SCORE_LIMIT && score <= BOOK_SCORE_LIMIT) entry->score = static_cast<std::int16_t>(score);
}

void addBookMove(OpeningBook* book, std::uint64_t key, const BookMoveEntry* entry) {
  if (bookStopped(book)) return;
  const std::int32_t indexOffset = findBookIndexEntry(book, key);
  if (book->failed) return;
  // A new position may need an overflow record as well; stop before either
  // file gets a record whose offset no link could hold.
  if (book->moveEntryCount >= BOOK_RECORD_LIMIT || (indexOffset == -1 && book->indexEntryCount >= BOOK_RECORD_LIMIT)) {
    reportBookFull(book);
    return;
  }
  const std::int32_t offset = book->moveEntryCount * BOOK_RECORD_SIZE;
  book->moveEntryCount++;
  writeBookMoveEntry(book, entry, offset);
  if (book->failed) return;
  if (indexOffset == -1) {
    const BookIndexEntry indexEntry{key, -1, offset};
    addBookIndexEntry(book, &indexEntry);
    return;
  }
  BookIndexEntry indexEntry;
  readBookIndexEntry(book, &indexEntry, indexOffset);
  if (book->failed) return;
  if (indexEntry.firstMoveEntry == -1) {
    indexEntry.firstMoveEntry = offset;
    writeBookIndexEntry(book, &indexEntry, indexOffset);
    return;
  }
  if (!linkIsValid(indexEntry.firstMoveEntry, book->moveEntryCount)) {
    reportBrokenLink(book, BOOK_INDEX_FILE_NAME, indexEntry.firstMoveEntry);
    return;
  }
  BookMoveEntry last;
  const std::int32_t lastOffset = findLastMoveEntry(book, indexEntry.firstMoveEntry, &last);
  if (lastOffset == -1 || lastOffset == offset) {
    if (lastOffset == offset) reportBrokenLink(book, BOOK_MOVE_FILE_NAME, offset);
    return;
  }
  last.nextMoveEntry = offset;
  writeBookMoveEntry(book, &last, lastOffset);
}

void addBookIndexEntry(OpeningBook* book, const BookIndexEntry* entry) {
  if (book->failed) return;
  const std::int32_t bucket = bucketOffset(entry->hashValue);
  BookIndexEntry last;
  readBookIndexEntry(book, &last, bucket);
  if (book->failed) return;
  if (last.firstMoveEntry == -1) {
    writeBookIndexEntry(book, entry, bucket);
    return;
  }
  if (book->indexEntryCount >= BOOK_RECORD_LIMIT) {
    reportBookFull(book);
    return;
  }
  const std::int32_t offset = book->indexEntryCount * BOOK_RECORD_SIZE;
  book->indexEntryCount++;
  writeBookIndexEntry(book, entry, offset);
  std::int32_t lastOffset = bucket;
  for (std::int32_t steps = 0; !book->failed; steps++) {
    if (last.nextEntry == -1) {
      last.nextEntry = offset;
      writeBookIndexEntry(book, &last, lastOffset);
      return;
    }
    // The new record, written just before, is not linked yet: a chain
    // that reaches it (or runs longer than the file) is broken.
    if (!linkIsValid(last.nextEntry, book->indexEntryCount) || last.nextEntry == offset ||
        steps > book->indexEntryCount) {
      reportBrokenLink(book, BOOK_INDEX_FILE_NAME, last.nextEntry);
      return;
    }
    lastOffset = last.nextEntry;
    readBookIndexEntry(book, &last, lastOffset);
  }
}

std::int32_t findBookIndexEntry(OpeningBook* book, std::uint64_t key) {
  std::int32_t offset = bucketOffset(key);
  for (std::int32_t steps = 0; steps <= book->indexEntryCount; steps++) {
    BookIndexEntry entry;
    readBookIndexEntry(book, &entry, offset);
    if (book->failed) return -1;
    // An empty bucket's zero key matches key 0 without being a position.
    if (entry.hashValue == key) return entry.firstMoveEntry == -1 ? -1 : offset;
    offset = entry.nextEntry;
    if (offset == -1) return -1;
    if (!linkIsValid(offset, book->indexEntryCount)) break;
  }
  reportBrokenLink(book, BOOK_INDEX_FILE_NAME, offset);
  return -1;
}

std::int32_t findBookMoveEntry(OpeningBook* book, std::uint64_t key, std::uint16_t move) {
  const std::int32_t indexOffset = findBookIndexEntry(book, key);
  if (indexOffset == -1) return -1;
  BookIndexEntry indexEntry;
  readBookIndexEntry(book, &indexEntry, indexOffset);
  if (book->failed) return -1;
  // The first link of the chain is the index record's, the others are the
  // move records'.
  std::int32_t offset = indexEntry.firstMoveEntry;
  const char* linkFile = BOOK_INDEX_FILE_NAME;
  for (std::int32_t steps = 0; steps <= book->moveEntryCount; steps++) {
    if (offset == -1) return -1;
    if (!linkIsValid(offset, book->moveEntryCount)) break;
    BookMoveEntry entry;
    readBookMoveEntry(book, &entry, offset);
    if (book->failed) return -1;
    if (entry.move == move) return offset;
    offset = entry.nextMoveEntry;
    linkFile = BOOK_MOVE_FILE_NAME;
  }
  reportBrokenLink(book, linkFile, offset);
  return -1;
}

// A record that could not be read reads as the end of its chain, so no
// walk goes on from it; the build has stopped by then.
void readBookIndexEntry(OpeningBook* book, BookIndexEntry* entry, std::int32_t offset) {
  unsigned char bytes[BOOK_RECORD_SIZE];
  if (!readRecord(book, book->indexFile, BOOK_INDEX_FILE_NAME, bytes, offset)) {
    *entry = BookIndexEntry{0, -1, -1};
    return;
  }
  entry->hashValue = getUnsigned(bytes, 8);
  entry->nextEntry = getLink(bytes + 8);
  entry->firstMoveEntry = getLink(bytes + 12);
}

void writeBookIndexEntry(OpeningBook* book, const BookIndexEntry* entry, std::int32_t offset) {
  unsigned char bytes[BOOK_RECORD_SIZE];
  putUnsigned(bytes, entry->hashValue, 8);
  putLink(bytes + 8, entry->nextEntry);
  putLink(bytes + 12, entry->firstMoveEntry);
  writeRecord(book, book->indexFile, BOOK_INDEX_FILE_NAME, bytes, offset);
}

void readBookMoveEntry(OpeningBook* book, BookMoveEntry* entry, std::int32_t offset) {
  unsigned char bytes[BOOK_RECORD_SIZE];
  if (!readRecord(book, book->moveFile, BOOK_MOVE_FILE_NAME, bytes, offset)) {
    *entry = BookMoveEntry{0, 0, 0, -1};
    return;
  }
  entry->move = static_cast<std::uint16_t>(getUnsigned(bytes, 2));
  entry->numberOfGames = static_cast<std::uint16_t>(getUnsigned(bytes + 2, 2));
  entry->score = static_cast<std::int16_t>(static_cast<std::uint16_t>(getUnsigned(bytes + 4, 2)));
  entry->nextMoveEntry = getLink(bytes + 12);
}

void writeBookMoveEntry(OpeningBook* book, const BookMoveEntry* entry, std::int32_t offset) {
  unsigned char bytes[BOOK_RECORD_SIZE] = {};  // bytes 6 to 11 are reserved, written as 0
  putUnsigned(bytes, entry->move, 2);
  putUnsigned(bytes + 2, entry->numberOfGames, 2);
  putUnsigned(bytes + 4, static_cast<std::uint16_t>(entry->score), 2);
  putLink(bytes + 12, entry->nextMoveEntry);
  writeRecord(book, book->moveFile, BOOK_MOVE_FILE_NAME, bytes, offset);
}

int closeBook(OpeningBook* book) {
  // The last buffered records reach the file only here: a failed flush is
  // a failed write, and the book is as incomplete as after any other. Both
  // files are closed whatever happens.
  std::FILE* files[2] = {book->indexFile, book->moveFile};
  const char* names[2] = {BOOK_INDEX_FILE_NAME, BOOK_MOVE_FILE_NAME};
  for (int i = 0; i < 2; i++) {
    if (files[i] == nullptr) continue;
    errno = 0;
    if (std::fflush(files[i]) != 0) reportStreamFailure(book, files[i], names[i], "write", errno);
    errno = 0;
    if (std::fclose(files[i]) != 0) reportBookFailure(book, names[i], "close", std::strerror(errno != 0 ? errno : EIO));
  }
  book->indexFile = nullptr;
  book->moveFile = nullptr;
  return book->failed ? -1 : 0;
}
