#pragma once
// Single-precision sines, cosines, arc tangents and magnitudes that come out the same natively and
// in WebAssembly. The float routines of glibc and of the WASI C library differ in their last bit;
// their double routines are (as good as) correctly rounded, so computing in double and rounding
// once gives the same float on both (a double-rounding tie that could still differ is too rare to
// notice). hypot needs no library: float squares are exact in double.
// Beside them, the small numeric helpers several tool groups share.

#include <cmath>
#include <numbers>

namespace quillory::webmodule {

inline constexpr float kPi = std::numbers::pi_v<float>;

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
inline float atan_f(float x) {
  return static_cast<float>(std::atan(static_cast<double>(x)));
}
inline float pow_f(float x, float e) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(e)));
}
inline float exp_f(float x) {
  return static_cast<float>(std::exp(static_cast<double>(x)));
}
inline float exp2_f(float x) {
  return static_cast<float>(std::exp2(static_cast<double>(x)));
}
inline float log_f(float x) {
  return static_cast<float>(std::log(static_cast<double>(x)));
}
inline float tanh_f(float x) {
  return static_cast<float>(std::tanh(static_cast<double>(x)));
}

// Nearest whole number, halves up.
inline double round_half_up(double x) {
  return std::floor(x + 0.5);
}

// Four-point Catmull-Rom between y0 and y1 at fraction f.
inline float catmull_rom(float ym1, float y0, float y1, float y2, float f) {
  return y0 + 0.5f * f * ((y1 - ym1) + f * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) +
                                             f * (3.0f * (y0 - y1) + y2 - ym1)));
}

}  // namespace quillory::webmodule
