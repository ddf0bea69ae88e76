/*
 * Saves and loads plugin state through the CLAP state extension, using streams held in memory.
 * OutStream gathers written bytes and InStream serves bytes from a string. Both can cap each
 * transfer at `chunk` bytes, fail once position error_at is reached, and count their calls, so
 * plugins can be run against partial transfers and failures.
 */
#include "host/state.hpp"

#include <algorithm>
#include <cstring>

namespace quillory::host {
namespace {

std::int64_t out_write(const clap_ostream_t* stream, const void* buffer, std::uint64_t size) {
  auto& self = *static_cast<OutStream*>(stream->ctx);
  ++self.writes;
  // Fails only when the stored byte count has already reached error_at.
  if (self.error_at && self.bytes.size() >= *self.error_at) return self.error_result;
  // Short writes: with a chunk of 4, a 10-byte write stores 4 bytes and returns 4.
  const std::uint64_t n = std::min(size, self.chunk);
  self.bytes.append(static_cast<const char*>(buffer), n);
  return static_cast<std::int64_t>(n);
}

std::int64_t in_read(const clap_istream_t* stream, void* buffer, std::uint64_t size) {
  auto& self = *static_cast<InStream*>(stream->ctx);
  ++self.reads;
  if (self.error_at && self.position >= *self.error_at) return -1;
  // Limited to the bytes left, so a read at the end returns 0.
  const std::uint64_t n =
      std::min({size, self.chunk, std::uint64_t{self.bytes.size() - self.position}});
  std::memcpy(buffer, self.bytes.data() + self.position, n);
  self.position += n;
  return static_cast<std::int64_t>(n);
}

const clap_plugin_state_t* state_extension(const Instance& instance) {
  return instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
}

}  // namespace

OutStream::OutStream() : clap_{this, out_write} {}

InStream::InStream(std::string bytes) : bytes(std::move(bytes)), clap_{this, in_read} {}

Result<std::string, std::string> save_state(const Instance& instance) {
  const clap_plugin_state_t* state = state_extension(instance);
  if (state == nullptr) return fail(std::string("The plug-in has no state extension"));
  OutStream out;
  if (!state->save(instance.plugin(), out.clap())) {
    return fail(std::string("The plug-in couldn't save its state"));
  }
  return std::move(out.bytes);
}

Result<void, std::string> load_state(const Instance& instance, std::string_view document) {
  const clap_plugin_state_t* state = state_extension(instance);
  if (state == nullptr) return fail(std::string("The plug-in has no state extension"));
  // The stream keeps its own copy of the document.
  InStream in{std::string(document)};
  if (!state->load(instance.plugin(), in.clap())) {
    return fail(std::string("The plug-in couldn't load the state"));
  }
  return {};
}

}  // namespace quillory::host
