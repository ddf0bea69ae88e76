/*
 * Builds in-between wavetable frames from keyframes: two-frame morphs at given or evenly spaced
 * positions, weighted blends of many frames, eased positions, and the rebuilding of unmarked
 * frames in a grid or a resized table. Every blend ends either in a sample-by-sample crossfade or
 * in a spectral morph. The spectral morph interpolates harmonic magnitudes and phases, rebuilds
 * the frame through frame_from_spectrum and carries the frame mean separately. Analyses are made
 * once per frame and shared through pointers, or cached lazily in cells. spread and place are
 * built on the lower calls: spread fills gaps with interpolate_frames, and place seeds a grid and
 * hands it to morph_grid in whole mode.
 */
#include "webmodule/morphing.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "float_math.hpp"
#include "webmodule/harmonics.hpp"

namespace quillory::webmodule {
namespace {

constexpr float kTwoPi = 2.0f * kPi;
// Weights at or below this take no part in a blend (they still count in the total).
constexpr double kInactiveWeight = 1e-9;

// The two neighbouring keys and the fraction between them; the first or last key alone outside
// their range. `keys` is sorted and not empty.
struct Between {
  // lo and hi are key coordinate values, not positions within keys; outside the keys' range both
  // name the same end key and f is 0.
  std::size_t lo, hi;
  float f;
};

// upper_bound finds the first key above c. For keys {0, 4, 8} and c = 5 this gives lo = 4, hi = 8,
// f = 0.25. A c exactly on an inner key, such as 4, gives lo = 4, hi = 8, f = 0, so the lower key
// is selected whole.
Between between(const std::vector<std::size_t>& keys, std::size_t c) {
  if (c <= keys.front()) return {keys.front(), keys.front(), 0.0f};
  if (c >= keys.back()) return {keys.back(), keys.back(), 0.0f};
  const auto upper = std::upper_bound(keys.begin(), keys.end(), c);
  const std::size_t hi = *upper, lo = *(upper - 1);
  return {lo, hi, static_cast<float>(c - lo) / static_cast<float>(hi - lo)};
}

// What a spectral morph needs of a frame, computed once per frame.
struct Analysis {
  Spectrum spectrum;
  // Kept apart from the spectrum so spectral_morph and the many-frame blend can set the constant
  // level from blended means.
  float mean = 0.0f;
};

Analysis analyse(std::span<const float> frame) {
  return {frame_spectrum(frame), frame_mean(frame)};
}

// Rebuilds an n-sample frame from the h = n / 2 magnitudes and phases, taking the frame out of
// frame_from_spectrum's result with value().
std::vector<float> build(std::span<const float> magnitudes, std::span<const float> phases,
                         std::size_t n) {
  return std::move(frame_from_spectrum(magnitudes, phases, n)).value();
}

// A linear mix over the shorter of the two lengths; with a = 0, b = 4 and t = 0.25 a sample
// becomes 1.
std::vector<float> crossfade(std::span<const float> a, std::span<const float> b, float t) {
  const std::size_t n = std::min(a.size(), b.size());
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = a[i] + t * (b[i] - a[i]);
  return out;
}

// Magnitudes move linearly; each phase moves along the shorter way round the circle toward b's
// phase.
std::vector<float> spectral_morph(const Analysis& a, const Analysis& b, float t, std::size_t n) {
  const std::size_t h = n / 2;
  std::vector<float> m(h), p(h);
  for (std::size_t k = 0; k < h; ++k) {
    const float ma = a.spectrum.magnitudes[k], mb = b.spectrum.magnitudes[k];
    m[k] = ma + t * (mb - ma);
    const float pa = a.spectrum.phases[k];
    // Wraps the phase difference into [-pi, pi): pa = 3.0 and pb = -3.0 give -6.0 raw, fmod keeps
    // the sign (-2.858), adding 2pi gives 3.425, minus pi gives 0.283. The phase therefore steps
    // forward across the wrap instead of back by 6.0.
    float d = std::fmod(b.spectrum.phases[k] - pa + kPi, kTwoPi);
    if (d < 0.0f) d += kTwoPi;
    d -= kPi;
    p[k] = pa + t * d;
  }
  std::vector<float> out = build(m, p, n);
  // Moves the whole rebuilt frame by the blended mean minus the blended bin-0 magnitude, so its
  // level follows the two frames' means.
  if (h > 0) {
    const float mean = a.mean + t * (b.mean - a.mean);
    const float shift = mean - m[0];
    for (float& v : out) v += shift;
  } else {
    // Too short for harmonics: only the constant part moves.
    for (std::size_t i = 0; i < n; ++i) out[i] = a.mean + t * (b.mean - a.mean);
  }
  return out;
}

std::vector<float> morph_analysed(std::span<const float> a, std::span<const float> b,
                                  const Analysis& sa, const Analysis& sb, float t, bool spectral) {
  // The endpoint tests make t at or beyond 0 or 1 return an exact copy, so sa and sb are read only
  // strictly between. a.size() sets the spectral frame length, and callers check that it matches
  // b.
  if (t <= 0.0f) return {a.begin(), a.end()};
  if (t >= 1.0f) return {b.begin(), b.end()};
  if (!spectral) return crossfade(a, b, t);
  return spectral_morph(sa, sb, t, a.size());
}

Checked check_pair(std::span<const float> a, std::span<const float> b) {
  if (a.size() != b.size()) return fail(std::string("frames must share a length"));
  return {};
}

Frames morph_at(std::span<const float> a, std::span<const float> b,
                std::span<const double> positions, bool spectral) {
  // Checks first that the frames match, then that positions × frame length fits a result, before
  // anything is allocated.
  if (auto checked = check_pair(a, b); !checked) return fail(checked.error());
  if (auto checked = check_result_size(positions.size(), a.size()); !checked) {
    return fail(checked.error());
  }
  // These stay default-constructed when not spectral; morph_analysed only reads them on the
  // spectral path.
  Analysis sa, sb;
  if (spectral) {
    sa = analyse(a);
    sb = analyse(b);
  }
  std::vector<float> out;
  out.reserve(positions.size() * a.size());
  // Positions are narrowed to float one frame at a time; each morphed frame is appended, so frame
  // k of the result belongs to position k.
  for (double t : positions) {
    const auto frame = morph_analysed(a, b, sa, sb, static_cast<float>(t), spectral);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

}  // namespace

std::vector<float> morph(std::span<const float> a, std::span<const float> b, float t,
                         bool spectral) {
  // Endpoints, crossfade mode and unequal lengths all take the plain path. With unequal lengths
  // that path returns a or b whole at the endpoints, and otherwise crossfades the shorter length.
  if (!spectral || t <= 0.0f || t >= 1.0f || a.size() != b.size()) {
    return morph_analysed(a, b, {}, {}, t, false);
  }
  return spectral_morph(analyse(a), analyse(b), t, a.size());
}

Frames interpolate_frames(std::span<const float> a, std::span<const float> b, std::size_t count,
                          bool spectral) {
  if (auto checked = check_result_size(count, a.size()); !checked) return fail(checked.error());
  // Checks count on its own as well as count × frame length, which also covers an empty frame a.
  if (auto checked = check_result_size(count, 1); !checked) return fail(checked.error());
  std::vector<double> positions(count);
  for (std::size_t k = 0; k < count; ++k) {
    // Spacing excludes both ends: count = 3 gives positions 0.25, 0.5 and 0.75. count = 0 gives no
    // frames.
    positions[k] = static_cast<double>(k + 1) / static_cast<double>(count + 1);
  }
  return morph_at(a, b, positions, spectral);
}

Frames interpolate_at(std::span<const float> a, std::span<const float> b,
                      std::span<const float> positions, bool spectral) {
  // NaN would fail both endpoint tests in morph_analysed. Infinities pass here and are caught by
  // those tests as copies of a or b.
  if (std::any_of(positions.begin(), positions.end(), [](float t) { return std::isnan(t); })) {
    return fail(std::string("positions must be numbers"));
  }
  return morph_at(a, b, std::vector<double>(positions.begin(), positions.end()), spectral);
}

namespace {

// The blend of frames whose analyses (when spectral) are at hand.
std::vector<float> blend_analysed(std::span<const std::span<const float>> frames,
                                  std::span<const Analysis* const> analyses, std::size_t n,
                                  std::span<const float> weights, bool spectral) {
  // The total includes inactive weights, so weights are divided by the sum of all of them. With
  // two active weights the fraction is taken from that same total.
  float total = 0.0f;
  for (float w : weights) total += w;
  std::vector<std::size_t> active;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (static_cast<double>(weights[i]) > kInactiveWeight) active.push_back(i);
  }
  // With nothing active the result is silence. With one active frame it is that frame unchanged,
  // whatever its weight.
  if (active.empty()) return std::vector<float>(n, 0.0f);
  if (active.size() == 1) return {frames[active[0]].begin(), frames[active[0]].end()};
  if (active.size() == 2) {
    const std::size_t a = active[0], b = active[1];
    // Weights 1 and 3 give t = 0.75 toward the later frame. When spectral, both active frames must
    // have non-null analyses.
    const float t = weights[b] / total;
    if (!spectral || t <= 0.0f || t >= 1.0f) {
      return morph_analysed(frames[a], frames[b], {}, {}, t, false);
    }
    return spectral_morph(*analyses[a], *analyses[b], t, n);
  }
  if (!spectral) {
    std::vector<float> out(n, 0.0f);
    for (std::size_t i : active) {
      const float w = weights[i] / total;
      for (std::size_t s = 0; s < n; ++s) out[s] += w * frames[i][s];
    }
    return out;
  }
  // Three or more spectral frames: magnitudes add by weight, phases come from the weighted sum of
  // phase vectors, and the constant part comes from the weighted means.
  const std::size_t h = n / 2;
  std::vector<float> m(h, 0.0f), p(h, 0.0f), x(h, 0.0f), y(h, 0.0f);
  float constant = 0.0f;
  for (std::size_t i : active) {
    const float w = weights[i] / total;
    const Spectrum& s = analyses[i]->spectrum;
    // Bin 0 stays at zero in m and p because the constant part is added afterwards from the means.
    for (std::size_t k = 1; k < h; ++k) {
      const float wm = w * s.magnitudes[k];
      m[k] += wm;
      // Each phase counts as a vector scaled by its weighted magnitude. Phases 0.1 and 2pi - 0.1
      // therefore average near 0 instead of near pi, and louder frames steer the phase more.
      x[k] += wm * cos_f(s.phases[k]);
      y[k] += wm * sin_f(s.phases[k]);
    }
    constant += w * analyses[i]->mean;
  }
  for (std::size_t k = 1; k < h; ++k) p[k] = atan2_f(y[k], x[k]);
  std::vector<float> out = build(m, p, n);
  for (float& v : out) v += constant;
  return out;
}

// Zero weights are allowed; they only add nothing to the total. Negative or non-finite weights are
// rejected.
Checked check_weights(std::span<const float> weights) {
  for (float w : weights) {
    if (!std::isfinite(w) || w < 0.0f) {
      return fail(std::string("weights must be finite numbers of 0 or more"));
    }
  }
  return {};
}

}  // namespace

Frames blend_frames(std::span<const float> frames, std::size_t frame_size,
                    std::span<const float> weights, bool spectral) {
  if (auto checked = check_frames(frames, frame_size); !checked) return fail(checked.error());
  const std::size_t count = frames.size() / frame_size;
  if (weights.size() != count) return fail(std::string("need one weight per frame"));
  if (auto checked = check_weights(weights); !checked) return fail(checked.error());
  std::vector<std::span<const float>> views(count);
  // Sized in full before any address is taken, so the pointers stored below stay valid.
  std::vector<Analysis> analyses(spectral ? count : 0);
  std::vector<const Analysis*> pointers(count, nullptr);
  for (std::size_t i = 0; i < count; ++i) {
    views[i] = frames.subspan(i * frame_size, frame_size);
    // Only frames that take part are analysed; inactive frames keep a null pointer, which
    // blend_analysed never reads.
    if (spectral && static_cast<double>(weights[i]) > kInactiveWeight) {
      analyses[i] = analyse(views[i]);
      pointers[i] = &analyses[i];
    }
  }
  return blend_analysed(views, pointers, frame_size, weights, spectral);
}

Result<Curve, std::string> parse_curve(std::string_view name) {
  if (name == "linear") return Curve::Linear;
  if (name == "in") return Curve::In;
  if (name == "out") return Curve::Out;
  if (name == "s") return Curve::S;
  return fail("unknown curve: " + std::string(name));
}

// amount, clamped to 0..1, sets the exponent e from 1 to 4. With amount 0.5 (e = 2.5), In gives
// 0.5^2.5 ≈ 0.177 at u = 0.5. S with e = 2 gives 0.125 at u = 0.25 and passes through 0.5 at u =
// 0.5. Linear ignores amount.
double ease(double u, Curve curve, double amount) {
  const double e = 1.0 + 3.0 * std::clamp(amount, 0.0, 1.0);
  switch (curve) {
    case Curve::Linear:
      return u;
    case Curve::In:
      return std::pow(u, e);
    case Curve::Out:
      return 1.0 - std::pow(1.0 - u, e);
    case Curve::S:
      return u < 0.5 ? 0.5 * std::pow(2.0 * u, e) : 1.0 - 0.5 * std::pow(2.0 - 2.0 * u, e);
  }
  // Reached only for a value outside the four listed curves.
  return u;
}

namespace {

// A frame of the grid: its samples and, once asked for, its analysis.
struct Cell {
  std::vector<float> samples;
  // Mutable so that cells reached through const references, as the memo maps hand out, can still
  // compute and keep their analysis on first use.
  mutable std::optional<Analysis> analysis;
  const Analysis& analysed() const {
    if (!analysis) analysis = analyse(samples);
    return *analysis;
  }
};

// The pairwise step of the lattice: the first frame at f <= 0 or when both are the same, the
// second at f >= 1, else their two-frame blend with weights 1 - f and f.
std::vector<float> step(const Cell& a, const Cell& b, float f, bool spectral) {
  // The equality test skips analysis when both sides hold the same samples, as at key coordinates
  // where between gives lo == hi.
  if (f <= 0.0f || a.samples == b.samples) return a.samples;
  if (f >= 1.0f) return b.samples;
  const std::span<const float> views[] = {a.samples, b.samples};
  const float weights[] = {1.0f - f, f};
  const Analysis* analyses[] = {nullptr, nullptr};
  if (spectral) {
    analyses[0] = &a.analysed();
    analyses[1] = &b.analysed();
  }
  return blend_analysed(views, analyses, a.samples.size(), weights, spectral);
}


}  // namespace

// The frames form a columns × rows × layers box; index maps a cell to (l * rows + r) * columns +
// c. With 4 columns and 3 rows, frame 7 is c = 3, r = 1, l = 0.
Frames morph_grid(std::span<const float> frames, std::size_t frame_size, Shape shape,
                  std::span<const std::uint8_t> marks, bool spectral, bool whole) {
  if (auto checked = check_frames(frames, frame_size); !checked) return fail(checked.error());
  const std::size_t count = frames.size() / frame_size;
  if (shape.columns == 0 || shape.rows == 0 || shape.layers == 0 || shape.columns > count ||
      shape.rows > count || shape.layers > count ||
      shape.columns * shape.rows * shape.layers != count) {
    return fail(std::string("the shape doesn't match the number of frames"));
  }
  if (marks.size() != count) return fail(std::string("need one mark per frame"));
  const auto index = [&](std::size_t c, std::size_t r, std::size_t l) {
    return (l * shape.rows + r) * shape.columns + c;
  };
  std::vector<std::size_t> keys;
  for (std::size_t i = 0; i < count; ++i) {
    if (marks[i]) keys.push_back(i);
  }
  // A fill needs two keyframes, because with one there is nothing to interpolate between.
  if (keys.size() < 2)
    return fail(std::string("Mark at least two keyframes (K, or double-click a cell)."));

  // The key coordinates of each axis, and the keyframes' box.
  std::vector<std::size_t> kc, kr, kl;
  for (std::size_t i : keys) {
    kc.push_back(i % shape.columns);
    kr.push_back(i / shape.columns % shape.rows);
    kl.push_back(i / (shape.columns * shape.rows));
  }
  const auto unique_sorted = [](std::vector<std::size_t> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  };
  const auto cols = unique_sorted(kc), rows = unique_sorted(kr), lays = unique_sorted(kl);
  // A lattice is when the keys fill every combination of their distinct coordinates. Keys at
  // columns {0, 3} × rows {0, 2} in one layer are 4 = 2 × 2 × 1. Since keys are distinct indices,
  // a matching count means every combination is present.
  const bool lattice = keys.size() == cols.size() * rows.size() * lays.size();

  // Starts as a copy, so keyframes and cells that are not rebuilt keep their own samples.
  std::vector<float> out(frames.begin(), frames.end());
  const auto frame_at = [&](std::size_t i) { return frames.subspan(i * frame_size, frame_size); };
  const auto rebuilt = [&](std::size_t c, std::size_t r, std::size_t l) {
    // Marked frames are never overwritten. Unless whole is set, only cells inside the keyframes'
    // bounding box are rebuilt.
    if (marks[index(c, r, l)]) return false;
    return whole || (c >= cols.front() && c <= cols.back() && r >= rows.front() &&
                     r <= rows.back() && l >= lays.front() && l <= lays.back());
  };

  if (lattice) {
    // Along the columns at the key rows and layers, then along the rows at the key layers, then
    // along the layers; each intermediate frame is made once.
    std::map<std::tuple<std::size_t, std::size_t, std::size_t>, Cell> along_columns, along_rows;
    const auto key_cell = [&](std::size_t c, std::size_t r, std::size_t l) {
      const auto f = frame_at(index(c, r, l));
      return Cell{{f.begin(), f.end()}, {}};
    };
    std::map<std::size_t, Cell> key_cells;
    // Copies a keyframe into a cell once, so its analysis is also made once however many steps use
    // it.
    const auto key = [&](std::size_t c, std::size_t r, std::size_t l) -> const Cell& {
      const std::size_t i = index(c, r, l);
      auto it = key_cells.find(i);
      if (it == key_cells.end()) it = key_cells.emplace(i, key_cell(c, r, l)).first;
      return it->second;
    };
    // Called only at key rows and key layers, from row_step, so both key() calls land on marked
    // frames in a lattice.
    const auto column_step = [&](std::size_t c, std::size_t r, std::size_t l) -> const Cell& {
      auto it = along_columns.find({c, r, l});
      if (it != along_columns.end()) return it->second;
      const Between b = between(cols, c);
      Cell cell{step(key(b.lo, r, l), key(b.hi, r, l), b.f, spectral), {}};
      return along_columns.emplace(std::tuple{c, r, l}, std::move(cell)).first->second;
    };
    const auto row_step = [&](std::size_t c, std::size_t r, std::size_t l) -> const Cell& {
      auto it = along_rows.find({c, r, l});
      if (it != along_rows.end()) return it->second;
      const Between b = between(rows, r);
      Cell cell{step(column_step(c, b.lo, l), column_step(c, b.hi, l), b.f, spectral), {}};
      return along_rows.emplace(std::tuple{c, r, l}, std::move(cell)).first->second;
    };
    for (std::size_t l = 0; l < shape.layers; ++l) {
      for (std::size_t r = 0; r < shape.rows; ++r) {
        for (std::size_t c = 0; c < shape.columns; ++c) {
          if (!rebuilt(c, r, l)) continue;
          const Between b = between(lays, l);
          // The last pass runs along the layers, between row-step frames at the two neighbouring
          // key layers.
          const auto frame = step(row_step(c, r, b.lo), row_step(c, r, b.hi), b.f, spectral);
          std::copy(frame.begin(), frame.end(), out.begin() + index(c, r, l) * frame_size);
        }
      }
    }
    return out;
  }

  // Inverse-square-distance blends of all keyframes, analysed once.
  std::vector<std::span<const float>> views;
  std::vector<Analysis> analyses;
  for (std::size_t i : keys) {
    views.push_back(frame_at(i));
    // analyses is filled completely before any pointer to it is taken, so growth cannot invalidate
    // the pointers.
    if (spectral) analyses.push_back(analyse(views.back()));
  }
  std::vector<const Analysis*> pointers(keys.size(), nullptr);
  if (spectral) {
    for (std::size_t j = 0; j < keys.size(); ++j) pointers[j] = &analyses[j];
  }
  std::vector<float> weights(keys.size());
  for (std::size_t l = 0; l < shape.layers; ++l) {
    for (std::size_t r = 0; r < shape.rows; ++r) {
      for (std::size_t c = 0; c < shape.columns; ++c) {
        if (!rebuilt(c, r, l)) continue;
        for (std::size_t j = 0; j < keys.size(); ++j) {
          const auto d = [](std::size_t x, std::size_t y) {
            const double v = static_cast<double>(x) - static_cast<double>(y);
            return v * v;
          };
          weights[j] = static_cast<float>(1.0 / (d(c, kc[j]) + d(r, kr[j]) + d(l, kl[j])));
        }
        const auto frame = blend_analysed(views, pointers, frame_size, weights, spectral);
        std::copy(frame.begin(), frame.end(), out.begin() + index(c, r, l) * frame_size);
      }
    }
  }
  return out;
}

namespace {

// The nearest whole number to a non-negative x, halves up.
std::size_t round_half_up(double x) {
  // x = 1.5 gives 2 and x = 2.49 gives 2.
  return static_cast<std::size_t>(std::floor(x + 0.5));
}

// Where coordinate c of an axis of k points lands on an axis of new_k points.
std::size_t moved(std::size_t c, std::size_t k, std::size_t new_k) {
  if (k <= 1) return 0;
  return round_half_up(static_cast<double>(c) * static_cast<double>(new_k - 1) /
                       static_cast<double>(k - 1));
}

}  // namespace

// Resizes a table to count frames. Marked frames, when there are two or more, are the sources;
// otherwise every frame is. Sources are placed at evenly scaled positions and the gaps are filled
// with interpolate_frames.
Result<KeyedFrames, std::string> spread(std::span<const float> frames, std::size_t frame_size,
                                        std::span<const std::uint8_t> marks, std::size_t count,
                                        bool spectral) {
  if (count < 1) return fail(std::string("A table needs at least one frame."));
  if (auto checked = check_frames(frames, frame_size); !checked) return fail(checked.error());
  const std::size_t have = frames.size() / frame_size;
  if (marks.size() != have) return fail(std::string("need one mark per frame"));
  if (have == 0) return fail(std::string("A table needs at least one frame."));
  if (auto checked = check_result_size(count, frame_size); !checked) return fail(checked.error());

  std::vector<std::size_t> sources;
  for (std::size_t i = 0; i < have; ++i) {
    if (marks[i]) sources.push_back(i);
  }
  const bool keyed = sources.size() >= 2;
  if (!keyed) {
    sources.resize(have);
    for (std::size_t i = 0; i < have; ++i) sources[i] = i;
  }
  // With more sources than slots, sources are thinned by the same scaling: with count = 1, only
  // the first is kept.
  if (sources.size() > count) {
    std::vector<std::size_t> kept(count);
    for (std::size_t t = 0; t < count; ++t) {
      kept[t] = count == 1 ? sources[0] : sources[moved(t, count, sources.size())];
    }
    sources = std::move(kept);
  }
  const auto frame_at = [&](std::size_t i) { return frames.subspan(i * frame_size, frame_size); };

  KeyedFrames out{std::vector<float>(count * frame_size), std::vector<std::uint8_t>(count, 0)};
  if (sources.size() == 1) {
    const auto only = frame_at(sources[0]);
    for (std::size_t i = 0; i < count; ++i) {
      std::copy(only.begin(), only.end(), out.frames.begin() + i * frame_size);
    }
    return out;
  }
  const std::size_t last = sources.size() - 1;
  for (std::size_t j = 0; j <= last; ++j) {
    // Three sources over count 7 land at 0, 3 and 6, with two morphed frames (at 1/3 and 2/3)
    // between each pair.
    const std::size_t at = moved(j, sources.size(), count);
    const auto source = frame_at(sources[j]);
    std::copy(source.begin(), source.end(), out.frames.begin() + at * frame_size);
    // New marks are set only when the sources were marked keyframes, so an unmarked table stays
    // unmarked.
    if (keyed) out.marks[at] = 1;
    if (j == last) break;
    // Sources never outnumber count here, so each step of moved is at least 1 and next - at - 1 is
    // never negative.
    const std::size_t next = moved(j + 1, sources.size(), count);
    const auto between =
        interpolate_frames(source, frame_at(sources[j + 1]), next - at - 1, spectral);
    std::copy(between->begin(), between->end(), out.frames.begin() + (at + 1) * frame_size);
  }
  return out;
}

// Reshapes a columns × rows grid: each marked frame moves to its scaled cell, and morph_grid, in
// whole mode, rebuilds every other cell. Fewer than two marks make morph_grid fail, and that error
// is returned.
Result<KeyedFrames, std::string> place(std::span<const float> frames, std::size_t frame_size,
                                       std::span<const std::uint8_t> marks, std::size_t columns,
                                       std::size_t rows, std::size_t new_columns,
                                       std::size_t new_rows, bool spectral) {
  if (auto checked = check_frames(frames, frame_size); !checked) return fail(checked.error());
  const std::size_t have = frames.size() / frame_size;
  if (columns == 0 || rows == 0 || columns > have || rows > have || columns * rows != have) {
    return fail(std::string("the shape doesn't match the number of frames"));
  }
  if (marks.size() != have) return fail(std::string("need one mark per frame"));
  // The division keeps new_columns × new_rows from overflowing.
  if (new_columns == 0 || new_rows == 0 || new_columns > kMaxResultSamples / new_rows) {
    return fail(std::string("the new grid needs at least one column and one row"));
  }
  const std::size_t cells = new_columns * new_rows;
  if (auto checked = check_result_size(cells, frame_size); !checked) return fail(checked.error());

  KeyedFrames grid{std::vector<float>(cells * frame_size), std::vector<std::uint8_t>(cells, 0)};
  for (std::size_t i = 0; i < cells; ++i) {
    // Seeding with the first frame only fills the buffer; in whole mode every unmarked cell is
    // replaced.
    std::copy(frames.begin(), frames.begin() + frame_size, grid.frames.begin() + i * frame_size);
  }
  for (std::size_t i = 0; i < have; ++i) {
    if (!marks[i]) continue;
    const std::size_t cell =
        moved(i / columns, rows, new_rows) * new_columns + moved(i % columns, columns, new_columns);
    std::copy(frames.begin() + i * frame_size, frames.begin() + (i + 1) * frame_size,
              grid.frames.begin() + cell * frame_size);
    grid.marks[cell] = 1;
  }
  auto rebuilt =
      morph_grid(grid.frames, frame_size, {new_columns, new_rows, 1}, grid.marks, spectral, true);
  if (!rebuilt) return fail(rebuilt.error());
  grid.frames = std::move(*rebuilt);
  return grid;
}

}  // namespace quillory::webmodule
