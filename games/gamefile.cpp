#include "games/gamefile.h"

#include <sys/types.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/io.h"
#include "core/tools.h"
#include "games/pgn.h"

namespace {

constexpr std::size_t BLOCK_SIZE = 8192;
constexpr std::uint64_t INDEX_GROWTH = 1024;

// Scanner states.
constexpr int IN_LINE = 0;
constexpr int LINE_START = 1;
constexpr int AFTER_BLANK_LINE = 2;
constexpr int IN_COMMENT = 3;
// A tag line: from its '[' up to the ']' after its value, or the end of the
// line. Braces there are text, in the value ([Event "a{b"]) and around it,
// so they start no comment; a ']' inside the quoted value (or escaped
// quote, \") does not end the tag.
constexpr int IN_TAG = 4;
constexpr int IN_TAG_VALUE = 5;
constexpr int IN_TAG_VALUE_ESCAPE = 6;
// A newline steps a state outside comments one further, up to a blank line.
static_assert(LINE_START == IN_LINE + 1 && AFTER_BLANK_LINE == LINE_START + 1);
// Returned instead of a state when the index cannot grow: the scan ends.
constexpr int INDEX_FULL = -1;

// Stores a game start, growing the index by 1024 entries when only the
// room for the end entry is left; false when the heap refuses the growth.
bool recordGameStart(GameFile* gameFile, std::uint64_t offset) {
  // With 1023 games in 1024 entries, the next start first grows the array to 2048. If realloc
  // fails, the old array stays valid and still has room for the end entry.
  if (gameFile->capacity == gameFile->numberOfGames + 1) {
    const std::uint64_t capacity = gameFile->capacity + INDEX_GROWTH;
    void* grown = std::realloc(gameFile->gameOffset, capacity * sizeof(gameFile->gameOffset[0]));
    if (grown == nullptr) {
      return false;
    }
    gameFile->gameOffset = static_cast<std::uint64_t*>(grown);
    gameFile->capacity = capacity;
  }
  gameFile->gameOffset[gameFile->numberOfGames++] = offset;
  return true;
}

}  // namespace

int openGameFile(GameFile* gameFile, const char* path) {
  gameFile->gameOffset = nullptr;
  gameFile->capacity = 0;
  gameFile->numberOfGames = 0;
  gameFile->file = nullptr;
  std::uint64_t* offsets = static_cast<std::uint64_t*>(std::malloc(INDEX_GROWTH * sizeof(std::uint64_t)));
  if (offsets == nullptr) {
    return -1;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::free(offsets);
    return -1;
  }
  gameFile->gameOffset = offsets;
  gameFile->capacity = INDEX_GROWTH;
  gameFile->file = file;
  buildGameIndex(gameFile);
  // A file that opens but cannot be read (a directory, an input error) is
  // no more usable than one that does not open: its games were not all
  // found. errno still names the reason.
  if (std::ferror(file) != 0) {
    const int reason = errno != 0 ? errno : EIO;
    closeGameFile(gameFile);
    errno = reason;
    return -1;
  }
  return 0;
}

void closeGameFile(GameFile* gameFile) {
  std::free(gameFile->gameOffset);
  gameFile->gameOffset = nullptr;
  gameFile->capacity = 0;
  gameFile->numberOfGames = 0;
  // fclose must not get a null pointer, whereas free accepts one.
  if (gameFile->file != nullptr) {
    std::fclose(gameFile->file);
    gameFile->file = nullptr;
  }
}

