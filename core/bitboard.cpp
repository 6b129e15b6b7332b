/*
 * Builds the lookup tables behind bitboard move generation and answers pawn, piece and slider
 * questions from them. Slider attacks are built in three layers: rays walked for every occupancy
 * byte of a line, magic tables filled from that line scheme, and dense tables filled from the
 * magic ones. initializeSquareDistances must run before initializeBitboard, because the rings,
 * leaper sets and ray steps read its distances. Look-ups that read the tables give right answers
 * only after both calls. The tables are shared globals, written during start-up.
 */
#include "core/bitboard.h"

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "data/magics.h"

int fileDistance[64][64];
int rankDistance[64][64];
int distance[64][64];
int taxicabDistance[64][64];

Bitboard squareBit[64];
Bitboard squareClearMask[64];
// Index 0 gives -1 here and in lowestBitOfWord, so an empty word can be told from one whose answer
// is bit 0.
std::int8_t highestBitOfWord[65536];
std::int8_t lowestBitOfWord[65536];
std::uint8_t bitCountOfWord[65536];
std::uint8_t filesOfWord[65536];
// First index: which 16-bit quarter of the board the word comes from. The lists hold board squares
// from the highest down, so word 0x8001 of quarter 1 lists 31, then 16.
SquareList squareListOfWord[4][65536];

// Cumulative sets in spite of the name: entry [d][s] holds every square at distance d or less, s
// included. The largest king distance is 7 and the largest taxicab distance 14, hence 8 and 15
// entries.
Bitboard distanceRing[8][64];
Bitboard taxicabRing[15][64];

Bitboard fileRangeMask[8][8];
Bitboard filesEastOf[64];
Bitboard filesWestOf[64];
Bitboard ranksInFront[2][64];
Bitboard ranksBehind[2][64];

// Both ends are excluded. Pairs that share no rank, file or diagonal are never written and stay
// empty.
Bitboard squaresBetween[64][64];
// Indexed [b][a]: the squares beyond b as seen from a. For b = c3 and a = a1 that is d4 to h8.
Bitboard squaresBehind[64][64];

Bitboard generalAttacks[16][64];
RookMagic rookMagic[64];
BishopMagic bishopMagic[64];
SliderAttacks rookAttacks[64];
SliderAttacks bishopAttacks[64];

namespace {
// The dense attack sets of both slider kinds: 102400 for the rooks, 5248
// for the bishops.
constexpr std::size_t SLIDER_ATTACK_SETS = 102400 + 5248;
// One array shared by all squares and both slider kinds. Each SliderAttacks record points at its
// own stretch of it, so the stretches must add up to exactly this size.
Bitboard sliderAttackSets[SLIDER_ATTACK_SETS];
}  // namespace
// Indexed by colour, castling rights and the occupancy byte of that colour's back rank, with the
// a-file in bit 0.
Bitboard castlingTargets[2][16][256];

SquareLines squareLines[64];
// Indexed by square, line (rank, file, diagonal, anti-diagonal) and that line's occupancy byte.
Bitboard lineAttacks[64][4][256];

// --- Look-ups on sets --------------------------------------------------------

Bitboard getPawnPushTargets(int color, int square, Bitboard occupancy) {
  Bitboard targets = 0;
  if (color == WHITE) {
    // The bound keeps square + 8 on the board; a pawn on the last rank gets an empty set.
    if (square < 56 && (occupancy & squareBit[square + 8]) == 0) {
      targets = squareBit[square + 8];
      // The double step is tried only inside the single step's branch, so a blocker directly in
      // front stops both. From e2 (12) the squares are 20 and then 28.
      if (rank(square) == 1 && (occupancy & squareBit[square + 16]) == 0) {
        targets |= squareBit[square + 16];
      }
    }
  } else {
    if (square >= 8 && (occupancy & squareBit[square - 8]) == 0) {
      targets = squareBit[square - 8];
      if (rank(square) == 6 && (occupancy & squareBit[square - 16]) == 0) {
        targets |= squareBit[square - 16];
      }
    }
  }
  return targets;
}

