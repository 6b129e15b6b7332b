/*
 * Counts leaf positions by making, testing and unmaking moves in one shared SearchContext.
 * setPerftPosition must fill that context first. The recursion lives in one template: perft gives
 * it an empty visitor, perftWalk forwards the caller's callback, and perftDivide runs the root
 * loop itself to print a subtotal per move.
 */
#include "tools/perftcount.h"

#include <cinttypes>

#include "core/fen.h"
#include "core/io.h"
#include "core/legality.h"
#include "core/makemove.h"
#include "core/movegeneration.h"

namespace {

// Quiet moves are ordered by history; perft keeps it empty.
std::uint16_t emptyHistory[49152];

const Move noKillers[4] = {NO_MOVE, NO_MOVE, NO_MOVE, NO_MOVE};

template <typename AtNode>
std::uint64_t walk(SearchContext* context, int depth, AtNode&& atNode) {
  atNode(context, depth);
  // Only an exact 0 stops the recursion, so a negative depth would run past it. At depth 1 from
  // the starting position, 20 moves return 1 each, giving 20.
  if (depth == 0) return 1;
  MovePicker picker;
  initMovePicker(&picker, &context->position, noKillers, emptyHistory, NO_MOVE,
                 activeKingIsSafe(&context->position) ? 0 : 1);
  savePlyState(context);
  std::uint64_t leaves = 0;
  for (Move move = getNextMove(&picker); move != NO_MOVE; move = getNextMove(&picker)) {
    // Legality is settled after the move is made, when the side that moved has become the passive
    // one.
    if (makeMoveFast(context, move) == 0 && passiveKingIsSafe(&context->position)) {
      leaves += walk(context, depth - 1, atNode);
    }
    // Runs for rejected moves too, so the next move starts from this node's position.
    unmakeLastMove(context);
  }
  return leaves;
}

struct MoveText {
  char text[6];
};

// The move as a GUI writes it: e2e4, e7e8q.
MoveText moveText(Move move) {
  MoveText result{};
  getSquareText(getFromSquare(move), result.text);
  getSquareText(getToSquare(move), result.text + 2);
  const int promotion = getNewPiece(move);
  if (promotion != NO_PIECE) result.text[4] = static_cast<char>(pieceSymbol[promotion | BLACK]);
  return result;
}

}  // namespace

int setPerftPosition(SearchContext* context, const char* fen) {
  // Parsed into a local, so a rejected FEN leaves the context untouched.
  Position position{};
  if (readFen(fen, &position) != 0) return -1;
  rebuildPositionData(&position);
  context->ply = 0;
  context->position = position;
  context->rootPosition = position;
  context->historyValue = emptyHistory;
  return 0;
}

std::uint64_t perft(SearchContext* context, int depth) {
  return walk(context, depth, [](SearchContext*, int) {});
}

std::uint64_t perftWalk(SearchContext* context, int depth, PerftVisitor visit, void* data) {
  return walk(context, depth, [visit, data](SearchContext* node, int remaining) { visit(node, remaining, data); });
}

std::uint64_t perftDivide(SearchContext* context, int depth, std::FILE* out) {
  // Returns before the loop, which would otherwise call perft with depth -1.
  if (depth == 0) return 1;
  MovePicker picker;
  initMovePicker(&picker, &context->position, noKillers, emptyHistory, NO_MOVE,
                 activeKingIsSafe(&context->position) ? 0 : 1);
  std::uint64_t total = 0;
  for (Move move = getNextMove(&picker); move != NO_MOVE; move = getNextMove(&picker)) {
    if (makeMove(context, move) == 0 && passiveKingIsSafe(&context->position)) {
      const std::uint64_t leaves = perft(context, depth - 1);
      std::fprintf(out, "%s: %" PRIu64 "\n", moveText(move).text, leaves);
      total += leaves;
    }
    unmakeLastMove(context);
  }
  return total;
}
