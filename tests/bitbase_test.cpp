#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/bitboard.h"
#include "core/position.h"
#include "evaluation/bitbase.h"
#include "tests/testdata.h"

namespace {

constexpr int NONE = KPKP_NO_PAWN;
constexpr int DRAW = 0;
constexpr int WIN = 1;
constexpr int LOSS = 2;
constexpr int UNDECIDED = 3;

// The heavy sweeps look at every entry, or at every seventh under the
// sanitizers.
#if defined(__SANITIZE_ADDRESS__)
constexpr int SWEEP_STRIDE = 7;
#else
constexpr int SWEEP_STRIDE = 1;
#endif

int negated(int value) { return value == WIN ? LOSS : value == LOSS ? WIN : value; }
int turned(int pawn) { return pawn == NONE ? NONE : pawn ^ 56; }
// The square set of a pawn coordinate (empty for a missing pawn).
Bitboard pawnBit(int pawn) { return pawn == NONE ? 0 : squareBit[pawn]; }
bool kingsTouch(int a, int b) { return (getKingMoves(a) & squareBit[b]) != 0; }

// A placement in the table's own coordinates: the side to move ("own") plays
// up the board, its pawn attacking like a white pawn. Any own king square.
struct Placement {
  int ownKing;
  int otherKing;
  int ownPawn;
  int otherPawn;
};

bool isPossible(const Placement& p) {
  if (p.ownKing == p.otherKing || kingsTouch(p.ownKing, p.otherKing)) return false;
  for (const int pawn : {p.ownPawn, p.otherPawn}) {
    if (pawn != NONE && (pawn == p.ownKing || pawn == p.otherKing)) return false;
  }
  return p.ownPawn == NONE || p.ownPawn != p.otherPawn;
}

// The other king stands in check: not a position of play.
bool otherKingInCheck(const Placement& p) {
  return p.ownPawn != NONE && (generalAttacks[WHITE_PAWN][p.ownPawn] & squareBit[p.otherKing]) != 0;
}

// The stored entry, mirrored across the board's middle where the own king
// stands on files e to h.
int storedEntry(Placement p) {
  if (file(p.ownKing) >= 4) {
    p.ownKing ^= 7;
    p.otherKing ^= 7;
    if (p.ownPawn != NONE) p.ownPawn ^= 7;
    if (p.otherPawn != NONE) p.otherPawn ^= 7;
  }
  return getKpkpEntry(getKpkpBitIndex(p.ownKing, p.otherKing, p.ownPawn, p.otherPawn));
}

// The value in play of a reached placement, as the table has it: with both
// pawns gone a draw.
struct StoredValues {
  int operator()(const Placement& p) const {
    if (p.ownPawn == NONE && p.otherPawn == NONE) return DRAW;
    return storedEntry(p);
  }
};

// The placement after the own side's move, seen by the opponent, who then
// moves up the board.
Placement afterMove(const Placement& p, int newOwnKing, int newOwnPawn, int newOtherPawn) {
  return {p.otherKing ^ 56, newOwnKing ^ 56, turned(newOtherPawn), turned(newOwnPawn)};
}

// Whether the other side (king, perhaps a pawn moving down) has no legal move
// and is not in check, the own side having a king and a queen or rook on
// `piece`. Built on the engine's attack tables.
bool isStalemate(int ownKing, int piece, bool queen, int otherKing, int otherPawn) {
  const Bitboard occupied = squareBit[ownKing] | squareBit[piece] | squareBit[otherKing] | pawnBit(otherPawn);
  auto pieceAttacks = [&](Bitboard occupancy) {
    return queen ? getQueenMoves(piece, occupancy) : getRookMoves(piece, occupancy);
  };
  if ((pieceAttacks(occupied) & squareBit[otherKing]) != 0) return false;
  const Bitboard kingTargets = getKingMoves(otherKing) & ~pawnBit(otherPawn) & ~getKingMoves(ownKing) &
                               ~pieceAttacks(occupied & ~squareBit[otherKing]);
  if (kingTargets != 0) return false;
  if (otherPawn == NONE) return true;
  if ((generalAttacks[BLACK_PAWN][otherPawn] & squareBit[piece]) != 0) return false;
  auto pawnMayGo = [&](int to) {
    return (pieceAttacks((occupied & ~squareBit[otherPawn]) | squareBit[to]) & squareBit[otherKing]) == 0;
  };
  const int single = otherPawn - 8;
  if ((occupied & squareBit[single]) != 0) return true;
  if (pawnMayGo(single)) return false;
  const int twice = otherPawn - 16;
  return !(rank(otherPawn) == 6 && (occupied & squareBit[twice]) == 0 && pawnMayGo(twice));
}

// The value for the own side of its pawn promoting on `square`.
template <typename Values>
int promotionValue(const Placement& p, int square, const Values& valueInPlay) {
  if (kingsTouch(p.otherKing, square) && !kingsTouch(p.ownKing, square)) {
    // The new queen is taken: the own side moves on with a bare king.
    return valueInPlay({p.ownKing, square, NONE, p.otherPawn});
  }
  const bool queenStalemates = isStalemate(p.ownKing, square, true, p.otherKing, p.otherPawn);
  const bool rookStalemates = isStalemate(p.ownKing, square, false, p.otherKing, p.otherPawn);
  return queenStalemates && rookStalemates ? DRAW : WIN;
}

// The values of the moves of a position, for the side to move; a move may
// lead to a position not decided yet.
struct Outcomes {
  bool any = false;
  bool win = false;
  bool draw = false;
  bool undecided = false;
  void add(int value) {
    any = true;
    win = win || value == WIN;
    draw = draw || value == DRAW;
    undecided = undecided || value == UNDECIDED;
  }
  int best(bool inCheck) const {
    if (!any) return inCheck ? LOSS : DRAW;
    return win ? WIN : undecided ? UNDECIDED : draw ? DRAW : LOSS;
  }
};

bool ownKingInCheck(const Placement& p) {
  return p.otherPawn != NONE && (generalAttacks[BLACK_PAWN][p.otherPawn] & squareBit[p.ownKing]) != 0;
}

// The value of every legal move of the own side, the positions reached
// valued by valueInPlay.
template <typename Values>
Outcomes getOutcomes(const Placement& p, const Values& valueInPlay) {
  Outcomes outcomes;
  const Bitboard otherPawnAttacks = p.otherPawn != NONE ? generalAttacks[BLACK_PAWN][p.otherPawn] : 0;
  Bitboard targets = getKingMoves(p.ownKing) & ~pawnBit(p.ownPawn) & ~getKingMoves(p.otherKing) & ~otherPawnAttacks;
  int target;
  while ((target = popHighestSquare(&targets)) >= 0) {
    if (target == p.otherPawn) {
      outcomes.add(negated(valueInPlay(afterMove(p, target, p.ownPawn, NONE))));
    } else {
      outcomes.add(negated(valueInPlay(afterMove(p, target, p.ownPawn, p.otherPawn))));
    }
  }
  if (p.ownPawn == NONE) return outcomes;

  const int pawn = p.ownPawn;
  if (p.otherPawn != NONE && (generalAttacks[WHITE_PAWN][pawn] & squareBit[p.otherPawn]) != 0) {
    outcomes.add(negated(valueInPlay(afterMove(p, p.ownKing, p.otherPawn, NONE))));
  }
  if (ownKingInCheck(p)) return outcomes;
  const Bitboard occupied = squareBit[p.ownKing] | squareBit[p.otherKing] | pawnBit(p.otherPawn);
  const int single = pawn + 8;
  if ((occupied & squareBit[single]) != 0) return outcomes;
  if (rank(single) == 7) {
    outcomes.add(promotionValue(p, single, valueInPlay));
    return outcomes;
  }
  outcomes.add(negated(valueInPlay(afterMove(p, p.ownKing, single, p.otherPawn))));
  const int twice = pawn + 16;
  if (rank(pawn) != 1 || (occupied & squareBit[twice]) != 0) return outcomes;
  const Placement reply = afterMove(p, p.ownKing, twice, p.otherPawn);
  if (p.otherPawn != NONE && rank(p.otherPawn) == 3 && std::abs(file(p.otherPawn) - file(twice)) == 1) {
    // The opponent may also take en passant, its pawn landing on `single`.
    Outcomes replies = getOutcomes(reply, valueInPlay);
    replies.add(negated(valueInPlay({p.ownKing, p.otherKing, NONE, single})));
    outcomes.add(negated(replies.best(ownKingInCheck(reply))));
  } else {
    outcomes.add(negated(valueInPlay(reply)));
  }
  return outcomes;
}

// The value that one ply of the table gives a position.
int expectedValue(const Placement& p) { return getOutcomes(p, StoredValues{}).best(ownKingInCheck(p)); }

std::string describe(const Placement& p) {
  auto name = [](int square) {
    return std::string{static_cast<char>('a' + file(square)), static_cast<char>('1' + rank(square))};
  };
  auto pawnName = [&name](int pawn) { return pawn == NONE ? std::string("none") : name(pawn); };
  return "own king " + name(p.ownKing) + ", other king " + name(p.otherKing) + ", own pawn " + pawnName(p.ownPawn) +
         ", other pawn " + pawnName(p.otherPawn);
}

// --- An independent king-and-pawn-against-king solver ------------------------
//
// White has a king and a pawn, Black a bare king. Values for the side to
// move, found by repeated passes over all positions until nothing changes:
// won once some move reaches a lost position, lost once every move reaches a
// won one, a draw when still open at the end.
class KpkSolver {
 public:
  static int state(int side, int whiteKing, int blackKing, int pawn) {
    return ((side * 64 + pawn) * 64 + whiteKing) * 64 + blackKing;
  }

