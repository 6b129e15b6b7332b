// Computes the king-and-pawn bitbase by retrograde analysis and writes it as
// a C++ source file holding `kpkpBitbase`.
//
// Every position has two kings and at most one pawn a side. The table is
// read from the side to move's view ("own" pieces, moving up the board):
// entry 0 draw, 1 the side to move wins, 2 it loses, in 2-bit fields at bit
// index 2 * h + 64 * otherKing + 4096 * (ownPawn - 8) + 200704 * (otherPawn - 8),
// h = file + 4 * rank of the own king (files a to d only), a missing pawn
// standing as square 56.
//
// The rules of play scored here:
// - a stalemate is a draw, a mate a loss for the side mated;
// - capturing the last pawn on the board leaves a draw;
// - a promotion wins, unless the opponent's king can take the new queen at
//   once (the value is then that of the position after the capture), or
//   promoting to a queen and promoting to a rook both leave the opponent
//   stalemated (a draw);
// - after a double step next to an enemy pawn, the en-passant capture is one
//   of the replies;
// - the fifty-move rule plays no part.
// Placements without pawns hold 1 when the kings stand apart, impossible
// placements (kings on one square or next to each other, a pawn on a king's
// square, both pawns on one square) hold 0.
//
// The positions are solved in groups with the same pawn squares. Pawn moves
// and captures cannot be taken back, so a group depends only on groups with
// fewer pawns or with pawns further advanced; those are solved first. Inside
// a group only king moves remain, and the group is solved backwards from its
// decided positions: a position is won once one king move reaches a lost
// position, lost once every move reaches a won one; whatever stays open is a
// draw.
//
// Usage: bitbasegen OUTPUT_FILE
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int WHITE = 0;
constexpr int BLACK = 1;
constexpr int NO_PAWN = -1;         // a missing pawn on the board
constexpr int STORED_NO_PAWN = 56;  // a missing pawn in the table's coordinates
constexpr int PAWN_CODES = 49;      // squares 8..55 and the missing pawn

constexpr std::uint8_t DRAW = 0;
constexpr std::uint8_t WIN = 1;
constexpr std::uint8_t LOSS = 2;
constexpr std::uint8_t OPEN = 3;

constexpr int WORDS = 153664;

int fileOf(int square) { return square & 7; }
int rankOf(int square) { return square >> 3; }
int absolute(int x) { return x < 0 ? -x : x; }

// Squares a king's step apart.
constexpr auto touchingTable = [] {
  std::array<std::array<bool, 64>, 64> table{};
  for (int a = 0; a < 64; a++) {
    for (int b = 0; b < 64; b++) {
      const int df = (a & 7) - (b & 7);
      const int dr = (a >> 3) - (b >> 3);
      table[a][b] = a != b && df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
    }
  }
  return table;
}();
bool touching(int a, int b) { return touchingTable[a][b]; }

// The king's steps from each square.
struct KingSteps {
  int count;
  int target[8];
};
constexpr auto kingSteps = [] {
  std::array<KingSteps, 64> table{};
  for (int from = 0; from < 64; from++) {
    for (int to = 0; to < 64; to++) {
      if (touchingTable[from][to]) table[from].target[table[from].count++] = to;
    }
  }
  return table;
}();

// The same pawn seen with the board turned (a missing pawn stays missing),
// and mirrored across the middle of the board.
int turnedPawn(int pawn) { return pawn == NO_PAWN ? NO_PAWN : pawn ^ 56; }
int mirroredPawn(int pawn) { return pawn == NO_PAWN ? NO_PAWN : pawn ^ 7; }

// A pawn's coordinate in the table, 0 to 48.
std::size_t pawnCode(int pawn) { return static_cast<std::size_t>((pawn == NO_PAWN ? STORED_NO_PAWN : pawn) - 8); }

std::uint8_t fromOpponentsView(std::uint8_t value) { return value == WIN ? LOSS : value == LOSS ? WIN : value; }

// Whether a pawn of the colour on `pawn` attacks `target`.
bool pawnAttacks(int color, int pawn, int target) {
  if (pawn == NO_PAWN) return false;
  const int forward = color == WHITE ? 1 : -1;
  return rankOf(target) - rankOf(pawn) == forward && absolute(fileOf(target) - fileOf(pawn)) == 1;
}

// A position in the board's own orientation: White's pawn moves up.
struct Board {
  int king[2];
  int pawn[2];
  int side;
};

