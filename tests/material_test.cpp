#include "evaluation/material.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/position.h"
#include "core/types.h"
#include "tests/testdata.h"
#include "tests/transforms.h"

namespace {

// The start-up sequence builds the table; building it here as well keeps
// these tests independent of where that call sits.
void ensureMaterialTable() {
  static bool built = false;
  if (!built) {
    buildMaterialConfigurationTable(0, 0, 0);
    built = true;
  }
}

const MaterialConfiguration& entryOf(int whiteCode, int blackCode) {
  ensureMaterialTable();
  return materialConfigurationTable[whiteCode + NUMBER_OF_MATERIAL_CODES * blackCode];
}

// Deterministic endgame positions: both kings (not touching) and, for each
// side, one of a list of small armies; pawns stand on ranks 2 to 7.
std::vector<Position> generateEndgames(int count) {
  static const char* const armies[] = {"",    "P",   "PP",  "PPP", "N",   "NN",  "NP",  "NNP",
                                       "B",   "BP",  "BPP", "BB",  "BBP", "BN",  "BNP", "R",
                                       "RP",  "RPP", "RB",  "RN",  "RBP", "RR",  "Q",   "QP",
                                       "QPP", "QR",  "QB",  "QN",  "RBN", "BBN", "NNN", "PPPP"};
  constexpr int armyCount = static_cast<int>(sizeof(armies) / sizeof(armies[0]));
  std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
  const auto next = [&seed](int bound) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(bound));
  };
  std::vector<Position> positions;
  while (static_cast<int>(positions.size()) < count) {
    Position position{};
    clearPosition(&position);
    const int whiteKing = next(64);
    int blackKing = next(64);
    while (distance[whiteKing][blackKing] <= 1) blackKing = next(64);
    position.board[whiteKing] = WHITE_KING;
    position.board[blackKing] = BLACK_KING;
    for (int color = WHITE; color <= BLACK; color++) {
      for (const char* letter = armies[next(armyCount)]; *letter != '\0'; letter++) {
        const int code = fenPieceOfChar[static_cast<unsigned char>(*letter)] + color;
        int square = next(64);
        while (position.board[square] != NO_PIECE ||
               (pieceType(code) == PAWN && (rank(square) == 0 || rank(square) == 7))) {
          square = next(64);
        }
        position.board[square] = code;
      }
    }
    position.activeColor = next(2);
    rebuildPositionData(&position);
    positions.push_back(position);
  }
  return positions;
}

int specialTypeOf(const Position& position, int strongColor) {
  ensureMaterialTable();
  return materialConfigurationTable[getMaterialConfigurationIndex(&position)].specialScaleType[strongColor];
}

constexpr int WIN = 100;  // White ahead as a plain value; -WIN: Black ahead

// Material codes written field by field.
constexpr int Q = MATERIAL_QUEEN_BIT;
constexpr int R = 1 << MATERIAL_ROOK_SHIFT;
constexpr int LB = MATERIAL_LIGHT_BISHOP_BIT;
constexpr int DB = MATERIAL_DARK_BISHOP_BIT;
constexpr int N = 1 << MATERIAL_KNIGHT_SHIFT;
constexpr int P = 1 << MATERIAL_PAWN_SHIFT;

}  // namespace

// --- Codes ----------------------------------------------------------------------

TEST(MaterialCode, CodesOfPositions) {
  const struct {
    const char* fen;
    int white;
    int black;
  } cases[] = {
      // Bishops c1 (dark) and f1 (light), c8 (light) and f8 (dark); eight
      // pawns are stored as three.
      {START_FEN, Q + 2 * R + LB + DB + 2 * N + 3 * P, Q + 2 * R + LB + DB + 2 * N + 3 * P},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0},
      // Two light bishops (one promoted) set one bit; four rooks are three.
      {"4k3/8/8/8/8/8/8/RRRRKB1B w - - 0 1", 3 * R + LB, 0},
      {"2b1kb2/8/8/8/8/8/8/4K3 w - - 0 1", 0, LB + DB},
      {"qq2k3/nnnn4/8/8/8/8/1PP5/4K3 w - - 0 1", 2 * P, Q + 3 * N},
  };
  for (const auto& c : cases) {
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(materialCode(&position, WHITE), c.white) << c.fen;
    EXPECT_EQ(materialCode(&position, BLACK), c.black) << c.fen;
    EXPECT_EQ(getMaterialConfigurationIndex(&position), c.white + 512 * c.black) << c.fen;
  }
}