  static bool isPosition(int whiteKing, int blackKing, int pawn) {
    return rank(pawn) >= 1 && rank(pawn) <= 6 && whiteKing != blackKing && !kingsTouch(whiteKing, blackKing) &&
           pawn != whiteKing && pawn != blackKing;
  }

  void solve() {
    const int states = 2 * 64 * 64 * 64;
    value_.assign(states, UNDECIDED);
    fixedDraw_.assign(states, 0);
    start_.assign(states + 1, 0);
    next_.clear();
    for (int s = 0; s < states; s++) {
      start_[s] = static_cast<int>(next_.size());
      const int side = s >> 18;
      const int pawn = (s >> 12) & 63;
      const int whiteKing = (s >> 6) & 63;
      const int blackKing = s & 63;
      if (isPosition(whiteKing, blackKing, pawn)) {
        addMoves(s, side, whiteKing, blackKing, pawn);
      } else {
        value_[s] = DRAW;
      }
    }
    start_[states] = static_cast<int>(next_.size());

    bool changed = true;
    while (changed) {
      changed = false;
      for (int s = 0; s < states; s++) {
        if (value_[s] != UNDECIDED) continue;
        bool allWon = fixedDraw_[s] == 0;
        bool won = false;
        for (int e = start_[s]; e < start_[s + 1] && !won; e++) {
          won = value_[next_[e]] == LOSS;
          allWon = allWon && value_[next_[e]] == WIN;
        }
        if (won || allWon) {
          value_[s] = won ? WIN : LOSS;
          changed = true;
        }
      }
    }
    for (auto& v : value_) {
      if (v == UNDECIDED) v = DRAW;
    }
  }

