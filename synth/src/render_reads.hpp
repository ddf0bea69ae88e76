#pragma once
// The reads pass: one voice's table values for a block, from the phases of its lane. Still
// positions read one set of corner weights (or their blend, StillBlend), positions moving inside
// one grid cell read per-sample weights shared by voices on the same path, and positions crossing
// cells fall back to frame_weights and Reader::sample per sample.
// Included by engine_render.cpp alone: the passes and the block renderer are one translation
// unit, so the passes inline into the renderer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "lanes.hpp"
#include "render_passes.hpp"
#include "render_mix.hpp"

namespace quillory::synth::passes {

using namespace lanes;

namespace {

// A voice's gain ramp over the block, for reads that go straight into the output:
// out[i] += (g0 + dg x ramp[i]) x value.
struct Gain {
  float* out;
  float g0, dg;
  const Block& ramp;
};

// The per-sample corner weights of a position moving inside one grid cell during a block. They
// depend only on the table's shape and the position's path, so voices on the same path share
// them.
struct MovingWeights {
  const Table* table = nullptr;
  Position start{}, end{};
  bool one_cell = false;  // false: the path crosses a cell boundary, weights go sample by sample
  std::array<std::size_t, 8> frames{};
  std::array<Block, 8> w;
  std::size_t count = 0;

