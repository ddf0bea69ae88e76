// The "clap.state" extension: moves the saved-state document (core/state.hpp) through the host's
// streams. Both callbacks run on the main thread, active or not: the parameter values are atomics
// and the table store hands tables to the audio thread through its own slots, so a restore while
// the instance processes is picked up at the audio thread's next refresh and hand-over.

#include <cstdint>
#include <string>

#include "checked.hpp"
#include "core/state.hpp"
#include "extensions.hpp"

namespace quillory::plugin {
namespace {

// First buffer size for a read; the buffer doubles whenever the stream fills it.
constexpr std::size_t kFirstReadSize = 64 * 1024;

// Writes all of `bytes`, repeating short writes. A write that reports an error, takes nothing
// (it would never finish) or claims more than it was given fails.
bool write_all(const clap_ostream_t& stream, const std::string& bytes) {
  const char* next = bytes.data();
  std::uint64_t left = bytes.size();
  while (left > 0) {
    const std::int64_t taken = stream.write(&stream, next, left);
    if (taken <= 0 || static_cast<std::uint64_t>(taken) > left) return false;
    next += taken;
    left -= static_cast<std::uint64_t>(taken);
  }
  return true;
}

// Reads the stream until it reports the end (a read of 0). A read that reports an error or claims
// more than it was asked for fails. Each read asks for the room left in the buffer, so a stream
// that gives a byte at a time costs no more than one that gives everything at once.
bool read_all(const clap_istream_t& stream, std::string& bytes) {
  bytes.resize(kFirstReadSize);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const std::uint64_t room = bytes.size() - filled;
    const std::int64_t got = stream.read(&stream, bytes.data() + filled, room);
    if (got < 0 || static_cast<std::uint64_t>(got) > room) return false;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return true;
}

// [main-thread]
bool state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin& self) {
    if (stream == nullptr || stream->write == nullptr) {
      self.log(Severity::HostMisbehaving, message::kNullStream);
      return false;
    }
    const core::Core& core = *self.shared->core;
    auto document = core::save(core.params, core.tables);
    if (!document) {
      self.log(Severity::Error, message::kStateSaveFailed);
      return false;
    }
    if (!write_all(*stream, *document)) {
      self.log(Severity::Error, message::kStreamWriteError);
      return false;
    }
    return true;
  });
}

// [main-thread]
bool state_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin& self) {
    if (stream == nullptr || stream->read == nullptr) {
      self.log(Severity::HostMisbehaving, message::kNullStream);
      return false;
    }
    std::string bytes;
    if (!read_all(*stream, bytes)) {
      self.log(Severity::Error, message::kStreamReadError);
      return false;
    }
    core::Core& core = *self.shared->core;
    auto loaded = core::load(bytes, core.params, core.tables);
    // An unreadable document changed nothing; any other failure (the table did not install) came
    // after the parameter values were set, so the host and the editor must still re-read them.
    const bool values_applied =
        loaded.has_value() || !loaded.error().starts_with(core::kUnreadableState);
    if (!loaded) {
      if (values_applied) self.log(Severity::Error, loaded.error());
      self.log(Severity::Error, message::kStateReadFailed);
    }
    if (values_applied) {
      self.host_extensions->request_value_rescan();
      refresh_editor(*self.main_thread);
    }
    return loaded.has_value();
  });
}

}  // namespace

constinit const clap_plugin_state_t state_extension{state_save, state_load};

}  // namespace quillory::plugin
