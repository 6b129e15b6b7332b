// Reading a large PGN file: the index pass over the whole file, then every
// game loaded into a record (tags, comments, SAN moves checked in their
// positions) and freed again, as the test runner and the book builder do.
#include <stdlib.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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

// A new scratch file under TMPDIR (or /tmp) holding the text; its path, or
// "" when it cannot be written. The caller unlinks it.
std::string writeScratchFile(const std::string& contents) {
  std::error_code noTemporaryDirectory;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(noTemporaryDirectory);
  if (noTemporaryDirectory) return "";
  std::string path = (temporary / "ombrelisk-pgnbench-XXXXXX").string();
  const int descriptor = mkstemp(path.data());
  if (descriptor < 0) return "";
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    close(descriptor);
    unlink(path.c_str());
    return "";
  }
  const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  if (std::fclose(file) != 0 || !written) {
    unlink(path.c_str());
    return "";
  }
  return path;
}

struct LoadTiming {
  std::uint64_t games = 0;
  std::uint64_t loaded = 0;
  std::uint64_t moves = 0;  // of the main lines
  std::int64_t indexMilliseconds = 0;
  std::int64_t loadMilliseconds = 0;
  bool opened = false;
};

// Opens (indexes) the file and loads every game into a record and frees it
// again, as the test runner and the book builder do.
LoadTiming timeLoading(const std::string& path) {
  LoadTiming timing;
  const std::int64_t start = getTimestamp();
  GameFile gameFile;
  if (openGameFile(&gameFile, path.c_str()) != 0) return timing;
  timing.opened = true;
  const std::int64_t indexed = getTimestamp();
  for (std::uint64_t n = 1; n <= gameFile.numberOfGames; n++) {
    GameRecord* game = loadGame(&gameFile, n);
    if (game == nullptr) continue;
    timing.loaded++;
    for (const MoveNode* node = game->firstMove; node != nullptr; node = node->next) timing.moves++;
    freeGameRecord(game);
  }
  timing.loadMilliseconds = getTimestamp() - indexed;
  timing.indexMilliseconds = indexed - start;
  timing.games = gameFile.numberOfGames;
  closeGameFile(&gameFile);
  return timing;
}

// Copies of the engine games, a blank line between copies, until at least
// the given size or number of games.
std::string copiesOfGames(const std::string& games, std::size_t minimumBytes, std::uint64_t minimumGames) {
  std::string contents;
  for (std::uint64_t copies = 0; contents.size() < minimumBytes || copies * 300 < minimumGames; copies++) {
    contents += games;
    contents += "\n\n";
  }
  return contents;
}

// The milliseconds to open and load every game of a file holding the text;
// -1 when the scratch file cannot be written.
double timeLoadingText(const std::string& text, std::uint64_t* games) {
  const std::string path = writeScratchFile(text);
  if (path.empty()) return -1;
  const LoadTiming timing = timeLoading(path);
  unlink(path.c_str());
  *games = timing.loaded;
  return static_cast<double>(timing.indexMilliseconds + timing.loadMilliseconds);
}

// One game whose single move carries the piece count times.
std::string oddGame(const char* piece, int count) {
  std::string odd = "[Event \"odd\"]\n[Result \"*\"]\n\n1. e4";
  for (int i = 0; i < count; i++) odd += piece;
  return odd + " *\n";
}

double megabytesOf(const std::string& text) { return static_cast<double>(text.size()) / (1024.0 * 1024.0); }

// One game whose single move carries a great many NAGs, or a great many
// alternatives, loaded against ordinary games of the same size: loading
// must take time in proportion to the text, whatever its shape. Printed:
// the time per megabyte against the ordinary games' (a file of
// alternatives holds about three times as many moves per megabyte), and
// the time of the whole count against that of half of it (2 when linear).
void benchOddShapes(const std::string& games) {
  const struct {
    const char* what;
    const char* piece;
    int count;
  } shapes[] = {
      {"1,000,000 NAGs on one move", " $1", 1000000},
      {"400,000 alternatives to one move", " (1. d4)", 400000},
  };
  for (const auto& shape : shapes) {
    const std::string odd = oddGame(shape.piece, shape.count);
    const std::string ordinary = copiesOfGames(games, odd.size(), 0);
    std::uint64_t ordinaryGames = 0;
    std::uint64_t ignored = 0;
    const double halfMs = timeLoadingText(oddGame(shape.piece, shape.count / 2), &ignored);
    const double oddMs = timeLoadingText(odd, &ignored);
    const double ordinaryMs = timeLoadingText(ordinary, &ordinaryGames);
    if (halfMs < 0 || oddMs < 0 || ordinaryMs < 0) {
      std::printf("pgn: cannot write a scratch file\n");
      return;
    }
    const double perMegabyte =
        ordinaryMs > 0 ? (oddMs / megabytesOf(odd)) / (ordinaryMs / megabytesOf(ordinary)) : 0.0;
    const double doubling = halfMs > 0 ? oddMs / halfMs : 0.0;
    std::printf("pgn shape   %-33s %.1f MB: %5.0f ms; %" PRIu64 " games, %.1f MB: %5.0f ms; per MB %.2fx;"
                " half the count: %5.0f ms (%.2fx)\n",
                shape.what, megabytesOf(odd), oddMs, ordinaryGames, megabytesOf(ordinary), ordinaryMs, perMegabyte,
                halfMs, doubling);
  }
}

}  // namespace

void benchPgn() {
  const std::string games = readSmallFile(OMBRELISK_TEST_DATA "/games.pgn");
  if (games.empty()) {
    std::printf("pgn: cannot read %s\n", OMBRELISK_TEST_DATA "/games.pgn");
    return;
  }
  const std::string contents = copiesOfGames(games, 0, MINIMUM_GAMES);
  const std::string path = writeScratchFile(contents);
  if (path.empty()) {
    std::printf("pgn: cannot write a scratch file\n");
    return;
  }
  const LoadTiming timing = timeLoading(path);
  unlink(path.c_str());
  if (!timing.opened) {
    std::printf("pgn: cannot open %s\n", path.c_str());
    return;
  }
  const double megabytes = megabytesOf(contents);
  const std::int64_t indexMs = timing.indexMilliseconds;
  const std::int64_t loadMs = timing.loadMilliseconds;
  std::printf("pgn index   %" PRIu64 " games, %.1f MB: %6" PRId64 " ms %10.0f games/s %8.1f MB/s\n", timing.games,
              megabytes, indexMs, perSecond(static_cast<double>(timing.games), indexMs), perSecond(megabytes, indexMs));
  std::printf("pgn load    %" PRIu64 " games, %" PRIu64 " moves: %6" PRId64 " ms %10.0f games/s %8.1f MB/s\n",
              timing.loaded, timing.moves, loadMs, perSecond(static_cast<double>(timing.loaded), loadMs),
              perSecond(megabytes, loadMs));
  std::printf("pgn total   %6" PRId64 " ms %10.0f games/s %8.1f MB/s\n", indexMs + loadMs,
              perSecond(static_cast<double>(timing.loaded), indexMs + loadMs), perSecond(megabytes, indexMs + loadMs));
  benchOddShapes(games);
}