  bool same_path(const Table& t, const Position& s, const Position& e) const {
    return table == &t && start == s && end == e;
  }
};

// A voice's blend for one table, with the engine's table epoch.
struct BlendSlot {
  StillBlend& blend;
  float* data;
  std::uint64_t epoch;
};


// Read positions in one mip level for each sample: the two neighbouring samples and the fraction
// between them, wrapping from the last sample to the first.
struct Taps {
  std::array<std::int32_t, kBlockSize> i0, i1;
  Block frac;
};

// Works on four samples at a time, so it reads past m up to the next multiple of eight: the
// phases pass keeps those phases at 0.
void make_taps(const Block& phase, std::size_t len, std::size_t m, Taps& taps) {
  const float flen = static_cast<float>(len);
  const std::int32_t end = static_cast<std::int32_t>(len - 1);
  const F4 scale = {flen, flen, flen, flen};
  const I4 last = {end, end, end, end}, zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
  for (std::size_t i = 0; i < m; i += 4) {
    // Phases stay within 0..1 (increments are at most one cycle), so pos is within 0..len and
    // converts exactly like the saturating conversion of Reader::sample.
    const F4 pos = load4(&phase[i]) * scale;
    I4 i0 = __builtin_convertvector(pos, I4);
    i0 = i0 > last ? last : i0;
    const F4 frac = pos - __builtin_convertvector(i0, F4);
    const I4 i1 = i0 == last ? zero : i0 + one;
    std::memcpy(&taps.i0[i], &i0, sizeof i0);
    std::memcpy(&taps.i1[i], &i1, sizeof i1);
    std::memcpy(&taps.frac[i], &frac, sizeof frac);
  }
}

// The frames one voice reads from one table in one block, and how much each one weighs: one
// weight per corner for the whole block, or one per sample.
struct Corners {
  // Only the first `count` entries are set.
  std::array<const float*, 8> level;  // the block's mip level in each corner's frame
  std::array<float, 8> weight;        // still position
  const std::array<Block, 8>* weights = nullptr;  // moving position: per sample, else null
  std::size_t count = 0;
  float step = 0.0f;    // level samples advanced per output sample, at most
  bool padded = false;  // each level continues with its first samples (StillBlend::kPad)
};

// acc[i] = the sum over the first K corners, in corner order, of weight(c, i) x the level value
// at the taps. All corners of a sample are summed together, so acc is written once per sample.
//
// Four samples at a time: the table reads are single loads, the arithmetic runs side by side
// with the same operations per sample. weight(c, i) gives the weights of samples i..i+3.
template <std::size_t K, class Weight>
void sum_corners(const std::array<const float*, 8>& level, Weight weight, const Taps& taps,
                 std::size_t m, Block& acc) {
  for (std::size_t i = 0; i < m; i += 4) {
    const std::int32_t* i0 = &taps.i0[i];
    const std::int32_t* i1 = &taps.i1[i];
    F4 frac;
    std::memcpy(&frac, &taps.frac[i], sizeof frac);
    F4 sum = {};
    for (std::size_t c = 0; c < K; ++c) {
      const float* l = level[c];
      const F4 a = {l[i0[0]], l[i0[1]], l[i0[2]], l[i0[3]]};
      const F4 b = {l[i1[0]], l[i1[1]], l[i1[2]], l[i1[3]]};
      const F4 v = weight(c, i) * (a + (b - a) * frac);
      sum = c == 0 ? v : sum + v;
    }
    std::memcpy(&acc[i], &sum, sizeof sum);
  }
}

// sum_corners for a corner count known only at run time.
template <class Weight>
void sum_corners(std::size_t k, const std::array<const float*, 8>& level, Weight weight,
                 const Taps& taps, std::size_t m, Block& acc) {
  switch (k) {
    case 0:
      std::fill_n(acc.begin(), m, 0.0f);
      break;
    case 1:
      sum_corners<1>(level, weight, taps, m, acc);
      break;
    case 2:
      sum_corners<2>(level, weight, taps, m, acc);
      break;
    case 3:
      sum_corners<3>(level, weight, taps, m, acc);
      break;
    case 4:
      sum_corners<4>(level, weight, taps, m, acc);
      break;
    case 5:
      sum_corners<5>(level, weight, taps, m, acc);
      break;
    case 6:
      sum_corners<6>(level, weight, taps, m, acc);
      break;
    case 7:
      sum_corners<7>(level, weight, taps, m, acc);
      break;
    default:
      sum_corners<8>(level, weight, taps, m, acc);
      break;
  }
}

// The blended table values of one voice for a block, four samples at a time.
void read_narrow(const Corners& c, const Block& phase, std::size_t len, std::size_t m,
                 Block& acc) {
  Taps taps;
  make_taps(phase, len, m, taps);
  if (c.weights)
    sum_corners(
        c.count, c.level, [&](std::size_t k, std::size_t i) { return load4(&(*c.weights)[k][i]); },
        taps, m, acc);
  else
    sum_corners(
        c.count, c.level, [&](std::size_t k, std::size_t) { return c.weight[k]; }, taps, m, acc);
}

#if defined(__x86_64__)
// Where the eight samples of a group read their two neighbours: all within a window of eight or
// sixteen level samples from the group's first, the same across the end of the cycle, or
// anywhere.
enum class Spread { Eight, Sixteen, Around, Any };

// Reads of one group: the taps, and the group's window.
struct WideTaps {
  __m256i i0, i1;
  __m256i rel;          // position in the window: i0 - base, plus len where the cycle wrapped
  __m256 second;        // the lanes reading from the second eight of a sixteen-sample window
  __m256i inside[4];    // Around: the window lanes before the cycle's end, at offsets 0, 8, 1, 9
  std::int32_t base;
  std::int32_t len;
};

// Eight level samples from `offset` into the window, wrapping at the cycle's end: the lanes
// before the end are read from l + base + offset, the others len samples earlier. Lanes masked
// off are not read, so neither read leaves the level.
__attribute__((target("avx2"), always_inline)) inline __m256 around(const float* l,
                                                                    const WideTaps& t,
                                                                    std::int32_t offset,
                                                                    __m256i inside) {
  const auto at = reinterpret_cast<std::uintptr_t>(l) +
                  static_cast<std::uintptr_t>(t.base + offset) * sizeof(float);
  const __m256 before = _mm256_maskload_ps(reinterpret_cast<const float*>(at), inside);
  const __m256 after = _mm256_maskload_ps(
      reinterpret_cast<const float*>(at - static_cast<std::uintptr_t>(t.len) * sizeof(float)),
      _mm256_xor_si256(inside, _mm256_set1_epi32(-1)));
  return _mm256_or_ps(before, after);
}

// The window samples at the taps, from the window's first eight (w0) and second eight (w8).
__attribute__((target("avx2"), always_inline)) inline __m256 spread16(const WideTaps& t,
                                                                      __m256 w0, __m256 w8) {
  return _mm256_blendv_ps(_mm256_permutevar8x32_ps(w0, t.rel),
                          _mm256_permutevar8x32_ps(w8, t.rel), t.second);
}

// The eight-sample sum over the corners with AVX2, reading the neighbours as `spread` allows.
template <Spread spread, bool per_sample, bool unit>
__attribute__((target("avx2"), always_inline)) inline __m256 sum_wide(const Corners& c,
                                                                      std::size_t i, __m256 frac,
                                                                      const WideTaps& t) {
  __m256 sum = _mm256_setzero_ps();
  for (std::size_t k = 0; k < c.count; ++k) {
    const float* l = c.level[k];
    __m256 a, b;
    if constexpr (spread == Spread::Eight) {
      a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(l + t.base), t.rel);
      b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(l + t.base + 1), t.rel);
    } else if constexpr (spread == Spread::Sixteen) {
      const float* p = l + t.base;
      a = spread16(t, _mm256_loadu_ps(p), _mm256_loadu_ps(p + 8));
      b = spread16(t, _mm256_loadu_ps(p + 1), _mm256_loadu_ps(p + 9));
    } else if constexpr (spread == Spread::Around) {
      a = spread16(t, around(l, t, 0, t.inside[0]), around(l, t, 8, t.inside[1]));
      b = spread16(t, around(l, t, 1, t.inside[2]), around(l, t, 9, t.inside[3]));
    } else {
      a = _mm256_i32gather_ps(l, t.i0, 4);
      b = _mm256_i32gather_ps(l, t.i1, 4);
    }
    const __m256 value = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), frac));
    if (unit) return value;  // one corner of weight 1: 1 x value is value
    const __m256 w =
        per_sample ? _mm256_loadu_ps(&(*c.weights)[k][i]) : _mm256_set1_ps(c.weight[k]);
    const __m256 v = _mm256_mul_ps(w, value);
    sum = k == 0 ? v : _mm256_add_ps(sum, v);
  }
  return sum;
}