TEST(MaterialCode, UnpackGivesEveryField) {
  for (int code = 0; code < NUMBER_OF_MATERIAL_CODES; code++) {
    const MaterialCodeFields m = unpackMaterialCode(code);
    EXPECT_EQ(m.queen, code & 1);
    EXPECT_EQ(m.rooks, (code >> 1) & 3);
    EXPECT_EQ(m.lightBishop, (code >> 3) & 1);
    EXPECT_EQ(m.darkBishop, (code >> 4) & 1);
    EXPECT_EQ(m.knights, (code >> 5) & 3);
    EXPECT_EQ(m.pawns, (code >> 7) & 3);
  }
}

// --- Cancelling and winning material ------------------------------------------------

TEST(MaterialCancel, EqualMaterialGoesAndPawnsStay) {
  const struct {
    int strong, weak, strongAfter, weakAfter;
  } cases[] = {
      {Q + 2 * R + 2 * P, Q + R + P, R + 2 * P, P},
      {LB, DB, 0, 0},           // opposite bishops trade
      {LB + DB, LB, DB, 0},     // same colour first
      {LB, N, 0, 0},            // a lone bishop for a knight
      {DB + P, N + 2 * P, P, 2 * P},
      {LB + DB, N, LB + DB, N}, // a bishop pair keeps both bishops
      {N, LB, 0, 0},            // a knight for a lone bishop
      {N, LB + DB, N, LB + DB},
      {2 * N, N + DB, 0, 0},    // knight for knight, then knight for bishop
      {3 * R + 3 * N, R + N, 2 * R + 2 * N, 0},
  };
  for (const auto& c : cases) {
    int strong = c.strong;
    int weak = c.weak;
    cancelEqualMaterial(strong, weak);
    EXPECT_EQ(strong, c.strongAfter) << c.strong << " against " << c.weak;
    EXPECT_EQ(weak, c.weakAfter) << c.strong << " against " << c.weak;
  }
}

TEST(MaterialCanWin, WinningMaterialAndSpecialTypes) {
  const struct {
    int strong, weak, cancel, canWin, type;
  } cases[] = {
      {0, Q, 0, 0, NO_SPECIAL_SCALE},
      {N, 0, 0, 0, NO_SPECIAL_SCALE},
      {2 * N, 0, 0, 0, NO_SPECIAL_SCALE},
      {2 * N, P, 0, 1, SCALE_TWO_KNIGHTS},
      {2 * N, P + N, 0, 0, NO_SPECIAL_SCALE},  // the defender has a piece
      {3 * N, 0, 0, 1, NO_SPECIAL_SCALE},
      {LB, 0, 0, 0, NO_SPECIAL_SCALE},
      {LB + DB, 0, 0, 1, NO_SPECIAL_SCALE},
      {DB + N, 0, 0, 1, NO_SPECIAL_SCALE},
      {P, Q, 0, 1, SCALE_PAWNS_ONLY},
      {DB + 3 * P, R, 0, 1, SCALE_BISHOP_AND_PAWNS},
      {LB + DB + P, 0, 0, 1, NO_SPECIAL_SCALE},
      {R + P, R + LB, 0, 1, SCALE_ROOK_PAWN_VERSUS_BISHOP},
      {R + P, DB, 0, 1, SCALE_ROOK_PAWN_VERSUS_BISHOP},
      {R + P, R + N, 0, 1, SCALE_ROOK_PAWN},
      {R + P, N, 0, 1, NO_SPECIAL_SCALE},
      {R + 2 * P, R, 0, 1, SCALE_ROOK_TWO_PAWNS},
      {R + 3 * P, R, 0, 1, NO_SPECIAL_SCALE},
      {Q + P, Q, 0, 1, SCALE_QUEEN_PAWN},
      {Q + 2 * P, Q + R, 0, 1, SCALE_QUEEN_TWO_PAWNS},
      {Q + P, R, 0, 1, NO_SPECIAL_SCALE},
      {R + LB, R, 0, 1, NO_SPECIAL_SCALE},
      {R + LB, R, 1, 0, NO_SPECIAL_SCALE},  // a bishop is left
      {Q, Q, 1, 0, NO_SPECIAL_SCALE},
      {R + N + P, R + DB, 1, 1, NO_SPECIAL_SCALE},
  };
  for (const auto& c : cases) {
    std::int32_t type = -1;
    EXPECT_EQ(materialCanWin(c.strong, c.weak, &type, c.cancel), c.canWin) << c.strong << " against " << c.weak;
    if (c.cancel == 0) {
      EXPECT_EQ(type, c.type) << c.strong << " against " << c.weak;
    } else {
      EXPECT_EQ(type, -1) << "the cancelled test writes no type";
    }
  }
  EXPECT_EQ(materialCanWin(P, 0, nullptr, 0), 1);
}

