// The program: the command line, the start-up sequence, then the UCI
// dialogue or the batch jobs.
#include "core/io.h"
#include "core/settings.h"
#include "frontend/startup.h"
#include "frontend/xboard.h"
#include "games/book.h"
#include "games/moduletest.h"
#include "games/test.h"

namespace {

// The batch jobs in their fixed order: module self-tests, test suite,
// opening book. The first job that fails ends the program with -1 (status
// 255), so that a script never mistakes a failed job for a finished one; the
// jobs that fail on a file have named it on standard error themselves (a
// book build also fails when a book file cannot be written, read or closed
// to the end: the book would be incomplete).
int runBatchJobs() {
  if (startupOptions.moduleTest != 0 && runModuleTests() != 0) {
    logMessage("\n##### Moduletest failed! #####\n");
    return -1;
  }
  if (startupOptions.testSuiteFile != nullptr && processTestsuite(startupOptions.testSuiteFile) != 0) {
    return -1;
  }
  if (startupOptions.bookPgnFile != nullptr &&
      buildBook(&openingBook, startupOptions.bookPgnFile, BOOK_PLY_LIMIT) != 0) {
    return -1;
  }
  logMessage("Main thread terminated.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  parseCommandLine(argc, argv, &startupOptions);
  initializeModules();
  if (startupOptions.uciMode != 0) {
    runUciLoop();
    return 0;
  }
  return runBatchJobs();
}
