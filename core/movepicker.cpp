// The move picker: set-ups for the kinds of node, the stage machine with its
// per-stage rules and killer stage, and the small list helpers.
#include "core/bitboard.h"
#include "core/legality.h"
#include "core/movegeneration.h"
#include "core/position.h"
#include "core/see.h"

namespace {

// Every program starts with the preset list and ends with the end stage.
constexpr bool programsAreWellFormed() {
  // The programs must be listed in ascending order of their first index, because each one's end is
  // taken from the start of the next.
  constexpr int entries[6] = {PROGRAM_NORMAL,     PROGRAM_IN_CHECK, PROGRAM_QUIESCENCE_CHECKS,
                              PROGRAM_QUIESCENCE, PROGRAM_FUTILITY, PROGRAM_CAPTURES_AND_CHECKS};
  for (int k = 0; k < 6; k++) {
    if (stageProgram[entries[k]] != STAGE_PRESET) return false;
    // The last program has no successor, so the table length closes it. For k = 1 the range is 6
    // to 8: a preset at 6, an end at 8, and only index 7 checked as an inner stage.
    const int next = k < 5 ? entries[k + 1] : STAGE_PROGRAM_LENGTH;
    if (stageProgram[next - 1] != STAGE_END) return false;
    for (int i = entries[k] + 1; i < next - 1; i++) {
      if (stageProgram[i] == STAGE_PRESET || stageProgram[i] == STAGE_END) return false;
    }
  }
  return true;
}
static_assert(programsAreWellFormed());

// Resets the state shared by all kinds of node but leaves the stage unset, so every caller has to
// choose a program afterwards. The moves array keeps its old contents, which numberOfMoves = 0
// makes unreachable.
void setUpPicker(MovePicker* picker, Position* position, const Move* killerSlots,
                 const std::uint16_t* historyValue) {
  picker->position = position;
  picker->killerSlots = killerSlots;
  picker->historyValue = historyValue;
  picker->hashMove = NO_MOVE;
  picker->numberOfPieceTargets = 0;
  picker->nextMove = 0;
  picker->numberOfBadMoves = 0;
  picker->numberOfMoves = 0;
  for (int k = 0; k < 4; k++) picker->killerUsed[k] = 0;
}

void presetHashMove(MovePicker* picker, Move hashMove, int inCheck, int program) {
  picker->hashMove = hashMove;
  if (inCheck != 0) {
    // The preset list stays empty here, so the first getNextMove call falls straight through to
    // the evasion stage. Putting the hash move in the list as well could hand it out twice.
    picker->stage = PROGRAM_IN_CHECK;  // the evasion generator ranks the hash move
    return;
  }
  picker->stage = program;
  if (hashMove != NO_MOVE) {
    picker->moves[0] = hashMove;
    picker->numberOfMoves = 1;
  }
}

// A killer is offered when it is still a pseudo-legal quiet move of the same
// piece and is not the hash move.
bool killerQualifies(const MovePicker* picker, Move killer) {
  const Position* position = picker->position;
  const Move move = getShortMove(killer);
  if (moveIsPseudoLegal(position, move) == 0) return false;
  const int from = getFromSquare(move);
  const int to = getToSquare(move);
  if (position->board[to] != NO_PIECE) return false;
  // The upper half of a killer holds the code of the piece that made it. A different piece
  // standing on the from square now disqualifies it, even if the same squares form a playable
  // move.
  if (position->board[from] != static_cast<int>(killer >> 16)) return false;
  // An en-passant capture lands on an empty square and so passes the test above, yet it is no
  // quiet move.
  if (pieceType(position->board[from]) == PAWN && to == position->enPassantSquare) return false;
  return !movesAreEqual(move, picker->hashMove);
}

// Replaces the used-up capture list with killers. Slots 2 and 3 are tried only when neither slot 0
// nor slot 1 qualifies. The values 4 - k give slots 0 to 3 the values 4, 3, 2 and 1, so the list
// is already in descending order and needs no sort.
void offerKillers(MovePicker* picker) {
  for (int k = 0; k < 4; k++) picker->killerUsed[k] = 0;
  picker->numberOfMoves = 0;
  picker->nextMove = 0;
  const Move* slots = picker->killerSlots;
  for (int k = 0; k < 2; k++) {
    if (killerQualifies(picker, slots[k])) {
      Move move = getShortMove(slots[k]);
      setMoveValue(&move, 4 - k);
      picker->moves[picker->numberOfMoves++] = move;
      picker->killerUsed[k] = 1;
    }
  }
  if (picker->numberOfMoves > 0) return;
  for (int k = 2; k < 4; k++) {
    if (killerQualifies(picker, slots[k])) {
      Move move = getShortMove(slots[k]);
      setMoveValue(&move, 4 - k);
      picker->moves[picker->numberOfMoves++] = move;
      picker->killerUsed[k] = 1;
    }
  }
}

// Brings back the losing captures in the order in which getNextMove set them aside, which keeps
// their capture ordering. Only the normal and futility programs have this stage; in the others the
// list is never read.
void takeBadMoves(MovePicker* picker) {
  for (int i = 0; i < picker->numberOfBadMoves; i++) picker->moves[i] = picker->badMoves[i];
  picker->numberOfMoves = picker->numberOfBadMoves;
  picker->nextMove = 0;
}

// Runs the step of the stage the picker has just entered.
void beginStage(MovePicker* picker, int code) {
  switch (code) {
    case STAGE_CAPTURES: generateCaptures(picker); break;
    case STAGE_QUIESCENCE_CAPTURES: generateQuiescenceCaptures(picker); break;
    case STAGE_KILLERS: offerKillers(picker); break;
    case STAGE_QUIET_MOVES: generateQuietMoves(picker); break;
    case STAGE_BAD_CAPTURES: takeBadMoves(picker); break;
    case STAGE_EVASIONS: generateEvasions(picker); break;
    case STAGE_CHECKS: generateChecks(picker, 1); break;
    case STAGE_QUIET_CHECKS: generateChecks(picker, 0); break;
    case STAGE_PUSHES_TO_SEVENTH: generatePawnPushesToSeventh(picker); break;
    // The end stage has nothing to generate. The preset stage never arrives here, since a set-up
    // function selects it directly.
    default: break;
  }
}

}  // namespace

