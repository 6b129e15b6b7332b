// The mate search: its mating first moves against a brute-force mate
// finder, the escape test against a brute-force legal-move test, draws
// inside the search, stops, the thread rules, the mate length bounds and
// the move-ordering memory it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/fen.h"
#include "core/history.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/movegeneration.h"
#include "core/searchcontext.h"
#include "search/hash.h"
#include "search/matesearch.h"
#include "search/searchcontext.h"
#include "tests/searchfixture.h"
#include "tests/testdata.h"
#include "tests/transforms.h"

namespace {

// The value of a first move that mates in j moves.
constexpr int mateValue(int j) { return 30001 - 2 * j; }

// --- A brute-force mate finder --------------------------------------------------------
// Plain minimax over the legal moves (the generators' pseudo-legal moves,
// kept when make leaves the mover's king safe); no table, no ordering, no
// search code of the engine.
class MateOracle {
 public:
  explicit MateOracle(const Position& root) : context_(std::make_unique<SearchContext>()) {
    setContextPosition(context_.get(), &root);
  }

  // Every legal first move that mates in at most n moves, by its low 16
  // bits, with the length of its shortest mate.
  std::map<Move, int> matingMoves(int n) {
    std::map<Move, int> mates;
    for (const Move move : legalMoves(false)) {
      for (int j = 1; j <= n; j++) {
        makeMove(context_.get(), move);
        const bool lost = defenderIsLost(j - 1);
        unmakeLastMove(context_.get());
        if (lost) {
          mates[move & 0xffffu] = j;
          break;
        }
      }
    }
    return mates;
  }

  bool hasLegalMove() { return !legalMoves(true).empty(); }

 private:
  std::vector<Move> legalMoves(bool firstOnly) {
    static const std::uint16_t noHistory[HISTORY_SIZE] = {};
    SearchContext* context = context_.get();
    Move killers[4] = {NO_MOVE, NO_MOVE, NO_MOVE, NO_MOVE};
    MovePicker picker;
    initMovePicker(&picker, &context->position, killers, noHistory, NO_MOVE, 0);
    std::vector<Move> moves;
    Move move;
    while ((move = getNextMove(&picker)) != NO_MOVE) {
      const bool legal = makeMove(context, move) == 0 && passiveKingIsSafe(&context->position) != 0;
      unmakeLastMove(context);
      if (legal) {
        moves.push_back(move & 0xffffu);
        if (firstOnly) break;
      }
    }
    return moves;
  }

  // The side to move can mate in at most `moves` moves (remembered by
  // position, which is all that plain minimax depends on).
  bool attackerMates(int moves) {
    const std::pair<std::uint64_t, int> key{context_->position.hashValue, moves};
    const auto known = attackerMates_.find(key);
    if (known != attackerMates_.end()) return known->second;
    bool mates = false;
    for (const Move move : legalMoves(false)) {
      makeMove(context_.get(), move);
      mates = defenderIsLost(moves - 1);
      unmakeLastMove(context_.get());
      if (mates) break;
    }
    attackerMates_[key] = mates;
    return mates;
  }

  // The side to move is mated now, or within `moves` more moves of the
  // other side whatever it does.
  bool defenderIsLost(int moves) {
    const bool inCheck = activeKingIsSafe(&context_->position) == 0;
    if (moves == 0) return inCheck && !hasLegalMove();
    const std::vector<Move> replies = legalMoves(false);
    if (replies.empty()) return inCheck;
    for (const Move reply : replies) {
      makeMove(context_.get(), reply);
      const bool mates = attackerMates(moves);
      unmakeLastMove(context_.get());
      if (!mates) return false;
    }
    return true;
  }

