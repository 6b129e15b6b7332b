// The program: the command line, the start-up sequence, then the UCI
// dialogue or the batch jobs.
#include "core/io.h"
#include "core/settings.h"
#include "frontend/startup.h"
#include "frontend/xboard.h"

int main(int argc, char** argv) {
  parseCommandLine(argc, argv, &startupOptions);
  initializeModules();
  if (startupOptions.uciMode != 0) {
    runUciLoop();
    return 0;
  }
  // The batch jobs (module self-tests "-m", test suite "-t", opening book
  // "-b") have no implementation yet: their switches are read, and their
  // roads end here.
  logMessage("Main thread terminated.\n");
  return 0;
}
