// A PGN file opened for reading game by game: one pass at opening time
// records where each game begins, and each game is then read alone (one
// seek and one read of its own bytes), so files of any number of games are
// processed holding one game's text at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "games/gamerecord.h"

struct GameFile {
  // Entry i is the file offset of the '[' that begins game i + 1; after the
  // last game one more entry holds the file size + 1.
  std::uint64_t* gameOffset;
  std::uint64_t capacity;       // entries allocated: 1024, 1024 more per growth
  std::uint64_t numberOfGames;  // games found
  std::FILE* file;              // the PGN file, opened "rb"
};

// Opens and indexes the file: 0, or -1 when it cannot be opened or the index
// cannot be allocated (the record is then not to be used, and holds nothing
// that needs closing).
int openGameFile(GameFile* gameFile, const char* path);

// Frees the index and closes the file; safe on a record that is closed.
void closeGameFile(GameFile* gameFile);

// Rewinds and scans the whole file in blocks of 8192 bytes, then stores the
// end entry.
void buildGameIndex(GameFile* gameFile);

// Runs the game-start scanner over one block that starts at the given file
// offset and returns the scanner's state after it (carried to the next
// block; 2 at the beginning of the file). States: 0 inside a line, 1 at the
// start of a line, 2 after a blank line, 3 inside a brace comment (comments
// do not nest), 4 to 6 inside a tag line (outside its value, inside it,
// after a backslash in it), where braces are text. -1 instead: the index
// could not grow (logged), the games from this point on are not recorded,
// and the scan ends.
int scanGameStarts(GameFile* gameFile, int state, const char* block, std::size_t length,
                   std::uint64_t blockOffset);

// The trimmed text of game n (1 to numberOfGames) as a new heap text that the
// caller frees; null for another number or when memory is short.
char* readGameText(GameFile* gameFile, std::uint64_t n);

// Game n as a new heap record (release it with freeGameRecord); null when its
// text cannot be read, the record cannot be had, or the game cannot be loaded
// (its FEN is rejected or its variations nest too deeply). An illegal move in
// the game ends the program.
GameRecord* loadGame(GameFile* gameFile, std::uint64_t n);