void buildGameIndex(GameFile* gameFile) {
  std::rewind(gameFile->file);
  errno = 0;
  gameFile->numberOfGames = 0;
  char block[BLOCK_SIZE];
  int state = AFTER_BLANK_LINE;
  std::uint64_t blockOffset = 0;
  bool firstBlock = true;
  for (;;) {
    const std::size_t length = std::fread(block, 1, BLOCK_SIZE, gameFile->file);
    std::size_t skip = 0;
    // A UTF-8 byte-order mark is not text: the file still begins at the
    // first game's '['.
    if (firstBlock && length >= 3 && static_cast<unsigned char>(block[0]) == 0xef &&
        static_cast<unsigned char>(block[1]) == 0xbb && static_cast<unsigned char>(block[2]) == 0xbf) {
      skip = 3;
    }
    firstBlock = false;
    state = scanGameStarts(gameFile, state, block + skip, length - skip, blockOffset + skip);
    blockOffset += length;
    if (length < BLOCK_SIZE || state < 0) {
      break;
    }
  }
  // The end entry: the file size + 1, so that the last game's text runs to
  // the end of the file. The stream's error flag outlives the seek; errno
  // keeps the reason of a failed read for the caller.
  const int readError = errno;
  fseeko(gameFile->file, 0, SEEK_END);
  const off_t end = ftello(gameFile->file);
  errno = readError;
  const std::uint64_t size = end >= 0 ? static_cast<std::uint64_t>(end) : blockOffset;
  gameFile->gameOffset[gameFile->numberOfGames] = size + 1;
}

int scanGameStarts(GameFile* gameFile, int state, const char* block, std::size_t length,
                   std::uint64_t blockOffset) {
  for (std::size_t i = 0; i < length; i++) {
    const char byte = block[i];
    if (state == IN_COMMENT) {
      // Brace comments do not nest: the first '}' ends the comment.
      if (byte == '}') {
        state = IN_LINE;
      }
      continue;
    }
    if (state >= IN_TAG) {
      if (byte == '\n') {
        state = LINE_START;  // a tag never runs past its line
      } else if (state == IN_TAG_VALUE_ESCAPE) {
        state = IN_TAG_VALUE;
      } else if (byte == '"') {
        state = state == IN_TAG ? IN_TAG_VALUE : IN_TAG;
      } else if (state == IN_TAG_VALUE && byte == '\\') {
        state = IN_TAG_VALUE_ESCAPE;
      } else if (state == IN_TAG && byte == ']') {
        state = IN_LINE;
      }
      continue;
    }
    switch (byte) {
      case '\n':
        if (state != AFTER_BLANK_LINE) {
          state++;
        }
        break;
      case '\r':
      case ' ':
        break;
      case '{':
        state = IN_COMMENT;
        break;
      case '[':
        if (state == AFTER_BLANK_LINE) {
          if (!recordGameStart(gameFile, blockOffset + i)) {
            logMessage("### Not enough memory to index more than %" PRIu64 " games; the rest is not read. ###\n",
                       gameFile->numberOfGames);
            return INDEX_FULL;
          }
        }
        state = IN_TAG;
        break;
      default:
        state = IN_LINE;
        break;
    }
  }
  return state;
}

char* readGameText(GameFile* gameFile, std::uint64_t n) {
  if (n < 1 || n > gameFile->numberOfGames || gameFile->file == nullptr) {
    return nullptr;
  }
  const std::uint64_t start = gameFile->gameOffset[n - 1];
  // With offsets 0 and 120 and the end entry 301 of a 300-byte file, game 1 is bytes 0 to 118 and
  // game 2 bytes 120 to 299.
  const std::uint64_t end = gameFile->gameOffset[n] - 1;
  const std::uint64_t count = end > start ? end - start : 0;
  // Keeps count + 1 from wrapping where size_t is narrower than 64 bits.
  if (count >= SIZE_MAX) {
    return nullptr;
  }
  char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(count) + 1));
  if (text == nullptr) {
    return nullptr;
  }
  std::size_t read = 0;
  if (fseeko(gameFile->file, static_cast<off_t>(start), SEEK_SET) == 0) {
    read = std::fread(text, 1, static_cast<std::size_t>(count), gameFile->file);
  }
  // Terminates after the bytes actually read, so a failed seek gives an empty text.
  text[read] = '\0';
  trimString(text);
  return text;
}

GameRecord* loadGame(GameFile* gameFile, std::uint64_t n) {
  char* text = readGameText(gameFile, n);
  if (text == nullptr) {
    return nullptr;
  }
  GameRecord* game = newGameRecord();
  if (game == nullptr) {
    std::free(text);
    return nullptr;
  }
  clearGameRecord(game);
  const int result = parseNumberedGame(text, game, n);
  // Freed before the result is examined, so both outcomes release it.
  std::free(text);
  if (result != 0) {
    freeGameRecord(game);
    return nullptr;
  }
  return game;
}