  std::unique_ptr<SearchContext> context_;
  std::map<std::pair<std::uint64_t, int>, bool> attackerMates_;
};

// --- Running the mate search ------------------------------------------------------------

struct EventRecord {
  int event;
  Move bestMove;
  int iteration;
  int score;
  std::vector<Move> line;
};
std::vector<EventRecord>* recordedEvents = nullptr;
bool stopAtFirstMate = false;

void recordEvent(int event, SearchContext* context) {
  if (recordedEvents != nullptr) {
    EventRecord record{event, context->bestMove, context->iteration, context->pv.score, {}};
    for (int i = 0; i < context->pv.length; i++) record.line.push_back(context->pv.move[i]);
    recordedEvents->push_back(record);
  }
  if (stopAtFirstMate && event == SEARCH_EVENT_NEW_BEST_MOVE) context->terminate = 1;
}

void runMateSearch(TestSearch* search, MovePicker* list, int n, std::uint64_t nodeLimit = 0) {
  SearchContext* context = search->context();
  context->terminate = 0;
  context->nodeLimit = nodeLimit;
  context->threadNumber = 0;
  searchForMate(context, list, n);
}

std::vector<Move> listOf(const MovePicker& list) { return {list.moves, list.moves + list.numberOfMoves}; }

// The listed moves by their low 16 bits, with the mate length their values
// stand for.
std::map<Move, int> mateLengths(const MovePicker& list) {
  std::map<Move, int> lengths;
  for (const Move move : listOf(list)) lengths[move & 0xffffu] = (30001 - getSignedMoveValue(move)) / 2;
  return lengths;
}

// Plays the line from the root on a scratch context: every move legal.
Position playLine(const Position& root, const std::vector<Move>& line) {
  auto context = std::make_unique<SearchContext>();
  setContextPosition(context.get(), &root);
  for (const Move move : line) {
    EXPECT_NE(moveIsLegal(&context->position, move), 0) << moveText(move);
    if (moveIsLegal(&context->position, move) == 0) break;
    makeMove(context.get(), move);
  }
  return context->position;
}

// Draw values that no search result can equal, by colour.
void setDistinctDrawValues(SearchContext* context) {
  context->drawValue[WHITE] = -4321;
  context->drawValue[BLACK] = 4321;
}

// --- Mating moves against the brute-force finder ---------------------------------------

struct MateCase {
  const char* fen;
  int n;          // mate in at most n moves
  int mates;      // the number of mating first moves (checked with an outside engine)
  const char* what;
};

constexpr MateCase MATE_CASES[] = {
    {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 1, 1, "a unique mate in 1"},
    {"k7/2P5/1K6/8/8/8/8/8 w - - 0 1", 1, 2, "two promotions mate"},
    {"k7/2K5/8/8/8/8/8/1Q6 w - - 0 1", 1, 4, "four mates; Qb6 only stalemates"},
    {"rn6/kpP5/pp6/8/8/8/8/7K w - - 0 1", 1, 1, "only the knight promotion mates"},
    {"3rk3/5p2/7B/2NpP3/8/8/8/4R2K w - d6 0 1", 1, 1, "an en-passant capture uncovers mate"},
    {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 1, 0, "no mate in 1"},
    {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 2, 12, "the mate in 1 counts for a mate in 2 too"},
    {"kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 2, 1, "a unique quiet mate in 2"},
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, 1, "a mate in 1 and no other mate in 2"},
    {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2, 2, "two king moves mate in 2"},
    {"8/8/8/4k3/8/8/8/4K2R w K - 0 1", 2, 0, "no mate in 2"},
    {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 3, 12, "mates in 2 and 3"},
    {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 3, 1, "a unique mate in 3"},
    {"k7/8/8/3K4/8/8/8/7R w - - 0 1", 4, 3, "mates in 3 and 4"},
};

TEST(MateSearchMoves, TheMatingMovesAreThoseOfABruteForceSearch) {
  for (const MateCase& mate : MATE_CASES) {
    const Position original = positionFrom(mate.fen);
    std::map<Move, int> originalMates;
    for (const bool flipped : {false, true}) {
      const Position root = flipped ? flipColours(original) : original;
      const std::string fen = fenOf(root);
      SCOPED_TRACE(fen + " n=" + std::to_string(mate.n) + ": " + mate.what);
      const std::map<Move, int> expected = MateOracle(root).matingMoves(mate.n);
      EXPECT_EQ(static_cast<int>(expected.size()), mate.mates);

      TestSearch search(fen.c_str());
      MovePicker list;
      runMateSearch(&search, &list, mate.n);
      // Each mating move once, with the value of its shortest mate.
      const std::map<Move, int> found = mateLengths(list);
      EXPECT_EQ(static_cast<int>(found.size()), list.numberOfMoves);
      for (const Move move : listOf(list)) {
        EXPECT_EQ(getSignedMoveValue(move), mateValue(found.at(move & 0xffffu))) << moveText(move);
      }
      EXPECT_EQ(found, expected);

      // Colour symmetry: the twin's mates are the mirrored ones.
      if (!flipped) {
        originalMates = found;
      } else {
        std::map<Move, int> mirrored;
        for (const auto& [move, j] : originalMates) mirrored[flipMove(move)] = j;
        EXPECT_EQ(found, mirrored);
      }

      // The search leaves the root as it found it, and its best move and
      // line agree: a mating move followed by a legal line.
      SearchContext* context = search.context();
      EXPECT_EQ(context->ply, 0);
      EXPECT_EQ(context->position.hashValue, root.hashValue);
      EXPECT_EQ(context->iteration, 2 * mate.n - 1);
      EXPECT_EQ(context->searchStatus, SEARCH_STATUS_STOPPED);
      if (expected.empty()) {
        EXPECT_EQ(context->bestMove & 0xffffu, NO_MOVE);
        continue;
      }
      ASSERT_EQ(expected.count(context->bestMove & 0xffffu), 1u) << moveText(context->bestMove);
      ASSERT_GE(context->pv.length, 1);
      EXPECT_EQ(context->pv.move[0], context->bestMove & 0xffffu);
      EXPECT_EQ(context->pv.score, getSignedMoveValue(context->bestMove));
      EXPECT_GT(context->pv.score, 30000 - 2 * mate.n);
      playLine(root, std::vector<Move>(context->pv.move, context->pv.move + context->pv.length));
    }
  }
}

TEST(MateSearchMoves, EachNewBestMatingMoveIsAnnouncedWithItsLine) {
  std::vector<EventRecord> events;
  recordedEvents = &events;
  const char* fen = "k7/8/2K5/8/8/8/8/7R w - - 0 1";
  TestSearch search(fen);
  search.context()->searchEventHandler = recordEvent;
  MovePicker list;
  runMateSearch(&search, &list, 3);
  const std::vector<Move> mates = listOf(list);
  ASSERT_EQ(mates.size(), 12u);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().event, SEARCH_EVENT_FINISHED);
  int finished = 0, newBest = 0;
  for (const EventRecord& record : events) {
    if (record.event == SEARCH_EVENT_FINISHED) {
      finished++;
      continue;
    }
    ASSERT_EQ(record.event, SEARCH_EVENT_NEW_BEST_MOVE);
    newBest++;
    // The mating move of the iteration with its own line and value.
    EXPECT_GT(getSignedMoveValue(record.bestMove), 30000 - record.iteration - 1);
    EXPECT_EQ(record.score, getSignedMoveValue(record.bestMove));
    ASSERT_FALSE(record.line.empty());
    EXPECT_EQ(record.line[0], record.bestMove & 0xffffu);
    EXPECT_LE(static_cast<int>(record.line.size()), record.iteration);
    EXPECT_TRUE(listContainsMove(&list, record.bestMove)) << moveText(record.bestMove);
    playLine(positionFrom(fen), record.line);
  }
  EXPECT_EQ(finished, 1);
  // Iterations 2 and 3 both announce a mate.
  EXPECT_GE(newBest, 2);
  recordedEvents = nullptr;
}

