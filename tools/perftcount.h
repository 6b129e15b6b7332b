// Leaf counting of the legal move tree, shared by the perft tool, the tests
// and the benchmark.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/searchcontext.h"

constexpr int PERFT_MAX_DEPTH = 60;

// Sets the context up on the FEN text; returns 0, or -1 for a rejected text.
int setPerftPosition(SearchContext* context, const char* fen);

std::uint64_t perft(SearchContext* context, int depth);

// Prints each root move (UCI text) with its leaf count, then returns the sum.
std::uint64_t perftDivide(SearchContext* context, int depth, std::FILE* out);

// Calls visit(context, depth) at every node before its moves are generated,
// and at the leaves with depth 0; the walk itself is perft's.
using PerftVisitor = void (*)(SearchContext* context, int depth, void* data);
std::uint64_t perftWalk(SearchContext* context, int depth, PerftVisitor visit, void* data);
