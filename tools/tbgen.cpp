// Writes table files for the engine's tablebase access layer (format in
// search/tbaccess.h), solved by retrograde analysis: the endings of a king
// and one queen, rook, bishop or knight against a bare king.
//
// The stronger side is the table's first side. Its moves and the lone
// king's are generated here from the rules of play (not with the engine's
// move generator, so that the tests can hold the engine and the tables
// against each other). The solving runs backwards from the mates: a position
// with the stronger side to move is won in n + 1 once one of its moves reaches
// a position lost in n; a position with the lone king to move is lost in n
// once every one of its moves reaches a won position, the last of them won in
// n. Taking the piece leaves two kings: a draw. Whatever is not decided at
// the end is a draw; placements that cannot arise hold "no value".
//
// Usage: tbgen DIRECTORY [TABLE ...]   (tables kqk, krk, kbk, knk; default all)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "search/tbaccess.h"

namespace {

constexpr int POSITIONS = 64 * 64 * 64;
constexpr std::int16_t UNDECIDED = -32768;  // a value no table holds

enum PieceKind { KIND_KNIGHT, KIND_BISHOP, KIND_ROOK, KIND_QUEEN };

int fileOf(int square) { return square & 7; }
int rankOf(int square) { return square >> 3; }
int absolute(int value) { return value < 0 ? -value : value; }

bool kingsTouch(int a, int b) {
  return absolute(fileOf(a) - fileOf(b)) <= 1 && absolute(rankOf(a) - rankOf(b)) <= 1;
}

// Whether the piece on from reaches to (a move, or an attack), with the
// squares blockerA and blockerB (or -1) the only other men in its way.
bool pieceReaches(int kind, int from, int to, int blockerA, int blockerB) {
  const int df = fileOf(to) - fileOf(from);
  const int dr = rankOf(to) - rankOf(from);
  if (from == to) return false;
  if (kind == KIND_KNIGHT) {
    return (absolute(df) == 1 && absolute(dr) == 2) || (absolute(df) == 2 && absolute(dr) == 1);
  }
  const bool straight = df == 0 || dr == 0;
  const bool diagonal = absolute(df) == absolute(dr);
  if (!((straight && (kind == KIND_ROOK || kind == KIND_QUEEN)) ||
        (diagonal && (kind == KIND_BISHOP || kind == KIND_QUEEN)))) {
    return false;
  }
  const int step = (df > 0 ? 1 : df < 0 ? -1 : 0) + 8 * (dr > 0 ? 1 : dr < 0 ? -1 : 0);
  for (int square = from + step; square != to; square += step) {
    if (square == blockerA || square == blockerB) return false;
  }
  return true;
}

// The squares next to a square.
int getNeighbours(int square, int* neighbours) {
  int count = 0;
  for (int dr = -1; dr <= 1; dr++) {
    for (int df = -1; df <= 1; df++) {
      const int f = fileOf(square) + df, r = rankOf(square) + dr;
      if ((df != 0 || dr != 0) && f >= 0 && f < 8 && r >= 0 && r < 8) neighbours[count++] = f + 8 * r;
    }
  }
  return count;
}

// Piece x, the stronger side's king k, the lone king d.
int packPosition(int x, int k, int d) { return (x << 12) | (k << 6) | d; }

// Side 0: the stronger side to move; then the lone king must not be in check.
bool isLegal(int kind, int side, int x, int k, int d) {
  if (x == k || x == d || k == d || kingsTouch(k, d)) return false;
  return side == 1 || !pieceReaches(kind, x, d, k, -1);
}

struct Solution {
  std::vector<std::int16_t> value[2];  // table encoding, by packed position
  int longestWin = 0;
  int positions[2] = {0, 0};  // legal ones per side
  int decided[2] = {0, 0};
};

void solve(int kind, Solution* solution) {
  std::vector<std::uint8_t> movesLeft(POSITIONS, 0);
  for (int side = 0; side < 2; side++) solution->value[side].assign(POSITIONS, TABLEBASE_ACCESS_NO_VALUE);
  std::vector<int> lost, won;
  int neighbours[8];

  for (int x = 0; x < 64; x++) {
    for (int k = 0; k < 64; k++) {
      for (int d = 0; d < 64; d++) {
        for (int side = 0; side < 2; side++) {
          if (isLegal(kind, side, x, k, d)) {
            solution->value[side][packPosition(x, k, d)] = UNDECIDED;
            solution->positions[side]++;
          }
        }
        if (!isLegal(kind, 1, x, k, d)) continue;
        // The lone king's moves, capturing an unprotected piece included.
        int moves = 0;
        const int count = getNeighbours(d, neighbours);
        for (int i = 0; i < count; i++) {
          const int to = neighbours[i];
          if (kingsTouch(to, k)) continue;
          if (to != x && pieceReaches(kind, x, to, k, -1)) continue;
          moves++;
        }
        const int position = packPosition(x, k, d);
        movesLeft[position] = static_cast<std::uint8_t>(moves);
        if (moves == 0) {
          const bool inCheck = pieceReaches(kind, x, d, k, -1);
          solution->value[1][position] = inCheck ? -32766 : 0;
          if (inCheck) lost.push_back(position);
        }
      }
    }
  }

  for (int distance = 0; !lost.empty(); distance++) {
    // Positions lost in distance moves: the moves of the stronger side that
    // lead there win in distance + 1.
    won.clear();
    for (const int position : lost) {
      const int x = position >> 12, k = (position >> 6) & 63, d = position & 63;
      const auto markWon = [&](int from) {
        if (solution->value[0][from] == UNDECIDED) {
          solution->value[0][from] = static_cast<std::int16_t>(32767 - (distance + 1));
          won.push_back(from);
        }
      };
      const int count = getNeighbours(k, neighbours);
      for (int i = 0; i < count; i++) {
        const int from = neighbours[i];
        if (from != x && from != d && isLegal(kind, 0, x, from, d)) markWon(packPosition(x, from, d));
      }
      for (int from = 0; from < 64; from++) {
        if (from != k && from != d && pieceReaches(kind, from, x, k, d) && isLegal(kind, 0, from, k, d)) {
          markWon(packPosition(from, k, d));
        }
      }
    }
    if (!won.empty()) solution->longestWin = distance + 1;
    // Lone-king positions whose every move reaches a won position.
    lost.clear();
    for (const int position : won) {
      const int x = position >> 12, k = (position >> 6) & 63, d = position & 63;
      const int count = getNeighbours(d, neighbours);
      for (int i = 0; i < count; i++) {
        const int from = neighbours[i];
        if (from == x || from == k || !isLegal(kind, 1, x, k, from)) continue;
        const int previous = packPosition(x, k, from);
        if (solution->value[1][previous] == UNDECIDED && --movesLeft[previous] == 0) {
          solution->value[1][previous] = static_cast<std::int16_t>((distance + 1) - 32766);
          lost.push_back(previous);
        }
      }
    }
  }

  for (int side = 0; side < 2; side++) {
    for (std::int16_t& value : solution->value[side]) {
      if (value == UNDECIDED) {
        value = 0;
      } else if (value != TABLEBASE_ACCESS_NO_VALUE && value != 0) {
        solution->decided[side]++;
      }
    }
  }
}

bool writeTable(const char* directory, int table, int kind, int side, const Solution& solution) {
  char name[32];
  char path[4200];
  if (getTablebaseFileName(table, side, name, sizeof(name)) != 0) return false;
  const int length = std::snprintf(path, sizeof(path), "%s/%s", directory, name);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(path)) {
    std::fprintf(stderr, "tbgen: the directory name is too long\n");
    return false;
  }
  const TablebaseMaterial* material = getTablebaseMaterial(table);
  std::vector<unsigned char> bytes(TABLEBASE_HEADER_SIZE + 2 * material->entryCount);
  getTablebaseHeader(table, side, bytes.data());
  for (std::size_t index = 0; index < material->entryCount; index++) {
    bytes[TABLEBASE_HEADER_SIZE + 2 * index] = TABLEBASE_ACCESS_NO_VALUE & 0xff;
    bytes[TABLEBASE_HEADER_SIZE + 2 * index + 1] = TABLEBASE_ACCESS_NO_VALUE >> 8;
  }
  // The first side's piece in its kind's first slot, the kings in slot 15.
  const int pieceSlot[4] = {3, 6, 9, 12};
  std::int32_t first[16] = {}, second[16] = {};
  for (int position = 0; position < POSITIONS; position++) {
    first[pieceSlot[kind]] = position >> 12;
    first[15] = (position >> 6) & 63;
    second[15] = position & 63;
    const std::uint64_t index = getTablebaseIndex(table, side, first, second, TABLEBASE_NO_EN_PASSANT, 0);
    const auto value = static_cast<std::uint16_t>(solution.value[side][position]);
    bytes[TABLEBASE_HEADER_SIZE + 2 * index] = static_cast<unsigned char>(value & 0xff);
    bytes[TABLEBASE_HEADER_SIZE + 2 * index + 1] = static_cast<unsigned char>(value >> 8);
  }
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "tbgen: cannot create %s\n", path);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) std::fprintf(stderr, "tbgen: cannot write %s\n", path);
  return written && closed;
}

