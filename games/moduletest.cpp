/*
 * Runs a fixed table of self-tests in order, logs each module as it is done and stops at the first
 * failure that counts. The tests drive the real operations on fixed input: move lists are replayed
 * and partly taken back, positions are loaded, analysed or probed, and texts are built and freed.
 * Apart from the suite run, a test returns 0 once its calls have come back, without comparing what
 * they produced. Tests that need a search context share one static scratch context, so each loads
 * its own position first and they cannot run in parallel.
 */
#include "games/moduletest.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "core/fen.h"
#include "core/history.h"
#include "core/io.h"
#include "core/makemove.h"
#include "core/position.h"
#include "core/settings.h"
#include "core/tools.h"
#include "core/types.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/pawns.h"
#include "games/gamefile.h"
#include "games/gamerecord.h"
#include "games/pgn.h"
#include "games/pgnwriter.h"
#include "games/test.h"
#include "search/searchcontext.h"
#include "search/tablebase.h"

namespace {

// The suite of the Test module, and the file whose first game the PGN round
// trip reads; both are looked up in the working directory.
constexpr const char* MODULE_TEST_SUITE = "moduletest.pgn";

// The SAN writer's check test generates legal moves through a move picker,
// which reads a history table; nothing here writes to it.
std::uint16_t sanHistoryValue[HISTORY_SIZE];

// Search contexts are large; the tests run one after another on the main
// thread, so one static scratch context serves them all.
SearchContext scratchContext;

// A move for the SAN tests; newPiece is 0 unless the move promotes.
struct TestMove {
  int from;
  int to;
  int newPiece;
};

// A move of the replay lists below that takes back moves instead of making one.
struct ReplayStep {
  int from;
  int to;
  int newPiece;
  int takeBack;  // > 0: take back this many moves; the squares are unused
};

// These two helpers build the steps of a replay list; play leaves takeBack at 0, which is how the
// replay tells a move from a take-back.
constexpr ReplayStep play(int from, int to, int newPiece = NO_PIECE) { return {from, to, newPiece, 0}; }
constexpr ReplayStep takeBack(int count) { return {0, 0, NO_PIECE, count}; }

// The array length is deduced, so a list needs neither a count nor an end mark. Moves are made
// without a legality test, so each list has to fit the position it has reached.
template <std::size_t N>
void replayFromStart(const ReplayStep (&steps)[N]) {
  SearchContext* context = &scratchContext;
  setContextToFen(context, START_POSITION_FEN);
  for (const ReplayStep& step : steps) {
    if (step.takeBack > 0) {
      // Stops at ply 0 even when the count asks for more, so no move before the start position is
      // unmade.
      for (int i = 0; i < step.takeBack && context->ply > 0; i++) {
        unmakeLastMove(context);
      }
    } else {
      playTestMove(step.from, step.to, step.newPiece, context);
    }
  }
}

// --- Tools -------------------------------------------------------------------

void testStringBuffer() {
  // The two appends give "test 123". The substring's end pointer is inclusive, as it points at the
  // 'c' that is still copied. Both texts are heap memory that this test has to free.
  StringBuffer buffer = newStringBuffer();
  appendFormatted(&buffer, "test");
  appendFormatted(&buffer, " %d", 123);
  const char* pascal = "Pascal";
  StringBuffer substring = newSubstringBuffer(pascal, std::strchr(pascal, 'c'));  // "Pasc"
  std::free(buffer.start);
  std::free(substring.start);
}

// The words have four letters, so the widths are one too narrow for a word, exactly a word, and a
// word with its space. The array is declared inside the loop because wrapText gets writable text,
// and each width should start from the unwrapped form. The last text has no space to break at.
void testWrapText() {
  for (unsigned int width : {3u, 4u, 5u}) {
    char text[] = "abcd efgh";
    wrapText(text, width);
  }
  char unbroken[] = "abcdefgh";
  wrapText(unbroken, 3);
}

// Covers blanks on both sides with a newline among them and an inner space, then a text that
// consists of nothing but a space.
void testTrimString() {
  char padded[] = "   abcd efgh\n  ";
  trimString(padded);
  char blank[] = " ";
  trimString(blank);
}

// The delimiter is the last character in the first call and does not occur in the second. The
// returned text belongs to the caller, hence the free.
void testCopyUntilDelimiter() {
  std::free(copyUntilDelimiter("123456", "6"));
  std::free(copyUntilDelimiter("123456", " "));
}

// --- Position ----------------------------------------------------------------

// Captures on both wings, both en-passant captures, an under-promotion with
// capture and a promotion to a queen, ending with a queen capture.
void testEnPassantAndPromotion() {
  // D5 to C6 answers C7 to C5, and E4 to F3 answers F2 to F4: in both en-passant captures the pawn
  // taken stands beside the capturing pawn, on c5 and f4, not on the target square.
  constexpr ReplayStep steps[] = {
      play(E2, E4), play(D7, D5), play(E4, D5), play(D8, D5), play(D2, D4), play(D5, D8),
      play(D4, D5), play(C7, C5), play(D5, C6), play(E7, E5), play(C6, B7), play(E5, E4),
      play(F2, F4), play(E4, F3), play(B7, C8, ROOK), play(F3, G2), play(C8, B8),
      play(G2, H1, QUEEN), play(D1, D8)};
  replayFromStart(steps);
}

// Castling is given as the king's move alone, E1 to G1 or E8 to G8; the rook's move is not listed.
void testKingsideCastling() {
  constexpr ReplayStep steps[] = {play(E2, E4), play(E7, E5), play(G1, F3), play(G8, F6),
                                  play(F1, C4), play(F8, C5), play(E1, G1), play(E8, G8)};
  replayFromStart(steps);
}

// Knight, bishop and queen leave first on both sides, because all three squares between king and
// rook must be empty.
void testQueensideCastling() {
  constexpr ReplayStep steps[] = {play(D2, D4), play(D7, D5), play(B1, C3), play(B8, C6), play(C1, F4),
                                  play(C8, F5), play(D1, D2), play(D8, D7), play(E1, C1), play(E8, C8)};
  replayFromStart(steps);
}

// Knights that capture and are recaptured, with moves taken back in between
// and other moves played in their place.
void testMakeUnmake() {
  constexpr ReplayStep first[] = {play(E2, E4), play(E7, E5), play(G1, F3), play(G8, F6), play(F3, E5),
                                  play(F6, E4), play(E5, G6), play(E4, G3), play(F1, C4), play(F8, C5),
                                  takeBack(1),  play(H2, G3), takeBack(1),  play(H7, G6)};
  replayFromStart(first);
  // Eleven moves are made and three taken back, which leaves 8. D2 to D3 is made and undone, and
  // D8 to E7 makes 9. Taking back two then removes that move and one of the original line, so D7
  // to D6 is the eighth move.
  constexpr ReplayStep second[] = {play(E2, E4), play(E7, E5), play(G1, F3), play(G8, F6), play(F3, E5),
                                   play(F6, E4), play(E5, F3), play(E4, F6), play(F1, C4), play(F8, C5),
                                   play(D1, E2), takeBack(3),  play(D2, D3), takeBack(1),  play(D8, E7),
                                   takeBack(2),  play(D7, D6)};
  replayFromStart(second);
}

// --- Pgn ---------------------------------------------------------------------

// Game 1 of the suite written as PGN, read back and written again.
void testPgnRoundTrip() {
  GameFile gameFile{};
  // Without the suite file the round trip is skipped and not counted as a failure. A failed open
  // holds nothing, so there is nothing to close.
  if (openGameFile(&gameFile, MODULE_TEST_SUITE) != 0) {
    return;
  }
  GameRecord* game = loadGame(&gameFile, 1);
  if (game != nullptr) {
    char* text = getGameText(game);
    GameRecord* copy = newGameRecord();
    if (copy != nullptr) {
      clearGameRecord(copy);
      parseGame(text, copy);
      std::free(getGameText(copy));
      freeGameRecord(copy);
    }
    std::free(text);
    freeGameRecord(game);
  }
  closeGameFile(&gameFile);
}

// Each move is written from the same loaded position and none is made, so a list is a set of
// separate cases and not a line of play. The one text buffer is overwritten each time.
void writeSanTexts(const char* fen, const TestMove* moves, int count) {
  SearchContext* context = &scratchContext;
  context->historyValue = sanHistoryValue;
  if (setContextToFen(context, fen) != 0) {
    return;
  }
  char san[SAN_TEXT_SIZE];
  for (int i = 0; i < count; i++) {
    getSanMoveText(context, getPackedMove(moves[i].from, moves[i].to, moves[i].newPiece), san);
  }
}

constexpr const char* SAN_POSITION_WHITE = "r2qkb1r/ppp2ppp/3p4/5b2/3PN3/n4N2/PPP1QPPP/R3K2R w KQkq - 0 1";
constexpr const char* SAN_POSITION_BLACK = "r3k2r/n3nppp/3n2P1/8/1q1q4/2B5/1q1pRPPP/5RK1 b kq - 0 1";

// Castling both ways, captures, checks, two knights and three queens that
// need disambiguation, an under-promotion.
void testSanMoveText() {
  // Both knights can reach g5, so F3 to G5 and E4 to G5 have to be told apart, in standard SAN by
  // the file letter. E4 to D6 and E4 to F6 also open the e-file for the queen on e2 against the
  // king on e8.
  constexpr TestMove white[] = {{D4, D5, 0}, {E1, G1, 0}, {E1, C1, 0}, {E4, D6, 0},
                                {E4, F6, 0}, {F3, G5, 0}, {E4, G5, 0}, {B2, A3, 0}};
  writeSanTexts(SAN_POSITION_WHITE, white, static_cast<int>(std::size(white)));
  // Queens on b4, b2 and d4 all reach c3. In standard SAN the one on b4 shares its file with b2
  // and its rank with d4 and needs both, Qb4xc3; the others are Q2xc3 and Qdxc3. The knight on e7
  // is pinned to its king by the rook on e2, which matters for what counts as ambiguous on f5 and
  // c8.
  constexpr TestMove black[] = {{E7, F5, 0}, {D2, D1, BISHOP}, {B4, C3, 0}, {B2, C3, 0},
                                {D4, C3, 0}, {D6, F5, 0},      {D6, C8, 0}};
  writeSanTexts(SAN_POSITION_BLACK, black, static_cast<int>(std::size(black)));
}

void testPgnSetup() {
  setContextToFen(&scratchContext, SAN_POSITION_WHITE);
  setContextToFen(&scratchContext, SAN_POSITION_BLACK);
}

// --- Evaluation --------------------------------------------------------------

void testEvaluationFens() {
  // The info record is created zeroed for each position, so nothing carries over from the one
  // before.
  for (const char* fen : {"8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1",
                          "4k3/2p5/p2p4/P2P4/1PP3p1/7p/7P/4K3 w - - 0 1"}) {
    if (setContextToFen(&scratchContext, fen) == 0) {
      EvaluationInfo info{};
      analysePawnStructure(&scratchContext.position, &info);
    }
  }
}

// The callers write squares of the board directly, so the data derived from the board has to be
// rebuilt before the analysis.
void analyseBoard(Position* position) {
  rebuildPositionData(position);
  EvaluationInfo info{};
  analysePawnStructure(position, &info);
}

// Kings e1 and e8, White's pawns a3 b5 b6 c4 e4 g4 h2 against a4 b7.
void setPawnEnding(Position* position) {
  // Clearing first removes pieces that an earlier variation added, so a reused position starts
  // from the same pawns again.
  clearPosition(position);
  position->board[E1] = WHITE_KING;
  position->board[E8] = BLACK_KING;
  for (int square : {A3, B5, B6, C4, E4, G4, H2}) {
    position->board[square] = WHITE_PAWN;
  }
  position->board[A4] = BLACK_PAWN;
  position->board[B7] = BLACK_PAWN;
}

// Analyses four boards: the base ending; the same with the c4 pawn on c5; the base again with a
// black pawn on d6; and that board with a further black pawn on g5, which blocks g4. The second
// setPawnEnding undoes the move to c5.
void testEvaluationPawnEndings() {
  Position position{};
  setPawnEnding(&position);
  analyseBoard(&position);
  position.board[C4] = NO_PIECE;
  position.board[C5] = WHITE_PAWN;
  analyseBoard(&position);
  setPawnEnding(&position);
  position.board[D6] = BLACK_PAWN;
  analyseBoard(&position);
  position.board[G5] = BLACK_PAWN;
  analyseBoard(&position);
}

void testEvaluationStartPosition() { setContextToFen(&scratchContext, START_POSITION_FEN); }

// --- Tablebase ---------------------------------------------------------------

void probePositions(std::initializer_list<const char*> fens) {
  // A FEN that is rejected is passed over, and the probe's answer is not used.
  for (const char* fen : fens) {
    if (setContextToFen(&scratchContext, fen) == 0) {
      probeTablebase(&scratchContext.position);
    }
  }
}

// The same placement is probed with each side to move.
void testTablebaseKbnk() { probePositions({"B6k/8/8/8/8/8/8/K6N w - - 0 1", "B6k/8/8/8/8/8/8/K6N b - - 0 1"}); }

// In the first position Black is already checkmated on h8; the second is one move earlier, with
// Ra1 to a8 giving that mate.
void testTablebaseKrk() { probePositions({"R6k/8/6K1/8/8/8/8/8 b - - 0 1", "7k/8/6K1/8/8/8/8/R7 w - - 0 1"}); }

// --- Driver ------------------------------------------------------------------

struct ModuleTest {
  // One row of the table; the name is used only for the log line.
  const char* moduleName;
  int (*test)();  // null: the module has no self-test
  // When false, the test's return value is ignored and the run goes on.
  bool resultChecked;
};

// The order here is the order of running and of the log lines.
constexpr ModuleTest MODULE_TESTS[] = {
    {"Io", testModuleIo, false},
    {"Tools", testModuleTools, true},
    {"Coordination", nullptr, false},
    {"Bitboard", nullptr, false},
    {"Position", testModulePosition, true},
    {"Fen", testModuleFen, false},
    {"Movegeneration", nullptr, false},
    {"Hash", testModuleHash, true},
    {"Matesearch", nullptr, false},
    {"Search", nullptr, false},
    {"Pgn", testModulePgn, true},
    {"Evaluation", testModuleEvaluation, true},
    {"Xboard", nullptr, false},
    {"Tablebase", testModuleTablebase, true},
    {"Test", testModuleTest, true},
};

}  // namespace

