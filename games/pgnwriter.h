// The PGN writer: a game record as PGN text (tags, move numbers, moves in
// standard algebraic notation, NAGs, comments, variations, the result,
// wrapped at 79 columns), and the SAN of single moves.
#pragma once

#include <cstdint>

#include "core/searchcontext.h"
#include "core/types.h"
#include "games/gamerecord.h"

// Large enough for any SAN text, including "(illegal move: e2-e5)".
constexpr int SAN_TEXT_SIZE = 32;

// The tag section, a line feed, then the move text with the Result tag as
// the result (no final line feed). A heap text; the caller frees it.
char* getGameText(const GameRecord* game);

// The non-empty tags, one "[Name \"value\"]\n" line each, in record order.
char* getTagSectionText(const GameRecord* game);

// "[name \"value\"]\n", or the empty text for an empty value: a heap text.
char* getTagLine(const char* name, const char* value);

// The move text of a line from its first node, followed by the result text
// when that is not empty; trimmed and wrapped at 79 columns. A heap text.
char* getMoveListText(const MoveNode* first, const char* result);

// The SAN of the move in the context's current position, into destination
// (at least SAN_TEXT_SIZE bytes). The context needs a history table.
void getSanMoveText(SearchContext* context, Move move, char* destination);

// Which other pieces of the mover's kind could make the same move: bit 1
// some other piece, bit 2 one on the mover's file, bit 4 one on its rank.
int getSanDisambiguation(SearchContext* context, Move move);

// Rebuilds the record as the game of the context's principal variation from
// its root position (FEN tag and SetUp "1", at most 8 moves, ending at the
// first move that is not legal).
void setGameToPrincipalVariation(const SearchContext* context, GameRecord* game);
