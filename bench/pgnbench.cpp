// Reading a large PGN file: the index pass over the whole file, then every
// game loaded into a record (tags, comments, SAN moves checked in their
// positions) and freed again, as the test runner and the book builder do.
#include <stdlib.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/benches.h"
#include "core/io.h"
#include "games/gamefile.h"
#include "games/gamerecord.h"

#ifndef OMBRELISK_TEST_DATA
#error "OMBRELISK_TEST_DATA must name the test data directory"
#endif

namespace {

constexpr std::uint64_t MINIMUM_GAMES = 20000;

// The whole of a small file.
std::string readSmallFile(const char* path) {
  std::string contents;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return contents;
  char buffer[65536];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) contents.append(buffer, count);
  std::fclose(file);
  return contents;
}

double perSecond(double amount, std::int64_t milliseconds) {
  return milliseconds > 0 ? amount * 1000.0 / static_cast<double>(milliseconds) : 0.0;
}

}  // namespace

void benchPgn() {
  const std::string games = readSmallFile(OMBRELISK_TEST_DATA "/games.pgn");
  if (games.empty()) {
    std::printf("pgn: cannot read %s\n", OMBRELISK_TEST_DATA "/games.pgn");
    return;
  }
  char path[] = "/tmp/ombrelisk-pgnbench-XXXXXX";
  const int descriptor = mkstemp(path);
  if (descriptor < 0) {
    std::printf("pgn: cannot create a temporary file\n");
    return;
  }
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    close(descriptor);
    unlink(path);
    return;
  }
  // Copies of the 300 engine games, a blank line between copies, until the
  // file holds at least MINIMUM_GAMES games.
  std::uint64_t copies = 0;
  std::uint64_t bytes = 0;
  while (copies * 300 < MINIMUM_GAMES) {
    std::fwrite(games.data(), 1, games.size(), file);
    std::fputs("\n\n", file);
    bytes += games.size() + 2;
    copies++;
  }
  std::fclose(file);

  const std::int64_t start = getTimestamp();
  GameFile gameFile;
  if (openGameFile(&gameFile, path) != 0) {
    std::printf("pgn: cannot open %s\n", path);
    unlink(path);
    return;
  }
  const std::int64_t indexed = getTimestamp();
  std::uint64_t loaded = 0;
  std::uint64_t moves = 0;
  for (std::uint64_t n = 1; n <= gameFile.numberOfGames; n++) {
    GameRecord* game = loadGame(&gameFile, n);
    if (game == nullptr) continue;
    loaded++;
    for (const MoveNode* node = game->firstMove; node != nullptr; node = node->next) moves++;
    freeGameRecord(game);
  }
  const std::int64_t finished = getTimestamp();
  const std::uint64_t found = gameFile.numberOfGames;
  closeGameFile(&gameFile);
  unlink(path);

  const double megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::printf("pgn index   %" PRIu64 " games, %.1f MB: %6" PRId64 " ms %10.0f games/s %8.1f MB/s\n", found,
              megabytes, indexed - start, perSecond(static_cast<double>(found), indexed - start),
              perSecond(megabytes, indexed - start));
  std::printf("pgn load    %" PRIu64 " games, %" PRIu64 " moves: %6" PRId64 " ms %10.0f games/s %8.1f MB/s\n", loaded,
              moves, finished - indexed, perSecond(static_cast<double>(loaded), finished - indexed),
              perSecond(megabytes, finished - indexed));
  std::printf("pgn total   %6" PRId64 " ms %10.0f games/s %8.1f MB/s\n", finished - start,
              perSecond(static_cast<double>(loaded), finished - start), perSecond(megabytes, finished - start));
}