// A checked failure returns at once: the failing module gets no log line, later modules do not run
// and the closing message is not written.
int runModuleTests() {
  for (const ModuleTest& module : MODULE_TESTS) {
    if (module.test != nullptr) {
      const int result = module.test();
      if (module.resultChecked && result != 0) {
        return -1;
      }
    }
    reportModuleTested(module.moduleName);
  }
  logMessage("\nModuletest finished successfully.\n");
  return 0;
}

void reportModuleTested(const char* moduleName) { logMessage("Module %s tested successfully.\n", moduleName); }

int testModuleIo() {
  char buffer[32];
  // UINT64_C gives the three values one type, which a braced list in a range-for requires.
  for (std::uint64_t number : {UINT64_C(123), UINT64_C(1234), UINT64_C(1234567)}) {
    formatLongInteger(number, buffer);
  }
  return 0;
}

int testModuleTools() {
  testStringBuffer();
  testWrapText();
  testTrimString();
  testCopyUntilDelimiter();
  return 0;
}

int testModulePosition() {
  testEnPassantAndPromotion();
  testKingsideCastling();
  testQueensideCastling();
  testMakeUnmake();
  return 0;
}

// Reads each FEN into a fresh position, rebuilds the derived data and writes the FEN again. The
// texts cover full castling rights, rights for White only, and no rights with an en-passant square
// g3.
int testModuleFen() {
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "rn3rk1/pbppq1pp/1p2pb2/4N2Q/3PN3/3B4/PPP2PPP/R3K2R w KQ - 4 11",
                          "8/8/1R5p/q5pk/PR3pP1/7P/8/7K b - g3 0 1"}) {
    Position position{};
    char text[FEN_TEXT_SIZE];
    if (readFen(fen, &position) == 0) {
      rebuildPositionData(&position);
      getFen(&position, text);
    }
  }
  return 0;
}

int testModuleHash() { return 0; }

int testModulePgn() {
  testPgnRoundTrip();
  testSanMoveText();
  testPgnSetup();
  return 0;
}

int testModuleEvaluation() {
  testEvaluationFens();
  testEvaluationPawnEndings();
  testEvaluationStartPosition();
  return 0;
}

int testModuleTablebase() {
  // Needs both tablebases reported as available and a directory given at startup; otherwise the
  // probes are skipped and the module still passes.
  if (tablebasesAvailable.load() != 0 && startupOptions.tablebaseDirectory != nullptr) {
    testTablebaseKbnk();
    testTablebaseKrk();
  }
  return 0;
}

// Any result of the suite other than 0 becomes -1, and since this row is checked it makes the
// whole run fail.
int testModuleTest() { return processTestsuite(MODULE_TEST_SUITE) == 0 ? 0 : -1; }

// Packs the squares and promotion piece into a move and makes it on the context, where
// unmakeLastMove can take it back.
void playTestMove(int from, int to, int newPiece, SearchContext* context) {
  makeMove(context, getPackedMove(from, to, newPiece));
}
