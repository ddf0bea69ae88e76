#include "webmodule/table_files.hpp"

#include <algorithm>
#include <set>

#include "float_math.hpp"
#include "key_span.hpp"
#include "webmodule/morphing.hpp"
#include "wavetable/dsp.hpp"
#include "wavetable/surge.hpp"
#include "webmodule/sample.hpp"

namespace quillory::webmodule {
namespace {

constexpr double kSphereTolerance = 1e-4;  // error / energy of the repeats, below which they repeat

const char* const kShapeMismatch = "That table's frames don't fit its shape.";
const char* const kNoFrames = "A table needs at least one frame.";
const char* const kTwoKeys = "Mark at least two keyframes (K, or double-click a cell).";

using FrameList = std::vector<std::vector<float>>;

FrameList split(std::span<const float> samples, std::size_t frame_size) {
  FrameList frames;
  for (std::size_t i = 0; i + frame_size <= samples.size(); i += frame_size) {
    frames.emplace_back(samples.begin() + static_cast<std::ptrdiff_t>(i),
                        samples.begin() + static_cast<std::ptrdiff_t>(i + frame_size));
  }
  return frames;
}

std::size_t rounded_index(double x) { return static_cast<std::size_t>(round_half_up(x)); }

// std::vector<float> spread over n places: every frame a source, kept on its own place and the gaps morphed.
// Returns the frames and which places hold a source.
std::pair<FrameList, std::vector<std::uint8_t>> spread(FrameList sources, std::size_t n, bool spectral) {
  if (sources.size() > n) {
    FrameList kept;
    for (std::size_t t = 0; t < n; ++t) {
      const std::size_t j =
          n == 1 ? 0
                 : rounded_index(static_cast<double>(t) * static_cast<double>(sources.size() - 1) /
                                 static_cast<double>(n - 1));
      kept.push_back(sources[j]);
    }
    sources = std::move(kept);
  }
  FrameList out(n);
  std::vector<std::uint8_t> marks(n, 0);
  if (sources.size() == 1) {
    std::fill(out.begin(), out.end(), sources[0]);
    return {std::move(out), std::move(marks)};
  }
  std::size_t previous = 0;
  for (std::size_t j = 0; j < sources.size(); ++j) {
    const std::size_t at = rounded_index(static_cast<double>(j) * static_cast<double>(n - 1) /
                                         static_cast<double>(sources.size() - 1));
    out[at] = sources[j];
    marks[at] = 1;
    if (j > 0 && at > previous + 1) {
      const std::size_t gap = at - previous - 1;
      const auto between = *interpolate_frames(sources[j - 1], sources[j], gap, spectral);
      const std::size_t f = sources[j].size();
      for (std::size_t g = 0; g < gap; ++g) {
        out[previous + 1 + g].assign(between.begin() + static_cast<std::ptrdiff_t>(g * f),
                                     between.begin() + static_cast<std::ptrdiff_t>((g + 1) * f));
      }
    }
    previous = at;
  }
  return {std::move(out), std::move(marks)};
}

// One pairwise step of the lattice: a blend of a and b with weights 1 - f and f.
std::vector<float> pair_step(const std::vector<float>& a, const std::vector<float>& b, float f, bool spectral) {
  if (f <= 0.0f || &a == &b) return a;
  if (f >= 1.0f) return b;
  const float wa = 1.0f - f;
  const float total = wa + f;
  return morph(a, b, f / total, spectral);
}


// A grid placed on a new grid with every frame as a keyframe, the rest rebuilt across the keys:
// first along the columns at each key row, then along the rows.
Result<FrameList, std::string> place(const FrameList& frames, std::size_t columns, std::size_t rows,
                                     std::size_t to_columns, std::size_t to_rows, bool spectral) {
  auto moved = [](std::size_t c, std::size_t k, std::size_t to) {
    return k == 1 ? std::size_t{0}
                  : rounded_index(static_cast<double>(c) * static_cast<double>(to - 1) / static_cast<double>(k - 1));
  };
  FrameList grid(to_columns * to_rows, frames.front());
  std::vector<std::uint8_t> marked(grid.size(), 0);
  std::set<std::size_t> key_columns, key_rows;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const std::size_t mc = moved(c, columns, to_columns), mr = moved(r, rows, to_rows);
      grid[mr * to_columns + mc] = frames[r * columns + c];
      marked[mr * to_columns + mc] = 1;
      key_columns.insert(mc);
      key_rows.insert(mr);
    }
  }
  if (std::count(marked.begin(), marked.end(), 1) < 2) return fail(std::string(kTwoKeys));

  // Every combination of a key column and a key row holds a keyframe, so the keys form a lattice.
  const std::vector<std::size_t> kc(key_columns.begin(), key_columns.end()), kr(key_rows.begin(), key_rows.end());
  FrameList along_columns(to_columns * to_rows);  // filled on the key rows only
  for (std::size_t r : kr) {
    for (std::size_t c = 0; c < to_columns; ++c) {
      const auto b = between(kc, c);
      along_columns[r * to_columns + c] =
          pair_step(grid[r * to_columns + b.lo], grid[r * to_columns + b.hi], b.f, spectral);
    }
  }
  for (std::size_t r = 0; r < to_rows; ++r) {
    const auto b = between(kr, r);
    for (std::size_t c = 0; c < to_columns; ++c) {
      if (marked[r * to_columns + c]) continue;
      grid[r * to_columns + c] =
          pair_step(along_columns[b.lo * to_columns + c], along_columns[b.hi * to_columns + c], b.f, spectral);
    }
  }
  return grid;
}

