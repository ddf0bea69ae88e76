// Picture lines to frames for the page: imageFrames.
#include <cstdint>

#include "page_numbers.hpp"
#include "webmodule/image.hpp"

using namespace quillory::webmodule;
using namespace quillory::webmodule::wasm;

#define WM_EXPORT(name) extern "C" __attribute__((export_name("wm_" #name)))

// axes: role and step count per axis, as pairs of floats (role 0 image, 1 contrast, 2 brightness,
// 3 smoothing); loop: 0 raw, 1 crossfade, 2 mirror.
WM_EXPORT(imageFrames)
std::int32_t wm_imageFrames(const float* luma, std::size_t count, double frame_size, double contrast,
                            double brightness, double gamma, double smoothing, double loop, double invert,
                            double flip, double normalize, double sweep_depth, const float* axes,
                            std::size_t axes_count) {
  // Each page argument fills one settings field, converted with the page_numbers helpers.
  ImageSettings s;
  s.frame_size = to_size(frame_size);
  s.contrast = to_float(contrast);
  s.brightness = to_float(brightness);
  s.gamma = to_float(gamma);
  s.smoothing = to_float(smoothing);
  const auto l = to_index(loop);
  // Only 0 picks Raw and only 2 picks Mirror. Every other value, including 1, negatives and values
  // past 2, falls back to Crossfade.
  s.loop = l == 0 ? ImageLoop::Raw : l == 2 ? ImageLoop::Mirror : ImageLoop::Crossfade;
  s.invert = invert != 0;
  s.flip = flip != 0;
  s.normalize = normalize != 0;
  s.sweep_depth = to_float(sweep_depth);
  const auto pairs = floats(axes, axes_count);
  // Pairs are read two floats at a time. A trailing odd float is ignored, and so is every pair
  // after the third axis.
  for (std::size_t i = 0; i + 1 < pairs.size() && s.axes.size() < 3; i += 2) {
    const auto role = to_index(pairs[i]);
    // The role is range-checked before the cast to ImageRole, so no value outside the enumeration
    // is ever formed.
    if (role < 0 || role > 3) {
      fail("unknown image axis role");
      // fail only records the message, so the export returns 1 itself.
      return 1;
    }
    s.axes.push_back({static_cast<ImageRole>(role), to_size(pairs[i + 1])});
  }
  return give_frames(image_frames(floats(luma, count), s));
}