Bitboard getTargetSquares(int square, int pieceCode, Bitboard occupancy) {
  switch (pieceType(pieceCode)) {
    case KING:
      return getKingMoves(square);
    case ROOK:
      return getRookMoves(square, occupancy);
    case KNIGHT:
      return getKnightMoves(square);
    case BISHOP:
      return getBishopMoves(square, occupancy);
    case QUEEN:
      return getQueenMoves(square, occupancy);
    case PAWN:
      // Only pawns move and capture differently, so their set joins two separate look-ups.
      return getPawnCaptureTargets(pieceCode, square, occupancy) |
             getPawnPushTargets(pieceColor(pieceCode), square, occupancy);
    default:
      return 0;
  }
}

// Differs from getTargetSquares only for pawns, whose pushes attack nothing and are left out.
Bitboard getAttackedSquares(int square, int pieceCode, Bitboard set) {
  if (pieceType(pieceCode) == PAWN) return getPawnCaptureTargets(pieceCode, square, set);
  return getTargetSquares(square, pieceCode, set);
}

// Moves the whole set one king step in all eight directions and overwrites it. A square of the old
// set survives only if it neighbours another one. Masking off the a-file before westward shifts
// and the h-file before eastward ones stops bits from wrapping to the opposite edge.
void getKingMovesOfSet(Bitboard* set) {
  const Bitboard s = *set;
  const Bitboard west = s & notFileA;
  const Bitboard east = s & notFileH;
  *set = (west >> 1) | (west << 7) | (west >> 9) | (east << 1) | (east >> 7) | (east << 9) |
         (s << 8) | (s >> 8);
}

// Members not in line with the square add only themselves, since their between set is empty.
Bitboard getBetweenUnion(int square, Bitboard set) {
  Bitboard result = set;
  Bitboard rest = set;
  int s;
  while ((s = popLowestSquare(&rest)) >= 0) result |= squaresBetween[square][s];
  return result;
}

// Finds where a pawn that was pushed to the square came from, without checking that a pawn stands
// there. A double step is assumed when the square behind is empty: for White on e4 (28), an empty
// e3 (20) gives e2 (12), an occupied e3 gives e3.
Bitboard getPawnOriginSquare(int color, int square, Bitboard occupancy) {
  if (color == WHITE) {
    if (square < 8) return 0;
    const int below = square - 8;
    if (rank(square) == 3 && (occupancy & squareBit[below]) == 0) return squareBit[square - 16];
    return squareBit[below];
  }
  if (square >= 56) return 0;
  const int above = square + 8;
  if (rank(square) == 4 && (occupancy & squareBit[above]) == 0) return squareBit[square + 16];
  return squareBit[above];
}

// --- The line scheme ---------------------------------------------------------

void setLineOccupancyBits(int square, LineOccupancy* occupancy) {
  // A square lies on four lines, so four bytes change together; updating fewer would make rook and
  // bishop look-ups disagree about the same piece.
  const SquareLines& lines = squareLines[square];
  for (int k = 0; k < 4; ++k) occupancy->byte[lines.line[k]] |= lines.bit[k];
}

void clearLineOccupancyBits(int square, LineOccupancy* occupancy) {
  const SquareLines& lines = squareLines[square];
  for (int k = 0; k < 4; ++k) occupancy->byte[lines.line[k]] &= lines.clearBit[k];
}

void getLineOccupancy(Bitboard set, LineOccupancy* occupancy) {
  std::memset(occupancy->byte, 0, sizeof occupancy->byte);
  int square;
  while ((square = popLowestSquare(&set)) >= 0) setLineOccupancyBits(square, occupancy);
}

Bitboard getRookLineAttacks(int square, const LineOccupancy* occupancy) {
  const SquareLines& lines = squareLines[square];
  return lineAttacks[square][0][occupancy->byte[lines.line[0]]] |
         lineAttacks[square][1][occupancy->byte[lines.line[1]]];
}