  int value(int side, int whiteKing, int blackKing, int pawn) const {
    return value_[state(side, whiteKing, blackKing, pawn)];
  }

 private:
  void addMoves(int s, int side, int whiteKing, int blackKing, int pawn) {
    bool anyMove = false;
    bool fixedWin = false;
    if (side == WHITE) {
      Bitboard targets = getKingMoves(whiteKing) & ~squareBit[pawn] & ~getKingMoves(blackKing);
      int target;
      while ((target = popLowestSquare(&targets)) >= 0) {
        next_.push_back(state(BLACK, target, blackKing, pawn));
        anyMove = true;
      }
      const int ahead = pawn + 8;
      if (ahead != whiteKing && ahead != blackKing) {
        anyMove = true;
        if (rank(ahead) == 7) {
          if (kingsTouch(blackKing, ahead) && !kingsTouch(whiteKing, ahead)) {
            fixedDraw_[s] = 1;
          } else if (isStalemate(whiteKing, ahead, true, blackKing, NONE) &&
                     isStalemate(whiteKing, ahead, false, blackKing, NONE)) {
            fixedDraw_[s] = 1;
          } else {
            fixedWin = true;
          }
        } else {
          next_.push_back(state(BLACK, whiteKing, blackKing, ahead));
          const int twice = pawn + 16;
          if (rank(pawn) == 1 && twice != whiteKing && twice != blackKing) {
            next_.push_back(state(BLACK, whiteKing, blackKing, twice));
          }
        }
      }
    } else {
      const Bitboard pawnAttacks = generalAttacks[WHITE_PAWN][pawn];
      Bitboard targets = getKingMoves(blackKing) & ~getKingMoves(whiteKing) & ~pawnAttacks;
      int target;
      while ((target = popLowestSquare(&targets)) >= 0) {
        anyMove = true;
        if (target == pawn) {
          fixedDraw_[s] = 1;
        } else {
          next_.push_back(state(WHITE, whiteKing, target, pawn));
        }
      }
      if (!anyMove) value_[s] = (pawnAttacks & squareBit[blackKing]) != 0 ? LOSS : DRAW;
    }
    if (side == WHITE && !anyMove) value_[s] = DRAW;
    if (fixedWin) value_[s] = WIN;
  }