// --- canEscapeCheck ---------------------------------------------------------------------

// A position whose escape test agrees with the brute-force one; returns
// the test's answer.
bool escapeAgreesWithBruteForce(const Position& position) {
  const bool escapes = canEscapeCheck(&position);
  EXPECT_EQ(escapes, MateOracle(position).hasLegalMove()) << fenOf(position);
  return escapes;
}

TEST(MateSearchEscape, HandPickedChecks) {
  struct Case {
    const char* fen;
    bool escapes;
    const char* what;
  };
  const Case cases[] = {
      {"R6k/5Npp/8/3q4/8/8/8/6K1 b - - 0 1", false, "double check: taking one checker does not help"},
      {"R6k/5Np1/8/3q4/8/8/8/6K1 b - - 0 1", true, "double check: the king steps to h7"},
      {"k5r1/8/5n2/5Pp1/7K/r7/8/8 w - g6 0 2", true, "the checking pawn taken en passant"},
      {"k5r1/8/5n2/6pP/7K/r7/8/8 w - g6 0 2", true, "en passant by the pawn beside the king"},
      {"k5rr/8/5n2/6pP/7K/r7/8/8 w - g6 0 2", false, "en passant by a pawn pinned to the king"},
      {"k7/8/8/8/8/8/4nnPP/5R1K w - - 0 1", true, "the rook takes the checking knight"},
      {"k7/8/8/8/8/8/4nnPP/2r2R1K w - - 0 1", false, "the rook that could take it is pinned"},
      {"k5r1/8/8/1r6/r6K/8/3P4/5b2 w - - 0 1", true, "a pawn's double step blocks"},
      {"k5r1/8/8/1r6/r6K/3p4/3P4/5b2 w - - 0 1", false, "the double step is blocked"},
      {"k7/8/8/1r6/r6K/1r6/5N2/8 w - - 0 1", true, "a knight blocks"},
      {"k7/8/8/1r6/r6K/1r6/5N2/4b3 w - - 0 1", false, "the blocking knight is pinned"},
      {"k7/8/8/8/8/8/1r6/r5K1 w - - 0 1", false, "the king cannot step along the checking rank"},
      {"k7/8/8/8/8/8/6q1/7K w - - 0 1", true, "the king takes the queen"},
      {"k7/8/8/8/4b3/8/6q1/7K w - - 0 1", false, "the queen is protected"},
      {"k7/8/1K6/8/8/8/8/7R w - - 0 1", true, "no check at all"},
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    for (const Position& twin : {position, flipColours(position)}) {
      SCOPED_TRACE(fenOf(twin) + ": " + c.what);
      EXPECT_EQ(escapeAgreesWithBruteForce(twin), c.escapes);
    }
  }
}