Bitboard getBishopLineAttacks(int square, const LineOccupancy* occupancy) {
  const SquareLines& lines = squareLines[square];
  return lineAttacks[square][2][occupancy->byte[lines.line[2]]] |
         lineAttacks[square][3][occupancy->byte[lines.line[3]]];
}

// --- Start-up ----------------------------------------------------------------

void initializeSquareDistances() {
  for (int a = 0; a < 64; ++a) {
    for (int b = 0; b < 64; ++b) {
      const int df = file(a) > file(b) ? file(a) - file(b) : file(b) - file(a);
      const int dr = rank(a) > rank(b) ? rank(a) - rank(b) : rank(b) - rank(a);
      fileDistance[a][b] = df;
      rankDistance[a][b] = dr;
      // The larger difference is the number of king moves, the sum the number of single rank or
      // file steps: a1 to d2 gives 3 and 4.
      distance[a][b] = df > dr ? df : dr;
      taxicabDistance[a][b] = df + dr;
    }
  }
}

// Tests the number range only. A step off the h-file lands on a valid square of the next rank, so
// callers need a further test against wrapping.
static bool isOnBoard(int square) { return square >= 0 && square < 64; }

// The squares reached from `square` by the given offsets that are on the
// board and within the given king-distance range (which rules out wrapping).
template <int N>
static Bitboard leaperSet(int square, const int (&offsets)[N], int minDistance, int maxDistance) {
  Bitboard set = 0;
  for (const int offset : offsets) {
    const int target = square + offset;
    // Example: a king on h1 (7) plus 1 gives a2 (8), which is on the board but at distance 7, so
    // it is dropped.
    if (isOnBoard(target) && distance[square][target] >= minDistance &&
        distance[square][target] <= maxDistance) {
      set |= squareBit[target];
    }
  }
  return set;
}

static void initializeBitTables() {
  for (int s = 0; s < 64; ++s) {
    squareBit[s] = 1ULL << s;
    squareClearMask[s] = ~squareBit[s];
  }
  highestBitOfWord[0] = -1;
  lowestBitOfWord[0] = -1;
  bitCountOfWord[0] = 0;
  for (int v = 1; v < 65536; ++v) {
    int lowest = -1;
    int highest = -1;
    int count = 0;
    for (int b = 0; b < 16; ++b) {
      if ((v & (1 << b)) != 0) {
        if (lowest < 0) lowest = b;
        highest = b;
        ++count;
      }
    }
    lowestBitOfWord[v] = static_cast<std::int8_t>(lowest);
    highestBitOfWord[v] = static_cast<std::int8_t>(highest);
    bitCountOfWord[v] = static_cast<std::uint8_t>(count);
  }
  // A word covers two ranks; folding its high byte onto the low one leaves one bit per occupied
  // file. 0x0180 becomes 0x81, the a- and h-files.
  for (int v = 0; v < 65536; ++v) filesOfWord[v] = static_cast<std::uint8_t>((v | (v >> 8)) & 0xff);
}

static void initializeRingsAndMasks() {
  for (int s = 0; s < 64; ++s) {
    for (int d = 0; d < 8; ++d) distanceRing[d][s] = 0;
    for (int d = 0; d < 15; ++d) taxicabRing[d][s] = 0;
    for (int t = 0; t < 64; ++t) {
      // Adding t to every ring from its own distance upwards is what makes the sets cumulative.
      for (int d = distance[s][t]; d < 8; ++d) distanceRing[d][s] |= squareBit[t];
      for (int d = taxicabDistance[s][t]; d < 15; ++d) taxicabRing[d][s] |= squareBit[t];
    }
  }
  // darkSquares, lightSquares, notFileA, notFileH, borderSquares and
  // seventhRank are compile-time constants of the header.
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 8; ++k) {
      Bitboard set = 0;
      // Runs from the smaller to the larger file, so the mask includes both ends and is the same
      // for [i][k] and [k][i].
      for (int j = i < k ? i : k; j <= (i < k ? k : i); ++j) set |= fileMask[j];
      fileRangeMask[i][k] = set;
    }
  }
}

