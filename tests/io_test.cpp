/*
 * Compares what the logging, clock and formatting functions of core/io.h produce with exact
 * expected texts and ranges. The fixture gives each of its tests an empty working directory,
 * because the log file is opened by a relative name, and captureOutput collects what an action
 * prints on the two standard streams. Logging tests call initializeIo to empty the log, choose a
 * mode through the shared startupOptions.uciMode, run the action and then read the log back.
 * Formatter and board tests write into a buffer filled with a marker byte, which shows writes past
 * the end of the text.
 */
#include "core/io.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/position.h"
#include "core/settings.h"
#include "core/types.h"

namespace {

// Runs every test in a private, empty working directory, so that the log
// file of these tests is not shared with test processes running in
// parallel, and restores the working directory and the mode afterwards.
class IoLogFileTest : public testing::Test {
 protected:
  // The mode and the working directory are saved before anything is changed, since TearDown puts
  // both back. mkdtemp replaces the six X characters in place, so it gets the string's own
  // writable buffer, and from then on `directory` holds the real name.
  void SetUp() override {
    savedUciMode = startupOptions.uciMode;
    ASSERT_NE(getcwd(savedDirectory, sizeof(savedDirectory)), nullptr);
    directory = (std::filesystem::temp_directory_path() / "ombrelisk-io-XXXXXX").string();
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    ASSERT_EQ(chdir(directory.c_str()), 0);
  }

  // The process leaves the directory before removing it. A test may have put a file, a symbolic
  // link or a directory in the log file's place: unlink handles the first two, without touching a
  // link's target, and rmdir the third. The last rmdir succeeds only on an empty directory, so a
  // test that leaves another file behind fails here.
  void TearDown() override {
    startupOptions.uciMode = savedUciMode;
    EXPECT_EQ(chdir(savedDirectory), 0);
    const std::string logPath = directory + "/" + LOG_FILE_NAME;
    if (unlink(logPath.c_str()) != 0) {
      rmdir(logPath.c_str());
    }
    EXPECT_EQ(rmdir(directory.c_str()), 0);
  }

  std::uint8_t savedUciMode = 1;
  char savedDirectory[4096];
  std::string directory;
};

// True for a directory as well as for a file. stat follows symbolic links, so a link counts only
// if its target exists.
bool fileExists(const char* name) {
  struct stat status;
  return stat(name, &status) == 0;
}

// A file that cannot be opened gives "<missing>", so that it never compares equal to an empty log,
// which gives "". The bytes are appended by count, which keeps any NUL among them.
std::string readFile(const char* name) {
  std::string contents;
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    return "<missing>";
  }
  char chunk[4096];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    contents.append(chunk, count);
  }
  std::fclose(file);
  return contents;
}

// Replaces any earlier contents. The function returns void because ASSERT_NE needs that; a failed
// assertion ends this helper only, not the calling test.
void writeFile(const char* name, const char* contents) {
  FILE* file = std::fopen(name, "wb");
  ASSERT_NE(file, nullptr);
  std::fputs(contents, file);
  std::fclose(file);
}

struct Output {
  std::string standardOutput;
  std::string standardError;
};

