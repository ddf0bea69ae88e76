#pragma once
// Single-precision sines, cosines, arc tangents and magnitudes that come out the same natively and
// in WebAssembly. The float routines of glibc and of the WASI C library differ in their last bit;
// their double routines are (as good as) correctly rounded, so computing in double and rounding
// once gives the same float on both (a double-rounding tie that could still differ is too rare to
// notice). Sines and cosines of moderate arguments (all the phases the tools meet) come from our
// own kernels below instead: plain double arithmetic, the same on every machine, within an ulp or
// so of the exact value, and faster in WebAssembly than the C library's, which rebuilding a frame
// from its spectrum calls twice per harmonic. hypot needs no library: float squares are exact in
// double. Beside them, the small numeric helpers several tool groups share.

#include <cmath>
#include <numbers>

namespace quillory::webmodule {

inline constexpr float kPi = std::numbers::pi_v<float>;

namespace kernel {

// Arguments below this are reduced here; 2^19 pi/2 keeps every multiple of pi/2 used exact.
inline constexpr double kReducedBelow = 8.0e5;

struct SinCos {
  double sin, cos;
};

// sin and cos of r in [-pi/4, pi/4] (a little beyond is fine), minimax polynomials of degree 13
// and 14 whose error is below 2^-58.
inline SinCos sin_cos_reduced(double r) {
  const double z = r * r;
  const double s =
      r + r * z *
              (-1.66666666666666324348e-01 +
               z * (8.33333333332248946124e-03 +
                    z * (-1.98412698298579493134e-04 +
                         z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 +
                                                                z * 1.58969099521155010221e-10)))));
  const double tail =
      z * z *
      (4.16666666666666019037e-02 +
       z * (-1.38888888888741095749e-03 +
            z * (2.48015872894767294178e-05 +
                 z * (-2.75573143513906633035e-07 +
                      z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
  // 1 - z/2 + tail, with the rounding of 1 - z/2 carried into the tail.
  const double half = 0.5 * z, w = 1.0 - half;
  return {s, w + (((1.0 - w) - half) + tail)};
}

// sin and cos of x with |x| < kReducedBelow: x = k pi/2 + r with r in [-pi/4, pi/4], pi/2 taken
// to 118 bits in three parts (the first two of 33 bits, so k times them is exact).
inline SinCos sin_cos(double x) {
  constexpr double kTwoOverPi = 6.36619772367581382433e-01;
  constexpr double kHalfPi1 = 1.57079632673412561417e+00;
  constexpr double kHalfPi2 = 6.07710050630396597660e-11;
  constexpr double kHalfPi2Tail = 2.02226624879595063154e-21;
  constexpr double kRound = 0x1.8p52;  // adding and taking it away rounds to a whole number
  const double k = (x * kTwoOverPi + kRound) - kRound;
  const double r1 = x - k * kHalfPi1;
  const double t = k * kHalfPi2;
  const double r2 = r1 - t;
  const double r = r2 - (k * kHalfPi2Tail - ((r1 - r2) - t));
  const SinCos v = sin_cos_reduced(r);
  switch (static_cast<long long>(k) & 3) {
    case 0:
      return v;
    case 1:
      return {v.cos, -v.sin};
    case 2:
      return {-v.sin, -v.cos};
    default:
      return {-v.cos, v.sin};
  }
}

}  // namespace kernel

inline float sin_f(float x) {
  const double d = x;
  if (std::fabs(d) < 0x1p-27) return x;  // sin x rounds to x there (and -0 stays -0)
  if (!(std::fabs(d) < kernel::kReducedBelow)) return static_cast<float>(std::sin(d));
  return static_cast<float>(kernel::sin_cos(d).sin);
}
inline float cos_f(float x) {
  const double d = x;
  if (!(std::fabs(d) < kernel::kReducedBelow)) return static_cast<float>(std::cos(d));
  return static_cast<float>(kernel::sin_cos(d).cos);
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
  return y0 + 0.5f * f *
                  ((y1 - ym1) + f * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) +
                                     f * (3.0f * (y0 - y1) + y2 - ym1)));
}

}  // namespace quillory::webmodule
