// Speed figures of the release build: perft leaves per second on two
// standard positions.
#include <cinttypes>
#include <cstdio>

#include "core/io.h"
#include "frontend/startup.h"
#include "tools/perftcount.h"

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

}  // namespace

int main() {
  initializeModules();
  benchPerft();
  return 0;
}
