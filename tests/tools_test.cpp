/*
 * Tests the growing text buffer and the helpers for cutting, wrapping and trimming text. The
 * buffer tests append to a StringBuffer and compare its text, its capacity and its invariants
 * through two small helpers; each of them frees buffer.start itself, because the caller owns the
 * block. Wrapping and trimming work in place, so those tests pass a writable copy of the literal.
 * Tables of cases name the failing entry with SCOPED_TRACE, and one test checks wrapping on
 * pseudo-random texts.
 */
#include "core/tools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the length from tail, not from the first NUL, so a misplaced tail or a NUL inside the text
// shows up in the comparison.
std::string textOf(const StringBuffer& buffer) {
  return std::string(buffer.start, static_cast<std::size_t>(buffer.tail - buffer.start));
}

// Checks the invariants every buffer keeps: tail is the NUL of the text and
// the text with its NUL fits into the block.
void expectConsistent(const StringBuffer& buffer) {
  const std::size_t length = static_cast<std::size_t>(buffer.tail - buffer.start);
  EXPECT_EQ(*buffer.tail, '\0');
  // strlen stops at the first NUL, so equality rules out a NUL inside the text, which the check of
  // *tail alone would let pass.
  EXPECT_EQ(std::strlen(buffer.start), length);
  EXPECT_LE(length + 1, buffer.capacity);
}

TEST(ToolsStringBuffer, NewBufferHoldsTheEmptyTextIn256Bytes) {
  StringBuffer buffer = newStringBuffer();
  EXPECT_EQ(buffer.start, buffer.tail);
  EXPECT_EQ(buffer.capacity, 256u);
  EXPECT_EQ(buffer.start[0], '\0');
  std::free(buffer.start);
}

TEST(ToolsStringBuffer, FormattedAppendsWithinTheBlockKeepItsSize) {
  StringBuffer buffer = newStringBuffer();
  // The append functions return the buffer they were given.
  EXPECT_EQ(appendFormatted(&buffer, "test"), &buffer);
  EXPECT_EQ(appendFormatted(&buffer, " %d", 123), &buffer);
  EXPECT_EQ(textOf(buffer), "test 123");
  EXPECT_EQ(buffer.capacity, 256u);
  expectConsistent(buffer);
  std::free(buffer.start);
}

// The bytes needed are old length + new length + 1 for the NUL. Up to the capacity the block
// stays; beyond it the new capacity is twice the need: 250 + 6 + 1 = 257 gives 514.
TEST(ToolsStringBuffer, GrowsToTwiceTheSizeNeeded) {
  struct Case {
    std::size_t initialLength;
    std::size_t appendedLength;
    std::uint32_t capacity;
  };
  const Case cases[] = {
      {250, 5, 256},   // 256 bytes needed: still fits
      {250, 6, 514},   // 257 needed
      {250, 10, 522},  // 261 needed
      {0, 255, 256},
      {0, 256, 514},
      {0, 1000, 2002},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testing::Message() << testCase.initialLength << " + " << testCase.appendedLength);
    const std::string first(testCase.initialLength, 'a');
    const std::string second(testCase.appendedLength, 'b');
    StringBuffer buffer = newStringBuffer();
    // At most 250 characters, 251 bytes with the NUL, so this append fits into the first 256 bytes
    // and only the second one can make the block grow.
    EXPECT_EQ(appendText(&buffer, first.c_str()), &buffer);
    EXPECT_EQ(appendText(&buffer, second.c_str()), &buffer);
    EXPECT_EQ(buffer.capacity, testCase.capacity);
    EXPECT_EQ(textOf(buffer), first + second);
    expectConsistent(buffer);
    std::free(buffer.start);
  }
}

