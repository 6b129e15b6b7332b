// Small queries on a position and its evaluation info that several
// evaluation terms share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/position.h"
#include "core/types.h"
#include "evaluation/evaluationinfo.h"

// 0 for an empty set, else the highest file of the set minus the lowest one.
int getFileSpan(Bitboard set);

// The file span of the colour's pawns together with the enemy king's square.
int getPawnFileSpan(const Position* position, int color);

// The file span of the colour's passed pawns together with the enemy king's
// square.
int getPassedPawnFileSpan(const Position* position, const EvaluationInfo* info, int color);

// The colour's pawns that no own pawn defends and whose square one rank
// ahead holds an own pawn, an enemy piece of any kind, or is attacked by an
// enemy pawn.
Bitboard getBlockedUndefendedPawns(const Position* position, const EvaluationInfo* info, int color);

// The king distance of the squares when other lies on a rank behind square
// (from the colour's view), else their file distance.
int getTrailingDistance(int square, int color, int other);

// The square one rank ahead of square (from the colour's view) holds an
// enemy pawn, and no enemy pawn can ever attack square.
bool isSafeBlockadeSquare(const Position* position, const EvaluationInfo* info, int square, int color);

// The first bishop of the colour (or queen, unless bishopsOnly) that attacks
// square from its far side as seen from viewer. Its code when anyPiece is set
// or when it is a bishop and a queen stands on viewer, else 0.
int getBishopXrayPiece(const Position* position, int color, int square, int viewer, bool anyPiece,
                       bool bishopsOnly);

// The same along ranks and files: a rook (or queen, unless rooksOnly) behind
// square; its code when anyPiece is set or when it is a rook and a queen
// stands on viewer, else 0.
int getRookXrayPiece(const Position* position, int color, int square, int viewer, bool anyPiece, bool rooksOnly);

// A zeroed heap block for a per-thread cache table (nullptr when the heap
// refuses it), released with std::free. A block of 2 MB or more starts on a
// 2 MB boundary and asks for large pages: the tables are probed at random,
// and with small pages nearly every probe would also miss the address
// translation cache.
void* allocateZeroedTableBlock(std::size_t bytes);
