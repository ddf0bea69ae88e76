// Numbers from the page as the wasm exports convert them: no conversion is undefined, and what
// cannot be a count reaches the tools as something their checks refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../wasm/page_numbers.hpp"

namespace quillory::webmodule::wasm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr auto kMaxSize = std::numeric_limits<std::size_t>::max();

TEST(PageNumbers, CountsAreFlooredAndSaturated) {
  struct Case {
    double in;
    std::size_t out;
  } cases[] = {{0, 0}, {-0.0, 0}, {-1, 0}, {-kInf, 0}, {kNaN, 0}, {2.9, 2}, {2048, 2048}, {1e300, kMaxSize}, {kInf, kMaxSize}};
  for (const auto& c : cases) EXPECT_EQ(to_size(c.in), c.out) << c.in;
}

TEST(PageNumbers, IndicesKeepTheirSignAndSeedsWrap) {
  EXPECT_EQ(to_index(16.5), 16);
  EXPECT_EQ(to_index(-1), -1);
  EXPECT_EQ(to_index(kNaN), -1);
  EXPECT_EQ(to_index(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(to_index(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(to_seed(999999), 999999u);
  EXPECT_EQ(to_seed(-1), 4294967295u);
  EXPECT_EQ(to_seed(4294967296.0 + 5), 5u);
  EXPECT_EQ(to_seed(kNaN), 0u);
  EXPECT_EQ(to_float(1e300), std::numeric_limits<float>::infinity());
}

TEST(PageNumbers, FileBytesStopAtTheRealLength) {
  const float packed[2] = {};
  EXPECT_EQ(bytes(packed, 2, 5).size(), 5u);
  EXPECT_EQ(bytes(packed, 2, 100).size(), 8u);
  EXPECT_EQ(bytes(packed, 2, kNaN).size(), 0u);
  EXPECT_TRUE(bytes(nullptr, 0, 4).empty());
}

}  // namespace
}  // namespace quillory::webmodule::wasm
