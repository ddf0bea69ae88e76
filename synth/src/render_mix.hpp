#pragma once
// The mix pass: voices through their gain ramps into the output, the table crossfade, the
// filtered lanes added in voice order, and the output cleaned of non-finite and tiny values.
// Included by engine_render.cpp alone: the passes and the block renderer are one translation
// unit, so the passes inline into the renderer.
#include <limits>

#include "lanes.hpp"
#include "render_passes.hpp"

namespace quillory::synth::passes {

using namespace lanes;

namespace {

void add_gained_narrow(float* out, const Block& v, const Block& ramp, float g0, float dg,
                       std::size_t m) {
  const F4 a = splat(g0), d = splat(dg);
  std::size_t i = 0;
  for (; i + 4 <= m; i += 4)
    store4(&out[i], load4(&out[i]) + (a + d * load4(&ramp[i])) * load4(&v[i]));
  for (; i < m; ++i) out[i] = out[i] + (g0 + dg * ramp[i]) * v[i];
}

void add_lanes_narrow(float* out, const LaneBlock& x, std::size_t lanes, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < lanes; ++j) out[i] = out[i] + x[i][j];
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void add_gained_wide(float* out, const Block& v,
                                                     const Block& ramp, float g0, float dg,
                                                     std::size_t m) {
  const __m256 a = _mm256_set1_ps(g0), d = _mm256_set1_ps(dg);
  std::size_t i = 0;
  for (; i + 8 <= m; i += 8) {
    const __m256 gain = _mm256_add_ps(a, _mm256_mul_ps(d, _mm256_loadu_ps(&ramp[i])));
    _mm256_storeu_ps(&out[i], _mm256_add_ps(_mm256_loadu_ps(&out[i]),
                                            _mm256_mul_ps(gain, _mm256_loadu_ps(&v[i]))));
  }
  for (; i < m; ++i) out[i] = out[i] + (g0 + dg * ramp[i]) * v[i];
}

// add_lanes_narrow eight samples at a time: each tile of eight samples is turned around into one
// row per lane, and the rows are added in lane order.
__attribute__((target("avx2"))) void add_lanes_wide(float* out, const LaneBlock& x,
                                                    std::size_t lanes, std::size_t m) {
  std::size_t i = 0;
  for (; i + 8 <= m; i += 8) {
    __m256 rows[8];
    for (std::size_t r = 0; r < 8; ++r) rows[r] = _mm256_loadu_ps(x[i + r].data());
    float columns[kVoiceCount][8];
    store_transposed(rows, &columns[0][0], 8);
    __m256 sum = _mm256_loadu_ps(out + i);
    for (std::size_t j = 0; j < lanes; ++j) sum = _mm256_add_ps(sum, _mm256_loadu_ps(columns[j]));
    _mm256_storeu_ps(out + i, sum);
  }
  for (; i < m; ++i)
    for (std::size_t j = 0; j < lanes; ++j) out[i] = out[i] + x[i][j];
}
#else
void add_gained_wide(float* out, const Block& v, const Block& ramp, float g0, float dg,
                     std::size_t m) {
  add_gained_narrow(out, v, ramp, g0, dg, m);
}
void add_lanes_wide(float* out, const LaneBlock& x, std::size_t lanes, std::size_t m) {
  add_lanes_narrow(out, x, lanes, m);
}
#endif


// out[i] += (g0 + dg x ramp[i]) x v[i]: one voice's samples through its gain ramp into the
// output.
void add_gained(float* out, const Block& v, const Block& ramp, float g0, float dg,
                std::size_t m) {
  if (kEightLanes)
    add_gained_wide(out, v, ramp, g0, dg, m);
  else
    add_gained_narrow(out, v, ramp, g0, dg, m);
}

// v[i] = w[i] + c[i] x (v[i] - w[i]) where c[i] < 1: the fading table's values w blended into
// the current table's v by the crossfade weight c of the new table.
void crossfade(Block& v, const Block& w, const Block& c, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i)
    if (c[i] < 1.0f) v[i] = w[i] + c[i] * (v[i] - w[i]);
}

// x[i][0] + x[i][1] + ... + x[i][lanes - 1] added to out[i]: voices add into the output in voice
// order, as they would one after another.
void add_lanes(float* out, const LaneBlock& x, std::size_t lanes, std::size_t m) {
  if (kEightLanes)
    add_lanes_wide(out, x, lanes, m);
  else
    add_lanes_narrow(out, x, lanes, m);
}

// Four samples at a time: a sample's magnitude is compared with both bounds, and NaN fails both.
void flush_block(float* out, std::size_t n) {
  const I4 magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
  const F4 tiny = splat(kTinyState), huge = splat(std::numeric_limits<float>::max());
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const F4 x = load4(out + i);
    const F4 a = reinterpret_cast<F4>(reinterpret_cast<I4>(x) & magnitude);
    const I4 keep = (a >= tiny) & (a <= huge);
    store4(out + i, reinterpret_cast<F4>(reinterpret_cast<I4>(x) & keep));
  }
  for (; i < n; ++i) out[i] = flush_tiny(out[i]);
}

}  // namespace
}  // namespace quillory::synth::passes
