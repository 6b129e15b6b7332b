/*
 * Converts between FEN text and a position. readFen moves one cursor through the fields in order,
 * and each field reader leaves it just past what it consumed. The results gather in a scratch
 * copy, which isReachable then judges as a whole. The caller's position is written only after
 * that, so a failure at any stage leaves it as it was. getFen goes the other way in a single pass
 * over the board and state fields.
 */
#include "core/fen.h"

#include <algorithm>
#include <cstdio>

namespace {

// Cap for both counters. It also keeps the arithmetic in readClampedDigits small: at most 9999 *
// 10 + 9 before clamping.
constexpr int MAX_CLOCK = 9999;

// Points at the next unread byte of a NUL-terminated text. The bytes are unsigned so that one
// above 127 indexes the upper half of fenPieceOfChar instead of becoming a negative index.
struct FenCursor {
  const unsigned char* text;
};

unsigned char peek(const FenCursor& cursor) { return *cursor.text; }

void skipSpaces(FenCursor* cursor) {
  while (*cursor->text == ' ') cursor->text++;
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Reads digits without overflow, saturating at the limit.
int readClampedDigits(FenCursor* cursor, int limit) {
  int value = 0;
  while (isDigit(peek(*cursor))) {
    // Clamping at every digit, not at the end, is what prevents overflow. With limit 9999,
    // "123456" runs 1, 12, 123, 1234, 9999, 9999, and all its digits are still consumed.
    value = std::min(value * 10 + (peek(*cursor) - '0'), limit);
    cursor->text++;
  }
  return value;
}

// Stops on the space or NUL after the field without consuming it. Squares that no letter names
// keep the NO_PIECE that readFen filled in beforehand.
bool readPlacement(FenCursor* cursor, Position* position) {
  int fileIndex = 0, rankIndex = 7, separators = 0;
  for (;;) {
    const unsigned char c = peek(*cursor);
    if (c == ' ' || c == 0) break;
    cursor->text++;
    if (c == '/') {
      // Refusing an eighth separator keeps rankIndex from falling below 0.
      if (++separators > 7) return false;
      rankIndex--;
      fileIndex = 0;
    } else if (c >= '1' && c <= '8') {
      fileIndex += c - '0';
      // A full rank leaves fileIndex at 8, which is valid here but refused for a further piece.
      // "p7" ends at 8; "p8" would reach 9 and fails.
      if (fileIndex > 8) return false;
    } else {
      const int code = fenPieceOfChar[c];
      if (code == NO_PIECE || fileIndex > 7) return false;
      position->board[getSquare(fileIndex++, rankIndex)] = code;
    }
  }
  return separators == 7;
}

// Accepts the letters in any order, and repeats change nothing because the rights are ORed. The
// field must end with a space: a NUL falls into the default case and fails.
bool readCastlingRights(FenCursor* cursor, Position* position) {
  position->castlingRights = 0;
  for (;;) {
    const unsigned char c = peek(*cursor);
    switch (c) {
      case 'K': position->castlingRights |= WHITE_00; break;
      case 'Q': position->castlingRights |= WHITE_000; break;
      case 'k': position->castlingRights |= BLACK_00; break;
      case 'q': position->castlingRights |= BLACK_000; break;
      case '-': position->castlingRights = 0; break;
      default: return false;
    }
    cursor->text++;
    if (peek(*cursor) == ' ') return true;
  }
}

bool readEnPassantSquare(FenCursor* cursor, Position* position) {
  const unsigned char c = peek(*cursor);
  if (c == '-') {
    position->enPassantSquare = NO_SQUARE;
    cursor->text++;
    return true;
  }
  // The second byte is read only when the first is not the NUL, so the look-ahead stays inside the
  // text.
  const unsigned char digit = c == 0 ? 0 : cursor->text[1];
  if (c < 'a' || c > 'h' || (digit != '3' && digit != '6')) return false;
  // For "e3" this is file 4 and rank index 2.
  position->enPassantSquare = getSquare(c - 'a', digit - '1');
  cursor->text += 2;
  return true;
}

// The counters may be missing at the end of the text, as EPD lines and many
// tools write a position: no half-move clock gives 0, no move number 1.
bool readCounters(FenCursor* cursor, Position* position) {
  skipSpaces(cursor);
  position->halfMoveClock = 0;
  position->moveNumber = 1;
  if (peek(*cursor) == 0) return true;
  if (!isDigit(peek(*cursor))) return false;
  position->halfMoveClock = readClampedDigits(cursor, MAX_CLOCK);
  if (peek(*cursor) == 0) return true;
  if (peek(*cursor) != ' ') return false;
  skipSpaces(cursor);
  // The move number is optional and may carry a sign; anything after its
  // digits is ignored.
  const unsigned char sign = peek(*cursor);
  if (sign == '+' || sign == '-') cursor->text++;
  const int number = readClampedDigits(cursor, MAX_CLOCK);
  // A negative number, a zero or a sign without digits all end up as move 1.
  position->moveNumber = sign == '-' ? 1 : std::max(number, 1);
  return true;
}

// Whether the placement can arise in a game: one king a side, no pawn on the
// first or last rank, at most 16 men and 8 pawns a side, no more promoted
// pieces than missing pawns, and the side that has just moved not in check.
bool isReachable(const Position& position) {
  // Indexed by piece code, where type plus colour gives the code. Empty squares collect under
  // NO_PIECE, so occupancy is built separately. The bitboard tables must already be filled: with
  // squareBit all zero, no king would be counted and every text would be refused.
  Bitboard pieces[16] = {};
  Bitboard occupancy = 0;
  for (int square = 0; square < 64; square++) {
    pieces[position.board[square]] |= squareBit[square];
    if (position.board[square] != NO_PIECE) occupancy |= squareBit[square];
  }
  if (((pieces[WHITE_PAWN] | pieces[BLACK_PAWN]) & (rankMask[0] | rankMask[7])) != 0) return false;

  for (int color = WHITE; color <= BLACK; color++) {
    // This also guarantees that popLowestSquare finds a king further down and does not return -1,
    // which would be used as a table index.
    if (getNumberOfSetSquares(pieces[KING + color]) != 1) return false;
    const int pawnCount = getNumberOfSetSquares(pieces[PAWN + color]);
    int men = 1 + pawnCount;
    int promoted = 0;
    const struct {
      int type;
      int original;
    } officers[] = {{QUEEN, 1}, {ROOK, 2}, {BISHOP, 2}, {KNIGHT, 2}};
    for (const auto& officer : officers) {
      const int count = getNumberOfSetSquares(pieces[officer.type + color]);
      men += count;
      // Only officers beyond the original set count as promoted. Three queens and three knights
      // make 2 + 1 = 3, which needs at least three missing pawns, so five pawns pass and six do
      // not.
      promoted += std::max(count - officer.original, 0);
    }
    if (men > 16 || pawnCount > 8 || promoted > 8 - pawnCount) return false;
  }

  const int mover = position.activeColor;
  const int waiting = 1 - mover;
  Bitboard waitingKing = pieces[KING + waiting];
  const int kingSquare = popLowestSquare(&waitingKing);
  // Looks outwards from the king: a piece attacks it if the same kind of piece on the king's
  // square would reach that piece. Pawns capture in one direction only, so the pattern of the
  // waiting side's own pawn is used to find the mover's pawns.
  const Bitboard attackers =
      (getKingMoves(kingSquare) & pieces[KING + mover]) |
      (getRookMoves(kingSquare, occupancy) & (pieces[ROOK + mover] | pieces[QUEEN + mover])) |
      (getBishopMoves(kingSquare, occupancy) & (pieces[BISHOP + mover] | pieces[QUEEN + mover])) |
      (getKnightMoves(kingSquare) & pieces[KNIGHT + mover]) |
      (generalAttacks[PAWN + waiting][kingSquare] & pieces[PAWN + mover]);
  return attackers == 0;
}

}  // namespace

void initializeFenTables() {
  // Nothing to fill: both letter tables are built at compile time (fen.h).
}

int readFen(const char* fen, Position* position) {
  initializeFenTables();
  if (fen == nullptr) return -1;
  // Starts as a full copy, but the board is cleared and the readers overwrite every field that is
  // copied back below.
  Position scratch = *position;
  std::fill(std::begin(scratch.board), std::end(scratch.board), NO_PIECE);
  FenCursor cursor{reinterpret_cast<const unsigned char*>(fen)};

  if (!readPlacement(&cursor, &scratch)) return -1;
  skipSpaces(&cursor);
  switch (peek(cursor)) {
    case 'w': scratch.activeColor = WHITE; break;
    case 'b': scratch.activeColor = BLACK; break;
    default: return -1;
  }
  cursor.text++;
  skipSpaces(&cursor);
  if (!readCastlingRights(&cursor, &scratch)) return -1;
  skipSpaces(&cursor);
  if (!readEnPassantSquare(&cursor, &scratch)) return -1;
  if (!readCounters(&cursor, &scratch)) return -1;
  if (!isReachable(scratch)) return -1;

  // Only the parsed fields are copied. Derived data, such as the piece counts, still belongs to
  // the old position until rebuildPositionData has run.
  std::copy(std::begin(scratch.board), std::end(scratch.board), std::begin(position->board));
  position->activeColor = scratch.activeColor;
  position->castlingRights = scratch.castlingRights;
  position->enPassantSquare = scratch.enPassantSquare;
  position->halfMoveClock = scratch.halfMoveClock;
  position->moveNumber = scratch.moveNumber;
  return 0;
}

void getFen(const Position* position, char* buffer) {
  char* out = buffer;
  for (int rankIndex = 7; rankIndex >= 0; rankIndex--) {
    int emptySquares = 0;
    for (int fileIndex = 0; fileIndex < 8; fileIndex++) {
      const int code = position->board[getSquare(fileIndex, rankIndex)];
      if (code == NO_PIECE) {
        emptySquares++;
        continue;
      }
      // A run of empty squares is written when a piece ends it, or after the loop at the rank's
      // end. A lone king on the e-file gives "4K3".
      if (emptySquares > 0) *out++ = static_cast<char>('0' + emptySquares);
      emptySquares = 0;
      *out++ = fenCharOfPiece[code & 15];
    }
    if (emptySquares > 0) *out++ = static_cast<char>('0' + emptySquares);
    if (rankIndex > 0) *out++ = '/';
  }
  *out++ = ' ';
  *out++ = position->activeColor == WHITE ? 'w' : 'b';
  *out++ = ' ';
  if (position->castlingRights == 0) *out++ = '-';
  if (position->castlingRights & WHITE_00) *out++ = 'K';
  if (position->castlingRights & WHITE_000) *out++ = 'Q';
  if (position->castlingRights & BLACK_00) *out++ = 'k';
  if (position->castlingRights & BLACK_000) *out++ = 'q';
  *out++ = ' ';
  if (position->enPassantSquare == NO_SQUARE) {
    *out++ = '-';
  } else {
    *out++ = static_cast<char>('a' + file(position->enPassantSquare));
    *out++ = static_cast<char>('1' + rank(position->enPassantSquare));
  }
  // At most 81 characters precede this point: 71 for the board and 10 for the next three fields
  // with their spaces. Two spaces and two 11-character integers add 24, and the NUL makes 106.
  // snprintf also writes the only terminator.
  const auto used = static_cast<std::size_t>(out - buffer);
  std::snprintf(out, FEN_TEXT_SIZE - used, " %i %i", position->halfMoveClock, position->moveNumber);
}
