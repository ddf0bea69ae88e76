#pragma once
// Where a coordinate falls between the key coordinates of its axis, for the fills that rebuild the
// frames between keyframes.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace quillory::webmodule {

// The two neighbouring keys and the fraction between them; the first or last key alone outside
// their range. `keys` is sorted and not empty.
struct Between {
  std::size_t lo, hi;
  float f;
};

inline Between between(const std::vector<std::size_t>& keys, std::size_t c) {
  if (c <= keys.front()) return {keys.front(), keys.front(), 0.0f};
  if (c >= keys.back()) return {keys.back(), keys.back(), 0.0f};
  const auto upper = std::upper_bound(keys.begin(), keys.end(), c);
  const std::size_t hi = *upper, lo = *(upper - 1);
  return {lo, hi, static_cast<float>(c - lo) / static_cast<float>(hi - lo)};
}

}  // namespace quillory::webmodule
