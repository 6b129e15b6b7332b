#include "games/gamerecord.h"

#include <cstdlib>
#include <cstring>

#include "core/legality.h"
#include "core/makemove.h"
#include "search/searchcontext.h"

const char* const START_POSITION_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

void clearGameRecord(GameRecord* game) {
  game->fen[0] = '\0';
  game->setUp[0] = '\0';
  game->moveText = nullptr;
  game->firstMove = nullptr;
  game->lastMove = nullptr;
}

void resetGame(GameRecord* game) {
  std::free(game->moveText);
  freeMoveNodes(game->firstMove);
  clearGameRecord(game);
}

GameRecord* newGameRecord() {
  // calloc: every tag starts as the empty text.
  GameRecord* game = static_cast<GameRecord*>(std::calloc(1, sizeof(GameRecord)));
  if (game != nullptr) {
    clearGameRecord(game);
  }
  return game;
}

void freeGameRecord(GameRecord* game) {
  if (game == nullptr) {
    return;
  }
  resetGame(game);
  std::free(game);
}

MoveNode* newMoveNode(const Position* position, MoveNode* previous) {
  MoveNode* node = static_cast<MoveNode*>(std::malloc(sizeof(MoveNode)));
  if (node == nullptr) {
    return nullptr;
  }
  node->from = -1;
  node->to = -1;
  node->newPiece = NO_PIECE;
  node->position = *position;
  node->previous = previous;
  node->next = nullptr;
  node->alternative = nullptr;
  node->comment = nullptr;
  node->nag = nullptr;
  return node;
}

MoveNode* appendMoveNode(const Position* position, Move move, MoveNode** first, MoveNode** last) {
  MoveNode* node = newMoveNode(position, *last);
  if (node == nullptr) {
    return nullptr;
  }
  node->from = getFromSquare(move);
  node->to = getToSquare(move);
  node->newPiece = getNewPiece(move);
  if (*last != nullptr) {
    (*last)->next = node;
  } else {
    *first = node;
  }
  *last = node;
  return node;
}

void freeMoveNodes(MoveNode* node) {
  // No recursion, however long the lines or chains of alternatives: a node
  // with an alternative is rotated under it (the alternative's line is
  // followed by the node), so every node is freed once it has none.
  while (node != nullptr) {
    MoveNode* alternative = node->alternative;
    if (alternative != nullptr) {
      node->alternative = alternative->next;
      alternative->next = node;
      node = alternative;
      continue;
    }
    MoveNode* next = node->next;
    std::free(node->comment);
    std::free(node->nag);
    std::free(node);
    node = next;
  }
}

Move getMoveOfNode(const MoveNode* node) { return getPackedMove(node->from, node->to, node->newPiece); }

int appendMoveToGame(GameRecord* game, Move move) {
  SearchContext scratch{};
  if (loadGamePosition(&scratch, game) != 0) {
    return -1;
  }
  if (moveIsLegal(&scratch.position, move) == 0) {
    return -1;
  }
  return appendMoveNode(&scratch.position, move, &game->firstMove, &game->lastMove) != nullptr ? 0 : -1;
}

int loadGamePosition(SearchContext* context, const GameRecord* game) {
  const MoveNode* last = game->lastMove;
  if (last == nullptr) {
    // Every reader of a game starts it from the FEN tag when there is one,
    // whatever the SetUp tag says.
    return setContextToFen(context, game->fen[0] != '\0' ? game->fen : START_POSITION_FEN);
  }
  setContextPosition(context, &last->position);
  makeMove(context, getMoveOfNode(last));
  // Making a move does not count full moves.
  if (context->position.activeColor == WHITE) {
    context->position.moveNumber++;
  }
  const Position reached = context->position;
  setContextPosition(context, &reached);
  initializeSearchContext(context);

  // The keys of the positions before the root, newest in slot 99; slots
  // without a position of this game hold 0, so that no key of an earlier
  // game can be found there.
  int slot = POSITION_HISTORY_SIZE - 1;
  for (const MoveNode* node = last; node != nullptr && slot >= 0; node = node->previous) {
    context->hashValueHistory[slot--] = node->position.hashValue;
  }
  for (; slot >= 0; slot--) {
    context->hashValueHistory[slot] = 0;
  }
  return 0;
}