// Runs the action with both streams redirected. The flushes before it keep text that was already
// buffered out of the capture; those after it push the action's own text out while the redirection
// still holds.
Output captureOutput(const std::function<void()>& action) {
  std::fflush(stdout);
  std::fflush(stderr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  action();
  std::fflush(stdout);
  std::fflush(stderr);
  Output output;
  output.standardError = testing::internal::GetCapturedStderr();
  output.standardOutput = testing::internal::GetCapturedStdout();
  return output;
}

// Covers both ways to an empty log: creating the file where none exists, and clearing the contents
// that an earlier session left.
TEST_F(IoLogFileTest, StartupLeavesAnEmptyLogFile) {
  ASSERT_EQ(initializeIo(), 0);
  EXPECT_TRUE(fileExists(LOG_FILE_NAME));
  EXPECT_EQ(readFile(LOG_FILE_NAME), "");

  writeFile(LOG_FILE_NAME, "an old session\n");
  ASSERT_EQ(initializeIo(), 0);
  EXPECT_EQ(readFile(LOG_FILE_NAME), "");
}

// logMessage writes to one place, the log file in mode 1 and the console in mode 0. logReport
// writes to the log file in both modes and to the console as well in mode 0.
TEST_F(IoLogFileTest, PrintersWriteWhereTheModeSays) {
  struct Case {
    bool report;
    std::uint8_t uciMode;
    bool onConsole;
    bool inLogFile;
  };
  const Case cases[] = {
      {false, 1, false, true},
      {false, 0, true, false},
      {true, 1, false, true},
      {true, 0, true, true},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testing::Message() << (testCase.report ? "logReport" : "logMessage") << " in mode "
                                    << static_cast<int>(testCase.uciMode));
    // Empties the log, so that each case sees only its own two lines. It also means that a case
    // with nothing logged expects an empty file, not "<missing>".
    ASSERT_EQ(initializeIo(), 0);
    startupOptions.uciMode = testCase.uciMode;
    const Output output = captureOutput([&] {
      if (testCase.report) {
        logReport("%s %d %" PRIu64 "\n", "text", -42, UINT64_MAX);
        // The second call shows that the log is appended to: if each call reopened the file from
        // the start, only this line would be left.
        logReport("second\n");
      } else {
        logMessage("%s %d %" PRIu64 "\n", "text", -42, UINT64_MAX);
        logMessage("second\n");
      }
    });
    const std::string expected = "text -42 18446744073709551615\nsecond\n";
    EXPECT_EQ(output.standardOutput, testCase.onConsole ? expected : "");
    EXPECT_EQ(output.standardError, "");
    EXPECT_EQ(readFile(LOG_FILE_NAME), testCase.inLogFile ? expected : "");
  }
}

TEST_F(IoLogFileTest, LongTextsAreNeverCut) {
  std::string longText(5000, 'r');
  // The marks make a cut or a shifted piece visible among equal letters. The leading "<" moves
  // them by one, so X stands at offset 1024 of the output and Z at 5000, in a text of 5003
  // characters.
  longText[1023] = 'X';
  longText[4999] = 'Z';
  const std::string expected = "<" + longText + ">\n";

  ASSERT_EQ(initializeIo(), 0);
  startupOptions.uciMode = 0;
  Output output = captureOutput([&] { logReport("<%s>\n", longText.c_str()); });
  EXPECT_EQ(output.standardOutput, expected);
  EXPECT_EQ(readFile(LOG_FILE_NAME), expected);

  ASSERT_EQ(initializeIo(), 0);
  startupOptions.uciMode = 1;
  output = captureOutput([&] { logMessage("<%s>\n", longText.c_str()); });
  EXPECT_EQ(output.standardOutput, "");
  EXPECT_EQ(readFile(LOG_FILE_NAME), expected);

  // Just below, at and above the size of the report's own buffer.
  for (std::size_t length : {1022u, 1023u, 1024u, 1025u}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'q');
    ASSERT_EQ(initializeIo(), 0);
    // The mode is still 1 here, so the text is looked for in the file. With its NUL, a text of
    // 1023 characters takes 1024 bytes and one of 1024 characters takes 1025.
    output = captureOutput([&] { logReport("%s", text.c_str()); });
    EXPECT_EQ(readFile(LOG_FILE_NAME), text);
  }
}

