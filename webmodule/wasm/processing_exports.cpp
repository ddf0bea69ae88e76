// Normalize, Remove DC and Align to a zero crossing for the page.
#include <cstddef>
#include <cstdint>
#include <span>

#include "page_numbers.hpp"
#include "webmodule/processing.hpp"

namespace {

using namespace quillory::webmodule;

}  // namespace

extern "C" __attribute__((export_name("wm_normalize"))) std::int32_t wm_normalize(
    const float* samples, std::size_t count, std::uint32_t frame_size, std::int32_t per_frame,
    float target) {
  // Any nonzero per_frame value selects per-frame normalizing. The target arrives already as a
  // float.
  return wasm::give_frames(normalize({samples, count}, frame_size, per_frame != 0, target));
}

extern "C" __attribute__((export_name("wm_removeDc"))) std::int32_t wm_removeDc(
    const float* samples, std::size_t count, std::uint32_t frame_size) {
  // The frame size is passed through as a 32-bit value without conversion, and the library's
  // checks handle bad values.
  return wasm::give_frames(remove_dc({samples, count}, frame_size));
}

extern "C" __attribute__((export_name("wm_alignZeroCrossings"))) std::int32_t wm_alignZeroCrossings(
    const float* samples, std::size_t count, std::uint32_t frame_size) {
  // The result goes through give_frames, so a library refusal reaches the page as the failure
  // message.
  return wasm::give_frames(align_zero_crossings({samples, count}, frame_size));
}