// The same as read_narrow with AVX2, eight samples at a time and the same operations per sample
// (no fused multiply-add, which would round differently). A level is read at most about two
// samples per output sample (its length is up to four times its highest harmonic), so eight
// output samples usually fall within a window of eight or sixteen neighbouring level samples,
// counted around the end of the cycle: the window is loaded once per corner and spread by
// permutes. Groups that stride further gather instead. Reads up to the next multiple of eight
// past m (see make_taps).
template <bool per_sample, bool unit = false, bool into = false>
__attribute__((target("avx2"))) void read_wide(const Corners& c, const Block& phase,
                                               std::size_t len, std::size_t m, Block& acc,
                                               const Gain* gain = nullptr) {
  const __m256 scale = _mm256_set1_ps(static_cast<float>(len));
  const auto slen = static_cast<std::int32_t>(len);
  const __m256i last = _mm256_set1_epi32(slen - 1), cycle = _mm256_set1_epi32(slen);
  const __m256i one = _mm256_set1_epi32(1), seven = _mm256_set1_epi32(7);
  const __m256i fifteen = _mm256_set1_epi32(15), zero = _mm256_setzero_si256();
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // How far eight samples reach decides the window for the whole block, so the choice does not
  // flip from group to group; each group still checks that its reads fit.
  const float reach = 7.0f * c.step;
  const bool eight = reach < 6.99f, sixteen = reach < 14.99f && len >= 17;
  const std::size_t room = c.padded ? len + StillBlend::kPad : len;  // samples a window may read
  for (std::size_t i = 0; i < m; i += 8) {
    const __m256 pos = _mm256_mul_ps(_mm256_loadu_ps(&phase[i]), scale);
    WideTaps t;
    t.len = slen;
    t.i0 = _mm256_min_epi32(_mm256_cvttps_epi32(pos), last);
    const __m256 frac = _mm256_sub_ps(pos, _mm256_cvtepi32_ps(t.i0));
    t.base = _mm256_cvtsi256_si32(t.i0);
    t.rel = _mm256_sub_epi32(t.i0, _mm256_set1_epi32(t.base));
    t.rel = _mm256_add_epi32(t.rel, _mm256_and_si256(cycle, _mm256_cmpgt_epi32(zero, t.rel)));
    const __m256i upper = _mm256_cmpgt_epi32(t.rel, seven);
    const __m256i beyond = _mm256_cmpgt_epi32(t.rel, fifteen);
    // Phases are never negative, so neither is base. A plain window ends before the last
    // sample, where the upper neighbour wraps to the first, unless the level is padded.
    const auto base = static_cast<std::size_t>(t.base);
    __m256 sum;
    if (eight && base + 9 <= room && _mm256_testz_si256(upper, upper)) {
      sum = sum_wide<Spread::Eight, per_sample, unit>(c, i, frac, t);
    } else if (sixteen && _mm256_testz_si256(beyond, beyond)) {
      t.second = _mm256_castsi256_ps(upper);
      if (base + 17 <= room) {
        sum = sum_wide<Spread::Sixteen, per_sample, unit>(c, i, frac, t);
      } else {
        const std::int32_t offsets[4] = {0, 8, 1, 9};
        for (std::size_t w = 0; w < 4; ++w)
          t.inside[w] = _mm256_cmpgt_epi32(
              cycle, _mm256_add_epi32(lane, _mm256_set1_epi32(t.base + offsets[w])));
        sum = sum_wide<Spread::Around, per_sample, unit>(c, i, frac, t);
      }
    } else {
      t.i1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(t.i0, last), _mm256_add_epi32(t.i0, one));
      sum = sum_wide<Spread::Any, per_sample, unit>(c, i, frac, t);
    }
    if constexpr (into) {  // m is a multiple of eight here
      const __m256 g = _mm256_add_ps(_mm256_set1_ps(gain->g0),
                                     _mm256_mul_ps(_mm256_set1_ps(gain->dg),
                                                   _mm256_loadu_ps(&gain->ramp[i])));
      float* out = gain->out + i;
      _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), _mm256_mul_ps(g, sum)));
    } else {
      _mm256_storeu_ps(&acc[i], sum);
    }
  }
}
#else
template <bool, bool = false, bool = false>
void read_wide(const Corners& c, const Block& phase, std::size_t len, std::size_t m, Block& acc,
               const Gain* = nullptr) {
  read_narrow(c, phase, len, m, acc);
}
#endif


