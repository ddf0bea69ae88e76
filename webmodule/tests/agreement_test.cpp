// The same calls give the same bits natively and in WebAssembly: every tool's result on fixed
// inputs is reduced to a 64-bit FNV-1a digest of its float bits and compared with the digest
// recorded here, which both builds run against. After an intended change of results, print the
// new digests with QUILLORY_PRINT_DIGESTS=1 and record them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <vector>

#include "webmodule/harmonics.hpp"
#include "webmodule/morphing.hpp"
#include "webmodule/processing.hpp"

namespace quillory::webmodule {
namespace {

std::uint64_t digest(const std::vector<float>& values) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (float v : values) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i, bits >>= 8) {
      h ^= bits & 0xffu;
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

// A frame with many harmonics, a constant part and an odd spread of phases, from integers only
// (no library maths), so the input itself is the same everywhere.
std::vector<float> rough(std::size_t n, std::uint32_t seed) {
  std::vector<float> x(n);
  std::uint32_t s = seed;
  float walk = 0.0f;
  for (float& v : x) {
    s = s * 1664525u + 1013904223u;
    walk =
        0.9f * walk + static_cast<float>(static_cast<std::int32_t>(s >> 8) - (1 << 23)) / (1 << 23);
    v = walk * 0.3f + 0.05f;
  }
  return x;
}

std::vector<float> join(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST(Agreement, ResultsMatchTheRecordedDigests) {
  const auto a = rough(2048, 1), b = rough(2048, 2), c = rough(2048, 3), odd = rough(601, 4);
  const auto abc = join(join(a, b), c);
  std::vector<std::uint8_t> corners(9, 0);
  corners[0] = corners[2] = corners[6] = corners[8] = 1;
  std::vector<float> grid;
  for (int i = 0; i < 9; ++i) grid = join(grid, rough(256, 10 + i));
  std::vector<std::uint8_t> scattered = corners;
  scattered[4] = 1;
  struct Case {
    const char* name;
    std::function<std::vector<float>()> run;
    std::uint64_t want;
  };
  const Case cases[] = {
      {"normalize", [&] { return *normalize(abc, 2048, true, 0.9f); }, 0x1ea35bb466044005ull},
      {"removeDc", [&] { return *remove_dc(abc, 2048); }, 0x56fbd77add911024ull},
      {"alignZeroCrossings", [&] { return *align_zero_crossings(abc, 2048); },
       0x0e92d3e9b777617bull},
      {"frameMagnitudes", [&] { return join(frame_magnitudes(a), frame_magnitudes(odd)); },
       0x3d5223231e1156f8ull},
      {"framePhases", [&] { return join(frame_phases(a), frame_phases(odd)); },
       0x3176a85e83866059ull},
      {"frameFromSpectrum",
       [&] { return *frame_from_spectrum(frame_magnitudes(b), frame_phases(c), 2048); },
       0xec77cead8a31b82aull},
      {"with_phases", [&] { return with_phases(odd, frame_phases(a)); }, 0xda4c9ad8eafeff7aull},
      {"basicShape",
       [&] {
         std::vector<float> all;
         for (const char* s : {"Sine", "Triangle", "Saw", "Square", "Pulse"})
           all = join(all, *basic_shape(s, 2048));
         return all;
       },
       0xc2e57c52b0a8639aull},
      {"randomizePhases", [&] { return randomize_phases(a, 4242); }, 0xaa124c8b052545a5ull},
      {"minimizePeak", [&] { return minimize_peak(b).frame; }, 0x86e83651badadce8ull},
      {"interpolateFrames",
       [&] {
         return join(*interpolate_frames(a, b, 5, true), *interpolate_frames(a, b, 5, false));
       },
       0x956b69aa2544870eull},
      {"blendFrames",
       [&] {
         return *blend_frames(abc, 2048, std::vector<float>{0.2f, 0.3f, 0.5f}, true);
       },
       0x7957934f36cb41f0ull},
      {"morphGrid",
       [&] {
         return join(*morph_grid(grid, 256, {3, 3, 1}, corners, true, false),
                     *morph_grid(grid, 256, {3, 3, 1}, scattered, true, false));
       },
       0x3c8270dd8c46f11eull},
  };
  const bool print = std::getenv("QUILLORY_PRINT_DIGESTS") != nullptr;
  for (const auto& c : cases) {
    const std::uint64_t got = digest(c.run());
    if (print)
      std::printf("%s 0x%016llxull\n", c.name, static_cast<unsigned long long>(got));
    else
      EXPECT_EQ(got, c.want) << c.name;
  }
}

}  // namespace
}  // namespace quillory::webmodule
