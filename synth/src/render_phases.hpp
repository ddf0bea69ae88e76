#pragma once
// The phases pass: the oscillator phases of all planned voices side by side.
// Included by engine_render.cpp alone: the passes and the block renderer are one translation
// unit, so the passes inline into the renderer.
#include <algorithm>
#include <cstring>

#include "lanes.hpp"
#include "render_passes.hpp"

namespace quillory::synth::passes {

using namespace lanes;

namespace {

// True when any lane of p has reached one cycle.
bool any_wrap(F4 p) {
#if defined(__x86_64__)
  return _mm_movemask_ps(_mm_cmpge_ps(p, _mm_set1_ps(1.0f))) != 0;
#else
  return any(p >= splat(1.0f));
#endif
}

// The phase of every lane before each sample's increment, advancing the lanes' phases:
// phase = phase + increment start + (increment end - increment start) x t, wrapped once. The
// lanes run side by side; the serial dependence from sample to sample stays as written. Without
// a ramp the last term is exactly 0, and adding 0 to a phase changes nothing, so it is left out.
// A wrap comes once in many samples, so it is a branch around the common path: the chain from
// sample to sample is then only the additions. Every four samples are turned around into each
// lane's own row; rows are 0 past m up to the next multiple of eight (see the reads). Only the
// first Q quads of lanes run.
template <bool ramp, std::size_t Q>
void run_quads(LaneValues& phase, const LaneValues& inc0, const LaneValues& dinc, const Block& t,
               std::size_t m, PhaseRows& out) {
  F4 ph[Q], inc[Q], d[Q];
  std::memcpy(ph, phase.data(), sizeof ph);
  std::memcpy(inc, inc0.data(), sizeof inc);
  std::memcpy(d, dinc.data(), sizeof d);
  const F4 one = splat(1.0f);
  for (std::size_t i = 0; i < m; i += 4) {
    F4 rows[4][Q];
    for (std::size_t r = 0; r < 4; ++r) {
      if (i + r >= m) {
        for (std::size_t q = 0; q < Q; ++q) rows[r][q] = splat(0.0f);
        continue;
      }
      bool wrap = false;
      for (std::size_t q = 0; q < Q; ++q) {
        rows[r][q] = ph[q];
        ph[q] = ph[q] + inc[q];
        if constexpr (ramp) ph[q] = ph[q] + d[q] * t[i + r];
        wrap |= any_wrap(ph[q]);
      }
      if (__builtin_expect(wrap, 0))
        for (std::size_t q = 0; q < Q; ++q) ph[q] = ph[q] >= one ? ph[q] - one : ph[q];
    }
    for (std::size_t q = 0; q < Q; ++q) {
      transpose4(rows[0][q], rows[1][q], rows[2][q], rows[3][q]);
      for (std::size_t r = 0; r < 4; ++r) store4(&out[4 * q + r][i], rows[r][q]);
    }
  }
  const std::size_t filled = (m + 3) / 4 * 4;
  for (std::size_t j = 0; j < 4 * Q; ++j)
    std::fill(out[j].begin() + filled, out[j].begin() + (m + 7) / 8 * 8, 0.0f);
  std::memcpy(phase.data(), ph, sizeof ph);
}

#if defined(__x86_64__)
// run_quads for all eight lanes in one AVX2 register, with the same operations.
template <bool ramp>
__attribute__((target("avx2"))) void run_wide(LaneValues& phase, const LaneValues& inc0,
                                              const LaneValues& dinc, const Block& t,
                                              std::size_t m, PhaseRows& out) {
  __m256 ph = _mm256_loadu_ps(phase.data());
  const __m256 inc = _mm256_loadu_ps(inc0.data()), d = _mm256_loadu_ps(dinc.data());
  const __m256 one = _mm256_set1_ps(1.0f);
  for (std::size_t i = 0; i < m; i += 8) {
    __m256 rows[8];
    for (std::size_t r = 0; r < 8; ++r) {
      if (i + r >= m) {
        rows[r] = _mm256_setzero_ps();
        continue;
      }
      rows[r] = ph;
      ph = _mm256_add_ps(ph, inc);
      if constexpr (ramp) ph = _mm256_add_ps(ph, _mm256_mul_ps(d, _mm256_set1_ps(t[i + r])));
      const __m256 wrap = _mm256_cmp_ps(ph, one, _CMP_GE_OQ);
      if (__builtin_expect(_mm256_movemask_ps(wrap) != 0, 0))
        ph = _mm256_blendv_ps(ph, _mm256_sub_ps(ph, one), wrap);
    }
    store_transposed(rows, &out[0][i], kBlockSize);
  }
  _mm256_storeu_ps(phase.data(), ph);
}
#endif


// t = (i + 1) / m for every sample of a block of m.
void fill_ramp(Block& t, std::size_t m) {
  const float fm = static_cast<float>(m);
  for (std::size_t i = 0; i < m; ++i) t[i] = static_cast<float>(i + 1) / fm;
}

// The phase of each of the first `lanes` lanes before each sample's increment, into that lane's
// row of `out`, advancing the lanes' phases: phase = phase + inc0 + dinc x t, wrapped once per
// sample. Rows are 0 past m up to the next multiple of eight, where the reads may look.
void run_phases(std::size_t lanes, LaneValues& phase, const LaneValues& inc0,
                const LaneValues& dinc, const Block& ramp, std::size_t m, PhaseRows& out) {
  const bool ramps = std::any_of(dinc.begin(), dinc.end(), [](float d) { return d != 0.0f; });
  if (lanes <= 4)
    (ramps ? run_quads<true, 1> : run_quads<false, 1>)(phase, inc0, dinc, ramp, m, out);
#if defined(__x86_64__)
  else if (kEightLanes)
    (ramps ? run_wide<true> : run_wide<false>)(phase, inc0, dinc, ramp, m, out);
#endif
  else
    (ramps ? run_quads<true, 2> : run_quads<false, 2>)(phase, inc0, dinc, ramp, m, out);
}

}  // namespace
}  // namespace quillory::synth::passes
