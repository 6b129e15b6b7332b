/*
 * Provides the program's text output, its clocks and the formatting of moves, scores and
 * positions. In UCI mode standard output belongs to the protocol, so logMessage writes to the log
 * file instead of the screen, while logReport writes to the file in both modes and to the screen
 * only outside UCI mode. The formatters write into buffers supplied by the caller and don't check
 * their size.
 */
#include "core/io.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>
#include <time.h>

#include "core/settings.h"

// Indexed by the colourless piece type, so the odd entries, which are the black piece codes, stay
// empty.
const char pieceTypeLetter[16] = {0, 0, 0, 0, 'K', 0, 'R', 0, 'N', 0, 'B', 0, 'P', 0, 'Q', 0};
const char pieceSymbol[16] = {'*', 0,   0,   0,   'K', 'k', 'R', 'r',
                              'N', 'n', 'B', 'b', 'P', 'p', 'Q', 'q'};

namespace {

// Where the printers say that the log file failed them: in UCI mode
// standard output carries the protocol, so the complaint goes to standard
// error there.
FILE* failureStream() { return startupOptions.uciMode != 0 ? stderr : stdout; }

void reportOpenFailure() {
  FILE* stream = failureStream();
  std::fprintf(stream, "Could not open file '%s'.", LOG_FILE_NAME);
  std::fflush(stream);
}

void reportCloseFailure() {
  FILE* stream = failureStream();
  std::fprintf(stream, "Could not close file '%s'.", LOG_FILE_NAME);
  std::fflush(stream);
}

// Formats into the stack area when the text fits, otherwise into a heap
// block of exactly the size it needs (handed back in *heapBlock for the
// caller to free), so that no text is ever cut.
const char* formatText(char* stackArea, std::size_t stackSize, char** heapBlock, const char* format,
                       va_list arguments) {
  *heapBlock = nullptr;
  // A va_list can be walked only once, so each formatting pass gets its own copy and the second
  // one starts again at the first argument.
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(stackArea, stackSize, format, copy);
  va_end(copy);
  if (length < 0) {
    stackArea[0] = '\0';
    return stackArea;
  }
  // One more for the NUL: 1023 characters still fit a 1024-byte area, while 1024 need a heap
  // block.
  const std::size_t size = static_cast<std::size_t>(length) + 1;
  if (size <= stackSize) {
    return stackArea;
  }
  *heapBlock = static_cast<char*>(std::malloc(size));
  if (*heapBlock == nullptr) {
    return stackArea;  // no memory for the long text: keep its beginning
  }
  va_copy(copy, arguments);
  std::vsnprintf(*heapBlock, size, format, copy);
  va_end(copy);
  return *heapBlock;
}

}  // namespace

// Opening for writing empties the log, so each run starts afresh. A failure is not reported here;
// later writes report their own.
int initializeIo() {
  FILE* file = std::fopen(LOG_FILE_NAME, "w");
  if (file != nullptr) {
    std::fclose(file);
  }
  return 0;
}

void logMessage(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  if (startupOptions.uciMode == 0) {
    std::vfprintf(stdout, format, arguments);
    std::fflush(stdout);
  } else {
    // Opened and closed for each message, so the text has left the program's own buffers when the
    // call returns.
    FILE* file = std::fopen(LOG_FILE_NAME, "a");
    if (file == nullptr) {
      reportOpenFailure();
    } else {
      std::vfprintf(file, format, arguments);
      // A failed flush loses the text just as a failed close does.
      const bool flushed = std::fflush(file) == 0;
      // Kept as a separate statement so that the file is closed even when the flush has failed.
      const bool closed = std::fclose(file) == 0;
      if (!flushed || !closed) {
        reportCloseFailure();
      }
    }
  }
  va_end(arguments);
}

void logReport(const char* format, ...) {
  FILE* file = std::fopen(LOG_FILE_NAME, "a");
  char stackArea[1024];
  char* heapBlock;
  va_list arguments;
  va_start(arguments, format);
  const char* report = formatText(stackArea, sizeof(stackArea), &heapBlock, format, arguments);
  va_end(arguments);
  if (startupOptions.uciMode == 0) {
    std::fputs(report, stdout);
    std::fflush(stdout);
  }
  if (file != nullptr) {
    std::fputs(report, file);
    if (std::fclose(file) != 0) {
      reportCloseFailure();
    }
  } else {
    reportOpenFailure();
  }
  // Must come last, since report may point into this block. It is null when the stack area was
  // used, which free accepts.
  std::free(heapBlock);
}

void haltProgram() {
  logMessage("\nProgram halted. Hit RETURN to continue.");
  std::fflush(stdout);
  std::getchar();
}

