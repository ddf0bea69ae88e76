// Any bytes through the settings reader (the JSON reader's document form, then the record tables):
// no crash, no undefined behaviour, a refusal always says why, and a record that reads is written
// and read again unchanged whenever its values are finite (a non-finite value is written null).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "synth/settings_json.hpp"

using namespace quillory::synth;

namespace {

// Whether every float of the record is finite: only those are written as numbers (the others as
// null, which does not read back), and no other member is ever written null.
bool finite(const Settings& s) {
  return settings_to_json(s).dump().find("null") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = read_settings({reinterpret_cast<const char*>(data), size});
  if (!read) {
    if (read.error().empty()) std::abort();
    return 0;
  }
  if (!finite(*read)) return 0;
  const auto again = read_settings(settings_to_json(*read).dump());
  if (!again || !(*again == *read)) std::abort();
  return 0;
}