std::vector<float> joined(const FrameList& frames) {
  std::vector<float> out;
  for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

}  // namespace

Result<DecodedAudio, std::string> decode_wav(std::span<const std::uint8_t> bytes) {
  auto decoded = wavetable::wav::decode(bytes);
  if (!decoded) return fail(decoded.error().display());
  DecodedAudio out;
  out.samples = std::move(decoded->samples);
  out.sample_rate = decoded->sample_rate;
  out.frame_size_hint = decoded->frame_size_hint;
  out.grid = std::move(decoded->grid);
  return out;
}

Result<wavetable::Wavetable, std::string> decode_surge(std::span<const std::uint8_t> bytes) {
  auto decoded = wavetable::surge::decode(bytes);
  if (!decoded) return fail(decoded.error().display());
  return std::move(*decoded);
}

std::optional<std::vector<float>> sphere_waves(std::span<const float> samples) {
  constexpr std::size_t once = kSphereWaves * kSphereWaveLength;
  constexpr std::size_t block = kSphereRepeats * kSphereWaveLength;
  if (samples.size() == once) return std::vector<float>(samples.begin(), samples.end());
  if (samples.size() != kSphereWaves * block) return std::nullopt;
  double error = 0.0, energy = 0.0;
  std::vector<float> waves;
  waves.reserve(once);
  for (std::size_t w = 0; w < kSphereWaves; ++w) {
    const auto wave = samples.subspan(w * block, kSphereWaveLength);
    waves.insert(waves.end(), wave.begin(), wave.end());
    for (std::size_t r = 1; r < kSphereRepeats; ++r) {
      for (std::size_t i = 0; i < kSphereWaveLength; ++i) {
        const double d = static_cast<double>(samples[w * block + r * kSphereWaveLength + i]) - wave[i];
        error += d * d;
        energy += static_cast<double>(wave[i]) * wave[i];
      }
    }
  }
  if (energy > 0.0 && error / energy < kSphereTolerance) return waves;
  return std::nullopt;
}

Frames fit_table(std::span<const float> frames, std::size_t frame_size, std::size_t columns,
                       std::size_t rows, std::size_t to_columns, std::size_t to_rows, std::size_t to_frame_size,
                       bool spectral) {
  if (frame_size == 0 || to_frame_size == 0) return fail(std::string("frame size must be > 0"));
  if (columns == 0 || rows == 0 || columns > kMaxFrameCount || rows > kMaxFrameCount ||
      frames.size() / frame_size != std::uint64_t{columns} * rows || frames.size() % frame_size != 0) {
    return fail(std::string(kShapeMismatch));
  }
  if (to_columns == 0 || to_rows == 0) return fail(std::string(kNoFrames));
  if (to_columns > kMaxFrameCount || to_rows > kMaxFrameCount) {
    return fail(check_frame_request(std::max(to_columns, to_rows), to_frame_size).error());
  }
  if (auto checked = check_frame_request(std::uint64_t{to_columns} * to_rows, to_frame_size); !checked) return fail(checked.error());

  auto resized = resample_table(frames, frame_size, to_frame_size);
  if (!resized) return fail(std::move(resized.error()));
  if (columns == to_columns && rows == to_rows) return std::move(*resized);

  auto list = split(*resized, to_frame_size);
  if (rows == 1) return joined(spread(std::move(list), to_columns * to_rows, spectral).first);
  auto placed = place(list, columns, rows, to_columns, to_rows, spectral);
  if (!placed) return fail(std::move(placed.error()));
  return joined(*placed);
}

Result<MorphedVolume, std::string> morph_layers(std::span<const std::span<const float>> sources,
                                                std::size_t frame_size, std::size_t layers, bool spectral) {
  if (sources.empty()) return fail(std::string("Add at least two tables to morph between."));
  if (layers == 0) return fail(std::string(kNoFrames));
  for (const auto& s : sources) {
    if (s.size() != sources.front().size()) return fail(std::string("frames must share a length"));
  }
  if (auto checked = check_frames(sources.front(), frame_size); !checked) return fail(checked.error());
  const std::size_t cells = sources.front().size() / frame_size;
  if (cells == 0) return fail(std::string(kNoFrames));
  if (layers > kMaxMorphFrames || cells * layers > kMaxMorphFrames) {
    const std::uint64_t count = std::uint64_t{cells} * layers;
    return fail(std::to_string(count) + " frames is too many; use a smaller grid or fewer layers.");
  }

  MorphedVolume out{std::vector<float>(cells * layers * frame_size), std::vector<std::uint8_t>(cells * layers, 0)};
  for (std::size_t o = 0; o < cells; ++o) {
    FrameList through;
    for (const auto& s : sources) {
      const auto frame = s.subspan(o * frame_size, frame_size);
      through.emplace_back(frame.begin(), frame.end());
    }
    auto [frames, marks] = spread(std::move(through), layers, spectral);
    for (std::size_t z = 0; z < layers; ++z) {
      std::copy(frames[z].begin(), frames[z].end(), out.frames.begin() + static_cast<std::ptrdiff_t>((z * cells + o) * frame_size));
      out.marks[z * cells + o] = marks[z];
    }
  }
  return out;
}

}  // namespace quillory::webmodule
