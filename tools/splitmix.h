// The small fixed-seed generator behind the generators of the stored tables.
#pragma once

#include <cstdint>

struct SplitMix64 {
  std::uint64_t state;
};

inline std::uint64_t nextRandom(SplitMix64* generator) {
  std::uint64_t z = (generator->state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
