#pragma once
// Numbers from the page as the tools take them. JavaScript passes every number as a double, which
// can be negative, fractional, huge or not a number: counts and sizes are floored and saturated
// instead of converted with undefined behaviour, so the tools' own checks see and refuse them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "runtime.hpp"

namespace quillory::webmodule::wasm {

// A count or size: not a number or below 0 gives 0; past what size_t holds gives its largest value.
inline std::size_t to_size(double v) {
  if (!(v > 0.0)) return 0;
  constexpr auto kMax = static_cast<double>(std::numeric_limits<std::size_t>::max());
  return v >= kMax ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(std::floor(v));
}

// An index that may be negative (no attribute) or past every table.
inline std::int64_t to_index(double v) {
  if (std::isnan(v)) return -1;
  if (v <= -9.0e15) return std::numeric_limits<std::int64_t>::min();
  if (v >= 9.0e15) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::floor(v));
}

// A seed taken modulo 2^32, as the page's 32-bit generators do.
inline std::uint32_t to_seed(double v) {
  if (!std::isfinite(v)) return 0;
  const double whole = std::trunc(v);
  const double wrapped = std::fmod(whole, 4294967296.0);
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(wrapped < 0 ? wrapped + 4294967296.0 : wrapped));
}

inline float to_float(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

inline std::span<const float> floats(const float* data, std::size_t count) {
  return count == 0 || data == nullptr ? std::span<const float>{} : std::span<const float>(data, count);
}

// File bytes the page sends packed four to a float; byte_length says how many are real.
inline std::span<const std::uint8_t> bytes(const float* data, std::size_t count, double byte_length) {
  const std::size_t room = count * sizeof(float);
  const std::size_t n = to_size(byte_length) < room ? to_size(byte_length) : room;
  return n == 0 ? std::span<const std::uint8_t>{}
                : std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), n);
}

// Hands a tool's result to the page: its frames, or its message.
template <class R>
std::int32_t give_frames(R&& result) {
  if (!result) return fail(result.error());
  set_result_floats(std::move(*result));
  return 0;
}

// A JSON number for a value that may be missing.
inline std::string json_number_or_null(bool present, double value) {
  if (!present) return "null";
  std::string s = std::to_string(value);
  // to_string prints six decimals; whole numbers (rates, sizes) print without them.
  if (value == std::floor(value) && std::abs(value) < 1e15) s = std::to_string(static_cast<long long>(value));
  return s;
}

// Floats kept for a second call when a result has both samples and a JSON description.
std::vector<float>& stashed_floats();

}  // namespace quillory::webmodule::wasm