static void initializeKingAttacks() {
  constexpr int offsets[8] = {-9, -8, -7, -1, 1, 7, 8, 9};
  for (int s = 0; s < 64; ++s) generalAttacks[KING][s] = leaperSet(s, offsets, 1, 1);
}

static void initializeRookRays() {
  constexpr int steps[4] = {1, -1, 8, -8};
  for (int s = 0; s < 64; ++s) {
    Bitboard set = 0;
    for (const int step : steps) {
      for (int k = 1; k <= 7; ++k) {
        const int target = s + k * step;
        if (!isOnBoard(target)) break;
        // Only sideways steps can slip onto another rank; steps of 8 leave the board by number and
        // are caught above.
        if ((step == 1 || step == -1) && rank(target) != rank(s)) break;
        set |= squareBit[target];
      }
    }
    generalAttacks[ROOK][s] = set;
  }
}

static void initializeBishopRays() {
  constexpr int steps[4] = {7, -7, 9, -9};
  for (int s = 0; s < 64; ++s) {
    Bitboard set = 0;
    for (const int step : steps) {
      for (int k = 1; k <= 7; ++k) {
        const int target = s + k * step;
        // On a true diagonal both distances are equal. From h1 (7), adding 9 gives a3 (16) with
        // distances 7 and 2, so the ray ends.
        if (!isOnBoard(target) || fileDistance[s][target] != rankDistance[s][target]) break;
        set |= squareBit[target];
      }
    }
    generalAttacks[BISHOP][s] = set;
  }
}

static void initializeQueenRays() {
  for (int s = 0; s < 64; ++s) {
    generalAttacks[QUEEN][s] = generalAttacks[ROOK][s] | generalAttacks[BISHOP][s];
  }
}

static void initializeKnightAttacks() {
  constexpr int offsets[8] = {-17, -15, -10, -6, 6, 10, 15, 17};
  // True knight jumps have king distance 2, while wrapped ones are farther: g1 (6) plus 10 is a3
  // (16), at distance 6.
  for (int s = 0; s < 64; ++s) generalAttacks[KNIGHT][s] = leaperSet(s, offsets, 1, 2);
}

static void initializePawnCaptures() {
  constexpr int whiteOffsets[2] = {7, 9};
  constexpr int blackOffsets[2] = {-7, -9};
  for (int s = 0; s < 64; ++s) {
    generalAttacks[WHITE_PAWN][s] = leaperSet(s, whiteOffsets, 1, 1);
    generalAttacks[BLACK_PAWN][s] = leaperSet(s, blackOffsets, 1, 1);
  }
}

// The step from a towards b, for b on a line through a.
static int lineStep(int a, int b) { return (b - a) / distance[a][b]; }

static void initializeSquaresBehind() {
  for (int a = 0; a < 64; ++a) {
    Bitboard targets = generalAttacks[QUEEN][a];
    int b;
    while ((b = popLowestSquare(&targets)) >= 0) {
      const int step = lineStep(a, b);
      Bitboard set = 0;
      // Neighbouring squares on a ray are at distance 1; a larger jump means the step wrapped
      // round the edge.
      for (int previous = b, next = b + step; isOnBoard(next) && distance[previous][next] == 1;
           previous = next, next += step) {
        set |= squareBit[next];
      }
      squaresBehind[b][a] = set;
    }
  }
}

static void initializeSquaresBetween() {
  for (int a = 0; a < 64; ++a) {
    Bitboard targets = generalAttacks[QUEEN][a];
    int b;
    while ((b = popLowestSquare(&targets)) >= 0) {
      const int step = lineStep(a, b);
      Bitboard set = 0;
      for (int s = a + step; s != b; s += step) set |= squareBit[s];
      squaresBetween[a][b] = set;
    }
  }
}

