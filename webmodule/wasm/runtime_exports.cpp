// The memory and outcome exports every tool export relies on: wm_alloc / wm_free for the
// arguments JavaScript copies in, and the failure message and result it copies out.
#include <cstdint>
#include <cstdlib>

#include "runtime.hpp"

namespace quillory::webmodule::wasm {
namespace {

// The outcome of the last call. A call sets a message or results; the next call replaces them.
struct Outcome {
  std::string error;
  std::vector<float> floats;
  std::string json;
  bool json_result = false;  // whether wm_result_ptr/len give the JSON text or the floats
  double number = 0.0;
};

Outcome& outcome() {
  static Outcome o;
  return o;
}

}  // namespace

int fail(std::string_view message) {
  outcome().error.assign(message);
  return 1;
}

void set_result_floats(std::vector<float> values) {
  outcome().floats = std::move(values);
  outcome().json_result = false;
}

void set_result_number(double value) {
  outcome().number = value;
}

void set_result_json(std::string json) {
  outcome().json = std::move(json);
  outcome().json_result = true;
}

}  // namespace quillory::webmodule::wasm

using quillory::webmodule::wasm::outcome;

#define WM_EXPORT(name) extern "C" __attribute__((export_name("wm_" #name)))

// A block of at least `size` bytes (one for 0), or 0 when memory runs out.
WM_EXPORT(alloc) void* wm_alloc(std::uint32_t size) {
  return std::malloc(size == 0 ? 1 : size);
}
WM_EXPORT(free) void wm_free(void* pointer) {
  std::free(pointer);
}

WM_EXPORT(error_ptr) const char* wm_error_ptr() {
  return outcome().error.data();
}
WM_EXPORT(error_len) std::uint32_t wm_error_len() {
  return static_cast<std::uint32_t>(outcome().error.size());
}

// The floats (count of floats) or the JSON text (count of bytes) of the last result.
WM_EXPORT(result_ptr) const void* wm_result_ptr() {
  return outcome().json_result ? static_cast<const void*>(outcome().json.data())
                               : static_cast<const void*>(outcome().floats.data());
}
WM_EXPORT(result_len) std::uint32_t wm_result_len() {
  return static_cast<std::uint32_t>(outcome().json_result ? outcome().json.size()
                                                          : outcome().floats.size());
}
WM_EXPORT(result_number) double wm_result_number() {
  return outcome().number;
}
