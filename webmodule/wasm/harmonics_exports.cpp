// Spectra, basic shapes and the phase tools for the page.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "page_numbers.hpp"
#include "webmodule/harmonics.hpp"

namespace {

using namespace quillory::webmodule;

// Used by the tools that return a plain frame and have no failure path: it stores the frame and
// reports success.
int done(std::vector<float> frame) {
  wasm::set_result_floats(std::move(frame));
  return 0;
}

}  // namespace

extern "C" __attribute__((export_name("wm_frameMagnitudes"))) std::int32_t wm_frameMagnitudes(
    const float* frame, std::size_t n) {
  return done(frame_magnitudes({frame, n}));
}

extern "C" __attribute__((export_name("wm_framePhases"))) std::int32_t wm_framePhases(
    const float* frame, std::size_t n) {
  return done(frame_phases({frame, n}));
}

extern "C" __attribute__((export_name("wm_frameFromSpectrum"))) std::int32_t wm_frameFromSpectrum(
    const float* magnitudes, std::size_t m, const float* phases, std::size_t p, double n) {
  // n comes from the page as a number: refuse what no length can be before converting it.
  if (!(n >= 0.0) || n > static_cast<double>(kMaxResultSamples)) {
    // The negated comparison also refuses NaN, since every comparison with NaN is false. Values
    // past the limit are refused before the cast, because converting an out-of-range double to
    // size_t is undefined. A fractional n passes the check and is truncated by the cast, so 2.5
    // becomes 2.
    return wasm::fail("frame length must be a whole number from 0 to " +
                      std::to_string(kMaxResultSamples));
  }
  // frame_from_spectrum can fail, so its result goes through give_frames rather than done.
  return wasm::give_frames(frame_from_spectrum({magnitudes, m}, {phases, p}, static_cast<std::size_t>(n)));
}

extern "C" __attribute__((export_name("wm_with_phases"))) std::int32_t wm_with_phases(
    const float* frame, std::size_t n, const float* phases, std::size_t p) {
  return done(with_phases({frame, n}, {phases, p}));
}

extern "C" __attribute__((export_name("wm_basicShape"))) std::int32_t wm_basicShape(
    const char* name, std::size_t length, double n) {
  // This is the same guard as for frameFromSpectrum, run before the cast for the same reason.
  if (!(n >= 0.0) || n > static_cast<double>(kMaxResultSamples)) {
    return wasm::fail("frame length must be a whole number from 0 to " +
                      std::to_string(kMaxResultSamples));
  }
  // The shape name is built from a pointer and a length, so the page doesn't need to send a
  // terminating zero.
  return wasm::give_frames(basic_shape({name, length}, static_cast<std::size_t>(n)));
}

extern "C" __attribute__((export_name("wm_alignPhases"))) std::int32_t wm_alignPhases(
    const float* frame, std::size_t n) {
  return done(align_phases({frame, n}));
}

extern "C" __attribute__((export_name("wm_randomizePhases"))) std::int32_t wm_randomizePhases(
    const float* frame, std::size_t n, std::uint32_t seed) {
  return done(randomize_phases({frame, n}, seed));
}

extern "C" __attribute__((export_name("wm_matchPhases"))) std::int32_t wm_matchPhases(
    const float* frame, std::size_t n, const float* reference, std::size_t r) {
  return done(match_phases({frame, n}, {reference, r}));
}

// The lowered frame as the result, its gain in dB as the result number.
extern "C" __attribute__((export_name("wm_minimizePeak"))) std::int32_t wm_minimizePeak(
    const float* frame, std::size_t n) {
  // Stores the gain as the result number before the frame, and both stay readable after the call.
  // set_result_number leaves the choice between floats and JSON unchanged.
  auto lowered = minimize_peak({frame, n});
  wasm::set_result_number(lowered.gain_db);
  return done(std::move(lowered.frame));
}
