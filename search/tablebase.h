// Endgame tablebases as the search sees them: setting up the table files
// from a list of directories, the page cache, and the probe that turns a
// position into the access layer's table, side, piece lists and en-passant
// square and its answer into a mate-distance score.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/position.h"
#include "core/types.h"

// 1 once tablebases were found and a cache was set up; read by the search
// threads without a lock. Only a set-up changes it.
extern std::atomic<std::uint8_t> tablebasesAvailable;
// Guards the access layer, which is not safe for concurrent use.
extern std::atomic_flag tablebaseLock;
// The block handed to the access layer as its cache (null when none).
extern void* tablebaseCache;

constexpr int TABLEBASE_NO_VALUE = 0x8000;
constexpr std::uint32_t TABLEBASE_DEFAULT_CACHE_MEGABYTES = 4;

// Start-up step: the lock, and the tables of the "-e" directory list when
// the command line named one. Returns 0, or -1 when that set-up failed.
int initializeTablebase();

// Registers the tables found in the directories of the list (separated by
// ',', ':' or ';') and gives them a cache of 4 MB. Returns 0, or -1 (logged,
// probing off) when no table was found or the cache could not be set. Not
// while a search runs.
int setTablebasePath(const char* pathList);

// Replaces the cache with a block of that many megabytes. Returns 0; -1 when
// the block cannot be allocated (the old one stays); -2 when the access
// layer refuses it (0 MB): no cache then. Not while a search runs.
int setTablebaseCacheSize(std::uint32_t megabytes);

// The value of the position from the side to move's view, counted from this
// position: a win in n moves 30001 - 2n, a loss in n moves 2n - 30000, a draw
// 0; TABLEBASE_NO_VALUE when the tables do not know it. Positions of at most
// five men; allocates nothing.
int probeTablebase(const Position* position);

// -2d - 30000 for d <= 0 (mated in -d moves), 30001 - 2d for d > 0 (mates in
// d moves).
int mateDistanceToValue(int distance);

// A value of the access layer turned into a score as above.
int convertTablebaseValue(int value);

// The squares of the set from the highest down, and their number.
void getSquareList(Bitboard set, std::int32_t* count, std::int32_t* list);

// What a probe hands to the access layer.
struct TablebaseProbe {
  std::int32_t counts[10];      // White's pawns, knights, bishops, rooks, queens, then Black's
  std::int32_t lists[2][16];    // per colour: 0-2 pawns, 3-5 knights, 6-8 bishops, 9-11 rooks, 12-14 queens, 15 king
  std::int32_t table;           // the table number (positive), 0 when none
  std::int32_t side;            // the table's side to move
  std::int32_t firstColor;      // the colour whose list goes first
  std::int32_t invert;          // 1 when Black's men are the table's first side
  std::int32_t epSquare;        // the en-passant square, or 127 when no pawn of the side to move can use it
};

// Fills the probe for the position; returns its table number, 0 when the
// tables hold no such material (then only counts and lists are filled).
int prepareTablebaseProbe(const Position* position, TablebaseProbe* probe);
