/*
 * Checks a Position against values worked out independently of the code that fills it: bitboards,
 * counts, hash keys and evaluation sums, the castling rights and en-passant squares kept from a
 * FEN, some lookup tables, and attack and distance queries. Positions come from FEN text through
 * positionFrom, and the tests then read their fields. The recount helper takes the board, side to
 * move, castling rights and en-passant square as given and derives the rest from them, so a wrong
 * input field needs one of the other tests to show it.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <string>

#include "core/fen.h"
#include "core/position.h"
#include "data/zobristkeys.h"
#include "tests/testdata.h"

namespace {

// Everything a position derives from its board, recounted square by square
// with nothing but the definitions.
void expectDerivedFieldsMatchTheBoard(const Position& p, const std::string& fen) {
  Bitboard all = 0, byColor[2] = {}, byCode[16] = {};
  int pieces[2] = {}, pawns[2] = {}, count[16] = {}, phase = 0, balance = 0;
  std::uint64_t key = 0, pawnKey = 0;
  for (int square = 0; square < 64; square++) {
    const int code = p.board[square];
    if (code == NO_PIECE) continue;
    const Bitboard bit = 1ULL << square;
    all |= bit;
    // Bit 0 of a piece code is the colour, 0 for White and 1 for Black, and the bits of 14 are the
    // type, so the two halves of a code can be used separately.
    byColor[code & 1] |= bit;
    byCode[code] |= bit;
    pieces[code & 1]++;
    count[code]++;
    if ((code & 14) == PAWN) {
      pawns[code & 1]++;
      pawnKey ^= zobristKeys[code][square];
    }
    if ((code & 14) == KING) {
      EXPECT_EQ(p.kingSquare[code & 1], square) << fen;
    }
    // Indexed by piece code, so the two colours of a type share a weight. The start position adds
    // up to 24, the phase at which the endgame weight reaches 0.
    const int weights[16] = {0, 0, 0, 0, 0, 0, 2, 2, 1, 1, 1, 1, 0, 0, 4, 4};
    phase += weights[code];
    balance += (code & 1) == WHITE ? pieceSquareTable[code][square] : -pieceSquareTable[code][square];
    key ^= zobristKeys[code][square];
  }
  // Complementing first or last gives the same key, because ~a ^ b equals ~(a ^ b).
  if (p.activeColor == BLACK) key = ~key;
  // The castling key goes in even when the rights are 0, while the en-passant key is left out when
  // there is no square.
  key ^= zobristKeys[0][p.castlingRights];
  if (p.enPassantSquare != NO_SQUARE) key ^= zobristKeys[0][p.enPassantSquare];

  std::uint32_t signature = 0;
  const int counterOrder[8] = {WHITE_QUEEN, WHITE_ROOK, WHITE_KNIGHT, WHITE_BISHOP,
                               BLACK_QUEEN, BLACK_ROOK, BLACK_KNIGHT, BLACK_BISHOP};
  // Four bits per counter, with the white queens lowest. One queen and two each of rooks, knights
  // and bishops give 0x2221 for a side, hence 0x22212221 at the start.
  for (int i = 0; i < 8; i++) signature |= static_cast<std::uint32_t>(count[counterOrder[i]]) << (4 * i);

  EXPECT_EQ(p.allPieces, all) << fen;
  for (int color = WHITE; color <= BLACK; color++) {
    EXPECT_EQ(p.piecesOfColor[color], byColor[color]) << fen;
    EXPECT_EQ(p.numberOfPieces[color], pieces[color]) << fen;
    EXPECT_EQ(p.numberOfPawns[color], pawns[color]) << fen;
  }
  // Codes that stand for no piece are compared too, and their bitboards must be empty.
  for (int code = 0; code < 16; code++) EXPECT_EQ(p.piecesOfType[code], byCode[code]) << fen;
  EXPECT_EQ(p.materialSignature, signature) << fen;
  EXPECT_EQ(p.phase, phase) << fen;
  // Adding 12, half the divisor, rounds to nearest: phase 23 gives (256 + 12) / 24 = 11, where
  // plain division would give 10. Promotions can lift the phase above 24, so the weight is held at
  // 0 there.
  EXPECT_EQ(p.endgameWeight, phase >= 24 ? 0 : ((24 - phase) * 256 + 12) / 24) << fen;
  EXPECT_EQ(p.pieceSquareBalance, balance) << fen;
  EXPECT_EQ(p.hashValue, key) << fen;
  EXPECT_EQ(p.pawnHashValue, pawnKey) << fen;
}

TEST(Position, DerivedFieldsMatchABruteForceRecount) {
  auto fens = readTestFens("positions.epd");
  // A short or unread file would otherwise let the loop below pass with little or nothing checked.
  ASSERT_EQ(fens.size(), 3000u);
  for (const auto& fen : readTestFens("perft.epd")) fens.push_back(fen);
  for (const auto& fen : fens) expectDerivedFieldsMatchTheBoard(positionFrom(fen.c_str()), fen);
}

TEST(Position, StartPosition) {
  const Position p = positionFrom(START_FEN);
  EXPECT_EQ(p.numberOfPieces[WHITE], 16);
  EXPECT_EQ(p.numberOfPieces[BLACK], 16);
  EXPECT_EQ(p.numberOfPawns[WHITE], 8);
  EXPECT_EQ(p.numberOfPawns[BLACK], 8);
  EXPECT_EQ(p.materialSignature, 0x22212221u);
  EXPECT_EQ(p.phase, 24);
  EXPECT_EQ(p.endgameWeight, 0);
  EXPECT_EQ(p.pieceSquareBalance, 0);
  EXPECT_EQ(getPieceCount(&p, BLACK_ROOK), 2);
  // The king on e1 and the pawns are not officers, so seven squares remain.
  EXPECT_EQ(getOfficers(&p, WHITE), squareBit[A1] | squareBit[B1] | squareBit[C1] | squareBit[D1] |
                                        squareBit[F1] | squareBit[G1] | squareBit[H1]);
  EXPECT_EQ(getDistanceToPiece(&p, E4, BLACK_PAWN), 3);
  EXPECT_EQ(getTaxicabDistanceToPiece(&p, E4, BLACK_PAWN), 3);
  // From e4 to d1 is one file and three ranks, and the larger of the two counts.
  EXPECT_EQ(getDistanceToPiece(&p, E4, WHITE_QUEEN), 3);
}

// Opening-book files hold these keys: the stored table must never change.
TEST(Position, StartPositionKeyIsPinned) {
  const Position p = positionFrom(START_FEN);
  EXPECT_EQ(p.hashValue, 0xa907bda42d336a67ULL) << "0x" << std::hex << p.hashValue;
}

TEST(Position, KeysOfBothSidesToMoveAreComplements) {
  auto fens = readTestFens("perft.epd");
  for (const auto& fen : readTestFens("positions.epd")) fens.push_back(fen);
  int compared = 0;
  for (const auto& fen : fens) {
    Position white = positionFrom(fen.c_str());
    if (white.enPassantSquare != NO_SQUARE) continue;  // the en-passant square belongs to one side
    Position black = white;
    black.activeColor = 1 - white.activeColor;
    rebuildPositionData(&black);
    // The side to move enters the key as a complement, whereas the pawn key ignores it.
    EXPECT_EQ(black.hashValue, ~white.hashValue) << fen;
    EXPECT_EQ(black.pawnHashValue, white.pawnHashValue) << fen;
    compared++;
  }
  // Keeps the en-passant skip above from quietly emptying the test.
  EXPECT_GT(compared, 2800);
}

// The rights in a FEN are requests: a right stays if its king and rook are at home, so a rook on
// b8 costs Black the queen's side alone. An en-passant square can stay without an enemy pawn able
// to capture there, as the first e3 row shows.
TEST(Position, DropsCastlingRightsAndEnPassantSquaresThatCannotStand) {
  const struct {
    const char* fen;
    int castlingRights;
    int enPassantSquare;
  } cases[] = {
      {"8/8/8/8/8/8/8/K6k w KQkq e6 0 1", 0, NO_SQUARE},
      {"8/8/1R5p/q5pk/PR3pP1/7P/8/7K b - g3 0 1", 0, G3},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15, NO_SQUARE},
      {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", WHITE_00 | BLACK_000, NO_SQUARE},
      {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", BLACK_00 | BLACK_000, NO_SQUARE},
      {"1r2k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", WHITE_00 | WHITE_000 | BLACK_00, NO_SQUARE},
      // A white double step e2-e4 behind the en-passant square e3.
      {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", 0, E3},
      // The square itself is occupied, or the start square, or no pawn in front.
      {"4k3/8/8/8/4P3/4N3/8/4K3 b - e3 0 1", 0, NO_SQUARE},
      {"4k3/8/8/8/4P3/8/4N3/4K3 b - e3 0 1", 0, NO_SQUARE},
      {"4k3/8/8/8/8/8/8/4K3 b - e3 0 1", 0, NO_SQUARE},
      // Rank and side must agree.
      {"4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1", 0, NO_SQUARE},
      {"4k3/8/8/4p3/8/8/8/4K3 w - e6 0 1", 0, E6},
      {"4k3/8/8/4p3/8/8/8/4K3 b - e6 0 1", 0, NO_SQUARE},
      {"4k3/4p3/8/4p3/8/8/8/4K3 w - e6 0 1", 0, NO_SQUARE},
  };
  for (const auto& c : cases) {
    const Position p = positionFrom(c.fen);
    EXPECT_EQ(p.castlingRights, c.castlingRights) << c.fen;
    EXPECT_EQ(p.enPassantSquare, c.enPassantSquare) << c.fen;
  }
}

TEST(Position, TablesOfPhaseValueAndMaterial) {
  const int phases[][2] = {{0, 256}, {1, 245}, {12, 128}, {23, 11}, {24, 0}, {88, 0}};
  for (const auto& entry : phases) EXPECT_EQ(endgameWeightOfPhase[entry[0]], entry[1]) << entry[0];
  EXPECT_EQ(positionFrom("4k3/8/8/8/8/8/8/4K3 w - - 0 1").endgameWeight, 256);
  EXPECT_EQ(positionFrom("4k3/8/8/8/8/8/8/4K3 w - - 0 1").phase, 0);

  const int values[][2] = {{WHITE_QUEEN, 1092}, {BLACK_ROOK, 560}, {WHITE_BISHOP, 352},
                           {BLACK_KNIGHT, 352}, {WHITE_PAWN, 112}, {BLACK_KING, 30000}};
  for (const auto& entry : values) EXPECT_EQ(pieceValue[entry[0]], entry[1]) << entry[0];

  // A mask holds the rights that survive when its square is touched. A1 clears bit 2 and H1 clears
  // bit 1, so E1 clears both: 13 & 14 = 12. D4 keeps all four.
  const int masks[][2] = {{A1, 13}, {E1, 12}, {H1, 14}, {A8, 7}, {E8, 3}, {H8, 11}, {D4, 15}};
  for (const auto& entry : masks) EXPECT_EQ(castlingMaskOfSquare[entry[0]], entry[1]) << entry[0];

  // queens, rooks, knights, pawns -> material code without the bishop bits.
  const int codes[][5] = {{0, 0, 0, 0, 0}, {1, 2, 2, 8, 1 + 4 + 64 + 384}, {9, 10, 10, 8, 1 + 6 + 96 + 384},
                          {2, 0, 0, 1, 1 + 128}, {0, 3, 1, 2, 6 + 32 + 256}};
  for (const auto& c : codes) {
    // The index packs four counts of four bits each. The code caps them: ten rooks count as three
    // (6), ten knights as three (96) and eight pawns as three (384).
    EXPECT_EQ(materialCodeTable[(c[3] << 12) | (c[2] << 8) | (c[1] << 4) | c[0]], c[4]);
  }
}

TEST(Position, QueriesOnAPosition) {
  const Position p = positionFrom("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  EXPECT_EQ(getAttackersOfSquare(&p, D5, BLACK, p.allPieces), squareBit[B6] | squareBit[E6] | squareBit[F6]);
  // The queen on f3 is on the same diagonal, but the pawn on e4 blocks it in the given occupancy.
  EXPECT_EQ(getAttackersOfSquare(&p, D5, WHITE, p.allPieces), squareBit[C3] | squareBit[E4]);
  // A rook stands on a1 itself, yet the smallest distance reported is 1.
  EXPECT_EQ(getDistanceToPiece(&p, A1, WHITE_ROOK), 1);
  EXPECT_EQ(getDistanceToPiece(&p, A1, BLACK_QUEEN), 6);
  const Position kings = positionFrom("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  // With no such piece the result is one more than the board allows: 8 against at most 7, and 15
  // against at most 14.
  EXPECT_EQ(getDistanceToPiece(&kings, A1, WHITE_PAWN), 8);
  EXPECT_EQ(getTaxicabDistanceToPiece(&kings, A1, WHITE_PAWN), 15);
  EXPECT_EQ(sideToMoveIsBehind(&kings, -1), 1);
  EXPECT_EQ(sideToMoveIsBehind(&kings, 1), 0);
}

}  // namespace