// --- Table entries ------------------------------------------------------------------

TEST(MaterialTable, EntriesComputedByHand) {
  const struct {
    int white, black;
    int whiteScale, blackScale;
    int whiteType, blackType;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},
      {2 * N, 0, 0, 0, 0, 0},
      // Two knights against a pawn; the pawn against two knights.
      {2 * N, P, 16, 4, SCALE_TWO_KNIGHTS, SCALE_PAWNS_ONLY},
      {P, LB, 0, 0, SCALE_PAWNS_ONLY, 0},
      {P, 0, 16, 0, SCALE_PAWNS_ONLY, 0},
      {2 * P, 0, 8, 0, SCALE_PAWNS_ONLY, 0},
      {2 * P, R + DB, 2, 16, SCALE_PAWNS_ONLY, 0},
      {R, LB, 2, 0, 0, 0},
      {R, N, 2, 0, 0, 0},
      {R, DB + N, 1, 2, 0, 0},
      {R + LB, R, 1, 1, 0, 0},
      {Q, Q, 1, 1, 0, 0},
      {Q, 2 * R, 1, 8, 0, 0},
      {Q, 2 * N, 1, 0, 0, 0},
      {Q, R, 16, 1, 0, 0},
      {Q + P, R + N, 12, 1, 0, 0},
      {Q + P, 2 * R, 1, 8, 0, 0},
      {2 * R + P, Q, 2, 1, 0, 0},
      {LB + DB, R, 1, 1, 0, 0},
      {LB + DB, N, 8, 0, 0, 0},
      {LB + DB, 0, 16, 0, 0, 0},
      {LB + DB + 2 * N, R, 12, 1, 0, 0},
      {R + P, R + LB, 2, 1, SCALE_ROOK_PAWN_VERSUS_BISHOP, 0},
      {R + P, R, 16, 1, SCALE_ROOK_PAWN, 0},
      {R + 2 * P, R, 16, 1, SCALE_ROOK_TWO_PAWNS, 0},
      {Q + P, Q, 16, 1, SCALE_QUEEN_PAWN, 0},
      {Q + P, Q + R, 1, 16, SCALE_QUEEN_PAWN, 0},  // queen and pawn against queen and rook
      {LB + P, DB, 0, 0, SCALE_BISHOP_AND_PAWNS, 0},
      {LB + 2 * P, DB, 8, 0, SCALE_BISHOP_AND_PAWNS, 0},
      // Rook and bishop against rook and bishop of the other colour: with one
      // pawn the defender gives the bishop for it, with two pawns 12.
      {R + LB + P, R + DB, 2, 1, 0, 0},
      {R + LB + 2 * P, R + DB, 12, 1, 0, 0},
      {R + P, LB + N, 16, 2, SCALE_ROOK_PAWN_VERSUS_BISHOP, 0},
      // Sacrificing a bishop or a knight for the last pawn holds.
      {N + P, LB, 2, 0, 0, 0},
      {DB + P, N, 4, 0, SCALE_BISHOP_AND_PAWNS, 0},
      {Q + R + LB + DB, 0, 16, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const MaterialConfiguration& entry = entryOf(c.white, c.black);
    EXPECT_EQ(entry.scale[WHITE], c.whiteScale) << c.white << " against " << c.black;
    EXPECT_EQ(entry.scale[BLACK], c.blackScale) << c.white << " against " << c.black;
    EXPECT_EQ(entry.specialScaleType[WHITE], c.whiteType) << c.white << " against " << c.black;
    EXPECT_EQ(entry.specialScaleType[BLACK], c.blackType) << c.white << " against " << c.black;
  }
}

