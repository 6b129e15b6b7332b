// The module self-tests of "-m": each module that has a self-test exercises
// its operations on fixed positions, moves and texts; the Test module runs
// the suite "moduletest.pgn" of the working directory.
#pragma once

#include "core/searchcontext.h"

// 0 when every module passed, -1 at the first failing one.
int runModuleTests();

// "Module %s tested successfully.\n"
void reportModuleTested(const char* moduleName);

int testModuleIo();
int testModuleTools();
int testModulePosition();
int testModuleFen();
int testModuleHash();
int testModulePgn();
int testModuleEvaluation();
int testModuleTablebase();
int testModuleTest();

// Makes the move without any legality test.
void playTestMove(int from, int to, int newPiece, SearchContext* context);
