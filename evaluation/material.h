// Material configurations and endgame scale factors.
//
// The material of one side is compressed into a 9-bit material code; the
// table indexed by the codes of both sides tells, for each possible side
// ahead, how well that material can win (0 = dead draw .. 16 = unscaled) and
// which special ending applies. At evaluation time getScaleFactor reads the
// entry and, for a special ending, lowers the scale by a rule that looks at
// the kings and pawns.
#pragma once

#include <cstdint>

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"

// --- Material code ------------------------------------------------------------
// bit 0 queen present, bits 1-2 rooks (at most 3), bit 3 a bishop on a light
// square, bit 4 a bishop on a dark square, bits 5-6 knights (at most 3),
// bits 7-8 pawns (at most 3).
constexpr int MATERIAL_QUEEN_BIT = 1;
constexpr int MATERIAL_ROOK_SHIFT = 1;
constexpr int MATERIAL_LIGHT_BISHOP_BIT = 8;
constexpr int MATERIAL_DARK_BISHOP_BIT = 16;
constexpr int MATERIAL_KNIGHT_SHIFT = 5;
constexpr int MATERIAL_PAWN_SHIFT = 7;
constexpr int NUMBER_OF_MATERIAL_CODES = 512;
constexpr int NUMBER_OF_MATERIAL_CONFIGURATIONS = NUMBER_OF_MATERIAL_CODES * NUMBER_OF_MATERIAL_CODES;

// The six fields of a material code.
struct MaterialCodeFields {
  int queen;        // 0 or 1
  int rooks;        // 0..3
  int lightBishop;  // 0 or 1
  int darkBishop;   // 0 or 1
  int knights;      // 0..3
  int pawns;        // 0..3
};

// Endings whose outcome depends on where the kings and pawns stand; named
// for the stronger side's material.
enum SpecialScaleType : std::int32_t {
  NO_SPECIAL_SCALE = 0,
  SCALE_PAWNS_ONLY = 1,               // pawns and no pieces
  SCALE_TWO_KNIGHTS = 2,              // two knights against pawns
  SCALE_BISHOP_AND_PAWNS = 3,         // bishops of one square colour and pawns
  SCALE_ROOK_PAWN_VERSUS_BISHOP = 4,  // rook and pawn against a side with a bishop
  SCALE_ROOK_PAWN = 5,                // rook and pawn against a rook
  SCALE_ROOK_TWO_PAWNS = 6,           // rook and two pawns against a rook
  SCALE_QUEEN_PAWN = 7,               // queen and pawn against a queen
  SCALE_QUEEN_TWO_PAWNS = 8           // queen and two pawns against a queen
};

// One entry of the table: [0] for White as the side ahead, [1] for Black.
struct MaterialConfiguration {
  std::uint8_t scale[2];
  std::int32_t specialScaleType[2];
};

// Indexed by White's code + 512 * Black's code; written once at start-up by
// buildMaterialConfigurationTable, read without locks afterwards.
extern MaterialConfiguration materialConfigurationTable[NUMBER_OF_MATERIAL_CONFIGURATIONS];

// The material code of a colour in the position.
inline int materialCode(const Position* position, int color) {
  const int counters = static_cast<int>((position->materialSignature >> (16 * color)) & 0xfff);
  const Bitboard bishops = position->piecesOfType[BISHOP + color];
  return materialCodeTable[(position->numberOfPawns[color] << 12) | counters] +
         ((bishops & lightSquares) != 0 ? MATERIAL_LIGHT_BISHOP_BIT : 0) +
         ((bishops & darkSquares) != 0 ? MATERIAL_DARK_BISHOP_BIT : 0);
}

inline int getMaterialConfigurationIndex(const Position* position) {
  return materialCode(position, WHITE) + NUMBER_OF_MATERIAL_CODES * materialCode(position, BLACK);
}

MaterialCodeFields unpackMaterialCode(int code);

// Fills the entries of every pair of codes reachable from the two codes by
// the fields that the level and the levels after it enumerate; (0, 0, 0)
// fills the whole table.
void buildMaterialConfigurationTable(int whiteCode, int blackCode, int level);

// 1 when the strong material can force a win against the weak one. Without
// cancelling, *specialScaleType (when given) receives the special ending or
// 0; with cancelling, the test runs on the material left after
// cancelEqualMaterial and no type is written.
int materialCanWin(int strongCode, int weakCode, std::int32_t* specialScaleType, int cancel);

// Removes the material both sides hold in equal measure (never pawns).
void cancelEqualMaterial(int& strongCode, int& weakCode);

// Scale (0..16) of a strong side with pawns.
int getPawnMaterialScale(int strongCode, int weakCode);

// Scale (0..16) of a pawnless strong side, judged on the material left after
// cancelling.
int getScaleAfterCancelling(int strongCode, int weakCode);

// Scale (0..16) of the endgame half for the side that the packed value says
// is ahead: Black when its endgame part is negative, or when that part is 0
// and the opening part is negative; White otherwise. A plain value in the
// 16-bit range reads as its own sign.
int getScaleFactor(const Position* position, std::int32_t value);

int getSpecialScale(const Position* position, int specialScaleType, int strongColor);

// The rules of the special endings, for the stronger colour.
int scalePawnsOnly(const Position* position, int strongColor);
int scaleTwoKnights(const Position* position, int strongColor);
int scaleBishopAndPawns(const Position* position, int strongColor);
int scaleRookPawn(const Position* position, int strongColor);
int scaleRookTwoPawns(const Position* position, int strongColor);
int scaleQueenPawn(const Position* position, int strongColor);
int scaleQueenTwoPawns(const Position* position, int strongColor);

// 1 when the king stands on the pawn's file or a neighbouring file, on the
// pawn's rank or nearer to its promotion rank.
int kingStopsPawn(int kingSquare, int pawnSquare, int pawnColor);

// 1 when each side has exactly one bishop and the two stand on squares of
// different colours.
int hasOppositeColoredBishops(const Position* position);

// The colour's pawns that count for a bishop ending: rook-file pawns whose
// promotion corner the bishops do not cover drop out when the defending king
// is at that corner and no own pawn stands on the file beside it.
Bitboard getCountingPawns(const Position* position, int color);
