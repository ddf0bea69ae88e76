// The plug-in's reader of its web view helper's socket on any bytes, fed in pieces as they would
// arrive: never a crash or a read past the end, and every message read encodes back to exactly
// the payload it came from.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "editor/wire.hpp"

using namespace quillory::editor::wire;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the piece size, so frames split across reads are covered.
  const std::size_t piece = 1 + data[0] % 64;
  const char* bytes = reinterpret_cast<const char*>(data) + 1;
  --size;
  Reader reader;
  std::size_t consumed = 0;
  for (std::size_t at = 0; at < size; at += piece) {
    reader.feed(bytes + at, std::min(piece, size - at));
    while (auto message = reader.next()) {
      std::string again;
      encode(*message, again);
      if (again.size() > size - consumed ||
          std::memcmp(again.data(), bytes + consumed, again.size()) != 0) {
        std::abort();
      }
      consumed += again.size();
    }
  }
  if (!reader.broken() && reader.pending() != size - consumed) std::abort();
  return 0;
}