bool isPossible(const Board& b) {
  if (b.king[WHITE] == b.king[BLACK] || touching(b.king[WHITE], b.king[BLACK])) return false;
  for (int color = WHITE; color <= BLACK; color++) {
    const int pawn = b.pawn[color];
    if (pawn == NO_PAWN) continue;
    if (pawn < 8 || pawn > 55 || pawn == b.king[WHITE] || pawn == b.king[BLACK]) return false;
  }
  return b.pawn[WHITE] == NO_PAWN || b.pawn[WHITE] != b.pawn[BLACK];
}

// Results from the side to move's view, by [own pawn][other pawn][own king]
// [other king], the side to move playing up the board; OPEN while unsolved.
std::vector<std::uint8_t> results(static_cast<std::size_t>(PAWN_CODES) * PAWN_CODES * 4096, OPEN);

std::size_t resultSlot(int ownKing, int otherKing, int ownPawn, int otherPawn) {
  return ((pawnCode(ownPawn) * PAWN_CODES + pawnCode(otherPawn)) * 64 + static_cast<std::size_t>(ownKing)) * 64 +
         static_cast<std::size_t>(otherKing);
}

std::size_t resultSlot(const Board& b) {
  if (b.side == WHITE) return resultSlot(b.king[WHITE], b.king[BLACK], b.pawn[WHITE], b.pawn[BLACK]);
  return resultSlot(b.king[BLACK] ^ 56, b.king[WHITE] ^ 56, turnedPawn(b.pawn[BLACK]), turnedPawn(b.pawn[WHITE]));
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bitbasegen: %s\n", what);
  std::exit(1);
}

// The value of a solved position for its side to move; a position without
// pawns is a draw.
std::uint8_t solvedValue(const Board& b) {
  if (b.pawn[WHITE] == NO_PAWN && b.pawn[BLACK] == NO_PAWN) return DRAW;
  const std::uint8_t value = results[resultSlot(b)];
  if (value == OPEN) fail("a position depends on one not yet solved");
  return value;
}

// --- Promotion ---------------------------------------------------------------

// Whether a queen or rook on `piece` attacks `target`, the men on `occupied`
// blocking its lines.
bool sliderAttacks(int piece, bool diagonals, int target, std::uint64_t occupied) {
  const int df = fileOf(target) - fileOf(piece);
  const int dr = rankOf(target) - rankOf(piece);
  if (df == 0 && dr == 0) return false;
  const bool straight = df == 0 || dr == 0;
  const bool diagonal = absolute(df) == absolute(dr);
  if (!straight && !(diagonal && diagonals)) return false;
  const int step = (df > 0 ? 1 : df < 0 ? -1 : 0) + 8 * (dr > 0 ? 1 : dr < 0 ? -1 : 0);
  for (int square = piece + step; square != target; square += step) {
    if ((occupied >> square & 1) != 0) return false;
  }
  return true;
}

// Whether the side to move of b (a bare king, or a king and its pawn) has no
// legal move and is not in check, when the opponent has, instead of its pawn,
// a queen or rook on `piece`.
bool isStalemate(const Board& b, int piece, bool queen) {
  const int mover = b.side;
  const int other = 1 - mover;
  const int king = b.king[mover];
  const int pawn = b.pawn[mover];
  auto bit = [](int square) { return square == NO_PAWN ? 0ULL : 1ULL << square; };
  const std::uint64_t occupied = bit(king) | bit(pawn) | bit(b.king[other]) | bit(piece);
  if (sliderAttacks(piece, queen, king, occupied)) return false;

  const std::uint64_t withoutKing = occupied & ~bit(king);
  for (int i = 0; i < kingSteps[king].count; i++) {
    const int target = kingSteps[king].target[i];
    if (target == pawn || touching(target, b.king[other])) continue;
    if (target != piece && sliderAttacks(piece, queen, target, withoutKing)) continue;
    return false;
  }

  if (pawn != NO_PAWN) {
    const int step = mover == WHITE ? 8 : -8;
    auto pawnCanGo = [&](int target) {
      const std::uint64_t after = (occupied & ~bit(pawn)) | bit(target);
      return !sliderAttacks(piece, queen, king, after);
    };
    const int single = pawn + step;
    if ((occupied >> single & 1) == 0) {
      if (pawnCanGo(single)) return false;
      const int startRank = mover == WHITE ? 1 : 6;
      const int twice = single + step;
      if (rankOf(pawn) == startRank && (occupied >> twice & 1) == 0 && pawnCanGo(twice)) return false;
    }
    if (pawnAttacks(mover, pawn, piece)) return false;  // takes the new piece
  }
  return true;
}

