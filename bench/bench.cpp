// Speed figures of the release build: perft leaves per second on two
// standard positions, static evaluations per second over the test positions
// with cold and with warm pawn and king-pawn tables, reading and indexing a
// large PGN file (and files of odd shapes against ordinary ones of the same
// size: "bench pgn" prints only these) and building the book from it, and
// the search signature:
// the node total of fixed-depth searches of 30 test positions, which must be
// the same in every build ("bench signature" prints only it). "bench threads"
// times fixed-depth searches with one and with four search threads, and
// "bench training" is the profile-guided build's training run.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/fen.h"
#include "core/history.h"
#include "core/io.h"
#include "core/position.h"
#include "core/searchcontext.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/kingsafety.h"
#include "evaluation/pawns.h"
#include "bench/benches.h"
#include "frontend/startup.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/searchcontext.h"
#include "tools/perftcount.h"

#ifndef OMBRELISK_TEST_DATA
#error "OMBRELISK_TEST_DATA must name the test data directory"
#endif

namespace {

struct PerftBench {
  const char* name;
  const char* fen;
  int depth;
};

constexpr PerftBench perftBenches[] = {
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5},
};

void benchPerft() {
  static SearchContext context;
  for (const auto& bench : perftBenches) {
    if (setPerftPosition(&context, bench.fen) != 0) continue;
    const std::int64_t start = getTimestamp();
    const std::uint64_t leaves = perft(&context, bench.depth);
    const std::int64_t elapsed = getTimestamp() - start;
    std::printf("perft %-16s depth %d: %13" PRIu64 " leaves %7" PRId64 " ms %12" PRIu64 " leaves/s\n", bench.name,
                bench.depth, leaves, elapsed, elapsed > 0 ? leaves * 1000 / static_cast<std::uint64_t>(elapsed) : 0);
  }
}

// The positions of an EPD file: each line up to its first ';'.
std::vector<Position> readPositions(const char* path) {
  std::vector<Position> positions;
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    std::printf("cannot open %s\n", path);
    return positions;
  }
  char line[512];
  while (std::fgets(line, sizeof(line), file) != nullptr) {
    line[std::strcspn(line, ";\r\n")] = '\0';
    Position position{};
    if (line[0] != '\0' && readFen(line, &position) == 0) {
      rebuildPositionData(&position);
      positions.push_back(position);
    }
  }
  std::fclose(file);
  return positions;
}

void printEvaluationRate(const char* name, std::uint64_t evaluations, std::int64_t elapsed, std::int64_t checksum) {
  std::printf("evaluation %-5s tables: %9" PRIu64 " evaluations %6" PRId64 " ms %10" PRIu64
              " evaluations/s (checksum %" PRId64 ")\n",
              name, evaluations, elapsed, elapsed > 0 ? evaluations * 1000 / static_cast<std::uint64_t>(elapsed) : 0,
              checksum);
}

// Every position evaluated many times: cold, with the cache slots of the
// position emptied before each evaluation, and warm, with the tables already
// holding every position.
void benchEvaluation() {
  const std::vector<Position> positions = readPositions(OMBRELISK_TEST_DATA "/positions.epd");
  if (positions.empty()) return;
  PawnHashEntry* pawnTable = allocatePawnHashTable();
  KingPawnHashEntry* kingPawnTable = allocateKingPawnHashTable();
  if (pawnTable == nullptr || kingPawnTable == nullptr) {
    std::printf("cannot allocate the evaluation tables\n");
    freePawnHashTable(pawnTable);
    freeKingPawnHashTable(kingPawnTable);
    return;
  }
  constexpr int ROUNDS = 200;
  const std::uint64_t evaluations = static_cast<std::uint64_t>(ROUNDS) * positions.size();

  std::int64_t checksum = 0;
  std::int64_t start = getTimestamp();
  for (int round = 0; round < ROUNDS; round++) {
    for (const Position& position : positions) {
      pawnTable[position.pawnHashValue & PAWN_HASH_MASK].key = 0;
      kingPawnTable[getKingPawnKey(&position, WHITE) & KING_PAWN_HASH_MASK].key = 0;
      kingPawnTable[getKingPawnKey(&position, BLACK) & KING_PAWN_HASH_MASK].key = 0;
      EvaluationInfo info;
      checksum += evaluatePosition(&position, &info, pawnTable, kingPawnTable);
    }
  }
  printEvaluationRate("cold", evaluations, getTimestamp() - start, checksum);

  checksum = 0;
  start = getTimestamp();
  for (int round = 0; round < ROUNDS; round++) {
    for (const Position& position : positions) {
      EvaluationInfo info;
      checksum += evaluatePosition(&position, &info, pawnTable, kingPawnTable);
    }
  }
  printEvaluationRate("warm", evaluations, getTimestamp() - start, checksum);

  freePawnHashTable(pawnTable);
  freeKingPawnHashTable(kingPawnTable);
}

