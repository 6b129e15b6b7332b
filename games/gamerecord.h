// One game: the values of its PGN tags, its move text and a tree of move
// nodes, each with a copy of the position before its move. The UCI loop
// keeps one static record that "position" rebuilds; the PGN reader fills
// heap records with whole games (comments, NAGs and alternative lines).
#pragma once

#include <cstdint>

#include "core/position.h"
#include "core/searchcontext.h"
#include "core/types.h"

constexpr int GAME_TAG_SIZE = 256;  // 255 characters and the NUL

struct MoveNode {
  std::int32_t from;      // -1 until set
  std::int32_t to;        // -1 until set
  std::int32_t newPiece;  // promotion piece as in a Move (white code), 0 for none
  Position position;      // the position before the move
  MoveNode* previous;     // the move before it in its line (not owned); an
                          // alternative shares the previous of the move it replaces
  MoveNode* next;         // owned: the next move of this line
  MoveNode* alternative;  // owned: the first move of the next alternative line
  char* comment;          // owned heap text (malloc), or null
  char* nag;              // owned heap text (malloc), or null
};

struct GameRecord {
  char event[GAME_TAG_SIZE];
  char site[GAME_TAG_SIZE];
  char date[GAME_TAG_SIZE];
  char round[GAME_TAG_SIZE];
  char white[GAME_TAG_SIZE];
  char black[GAME_TAG_SIZE];
  char result[GAME_TAG_SIZE];
  char setUp[GAME_TAG_SIZE];  // "1" for a game set up from a position
  char fen[GAME_TAG_SIZE];    // not empty: the game starts from it
  char whiteTitle[GAME_TAG_SIZE];
  char blackTitle[GAME_TAG_SIZE];
  char whiteElo[GAME_TAG_SIZE];
  char blackElo[GAME_TAG_SIZE];
  char eco[GAME_TAG_SIZE];
  char nic[GAME_TAG_SIZE];
  char timeControl[GAME_TAG_SIZE];
  char termination[GAME_TAG_SIZE];
  char* moveText;       // owned heap text (malloc), or null
  MoveNode* firstMove;  // owned: the first move of the main line, or null
  MoveNode* lastMove;   // not owned: the last move appended, or null
};

// The FEN text of the standard start position.
extern const char* const START_POSITION_FEN;

// fen and setUp := "", moveText, firstMove and lastMove := null; frees
// nothing, keeps the other tags.
void clearGameRecord(GameRecord* game);

// Frees the move text and the node tree, then clearGameRecord.
void resetGame(GameRecord* game);

// A heap record (every tag empty, no moves), released with freeGameRecord;
// null when the heap refuses it.
GameRecord* newGameRecord();

// resetGame, then frees the record itself (one from newGameRecord).
void freeGameRecord(GameRecord* game);

// A heap node for a move from the given position: squares -1, no
// promotion, no links or texts; previous may be null. Null when the heap
// refuses it.
MoveNode* newMoveNode(const Position* position, MoveNode* previous);

// A new node for the move from the position, linked at the end of a line:
// as the next of *last, or as *first when the line is empty; *last becomes
// the node. Null (and the line unchanged) when the heap refuses it.
MoveNode* appendMoveNode(const Position* position, Move move, MoveNode** first, MoveNode** last);

// Frees the node with its next and alternative subtrees and their texts.
// Safe with null. Works in a loop without recursion, so neither long games
// nor long chains of alternatives need a deep stack.
void freeMoveNodes(MoveNode* node);

// The node's move, without a value.
Move getMoveOfNode(const MoveNode* node);

// Appends the move when it is legal in the position the game has reached:
// 0; otherwise (also when the game's FEN is rejected, or no node can be
// had) -1 and the game is unchanged.
int appendMoveToGame(GameRecord* game, Move move);

// Sets the context to the game's current position: after the last appended
// move (with its key history: slot 99 the key of the position before the
// last move, 98 the one before that, and so on for up to 100 positions,
// every older slot 0), or else the game's FEN (when not empty) or the
// start position. Returns 0, or -1 when the game's FEN text is rejected;
// the context is then left as it was.
int loadGamePosition(SearchContext* context, const GameRecord* game);
