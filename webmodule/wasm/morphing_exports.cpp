// Morphs, blends, easing and the grid fills for the page.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "page_numbers.hpp"
#include "webmodule/morphing.hpp"

namespace {

using namespace quillory::webmodule;

// A count from the page as a number: whole and not negative, and no more frames than a result
// may hold (the library then bounds the samples).
int read_count(double value, std::size_t& count) {
  // NaN and negative numbers fail the first test, and fractions such as 2.5 fail the floor
  // comparison. Either way the message is stored and a nonzero value is returned for the caller to
  // pass on.
  if (!(value >= 0.0) || value != std::floor(value)) {
    return wasm::fail("count must be a whole number of 0 or more");
  }
  // Refusing large values before the cast keeps the double-to-size_t conversion defined. The
  // library then checks the sample count.
  if (value > static_cast<double>(kMaxResultSamples)) {
    return wasm::fail("too many frames: a result holds at most " +
                      std::to_string(kMaxResultSamples));
  }
  count = static_cast<std::size_t>(value);
  return 0;
}

}  // namespace

extern "C" __attribute__((export_name("wm_interpolateFrames"))) std::int32_t wm_interpolateFrames(
    const float* a, std::size_t na, const float* b, std::size_t nb, double count,
    std::int32_t spectral) {
  std::size_t c = 0;
  // read_count has already stored the message, so the export only reports failure.
  if (read_count(count, c) != 0) return 1;
  return wasm::give_frames(interpolate_frames({a, na}, {b, nb}, c, spectral != 0));
}

extern "C" __attribute__((export_name("wm_interpolateAt"))) std::int32_t wm_interpolateAt(
    const float* a, std::size_t na, const float* b, std::size_t nb, const float* positions,
    std::size_t np, std::int32_t spectral) {
  return wasm::give_frames(interpolate_at({a, na}, {b, nb}, {positions, np}, spectral != 0));
}

extern "C" __attribute__((export_name("wm_blendFrames"))) std::int32_t wm_blendFrames(
    const float* frames, std::size_t count, std::uint32_t frame_size, const float* weights,
    std::size_t nw, std::int32_t spectral) {
  return wasm::give_frames(blend_frames({frames, count}, frame_size, {weights, nw}, spectral != 0));
}

extern "C" __attribute__((export_name("wm_ease"))) std::int32_t wm_ease(double u, const char* curve,
                                                                        std::size_t length,
                                                                        double amount) {
  // The curve name arrives as a pointer and a length, and a name that can't be parsed is returned
  // as its own message.
  const auto parsed = parse_curve({curve, length});
  if (!parsed) return wasm::fail(parsed.error());
  // The eased value goes out as the result number. No floats are set for this call.
  wasm::set_result_number(ease(u, *parsed, amount));
  return 0;
}

extern "C" __attribute__((export_name("wm_morphGrid"))) std::int32_t wm_morphGrid(
    const float* frames, std::size_t count, std::uint32_t frame_size, std::uint32_t columns,
    std::uint32_t rows, std::uint32_t layers, const float* marks, std::size_t nm,
    std::int32_t spectral, std::int32_t whole) {
  std::vector<std::uint8_t> keys(nm);
  // Any mark other than 0.0f counts as keyed, including negative numbers and NaN.
  for (std::size_t i = 0; i < nm; ++i) keys[i] = marks[i] != 0.0f ? 1 : 0;
  // Columns, rows and layers are passed together as one braced shape.
  return wasm::give_frames(morph_grid({frames, count}, frame_size, {columns, rows, layers}, keys,
                           spectral != 0, whole != 0));
}

namespace {

// Keyed frames as one result: the frames, then one 0 or 1 per frame for its mark.
int finish_keyed(quillory::Result<KeyedFrames, std::string> result) {
  // A failure passes the tool's message through unchanged.
  if (!result) return wasm::fail(result.error());
  std::vector<float> out = std::move(result->frames);
  out.reserve(out.size() + result->marks.size());
  // The marks follow the frames as 0.0 or 1.0, one per frame. For example, three 4-sample frames
  // with marks 1, 0, 1 give 12 samples followed by 1, 0, 1, so the page splits the result using
  // its frame count. The reserve call makes room for all the marks at once before they are
  // appended.
  for (std::uint8_t mark : result->marks) out.push_back(mark ? 1.0f : 0.0f);
  wasm::set_result_floats(std::move(out));
  return 0;
}

std::vector<std::uint8_t> read_marks(const float* marks, std::size_t count) {
  std::vector<std::uint8_t> keys(count);
  // This uses the same conversion as morphGrid: any float other than 0 becomes a 1.
  for (std::size_t i = 0; i < count; ++i) keys[i] = marks[i] != 0.0f ? 1 : 0;
  return keys;
}

}  // namespace

extern "C" __attribute__((export_name("wm_spread"))) std::int32_t wm_spread(
    const float* frames, std::size_t count, std::uint32_t frame_size, const float* marks,
    std::size_t nm, double new_count, std::int32_t spectral) {
  std::size_t n = 0;
  // Checked before read_count so that 0, fractions below 1, and NaN all get the table message
  // instead of the general count message.
  if (!(new_count >= 1.0)) return wasm::fail("A table needs at least one frame.");
  if (read_count(new_count, n) != 0) return 1;
  return finish_keyed(spread({frames, count}, frame_size, read_marks(marks, nm), n, spectral != 0));
}

extern "C" __attribute__((export_name("wm_place"))) std::int32_t wm_place(
    const float* frames, std::size_t count, std::uint32_t frame_size, const float* marks,
    std::size_t nm, std::uint32_t columns, std::uint32_t rows, std::uint32_t new_columns,
    std::uint32_t new_rows, std::int32_t spectral) {
  // Place keeps the grid shape as separate arguments and returns frames and marks through
  // finish_keyed, as spread does.
  return finish_keyed(place({frames, count}, frame_size, read_marks(marks, nm), columns, rows,
                            new_columns, new_rows, spectral != 0));
}
