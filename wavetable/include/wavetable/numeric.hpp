#pragma once
// Small numeric helpers shared by every layer: the one clamp and the one double-to-float narrowing.
#include <cmath>
#include <limits>

namespace quillory {

// Clamps v to [lo, hi]; a NaN goes to lo, so a broken sum can never poison state downstream.
constexpr float clamp_nan_low(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// Narrows a double from outside (a host, a page, a file) to float without undefined behaviour:
// values beyond float's range become the infinity of their sign, NaN stays NaN. Callers check
// finiteness on the result, so a hostile 1e300 is caught as infinite rather than wrapped.
inline float to_float(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);  // in range or NaN: well defined
}

}  // namespace quillory
