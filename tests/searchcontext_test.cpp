/*
 * Checks how a search context is set up, how its history table and principal variation are
 * written, and when the time check ends a search. The set-up tests take a context filled with a
 * marker byte, call one set-up function, then look both for fields that had to change and for
 * fields that must still hold the marker. The time tests set the clock fields by hand and read
 * back the status, the timestamp and the events raised. The check counter and the event counter
 * outlive a single test, so they are reset or compared with a value read beforehand.
 */
#include "search/searchcontext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/fen.h"
#include "core/history.h"
#include "core/io.h"
#include "core/position.h"
#include "core/types.h"
#include "search/hash.h"
#include "tests/testdata.h"

namespace {

constexpr const char* KIWIPETE_FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// The FEN text cannot show a stale hash key, piece count or balance, so these derived fields are
// compared one by one after it.
void expectSamePosition(const Position& actual, const Position& expected) {
  char actualFen[FEN_TEXT_SIZE];
  char expectedFen[FEN_TEXT_SIZE];
  getFen(&actual, actualFen);
  getFen(&expected, expectedFen);
  EXPECT_STREQ(actualFen, expectedFen);
  EXPECT_EQ(actual.hashValue, expected.hashValue);
  EXPECT_EQ(actual.pawnHashValue, expected.pawnHashValue);
  EXPECT_EQ(actual.allPieces, expected.allPieces);
  EXPECT_EQ(actual.materialSignature, expected.materialSignature);
  EXPECT_EQ(actual.pieceSquareBalance, expected.pieceSquareBalance);
  EXPECT_EQ(actual.phase, expected.phase);
  for (int color = WHITE; color <= BLACK; color++) {
    EXPECT_EQ(actual.kingSquare[color], expected.kingSquare[color]);
    EXPECT_EQ(actual.numberOfPieces[color], expected.numberOfPieces[color]);
    EXPECT_EQ(actual.numberOfPawns[color], expected.numberOfPawns[color]);
  }
}

// A context whose set-up fields all hold something other than their set-up
// values.
std::unique_ptr<SearchContext> makeUsedContext() {
  auto context = std::make_unique<SearchContext>();
  // This must come before the assignments below, which it would otherwise wipe out. A 32-bit field
  // left alone reads 0x5a5a5a5a afterwards. Pointer members not assigned below hold garbage, so a
  // test has to set them before any code follows them.
  std::memset(context.get(), 0x5a, sizeof(SearchContext));
  context->position = positionFrom(KIWIPETE_FEN);
  context->rootPosition = positionFrom(KIWIPETE_FEN);
  context->ply = 7;
  context->nodeCount = 123456;
  context->transpositionTable = nullptr;
  // Nonzero on both sides, so that a zero found later proves a reset.
  context->drawValue[WHITE] = -25;
  context->drawValue[BLACK] = 25;
  return context;
}

void expectKillerSlotsOfPlies0To63Empty(const SearchContext& context) {
  for (int ply = 0; ply < 64; ply++) {
    for (int slot = 0; slot < 4; slot++) {
      EXPECT_EQ(context.plyInfo[ply].killerMove[slot], NO_MOVE) << ply << " " << slot;
    }
  }
}

TEST(SearchContextSetup, FenOfTheStartPosition) {
  auto context = makeUsedContext();
  // Zero means the FEN was accepted. The test ends here otherwise, since the later checks would
  // only describe the old context.
  ASSERT_EQ(setContextToFen(context.get(), START_FEN), 0);
  const Position start = positionFrom(START_FEN);
  EXPECT_EQ(context->ply, 0);
  EXPECT_EQ(context->nodeCount, 0u);
  EXPECT_EQ(context->transpositionTable, &defaultTranspositionTable);
  EXPECT_EQ(context->drawValue[WHITE], 0);
  EXPECT_EQ(context->drawValue[BLACK], 0);
  expectSamePosition(context->position, start);
  // The line above has tied the position to the start position, so equality here ties the root to
  // it as well.
  expectSamePosition(context->rootPosition, context->position);
  expectKillerSlotsOfPlies0To63Empty(*context);
  for (int i = 0; i < POSITION_HISTORY_SIZE; i++) {
    EXPECT_EQ(context->hashValueHistory[i], 0u) << i;
  }
  // The killer slots of the last two plies and the keys of the search path
  // are no part of the set-up.
  EXPECT_EQ(context->plyInfo[64].killerMove[0], 0x5a5a5a5au);
  // The key array is longer than POSITION_HISTORY_SIZE; the first key behind the cleared part must
  // still hold the marker.
  EXPECT_EQ(context->hashValueHistory[POSITION_HISTORY_SIZE], 0x5a5a5a5a5a5a5a5aull);
}

TEST(SearchContextSetup, RejectedFenLeavesTheContextAlone) {
  // The last three have a well-formed board field but fail for different reasons: no kings at all,
  // a side to move that is neither w nor b, and a second white queen standing where the white king
  // belongs.
  const char* badFens[] = {
      "",
      "not a position",
      "8/8/8/8/8/8/8/8 w - - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQQBNR w KQkq - 0 1",
  };
  for (const char* fen : badFens) {
    auto context = makeUsedContext();
    // One copy serves both comparisons below, because makeUsedContext reads position and root from
    // the same FEN.
    const Position before = context->position;
    EXPECT_NE(setContextToFen(context.get(), fen), 0) << fen;
    expectSamePosition(context->position, before);
    expectSamePosition(context->rootPosition, before);
    EXPECT_EQ(context->ply, 7);
    EXPECT_EQ(context->nodeCount, 123456u);
    EXPECT_EQ(context->plyInfo[0].killerMove[0], 0x5a5a5a5au);
  }
  EXPECT_NE(readLogFile().find("### Could not read the position 'not a position'. ###"), std::string::npos);
}

TEST(SearchContextSetup, InitializeLeavesPlyAndRootAlone) {
  auto context = makeUsedContext();
  // The root differs from the current position here, so copying either one over the other would be
  // noticed.
  context->rootPosition = positionFrom(START_FEN);
  // A position whose derived fields are stale.
  context->position.hashValue = 0;
  context->position.allPieces = 0;
  initializeSearchContext(context.get());
  EXPECT_EQ(context->ply, 7);
  EXPECT_EQ(context->nodeCount, 0u);
  EXPECT_EQ(context->transpositionTable, &defaultTranspositionTable);
  EXPECT_EQ(context->drawValue[WHITE], 0);
  EXPECT_EQ(context->drawValue[BLACK], 0);
  // The board was left intact and only derived fields were spoiled, so a match with a freshly read
  // position means they were computed again from the board.
  expectSamePosition(context->position, positionFrom(KIWIPETE_FEN));
  expectSamePosition(context->rootPosition, positionFrom(START_FEN));
  expectKillerSlotsOfPlies0To63Empty(*context);
  // Unlike setContextToFen, this function leaves the keys of earlier positions as they were.
  EXPECT_EQ(context->hashValueHistory[0], 0x5a5a5a5a5a5a5a5aull);
}

TEST(SearchContextSetup, SetPositionCopiesItIntoPositionAndRoot) {
  auto context = makeUsedContext();
  const Position start = positionFrom(START_FEN);
  setContextPosition(context.get(), &start);
  EXPECT_EQ(context->ply, 0);
  expectSamePosition(context->position, start);
  expectSamePosition(context->rootPosition, start);
  // Setting a position resets the ply but is not a full initialization: the node count survives.
  EXPECT_EQ(context->nodeCount, 123456u);
}

TEST(SearchContextHistory, ClearHistoryTableZeroesEveryValue) {
  auto context = std::make_unique<SearchContext>();
  // One element more than the table needs, as a guard against clearing too far.
  auto values = std::make_unique<std::uint16_t[]>(HISTORY_SIZE + 1);
  for (int i = 0; i <= HISTORY_SIZE; i++) {
    // Setting the lowest bit keeps each value nonzero even when the cast cuts it to 16 bits: 65536
    // becomes 65537 and is stored as 1.
    values[i] = static_cast<std::uint16_t>(i | 1);
  }
  context->historyValue = values.get();
  clearHistoryTable(context.get());
  for (int i = 0; i < HISTORY_SIZE; i++) {
    // Stops at the first failure instead of printing one for each remaining entry.
    ASSERT_EQ(values[i], 0) << i;
  }
  EXPECT_EQ(values[HISTORY_SIZE], HISTORY_SIZE | 1);
}

// --- Principal variation -------------------------------------------------------------

TEST(SearchContextPrincipalVariation, AppendPutsTheMoveBeforeTheChildLine) {
  PrincipalVariation child{};
  PrincipalVariation line{};
  child.length = 0;
  // The line keeps 16-bit moves, so the value -300 packed with the move has to be dropped on the
  // way in.
  appendToPrincipalVariation(&child, getPackedMoveWithValue(E2, E4, 0, -300), &line);
  EXPECT_EQ(line.length, 1);
  EXPECT_EQ(line.move[0], getPackedMove(E2, E4, 0));

  child.length = 2;
  child.move[0] = static_cast<std::uint16_t>(getPackedMove(E7, E5, 0));
  child.move[1] = static_cast<std::uint16_t>(getPackedMove(G1, F3, 0));
  // The same line is used again: its old single move is overwritten and the child's moves shift up
  // by one slot.
  appendToPrincipalVariation(&child, getPackedMove(E2, E4, 0), &line);
  EXPECT_EQ(line.length, 3);
  EXPECT_EQ(line.move[0], getPackedMove(E2, E4, 0));
  EXPECT_EQ(line.move[1], getPackedMove(E7, E5, 0));
  EXPECT_EQ(line.move[2], getPackedMove(G1, F3, 0));
}

TEST(SearchContextPrincipalVariation, LongestLineFillsEverySlot) {
  PrincipalVariation child{};
  PrincipalVariation line{};
  child.length = MAX_PLY - 1;
  // Each slot holds its index plus one, so after the shift slot n of the line holds n. The last
  // slot gets child.move[MAX_PLY - 2], which is MAX_PLY - 1.
  for (int i = 0; i < MAX_PLY; i++) {
    child.move[i] = static_cast<std::uint16_t>(i + 1);
  }
  appendToPrincipalVariation(&child, getPackedMove(A2, A4, 0), &line);
  EXPECT_EQ(line.length, MAX_PLY);
  EXPECT_EQ(line.move[0], getPackedMove(A2, A4, 0));
  EXPECT_EQ(line.move[MAX_PLY - 1], MAX_PLY - 1);

  // A child that is already full is cut to fit.
  child.length = MAX_PLY;
  // The child's last move, numbered MAX_PLY, no longer fits and is dropped, so the last slot reads
  // the same as before.
  appendToPrincipalVariation(&child, getPackedMove(A2, A4, 0), &line);
  EXPECT_EQ(line.length, MAX_PLY);
  EXPECT_EQ(line.move[MAX_PLY - 1], MAX_PLY - 1);
}

// --- Time check ----------------------------------------------------------------------

int statisticsEvents = 0;
void countStatisticsEvents(int event, SearchContext*) {
  if (event == SEARCH_EVENT_STATISTICS) {
    statisticsEvents++;
  }
}

TEST(SearchContextTime, CheckTimeStopsOnlyARunningSearchPastItsLimit) {
  struct Case {
    std::int64_t elapsed;  // milliseconds since the start
    std::int64_t timeLimit;
    std::uint8_t pondering;
    std::int32_t statusBefore;
    std::int32_t statusAfter;
  };
  const Case cases[] = {
      {5000, 0, 0, SEARCH_STATUS_RUNNING, SEARCH_STATUS_RUNNING},      // no limit
      {5000, 1000, 1, SEARCH_STATUS_RUNNING, SEARCH_STATUS_RUNNING},   // pondering
      {5000, 1000, 0, SEARCH_STATUS_RUNNING, SEARCH_STATUS_STOPPED},   // past the limit
      {1000, 1000, 0, SEARCH_STATUS_RUNNING, SEARCH_STATUS_STOPPED},   // at the limit
      {0, 60000, 0, SEARCH_STATUS_RUNNING, SEARCH_STATUS_RUNNING},     // well within
      {5000, 1000, 0, SEARCH_STATUS_FINISHED, SEARCH_STATUS_FINISHED}, // not running
      {5000, 1000, 0, SEARCH_STATUS_STOPPED, SEARCH_STATUS_STOPPED},
  };
  for (const Case& c : cases) {
    auto context = std::make_unique<SearchContext>();
    // Read before the call, so the time that checkTime measures is at least c.elapsed. That makes
    // the case exactly at the limit dependable, while the running case has a whole minute to
    // spare.
    const std::int64_t now = getTimestamp();
    context->startTime = now - c.elapsed;
    context->timeLimit = c.timeLimit;
    context->pondering = c.pondering;
    context->searchStatus = c.statusBefore;
    context->searchEventHandler = nullptr;
    checkTime(context.get());
    EXPECT_EQ(context->searchStatus, c.statusAfter) << c.elapsed << " " << c.timeLimit;
    // The clock reading is stored even when the status does not change.
    EXPECT_GE(context->timestamp, now);
  }
}

TEST(SearchContextTime, StatisticsEventOnEveryTenthCheck) {
  auto context = std::make_unique<SearchContext>();
  context->searchStatus = SEARCH_STATUS_RUNNING;
  context->timeLimit = 0;
  context->searchEventHandler = countStatisticsEvents;
  statisticsEvents = 0;
  // An event on every tenth check gives exactly three in 30 checks in a row, wherever the counter
  // stood, so the counter need not start at zero.
  const std::int32_t before = timeCheckCounter.load();
  for (int i = 0; i < 30; i++) {
    checkTime(context.get());
  }
  EXPECT_EQ(statisticsEvents, 3);
  EXPECT_EQ(timeCheckCounter.load(), before + 30);

  // Without a handler the checks still count.
  context->searchEventHandler = nullptr;
  checkTime(context.get());
  EXPECT_EQ(timeCheckCounter.load(), before + 31);
  EXPECT_EQ(statisticsEvents, 3);
}

TEST(SearchContextFlags, NewGameFlagIsTakenOnce) {
  newGameFlag.store(1);
  // The exchange returns the old value and clears the flag in one step, so a second taker gets 0.
  EXPECT_EQ(newGameFlag.exchange(0), 1);
  EXPECT_EQ(newGameFlag.exchange(0), 0);
}

}  // namespace
