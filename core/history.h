// Move-ordering memory of the search that the move picker reads: the history
// index of a move and the killer slots.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "core/searchcontext.h"
#include "core/types.h"

constexpr int HISTORY_SIZE = 49152;
constexpr int HISTORY_MAX = 16384;

// First entry of each piece code's block of 4096 history entries, in the
// block order K Q R B N P k q r b n p; filled by the start-up sequence from
// the stored row.
constexpr std::int32_t HISTORY_PIECE_OFFSETS[16] = {
    0, 0, 0, 0, 0, 24576, 8192, 32768, 16384, 40960, 12288, 36864, 20480, 45056, 4096, 28672};
extern std::int32_t historyPieceOffset[16];

// Moving piece, officer counts of both sides (0-7) and target square.
inline int getHistoryIndex(Move move, const Position* position) {
  const int whiteOfficers = position->numberOfPieces[WHITE] - position->numberOfPawns[WHITE] - 1;
  const int blackOfficers = position->numberOfPieces[BLACK] - position->numberOfPawns[BLACK] - 1;
  return historyPieceOffset[position->board[getFromSquare(move)]] +
         512 * (blackOfficers < 7 ? blackOfficers : 7) + 64 * (whiteOfficers < 7 ? whiteOfficers : 7) +
         getToSquare(move);
}

void halveHistoryValues(SearchContext* context);
void halveHistoryCounts(SearchContext* context);

// Slot 0 takes the killer, the old slot 0 moves to slot 1, unless the killer
// is already in slot 0.
void registerKillerMove(Move killerSlots[4], std::uint32_t killer);

// The killer value of a move: the moving piece's code in bits 16-31.
inline std::uint32_t getKillerValue(const Position* position, Move move) {
  return (static_cast<std::uint32_t>(position->board[getFromSquare(move)]) << 16) | getShortMove(move);
}

// The quiet best move of a node (the position restored to the node's): its
// history value gains the bonus, all values are halved once an entry passes
// HISTORY_MAX, and it becomes the first killer of the node's ply. Returns
// its history index.
int rewardBestMove(SearchContext* context, Move bestMove, int bonus);

// The history and killer update after a node whose best move (the move that
// raised alpha) is quiet: the move's history value gains the node's depth in
// plies (depth / 2, depth in half plies), halving the table once an entry
// passes HISTORY_MAX; the move becomes the first killer of the context's
// current ply (the node's, with its position restored). When the node failed
// high, every quiet move it searched (their history indices in the order
// searched, the best move included) counts one try, halving both count
// tables whenever an entry reaches HISTORY_MAX, and the best move one hit.
void updateHistory(SearchContext* context, Move bestMove, int depth, bool failedHigh,
                   const std::int32_t* quietMoveIndices, int quietMoveCount);
