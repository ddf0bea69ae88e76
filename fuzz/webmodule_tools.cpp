// The web module's processing, harmonics and morphing tools on any arguments the page could pass.
// Input: one byte choosing the tool, two 16-bit numbers (frame size or count, and a shape
// size), one flags byte, then the raw bits of float samples (NaN and infinities included). A
// call either fails with a message or gives a result of the size it promises.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "webmodule/harmonics.hpp"
#include "webmodule/morphing.hpp"
#include "webmodule/processing.hpp"

namespace {

using namespace quillory::webmodule;

void check(const Frames& result, std::size_t expected_size) {
  if (!result) {
    if (result.error().empty()) std::abort();
    return;
  }
  if (expected_size != SIZE_MAX && result->size() != expected_size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const int tool = data[0] % 14;
  const std::size_t a = data[1] | (data[2] << 8);
  const std::size_t b = data[3] | (data[4] << 8);
  const bool flag = data[5] & 1, flag2 = data[5] & 2;
  std::vector<float> x((size - 6) / 4);
  if (!x.empty()) std::memcpy(x.data(), data + 6, x.size() * 4);
  const std::size_t half = x.size() / 2;
  const std::span<const float> first(x.data(), half), second(x.data() + half, x.size() - half);

  switch (tool) {
    case 0:
      check(normalize(x, a, flag, second.empty() ? 1.0f : second[0]), x.size());
      break;
    case 1:
      check(remove_dc(x, a), x.size());
      break;
    case 2:
      check(align_zero_crossings(x, a), x.size());
      break;
    case 3:
      check(frame_from_spectrum(first, second, a), a);
      break;
    case 4:
      if (with_phases(first, second).size() != first.size()) std::abort();
      if (frame_magnitudes(x).size() != x.size() / 2) std::abort();
      break;
    case 5: {
      static const char* names[] = {"Sine", "Triangle", "Saw", "Square", "Pulse", "Noise"};
      check(basic_shape(names[b % 6], a), a);
      break;
    }
    case 6:
      if (minimize_peak(x).frame.size() != x.size()) std::abort();
      if (randomize_phases(x, static_cast<std::uint32_t>(a * 65536 + b)).size() != x.size()) {
        std::abort();
      }
      break;
    case 7:
      check(interpolate_frames(first, second, a % 64, flag), first.size() * (a % 64));
      break;
    case 8: {
      const std::size_t count = std::min<std::size_t>(b % 16, x.size());
      const std::span<const float> positions(x.data(), count);
      const std::span<const float> rest(x.data() + count, x.size() - count);
      const std::size_t n = rest.size() / 2;
      check(interpolate_at(rest.first(n), rest.subspan(n, n), positions, flag), count * n);
      break;
    }
    case 9: {
      const std::size_t count = std::min<std::size_t>(b % 16, x.size());
      check(blend_frames({x.data() + count, x.size() - count}, a, {x.data(), count}, flag), a);
      break;
    }
    case 10:
    case 11: {
      // A grid of a columns x (b & 0xff) rows x (b >> 8) layers, marks from the flags' bits.
      const Shape shape{a % 8, (b & 0xff) % 8, (b >> 8) % 4};
      const std::size_t cells = shape.columns * shape.rows * shape.layers;
      std::vector<std::uint8_t> marks(cells);
      for (std::size_t i = 0; i < cells; ++i) marks[i] = (data[5] >> (i % 8)) & 1;
      const std::size_t frame_size = cells == 0 ? 1 : std::max<std::size_t>(1, x.size() / cells);
      const std::size_t used = std::min(x.size(), cells * frame_size);
      check(morph_grid({x.data(), used}, frame_size, shape, marks, flag2, tool == 11), used);
      break;
    }
    case 12: {
      // Spread frames of a samples over b % 64 frames, marks from the flags' bits.
      const std::size_t frame_size = std::max<std::size_t>(1, a % 16);
      const std::size_t frames = x.size() / frame_size;
      std::vector<std::uint8_t> marks(frames);
      for (std::size_t i = 0; i < frames; ++i) marks[i] = (data[5] >> (i % 8)) & 1;
      const auto out = spread({x.data(), frames * frame_size}, frame_size, marks, b % 64, flag2);
      if (out && (out->frames.size() != (b % 64) * frame_size || out->marks.size() != b % 64)) {
        std::abort();
      }
      break;
    }
    case 13: {
      // A columns x rows layer placed on a new grid of up to 7 x 7.
      const std::size_t columns = std::max<std::size_t>(1, a % 5),
                        rows = std::max<std::size_t>(1, (a >> 8) % 5);
      const std::size_t new_columns = b % 8, new_rows = (b >> 8) % 8;
      const std::size_t frame_size = std::max<std::size_t>(1, x.size() / (columns * rows));
      const std::size_t used = std::min(x.size(), columns * rows * frame_size);
      std::vector<std::uint8_t> marks(columns * rows);
      for (std::size_t i = 0; i < marks.size(); ++i) marks[i] = (data[5] >> (i % 8)) & 1;
      const auto out =
          place({x.data(), used}, frame_size, marks, columns, rows, new_columns, new_rows, flag2);
      if (out && out->frames.size() != new_columns * new_rows * frame_size) std::abort();
      break;
    }
  }
  return 0;
}