TEST(ToolsStringBuffer, FormattedTextsOfAnyLengthAreAppendedWhole) {
  // Lengths around the 8192-byte scratch area and well beyond it.
  for (std::size_t length : {8190u, 8191u, 8192u, 8193u, 20000u}) {
    SCOPED_TRACE(length);
    std::string longText(length, 'x');
    // One different letter in the middle makes a shifted or repeated part visible in a text of
    // otherwise equal letters.
    longText[length / 2] = 'y';
    StringBuffer buffer = newStringBuffer();
    appendText(&buffer, "ab");
    appendFormatted(&buffer, "%s|%d", longText.c_str(), 7);
    EXPECT_EQ(textOf(buffer), "ab" + longText + "|7");
    // One growth for the whole result: "ab", the long text, "|7" and the NUL. For length 8190 that
    // is 2 * 8195 = 16390.
    EXPECT_EQ(buffer.capacity, 2 * (2 + length + 2 + 1));
    expectConsistent(buffer);
    std::free(buffer.start);
  }
}

TEST(ToolsStringBuffer, ManySmallAppendsKeepTheWholeText) {
  StringBuffer buffer = newStringBuffer();
  std::string expected;
  // The text reaches 23890 characters, so the block has to grow repeatedly from its 256 bytes
  // while the earlier text survives.
  for (int i = 0; i < 5000; i++) {
    appendFormatted(&buffer, "%d,", i);
    expected += std::to_string(i) + ",";
    // An empty append in between must leave text and tail as they are.
    if (i % 7 == 0) {
      appendText(&buffer, "");
    }
  }
  EXPECT_EQ(textOf(buffer), expected);
  expectConsistent(buffer);
  std::free(buffer.start);
}

TEST(ToolsSubstringBuffer, CopiesTheRangeWithBothEnds) {
  const char text[] = "Pascal";
  struct Case {
    int first;
    int last;
    const char* expected;
  };
  // The last position belongs to the range, so the length is last - first + 1: {0, 3} gives 4
  // characters. A last position just before the first gives the empty text.
  const Case cases[] = {{0, 3, "Pasc"}, {0, 5, "Pascal"}, {2, 2, "s"}, {3, 2, ""}};
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.expected);
    StringBuffer buffer = newSubstringBuffer(text + testCase.first, text + testCase.last);
    const std::size_t count = std::strlen(testCase.expected);
    EXPECT_STREQ(buffer.start, testCase.expected);
    // The block has no spare room, so the append below has to grow it at once.
    EXPECT_EQ(buffer.capacity, count + 1);
    EXPECT_EQ(buffer.tail, buffer.start + count);
    // The result is an ordinary buffer that grows on appending.
    appendText(&buffer, "-more");
    EXPECT_EQ(textOf(buffer), std::string(testCase.expected) + "-more");
    expectConsistent(buffer);
    std::free(buffer.start);
  }
}

// The delimiters are a set of characters: in "a,b;c" the comma ends the copy although ";" is
// listed first. Without a hit the whole text is copied. The result is a heap block that the caller
// frees.
TEST(ToolsCopyUntilDelimiter, StopsAtTheFirstDelimiter) {
  struct Case {
    const char* text;
    const char* delimiters;
    const char* expected;
  };
  const Case cases[] = {
      {"123456", "6", "12345"}, {"123456", " ", "123456"}, {"$12 text", " \t", "$12"},
      {"a,b;c", ";,", "a"},     {",abc", ",", ""},         {"", ",", ""},
      {"abc", "", "abc"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.text);
    char* copy = copyUntilDelimiter(testCase.text, testCase.delimiters);
    EXPECT_STREQ(copy, testCase.expected);
    std::free(copy);
  }
}

