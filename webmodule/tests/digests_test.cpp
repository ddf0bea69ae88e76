// The same calls natively and in WebAssembly must give the same bits. Each case's result is
// reduced to an FNV-1a digest of its float bytes; this test and webmodule/js/tests/digests.test.mjs
// both compare with webmodule/tests/data/digests.txt, so the two builds agree exactly when both
// pass. The inputs use only IEEE arithmetic, so both languages build them alike. After an intended
// change of the numbers, print the new digests with QUILLORY_PRINT_DIGESTS=1 and update the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "webmodule/attributes.hpp"
#include "webmodule/image.hpp"
#include "webmodule/sample.hpp"
#include "webmodule/table_files.hpp"

namespace quillory::webmodule {
namespace {

std::uint32_t digest(std::span<const float> v) {
  std::uint32_t h = 0x811c9dc5u;
  for (float f : v) {
    unsigned char b[4];
    std::memcpy(b, &f, 4);
    for (unsigned char c : b) h = (h ^ c) * 0x01000193u;
  }
  return h;
}

// cycles of a rising saw over n samples, from -1 to 1.
std::vector<float> saw(double cycles, double n_total, std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double p = static_cast<double>(i) * cycles / n_total;
    x[i] = static_cast<float>(2.0 * (p - std::floor(p)) - 1.0);
  }
  return x;
}

std::vector<float> square(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = i < n / 2 ? 1.0f : -1.0f;
  return x;
}

std::map<std::string, std::uint32_t> computed() {
  std::map<std::string, std::uint32_t> d;
  const auto audio = saw(110.0, 44100.0, 4 * 44100);
  const float period = *detect_period(audio, 44100.0, 20.0, 2000.0);
  d["detectPeriod"] = digest(std::span(&period, 1));
  d["extractCycles"] = digest(*extract_cycles(audio, 400.9, 16, 512, true));
  d["spectralSnapshots"] = digest(*spectral_snapshots(audio, 44100.0f, 4, 1024, 110.0f, 4096, 256));
  d["resampleTable"] = digest(*resample_table(saw(1, 2048, 2048), 2048, 1000));
  d["bandlimitFrame"] = digest(bandlimit_frame(saw(1, 2048, 2048), 100));
  const auto frame = saw(1, 1024, 1024);
  for (int i = 0; i < 16; ++i) {
    d["applyAttr" + std::to_string(i) + "+"] = digest(*apply_attr(frame, i, 0.7f, 3));
    d["applyAttr" + std::to_string(i) + "-"] = digest(*apply_attr(frame, i, -0.6f, 3));
  }
  d["propagate"] = digest(*propagate(saw(1, 256, 256), 4, 3, 2, {4, 0.8f}, {0, 0.8f}, {5, 0.9f}, true, true, 1));
  const auto a = saw(1, 256, 256), b = square(256);
  const std::span<const float> sources[] = {a, b};
  d["morphLayers"] = digest(morph_layers(sources, 256, 6, true)->frames);
  d["fitTable"] = digest(*fit_table(saw(8, 2048, 2048), 256, 8, 1, 3, 3, 512, true));
  std::vector<float> luma(4 * 256);
  for (std::size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<float>((i * 37) % 101) / 100.0f;
  ImageSettings s;
  s.frame_size = 256;
  s.axes = {{ImageRole::Image, 4}, {ImageRole::Smoothing, 3}};
  d["imageFrames"] = digest(*image_frames(luma, s));
  return d;
}

TEST(WasmDigests, NativeResultsMatchTheRecordedBits) {
  std::ifstream file(QUILLORY_WEBMODULE_TESTS_DIR "/data/digests.txt");
  ASSERT_TRUE(file) << "webmodule/tests/data/digests.txt";
  std::map<std::string, std::uint32_t> recorded;
  std::string name, hex;
  while (file >> name >> hex) recorded[name] = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));

  const auto now = computed();
  if (std::getenv("QUILLORY_PRINT_DIGESTS")) {
    for (const auto& [n, h] : now) std::printf("%s %08x\n", n.c_str(), h);
  }
  ASSERT_EQ(now.size(), recorded.size());
  for (const auto& [n, h] : now) EXPECT_EQ(h, recorded[n]) << n;
}

}  // namespace
}  // namespace quillory::webmodule
