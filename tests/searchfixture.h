// A search context of one thread with tables of its own, for the tests of
// the search: no front end, no other threads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "core/history.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/searchcontext.h"
#include "evaluation/evaluation.h"
#include "evaluation/kingsafety.h"
#include "search/hash.h"
#include "search/searchcontext.h"
#include "tests/testdata.h"

// An event handler that only marks a context as the reporting one (lines
// are built only where a handler is set).
inline void ignoreEvents(int, SearchContext*) {}

class TestSearch {
 public:
  // A table of 2^tableExponent + 3 entries; 2^16 is 1 MB.
  explicit TestSearch(const char* fen, int tableExponent = 16)
      : context_(std::make_unique<SearchContext>()),
        historyValue_(std::make_unique<std::uint16_t[]>(HISTORY_SIZE)),
        historyTryCount_(std::make_unique<std::uint16_t[]>(HISTORY_SIZE)),
        historyHitCount_(std::make_unique<std::uint16_t[]>(HISTORY_SIZE)),
        pawnTable_(allocatePawnHashTable()),
        kingPawnTable_(allocateKingPawnHashTable()) {
    initializeTranspositionTable(&table_);
    EXPECT_EQ(allocateTranspositionTable(&table_, tableExponent), 0);
    clearTranspositionTable(&table_);
    EXPECT_EQ(setContextToFen(context_.get(), fen), 0) << fen;
    SearchContext* context = context_.get();
    context->transpositionTable = &table_;
    context->pawnHashTable = pawnTable_;
    context->kingPawnHashTable = kingPawnTable_;
    context->historyValue = historyValue_.get();
    context->historyTryCount = historyTryCount_.get();
    context->historyHitCount = historyHitCount_.get();
    for (int i = 0; i < HISTORY_SIZE; i++) {
      historyTryCount_[i] = 1;
      historyHitCount_[i] = 1;
    }
    context->searchStatus = SEARCH_STATUS_RUNNING;
    context->iteration = 1;
  }
  ~TestSearch() {
    freeTranspositionTable(&table_);
    freePawnHashTable(pawnTable_);
    freeKingPawnHashTable(kingPawnTable_);
  }
  TestSearch(const TestSearch&) = delete;
  TestSearch& operator=(const TestSearch&) = delete;

  SearchContext* context() { return context_.get(); }
  TranspositionTable* table() { return &table_; }

  // The position stands at the ply (also as the root) as if the move that
  // led to it had just been made: the check flag of that move is set and
  // the node count starts at 0.
  void placeAtPly(const Position& position, int ply) {
    SearchContext* context = context_.get();
    context->position = position;
    context->rootPosition = position;
    context->ply = ply;
    context->plyInfo[ply - 1].currentMoveGivesCheck = activeKingIsSafe(&context->position) == 0 ? 1 : 0;
    context->nodeCount = 0;
  }

 private:
  std::unique_ptr<SearchContext> context_;
  std::unique_ptr<std::uint16_t[]> historyValue_;
  std::unique_ptr<std::uint16_t[]> historyTryCount_;
  std::unique_ptr<std::uint16_t[]> historyHitCount_;
  PawnHashEntry* pawnTable_;
  KingPawnHashEntry* kingPawnTable_;
  TranspositionTable table_;
};

// Plays the moves from the context's root the way the search does (one
// savePlyState per ply, the check flag of the move in the ply's record) and
// returns the ply reached.
inline int playFromRoot(SearchContext* context, std::initializer_list<const char*> moves) {
  for (const char* text : moves) {
    const Move move = parseMove(text);
    EXPECT_NE(moveIsLegal(&context->position, move), 0) << text;
    savePlyState(context);
    EXPECT_EQ(makeMoveFast(context, move), 0) << text;
    context->plyInfo[context->ply - 1].currentMoveGivesCheck = activeKingIsSafe(&context->position) == 0 ? 1 : 0;
  }
  return context->ply;
}
