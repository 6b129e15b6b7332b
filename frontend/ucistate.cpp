#include "frontend/ucistate.h"

#include <cstdint>
#include <cstring>

#include "core/tools.h"
#include "search/coordination.h"

UciState uciState;

namespace {

// stopSearch clears the ponder flag of the front end (under the output lock,
// like every other write of the state).
void clearPonderingOnStop() { uciState.pondering = 0; }

// Installed during static initialisation, before main runs: the hook is a
// plain pointer that is constant-initialised to null.
[[maybe_unused]] const bool stopHookInstalled = (onStopSearch = &clearPonderingOnStop, true);

// Squares of a move text: file letter and rank digit.
int readSquare(const char* text) {
  if (text[0] < 'a' || text[0] > 'h') {
    return NO_SQUARE;
  }
  if (text[1] < '1' || text[1] > '8') {
    return NO_SQUARE;
  }
  return (text[0] - 'a') + 8 * (text[1] - '1');
}

}  // namespace

const char* findWord(const char* text, const char* word) {
  const std::size_t length = std::strlen(word);
  if (length == 0) {
    return nullptr;
  }
  for (const char* p = std::strstr(text, word); p != nullptr; p = std::strstr(p + 1, word)) {
    const bool startsWord = p == text || isWhitespace(p[-1]);
    const bool endsWord = p[length] == '\0' || isWhitespace(p[length]);
    if (startsWord && endsWord) {
      return p;
    }
  }
  return nullptr;
}

const char* getNextToken(const char* text, char* buffer, std::size_t bufferSize) {
  while (*text != '\0' && isWhitespace(*text)) {
    text++;
  }
  std::size_t copied = 0;
  while (*text != '\0' && !isWhitespace(*text)) {
    if (copied + 1 < bufferSize) {
      buffer[copied++] = *text;
    }
    text++;
  }
  if (bufferSize > 0) {
    buffer[copied] = '\0';
  }
  return text;
}

std::int32_t getIntParameter(const char* text, const char* word, std::int32_t defaultValue) {
  const char* found = findWord(text, word);
  if (found == nullptr) {
    return defaultValue;
  }
  // Read in place rather than from a copied token, so that no length of the
  // token cuts its digits.
  const char* p = found + std::strlen(word);
  while (*p != '\0' && isWhitespace(*p)) {
    p++;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    p++;
  }
  // Accumulated towards the sign's side and held at the 32-bit limits.
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX + std::int64_t{1}) {
      value = INT32_MAX + std::int64_t{1};
    }
  }
  if (negative) {
    value = -value;
  }
  if (value > INT32_MAX) {
    value = INT32_MAX;
  }
  return static_cast<std::int32_t>(value);
}

Move parseUciMove(const char* token) {
  // Four characters, or five with a promotion letter: anything longer is no
  // move, even when it starts with one ("e2e4x", "e2e4e2e4").
  const std::size_t length = std::strlen(token);
  if (length != 4 && length != 5) {
    return NO_MOVE;
  }
  const int from = readSquare(token);
  if (from == NO_SQUARE) {
    return NO_MOVE;
  }
  const int to = readSquare(token + 2);
  if (to == NO_SQUARE) {
    return NO_MOVE;
  }
  int newPiece = NO_PIECE;
  switch (token[4]) {
    case 'q':
    case 'Q':
      newPiece = WHITE_QUEEN;
      break;
    case 'r':
    case 'R':
      newPiece = WHITE_ROOK;
      break;
    case 'b':
    case 'B':
      newPiece = WHITE_BISHOP;
      break;
    case 'n':
    case 'N':
      newPiece = WHITE_KNIGHT;
      break;
    default:
      if (length == 5) {
        return NO_MOVE;
      }
      break;
  }
  return getPackedMove(from, to, newPiece);
}
