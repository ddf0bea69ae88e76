#pragma once
// The web module's side of the JavaScript boundary: where an exported tool leaves its result or
// its failure message for the page's script to copy out.

#include <string>
#include <string_view>
#include <vector>

namespace quillory::webmodule::wasm {

// The call's failure message; the export then returns 1.
void fail(std::string_view message);

// The call's result: samples, one number, or a small JSON text for an object result.
void set_result_floats(std::vector<float> values);
void set_result_number(double value);
void set_result_json(std::string json);

}  // namespace quillory::webmodule::wasm