  std::vector<std::uint8_t> value_;
  std::vector<std::uint8_t> fixedDraw_;
  std::vector<int> start_;
  std::vector<int> next_;
};

// --- Positions on the engine's board -------------------------------------------

Position positionOf(int side, int whiteKing, int blackKing, int whitePawn, int blackPawn) {
  Position position{};
  clearPosition(&position);
  position.board[whiteKing] = WHITE_KING;
  position.board[blackKing] = BLACK_KING;
  if (whitePawn != NONE) position.board[whitePawn] = WHITE_PAWN;
  if (blackPawn != NONE) position.board[blackPawn] = BLACK_PAWN;
  position.activeColor = side;
  rebuildPositionData(&position);
  return position;
}

// --- Tests -----------------------------------------------------------------------

TEST(BitbaseIndex, HalfBoardSquares) {
  EXPECT_EQ(getHalfBoardSquare(A1), 0);
  EXPECT_EQ(getHalfBoardSquare(D1), 3);
  EXPECT_EQ(getHalfBoardSquare(A2), 4);
  EXPECT_EQ(getHalfBoardSquare(C5), 18);
  EXPECT_EQ(getHalfBoardSquare(D8), 31);
}

TEST(BitbaseIndex, BitIndexOfCoordinates) {
  EXPECT_EQ(getKpkpBitIndex(A1, A1, 8, 8), 0);
  EXPECT_EQ(getKpkpBitIndex(D8, H8, NONE, NONE), 62 + 64 * 63 + 4096 * 48 + 200704 * 48);
  EXPECT_EQ(getKpkpBitIndex(B1, C3, E4, D5), 2 + 64 * C3 + 4096 * (E4 - 8) + 200704 * (D5 - 8));
  // The largest index lies in the last word.
  EXPECT_EQ(getKpkpBitIndex(D8, H8, NONE, NONE) / 64, KPKP_BITBASE_WORDS - 1);
}

TEST(BitbaseIndex, PositionsAreTurnedAndMirrored) {
  struct Case {
    const char* fen;
    Placement expected;
  };
  const Case cases[] = {
      // White to move, king on the queen's side: squares as they stand.
      {"8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", {D5, D7, D4, NONE}},
      // Black to move: the board turned, Black's men become the own men.
      {"8/8/8/3p4/3k4/8/3K4/8 b - - 0 1", {D5, D7, D4, NONE}},
      // White king on the king's side: mirrored.
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", {D6, D8, D5, NONE}},
      // Black to move with the king on g7: turned to g2, then mirrored to b2.
      {"8/6k1/8/1p6/8/2P5/8/K7 b - - 0 1", {B2, H8, G4, F6}},
      {"7k/8/8/8/8/8/8/K7 w - - 0 1", {A1, H8, NONE, NONE}},
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    const Placement& e = c.expected;
    EXPECT_EQ(getKpkpIndex(&position), getKpkpBitIndex(e.ownKing, e.otherKing, e.ownPawn, e.otherPawn)) << c.fen;
  }
}

TEST(BitbaseProbe, EndingsOfTheTextbook) {
  struct Case {
    const char* fen;
    int expected;
  };
  const Case cases[] = {
      // Opposition in front of the pawn.
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 800},
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -800},
      {"8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", 0},
      {"8/3k4/8/3K4/3P4/8/8/8 b - - 0 1", -800},
      // The same with the colours exchanged.
      {"8/8/8/3p4/3k4/8/3K4/8 b - - 0 1", 0},
      {"8/8/8/3p4/3k4/8/3K4/8 w - - 0 1", -800},
      // The rook's pawn with the defending king in the corner.
      {"k7/8/PK6/8/8/8/8/8 w - - 0 1", 0},
      {"k7/8/PK6/8/8/8/8/8 b - - 0 1", 0},
      {"k7/P7/1K6/8/8/8/8/8 b - - 0 1", 0},  // stalemate
      // The pawn outruns the defending king, or the king comes in time.
      {"7k/8/P7/8/8/8/8/7K w - - 0 1", 800},
      {"7k/8/P7/8/8/8/8/7K b - - 0 1", -800},
      {"7k/8/8/8/8/8/7p/K7 w - - 0 1", -800},
      {"7k/8/8/8/8/8/7p/K7 b - - 0 1", 800},
      // Bare kings carry no draw verdict.
      {"7k/8/8/8/8/8/8/K7 w - - 0 1", 800},
      {"8/8/3k4/8/8/4K3/8/8 b - - 0 1", 800},
  };
  for (const Case& c : cases) {
    const Position position = positionFrom(c.fen);
    EXPECT_EQ(probeKpkpBitbase(&position), c.expected) << c.fen;
  }
}

