// The program's start: the command line read into the start-up options, and
// the start-up sequence that fills the shared square tables and runs every
// module initialiser once, in a fixed order (later steps read earlier
// tables).
#pragma once

#include "core/settings.h"

// Fills the options from the argument vector (its first element, the
// program's name, included): "-m" module tests (UCI mode off), "-d"
// evaluation only, "-t FILE" test suite (UCI mode off), "-e DIRS" tablebase
// directories, "-b FILE" book input (UCI mode off). A value switch without a value, and
// any other argument, is ignored; a switch given twice takes the later
// value. The texts are the arguments themselves, not copies.
void parseCommandLine(int argc, char** argv, StartupOptions* options);

void initializeModules();