// One voice's blended table values for the block: into acc, or with a gain straight into the
// output (acc is then scratch).
[[gnu::always_inline]] inline void read_corners(const Corners& c, const Block& phase,
                                                std::size_t len, std::size_t m, Block& acc,
                                                const Gain* gain = nullptr) {
  const bool unit = !c.weights && c.count == 1 && c.weight[0] == 1.0f;
  if (kEightLanes && gain && m % 8 == 0) {
    if (c.weights)
      read_wide<true, false, true>(c, phase, len, m, acc, gain);
    else if (unit)
      read_wide<false, true, true>(c, phase, len, m, acc, gain);
    else
      read_wide<false, false, true>(c, phase, len, m, acc, gain);
    return;
  }
  if (kEightLanes && c.weights)
    read_wide<true>(c, phase, len, m, acc);
  else if (kEightLanes && unit)
    read_wide<false, true>(c, phase, len, m, acc);
  else if (kEightLanes)
    read_wide<false>(c, phase, len, m, acc);
  else
    read_narrow(c, phase, len, m, acc);
  if (gain) add_gained(gain->out, acc, gain->ramp, gain->g0, gain->dg, m);
}

// Still position: one set of weights for the block; corners of weight 0 are not read.
Corners still_corners(const Reader& r, const FrameWeights& fw) {
  Corners c;
  for (std::size_t k = 0; k < 8; ++k) {
    if (fw.weights[k] == 0.0f) continue;
    c.level[c.count] = r.table->frame_data(fw.frames[k]) + r.offset;
    c.weight[c.count++] = fw.weights[k];
  }
  return c;
}

// Blends the corners of a still position into data (padded), in corner order.
void build_blend(const Corners& c, std::size_t len, float* data) {
  for (std::size_t i = 0; i < len; ++i) data[i] = c.weight[0] * c.level[0][i];
  for (std::size_t k = 1; k < c.count; ++k)
    for (std::size_t i = 0; i < len; ++i) data[i] = data[i] + c.weight[k] * c.level[k][i];
  for (std::size_t j = 0; j < StillBlend::kPad; ++j) data[len + j] = data[j % len];
}

// The corners a still position reads: its blend once the same position in the same level comes
// twice running (a position that keeps still is blended once, one gliding to a stop is not
// blended every block), else the frames around it.
[[gnu::always_inline]] inline Corners still_read(const Reader& r, const Position& p,
                                                 StillBlend& b, float* data,
                                                 std::uint64_t epoch) {
  const bool blendable = r.len <= StillBlend::kCapacity;
  const bool same = blendable && b.epoch == epoch && b.offset == r.offset && b.len == r.len &&
                    b.position == p;
  if (!same || !b.built) {
    const Corners c = still_corners(r, frame_weights(*r.table, p[0], p[1], p[2]));
    if (!blendable || c.count < 2) return c;
    if (!same) {
      b = {p, r.offset, r.len, epoch, false};
      return c;
    }
    build_blend(c, r.len, data);
    b.built = true;
  }
  Corners blend;
  blend.level[0] = data;
  blend.weight[0] = 1.0f;
  blend.count = 1;
  blend.padded = true;
  return blend;
}

