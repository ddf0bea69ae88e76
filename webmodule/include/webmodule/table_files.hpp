#pragma once
// Files the page opens itself: WAV and Surge bytes decoded with the wavetable readers, the test for
// 27-wave sphere recordings, and the numbers behind morphing tables into a volume (fitting each
// table to one grid and frame size, then morphing every cell through the layers).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wavetable/wav.hpp"
#include "webmodule/frames.hpp"

namespace quillory::webmodule {

// A WAV file's mono samples, its sample rate, frame-size hint and fitting "wt3d" grid.
struct DecodedAudio {
  std::vector<float> samples;
  std::uint32_t sample_rate = 0;
  std::optional<std::uint64_t> frame_size_hint;
  std::optional<wavetable::wav::Grid> grid;
};

// Failures read as the reader's error is displayed ("invalid format: missing data chunk").
Result<DecodedAudio, std::string> decode_wav(std::span<const std::uint8_t> bytes);
Result<wavetable::Wavetable, std::string> decode_surge(std::span<const std::uint8_t> bytes);

// Sphere recordings: 27 waves of 512 samples (3 columns x 3 rows x 3 layers), stored once each or
// each repeated 8 times in a row.
inline constexpr std::size_t kSphereWaves = 27;
inline constexpr std::size_t kSphereWaveLength = 512;
inline constexpr std::size_t kSphereRepeats = 8;

// The 27 waves back to back when the samples are a sphere recording; none otherwise.
std::optional<std::vector<float>> sphere_waves(std::span<const float> samples);

// A table's frames brought to columns x rows frames of frame_size: resampled when the frame size
// differs, spread when it is a strip, placed with every frame as a keyframe when it is a grid.
Frames fit_table(std::span<const float> frames, std::size_t frame_size, std::size_t columns,
                       std::size_t rows, std::size_t to_columns, std::size_t to_rows, std::size_t to_frame_size,
                       bool spectral);

// A volume of `layers` layers whose every cell travels through the sources, front to back.
struct MorphedVolume {
  std::vector<float> frames;                     // layer z, cell o at frame z x cells + o
  std::vector<std::uint8_t> marks;  // 1 on the layers a source landed on
};

// Each source holds the same cells (columns x rows frames of frame_size, back to back).
Result<MorphedVolume, std::string> morph_layers(std::span<const std::span<const float>> sources,
                                                std::size_t frame_size, std::size_t layers, bool spectral);

// Largest volume the morph builds.
inline constexpr std::size_t kMaxMorphFrames = 4096;

}  // namespace quillory::webmodule