// The value, for the side to move of b, of its pawn promoting on `square`.
std::uint8_t promotionValue(const Board& b, int square) {
  const int mover = b.side;
  const int other = 1 - mover;
  if (touching(b.king[other], square) && !touching(b.king[mover], square)) {
    // The queen is lost at once: what is left, with the promoting side to move.
    Board after = b;
    after.king[other] = square;
    after.pawn[mover] = NO_PAWN;
    return solvedValue(after);
  }
  Board reply = b;
  reply.pawn[mover] = NO_PAWN;
  reply.side = other;
  if (isStalemate(reply, square, true) && isStalemate(reply, square, false)) return DRAW;
  return WIN;
}

// --- Moves -------------------------------------------------------------------

// Calls settled(value) for every legal move of the side to move whose result
// is already known, with the value for the side to move, and local(next) for
// every king move that keeps both pawns in place (next: the position after
// it). When everything is solved (lookUpKingMoves), those king moves are
// looked up and go to settled as well.
template <typename Settled, typename Local>
void forEachMove(const Board& b, bool lookUpKingMoves, Settled settled, Local local);

// The value for the side to move of b, reached by the opponent's double step
// to `passed` + step: the moves of the position and the en-passant capture.
std::uint8_t valueWithEnPassant(const Board& b, int passed) {
  bool win = false;
  bool draw = false;
  forEachMove(
      b, true,
      [&](std::uint8_t value) {
        win = win || value == WIN;
        draw = draw || value == DRAW;
      },
      [](const Board&) {});
  Board after = b;
  after.pawn[b.side] = passed;
  after.pawn[1 - b.side] = NO_PAWN;
  after.side = 1 - b.side;
  const std::uint8_t capture = fromOpponentsView(solvedValue(after));
  win = win || capture == WIN;
  draw = draw || capture == DRAW;
  return win ? WIN : draw ? DRAW : LOSS;
}

template <typename Settled, typename Local>
void forEachMove(const Board& b, bool lookUpKingMoves, Settled settled, Local local) {
  const int mover = b.side;
  const int other = 1 - mover;
  const int king = b.king[mover];
  const int pawn = b.pawn[mover];
  const int enemyPawn = b.pawn[other];
  const bool inCheck = pawnAttacks(other, enemyPawn, king);

  for (int i = 0; i < kingSteps[king].count; i++) {
    const int target = kingSteps[king].target[i];
    if (target == pawn || touching(target, b.king[other]) || pawnAttacks(other, enemyPawn, target)) continue;
    Board next = b;
    next.king[mover] = target;
    next.side = other;
    if (target == enemyPawn) {
      next.pawn[other] = NO_PAWN;
      settled(pawn == NO_PAWN ? DRAW : fromOpponentsView(solvedValue(next)));
    } else if (lookUpKingMoves) {
      settled(fromOpponentsView(solvedValue(next)));
    } else {
      local(next);
    }
  }

  if (pawn == NO_PAWN) return;
  if (enemyPawn != NO_PAWN && pawnAttacks(mover, pawn, enemyPawn)) {
    Board next = b;
    next.pawn[mover] = enemyPawn;
    next.pawn[other] = NO_PAWN;
    next.side = other;
    settled(fromOpponentsView(solvedValue(next)));
  }
  if (inCheck) return;  // a pawn's check is answered only by the king or a capture
  const int step = mover == WHITE ? 8 : -8;
  auto isEmpty = [&](int square) { return square != b.king[WHITE] && square != b.king[BLACK] && square != enemyPawn; };
  const int single = pawn + step;
  if (!isEmpty(single)) return;
  const int lastRank = mover == WHITE ? 7 : 0;
  if (rankOf(single) == lastRank) {
    settled(promotionValue(b, single));
    return;
  }
  Board next = b;
  next.pawn[mover] = single;
  next.side = other;
  settled(fromOpponentsView(solvedValue(next)));

  const int startRank = mover == WHITE ? 1 : 6;
  const int twice = single + step;
  if (rankOf(pawn) != startRank || !isEmpty(twice)) return;
  next.pawn[mover] = twice;
  const bool besideEnemyPawn =
      enemyPawn != NO_PAWN && rankOf(enemyPawn) == rankOf(twice) && absolute(fileOf(enemyPawn) - fileOf(twice)) == 1;
  settled(fromOpponentsView(besideEnemyPawn ? valueWithEnPassant(next, single) : solvedValue(next)));
}

// --- Solving a group of positions with the same pawns -----------------------

