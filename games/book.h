// The opening-book builder: for every position of the first 50 half-moves
// of each decisive or drawn game of a PGN file, which moves were played
// there, in how many games and with what balance for the side that played
// them. Two files of 16-byte little-endian records: an index of position
// keys in 10007 buckets with overflow chains, and the move entries.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/position.h"
#include "core/types.h"
#include "games/gamefile.h"
#include "games/gamerecord.h"

constexpr std::int32_t BOOK_BUCKET_COUNT = 10007;
constexpr int BOOK_PLY_LIMIT = 50;
constexpr const char* BOOK_INDEX_FILE_NAME = "ombrelisk-book.idx";
constexpr const char* BOOK_MOVE_FILE_NAME = "ombrelisk-book.mov";

struct BookIndexEntry {
  std::uint64_t hashValue;      // 0 in an empty bucket
  std::int32_t nextEntry;       // byte offset of the next entry of the chain, -1 none
  std::int32_t firstMoveEntry;  // byte offset in the move file, -1 in an empty bucket
};

struct BookMoveEntry {
  std::uint16_t move;           // the move's low 16 bits
  std::uint16_t numberOfGames;  // saturates at 65535
  std::int16_t score;           // won minus lost for the mover, within -32767..32767
  std::int32_t nextMoveEntry;   // byte offset of the position's next move, -1 none
};

struct OpeningBook {
  std::FILE* indexFile;
  std::FILE* moveFile;
  std::int32_t indexEntryCount;
  std::int32_t moveEntryCount;
  bool full;    // a further record would pass the 32-bit offsets: nothing more is added
  bool failed;  // a read, write, seek or close of a book file failed or a link was broken (reported
                // once): nothing more is added, and the book is incomplete
};

extern OpeningBook openingBook;

// The whole "-b" job: the PGN file is opened and indexed first, so that a
// file that cannot be read leaves existing book files as they are; then the
// book files are created, filled from its games and closed. 0, or -1 after
// one line on standard error naming the file and the reason (a PGN file
// that cannot be opened or read, a book file that cannot be created,
// written, read or closed). A full book is no failure.
int buildBook(OpeningBook* book, const char* fileName, int plyLimit);

// Creates (empties) both book files in the working directory: 0, or -1 after
// one line on standard error naming the file and the reason.
int openBook(OpeningBook* book);
void initializeBookIndex(OpeningBook* book);
// Adds the games of an open PGN file (fileName is the name the report lines
// give it): 0, or -1 when the build stopped on a failure of a book file
// (reported on standard error when it happened).
int addGamesToBook(OpeningBook* book, GameFile* gameFile, const char* fileName, int plyLimit);
void addGameToBook(OpeningBook* book, const GameRecord* game, int plyLimit);
void updateBookMove(OpeningBook* book, const Position* position, Move move, int resultCode);
void countBookGame(BookMoveEntry* entry, int moverColor, int resultCode);
void addBookMove(OpeningBook* book, std::uint64_t key, const BookMoveEntry* entry);
void addBookIndexEntry(OpeningBook* book, const BookIndexEntry* entry);
std::int32_t findBookIndexEntry(OpeningBook* book, std::uint64_t key);
std::int32_t findBookMoveEntry(OpeningBook* book, std::uint64_t key, std::uint16_t move);
void readBookIndexEntry(OpeningBook* book, BookIndexEntry* entry, std::int32_t offset);
void writeBookIndexEntry(OpeningBook* book, const BookIndexEntry* entry, std::int32_t offset);
void readBookMoveEntry(OpeningBook* book, BookMoveEntry* entry, std::int32_t offset);
void writeBookMoveEntry(OpeningBook* book, const BookMoveEntry* entry, std::int32_t offset);
// Flushes and closes both files: 0 when they hold the whole book, -1 when
// the build had failed or the flush or close fails now (reported on
// standard error unless the build's failure was reported already).
int closeBook(OpeningBook* book);
