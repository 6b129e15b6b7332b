// Counts the leaf positions of the legal move tree to a fixed depth, walking
// the engine's own road: a staged move picker per node (no hash move, empty
// killers), make, the king test, unmake. No counting shortcuts at the leaves.
//
// Usage: perft [--divide] DEPTH [FEN]
// The last line of the output is the number of leaf positions.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/io.h"
#include "tools/perftcount.h"
#include "frontend/startup.h"

namespace {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

int usage() {
  std::fprintf(stderr, "usage: perft [--divide] DEPTH [FEN]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool divide = false;
  int argument = 1;
  if (argument < argc && std::strcmp(argv[argument], "--divide") == 0) {
    divide = true;
    argument++;
  }
  if (argument >= argc) return usage();
  char* end = nullptr;
  const long depth = std::strtol(argv[argument++], &end, 10);
  if (end == argv[argument - 1] || *end != 0 || depth < 0 || depth > PERFT_MAX_DEPTH) return usage();
  std::string fen = START_FEN;
  if (argument < argc) {
    fen = argv[argument++];
    // A FEN given as several arguments.
    while (argument < argc) fen += std::string(" ") + argv[argument++];
  }

  initializeModules();
  static SearchContext context;
  if (setPerftPosition(&context, fen.c_str()) != 0) {
    std::fprintf(stderr, "perft: invalid FEN: %s\n", fen.c_str());
    return 2;
  }
  const std::int64_t start = getTimestamp();
  const std::uint64_t leaves = divide ? perftDivide(&context, static_cast<int>(depth), stdout)
                                      : perft(&context, static_cast<int>(depth));
  const std::int64_t elapsed = getTimestamp() - start;
  std::fprintf(stderr, "%" PRId64 " ms, %" PRIu64 " leaves/s\n", elapsed,
               elapsed > 0 ? leaves * 1000 / static_cast<std::uint64_t>(elapsed) : leaves);
  std::printf("%" PRIu64 "\n", leaves);
  return 0;
}
