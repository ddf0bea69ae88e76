// Building frames from audio, for the page: detectPeriod, extractCycles, spectralSnapshots,
// sliceFixed, resampleTable, bandlimitFrame.
#include <cmath>
#include <cstdint>
#include <limits>

#include "page_numbers.hpp"
#include "webmodule/sample.hpp"

using namespace quillory::webmodule;
using namespace quillory::webmodule::wasm;

// This is the same export macro as the other tool files: C linkage and a "wm_"-prefixed export
// name.
#define WM_EXPORT(name) extern "C" __attribute__((export_name("wm_" #name)))

// The period, or NaN for none (the page reads null).
WM_EXPORT(detectPeriod)
std::int32_t wm_detectPeriod(const float* samples, std::size_t count, double sample_rate, double lowest_hz,
                             double highest_hz) {
  const auto period = detect_period(floats(samples, count), sample_rate, lowest_hz, highest_hz);
  // A missing period is stored as NaN, so this export always reports success.
  set_result_number(period ? static_cast<double>(*period) : std::numeric_limits<double>::quiet_NaN());
  return 0;
}

WM_EXPORT(extractCycles)
std::int32_t wm_extractCycles(const float* samples, std::size_t count, double period, double frames,
                              double frame_size, double align) {
  // The period goes through as a raw double, while the frame count and frame size are floored and
  // saturated. Any align value other than 0 turns aligning on.
  return give_frames(extract_cycles(floats(samples, count), period, to_size(frames), to_size(frame_size), align != 0));
}

WM_EXPORT(spectralSnapshots)
std::int32_t wm_spectralSnapshots(const float* samples, std::size_t count, double sample_rate, double frames,
                                  double frame_size, double pitch, double window, double max_harmonics) {
  // Rate and pitch are narrowed to float, becoming infinite past float's range, and the window and
  // harmonic count are converted as sizes.
  return give_frames(spectral_snapshots(floats(samples, count), to_float(sample_rate), to_size(frames),
                                        to_size(frame_size), to_float(pitch), to_size(window),
                                        to_size(max_harmonics)));
}

WM_EXPORT(sliceFixed)
std::int32_t wm_sliceFixed(const float* samples, std::size_t count, double frame_size) {
  return give_frames(slice_fixed(floats(samples, count), to_size(frame_size)));
}

WM_EXPORT(resampleTable)
std::int32_t wm_resampleTable(const float* samples, std::size_t count, double from_size, double to_size_) {
  // The parameter carries a trailing underscore because naming it to_size would hide the to_size
  // helper this line calls.
  return give_frames(resample_table(floats(samples, count), to_size(from_size), to_size(to_size_)));
}

WM_EXPORT(bandlimitFrame)
std::int32_t wm_bandlimitFrame(const float* frame, std::size_t count, double highest_harmonic) {
  // bandlimit_frame returns a plain vector with no failure path, so it is stored directly and the
  // export reports success.
  set_result_floats(bandlimit_frame(floats(frame, count), to_size(highest_harmonic)));
  return 0;
}