constexpr int GROUP_SIZE = 2 * 64 * 64;

int groupIndex(const Board& b) { return b.side * 4096 + b.king[WHITE] * 64 + b.king[BLACK]; }

struct Group {
  std::uint8_t value[GROUP_SIZE];
  std::uint8_t possible[GROUP_SIZE];
  std::uint8_t drawAvailable[GROUP_SIZE];
  std::int32_t openMoves[GROUP_SIZE];
  std::int32_t edgeStart[GROUP_SIZE + 1];  // predecessors of each position, packed
  std::vector<std::int32_t> edgeFrom;
  std::vector<std::int32_t> edgeTo;
  std::vector<std::int32_t> predecessors;
  std::vector<std::int32_t> queue;
};

void solveGroup(Group* g, int whitePawn, int blackPawn) {
  g->edgeFrom.clear();
  g->edgeTo.clear();
  g->queue.clear();
  for (int index = 0; index < GROUP_SIZE; index++) {
    const Board b{{(index >> 6) & 63, index & 63}, {whitePawn, blackPawn}, index >> 12};
    g->value[index] = OPEN;
    g->drawAvailable[index] = 0;
    g->openMoves[index] = 0;
    g->possible[index] = isPossible(b) ? 1 : 0;
    if (g->possible[index] == 0) continue;

    bool anyMove = false;
    bool win = false;
    forEachMove(
        b, false,
        [&](std::uint8_t value) {
          anyMove = true;
          win = win || value == WIN;
          if (value == DRAW) g->drawAvailable[index] = 1;
        },
        [&](const Board& next) {
          anyMove = true;
          g->edgeFrom.push_back(index);
          g->edgeTo.push_back(groupIndex(next));
          g->openMoves[index]++;
        });
    if (win) {
      g->value[index] = WIN;
    } else if (!anyMove) {
      g->value[index] = pawnAttacks(1 - b.side, b.pawn[1 - b.side], b.king[b.side]) ? LOSS : DRAW;
    } else if (g->openMoves[index] == 0) {
      g->value[index] = g->drawAvailable[index] != 0 ? DRAW : LOSS;
    }
    if (g->value[index] == WIN || g->value[index] == LOSS) g->queue.push_back(index);
  }

  // Predecessor lists, grouped by the position reached.
  std::fill(g->edgeStart, g->edgeStart + GROUP_SIZE + 1, 0);
  for (const std::int32_t to : g->edgeTo) g->edgeStart[to + 1]++;
  for (int index = 0; index < GROUP_SIZE; index++) g->edgeStart[index + 1] += g->edgeStart[index];
  g->predecessors.resize(g->edgeTo.size());
  {
    std::vector<std::int32_t> fill(g->edgeStart, g->edgeStart + GROUP_SIZE);
    for (std::size_t e = 0; e < g->edgeTo.size(); e++) {
      g->predecessors[static_cast<std::size_t>(fill[static_cast<std::size_t>(g->edgeTo[e])]++)] = g->edgeFrom[e];
    }
  }

  for (std::size_t next = 0; next < g->queue.size(); next++) {
    const std::int32_t decided = g->queue[next];
    const bool lost = g->value[decided] == LOSS;
    for (std::int32_t e = g->edgeStart[decided]; e < g->edgeStart[decided + 1]; e++) {
      const std::int32_t before = g->predecessors[static_cast<std::size_t>(e)];
      if (g->value[before] != OPEN) continue;
      if (lost) {
        g->value[before] = WIN;
        g->queue.push_back(before);
      } else if (--g->openMoves[before] == 0 && g->drawAvailable[before] == 0) {
        g->value[before] = LOSS;
        g->queue.push_back(before);
      }
    }
  }

  // The mirror image of the group has the same results.
  for (int index = 0; index < GROUP_SIZE; index++) {
    const Board b{{(index >> 6) & 63, index & 63}, {whitePawn, blackPawn}, index >> 12};
    const Board mirror{
        {b.king[WHITE] ^ 7, b.king[BLACK] ^ 7}, {mirroredPawn(whitePawn), mirroredPawn(blackPawn)}, b.side};
    std::uint8_t value = g->value[index];
    if (g->possible[index] == 0 || value == OPEN) value = DRAW;
    results[resultSlot(b)] = value;
    results[resultSlot(mirror)] = value;
  }
}

// How far a pawn has come from its start rank (0 to 5).
int advance(int color, int pawn) {
  if (pawn == NO_PAWN) return 0;
  return color == WHITE ? rankOf(pawn) - 1 : 6 - rankOf(pawn);
}

