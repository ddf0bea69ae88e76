// The tools' own sines and cosines round to the same floats as the C library's double
// routines, over the arguments the tools meet and the edges around them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "../src/float_math.hpp"

namespace quillory::webmodule {
namespace {

// Floats spread over [-range, range] by a fixed generator, with the edges added.
std::vector<float> arguments(float range, std::size_t count, std::uint32_t seed) {
  std::vector<float> out = {0.0f,
                            -0.0f,
                            1e-30f,
                            -1e-40f,
                            0.7853982f,
                            1.5707964f,
                            -3.1415927f,
                            4.712389f,
                            6.2831855f,
                            1e5f * 1.5707964f,
                            7.9e5f,
                            8.1e5f,
                            1e30f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  std::uint32_t s = seed;
  for (std::size_t i = 0; i < count; ++i) {
    s = s * 1664525u + 1013904223u;
    out.push_back(range * (static_cast<float>(s >> 8) / 16777216.0f * 2.0f - 1.0f));
  }
  return out;
}

bool same(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

TEST(FloatMath, SinesAndCosinesRoundLikeTheCLibrary) {
  for (const float range : {4.0f, 1000.0f, 1.0e6f}) {
    int wrong = 0;
    for (const float x : arguments(range, 300000, 7)) {
      const double d = x;
      if (!same(sin_f(x), static_cast<float>(std::sin(d))) ||
          !same(cos_f(x), static_cast<float>(std::cos(d)))) {
        if (++wrong <= 5) ADD_FAILURE() << "x = " << x;
      }
    }
    EXPECT_EQ(wrong, 0) << "over +-" << range;
  }
}

}  // namespace
}  // namespace quillory::webmodule