// Puts something unusable in the log file's place and checks where the complaint appears: on
// standard error in mode 1, on standard output in mode 0. In mode 0 a report still reaches the
// console first, and the complaint follows it. The complaints end without a newline.
TEST_F(IoLogFileTest, LogFileFailuresAreReportedOnTheRightStream) {
  enum Trouble { CANNOT_OPEN, CANNOT_CLOSE };
  struct Case {
    Trouble trouble;
    bool report;
    std::uint8_t uciMode;
    const char* standardOutput;
    const char* standardError;
  };
  const Case cases[] = {
      // In UCI mode standard output carries the protocol only.
      {CANNOT_OPEN, false, 1, "", "Could not open file 'ombrelisk.log'."},
      {CANNOT_OPEN, true, 1, "", "Could not open file 'ombrelisk.log'."},
      {CANNOT_OPEN, true, 0, "report 1\nCould not open file 'ombrelisk.log'.", ""},
      {CANNOT_OPEN, false, 0, "message 1\n", ""},  // the console needs no file
      {CANNOT_CLOSE, false, 1, "", "Could not close file 'ombrelisk.log'."},
      {CANNOT_CLOSE, true, 1, "", "Could not close file 'ombrelisk.log'."},
      {CANNOT_CLOSE, true, 0, "report 1\nCould not close file 'ombrelisk.log'.", ""},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testing::Message() << (testCase.trouble == CANNOT_OPEN ? "open " : "close ")
                                    << (testCase.report ? "logReport" : "logMessage") << " in mode "
                                    << static_cast<int>(testCase.uciMode));
    // Clears what the previous case left, a directory or a symbolic link. At least one of the two
    // calls fails each time, and on the first case both do, so their results are ignored.
    unlink(LOG_FILE_NAME);
    rmdir(LOG_FILE_NAME);
    if (testCase.trouble == CANNOT_OPEN) {
      // A directory of that name cannot be opened for appending.
      ASSERT_EQ(mkdir(LOG_FILE_NAME, 0700), 0);
    } else {
      // Opening works, but every write fails for lack of space.
      if (!fileExists("/dev/full")) {
        // This leaves the whole test, not just the case. The open cases stand first in the table,
        // so they have been checked by then.
        GTEST_SKIP() << "no /dev/full";
      }
      // The link keeps the log's name while the writes go to the device. The expected complaint is
      // about closing, the point at which buffered text is flushed.
      ASSERT_EQ(symlink("/dev/full", LOG_FILE_NAME), 0);
    }
    startupOptions.uciMode = testCase.uciMode;
    const Output output = captureOutput([&] {
      if (testCase.report) {
        logReport("report %d\n", 1);
      } else {
        logMessage("message %d\n", 1);
      }
    });
    EXPECT_EQ(output.standardOutput, testCase.standardOutput);
    EXPECT_EQ(output.standardError, testCase.standardError);
  }
  // Start-up ignores a log file it cannot create.
  unlink(LOG_FILE_NAME);
  // The last case left a symbolic link, and it has to be gone before a directory can take the
  // name. TearDown removes this directory with its rmdir fallback.
  ASSERT_EQ(mkdir(LOG_FILE_NAME, 0700), 0);
  const Output output = captureOutput([] { EXPECT_EQ(initializeIo(), 0); });
  EXPECT_EQ(output.standardOutput, "");
  EXPECT_EQ(output.standardError, "");
}

// The values include both ends of the signed 16-bit range. Read as unsigned 16 bits, -5 would
// appear as 65531. The promotion letter is shown only for moves that carry a piece.
TEST_F(IoLogFileTest, DumpMoveShowsTheSignedValue) {
  startupOptions.uciMode = 0;
  const Output output = captureOutput([] {
    dumpMove(getPackedMoveWithValue(E7, E8, QUEEN, -5));
    dumpMove(getPackedMoveWithValue(G1, F3, NO_PIECE, 32767));
    dumpMove(getPackedMoveWithValue(A2, A1, ROOK, -32768));
  });
  EXPECT_EQ(output.standardOutput, "e7-e8=Q (-5)\ng1-f3 (32767)\na2-a1=R (-32768)\n");
}

TEST_F(IoLogFileTest, HaltWaitsForOneCharacter) {
  writeFile("input.txt", "xy\n");
  std::fflush(stdin);
  // dup2 below closes the original standard input, so a duplicate is kept to restore it for later
  // tests in this process.
  const int savedInput = dup(STDIN_FILENO);
  ASSERT_GE(savedInput, 0);
  const int input = open("input.txt", O_RDONLY);
  ASSERT_GE(input, 0);
  ASSERT_EQ(dup2(input, STDIN_FILENO), STDIN_FILENO);
  close(input);
  // An end-of-file mark from earlier reading would stay on the stream and could make the next read
  // fail although the descriptor now leads to a new file.
  clearerr(stdin);

  startupOptions.uciMode = 0;
  const Output output = captureOutput([] { haltProgram(); });
  EXPECT_EQ(output.standardOutput, "\nProgram halted. Hit RETURN to continue.");
  // Exactly one character was taken.
  EXPECT_EQ(std::getchar(), 'y');

  // Reads the rest of the file, here the newline after "xy", so that no buffered text from it is
  // left for whoever reads standard input next. The end-of-file mark this sets is cleared after
  // the descriptor is restored.
  while (std::getchar() != EOF) {
  }
  ASSERT_EQ(dup2(savedInput, STDIN_FILENO), STDIN_FILENO);
  close(savedInput);
  clearerr(stdin);
  // TearDown can remove the directory only if this file is gone.
  unlink("input.txt");
}