// Every check that a legal move gives in the shared positions and their
// colour-flipped twins; in the perft positions, where en-passant captures
// and pins abound, every check within three plies; within two plies of the
// mate cases and of positions with double checks at hand.
TEST(MateSearchEscape, EveryCheckOfTheTestPositionsAgreesWithBruteForce) {
  int checks = 0, mates = 0, doubleChecks = 0, enPassantChecks = 0;
  const std::vector<std::string> perftFens = readTestFens("perft.epd");
  auto context = std::make_unique<SearchContext>();
  // Tests every check given by a legal move from the context's position,
  // going on below it for the given number of plies.
  auto sweep = [&](auto&& self, int plies) -> void {
    static const std::uint16_t noHistory[HISTORY_SIZE] = {};
    Move killers[4] = {NO_MOVE, NO_MOVE, NO_MOVE, NO_MOVE};
    MovePicker picker;
    initMovePicker(&picker, &context->position, killers, noHistory, NO_MOVE, 0);
    std::vector<Move> moves;
    Move move;
    while ((move = getNextMove(&picker)) != NO_MOVE) moves.push_back(move);
    for (const Move m : moves) {
      if (makeMove(context.get(), m) == 0 && passiveKingIsSafe(&context->position) != 0) {
        const Position* after = &context->position;
        if (activeKingIsSafe(after) == 0) {
          checks++;
          const Bitboard checkers = getAttackersOfSquare(after, after->kingSquare[after->activeColor],
                                                         opponent(after->activeColor), after->allPieces);
          doubleChecks += (checkers & (checkers - 1)) != 0;
          enPassantChecks += after->enPassantSquare != NO_SQUARE;
          mates += !escapeAgreesWithBruteForce(*after);
        }
        if (plies > 1) self(self, plies - 1);
      }
      unmakeLastMove(context.get());
    }
  };
  std::vector<std::pair<std::string, int>> roots;
  for (const std::string& fen : allTestFens()) {
    const bool perft = std::find(perftFens.begin(), perftFens.end(), fen) != perftFens.end();
    roots.push_back({fen, perft ? 3 : 1});
  }
  for (const MateCase& mate : MATE_CASES) roots.push_back({mate.fen, 2});
  for (const char* fen : {"R2N3k/6pp/8/3q4/8/8/8/6K1 w - - 0 1", "4k3/8/8/8/8/8/4B3/4R1K1 w - - 0 1",
                          "3kr3/3P4/8/8/8/8/8/3R2K1 w - - 0 1", "7k/8/5N2/8/3B4/8/8/K7 w - - 0 1"}) {
    roots.push_back({fen, 2});
  }
  for (const auto& [fen, plies] : roots) {
    const Position position = positionFrom(fen.c_str());
    for (const Position& twin : {position, flipColours(position)}) {
      setContextPosition(context.get(), &twin);
      sweep(sweep, plies);
    }
  }
  // The sample holds every kind of check.
  EXPECT_GT(checks, 1000);
  EXPECT_GT(mates, 0);
  EXPECT_GT(doubleChecks, 0);
  EXPECT_GT(enPassantChecks, 0);
}

