#pragma once
// Single-precision sines, cosines, arc tangents and magnitudes that come out the same natively and
// in WebAssembly. The float routines of glibc and of the WASI C library differ in their last bit;
// their double routines are (as good as) correctly rounded, so computing in double and rounding
// once gives the same float on both. hypot needs no library: float squares are exact in double.

#include <cmath>

namespace quillory::webmodule {

inline float sin_f(float x) {
  return static_cast<float>(std::sin(static_cast<double>(x)));
}
inline float cos_f(float x) {
  return static_cast<float>(std::cos(static_cast<double>(x)));
}
inline float atan2_f(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline float hypot_f(float x, float y) {
  const double dx = x, dy = y;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

}  // namespace quillory::webmodule
