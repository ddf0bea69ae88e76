// Shaping attributes for the page: applyAttr and propagate.
#include <cstdint>

#include "page_numbers.hpp"
#include "webmodule/attributes.hpp"

using namespace quillory::webmodule;
using namespace quillory::webmodule::wasm;

// Gives each tool C linkage and a WebAssembly export name made of the prefix "wm_" and the
// stringized argument.
#define WM_EXPORT(name) extern "C" __attribute__((export_name("wm_" #name)))

WM_EXPORT(applyAttr)
std::int32_t wm_applyAttr(const float* frame, std::size_t count, double index, double amount, double seed) {
  // The page's doubles are converted first, with floored, saturated indices and seeds taken modulo
  // 2^32. give_frames then stores either the frames, returning 0, or the tool's message.
  return give_frames(apply_attr(floats(frame, count), to_index(index), to_float(amount), to_seed(seed)));
}

WM_EXPORT(propagate)
std::int32_t wm_propagate(const float* seed, std::size_t count, double columns, double rows, double layers,
                          double x_attribute, double x_range, double y_attribute, double y_range,
                          double z_attribute, double z_range, double centred, double normalize,
                          double noise_seed) {
  // Each axis is passed as an attribute index and a range. The two flags are true for any value
  // other than 0.
  return give_frames(propagate(floats(seed, count), to_size(columns), to_size(rows), to_size(layers),
                               {to_index(x_attribute), to_float(x_range)}, {to_index(y_attribute), to_float(y_range)},
                               {to_index(z_attribute), to_float(z_range)}, centred != 0, normalize != 0,
                               to_seed(noise_seed)));
}