// The search signature: every 100th position of the test positions (30 of
// them), each searched to a fixed iteration by one thread with fresh tables
// (transposition table, pawn and king-pawn tables, history and killers), no
// clock and no event handler. The node total depends only on the search's
// decisions, so every build of the same sources must print the same one.
constexpr int SIGNATURE_POSITION_STEP = 100;
constexpr int SIGNATURE_POSITIONS = 30;
constexpr int SIGNATURE_ITERATION = 10;
constexpr int SIGNATURE_TABLE_EXPONENT = 20;  // 16 MB

// A search without events, time limits or an earlier score that ends after
// the given iteration: what the fixed-depth figures search.
void limitToIteration(SearchContext* context, int iteration) {
  context->searchEventHandler = nullptr;
  context->timeTarget = 0;
  context->timeLimit = 0;
  context->terminate = 0;
  context->pondering = 0;
  context->previousSearchValue = 0;
  context->iterationLimit = iteration;
  context->nodeLimit = 0;
}

// Searches every step-th test position from the first one, count of them,
// to the given iteration (fresh tables for each) and prints the time, the
// node rate and the node total under the given title.
int searchFixedIterations(const char* title, int first, int step, int count, int iteration) {
  const std::vector<Position> positions = readPositions(OMBRELISK_TEST_DATA "/positions.epd");
  if (positions.size() < static_cast<std::size_t>(first + step * (count - 1) + 1)) {
    std::printf("too few test positions for the %s\n", title);
    return 1;
  }
  static SearchContext context;
  static std::uint16_t historyValue[HISTORY_SIZE];
  static std::uint16_t historyTryCount[HISTORY_SIZE];
  static std::uint16_t historyHitCount[HISTORY_SIZE];
  TranspositionTable table;
  initializeTranspositionTable(&table);
  PawnHashEntry* pawnTable = allocatePawnHashTable();
  KingPawnHashEntry* kingPawnTable = allocateKingPawnHashTable();
  const bool ready =
      allocateTranspositionTable(&table, SIGNATURE_TABLE_EXPONENT) == 0 && pawnTable != nullptr && kingPawnTable != nullptr;
  std::uint64_t total = 0;
  const std::int64_t start = getTimestamp();
  for (int i = 0; ready && i < count; i++) {
    char fen[FEN_TEXT_SIZE];
    getFen(&positions[static_cast<std::size_t>(first + i * step)], fen);
    if (setContextToFen(&context, fen) != 0) {
      std::printf("cannot set up %s\n", fen);
      total = 0;
      break;
    }
    clearTranspositionTable(&table);
    clearPawnHashTable(pawnTable);
    clearKingPawnHashTable(kingPawnTable);
    context.transpositionTable = &table;
    context.pawnHashTable = pawnTable;
    context.kingPawnHashTable = kingPawnTable;
    context.historyValue = historyValue;
    context.historyTryCount = historyTryCount;
    context.historyHitCount = historyHitCount;
    limitToIteration(&context, iteration);
    context.searchStatus = SEARCH_STATUS_RUNNING;
    searchIteratively(&context, nullptr);
    total += context.nodeCount;
  }
  const std::int64_t elapsed = getTimestamp() - start;
  freeTranspositionTable(&table);
  freePawnHashTable(pawnTable);
  freeKingPawnHashTable(kingPawnTable);
  if (!ready) {
    std::printf("cannot allocate the search tables\n");
    return 1;
  }
  std::printf("%s %d positions, iteration %d: %" PRId64 " ms %" PRIu64 " nodes/s\n", title, count, iteration, elapsed,
              elapsed > 0 ? total * 1000 / static_cast<std::uint64_t>(elapsed) : 0);
  std::printf("nodes %" PRIu64 "\n", total);
  return total != 0 ? 0 : 1;
}