TEST(BitbaseProbe, MirrorImagesAndExchangedColoursAgree) {
  // A fixed pseudo-random sample of positions with one pawn or two.
  std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
  auto nextSquare = [&seed](int lowest, int highest) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return lowest + static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(highest - lowest + 1));
  };
  int checked = 0;
  for (int trial = 0; trial < 40000; trial++) {
    const int side = trial & 1;
    const int whiteKing = nextSquare(0, 63);
    const int blackKing = nextSquare(0, 63);
    const int whitePawn = trial % 5 == 0 ? NONE : nextSquare(8, 55);
    const int blackPawn = trial % 7 == 0 ? NONE : nextSquare(8, 55);
    if (whitePawn == NONE && blackPawn == NONE) continue;
    // A legal position: the side not to move is not in check.
    const Placement asWhite{whiteKing, blackKing, whitePawn, blackPawn};
    if (!isPossible(asWhite)) continue;
    const Placement own =
        side == WHITE ? asWhite : Placement{blackKing ^ 56, whiteKing ^ 56, turned(blackPawn), turned(whitePawn)};
    if (otherKingInCheck(own)) continue;
    auto mirror = [](int square) { return square == NONE ? NONE : square ^ 7; };

    const Position position = positionOf(side, whiteKing, blackKing, whitePawn, blackPawn);
    const Position mirrored = positionOf(side, whiteKing ^ 7, blackKing ^ 7, mirror(whitePawn), mirror(blackPawn));
    const Position exchanged =
        positionOf(1 - side, blackKing ^ 56, whiteKing ^ 56, turned(blackPawn), turned(whitePawn));
    const int index = getKpkpIndex(&position);
    ASSERT_EQ(getKpkpIndex(&mirrored), index) << describe(own);
    ASSERT_EQ(getKpkpIndex(&exchanged), index) << describe(own);
    ASSERT_EQ(probeKpkpBitbase(&mirrored), probeKpkpBitbase(&position)) << describe(own);
    ASSERT_EQ(probeKpkpBitbase(&position), storedEntry(own) == DRAW ? 0 : storedEntry(own) == WIN ? 800 : -800);
    checked++;
  }
  EXPECT_GT(checked, 10000);
}