// --- Draws inside the search -------------------------------------------------------------

TEST(MateSearchDraws, StalemateScoresTheDrawValue) {
  // Qb6 leaves the black king on a8 without a move.
  for (const int depth : {0, 2}) {
    TestSearch search("k7/2K5/8/8/8/8/8/1Q6 w - - 0 1");
    SearchContext* context = search.context();
    setDistinctDrawValues(context);
    const int ply = playFromRoot(context, {"b1b6"});
    PrincipalVariation pv;
    EXPECT_EQ(searchMate(context, -29999, -29998, ply, depth, &pv), 4321) << depth;
    EXPECT_EQ(pv.length, 0);
    EXPECT_EQ(context->ply, ply);
  }
}

TEST(MateSearchDraws, RepetitionScoresZeroNotTheDrawValue) {
  struct Case {
    std::initializer_list<const char*> moves;
    int expected;
  };
  // From the root, Rh8 mates; after four plies it still does.
  const Case cases[] = {
      {{"h1h2", "a8b8", "h2h1", "b8a8"}, 0},          // the root again
      {{"h1h2", "a8b8", "h2h3", "b8a8"}, 29999 - 4},  // a new position: Rh8 mates
  };
  for (const Case& c : cases) {
    TestSearch search("k7/8/1K6/8/8/8/8/7R w - - 0 1");
    SearchContext* context = search.context();
    setDistinctDrawValues(context);
    const int ply = playFromRoot(context, c.moves);
    PrincipalVariation pv;
    EXPECT_EQ(searchMate(context, 29994, 29995, ply, 1, &pv), c.expected) << c.expected;
  }
}

TEST(MateSearchDraws, AFirstMoveWhoseMatesRunBackToTheRootDoesNotMate) {
  // Qb3 forces mate in 3 by plain minimax, but the defence can bring back
  // the root position, which the search scores as a repetition; every
  // other mate of the brute-force search is found.
  const Position original = positionFrom("4k3/8/4K3/8/8/6Q1/8/8 w - - 0 1");
  for (const Position& root : {original, flipColours(original)}) {
    const bool flipped = root.activeColor == BLACK;
    const Move repeating = flipped ? flipMove(parseMove("g3b3")) : parseMove("g3b3");
    std::map<Move, int> expected = MateOracle(root).matingMoves(3);
    ASSERT_EQ(expected.count(repeating), 1u);
    EXPECT_EQ(expected[repeating], 3);
    expected.erase(repeating);
    TestSearch search(fenOf(root).c_str());
    MovePicker list;
    runMateSearch(&search, &list, 3);
    EXPECT_EQ(mateLengths(list), expected) << fenOf(root);
  }
}

// --- Stops -----------------------------------------------------------------------------------

TEST(MateSearchStops, TerminateBeforeTheStartLeavesTheListEmpty) {
  std::vector<EventRecord> events;
  recordedEvents = &events;
  TestSearch search("k7/2K5/8/8/8/8/8/1Q6 w - - 0 1");
  SearchContext* context = search.context();
  context->searchEventHandler = recordEvent;
  context->terminate = 1;
  MovePicker list;
  searchForMate(context, &list, 2);
  EXPECT_EQ(list.numberOfMoves, 0);
  EXPECT_EQ(context->nodeCount, 0u);
  EXPECT_GT(context->numberOfRootMoves, 0);
  EXPECT_EQ(context->bestMove & 0xffffu, NO_MOVE);
  EXPECT_EQ(context->searchStatus, SEARCH_STATUS_STOPPED);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, SEARCH_EVENT_FINISHED);
  recordedEvents = nullptr;
}

