/*
 * Decodes WAV and Surge table bytes into this module's types, recovers the waves from sphere-table
 * audio that repeats each wave, and reshapes or morphs frame tables. The decoders pass library
 * errors on as display strings. fit_table checks the source and target shapes before doing any
 * work, resamples every frame to the new length, and then fills the new shape with spread for a
 * single row or with place for a grid. morph_layers spreads each grid cell's frames from every
 * source over the layers and writes the results out layer by layer.
 */
#include "webmodule/table_files.hpp"

#include <algorithm>

#include "float_math.hpp"
#include "webmodule/morphing.hpp"
#include "wavetable/dsp.hpp"
#include "wavetable/surge.hpp"
#include "webmodule/sample.hpp"

namespace quillory::webmodule {
namespace {

// The ratio is the summed squared difference of every later repeat from its first copy, divided by
// that copy's energy counted once per repeat; the test is strict, so a ratio equal to this fails.
constexpr double kSphereTolerance = 1e-4;  // error / energy of the repeats, below which they repeat

const char* const kShapeMismatch = "That table's frames don't fit its shape.";
const char* const kNoFrames = "A table needs at least one frame.";

}  // namespace

// The samples and grid are moved out of the decoder's result; on failure only the decoder's
// display text is kept.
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

// Input holding one copy of each wave comes back unchanged. Input with each wave written
// kSphereRepeats times in a row is cut down to each wave's first copy, but only if the repeats
// match it. Any other length, silence, or repeats that drift give nullopt. For example, repeats
// 0.5% louder than their first copy give d² = 0.000025·w², a ratio of 0.000025, and pass.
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
        // Energy gains one term per compared sample, so it has as many terms as error and the
        // ratio stays per sample.
        energy += static_cast<double>(wave[i]) * wave[i];
      }
    }
  }
  // Requiring positive energy turns away all-zero input, where the ratio would be 0 over 0.
  if (energy > 0.0 && error / energy < kSphereTolerance) return waves;
  return std::nullopt;
}

Frames fit_table(std::span<const float> frames, std::size_t frame_size, std::size_t columns,
                       std::size_t rows, std::size_t to_columns, std::size_t to_rows, std::size_t to_frame_size,
                       bool spectral) {
  if (frame_size == 0 || to_frame_size == 0) return fail(std::string("frame size must be > 0"));
  // The sample count must split exactly into columns times rows frames; the product is taken in 64
  // bits so that a huge shape cannot wrap around and match.
  if (columns == 0 || rows == 0 || columns > kMaxFrameCount || rows > kMaxFrameCount ||
      frames.size() / frame_size != std::uint64_t{columns} * rows || frames.size() % frame_size != 0) {
    return fail(std::string(kShapeMismatch));
  }
  if (to_columns == 0 || to_rows == 0) return fail(std::string(kNoFrames));
  // When a single dimension is past the limit, check_frame_request is given the larger one, so the
  // message names that count before any product is formed.
  if (to_columns > kMaxFrameCount || to_rows > kMaxFrameCount) {
    return fail(check_frame_request(std::max(to_columns, to_rows), to_frame_size).error());
  }
  // Only then is the whole output count checked, with the product taken in 64 bits.
  if (auto checked = check_frame_request(std::uint64_t{to_columns} * to_rows, to_frame_size); !checked) return fail(checked.error());

  // The frame length changes first, so spread and place work on frames that are already
  // to_frame_size long.
  auto resized = resample_table(frames, frame_size, to_frame_size);
  if (!resized) return fail(std::move(resized.error()));
  // When the shape is unchanged, the resampled frames are the answer and no morphing runs.
  if (columns == to_columns && rows == to_rows) return std::move(*resized);

  // Every frame is a keyframe of the new shape.
  const std::vector<std::uint8_t> keys(std::size_t{columns} * rows, 1);
  // A single row is treated as a line and spread over all to_columns * to_rows output frames; for
  // example, an 8-by-1 table fitted to 3 by 3 spreads its 8 frames over 9. A grid is placed in two
  // dimensions instead. The marks that either call returns are dropped.
  auto fitted = rows == 1 ? spread(*resized, to_frame_size, keys, to_columns * to_rows, spectral)
                          : place(*resized, to_frame_size, keys, columns, rows, to_columns, to_rows, spectral);
  if (!fitted) return fail(std::move(fitted.error()));
  return std::move(fitted->frames);
}

Result<MorphedVolume, std::string> morph_layers(std::span<const std::span<const float>> sources,
                                                std::size_t frame_size, std::size_t layers, bool spectral) {
  if (sources.empty()) return fail(std::string("Add at least two tables to morph between."));
  if (layers == 0) return fail(std::string(kNoFrames));
  for (const auto& s : sources) {
    if (s.size() != sources.front().size()) return fail(std::string("frames must share a length"));
  }
  // Every source has already been checked to hold the same number of samples, so testing the first
  // one against frame_size covers them all.
  if (auto checked = check_frames(sources.front(), frame_size); !checked) return fail(checked.error());
  const std::size_t cells = sources.front().size() / frame_size;
  if (cells == 0) return fail(std::string(kNoFrames));
  // layers is tested alone first, so || rejects an oversized layer count before cells * layers is
  // formed; the count in the message is computed in 64 bits.
  if (layers > kMaxMorphFrames || cells * layers > kMaxMorphFrames) {
    const std::uint64_t count = std::uint64_t{cells} * layers;
    return fail(std::to_string(count) + " frames is too many; use a smaller grid or fewer layers.");
  }

  // The output is layer-major: frame (z * cells + o) is cell o in layer z, and the marks use the
  // same index and start at 0. For example, with 4 cells, cell 1 of layer 2 is frame 9.
  MorphedVolume out{std::vector<float>(cells * layers * frame_size), std::vector<std::uint8_t>(cells * layers, 0)};
  // Each cell's frames through the sources are spread over the layers, every source a keyframe.
  const std::vector<std::uint8_t> keys(sources.size(), 1);
  // This scratch row is reused for each cell and holds that cell's frame from source 0, 1 and
  // onward, in order.
  std::vector<float> through(sources.size() * frame_size);
  for (std::size_t o = 0; o < cells; ++o) {
    for (std::size_t k = 0; k < sources.size(); ++k) {
      const auto frame = sources[k].subspan(o * frame_size, frame_size);
      std::copy(frame.begin(), frame.end(), through.begin() + static_cast<std::ptrdiff_t>(k * frame_size));
    }
    // spread turns this cell's one frame per source into layers frames, which run along the morph.
    auto spread_out = spread(through, frame_size, keys, layers, spectral);
    if (!spread_out) return fail(std::move(spread_out.error()));
    for (std::size_t z = 0; z < layers; ++z) {
      std::copy(spread_out->frames.begin() + static_cast<std::ptrdiff_t>(z * frame_size),
                spread_out->frames.begin() + static_cast<std::ptrdiff_t>((z + 1) * frame_size),
                out.frames.begin() + static_cast<std::ptrdiff_t>((z * cells + o) * frame_size));
      // Each layer's mark for this cell comes from spread's mark for that output frame.
      out.marks[z * cells + o] = spread_out->marks[z];
    }
  }
  return out;
}

}  // namespace quillory::webmodule
