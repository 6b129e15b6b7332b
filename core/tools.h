// Text helpers: the growable StringBuffer, copying up to a delimiter, word
// wrapping and whitespace trimming in place.
#pragma once

#include <cstdint>

// A growable text on the heap. `start` always holds a NUL-terminated text,
// `tail` points at its NUL, `capacity` is the size of the block. There is no
// destroy operation: the owner takes `start` and frees it with free().
struct StringBuffer {
  char* start;
  char* tail;
  std::uint32_t capacity;
};

// An empty text in a 256-byte block.
StringBuffer newStringBuffer();
// The characters from first to last, both included, in a block of exactly
// their count plus one bytes.
StringBuffer newSubstringBuffer(const char* first, const char* last);
// Both append to the buffer, growing it to twice the size needed when the
// text does not fit, and return the buffer.
StringBuffer* appendText(StringBuffer* buffer, const char* text);
StringBuffer* appendFormatted(StringBuffer* buffer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A new heap text (free it with free()) of the characters before the first
// one that occurs in `delimiters`, or of the whole text when none does.
char* copyUntilDelimiter(const char* text, const char* delimiters);

// Whitespace is blank, tab, line feed, vertical tab, form feed and carriage
// return; bytes above 127 never count as whitespace.
bool isWhitespace(char character);

// Breaks the text in place into lines of at most `width` characters by
// turning whitespace into line feeds; a word longer than the width keeps a
// line of its own.
void wrapText(char* text, unsigned int width);
// Removes leading and trailing whitespace in place.
void trimString(char* text);
