#include "core/tools.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool isWhitespace(char character) {
  switch (static_cast<unsigned char>(character)) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      return true;
    default:
      return false;
  }
}

namespace {

// The helpers have no failure result, so running out of memory ends the
// program rather than leaving a buffer that points nowhere.
[[noreturn]] void outOfMemory() {
  std::fputs("### Out of memory in a text buffer. ###\n", stderr);
  std::abort();
}

void* allocate(std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) {
    outOfMemory();
  }
  return block;
}

// Makes room for `length` more characters and the NUL: when they do not fit,
// the block grows to twice the size needed (amortised linear appending).
void reserve(StringBuffer* buffer, std::size_t length) {
  const std::size_t used = static_cast<std::size_t>(buffer->tail - buffer->start);
  const std::size_t needed = used + length + 1;
  if (needed <= buffer->capacity) {
    return;
  }
  if (needed > UINT32_MAX / 2) {
    outOfMemory();  // the capacity is a 32-bit count
  }
  const std::size_t capacity = 2 * needed;
  char* start = static_cast<char*>(std::realloc(buffer->start, capacity));
  if (start == nullptr) {
    outOfMemory();
  }
  buffer->start = start;
  buffer->tail = start + used;
  buffer->capacity = static_cast<std::uint32_t>(capacity);
}

}  // namespace

StringBuffer newStringBuffer() {
  StringBuffer buffer;
  buffer.capacity = 256;
  buffer.start = static_cast<char*>(allocate(buffer.capacity));
  buffer.start[0] = '\0';
  buffer.tail = buffer.start;
  return buffer;
}

StringBuffer newSubstringBuffer(const char* first, const char* last) {
  const std::size_t count = static_cast<std::size_t>(last - first + 1);
  StringBuffer buffer;
  buffer.start = static_cast<char*>(allocate(count + 1));
  buffer.capacity = static_cast<std::uint32_t>(count + 1);
  // As strncpy: a NUL inside the range ends the copy, the rest is NUL.
  std::size_t copied = 0;
  while (copied < count && first[copied] != '\0') {
    buffer.start[copied] = first[copied];
    copied++;
  }
  std::memset(buffer.start + copied, 0, count + 1 - copied);
  buffer.tail = buffer.start + count;
  return buffer;
}

StringBuffer* appendText(StringBuffer* buffer, const char* text) {
  const std::size_t length = std::strlen(text);
  reserve(buffer, length);
  std::memcpy(buffer->tail, text, length + 1);
  buffer->tail += length;
  return buffer;
}

StringBuffer* appendFormatted(StringBuffer* buffer, const char* format, ...) {
  char scratch[8192];
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(scratch, sizeof(scratch), format, copy);
  va_end(copy);
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof(scratch)) {
    appendText(buffer, scratch);
  } else if (length >= 0) {
    // Too long for the scratch area: format straight into the grown buffer.
    const std::size_t size = static_cast<std::size_t>(length) + 1;
    reserve(buffer, size - 1);
    std::vsnprintf(buffer->tail, size, format, arguments);
    buffer->tail += length;
  }
  va_end(arguments);
  return buffer;
}

char* copyUntilDelimiter(const char* text, const char* delimiters) {
  const std::size_t length = std::strcspn(text, delimiters);
  char* copy = static_cast<char*>(allocate(length + 1));
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void wrapText(char* text, unsigned int width) {
  const char* end = text + std::strlen(text);
  if (static_cast<std::size_t>(end - text) <= width) {
    return;
  }
  char* lineStart = text;
  for (;;) {
    // The rest is longer than the width, so lineStart + width is inside it.
    char* position = lineStart + width;
    while (position > lineStart && !isWhitespace(*position)) {
      position--;
    }
    if (!isWhitespace(*position)) {
      // A word longer than the width: break at the whitespace after it.
      position = lineStart + width + 1;
      while (*position != '\0' && !isWhitespace(*position)) {
        position++;
      }
      if (*position == '\0') {
        return;
      }
    }
    *position = '\n';
    lineStart = position + 1;
    if (static_cast<std::size_t>(end - lineStart) <= width) {
      return;
    }
  }
}

void trimString(char* text) {
  if (text[0] == '\0') {
    return;
  }
  std::size_t leading = 0;
  while (isWhitespace(text[leading])) {
    leading++;
  }
  std::size_t length = std::strlen(text + leading);
  if (leading > 0) {
    std::memmove(text, text + leading, length + 1);
  }
  while (length > 0 && isWhitespace(text[length - 1])) {
    text[--length] = '\0';
  }
}
