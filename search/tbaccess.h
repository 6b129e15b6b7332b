// Access to the engine's own endgame table files: finding them in a list of
// directories, the catalogue of materials they may hold, the index of a
// position within a table, and the value read through a page cache.
//
// The catalogue holds every material of three to five men (two kings and up
// to three pawns, knights, bishops, rooks or queens). A table is numbered
// from 1 and lists its "first side" (the one with the larger material: queen
// 9, rook 5, bishop and knight 3, pawn 1, ties broken by queens, rooks,
// bishops, knights, pawns) before its "second side". The first side plays
// up the board, as White does.
//
// A file holds one table for one side to move (side 0: the first side):
//   bytes 0-31   header: the signature "OMBRTB01", the table's name (such as
//                "kqk" or "kbnkp": each side's king, then its queens, rooks,
//                bishops, knights and pawns) NUL-padded to 16 bytes, the side
//                letter 'w' (first side to move) or 'b', then seven 0 bytes;
//   then         one little-endian signed 16-bit value per index: 0 draw,
//                0x7fff no value (positions that cannot arise), v > 0 the
//                side to move mates in 32767 - v moves, v < 0 it is mated in
//                v + 32766 moves (-32766: mated now).
// Its name is the table's name, '_', the side letter and ".otb" (kqk_w.otb).
// Files without that header, or of another size, are not registered.
//
// The index of a position counts the men in this order: the first side's
// pawns, knights, bishops, rooks, queens and king, then the second side's in
// the same order; men of one kind stand from the highest square down. With
// s_0 ... s_(k-1) their squares in that order the index is
// s_0 * 64^(k-1) + ... + s_(k-1). When a pawn can be taken en passant, that
// pawn counts as standing on the first-rank square of its file (a square no
// pawn can stand on).
//
// None of this is safe for concurrent use: the tablebase adapter calls it
// under its spin lock. Reads allocate nothing; a failing read is logged and
// answers "no value".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TABLEBASE_ACCESS_NO_VALUE = 0x7fff;
constexpr int TABLEBASE_NO_EN_PASSANT = 127;
constexpr int MAX_TABLEBASE_MEN = 5;
constexpr int TABLEBASE_HEADER_SIZE = 32;
constexpr std::uint64_t MIN_TABLEBASE_CACHE_SIZE = 56;
// Longest mate distance (in moves) a file may hold; larger ones are damage.
constexpr int MAX_TABLEBASE_MATE_DISTANCE = 1000;

// --- The operations of the tablebase adapter --------------------------------

// Registers the table files found in the directories of the list (split at
// ',', ':' and ';'), dropping every earlier registration and closing the
// files held open. Returns the largest number of men of the tables found, or
// 0 when there are none.
int initializeTablebaseAccess(const char* pathList);

// Closes the files held open and drops the previous cache, then takes the
// block (of size bytes) as the page cache. A block under
// MIN_TABLEBASE_CACHE_SIZE bytes is refused: returns 0 and reads go straight
// to the files. Returns 1 once the block is taken. The caller owns the block
// and must not free it while it is in use.
int setTablebaseAccessCache(void* block, std::uint64_t size);

// Closes every file held open (they are opened again when read).
void closeTablebaseFiles();

// counts: White's pawns, knights, bishops, rooks, queens, then Black's. The
// table number with White's men as the first side, the negated number when
// Black's men are the first side (White's first for equal material), 0 when
// the catalogue has no such material. Does not look at the files.
int findTablebase(const int* counts);

// 1 when the file of the table for that side to move is registered.
int isTablebaseRegistered(int table, int side);

// The index of a position within the table: side is the table's side to
// move, the lists are the piece lists of the first and the second side (slots
// 0-2 pawns, 3-5 knights, 6-8 bishops, 9-11 rooks, 12-14 queens, 15 the
// king), epSquare the en-passant square or TABLEBASE_NO_EN_PASSANT, invert 1
// when the first side is Black (every square is then mirrored to the other
// side of the board). Slots beyond the table's counts are not read.
std::uint64_t getTablebaseIndex(int table, int side, const std::int32_t* firstList, const std::int32_t* secondList,
                                int epSquare, int invert);

// The value stored for the index, or TABLEBASE_ACCESS_NO_VALUE when the file
// is not registered, cannot be read, or holds no value there.
int getTablebaseValue(int table, int side, std::uint64_t index);

// --- The catalogue and the file format ----------------------------------------

// Index into TablebaseMaterial::count of each kind.
enum TablebaseKind : int {
  TB_PAWNS = 0,
  TB_KNIGHTS = 1,
  TB_BISHOPS = 2,
  TB_ROOKS = 3,
  TB_QUEENS = 4,
};

struct TablebaseMaterial {
  std::int32_t count[2][5];  // [first side, second side][kind]
  std::int32_t men;          // kings included
  std::uint64_t entryCount;  // 64^men
  char name[16];
};

int getNumberOfTablebases();
// The material of a table (1 to getNumberOfTablebases()), or null.
const TablebaseMaterial* getTablebaseMaterial(int table);
// The table of that name ("kqk"), or 0.
int findTablebaseByName(const char* name);

// "kqk_w.otb" into the buffer; returns 0, or -1 when the table or side is
// unknown or the buffer is too small.
int getTablebaseFileName(int table, int side, char* buffer, std::size_t size);
// The header of the table's file for the side.
void getTablebaseHeader(int table, int side, unsigned char header[TABLEBASE_HEADER_SIZE]);