// --- Clocks --------------------------------------------------------------

TEST(IoClock, WallClockIsInMillisecondsSinceTheEpoch) {
  // time() counts whole seconds, so this value is rounded down and can serve as a lower bound for
  // the timestamp.
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  const std::int64_t timestamp = getTimestamp();
  const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  // time() reads the kernel's coarse clock, which may lag the fine one by a
  // tick (a few milliseconds) and so still show the last second.
  constexpr std::int64_t COARSE_CLOCK_LAG = 100;
  EXPECT_GE(timestamp, before);
  // `after` is rounded down too and may lie up to 999 ms behind the real time, hence the extra
  // second. For example, a timestamp of 5400 with `after` at 5000 passes, since the limit is 6100.
  EXPECT_LT(timestamp, after + 1000 + COARSE_CLOCK_LAG);
}

TEST(IoClock, ProcessClockCountsCpuMillisecondsAndIsNeverNegative) {
  const std::int64_t start = getProcessTimestamp();
  ASSERT_GE(start, 0);
  // Used twice: the loop gives up after 10 seconds of wall time if the process clock does not
  // advance, and the last check compares processor time with it.
  const std::int64_t wallStart = getTimestamp();
  std::int64_t previous = start;
  // volatile forces every addition to be carried out; otherwise the loop could be optimised away
  // and use no processor time.
  volatile std::uint64_t work = 0;
  // Burn processor time until the clock has advanced by 30 ms.
  while (previous - start < 30 && getTimestamp() - wallStart < 10000) {
    for (int i = 0; i < 100000; i++) {
      work = work + static_cast<std::uint64_t>(i);
    }
    const std::int64_t now = getProcessTimestamp();
    ASSERT_GE(now, previous);
    previous = now;
  }
  // Fails if the loop ended through its 10-second limit instead of reaching the 30 ms.
  EXPECT_GE(previous - start, 30);
  // Processor time cannot run ahead of the wall clock in one thread (with a
  // margin for the clocks' granularity).
  EXPECT_LE(previous - start, getTimestamp() - wallStart + 20);
}

// --- Formatters ----------------------------------------------------------

