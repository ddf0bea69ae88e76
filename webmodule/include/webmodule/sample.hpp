#pragma once
// Building frames from an audio sample: pitch detection, cycles read at a period, spectral
// snapshots rebuilt as harmonics, fixed slices, whole-table resampling and band-limiting.
// Audio samples that are infinite or not a number are read as 0 by the analysis tools, so one
// damaged sample cannot turn a whole table into NaN.

#include <cstddef>
#include <optional>
#include <span>

#include "webmodule/frames.hpp"

namespace quillory::webmodule {

// The period (in samples, fractional) of the middle of the sound, searched between lowest_hz and
// highest_hz by the normalised difference function; none for silence, short audio or no pitch.
std::optional<float> detect_period(std::span<const float> samples, double sample_rate, double lowest_hz,
                                   double highest_hz);

// `count` cycles of `period` samples spread over the audio, each read into frame_size samples by
// Catmull-Rom interpolation, optionally starting at the rising zero crossing nearest its place.
Frames extract_cycles(std::span<const float> samples, double period, std::size_t count,
                            std::size_t frame_size, bool align);

// `count` frames rebuilt in sine phase from the harmonic levels at `pitch` of Hann-windowed
// transforms (the smallest power of two at least `window` long) spread over the audio.
Frames spectral_snapshots(std::span<const float> samples, float sample_rate, std::size_t count,
                                std::size_t frame_size, float pitch, std::size_t window,
                                std::size_t max_harmonics);

// The samples cut down to whole frames of frame_size.
Frames slice_fixed(std::span<const float> samples, std::size_t frame_size);

// Every frame of from_size samples resampled to to_size samples (spectrally).
Frames resample_table(std::span<const float> samples, std::size_t from_size, std::size_t to_size);

// The frame with every harmonic above highest_harmonic removed.
std::vector<float> bandlimit_frame(std::span<const float> frame, std::size_t highest_harmonic);

}  // namespace quillory::webmodule