TEST(ToolsWrapText, BreaksLinesAtWhitespace) {
  struct Case {
    const char* text;
    unsigned int width;
    const char* expected;
  };
  // A line breaks at the last whitespace no more than width characters after its start, or else at
  // the next one after the long word. The literals are split after a hex escape, since "\xa0"
  // would otherwise take the following "c" and "d" as further hex digits.
  const Case cases[] = {
      {"abcd efgh", 3, "abcd\nefgh"},
      {"abcd efgh", 4, "abcd\nefgh"},
      {"abcd efgh", 5, "abcd\nefgh"},
      {"abcd efgh", 9, "abcd efgh"},  // not longer than the width
      {"abcdefgh", 3, "abcdefgh"},    // one long word
      {"", 0, ""},
      {"a bc def", 0, "a\nbc\ndef"},
      // A blank exactly width characters after the line start is the break.
      {"ab cd ef gh", 5, "ab cd\nef gh"},
      {"aaa bbb ccc ddd", 7, "aaa bbb\nccc ddd"},
      {"aaa bbb ccc ddd", 8, "aaa bbb\nccc ddd"},
      {"aaa bbb ccc ddd", 3, "aaa\nbbb\nccc\nddd"},
      // A word longer than the width keeps a line of its own.
      {"ab verylongword cd", 5, "ab\nverylongword\ncd"},
      {"ab verylongword", 5, "ab\nverylongword"},
      // Line feeds already in the text count as whitespace.
      {"abcde\nfg hi", 5, "abcde\nfg hi"},
      {"ab\ncd ef", 5, "ab\ncd\nef"},
      {"ab\tcd\ref", 2, "ab\ncd\nef"},
      {"a  b", 1, "a\n\nb"},
      // Bytes above 127 are never whitespace.
      {"ab\xa0" "cd\x85" "ef", 2, "ab\xa0" "cd\x85" "ef"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testing::Message() << '"' << testCase.text << "\" width " << testCase.width);
    std::string text = testCase.text;
    wrapText(text.data(), testCase.width);
    EXPECT_EQ(text, testCase.expected);
  }
}

TEST(ToolsWrapText, OnlyWhitespaceChangesAndLongLinesAreSingleWords) {
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t range) {
    // A fixed seed repeats the same texts in every run. The result uses the upper bits, as the low
    // bits of such a generator have short periods.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (int round = 0; round < 300; round++) {
    std::string original;
    const std::uint32_t words = 1 + next(25);
    for (std::uint32_t word = 0; word < words; word++) {
      if (word > 0) {
        // About one gap in ten is a double blank, which can leave an empty line or a blank at a
        // line's edge.
        original += next(10) == 0 ? "  " : " ";
      }
      original += std::string(1 + next(12), static_cast<char>('a' + next(26)));
    }
    const unsigned int width = next(40);
    SCOPED_TRACE(testing::Message() << '"' << original << "\" width " << width);
    std::string wrapped = original;
    wrapText(wrapped.data(), width);
    // Fatal on failure, because the loop below indexes both strings by the same position.
    ASSERT_EQ(wrapped.size(), original.size());
    for (std::size_t i = 0; i < original.size(); i++) {
      if (wrapped[i] != original[i]) {
        EXPECT_EQ(original[i], ' ');
        EXPECT_EQ(wrapped[i], '\n');
      }
    }
    std::size_t lineStart = 0;
    // Equality lets the empty line after a final line feed through; after the last line lineStart
    // is size + 1 and the loop ends.
    while (lineStart <= wrapped.size()) {
      std::size_t lineEnd = wrapped.find('\n', lineStart);
      if (lineEnd == std::string::npos) {
        lineEnd = wrapped.size();
      }
      const std::string line = wrapped.substr(lineStart, lineEnd - lineStart);
      if (line.size() > width) {
        EXPECT_EQ(line.find(' '), std::string::npos) << "line \"" << line << '"';
      }
      lineStart = lineEnd + 1;
    }
  }
}

TEST(ToolsTrimString, RemovesLeadingAndTrailingWhitespace) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"   abcd efgh\n  ", "abcd efgh"},
      {" ", ""},
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"\t\v\f\r abc \n", "abc"},
      {"abc", "abc"},
      {"a b", "a b"},
      {"  x", "x"},
      {"x  ", "x"},
      {"\xa0" "abc\xa0", "\xa0" "abc\xa0"},
      {" \xff ", "\xff"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testing::Message() << '"' << testCase.text << '"');
    // The copy holds the text and its NUL and nothing more; for "" that is a single byte.
    std::vector<char> text(testCase.text, testCase.text + std::strlen(testCase.text) + 1);
    trimString(text.data());
    EXPECT_STREQ(text.data(), testCase.expected);
  }
}

}  // namespace