static void initializeLineIndices() {
  for (int s = 0; s < 64; ++s) {
    SquareLines& lines = squareLines[s];
    const int f = file(s);
    const int r = rank(s);
    // The four ranges do not overlap: ranks use 0 to 7, files 8 to 15, diagonals 16 to 30 and
    // anti-diagonals 31 to 45. For e4 the lines are 3, 12, 24 and 38.
    lines.line[0] = r;
    lines.line[1] = 8 + f;
    lines.line[2] = 23 + f - r;
    lines.line[3] = 31 + f + r;
    // Within a line each square needs a bit of its own. The file tells squares apart on a rank; on
    // the other three lines the rank does.
    lines.bit[0] = static_cast<std::uint8_t>(1 << (7 - f));
    lines.bit[1] = static_cast<std::uint8_t>(1 << (7 - r));
    lines.bit[2] = static_cast<std::uint8_t>(1 << (7 - r));
    lines.bit[3] = static_cast<std::uint8_t>(1 << r);
    for (int k = 0; k < 4; ++k) lines.clearBit[k] = static_cast<std::uint8_t>(~lines.bit[k]);
  }
}

static void initializeLineAttacks() {
  // The file and rank steps along the rank, the file, the diagonal and the
  // anti-diagonal, each in both senses.
  constexpr int fileSteps[4] = {1, 0, 1, 1};
  constexpr int rankSteps[4] = {0, 1, 1, -1};
  for (int s = 0; s < 64; ++s) {
    for (int k = 0; k < 4; ++k) {
      for (int byte = 0; byte < 256; ++byte) {
        Bitboard set = 0;
        for (int sense = 1; sense >= -1; sense -= 2) {
          int f = file(s) + sense * fileSteps[k];
          int r = rank(s) + sense * rankSteps[k];
          while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            const int target = getSquare(f, r);
            set |= squareBit[target];
            // Tested after the square is added, so the first blocker belongs to the attack set
            // whatever its colour. The walk starts one step away, so the slider's own bit has no
            // effect.
            if ((byte & squareLines[target].bit[k]) != 0) break;
            f += sense * fileSteps[k];
            r += sense * rankSteps[k];
          }
        }
        lineAttacks[s][k][byte] = set;
      }
    }
  }
}

static void initializeCastlingTargets() {
  constexpr int shortRight[2] = {WHITE_00, BLACK_00};
  constexpr int longRight[2] = {WHITE_000, BLACK_000};
  constexpr int shortTarget[2] = {G1, G8};
  constexpr int longTarget[2] = {C1, C8};
  // Back-rank bits that must be empty: f and g; b, c and d.
  constexpr unsigned shortPath = (1u << 5) | (1u << 6);
  constexpr unsigned longPath = (1u << 1) | (1u << 2) | (1u << 3);
  for (int color = 0; color < 2; ++color) {
    for (int rights = 0; rights < 16; ++rights) {
      for (unsigned byte = 0; byte < 256; ++byte) {
        Bitboard set = 0;
        // Only rights and empty squares count; attacks on the king's path are not tested here.
        // With both rights, byte 0x91 (a, e and h occupied) allows both targets, while 0x93 (b
        // too) leaves only the short one.
        if ((rights & shortRight[color]) != 0 && (byte & shortPath) == 0) {
          set |= squareBit[shortTarget[color]];
        }
        if ((rights & longRight[color]) != 0 && (byte & longPath) == 0) {
          set |= squareBit[longTarget[color]];
        }
        castlingTargets[color][rights][byte] = set;
      }
    }
  }
}

