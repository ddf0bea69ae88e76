#pragma once
// Inputs shared by the web module's native benchmarks, made the same way as in
// webmodule_wasm.mjs (a linear congruential generator, a smoothed walk) so both time the same work.
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<float> bench_frames(std::size_t count, std::size_t n, std::uint32_t seed) {
  std::vector<float> x(count * n);
  std::uint32_t s = seed;
  float walk = 0.0f;
  for (float& v : x) {
    s = s * 1664525u + 1013904223u;
    walk = 0.9f * walk + (static_cast<float>(s >> 8) / 16777216.0f * 2.0f - 1.0f);
    v = walk * 0.2f + 0.01f;
  }
  return x;
}
