// The benchmarks of the games subsystem, each in a file of its own; bench's
// main runs them after the board, evaluation and search figures.
#pragma once

// Indexing and loading every game of a large PGN file: games and MB per second.
void benchPgn();
// Building the opening book from a large PGN file: games per second and memory.
void benchBook();
