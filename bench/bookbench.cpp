// The opening-book build over a large PGN file (copies of the test games one
// after another): games per second, and the process's memory before and
// after. The builder keeps nothing of the book in memory, so neither the
// peak nor the resident size may grow with the number of games.
#include <sys/resource.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/benches.h"
#include "core/io.h"
#include "games/book.h"
#include "games/gamefile.h"

#ifndef OMBRELISK_TEST_DATA
#error "OMBRELISK_TEST_DATA must name the test data directory"
#endif

namespace {

constexpr int BOOK_BENCH_SMALL_COPIES = 1;
constexpr int BOOK_BENCH_LARGE_COPIES = 67;  // of 300 games: 20,100 games

std::int64_t peakMemoryKilobytes() {
  rusage usage{};
  return getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<std::int64_t>(usage.ru_maxrss) : -1;
}

// The resident size now, which earlier benchmarks' peaks do not hide.
std::int64_t residentKilobytes() {
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return -1;
  long size = 0;
  long resident = -1;
  const int read = std::fscanf(file, "%ld %ld", &size, &resident);
  std::fclose(file);
  return read == 2 ? static_cast<std::int64_t>(resident) * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

std::int64_t fileKilobytes(const char* name) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(name, error);
  return error ? -1 : static_cast<std::int64_t>(size / 1024);
}

bool writeCopies(const std::string& games, const char* name, int copies) {
  FILE* file = std::fopen(name, "wb");
  if (file == nullptr) return false;
  bool written = true;
  for (int i = 0; i < copies && written; i++) {
    // A blank line before each copy, so its first game starts a game.
    written = std::fwrite(games.data(), 1, games.size(), file) == games.size() && std::fputs("\n\n", file) >= 0;
  }
  return std::fclose(file) == 0 && written;
}

void buildBookOfCopies(const std::string& text, int copies) {
  const char* name = "bookbench.pgn";
  if (!writeCopies(text, name, copies)) {
    std::printf("book: cannot write %s\n", name);
    return;
  }
  GameFile gameFile{};
  if (openGameFile(&gameFile, name) != 0) {
    std::printf("book: cannot open %s\n", name);
    return;
  }
  const std::int64_t games = static_cast<std::int64_t>(gameFile.numberOfGames);
  closeGameFile(&gameFile);
  const std::int64_t peakBefore = peakMemoryKilobytes();
  const std::int64_t residentBefore = residentKilobytes();
  const std::int64_t start = getTimestamp();
  const int added = buildBook(&openingBook, name, BOOK_PLY_LIMIT);
  const std::int64_t elapsed = getTimestamp() - start;
  if (added != 0 || openingBook.failed) {
    std::printf("book: the build failed\n");
    return;
  }
  std::printf("book %6" PRId64 " games: %7" PRId64 " ms %7" PRId64 " games/s; files %" PRId64 " + %" PRId64
              " kB; peak memory %" PRId64 " -> %" PRId64 " kB, resident %" PRId64 " -> %" PRId64 " kB\n",
              games, elapsed, elapsed > 0 ? games * 1000 / elapsed : 0, fileKilobytes(BOOK_INDEX_FILE_NAME),
              fileKilobytes(BOOK_MOVE_FILE_NAME), peakBefore, peakMemoryKilobytes(), residentBefore,
              residentKilobytes());
}

}  // namespace

void benchBook() {
  FILE* source = std::fopen(OMBRELISK_TEST_DATA "/games.pgn", "rb");
  if (source == nullptr) {
    std::printf("book: cannot open %s\n", OMBRELISK_TEST_DATA "/games.pgn");
    return;
  }
  std::string games;
  char block[65536];
  std::size_t count;
  while ((count = std::fread(block, 1, sizeof(block), source)) > 0) games.append(block, count);
  std::fclose(source);

  // The book files and the log go to the working directory: a scratch one
  // under TMPDIR (or /tmp). The bench has no exceptions: the form of
  // temp_directory_path that reports its failure in an error code.
  char saved[4096];
  std::error_code noTemporaryDirectory;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(noTemporaryDirectory);
  std::string scratch = (temporary / "ombrelisk-bookbench-XXXXXX").string();
  if (noTemporaryDirectory || getcwd(saved, sizeof(saved)) == nullptr || mkdtemp(scratch.data()) == nullptr ||
      chdir(scratch.c_str()) != 0) {
    std::printf("book: no scratch directory\n");
    return;
  }
  buildBookOfCopies(games, BOOK_BENCH_SMALL_COPIES);
  buildBookOfCopies(games, BOOK_BENCH_LARGE_COPIES);
  if (chdir(saved) != 0) std::printf("book: cannot return to %s\n", saved);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}