// One axis of a moving position over a block: the grid coordinate of each sample.
struct AxisRun {
  Block t;                     // fraction within the cell, per sample
  std::size_t i0 = 0, i1 = 0;  // the cell, when it is the same for every sample
  bool one_cell = true;        // every sample lies in the same cell
  bool flat = true;            // t is exactly 0 for every sample: the upper corners weigh nothing
};

void run_axis(float start, float end, std::size_t n, const Block& ramp, std::size_t m,
              AxisRun& run) {
  const float scale = static_cast<float>(n - 1);
  const float span = end - start;
  // The same arithmetic as detail::axis_span on pos = start + (end - start) x t.
  const float p0 = (start + span * ramp[0]) * scale;
  const std::size_t cell = std::min(saturate_index(std::floor(p0)), n - 1);
  const float base = static_cast<float>(cell);
  run.i0 = cell;
  run.i1 = cell + 1 < n ? cell + 1 : n - 1;
  if (span == 0.0f) {  // start + 0 x t is start: one point for the whole block
    const float t = p0 - base;
    std::fill(run.t.begin(), run.t.end(), t);
    run.one_cell = p0 >= base && p0 < base + 1.0f;
    run.flat = t == 0.0f;
    return;
  }
  // Four samples at a time, the same operations per sample.
  I4 outside = {}, moved = {};
  const F4 start4 = splat(start), span4 = splat(span), scale4 = splat(scale), base4 = splat(base),
           top4 = splat(base + 1.0f), zero4 = splat(0.0f);
  std::size_t i = 0;
  for (; i + 4 <= m; i += 4) {
    const F4 p = (start4 + span4 * load4(&ramp[i])) * scale4;
    outside |= (p < base4) | (p >= top4);
    const F4 t = p - base4;
    store4(&run.t[i], t);
    moved |= t != zero4;
  }
  bool out = any(outside), move = any(moved);
  for (; i < m; ++i) {
    const float p = (start + span * ramp[i]) * scale;
    out |= (p < base) | (p >= base + 1.0f);
    run.t[i] = p - base;
    move |= run.t[i] != 0.0f;
  }
  run.one_cell = !out;
  run.flat = !move;
}

// The per-sample corner weights of a position moving inside one grid cell (see MovingWeights).
void plan_moving(const Table& table, const Position& start, const Position& end,
                 const Block& ramp, std::size_t m, MovingWeights& mw) {
  mw.table = &table;
  mw.start = start;
  mw.end = end;
  std::array<AxisRun, 3> ax;
  run_axis(start[0], end[0], table.cols(), ramp, m, ax[0]);
  run_axis(start[1], end[1], table.rows(), ramp, m, ax[1]);
  run_axis(start[2], end[2], table.layers(), ramp, m, ax[2]);
  mw.one_cell = ax[0].one_cell && ax[1].one_cell && ax[2].one_cell;
  mw.count = 0;
  if (!mw.one_cell) return;

  // Weights of the four corners of one layer, then times (1 - tz) or tz, as frame_weights does.
  std::array<Block, 4> plane;
  Block below, above;
  for (std::size_t i = 0; i < m; ++i) {
    const float tx = ax[0].t[i], ty = ax[1].t[i], tz = ax[2].t[i];
    plane[0][i] = (1.0f - tx) * (1.0f - ty);
    plane[1][i] = tx * (1.0f - ty);
    plane[2][i] = (1.0f - tx) * ty;
    plane[3][i] = tx * ty;
    below[i] = 1.0f - tz;
    above[i] = tz;
  }
  const std::size_t cols = table.cols();
  const std::size_t layer_size = table.rows() * cols;
  for (std::size_t k = 0; k < 8; ++k) {
    const bool upper_x = k & 1, upper_y = (k >> 1) & 1, upper_z = k >> 2;
    // An upper corner along an axis whose fraction stays 0 weighs exactly 0 all block.
    if ((upper_x && ax[0].flat) || (upper_y && ax[1].flat) || (upper_z && ax[2].flat)) continue;
    mw.frames[mw.count] = (upper_z ? ax[2].i1 : ax[2].i0) * layer_size +
                          (upper_y ? ax[1].i1 : ax[1].i0) * cols + (upper_x ? ax[0].i1 : ax[0].i0);
    const Block& layer = upper_z ? above : below;
    Block& w = mw.w[mw.count++];
    for (std::size_t i = 0; i < m; ++i) w[i] = plane[k & 3][i] * layer[i];
    std::fill(w.begin() + m, w.end(), 0.0f);  // read eight at a time
  }
}