int initializeMovegeneration() { return programsAreWellFormed() ? 0 : -1; }

void initMovePicker(MovePicker* picker, Position* position, const Move* killerSlots,
                    const std::uint16_t* historyValue, Move hashMove, int inCheck) {
  setUpPicker(picker, position, killerSlots, historyValue);
  presetHashMove(picker, hashMove, inCheck, PROGRAM_NORMAL);
}

// Differs from the normal set-up only in its program, which replaces the full quiet-move stage
// with checks and pushes to the seventh. Being in check still overrides that choice.
void initFutilityMovePicker(MovePicker* picker, Position* position, const Move* killerSlots,
                            const std::uint16_t* historyValue, Move hashMove, int inCheck) {
  setUpPicker(picker, position, killerSlots, historyValue);
  presetHashMove(picker, hashMove, inCheck, PROGRAM_FUTILITY);
}

void initQuiescenceMovePicker(MovePicker* picker, Position* position, const Move* killerSlots,
                              const std::uint16_t* historyValue, int depth, int inCheck) {
  setUpPicker(picker, position, killerSlots, historyValue);
  // Check takes priority over depth. Otherwise depth 0 and above also tries quiet checks, while
  // depth -1 and below tries captures only. No hash move is preset, so the first stage is empty.
  picker->stage = inCheck != 0 ? PROGRAM_IN_CHECK
                  : depth >= 0 ? PROGRAM_QUIESCENCE_CHECKS
                               : PROGRAM_QUIESCENCE;
}

void initCapturesAndChecksPicker(MovePicker* picker, Position* position, const std::uint16_t* historyValue) {
  // A null killer pointer is acceptable because this program contains no killer stage, the only
  // place in the picker that reads the slots.
  setUpPicker(picker, position, nullptr, historyValue);
  picker->stage = PROGRAM_CAPTURES_AND_CHECKS;
}

// Drains the current list, then enters the next stage, and repeats until a move passes that
// stage's test. A stage that yields nothing is skipped by the same loop. At the end stage the
// index no longer advances, so further calls stay there.
Move getNextMove(MovePicker* picker) {
  for (;;) {
    const int code = stageProgram[picker->stage];
    if (code == STAGE_END) return NO_MOVE;
    while (picker->nextMove < picker->numberOfMoves) {
      const Move move = picker->moves[picker->nextMove++];
      if (code == STAGE_CAPTURES || code == STAGE_QUIESCENCE_CAPTURES) {
        // A capture of a piece worth at least the capturer needs no exchange
        // computation; a losing one waits for the bad-capture stage.
        const std::int32_t* board = picker->position->board;
        // A pawn taking a queen passes on piece values alone. An empty target, as in en passant,
        // counts 0, so such a move goes to seeMove. The cheap comparison comes first to spare that
        // call.
        if (pieceValue[board[getToSquare(move)]] >= pieceValue[board[getFromSquare(move)]] ||
            seeMove(picker->position, move) >= 0) {
          return move;
        }
        picker->badMoves[picker->numberOfBadMoves++] = move;
      } else if (code == STAGE_QUIET_CHECKS) {
        // Unlike a losing capture, a losing quiet check is dropped for good.
        if (seeMove(picker->position, move) >= 0) return move;
      } else {
        return move;
      }
    }
    // Nothing here rewinds the list, so a stage that fills it must set both nextMove and
    // numberOfMoves, as offerKillers and takeBadMoves do.
    picker->stage++;
    beginStage(picker, stageProgram[picker->stage]);
  }
}

// Yields only the victim and promotion part; the capturer's rank is not subtracted here. A
// promotion with base 4000 that takes a victim of rank 4 gives 4000 + 6 * 4 = 4024.
int getCaptureSortValue(const std::int32_t board[64], int square, int promotionPiece) {
  return promotionOrderBase[promotionPiece] + 6 * victimRank[board[square]];
}

void sortMoveList(MovePicker* picker) {
  // Insertion sort: stable, in place, and the lists are short.
  Move* moves = picker->moves;
  for (int i = 1; i < picker->numberOfMoves; i++) {
    const Move move = moves[i];
    int j = i;
    // The strict comparison stops at an equal value, which is what keeps the sort stable: values
    // 5, 9, 5 become 9, 5, 5 with the two fives in their old order.
    while (j > 0 && compareMoveValues(moves[j - 1], move) > 0) {
      moves[j] = moves[j - 1];
      j--;
    }
    moves[j] = move;
  }
}

int listContainsMove(const MovePicker* picker, Move move) {
  for (int i = 0; i < picker->numberOfMoves; i++) {
    if (movesAreEqual(picker->moves[i], move)) return 1;
  }
  return 0;
}

// Leaves nextMove alone, so call it before the list is being handed out. With nextMove = 2,
// removing entry 0 would shift the unread entry 2 to index 1, and it would be skipped. Without a
// match the list is unchanged.
void removeMoveFromList(MovePicker* picker, Move move) {
  for (int i = 0; i < picker->numberOfMoves; i++) {
    if (movesAreEqual(picker->moves[i], move)) {
      for (int j = i + 1; j < picker->numberOfMoves; j++) picker->moves[j - 1] = picker->moves[j];
      picker->numberOfMoves--;
      return;
    }
  }
}