// Exchanging the two sides and the square colours of all bishops (what a
// mirrored board does) gives the same entry with the sides exchanged.
TEST(MaterialTable, SymmetricUnderColourExchange) {
  ensureMaterialTable();
  const auto swapBishops = [](int code) {
    return (code & ~(LB | DB)) | ((code & LB) != 0 ? DB : 0) | ((code & DB) != 0 ? LB : 0);
  };
  for (int white = 0; white < NUMBER_OF_MATERIAL_CODES; white++) {
    for (int black = 0; black < NUMBER_OF_MATERIAL_CODES; black++) {
      const MaterialConfiguration& entry = entryOf(white, black);
      const MaterialConfiguration& twin = entryOf(swapBishops(black), swapBishops(white));
      const MaterialConfiguration& swapped = entryOf(black, white);
      ASSERT_LE(entry.scale[WHITE], 16);
      ASSERT_EQ(entry.scale[WHITE], twin.scale[BLACK]) << white << " " << black;
      ASSERT_EQ(entry.scale[BLACK], twin.scale[WHITE]) << white << " " << black;
      ASSERT_EQ(entry.specialScaleType[WHITE], twin.specialScaleType[BLACK]) << white << " " << black;
      ASSERT_EQ(entry.scale[WHITE], swapped.scale[BLACK]) << white << " " << black;
      ASSERT_EQ(entry.specialScaleType[BLACK], swapped.specialScaleType[WHITE]) << white << " " << black;
    }
  }
}

TEST(MaterialTable, RebuildingGivesTheSameTable) {
  ensureMaterialTable();
  const MaterialConfiguration probe = materialConfigurationTable[R + P + 512 * (R + LB)];
  materialConfigurationTable[R + P + 512 * (R + LB)] = MaterialConfiguration{};
  buildMaterialConfigurationTable(0, 0, 0);
  const MaterialConfiguration& rebuilt = materialConfigurationTable[R + P + 512 * (R + LB)];
  EXPECT_EQ(rebuilt.scale[WHITE], probe.scale[WHITE]);
  EXPECT_EQ(rebuilt.scale[BLACK], probe.scale[BLACK]);
  EXPECT_EQ(rebuilt.specialScaleType[WHITE], SCALE_ROOK_PAWN_VERSUS_BISHOP);
}

// --- Scale factors of positions ------------------------------------------------------

struct ScaleCase {
  const char* fen;
  std::int32_t value;
  int scale;
};

void expectScales(const ScaleCase* begin, const ScaleCase* end) {
  ensureMaterialTable();
  for (const ScaleCase* c = begin; c != end; c++) {
    const Position position = positionFrom(c->fen);
    EXPECT_EQ(getScaleFactor(&position, c->value), c->scale) << c->fen << " value " << c->value;
  }
}

