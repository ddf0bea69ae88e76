#pragma once
// The web module's side of the calls from JavaScript. Every export takes pointers, lengths and
// numbers, returns 0 on success and 1 on failure, and leaves its outcome here for the JavaScript
// runtime to copy out once: the failure's message, or a result (samples, a number, or a small
// JSON text for an object).

#include <string>
#include <string_view>
#include <vector>

namespace quillory::webmodule::wasm {

// Records the message of a failing call. Returns 1, the failure status, so exports can end
// with `return fail(...)`.
int fail(std::string_view message);

void set_result_floats(std::vector<float> values);
void set_result_number(double value);
void set_result_json(std::string json);

}  // namespace quillory::webmodule::wasm