// Moving position across cell boundaries: weights per sample, one sample at a time.
void read_crossing(const Reader& r, const Position& start, const Position& end, const Block& ramp,
                   const Block& phase, std::size_t m, Block& acc) {
  for (std::size_t i = 0; i < m; ++i) {
    float pos[3];
    for (std::size_t a = 0; a < 3; ++a) pos[a] = start[a] + (end[a] - start[a]) * ramp[i];
    acc[i] = r.sample(frame_weights(*r.table, pos[0], pos[1], pos[2]), phase[i]);
  }
}

// One voice's table values for the block from one table: into acc, or with `gain` straight into
// the output (acc is then scratch). `memo` holds the moving weights last worked out for this
// table; they are reused when the voice follows the same path.
[[gnu::always_inline]] inline void read_table(const Reader& r, const VoicePlan& plan,
                                              const Block& ramp, const Block& phase,
                                              std::size_t m, MovingWeights& memo,
                                              const BlendSlot& blend, Block& acc,
                                              const Gain* gain = nullptr) {
  const Position& start = plan.position_start;
  const Position& end = plan.position_end;
  const float step =
      std::max(plan.increment_start, plan.increment_end) * static_cast<float>(r.len);
  if (start == end) {
    Corners c = still_read(r, end, blend.blend, blend.data, blend.epoch);
    c.step = step;
    read_corners(c, phase, r.len, m, acc, gain);
    return;
  }
  if (!memo.same_path(*r.table, start, end)) plan_moving(*r.table, start, end, ramp, m, memo);
  if (!memo.one_cell) {
    read_crossing(r, start, end, ramp, phase, m, acc);
    if (gain) add_gained(gain->out, acc, gain->ramp, gain->g0, gain->dg, m);
    return;
  }
  Corners c;
  c.weights = &memo.w;
  c.count = memo.count;
  c.step = step;
  for (std::size_t k = 0; k < memo.count; ++k)
    c.level[k] = r.table->frame_data(memo.frames[k]) + r.offset;
  read_corners(c, phase, r.len, m, acc, gain);
}


// Every lane's table values for the block (the fading table blended in while it is heard),
// through the lane's gain ramp: added into `out` in lane order when `filter_in` is null, else
// written into the lane's column of `filter_in`.
void read_lanes(const LaneReads& in, const PhaseRows& phases, const Block& ramp, std::size_t m,
                float* out, LaneBlock* filter_in) {
  // Moving weights last worked out for the current and the fading table.
  MovingWeights memo, fading_memo;
  for (std::size_t j = 0; j < in.lanes; ++j) {
    const VoicePlan& p = *(*in.plans)[j];
    const std::size_t slot = (*in.slots)[j];
    const auto blend = [&](std::size_t which) {
      const std::size_t b = 2 * slot + which;
      return BlendSlot{in.blends[b], in.blend_data + b * in.blend_stride, in.table_epoch};
    };
    const float g0 = p.gain_start, dg = p.gain_end - p.gain_start;
    Block v;
    if (!filter_in && !in.fade) {  // straight into the output
      const Gain gain{out, g0, dg, ramp};
      read_table(p.reader, p, ramp, phases[j], m, memo, blend(0), v, &gain);
      continue;
    }
    read_table(p.reader, p, ramp, phases[j], m, memo, blend(0), v);
    if (in.fade) {
      Block w;
      read_table(p.fading_reader, p, ramp, phases[j], m, fading_memo, blend(1), w);
      crossfade(v, w, *in.fade, m);
    }
    if (!filter_in)
      add_gained(out, v, ramp, g0, dg, m);
    else
      for (std::size_t i = 0; i < m; ++i) (*filter_in)[i][j] = (g0 + dg * ramp[i]) * v[i];
  }
}

}  // namespace
}  // namespace quillory::synth::passes
