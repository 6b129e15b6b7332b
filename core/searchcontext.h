// The state of one search: the node position and the root, the per-ply
// records that make/unmake and the move picker work on, the principal
// variation, the key history for repetitions, the thread's tables, clocks,
// limits and flags. Each search thread works on its own copy.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/position.h"
#include "core/types.h"

struct TranspositionTable;
struct PawnHashEntry;
struct KingPawnHashEntry;
struct SearchContext;

constexpr int MAX_PLY = 66;
constexpr int POSITION_HISTORY_SIZE = 100;

struct PlyInfo {
  Move killerMove[4];
  Move currentMove;
  std::int32_t historyIndex;
  std::uint8_t currentMoveGivesCheck;
  std::int32_t captured;
  std::int32_t restoredPiece;
  std::int32_t rookTargetPiece;
  std::int32_t enPassantSquare;
  std::int32_t restoredSquare;
  std::int32_t rookTargetSquare;
  std::int32_t kingSquare;
  std::uint8_t castlingRights;
  std::int32_t halfMoveClock;
  Bitboard allPieces;
  Bitboard whitePieces;
  Bitboard blackPieces;
  std::uint64_t hashValue;
  std::uint64_t pawnHashValue;
  std::int32_t pieceSquareBalance;
  std::int32_t staticValue;
  std::uint8_t staticValueAvailable;
  std::uint8_t quietMove;
};

struct PrincipalVariation {
  std::uint16_t move[MAX_PLY];
  std::int32_t length;
  std::int32_t score;
};

enum SearchStatus : std::int32_t {
  SEARCH_STATUS_RUNNING = 0,
  SEARCH_STATUS_STOPPED = 1,
  SEARCH_STATUS_FINISHED = 3,
};

enum SearchEvent : std::int32_t {
  SEARCH_EVENT_FINISHED = 1,
  SEARCH_EVENT_PV_INFO = 2,
  SEARCH_EVENT_NEW_BEST_MOVE = 3,
  SEARCH_EVENT_CURRENT_MOVE = 4,
  SEARCH_EVENT_STATISTICS = 5,
};

using SearchEventHandler = void (*)(int event, SearchContext* context);

// A plain field that other threads read or write while a search runs,
// accessed as an atomic value (relaxed unless said otherwise); the records
// holding such fields stay plain and copyable.
template <typename T>
inline T loadShared(const T& field, std::memory_order order = std::memory_order_relaxed) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(order);
}
template <typename T>
inline void storeShared(T& field, T value, std::memory_order order = std::memory_order_relaxed) {
  std::atomic_ref<T>(field).store(value, order);
}

// Fields that other threads touch while a search runs (terminate, pondering,
// searchStatus, readyToStop, failingLow, nodeCount) are read and written
// through std::atomic_ref, so the record stays copyable. The search threads'
// contexts lie side by side: each starts on a cache line of its own, so that
// one thread's writes on every node (ply, position, node count) never evict
// the fields that its neighbour reads on every node (flags and limits).
struct alignas(64) SearchContext {
  std::int32_t ply;
  std::int32_t iteration;
  std::int32_t selDepth;
  std::int32_t numberOfRootMoves;
  std::int32_t currentMoveNumber;
  Move currentMove;
  Move bestMove;
  Position position;
  Position rootPosition;
  PlyInfo plyInfo[MAX_PLY];
  PrincipalVariation pv;
  TranspositionTable* transpositionTable;
  PawnHashEntry* pawnHashTable;
  KingPawnHashEntry* kingPawnHashTable;
  // Slots 0-99: keys of the game's positions before the root, newest in 99;
  // slot 100 + p: the key of the node at ply p.
  std::uint64_t hashValueHistory[POSITION_HISTORY_SIZE + MAX_PLY];
  alignas(8) std::uint64_t nodeCount;  // read by other threads through atomic_ref
  std::uint16_t* historyValue;
  std::uint16_t* historyTryCount;
  std::uint16_t* historyHitCount;
  std::int64_t startTime;
  std::int64_t timeTarget;
  std::int64_t timeLimit;
  std::int64_t finishTime;
  std::int64_t timestamp;
  std::int64_t startTimeProcess;
  std::int64_t finishTimeProcess;
  std::uint64_t tbHits;
  SearchEventHandler searchEventHandler;
  std::int32_t searchStatus;
  std::int32_t drawValue[2];
  std::uint8_t easyMove;
  std::uint8_t bestMoveChange;
  std::uint8_t terminate;
  std::uint8_t pondering;
  std::uint8_t readyToStop;
  std::uint8_t failingLow;
  std::int32_t previousIterationValue;
  std::int32_t previousSearchValue;
  std::uint64_t infoLineCount;
  std::int32_t threadNumber;
  // Optional limits of the front end and the tests (0: none): stop after
  // this iteration has completed, or once nodeCount has reached this count.
  std::int32_t iterationLimit;
  std::uint64_t nodeLimit;
};