TEST(MateSearchStops, MovesFoundBeforeAStopStay) {
  std::vector<EventRecord> events;
  recordedEvents = &events;
  stopAtFirstMate = true;
  TestSearch search("k7/2K5/8/8/8/8/8/1Q6 w - - 0 1");  // four mates in 1
  search.context()->searchEventHandler = recordEvent;
  MovePicker list;
  runMateSearch(&search, &list, 2);
  stopAtFirstMate = false;
  // The stop came right after the first mating move: the moves after it
  // are cut short and not listed, and no further iteration starts.
  ASSERT_EQ(list.numberOfMoves, 1);
  EXPECT_EQ(getSignedMoveValue(list.moves[0]), mateValue(1));
  EXPECT_EQ(search.context()->iteration, 1);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, SEARCH_EVENT_NEW_BEST_MOVE);
  EXPECT_EQ(events[1].event, SEARCH_EVENT_FINISHED);
  EXPECT_EQ(events[1].bestMove, list.moves[0]);
  recordedEvents = nullptr;
}

TEST(MateSearchStops, ANodeLimitKeepsTheBestMoveAndItsLineTogether) {
  const char* fens[] = {
      "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",  // Ra8 mates; the rook moves before it do not
      "k7/8/1K6/8/8/8/8/7R w - - 0 1",      // twelve mates within 2 moves
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    const std::map<Move, int> mates = MateOracle(positionFrom(fen)).matingMoves(2);
    std::uint64_t firstIteration, bothIterations;
    {
      TestSearch search(fen);
      MovePicker list;
      runMateSearch(&search, &list, 1);
      firstIteration = search.context()->nodeCount;
      TestSearch again(fen);
      runMateSearch(&again, &list, 2);
      bothIterations = again.context()->nodeCount;
    }
    ASSERT_GT(bothIterations, firstIteration + 50);
    // Stops all through the second iteration, after a mate in 1 is known.
    const std::uint64_t step = (bothIterations - firstIteration) / 50;
    for (std::uint64_t limit = firstIteration + 1; limit < bothIterations; limit += step) {
      SCOPED_TRACE(limit);
      TestSearch search(fen);
      SearchContext* context = search.context();
      MovePicker list;
      runMateSearch(&search, &list, 2, limit);
      EXPECT_GE(list.numberOfMoves, 1);
      for (const Move move : listOf(list)) {
        ASSERT_EQ(mates.count(move & 0xffffu), 1u) << moveText(move);
        EXPECT_EQ(getSignedMoveValue(move), mateValue(mates.at(move & 0xffffu)));
      }
      ASSERT_NE(context->bestMove & 0xffffu, NO_MOVE);
      EXPECT_TRUE(listContainsMove(&list, context->bestMove));
      ASSERT_GE(context->pv.length, 1);
      EXPECT_EQ(context->pv.move[0], context->bestMove & 0xffffu);
      EXPECT_EQ(context->pv.score, getSignedMoveValue(context->bestMove));
      EXPECT_EQ(context->ply, 0);
      EXPECT_EQ(context->position.hashValue, context->rootPosition.hashValue);
      // The stopped search stored nothing false: a search on the same table
      // finds every mate.
      runMateSearch(&search, &list, 2);
      EXPECT_EQ(mateLengths(list), mates);
    }
  }
}

// --- The table ------------------------------------------------------------------------------

