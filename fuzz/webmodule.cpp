// The page's table tools under any arguments: every number the page could pass (negative,
// fractional, huge, not a number) goes through the same conversion as the wasm exports, the
// samples are any floats, and the file decoders get any bytes. No crash, no undefined behaviour,
// no allocation past the limits, and every success has the size its arguments promise.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "../webmodule/wasm/page_numbers.hpp"
#include "webmodule/attributes.hpp"
#include "webmodule/image.hpp"
#include "webmodule/sample.hpp"
#include "webmodule/table_files.hpp"

namespace {

using namespace quillory::webmodule;
using wasm::to_float;
using wasm::to_index;
using wasm::to_seed;
using wasm::to_size;

// Non-finite values in the tables below reach the wasm conversions exactly as a page could pass
// them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reads the input front to back; past its end every read gives 0.
struct Input {
  // data points at the next unread byte and size counts what remains; only byte() moves them, so
  // the rest_as_ views leave the same bytes for later reads.
  const std::uint8_t* data;
  std::size_t size;
  // Once the input runs out every choice reads 0, so a short input still reaches every case with
  // each later pick taking its table's first entry.
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // Indexes by byte() % N: with the 14 entries of kCounts a byte of 20 picks values[6], which is
  // 8.
  template <std::size_t N>
  double pick(const double (&values)[N]) {
    return values[byte() % N];
  }
  // Takes size / 4 floats and drops up to 3 trailing bytes (10 bytes left give 2 floats); memcpy
  // carries raw bits, NaN and infinities included, without an unaligned read.
  std::vector<float> rest_as_floats() {
    std::vector<float> out(size / 4);
    if (!out.empty()) std::memcpy(out.data(), data, out.size() * 4);
    return out;
  }
  // A view of the remaining bytes that consumes none of them.
  std::span<const std::uint8_t> rest_as_bytes() { return {data, size}; }
};

// Counts kept small enough that a run stays fast, plus the hostile ones the checks must refuse.
const double kCounts[] = {0, 1, 2, 3, 4, 5, 8, 17, -1, kNaN, kInf, 1e12, 2.5, 70000};
const double kSmall[] = {0, 1, 2, 3, 5, -1, kNaN, kInf, 1e12, 70000};
// 4294967296.0 is 2^32, one past the largest 32-bit unsigned value.
const double kSizes[] = {0, 1, 2, 3, 4, 7, 16, 64, 256, -5, kNaN, 1e12, 4294967296.0};
const double kAmounts[] = {0, -0.0, 0.5, -0.5, 1, -1, 2, 1e30, kNaN, kInf, -kInf, 1e-40, 0.33, -0.77};
const double kRates[] = {0, 1, 8000, 44100, -44100, kNaN, kInf, 1e-30, 1e30};
const double kHz[] = {20, 200, 2000, 0, -1, kNaN, kInf, 1e-30};
const double kPeriods[] = {0, 1.9, 2, 2.5, 10, 100.3, 1e30, kNaN, -kInf};
// Cast straight to size_t since every entry is a whole non-negative number; they fix the sample
// count that tiled produces, whatever the input's length.
const double kLengths[] = {0, 100, 3000, 9000};

// The samples repeated (or cut) to a length.
std::vector<float> tiled(const std::vector<float>& x, std::size_t n) {
  // Empty samples give n zeros, so the length is always n: x = {a, b, c} with n = 5 gives a, b, c,
  // a, b.
  std::vector<float> out(n, 0.0f);
  if (!x.empty()) {
    for (std::size_t i = 0; i < n; ++i) out[i] = x[i % x.size()];
  }
  return out;
}

// Aborting makes libFuzzer record a broken property as a crash.
void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  // An empty input reads 0 here and lands in case 0 with every pick at its first entry.
  const std::uint8_t which = in.byte() % 13;
  switch (which) {
    case 0: {
      const double rate = in.pick(kRates), lo = in.pick(kHz), hi = in.pick(kHz);
      const auto n = static_cast<std::size_t>(in.pick(kLengths));
      const auto p = detect_period(tiled(in.rest_as_floats(), n), rate, lo, hi);
      // A found period must be non-negative or NaN.
      check(!p || *p >= 0.0f || std::isnan(*p));
      break;
    }
    case 1: {
      const double period = in.pick(kPeriods);
      const auto count = to_size(in.pick(kCounts)), frame = to_size(in.pick(kSizes));
      const bool align = in.byte() & 1;
      const auto r = extract_cycles(in.rest_as_floats(), period, count, frame, align);
      check(!r || r->size() == count * frame);
      break;
    }
    case 2: {
      const float rate = to_float(in.pick(kRates)), pitch = to_float(in.pick(kHz));
      const auto count = to_size(in.pick(kSmall)), frame = to_size(in.pick(kSizes));
      const auto window = to_size(in.pick(kSizes)), harmonics = to_size(in.pick(kSizes));
      const auto n = static_cast<std::size_t>(in.pick(kLengths));
      const auto r = spectral_snapshots(tiled(in.rest_as_floats(), n), rate, count, frame, pitch, window, harmonics);
      check(!r || r->size() == count * frame);
      break;
    }
    case 3: {
      const auto frame = to_size(in.pick(kSizes));
      const auto x = in.rest_as_floats();
      const auto r = slice_fixed(x, frame);
      // A success holds whole frames, is not empty and is no longer than the samples.
      check(!r || (r->size() % frame == 0 && r->size() <= x.size() && !r->empty()));
      break;
    }
    case 4: {
      const auto from = to_size(in.pick(kSizes)), to = to_size(in.pick(kSizes));
      const auto x = in.rest_as_floats();
      const auto r = resample_table(x, from, to);
      // Each whole frame of from samples becomes to samples: 10 samples with from 4 and to 7 give
      // 2 frames, 14 samples.
      check(!r || r->size() == x.size() / from * to);
      break;
    }
    case 5: {
      const auto h = to_size(in.pick(kSizes));
      const auto x = in.rest_as_floats();
      // bandlimit_frame returns no error, so its output must always match the input length.
      check(bandlimit_frame(x, h).size() == x.size());
      break;
    }
    case 6: {
      // The byte minus 2 spans -2 to 253, so negatives and indexes past 15 reach apply_attr, which
      // must succeed for 0 to 15 alone.
      const auto index = to_index(static_cast<double>(in.byte()) - 2.0);
      const float amount = to_float(in.pick(kAmounts));
      // Scaling the amounts by 1e6 gives seeds that are NaN, infinite, negative or fractional,
      // such as 0.33e6.
      const auto seed = to_seed(in.pick(kAmounts) * 1e6);
      const auto x = in.rest_as_floats();
      const auto r = apply_attr(x, index, amount, seed);
      check(r.has_value() == (index >= 0 && index < 16));
      check(!r || r->size() == x.size());
      break;
    }
    case 7: {
      const auto c = to_size(in.pick(kSmall)), r = to_size(in.pick(kSmall)), l = to_size(in.pick(kSmall));
      Sweep axes[3];
      for (auto& a : axes) a = {to_index(static_cast<double>(in.byte() % 20) - 2.0), to_float(in.pick(kAmounts))};
      const bool centred = in.byte() & 1, normalize = in.byte() & 1;
      const auto x = in.rest_as_floats();
      // The last byte comes from the start of the float data, since rest_as_floats consumed
      // nothing.
      const auto out = propagate(x, c, r, l, axes[0], axes[1], axes[2], centred, normalize, in.byte());
      check(!out || out->size() == c * r * l * x.size());
      break;
    }
    case 8: {
      const auto r = decode_wav(in.rest_as_bytes());
      if (r) {
        // in.size still counts every byte handed to decode_wav, so this bounds the decoded sample
        // count by the input's length.
        check(r->samples.size() <= in.size);
        if (r->grid) {
          // A grid's frame size times columns, rows and layers must account for every decoded
          // sample.
          check(r->grid->frame_size * r->grid->cols * r->grid->rows * r->grid->layers == r->samples.size());
        }
        const auto sphere = sphere_waves(r->samples);
        check(!sphere || sphere->size() == kSphereWaves * kSphereWaveLength);
      }
      break;
    }
    case 9: {
      const auto r = decode_surge(in.rest_as_bytes());
      // A decoded table needs a positive frame size that divides its sample count.
      check(!r || (r->frame_size() > 0 && r->samples().size() % r->frame_size() == 0));
      break;
    }
    case 10: {
      const auto frame = to_size(in.pick(kSizes)), cols = to_size(in.pick(kCounts)), rows = to_size(in.pick(kCounts));
      const auto to_c = to_size(in.pick(kSmall)), to_r = to_size(in.pick(kSmall)), to_f = to_size(in.pick(kSizes));
      const bool spectral = in.byte() & 1;
      const auto x = in.rest_as_floats();
      const auto r = fit_table(x, frame, cols, rows, to_c, to_r, to_f, spectral);
      check(!r || r->size() == to_c * to_r * to_f);
      break;
    }
    case 11: {
      const auto sources = static_cast<std::size_t>(in.byte() % 5);
      const auto frame = to_size(in.pick(kSizes)), layers = to_size(in.pick(kCounts));
      const bool spectral = in.byte() & 1;
      const auto x = in.rest_as_floats();
      std::vector<std::span<const float>> list;
      // Each source gets an equal share and the remainder goes unused: 10 floats over 3 sources
      // give spans at 0, 3 and 6, and sample 9 is left out; zero sources give an empty list.
      const std::size_t each = sources == 0 ? 0 : x.size() / sources;
      for (std::size_t i = 0; i < sources; ++i) list.push_back(std::span(x).subspan(i * each, each));
      const auto r = morph_layers(list, frame, layers, spectral);
      // Frames are each source's length per layer, and marks one per whole frame per layer.
      check(!r || (r->frames.size() == each * layers && r->marks.size() == each / frame * layers));
      break;
    }
    case 12: {
      ImageSettings s;
      s.frame_size = to_size(in.pick(kSizes));
      s.contrast = to_float(in.pick(kAmounts));
      s.brightness = to_float(in.pick(kAmounts));
      s.gamma = to_float(in.pick(kAmounts));
      s.smoothing = to_float(in.pick(kAmounts));
      s.loop = static_cast<ImageLoop>(in.byte() % 3);
      s.invert = in.byte() & 1;
      s.flip = in.byte() & 1;
      s.normalize = in.byte() & 1;
      s.sweep_depth = to_float(in.pick(kAmounts));
      // Zero to three axes; a zero step count counts as 1 toward cells, so steps 3, 0 and 2 give 6
      // cells and an expected size of 6 times frame_size.
      const auto axes = in.byte() % 4;
      std::size_t cells = 1;
      for (std::uint8_t i = 0; i < axes; ++i) {
        s.axes.push_back({static_cast<ImageRole>(in.byte() % 4), to_size(in.pick(kSmall))});
        cells *= std::max<std::size_t>(s.axes.back().steps, 1);
      }
      const auto r = image_frames(in.rest_as_floats(), s);
      check(!r || r->size() == cells * s.frame_size);
      break;
    }
  }
  return 0;
}
