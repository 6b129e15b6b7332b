// The evaluation's start-up tables: board masks, per-square pawn masks, the
// mating tables, square weights, the attack and x-ray bonus tables and the
// endgame scale masks. All are filled once by initializeEvaluation and only
// read afterwards, by every search thread, without locks.
#pragma once

#include <cstdint>

#include "core/types.h"

// --- Board masks -------------------------------------------------------------
extern Bitboard centreFiles;       // files d and e
extern Bitboard upperHalf;         // ranks 5 to 8
extern Bitboard lowerHalf;         // ranks 1 to 4
extern Bitboard castleArea[2];     // the corners a castled king and its rooks live in
extern Bitboard frontHoleArea[2];  // where the holes in front of a colour's pawns count
extern Bitboard spaceArea[2];      // files c to f of a colour's ranks 2 to 4
// [0] squares of a defending pawn that keep two knights winning against White's
// knights, [1] the same against Black's; [2] files a, b, g, h; [3] to [6] file
// pairs written as first-rank squares: a+c, f+h, a+b, g+h.
extern Bitboard scaleMasks[7];

// --- Per-square pawn masks, [colour][square]; "ahead" is the colour's forward
// direction -------------------------------------------------------------------
extern Bitboard frontFile[2][64];           // strictly ahead on the own file
extern Bitboard frontAdjacentFiles[2][64];  // strictly ahead on the neighbour files
extern Bitboard rearAdjacentFiles[2][64];   // neighbour files, own rank or behind
extern Bitboard frontSpanWide[2][64];       // own and neighbour files, own rank or ahead
extern Bitboard pawnSquareZone[2][64];      // the "square" a king must stand in to catch the pawn

extern Bitboard adjacentFiles[64];  // the whole files beside the square's file
extern Bitboard sideSquares[64];    // left and right neighbours on the rank
extern Bitboard rookTrapPath[64];   // squares between a corner rook and file c or f

// --- Per-square values ---------------------------------------------------------
extern std::int32_t centreDistance[64];  // king distance to the nearest of d4, e4, d5, e5
extern std::int32_t matingCornerDark[64];
extern std::int32_t matingCornerLight[64];
extern std::int32_t matingEdge[64];
extern std::int32_t pawnSquareWeight[64];
extern std::int32_t kingSquareDanger[64];  // from White's view

// --- Packed bonuses by [attacker code][target code] ------------------------------
extern std::int32_t attackBonus[16][16];
extern std::int32_t xrayBonus[16][16];

// Fills every table above, the piece-square table of the board core and the
// tables of the evaluation's other builders (once; later calls do nothing).
// Returns 0.
int initializeEvaluation();

// Fills pieceSquareTable (material plus placement) from the piece-value
// options; the whole table is cleared first, so rebuilding gives the same one.
void buildPieceSquareTables();

// Copies an 8 x 8 table whose rows run from rank 8 down to rank 1 into square
// order (row i becomes rank 8 - i).
void copyFlippedTable(const std::int32_t source[64], std::int32_t destination[64]);

// The set mirrored vertically: rank r becomes rank 7 - r, files stay.
Bitboard flipSquareSet(Bitboard set);