struct PawnPair {
  int whitePawn;
  int blackPawn;
};

void solveAll() {
  std::vector<PawnPair> pairs;
  std::vector<int> pawnCodes;
  for (int square = 8; square <= 55; square++) pawnCodes.push_back(square);
  pawnCodes.push_back(NO_PAWN);
  for (const int white : pawnCodes) {
    for (const int black : pawnCodes) {
      if (white == NO_PAWN && black == NO_PAWN) continue;
      if (white == black) continue;
      pairs.push_back({white, black});
    }
  }
  // Fewer pawns first, then the pawns furthest advanced: every pawn move and
  // capture leads to a group solved before.
  auto pawnCount = [](const PawnPair& p) { return (p.whitePawn != NO_PAWN) + (p.blackPawn != NO_PAWN); };
  auto progress = [](const PawnPair& p) { return advance(WHITE, p.whitePawn) + advance(BLACK, p.blackPawn); };
  std::stable_sort(pairs.begin(), pairs.end(), [&](const PawnPair& a, const PawnPair& b) {
    if (pawnCount(a) != pawnCount(b)) return pawnCount(a) < pawnCount(b);
    return progress(a) > progress(b);
  });

  static Group group;
  std::vector<std::uint8_t> solved(PAWN_CODES * PAWN_CODES, 0);
  for (const PawnPair& p : pairs) {
    // The colour-exchanged group holds the same positions, and the mirrored
    // groups are filled in with this one.
    auto key = [](int white, int black) { return pawnCode(white) * PAWN_CODES + pawnCode(black); };
    if (solved[key(p.whitePawn, p.blackPawn)] != 0) continue;
    solveGroup(&group, p.whitePawn, p.blackPawn);
    for (const int mirror : {0, 1}) {
      const int white = mirror != 0 ? mirroredPawn(p.whitePawn) : p.whitePawn;
      const int black = mirror != 0 ? mirroredPawn(p.blackPawn) : p.blackPawn;
      solved[key(white, black)] = 1;
      solved[key(turnedPawn(black), turnedPawn(white))] = 1;
    }
  }
}

// The stored entry of one placement, own side to move.
std::uint64_t storedEntry(int ownKing, int otherKing, int ownPawn, int otherPawn) {
  const Board b{{ownKing, otherKing}, {ownPawn, otherPawn}, WHITE};
  if (!isPossible(b)) return DRAW;
  if (ownPawn == NO_PAWN && otherPawn == NO_PAWN) return WIN;
  const std::uint8_t value = results[resultSlot(b)];
  if (value == OPEN) fail("a position was left unsolved");
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bitbasegen OUTPUT_FILE\n");
    return 2;
  }
  solveAll();

  std::vector<std::uint64_t> words(WORDS, 0);
  for (int otherPawn = 8; otherPawn <= 56; otherPawn++) {
    for (int ownPawn = 8; ownPawn <= 56; ownPawn++) {
      for (int otherKing = 0; otherKing < 64; otherKing++) {
        std::uint64_t word = 0;
        for (int h = 0; h < 32; h++) {
          const int ownKing = (h & 3) + 8 * (h >> 2);
          word |= storedEntry(ownKing, otherKing, ownPawn == STORED_NO_PAWN ? NO_PAWN : ownPawn,
                              otherPawn == STORED_NO_PAWN ? NO_PAWN : otherPawn)
                  << (2 * h);
        }
        words[static_cast<std::size_t>(otherKing + 64 * (ownPawn - 8) + 3136 * (otherPawn - 8))] = word;
      }
    }
  }

  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) fail("cannot open the output file");
  std::fprintf(out,
               "// The king-and-pawn bitbase: 2-bit results (0 draw, 1 the side to move wins,\n"
               "// 2 it loses) of every position with two kings and at most one pawn a side.\n"
               "// Written by tools/bitbasegen.cpp at build time; do not edit.\n"
               "#include \"evaluation/bitbase.h\"\n\n"
               "const std::uint64_t kpkpBitbase[KPKP_BITBASE_WORDS] = {\n");
  for (std::size_t i = 0; i < words.size(); i++) {
    std::fprintf(out, "%s0x%" PRIx64 "ULL,%s", i % 6 == 0 ? "    " : " ", words[i], i % 6 == 5 ? "\n" : "");
  }
  std::fprintf(out, "\n};\n");
  if (std::fclose(out) != 0) fail("cannot write the output file");
  return 0;
}