TEST(MateSearchTable, AStoredMateIsCountedFromThePlyThatReadsIt) {
  // Ra6 mates in 2 (the mate falls three plies after the node): searched
  // at ply 2, then read back for the same position at plies 0 and 4.
  TestSearch search("kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1");
  SearchContext* context = search.context();
  PrincipalVariation pv;
  context->ply = 2;
  EXPECT_EQ(searchMate(context, 29994, 29995, 2, 3, &pv), 29995);
  const std::uint64_t nodes = context->nodeCount;
  for (const int ply : {0, 4}) {
    context->ply = ply;
    const int mate = 29999 - (ply + 2);
    EXPECT_EQ(searchMate(context, mate - 1, mate, ply, 3, &pv), mate) << ply;
    EXPECT_EQ(context->nodeCount, nodes);  // an answer of the table
    ASSERT_EQ(pv.length, 1);
    EXPECT_EQ(pv.move[0], parseMove("a1a6"));
  }
}

// --- Threads and bounds ------------------------------------------------------------------

TEST(MateSearchThreads, OnlyThreadZeroWritesTheList) {
  const char* fen = "k7/2K5/8/8/8/8/8/1Q6 w - - 0 1";
  const std::map<Move, int> mates = MateOracle(positionFrom(fen)).matingMoves(1);
  TestSearch search(fen);
  SearchContext* context = search.context();
  context->threadNumber = 1;
  MovePicker list;
  list.numberOfMoves = 0;
  list.moves[0] = 12345;
  searchForMate(context, &list, 1);
  EXPECT_EQ(list.numberOfMoves, 0);
  EXPECT_EQ(list.moves[0], 12345u);
  // The thread searched all the same.
  EXPECT_GT(context->nodeCount, 0u);
  EXPECT_EQ(mates.count(context->bestMove & 0xffffu), 1u);
}

TEST(MateSearchBounds, TheMateLengthIsClampedToOneToThirtyTwoMoves) {
  struct Case {
    int n;
    int lastIteration;  // 2n - 1 of the clamped n
  };
  const Case cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 3}, {32, 63}, {33, 63}, {1000, 63}};
  // Roots without a legal move: every iteration is empty.
  for (const char* fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "k7/8/1Q6/8/8/8/8/6K1 b - - 0 1"}) {
    for (const Case& c : cases) {
      TestSearch search(fen);
      MovePicker list;
      runMateSearch(&search, &list, c.n);
      EXPECT_EQ(search.context()->iteration, c.lastIteration) << fen << " n=" << c.n;
      EXPECT_EQ(search.context()->numberOfRootMoves, 0);
      EXPECT_EQ(list.numberOfMoves, 0);
    }
  }
}

// --- Move-ordering memory ---------------------------------------------------------------

TEST(MateSearchHistory, TheQuietBestMoveGainsTheSquareOfTheDepth) {
  // Ra6 is the only mate in 2 and quiet: at depth 3 it gains 9 (not 3).
  const Move mate = parseMove("a1a6");
  struct Case {
    int before;
    int after;
    int otherAfter;  // an entry no move of the search touches, 3 before
  };
  const Case cases[] = {{0, 9, 3}, {16380, 8195, 2}};  // 16389 passes 16384: all halved
  for (const Case& c : cases) {
    TestSearch search("kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1");
    SearchContext* context = search.context();
    const int index = getHistoryIndex(mate, &context->position);
    // The same target and officer counts for a queen, which White lacks.
    const int other = index - historyPieceOffset[WHITE_ROOK] + historyPieceOffset[WHITE_QUEEN];
    for (int i = 0; i < HISTORY_SIZE; i++) {
      context->historyValue[i] = 0;
      context->historyTryCount[i] = 5;
      context->historyHitCount[i] = 5;
    }
    context->historyValue[index] = static_cast<std::uint16_t>(c.before);
    context->historyValue[other] = 3;
    PrincipalVariation pv;
    EXPECT_EQ(searchMate(context, 29996, 29997, 0, 3, &pv), 29997);
    EXPECT_EQ(context->historyValue[index], c.after);
    EXPECT_EQ(context->historyValue[other], c.otherAfter);
    EXPECT_EQ(context->plyInfo[0].killerMove[0], getKillerValue(&context->position, mate));
    for (int i = 0; i < HISTORY_SIZE; i++) {
      ASSERT_EQ(context->historyTryCount[i], 5) << i;
      ASSERT_EQ(context->historyHitCount[i], 5) << i;
    }
  }
}

}  // namespace
