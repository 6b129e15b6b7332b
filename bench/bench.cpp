// Speed figures of the release build: perft leaves per second on two
// standard positions, and static evaluations per second over the test
// positions with cold and with warm pawn and king-pawn tables.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/fen.h"
#include "core/io.h"
#include "core/position.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluationinfo.h"
#include "evaluation/kingsafety.h"
#include "evaluation/pawns.h"
#include "frontend/startup.h"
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

}  // namespace

int main() {
  initializeModules();
  benchPerft();
  benchEvaluation();
  return 0;
}
