// Stored Zobrist keys: [piece code][square]. Row 0 also holds the keys of the
// castling rights (entries 0-15) and of the en-passant squares (16-23, 40-47).
// Opening-book files hold keys made from this table: never change it.
#pragma once

#include <cstdint>

extern const std::uint64_t zobristKeys[16][64];