TEST(IoFormat, TextsOfTheFormatters) {
  struct Case {
    const char* description;
    std::function<void(char*)> write;
    const char* expected;
  };
  // Values up to 29500 either way are printed in hundredths. Beyond that the distance to 30000 is
  // halved, rounding up for positive values and down for negative ones: 29501 is 499 away and
  // gives #250, while -29501 gives -#249. Times are in seconds and hours do not wrap at 24: 2^33
  // seconds are 2386092 hours and 3392 seconds, thus 56:32. Moves with a value expect the same
  // text as moves without one.
  const Case cases[] = {
      {"formatLongInteger 0", [](char* b) { formatLongInteger(0, b); }, "0"},
      {"formatLongInteger 12", [](char* b) { formatLongInteger(12, b); }, "12"},
      {"formatLongInteger 999", [](char* b) { formatLongInteger(999, b); }, "999"},
      {"formatLongInteger 1000", [](char* b) { formatLongInteger(1000, b); }, "1,000"},
      {"formatLongInteger 999999", [](char* b) { formatLongInteger(999999, b); }, "999,999"},
      {"formatLongInteger 1000000", [](char* b) { formatLongInteger(1000000, b); }, "1,000,000"},
      {"formatLongInteger 1234567", [](char* b) { formatLongInteger(1234567, b); }, "1,234,567"},
      {"formatLongInteger 2^32", [](char* b) { formatLongInteger(4294967296ULL, b); }, "4,294,967,296"},
      {"formatLongInteger max", [](char* b) { formatLongInteger(UINT64_MAX, b); },
       "18,446,744,073,709,551,615"},
      {"formatValue 0", [](char* b) { formatValue(0, b); }, "0.00"},
      {"formatValue 1", [](char* b) { formatValue(1, b); }, "0.01"},
      {"formatValue -1", [](char* b) { formatValue(-1, b); }, "-0.01"},
      {"formatValue 35", [](char* b) { formatValue(35, b); }, "0.35"},
      {"formatValue -120", [](char* b) { formatValue(-120, b); }, "-1.20"},
      {"formatValue 29500", [](char* b) { formatValue(29500, b); }, "295.00"},
      {"formatValue -29500", [](char* b) { formatValue(-29500, b); }, "-295.00"},
      {"formatValue 29501", [](char* b) { formatValue(29501, b); }, "#250"},
      {"formatValue 29997", [](char* b) { formatValue(29997, b); }, "#2"},
      {"formatValue 29999", [](char* b) { formatValue(29999, b); }, "#1"},
      {"formatValue 30000", [](char* b) { formatValue(30000, b); }, "#0"},
      {"formatValue -29501", [](char* b) { formatValue(-29501, b); }, "-#249"},
      {"formatValue -29998", [](char* b) { formatValue(-29998, b); }, "-#1"},
      {"formatValue -29999", [](char* b) { formatValue(-29999, b); }, "-#0"},
      {"formatTime 0", [](char* b) { formatTime(0, b); }, "00:00:00"},
      {"formatTime 59", [](char* b) { formatTime(59, b); }, "00:00:59"},
      {"formatTime 3661", [](char* b) { formatTime(3661, b); }, "01:01:01"},
      {"formatTime 86399", [](char* b) { formatTime(86399, b); }, "23:59:59"},
      {"formatTime 360000", [](char* b) { formatTime(360000, b); }, "100:00:00"},
      {"formatTime 2^33", [](char* b) { formatTime(INT64_C(8589934592), b); }, "2386092:56:32"},
      {"getSquareText a1", [](char* b) { getSquareText(A1, b); }, "a1"},
      {"getSquareText h1", [](char* b) { getSquareText(H1, b); }, "h1"},
      {"getSquareText e4", [](char* b) { getSquareText(E4, b); }, "e4"},
      {"getSquareText a8", [](char* b) { getSquareText(A8, b); }, "a8"},
      {"getSquareText h8", [](char* b) { getSquareText(H8, b); }, "h8"},
      {"getDashedMoveText e2-e4", [](char* b) { getDashedMoveText(getPackedMove(E2, E4, NO_PIECE), b); },
       "e2-e4"},
      {"getDashedMoveText with value",
       [](char* b) { getDashedMoveText(getPackedMoveWithValue(H8, A1, NO_PIECE, -1), b); }, "h8-a1"},
      {"getDashedMoveText =N", [](char* b) { getDashedMoveText(getPackedMove(B7, A8, KNIGHT), b); },
       "b7-a8=N"},
      {"getDashedMoveText =Q", [](char* b) { getDashedMoveText(getPackedMove(E7, E8, QUEEN), b); },
       "e7-e8=Q"},
      {"getDashedMoveText =R", [](char* b) { getDashedMoveText(getPackedMove(C2, D1, ROOK), b); },
       "c2-d1=R"},
      {"getDashedMoveText =B with value",
       [](char* b) { getDashedMoveText(getPackedMoveWithValue(H7, H8, BISHOP, -30000), b); }, "h7-h8=B"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.description);
    // Every byte after the text's NUL must stay untouched.
    char buffer[64];
    std::memset(buffer, '@', sizeof(buffer));
    testCase.write(buffer);
    const std::size_t length = std::strlen(testCase.expected);
    // strnlen stops at the buffer's end, so a formatter that writes no NUL gives a failed
    // comparison and not a read past the buffer.
    EXPECT_EQ(std::string(buffer, strnlen(buffer, sizeof(buffer))), testCase.expected);
    // Starts one byte after the NUL, which stands at index `length`.
    for (std::size_t i = length + 1; i < sizeof(buffer); i++) {
      ASSERT_EQ(buffer[i], '@') << "byte " << i << " written";
    }
  }
}

