// The staged move picker of a search node and the generators behind its
// stages. A picker runs a fixed program of stages (hash move, captures,
// killers, quiet moves, deferred captures, evasions, checks, pushes to the
// seventh rank) and generates the moves of a stage only when the previous
// stage is used up. Every move handed out is pseudo-legal; the caller tests
// the king's safety after making it.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "core/types.h"

constexpr int MAX_MOVES = 250;
constexpr int MAX_PIECE_TARGETS = 16;

// The full target set of one piece of the side to move, recorded by the
// capture stage and reused by the quiet-move and check stages.
struct PieceTargets {
  std::int32_t square;
  Bitboard targets;
};

struct MovePicker {
  Position* position;
  const Move* killerSlots;  // the node's four killer slots (none for captures and checks)
  Move hashMove;            // NO_MOVE when there is none
  Move moves[MAX_MOVES];
  Move badMoves[MAX_MOVES];
  std::uint8_t killerUsed[4];
  PieceTargets pieceTargets[MAX_PIECE_TARGETS];
  std::int32_t numberOfMoves;
  std::int32_t numberOfBadMoves;
  std::int32_t nextMove;
  std::int32_t stage;
  std::int32_t numberOfPieceTargets;
  const std::uint16_t* historyValue;
};

// --- Stage codes ------------------------------------------------------------
constexpr int STAGE_PRESET = 0;
constexpr int STAGE_END = 1;
constexpr int STAGE_CAPTURES = 2;
constexpr int STAGE_QUIESCENCE_CAPTURES = 3;
constexpr int STAGE_KILLERS = 4;
constexpr int STAGE_QUIET_MOVES = 5;
constexpr int STAGE_BAD_CAPTURES = 6;
constexpr int STAGE_EVASIONS = 7;
constexpr int STAGE_CHECKS = 8;
constexpr int STAGE_QUIET_CHECKS = 9;
constexpr int STAGE_PUSHES_TO_SEVENTH = 10;

// Six programs back to back, each named by the index of its first stage.
constexpr int PROGRAM_NORMAL = 0;
constexpr int PROGRAM_IN_CHECK = 6;
constexpr int PROGRAM_QUIESCENCE_CHECKS = 9;
constexpr int PROGRAM_QUIESCENCE = 13;
constexpr int PROGRAM_FUTILITY = 16;
constexpr int PROGRAM_CAPTURES_AND_CHECKS = 23;

constexpr int STAGE_PROGRAM_LENGTH = 27;
// clang-format off
inline constexpr std::int32_t stageProgram[STAGE_PROGRAM_LENGTH] = {
    // PROGRAM_NORMAL
    STAGE_PRESET, STAGE_CAPTURES, STAGE_KILLERS, STAGE_QUIET_MOVES, STAGE_BAD_CAPTURES, STAGE_END,
    // PROGRAM_IN_CHECK
    STAGE_PRESET, STAGE_EVASIONS, STAGE_END,
    // PROGRAM_QUIESCENCE_CHECKS
    STAGE_PRESET, STAGE_CAPTURES, STAGE_QUIET_CHECKS, STAGE_END,
    // PROGRAM_QUIESCENCE
    STAGE_PRESET, STAGE_QUIESCENCE_CAPTURES, STAGE_END,
    // PROGRAM_FUTILITY
    STAGE_PRESET, STAGE_CAPTURES, STAGE_KILLERS, STAGE_CHECKS, STAGE_PUSHES_TO_SEVENTH, STAGE_BAD_CAPTURES,
    STAGE_END,
    // PROGRAM_CAPTURES_AND_CHECKS
    STAGE_PRESET, STAGE_CAPTURES, STAGE_CHECKS, STAGE_END};
// clang-format on

// Capture ordering: 6 x victimRank[victim] - victimRank[capturer].
inline constexpr std::int32_t victimRank[16] = {0, 0, 0, 0, 6, 6, 4, 4, 2, 2, 3, 3, 1, 1, 5, 5};

// Ordering base of a promotion by the promoted piece: the queen promotion goes
// with the good captures, the under-promotions far behind everything else.
inline constexpr std::int32_t promotionOrderBase[16] = {0,      0,      0,      0,      0, 0, -27996, -27996,
                                                        -27998, -27998, -27997, -27997, 0, 0, 4000,   4000};

// Values written into bits 16-31 by the generators.
constexpr int QUIET_MOVE_BASE = -24000;       // plus the history value
constexpr int LOSING_EVASION_MALUS = -28000;  // evasions that lose material
constexpr int HASH_EVASION_VALUE = 32000;

// The module's start-up function; its tables are compile-time constants, so
// it only checks them. Returns 0.
int initializeMovegeneration();

// --- Set-ups ----------------------------------------------------------------
void initMovePicker(MovePicker* picker, Position* position, const Move* killerSlots,
                    const std::uint16_t* historyValue, Move hashMove, int inCheck);
void initFutilityMovePicker(MovePicker* picker, Position* position, const Move* killerSlots,
                            const std::uint16_t* historyValue, Move hashMove, int inCheck);
void initQuiescenceMovePicker(MovePicker* picker, Position* position, const Move* killerSlots,
                              const std::uint16_t* historyValue, int depth, int inCheck);
void initCapturesAndChecksPicker(MovePicker* picker, Position* position, const std::uint16_t* historyValue);

// The next move of the program; NO_MOVE once it is exhausted (and on every
// call after that).
Move getNextMove(MovePicker* picker);

// --- List helpers -----------------------------------------------------------
int getCaptureSortValue(const std::int32_t board[64], int square, int promotionPiece);

// Descending by the signed value of bits 16-31: positive when b goes first.
inline int compareMoveValues(Move a, Move b) { return getSignedMoveValue(b) - getSignedMoveValue(a); }

// Stable in-place sort of the first numberOfMoves entries of moves.
void sortMoveList(MovePicker* picker);
// Whether an entry of moves has the move's low 16 bits.
int listContainsMove(const MovePicker* picker, Move move);
// Removes the first entry with the move's low 16 bits, keeping the order of
// the rest.
void removeMoveFromList(MovePicker* picker, Move move);

// --- Generators -------------------------------------------------------------
void generateCaptures(MovePicker* picker);
void addCapturesFrom(MovePicker* picker, const Position* position, int from, Bitboard targets);
void addPromotions(MovePicker* picker, int from, Bitboard targets);
void generateQuiescenceCaptures(MovePicker* picker);
void generateEvasions(MovePicker* picker);
// The pieces of the colour that can move to the (empty) square without
// capturing, the king included.
Bitboard getBlockingPieces(const Position* position, int square, int color);
void generateQuietMoves(MovePicker* picker);
// Own-pieces filter 1: targets not occupied by own pieces; 0: empty targets.
void generateChecks(MovePicker* picker, int ownPiecesFilter);
void generatePawnPushesToSeventh(MovePicker* picker);