TEST(MaterialScale, WorkedEndings) {
  static const ScaleCase cases[] = {
      // Two knights against a bare king: a dead draw.
      {"8/8/8/4k3/8/8/8/1N2K1N1 w - - 0 1", WIN, 0},
      // Pawn against bishop 0, against knight 4.
      {"8/8/8/4k3/8/8/4P3/4K1b1 w - - 0 1", WIN, 0},
      {"8/8/8/4k3/8/8/4P3/4K1n1 w - - 0 1", WIN, 4},
      // Rook and bishop against rook: the bishop left over cannot win.
      {"4k2r/8/8/8/8/8/8/R1B1K3 w - - 0 1", WIN, 1},
      // Queen against queen, whichever side is ahead.
      {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", WIN, 1},
      {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", -WIN, 1},
      // Rook against bishop or knight 2, against bishop and knight 1; the
      // minor pieces cannot win at all.
      {"4k3/8/8/8/8/8/2b5/R3K3 w - - 0 1", WIN, 2},
      {"4k3/8/8/8/8/8/2b5/R3K3 w - - 0 1", -WIN, 0},
      {"4kn2/8/8/8/8/8/8/R3K3 w - - 0 1", WIN, 2},
      {"4kbn1/8/8/8/8/8/8/R3K3 w - - 0 1", WIN, 1},
      {"4kbn1/8/8/8/8/8/8/R3K3 b - - 0 1", -WIN, 2},
      // Bishops of both colours against a rook 1, a knight 8, nothing 16.
      {"4k2r/8/8/8/8/8/8/2B1KB2 w - - 0 1", WIN, 1},
      {"4k1n1/8/8/8/8/8/8/2B1KB2 w - - 0 1", WIN, 8},
      {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", WIN, 16},
      // Four pieces besides the king (the table alone would say 12), and two
      // queens of one colour, are never scaled.
      {"4k2r/8/8/8/8/8/8/1NB1KBN1 w - - 0 1", WIN, 16},
      {"3qk3/8/8/8/8/8/8/Q2QK3 w - - 0 1", WIN, 16},
      {"3qk3/8/8/8/8/8/8/Q2QK3 w - - 0 1", -WIN, 16},
      // Two pawns against a bare king.
      {"4k3/8/8/8/8/8/2PP4/4K3 w - - 0 1", WIN, 8},
      // Rook and pawn against rook and bishop: the table's 2, no special rule.
      {"4kb1r/8/8/8/8/4P3/8/R3K3 w - - 0 1", WIN, 2},
  };
  expectScales(std::begin(cases), std::end(cases));
  EXPECT_EQ(specialTypeOf(positionFrom("4kb1r/8/8/8/8/4P3/8/R3K3 w - - 0 1"), WHITE),
            SCALE_ROOK_PAWN_VERSUS_BISHOP);
}

// The side ahead comes from the endgame half of a packed value, or from its
// opening half when the endgame half is 0. Rook against bishop: 2 for the
// rook's side, 0 for the bishop's.
TEST(MaterialScale, SideAheadFromPackedValue) {
  static const ScaleCase cases[] = {
      {"4k3/8/8/8/8/8/2b5/R3K3 w - - 0 1", packValue(-100, 50), 2},
      {"4k3/8/8/8/8/8/2b5/R3K3 w - - 0 1", packValue(100, -50), 0},
      {"4k3/8/8/8/8/8/2b5/R3K3 w - - 0 1", packValue(100, 0), 2},
      {"4k3/8/8/8/8/8/2b5/R3K3 w - - 0 1", packValue(-100, 0), 0},
      {"4k3/8/8/8/8/8/2b5/R3K3 w - - 0 1", 0, 2},
      {"4k3/8/8/8/8/8/2b5/R3K3 w - - 0 1", -1, 0},
  };
  expectScales(std::begin(cases), std::end(cases));
}

// --- Special endings: each rule where it bites and where it must not -----------------

TEST(MaterialSpecial, PawnsOnly) {
  static const ScaleCase cases[] = {
      {"8/8/1k6/8/P7/8/8/4K3 w - - 0 1", WIN, 0},             // rook pawn, king in front
      {"8/8/4k3/8/P7/8/8/4K3 w - - 0 1", WIN, 16},            // the king is too far
      {"8/8/1k6/8/1P6/8/8/4K3 w - - 0 1", WIN, 16},           // a knight pawn
      {"8/8/1k6/8/P6P/8/8/4K3 w - - 0 1", WIN, 8},            // the h-pawn runs (table 8)
      {"7n/8/1k6/8/P7/8/8/4K3 w - - 0 1", WIN, 0},            // against a knight
      {"7n/8/4k3/8/P7/8/8/4K3 w - - 0 1", WIN, 4},
      {"4k3/8/8/7p/8/6K1/8/8 w - - 0 1", -WIN, 0},            // Black's pawn, White's king in front
      {"4k3/8/8/7p/8/8/8/1K6 w - - 0 1", -WIN, 16},
  };
  expectScales(std::begin(cases), std::end(cases));
}

TEST(MaterialSpecial, TwoKnightsAgainstPawn) {
  static const ScaleCase cases[] = {
      {"8/8/8/p3k3/8/8/8/1N2K1N1 w - - 0 1", WIN, 8},   // a5 is held back far enough
      {"8/8/8/1p2k3/8/8/8/1N2K1N1 w - - 0 1", WIN, 0},  // b5 is not
      {"8/8/8/4k3/8/p7/8/1N2K1N1 w - - 0 1", WIN, 0},
      {"1n2k1n1/8/8/8/P3K3/8/8/8 w - - 0 1", -WIN, 8},
      {"1n2k1n1/8/8/8/4K3/P7/8/8 w - - 0 1", -WIN, 8},
      {"1n2k1n1/8/P7/8/4K3/8/8/8 w - - 0 1", -WIN, 0},
  };
  expectScales(std::begin(cases), std::end(cases));
}

TEST(MaterialSpecial, BishopAndPawns) {
  static const ScaleCase cases[] = {
      // Light bishop, h-pawn, king in the dark corner h8.
      {"7k/8/8/7P/8/3B4/8/4K3 w - - 0 1", WIN, 0},
      {"8/6k1/8/7P/8/3B4/8/4K3 w - - 0 1", WIN, 0},  // next to the corner
      {"8/8/8/7P/8/3B4/k7/4K3 w - - 0 1", WIN, 16},  // king far away
      {"7k/8/8/7P/8/4B3/8/4K3 w - - 0 1", WIN, 16},  // a dark bishop covers h8
      {"7k/8/8/6PP/8/3B4/8/4K3 w - - 0 1", WIN, 16},  // a g-pawn beside it
      {"7k/2b5/8/6PP/8/3B4/8/4K3 w - - 0 1", WIN, 8},  // so both pawns count
      {"k7/8/8/P7/8/4B3/8/4K3 w - - 0 1", WIN, 0},   // dark bishop, a-pawn, a8
      // Black: dark bishop, h-pawn, promotion square h1 is light.
      {"4k3/8/8/8/7p/8/3b4/7K w - - 0 1", -WIN, 0},
      {"4k3/8/8/8/7p/8/4b3/7K w - - 0 1", -WIN, 16},
      // Opposite bishops: two counting pawns 8; the h-pawn drops out 0.
      {"8/2b5/5k2/7P/2P5/3B4/8/4K3 w - - 0 1", WIN, 8},
      {"7k/2b5/8/7P/2P5/3B4/8/4K3 w - - 0 1", WIN, 0},
      {"8/2b5/5k2/8/2P5/3B4/8/4K3 w - - 0 1", WIN, 0},
  };
  expectScales(std::begin(cases), std::end(cases));
}

TEST(MaterialSpecial, RookAndPawnAgainstRook) {
  static const ScaleCase cases[] = {
      {"k6r/8/8/8/4P3/8/8/1R2K3 w - - 0 1", WIN, 16},     // the king is not in front
      {"6r1/8/6k1/8/6P1/8/8/1R2K3 w - - 0 1", WIN, 2},    // knight pawn
      {"7r/8/4k3/8/4P3/4K3/8/1R6 w - - 0 1", WIN, 2},     // pawn and king held back
      {"7r/8/2K1k3/4P3/8/8/8/1R6 w - - 0 1", WIN, 2},     // the pawn held back
      {"7r/4k3/2K1P3/8/8/8/8/1R6 w - - 0 1", WIN, 16},    // both far up
      {"7r/4k3/4P3/8/8/2K5/8/1R6 w - - 0 1", WIN, 2},     // the king is behind
      {"1r6/8/8/8/8/2k1p3/4K3/7R w - - 0 1", -WIN, 16},   // Black's pawn and king on its sixth rank
      {"1r6/8/8/2k5/8/4p3/4K3/7R w - - 0 1", -WIN, 2},    // Black's king held back
      {"1r6/8/8/8/4p3/6k1/8/K6R w - - 0 1", -WIN, 16},    // the king is not in front
  };
  expectScales(std::begin(cases), std::end(cases));
}

TEST(MaterialSpecial, RookAndTwoPawnsAgainstRook) {
  static const ScaleCase cases[] = {
      {"7r/8/1k6/8/P1P5/8/8/4K2R w - - 0 1", WIN, 4},    // a and c pawns held
      {"1k5r/8/8/8/P1P5/8/8/4K2R w - - 0 1", WIN, 16},   // the king on the last rank
      {"7r/1k6/8/P7/P7/8/8/4K2R w - - 0 1", WIN, 4},     // doubled: one file
      {"7r/8/4k3/8/3PP3/8/8/4K2R w - - 0 1", WIN, 16},   // d and e pawns
      {"7r/8/8/2k5/P1P5/8/8/4K2R w - - 0 1", WIN, 4},    // a-pawn free, the king two files off and ahead
      {"7r/8/3k4/8/P1P5/8/8/4K2R w - - 0 1", WIN, 16},   // three files off
      {"7r/8/8/P1k5/2P5/8/8/4K2R w - - 0 1", WIN, 16},   // two files off on the pawn's rank
      {"7r/8/2k5/8/5P1P/8/8/4K2R w - - 0 1", WIN, 16},   // not in front of either
      {"7r/8/6k1/8/5P1P/8/8/4K2R w - - 0 1", WIN, 4},    // f and h pawns held
      {"4k2r/8/8/5p1p/8/6K1/8/7R w - - 0 1", -WIN, 4},
  };
  expectScales(std::begin(cases), std::end(cases));
}

TEST(MaterialSpecial, QueenAndPawnAgainstQueen) {
  static const ScaleCase cases[] = {
      {"7q/8/4k3/4P3/8/8/8/Q3K3 w - - 0 1", WIN, 4},     // centre pawn, king in front
      {"k6q/8/8/4P3/8/8/8/1Q2K3 w - - 0 1", WIN, 8},     // free, defending king as near
      {"k6q/8/8/4P3/4K3/8/8/1Q6 w - - 0 1", WIN, 16},    // free, own king nearer
      {"7q/8/1k6/8/P7/8/8/4K2Q w - - 0 1", WIN, 1},      // rook pawn held
      {"7q/8/8/7k/P7/8/8/4K1Q1 w - - 0 1", WIN, 4},      // rook pawn free, own king nearer
      {"7q/8/8/8/P3k3/8/8/4K1Q1 w - - 0 1", WIN, 2},     // rook pawn free, kings as near
      {"q7/Pk6/8/8/8/8/7Q/4K3 w - - 0 1", WIN, 4},       // on the seventh, held
      {"4k3/8/8/8/4p3/4K3/8/Q6q w - - 0 1", -WIN, 4},
  };
  expectScales(std::begin(cases), std::end(cases));
}

TEST(MaterialSpecial, QueenAndTwoPawnsAgainstQueen) {
  static const ScaleCase cases[] = {
      {"4q3/8/4k3/4P3/4P3/8/8/Q3K3 w - - 0 1", WIN, 4},   // doubled: one file
      {"4q3/8/4k3/4P3/3P4/8/8/Q3K3 w - - 0 1", WIN, 16},  // d and e pawns
      {"7q/8/1k6/8/PP6/8/8/4K2Q w - - 0 1", WIN, 4},      // a and b pawns held
      {"7q/8/4k3/8/PP6/8/8/4K2Q w - - 0 1", WIN, 16},     // not held
      {"7Q/8/8/8/8/6k1/K5pp/7q w - - 0 1", -WIN, 16},     // Black's g and h pawns run
      {"1q2k3/8/8/8/6pp/8/6K1/3Q4 w - - 0 1", -WIN, 4},   // held
  };
  expectScales(std::begin(cases), std::end(cases));
}

TEST(MaterialSpecial, HelperQueries) {
  // The king stops a pawn from its own rank forward, on three files.
  EXPECT_EQ(kingStopsPawn(D5, E4, WHITE), 1);
  EXPECT_EQ(kingStopsPawn(E4, E4, WHITE), 1);
  EXPECT_EQ(kingStopsPawn(F3, E4, WHITE), 0);
  EXPECT_EQ(kingStopsPawn(C5, E4, WHITE), 0);
  EXPECT_EQ(kingStopsPawn(F3, E4, BLACK), 1);
  EXPECT_EQ(kingStopsPawn(D5, E4, BLACK), 0);
  const struct {
    const char* fen;
    int opposite;
  } bishopCases[] = {
      {"8/2b5/5k2/8/8/3B4/8/4K3 w - - 0 1", 1},
      {"8/3b4/5k2/8/8/3B4/8/4K3 w - - 0 1", 0},   // both on light squares
      {"8/2bb4/5k2/8/8/3B4/8/4K3 w - - 0 1", 0},  // two bishops on one side
      {"8/2b5/5k2/8/8/8/8/4K3 w - - 0 1", 0},
  };
  for (const auto& c : bishopCases) {
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(hasOppositeColoredBishops(&position), c.opposite) << c.fen;
  }
  const Position corner = positionFrom("7k/8/8/7P/P7/3B4/8/4K3 w - - 0 1");
  EXPECT_EQ(getCountingPawns(&corner, WHITE), squareBit[A4]);
  EXPECT_EQ(getSpecialScale(&corner, SCALE_ROOK_PAWN_VERSUS_BISHOP, WHITE), 16);
  EXPECT_EQ(getSpecialScale(&corner, NO_SPECIAL_SCALE, WHITE), 16);
}

// --- Symmetry -----------------------------------------------------------------------

void expectColourAndFileSymmetry(const std::vector<Position>& positions, bool requireSpecialEndings) {
  ensureMaterialTable();
  std::array<int, 9> specialSeen{};
  for (const Position& position : positions) {
    const Position flipped = flipColours(position);
    for (const int value : {WIN, -WIN}) {
      const int scale = getScaleFactor(&position, value);
      ASSERT_GE(scale, 0);
      ASSERT_LE(scale, 16);
      ASSERT_EQ(scale, getScaleFactor(&flipped, -value)) << fenOf(position) << " value " << value;
      if (position.castlingRights == 0) {
        const Position mirrored = mirrorFiles(position);
        ASSERT_EQ(scale, getScaleFactor(&mirrored, value)) << fenOf(position) << " value " << value;
      }
      const int type = specialTypeOf(position, value > 0 ? WHITE : BLACK);
      if (scale < 16 || type == SCALE_ROOK_PAWN_VERSUS_BISHOP) specialSeen[static_cast<std::size_t>(type)]++;
    }
  }
  if (requireSpecialEndings) {
    for (int type = SCALE_PAWNS_ONLY; type <= SCALE_QUEEN_TWO_PAWNS; type++) {
      EXPECT_GT(specialSeen[static_cast<std::size_t>(type)], 0) << "no scaled position of type " << type;
    }
  }
}

TEST(MaterialSymmetry, TestPositions) {
  std::vector<Position> positions;
  for (const char* file : {"positions.epd", "perft.epd"}) {
    for (const std::string& fen : readTestFens(file)) positions.push_back(positionFrom(fen.c_str()));
  }
  ASSERT_GT(positions.size(), 3000u);
  expectColourAndFileSymmetry(positions, false);
}

TEST(MaterialSymmetry, GeneratedEndgames) {
  expectColourAndFileSymmetry(generateEndgames(60000), true);
}