// Fills in only the board and the side to move; every other field stays zero. Such a position
// suits functions that read just these two, not move making or legality checks. `ranks` must hold
// at least 64 characters.
Position positionFromRanks(const char* ranks, int activeColor) {
  // `ranks`: 64 letters from a8 to h1, '.' for an empty square.
  Position position;
  std::memset(&position, 0, sizeof(position));
  for (int i = 0; i < 64; i++) {
    int code = NO_PIECE;
    switch (ranks[i]) {
      case 'K': code = WHITE_KING; break;
      case 'k': code = BLACK_KING; break;
      case 'Q': code = WHITE_QUEEN; break;
      case 'q': code = BLACK_QUEEN; break;
      case 'R': code = WHITE_ROOK; break;
      case 'r': code = BLACK_ROOK; break;
      case 'B': code = WHITE_BISHOP; break;
      case 'b': code = BLACK_BISHOP; break;
      case 'N': code = WHITE_KNIGHT; break;
      case 'n': code = BLACK_KNIGHT; break;
      case 'P': code = WHITE_PAWN; break;
      case 'p': code = BLACK_PAWN; break;
      default: break;
    }
    // The text runs from the eighth rank down, so the rank is counted backwards: index 0 gives
    // file 0 and rank 7, which is a8, and index 27 gives file 3 and rank 4, which is d5.
    position.board[getSquare(i % 8, 7 - i / 8)] = code;
  }
  position.activeColor = activeColor;
  return position;
}

// Lower-case letters stand for Black's pieces, and an empty square, '.' in the input, is drawn as
// '*'. The second position has unlike ranks and files, so a mirrored board would not match.
TEST(IoBoardText, DrawsRanksFromEightToOne) {
  struct Case {
    const char* ranks;
    int activeColor;
    const char* expected;
  };
  const Case cases[] = {
      {"rnbqkbnr" "pppppppp" "........" "........" "........" "........" "PPPPPPPP" "RNBQKBNR", WHITE,
       "rnbqkbnr\npppppppp\n********\n********\n********\n********\nPPPPPPPP\nRNBQKBNR\nWhite to move"},
      {"....k..." "........" "........" "...pP..." "........" "........" "........" "Q...K..r", BLACK,
       "****k***\n********\n********\n***pP***\n********\n********\n********\nQ***K**r\nBlack to move"},
  };
  for (const Case& testCase : cases) {
    const Position position = positionFromRanks(testCase.ranks, testCase.activeColor);
    char buffer[100];
    std::memset(buffer, '@', sizeof(buffer));
    getPositionText(&position, buffer);
    EXPECT_STREQ(buffer, testCase.expected);
    // Eight ranks of 8 squares with a newline each make 72 characters, and "White to move" or
    // "Black to move" adds 13. The NUL is byte 85, so the untouched bytes begin at 86.
    EXPECT_EQ(std::strlen(buffer), 85u);
    for (std::size_t i = 86; i < sizeof(buffer); i++) {
      ASSERT_EQ(buffer[i], '@') << "byte " << i << " written";
    }
  }
}

// The logged text is the board text plus a final newline, which getPositionText itself does not
// write. In mode 1 it goes to the log file alone.
TEST_F(IoLogFileTest, LogPositionReportsTheBoard) {
  const Position position = positionFromRanks(
      "rnbqkbnr" "pppppppp" "........" "........" "....P..." "........" "PPPP.PPP" "RNBQKBNR", BLACK);
  const std::string expected =
      "rnbqkbnr\npppppppp\n********\n********\n****P***\n********\nPPPP*PPP\nRNBQKBNR\nBlack to move\n";
  ASSERT_EQ(initializeIo(), 0);
  startupOptions.uciMode = 1;
  const Output output = captureOutput([&] { logPosition(&position); });
  EXPECT_EQ(output.standardOutput, "");
  EXPECT_EQ(readFile(LOG_FILE_NAME), expected);
}

}  // namespace
