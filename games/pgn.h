// The PGN reader: the tags of a game, and its move text read into a tree of
// move nodes (comments, NAGs, variations), every move read from standard
// algebraic notation and checked in its position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/position.h"
#include "core/types.h"
#include "games/gamerecord.h"

// The SAN letter of each piece code ('K', 'Q', 'R', 'B', 'N', 'P' for both
// colours; NUL for codes 0 to 3).
extern char sanPieceLetter[16];

// Variations nested deeper than this make a game unloadable.
constexpr int MAX_VARIATION_DEPTH = 64;

// Start-up step: fills sanPieceLetter.
void initializePgn();

// Fills a record emptied by clearGameRecord from the text of one game.
// Returns 0, or -1 when the game cannot be loaded (its FEN tag is rejected,
// or its variations nest deeper than MAX_VARIATION_DEPTH); one line naming
// the reason has then been logged and the record holds no moves. An illegal
// or unreadable move ends the program.
int parseGame(const char* text, GameRecord* game);

// parseGame for game n (from 1) of a file: the line logged for a game that
// cannot be loaded names its number.
int parseNumberedGame(const char* text, GameRecord* game, std::uint64_t gameNumber);

// The value of the tag with exactly this name ('[' + name + blank or '"'),
// first occurrence, at most 255 characters; the empty text when the tag or
// one of its quotes is missing.
void getTagValue(const char* text, const char* name, char* destination);

// The move list of a whole move text from a start position: its first node,
// or null for a list without moves. Returns null and sets *failed when the
// variations nest too deeply (failed may be null).
MoveNode* parseMoveText(const char* text, const Position* start, bool* failed);

// Reads moves, comments, NAGs and variations from *offset up to the end of
// the text or the ')' that closes the list; *offset is left after the last
// character consumed. depth is the number of open '(' around the list.
MoveNode* parseMoveList(const char* text, std::size_t* offset, const Position* start, int depth,
                        bool* failed);

// Adds a variation as the last alternative of the node.
void appendAlternative(MoveNode* node, MoveNode* variation);

// A SAN token in a position: the move it names (no value bits), or NO_MOVE
// when it cannot be read. Legality is the caller's test.
Move parseSanMove(const char* token, const Position* position);
Move parsePieceMove(const Position* position, const char* token, int pieceType);
Move parsePawnMove(const Position* position, const char* token);
Move parseCastlingMove(const Position* position, const char* token);