TEST(BitbaseSweep, EveryPlacementHoldsAValidEntry) {
  int wrongImpossible = 0, wrongPawnless = 0, three = 0;
  std::string first;
  for (int otherPawn = 8; otherPawn <= NONE; otherPawn++) {
    for (int ownPawn = 8; ownPawn <= NONE; ownPawn++) {
      for (int otherKing = 0; otherKing < 64; otherKing++) {
        for (int h = 0; h < 32; h++) {
          const Placement p{getSquare(h & 3, h >> 2), otherKing, ownPawn, otherPawn};
          const int entry = getKpkpEntry(getKpkpBitIndex(p.ownKing, otherKing, ownPawn, otherPawn));
          bool wrong = false;
          if (!isPossible(p)) {
            wrong = entry != DRAW;
            wrongImpossible += wrong;
          } else if (ownPawn == NONE && otherPawn == NONE) {
            wrong = entry != WIN;
            wrongPawnless += wrong;
          } else {
            wrong = entry == UNDECIDED;
            three += wrong;
          }
          if (wrong && first.empty()) first = describe(p) + ": " + std::to_string(entry);
        }
      }
    }
  }
  EXPECT_EQ(wrongImpossible, 0) << first;
  EXPECT_EQ(wrongPawnless, 0) << first;
  EXPECT_EQ(three, 0) << first;
}