int benchSignature() {
  return searchFixedIterations("signature", 0, SIGNATURE_POSITION_STEP, SIGNATURE_POSITIONS, SIGNATURE_ITERATION);
}

// The training run of the profile-guided build: other test positions than
// the signature's (each halfway between two of them), searched a little less
// deep, so that the profile comes from the kind of work the signature
// measures without being the measured work itself.
constexpr int TRAINING_FIRST_POSITION = SIGNATURE_POSITION_STEP / 2;
constexpr int TRAINING_ITERATION = SIGNATURE_ITERATION - 1;

int benchTraining() {
  return searchFixedIterations("training", TRAINING_FIRST_POSITION, SIGNATURE_POSITION_STEP, SIGNATURE_POSITIONS,
                               TRAINING_ITERATION);
}

// Time to a fixed iteration with one and with four search threads ("bench
// threads [iteration]"): eight test positions, each searched from a new game
// (cleared shared table) through the search threads, with a 64 MB table.
// Prints the time and the node total of all threads for each count, and the
// speed-up of four threads over one.
constexpr int THREADS_POSITION_STEP = 300;
constexpr int THREADS_POSITIONS = 8;
constexpr int THREADS_DEFAULT_ITERATION = 14;
constexpr std::uint32_t THREADS_TABLE_MEGABYTES = 64;

int benchThreads(int iteration) {
  const std::vector<Position> positions = readPositions(OMBRELISK_TEST_DATA "/positions.epd");
  if (positions.size() < static_cast<std::size_t>(THREADS_POSITION_STEP * (THREADS_POSITIONS - 1) + 1)) {
    std::printf("too few test positions for the thread figures\n");
    return 1;
  }
  static SearchContext context;
  static SearchRequest request;
  setTranspositionTableSize(THREADS_TABLE_MEGABYTES);
  std::int64_t oneThreadTime = 0;
  for (const int threads : {1, MAX_SEARCH_THREADS}) {
    setNumberOfThreads(threads);
    std::uint64_t total = 0;
    std::int64_t elapsed = 0;
    std::printf("threads %d, iteration %d:", threads, iteration);
    for (int i = 0; i < THREADS_POSITIONS; i++) {
      char fen[FEN_TEXT_SIZE];
      getFen(&positions[static_cast<std::size_t>(i * THREADS_POSITION_STEP)], fen);
      if (setContextToFen(&context, fen) != 0) {
        std::printf(" cannot set up %s\n", fen);
        return 1;
      }
      limitToIteration(&context, iteration);
      request.kind = SEARCH_KIND_NORMAL;
      request.context = &context;
      request.mateMoves = 0;
      request.bestMove = NO_MOVE;
      newGameFlag.store(1);
      const std::int64_t start = getTimestamp();
      runSearchAndWait(&request);
      const std::int64_t time = getTimestamp() - start;
      std::printf(" %" PRId64, time);
      elapsed += time;
      total += request.nodeCount;
    }
    std::printf(" ms\nthreads %d, iteration %d: %" PRId64 " ms %" PRIu64 " nodes %" PRIu64 " nodes/s\n", threads,
                iteration, elapsed, total, elapsed > 0 ? total * 1000 / static_cast<std::uint64_t>(elapsed) : 0);
    if (threads == 1) {
      oneThreadTime = elapsed;
    } else if (elapsed > 0) {
      std::printf("speed-up of %d threads: %.2f\n", threads,
                  static_cast<double>(oneThreadTime) / static_cast<double>(elapsed));
    }
  }
  setNumberOfThreads(1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  initializeModules();
  if (argc > 1 && std::strcmp(argv[1], "signature") == 0) {
    return benchSignature();
  }
  if (argc > 1 && std::strcmp(argv[1], "training") == 0) {
    return benchTraining();
  }
  if (argc > 1 && std::strcmp(argv[1], "threads") == 0) {
    return benchThreads(argc > 2 ? std::atoi(argv[2]) : THREADS_DEFAULT_ITERATION);
  }
  if (argc > 1 && std::strcmp(argv[1], "pgn") == 0) {
    benchPgn();
    return 0;
  }
  benchPerft();
  benchEvaluation();
  benchPgn();
  benchBook();
  return benchSignature();
}
