// The test-suite runner: every game of a PGN file is one test, its position
// the FEN tag and its solutions the first move with that move's
// alternatives. Each test is searched (at most 60 s, ending early once a
// solution is found and confirmed), searched for a forced mate when the
// White tag holds "[#n", or only evaluated with "-d"; a summary follows.
#pragma once

#include <cstdint>

#include "core/searchcontext.h"
#include "search/coordination.h"

// Runs the suite: 0, or -1 when the file cannot be opened (one line naming
// the file and the reason on standard error).
int processTestsuite(const char* fileName);

// Runs the search on the request and waits: solved when the best move is one
// of the solutions.
bool searchTestPosition(SearchRequest* request);

// Runs the mate search and waits: solved when the mating root moves found are
// exactly the solutions.
bool searchMateProblem(SearchRequest* request);

// Evaluates the request's root position statically (the "-d" mode).
void evaluateTestPosition(SearchRequest* request);

// The runner's search-event handler: progress lines and the node report.
void handleTestSearchEvent(int event, SearchContext* context);

// One progress line: depth, elapsed time, principal variation, score from
// White's view, node count.
void logTestProgress(int depth, std::int64_t elapsedMilliseconds, const char* pvText, int score,
                     std::uint64_t nodeCount, int rootColor);

// The principal variation as PGN move text (at most 8 moves): a heap text.
char* getPvSanText(const SearchContext* context);