TEST(BitbaseSweep, SinglePawnEntriesMatchAnIndependentSolver) {
  KpkSolver solver;
  solver.solve();
  int compared = 0, mismatches = 0, wins = 0, draws = 0;
  std::string first;
  for (int pawn = 8; pawn < 56; pawn++) {
    for (int whiteKing = 0; whiteKing < 64; whiteKing++) {
      for (int blackKing = 0; blackKing < 64; blackKing++) {
        if (!KpkSolver::isPosition(whiteKing, blackKing, pawn)) continue;
        // White to move: the strong side is "own"; Black to move: the board
        // is turned and the pawn belongs to the other side.
        const Placement whiteToMove{whiteKing, blackKing, pawn, NONE};
        const Placement blackToMove{blackKing ^ 56, whiteKing ^ 56, NONE, pawn ^ 56};
        for (const int side : {WHITE, BLACK}) {
          const Placement& p = side == WHITE ? whiteToMove : blackToMove;
          if (otherKingInCheck(p)) continue;
          const int expected = solver.value(side, whiteKing, blackKing, pawn);
          const int entry = storedEntry(p);
          compared++;
          wins += side == WHITE && expected == WIN;
          draws += side == WHITE && expected == DRAW;
          if (entry != expected) {
            mismatches++;
            if (first.empty()) {
              first = describe(p) + ": stored " + std::to_string(entry) + ", solver " + std::to_string(expected);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << first;
  EXPECT_GT(compared, 300000);
  // Most of these endings are won for the side with the pawn, not all.
  EXPECT_GT(wins, 100000);
  EXPECT_GT(draws, 20000);
}

TEST(BitbaseSweep, EveryEntryWithAPawnAgreesWithItsMoves) {
  int compared = 0, mismatches = 0;
  int counts[3] = {0, 0, 0};
  std::string first;
  int entryNumber = 0;
  for (int otherPawn = 8; otherPawn <= NONE; otherPawn++) {
    for (int ownPawn = 8; ownPawn <= NONE; ownPawn++) {
      if (ownPawn == NONE && otherPawn == NONE) continue;
      for (int otherKing = 0; otherKing < 64; otherKing++) {
        for (int h = 0; h < 32; h++) {
          if (++entryNumber % SWEEP_STRIDE != 0) continue;
          const Placement p{getSquare(h & 3, h >> 2), otherKing, ownPawn, otherPawn};
          if (!isPossible(p) || otherKingInCheck(p)) continue;
          const int entry = getKpkpEntry(getKpkpBitIndex(p.ownKing, otherKing, ownPawn, otherPawn));
          const int expected = expectedValue(p);
          compared++;
          counts[expected]++;
          if (entry != expected) {
            mismatches++;
            if (first.empty()) {
              first =
                  describe(p) + ": stored " + std::to_string(entry) + ", from the moves " + std::to_string(expected);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << first;
  EXPECT_GT(compared, 3000000 / SWEEP_STRIDE);
  for (const int count : counts) EXPECT_GT(count, 100000 / SWEEP_STRIDE);
}

TEST(BitbaseProbe, EnPassantReplyHolds) {
  // a2-a4 would leave White a won ending, but b4xa3 en passant answers it,
  // and nothing else wins either.
  const Position position = positionFrom("8/8/6k1/8/1p1K4/8/P7/8 w - - 0 1");
  EXPECT_EQ(probeKpkpBitbase(&position), 0);
  const Placement p{D4, G6, A2, B4};
  EXPECT_EQ(expectedValue(p), DRAW);
}

// Solves the positions of one pair of pawn squares again, by repeated passes
// over the king placements until nothing changes; positions with other pawn
// squares come from the table. A draw that should be a win (a cycle the
// table closed too early) shows here even where every entry agrees with its
// moves.
class PawnGroupSolver {
 public:
  PawnGroupSolver(int ownPawn, int otherPawn)
      : first_{ownPawn, otherPawn}, second_{turned(otherPawn), turned(ownPawn)} {
    values_.assign(2 * 4096, UNDECIDED);
  }

  void solve() {
    bool changed = true;
    while (changed) {
      changed = false;
      for (int slot = 0; slot < 2 * 4096; slot++) {
        if (values_[slot] != UNDECIDED) continue;
        const Placement p = placementOf(slot);
        if (!isPossible(p) || otherKingInCheck(p)) continue;
        const int value = getOutcomes(p, Lookup{this}).best(ownKingInCheck(p));
        if (value != UNDECIDED) {
          values_[slot] = static_cast<std::uint8_t>(value);
          changed = true;
        }
      }
    }
  }

  // Compares every legal position of the group with the table; returns the
  // number of differences and describes the first.
  int compare(std::string* first) const {
    int differences = 0;
    for (int slot = 0; slot < 2 * 4096; slot++) {
      const Placement p = placementOf(slot);
      if (!isPossible(p) || otherKingInCheck(p)) continue;
      const int value = values_[slot] == UNDECIDED ? DRAW : values_[slot];
      if (value != storedEntry(p)) {
        if (differences++ == 0) {
          *first = describe(p) + ": stored " + std::to_string(storedEntry(p)) + ", solved " + std::to_string(value);
        }
      }
    }
    return differences;
  }

 private:
  struct Pawns {
    int own;
    int other;
  };
  struct Lookup {
    const PawnGroupSolver* solver;
    int operator()(const Placement& p) const {
      const int slot = solver->slotOf(p);
      return slot >= 0 ? solver->values_[slot] : StoredValues{}(p);
    }
  };

  int slotOf(const Placement& p) const {
    const int kings = p.ownKing * 64 + p.otherKing;
    if (p.ownPawn == first_.own && p.otherPawn == first_.other) return kings;
    if (p.ownPawn == second_.own && p.otherPawn == second_.other) return 4096 + kings;
    return -1;
  }
  Placement placementOf(int slot) const {
    const Pawns& pawns = slot < 4096 ? first_ : second_;
    return {(slot >> 6) & 63, slot & 63, pawns.own, pawns.other};
  }

  Pawns first_;
  Pawns second_;
  std::vector<std::uint8_t> values_;
};

TEST(BitbaseSweep, TwoPawnGroupsSolvedAgain) {
  // Own pawn and other pawn (which moves down): blocked pawns, pawns that can
  // take each other, double steps next to the enemy pawn, races.
  // Then a fixed pseudo-random sample.
  std::vector<std::pair<int, int>> groups = {
      {E4, E5}, {B2, A4}, {C2, D4}, {H2, G4}, {D4, E5}, {E5, D7}, {A5, B7}, {A2, H7},
      {C7, D2}, {F6, F3}, {G6, H7}, {C3, C6}, {B5, C6}, {D3, A6}, {H5, H6}, {F2, E7},
  };
  std::uint64_t seed = 0x2545f4914f6cdd1dULL;
  while (groups.size() < 48) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const int own = 8 + static_cast<int>((seed >> 33) % 48);
    const int other = 8 + static_cast<int>((seed >> 45) % 48);
    if (own != other) groups.emplace_back(own, other);
  }
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t GROUP_STRIDE = 6;
#else
  constexpr std::size_t GROUP_STRIDE = 1;
#endif
  for (std::size_t g = 0; g < groups.size(); g += GROUP_STRIDE) {
    PawnGroupSolver solver(groups[g].first, groups[g].second);
    solver.solve();
    std::string first;
    EXPECT_EQ(solver.compare(&first), 0) << first;
  }
}

}  // namespace