static void initializeFileAndRankSets() {
  for (int s = 0; s < 64; ++s) {
    Bitboard east = 0, west = 0, above = 0, below = 0;
    for (int t = 0; t < 64; ++t) {
      // Whole half-boards, not limited to the square's own file or rank; the square's own file and
      // rank are left out.
      if (file(t) > file(s)) east |= squareBit[t];
      if (file(t) < file(s)) west |= squareBit[t];
      if (rank(t) > rank(s)) above |= squareBit[t];
      if (rank(t) < rank(s)) below |= squareBit[t];
    }
    filesEastOf[s] = east;
    filesWestOf[s] = west;
    ranksInFront[WHITE][s] = above;
    ranksInFront[BLACK][s] = below;
    ranksBehind[WHITE][s] = below;
    ranksBehind[BLACK][s] = above;
  }
}

static void initializeSquareLists() {
  for (int chunk = 0; chunk < 4; ++chunk) {
    for (int v = 0; v < 65536; ++v) {
      SquareList& list = squareListOfWord[chunk][v];
      Bitboard set = static_cast<Bitboard>(v) << (16 * chunk);
      int count = 0;
      int square;
      while ((square = popHighestSquare(&set)) >= 0) {
        list.square[count++] = static_cast<std::uint8_t>(square);
      }
      list.count = count;
    }
  }
}

static void initializeMagicMasks() {
  for (int s = 0; s < 64; ++s) {
    // A piece on the last square of a ray cannot shorten it, so edge squares are dropped to keep
    // the tables small. An edge on which the slider itself stands is kept, because its ray runs
    // along it.
    Bitboard rookEnds = 0;
    if (file(s) != 0) rookEnds |= fileMask[0];
    if (file(s) != 7) rookEnds |= fileMask[7];
    if (rank(s) != 0) rookEnds |= rankMask[0];
    if (rank(s) != 7) rookEnds |= rankMask[7];
    rookMagic[s].mask = generalAttacks[ROOK][s] & ~rookEnds;
    bishopMagic[s].mask = generalAttacks[BISHOP][s] & ~borderSquares;
  }
}

// Stages the attack sets of every subset of a mask at their magic indexes.
// The subsets come from the mask's squares, listed from the highest down, and
// the attacks from the line scheme.
static void stageMagicAttacks(int square, Bitboard mask, std::uint64_t multiplier, int shift,
                              bool rook, Bitboard* table) {
  // Twelve is the largest mask: a rook on a1 has a2 to a7 and b1 to g1.
  int places[12];
  int size = 0;
  for (int& place : places) place = -1;
  while (mask != 0) places[size++] = popHighestSquare(&mask);
  const int subsets = 1 << size;
  for (int i = 0; i < subsets; ++i) {
    Bitboard subset = 0;
    for (int p = 0; p < size; ++p) {
      if ((i & (1 << p)) != 0) subset |= squareBit[places[p]];
    }
    LineOccupancy occupancy;
    getLineOccupancy(subset, &occupancy);
    // Subsets may share an index only if their attacks are equal, as a later one overwrites an
    // earlier one. The shift must also keep the index inside the table given.
    table[(subset * multiplier) >> shift] =
        rook ? getRookLineAttacks(square, &occupancy) : getBishopLineAttacks(square, &occupancy);
  }
}

namespace {
// The row lengths are the subset counts of the largest masks, 2^12 and 2^9. They must match the
// records' own arrays, whose size sets how much is copied.
struct MagicStaging {
  Bitboard rook[64][4096];
  Bitboard bishop[64][512];
};
}  // namespace

