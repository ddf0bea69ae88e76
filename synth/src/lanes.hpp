#pragma once
// Lanes for the render passes: four or eight floats side by side, and the few SIMD helpers the
// passes share. F4 and F8 are compiler vectors (GCC and Clang map the operators onto SIMD
// registers); the eight-lane code paths use AVX2 intrinsics inside functions compiled for AVX2
// alone, chosen at run time by kEightLanes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillory::synth::lanes {

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));

inline F4 splat(float v) {
  return F4{v, v, v, v};
}
inline F4 load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(float* p, F4 v) {
  std::memcpy(p, &v, sizeof v);
}
// True when any lane of the mask is set.
inline bool any(I4 mask) {
  return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

// Four lanes of four samples turned into four samples of four lanes.
inline void transpose4(F4& a, F4& b, F4& c, F4& d) {
  const F4 ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const F4 ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const F4 cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const F4 cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7);
}

#if defined(__x86_64__)
// Eight rows of eight lanes turned around: lane l's eight values go to out + l x stride.
__attribute__((target("avx2"), always_inline)) inline void store_transposed(
    const __m256 (&rows)[8], float* out, std::size_t stride) {
  __m256 t[8], u[8];
  for (std::size_t r = 0; r < 8; r += 2) {
    t[r] = _mm256_unpacklo_ps(rows[r], rows[r + 1]);
    t[r + 1] = _mm256_unpackhi_ps(rows[r], rows[r + 1]);
  }
  for (std::size_t r = 0; r < 8; r += 4) {
    u[r] = _mm256_shuffle_ps(t[r], t[r + 2], 0x44);
    u[r + 1] = _mm256_shuffle_ps(t[r], t[r + 2], 0xee);
    u[r + 2] = _mm256_shuffle_ps(t[r + 1], t[r + 3], 0x44);
    u[r + 3] = _mm256_shuffle_ps(t[r + 1], t[r + 3], 0xee);
  }
  for (std::size_t l = 0; l < 4; ++l) {
    _mm256_storeu_ps(out + l * stride, _mm256_permute2f128_ps(u[l], u[l + 4], 0x20));
    _mm256_storeu_ps(out + (l + 4) * stride, _mm256_permute2f128_ps(u[l], u[l + 4], 0x31));
  }
}
#endif

// Whether this processor runs the eight-lane passes. QUILLORY_NO_AVX2 keeps the four-lane
// passes, so that they can be tested on any machine.
inline bool eight_lanes_available() {
#if defined(__x86_64__)
  if (std::getenv("QUILLORY_NO_AVX2")) return false;
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// Decided once when the program starts.
inline const bool kEightLanes = eight_lanes_available();

}  // namespace quillory::synth::lanes