// The piece kind of a table of a king and one piece against a king, or -1.
int getKindOfTable(int table) {
  const TablebaseMaterial* material = getTablebaseMaterial(table);
  if (material == nullptr || material->men != 3 || material->count[0][TB_PAWNS] != 0) return -1;
  if (material->count[0][TB_QUEENS] == 1) return KIND_QUEEN;
  if (material->count[0][TB_ROOKS] == 1) return KIND_ROOK;
  if (material->count[0][TB_BISHOPS] == 1) return KIND_BISHOP;
  if (material->count[0][TB_KNIGHTS] == 1) return KIND_KNIGHT;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tbgen DIRECTORY [TABLE ...]   (TABLE: kqk, krk, kbk, knk; default all)\n");
    return 2;
  }
  const char* defaults[] = {"kqk", "krk", "kbk", "knk"};
  const int count = argc > 2 ? argc - 2 : 4;
  for (int i = 0; i < count; i++) {
    const char* name = argc > 2 ? argv[i + 2] : defaults[i];
    const int table = findTablebaseByName(name);
    const int kind = getKindOfTable(table);
    if (kind < 0) {
      std::fprintf(stderr, "tbgen: cannot generate '%s' (only kqk, krk, kbk, knk)\n", name);
      return 1;
    }
    Solution solution;
    solve(kind, &solution);
    for (int side = 0; side < 2; side++) {
      if (!writeTable(argv[1], table, kind, side, solution)) return 1;
    }
    std::printf("%s: %d + %d positions, %d + %d decided, longest mate %d moves\n", name, solution.positions[0],
                solution.positions[1], solution.decided[0], solution.decided[1], solution.longestWin);
  }
  return 0;
}