// Wall-clock time in milliseconds. It can jump when the system clock is set.
std::int64_t getTimestamp() {
  timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) == 0) {
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + static_cast<std::int64_t>(now.tv_nsec) / 1000000;
  }
  timeval fallback;
  gettimeofday(&fallback, nullptr);
  return static_cast<std::int64_t>(fallback.tv_sec) * 1000 +
         static_cast<std::int64_t>(fallback.tv_usec) / 1000;
}

// Processor time in milliseconds, summed over all threads of the process, so it can run faster
// than real time.
std::int64_t getProcessTimestamp() {
  // A failed reading repeats the last good one instead of waiting for the
  // clock to recover.
  static std::atomic<std::int64_t> lastReading{0};
  timespec now;
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) == 0) {
    const std::int64_t reading =
        static_cast<std::int64_t>(now.tv_sec) * 1000 + static_cast<std::int64_t>(now.tv_nsec) / 1000000;
    if (reading >= 0) {
      // Relaxed order is enough because no other data depends on this value.
      lastReading.store(reading, std::memory_order_relaxed);
      return reading;
    }
  }
  return lastReading.load(std::memory_order_relaxed);
}

void getSquareText(int square, char* buffer) {
  // The low three bits are the file and the next three the rank: square 28 is file 4, rank 3,
  // hence "e4".
  buffer[0] = static_cast<char>('a' + (square & 7));
  buffer[1] = static_cast<char>('1' + ((square >> 3) & 7));
  buffer[2] = '\0';
}

// Needs 8 bytes for the longest form, "e7-e8=Q" with its NUL. The dash overwrites the first
// square's terminator, and the second square's terminator ends a move without promotion.
void getDashedMoveText(Move move, char* buffer) {
  getSquareText(getFromSquare(move), buffer);
  buffer[2] = '-';
  getSquareText(getToSquare(move), buffer + 3);
  const int newPiece = getNewPiece(move);
  if (newPiece != NO_PIECE) {
    buffer[5] = '=';
    buffer[6] = pieceTypeLetter[pieceType(newPiece)];
    buffer[7] = '\0';
  }
}

void dumpMove(Move move) {
  char text[8];
  getDashedMoveText(move, text);
  logMessage("%s (%d)\n", text, getSignedMoveValue(move));
}

void formatValue(int score, char* buffer) {
  if (score > 29500) {
    // Beyond 29500 the score encodes a distance to mate, counted in moves: 29999 gives "#1" and
    // 29997 "#2". On the other side, -29998 gives "-#1". Other scores are hundredths, so 150
    // prints as "1.50".
    std::sprintf(buffer, "#%d", (30001 - score) / 2);
  } else if (score < -29500) {
    std::sprintf(buffer, "-#%d", (score + 30000) / 2);
  } else {
    std::sprintf(buffer, "%.2f", score / 100.0);
  }
}

void formatTime(std::int64_t seconds, char* buffer) {
  // Hours are not wrapped, so long times simply grow wider: 3725 gives "01:02:05", 360000 gives
  // "100:00:00".
  std::sprintf(buffer, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600, (seconds / 60) % 60,
               seconds % 60);
}

void formatLongInteger(std::uint64_t number, char* buffer) {
  char digits[21];
  std::snprintf(digits, sizeof(digits), "%" PRIu64, number);
  const int digitCount = static_cast<int>(std::strlen(digits));
  // Reserves one comma per full group below the leading digits, then fills from the right. 1234567
  // has 7 digits and 2 commas, so the NUL goes to index 9. The largest 64-bit number needs 27
  // bytes.
  int target = digitCount + (digitCount - 1) / 3;
  buffer[target] = '\0';
  for (int source = digitCount - 1, groupCount = 0; source >= 0; source--) {
    buffer[--target] = digits[source];
    // The test on source prevents a leading comma when the digit count is a multiple of three, as
    // in "123,456".
    if (++groupCount == 3 && source > 0) {
      buffer[--target] = ',';
      groupCount = 0;
    }
  }
}

void getPositionText(const Position* position, char* buffer) {
  char* out = buffer;
  for (int rank = 7; rank >= 0; rank--) {
    for (int file = 0; file < 8; file++) {
      *out++ = pieceSymbol[position->board[getSquare(file, rank)] & 15];
    }
    *out++ = '\n';
  }
  std::strcpy(out, position->activeColor == WHITE ? "White to move" : "Black to move");
}

void logPosition(const Position* position) {
  // Eight lines of 9 characters make 72, the side to move adds 13, and the NUL brings it to 86.
  char text[86];
  getPositionText(position, text);
  logReport("%s\n", text);
}

void logPositionAndHalt(const Position* position) {
  logPosition(position);
  haltProgram();
}