static void initializeMagicAttacks() {
  // Staged on the heap and copied; should the memory not be had, the records
  // (still empty) serve as the staging area themselves.
  MagicStaging* staging = static_cast<MagicStaging*>(std::calloc(1, sizeof(MagicStaging)));
  for (int s = 0; s < 64; ++s) {
    stageMagicAttacks(s, rookMagic[s].mask, rookMagicMultiplier[s], ROOK_MAGIC_SHIFT, true,
                      staging != nullptr ? staging->rook[s] : rookMagic[s].attacks);
    stageMagicAttacks(s, bishopMagic[s].mask, bishopMagicMultiplier[s], BISHOP_MAGIC_SHIFT, false,
                      staging != nullptr ? staging->bishop[s] : bishopMagic[s].attacks);
  }
  for (int s = 0; s < 64; ++s) {
    rookMagic[s].multiplier = rookMagicMultiplier[s];
    bishopMagic[s].multiplier = bishopMagicMultiplier[s];
    // Without staging the sets are already in the records, and only the multipliers were still to
    // be stored.
    if (staging != nullptr) {
      std::memcpy(rookMagic[s].attacks, staging->rook[s], sizeof rookMagic[s].attacks);
      std::memcpy(bishopMagic[s].attacks, staging->bishop[s], sizeof bishopMagic[s].attacks);
    }
  }
  std::free(staging);
}

// The dense tables: each mask's subsets in the order of their extracted
// index (the index's bits placed on the mask's squares, lowest first), with
// the magic tables' sets. Filled on every build, so that the tables can be
// compared; read by the look-ups only with the bit-extract instruction.
static Bitboard depositBits(std::uint32_t index, Bitboard mask) {
  // Example: index 5 (binary 101) on a mask of squares 1, 3 and 6 gives squares 1 and 6. Index
  // bits beyond the mask's size are ignored.
  Bitboard set = 0;
  for (std::uint32_t bit = 1; mask != 0; bit <<= 1) {
    const Bitboard lowest = mask & (0 - mask);
    if ((index & bit) != 0) set |= lowest;
    mask ^= lowest;
  }
  return set;
}

static void initializeSliderAttacks() {
  std::size_t used = 0;
  for (int s = 0; s < 64; ++s) {
    for (int kind = 0; kind < 2; ++kind) {
      const bool rook = kind == 0;
      SliderAttacks& slider = rook ? rookAttacks[s] : bishopAttacks[s];
      slider.mask = rook ? rookMagic[s].mask : bishopMagic[s].mask;
      // The cast keeps squares 0 to 31, so this counts the mask squares on the lower four ranks.
      // For a rook on a1 it is 9 of 12: those squares take index bits 0 to 8, and the upper three
      // take bits 9 to 11.
      slider.lowSquares = static_cast<std::uint32_t>(std::popcount(static_cast<std::uint32_t>(slider.mask)));
      Bitboard* sets = sliderAttackSets + used;
      const std::uint32_t count = std::uint32_t{1} << std::popcount(slider.mask);
      for (std::uint32_t index = 0; index < count; ++index) {
        const Bitboard occupancy = depositBits(index, slider.mask);
        sets[index] = rook ? getRookMagicMoves(s, occupancy) : getBishopMagicMoves(s, occupancy);
      }
      // Points into the shared array, so the record owns nothing that has to be freed.
      slider.attacks = sets;
      used += count;
    }
  }
}

static bool bitboardInitialized = false;

// Returns 0 in every case; calls after the first leave the tables as they are.
int initializeBitboard() {
  if (bitboardInitialized) return 0;
  bitboardInitialized = true;

  // Comes first because the steps below build their sets from squareBit.
  initializeBitTables();
  initializeRingsAndMasks();
  initializeKingAttacks();
  initializeRookRays();
  initializeBishopRays();
  // Joins the rook and bishop rays, and the behind and between tables then walk along the result.
  initializeQueenRays();
  initializeKnightAttacks();
  initializePawnCaptures();
  initializeSquaresBehind();
  initializeSquaresBetween();
  initializeLineIndices();
  // Reads the line bits set by the step before; with those still zero no blocker would ever stop a
  // ray.
  initializeLineAttacks();
  initializeCastlingTargets();
  initializeFileAndRankSets();
  initializeSquareLists();
  // Needs the empty-board rays, and must precede the magic attacks, which list the subsets of
  // these masks.
  initializeMagicMasks();
  initializeMagicAttacks();
  // Must stay last of the three slider steps: it copies the masks and reads its sets through the
  // finished magic tables.
  initializeSliderAttacks();
  return 0;
}
