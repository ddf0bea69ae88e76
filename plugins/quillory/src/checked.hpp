#pragma once
// The one checked entry every instance callback goes through: the pointer checks, the state
// check with its message, the thread check (where the host offers "clap.thread-check"), and a
// boundary that turns any exception into "Plugin panicked" and the callback's failure value. Each
// callback states its rule in one line above it.

#include "plugin.hpp"

namespace quillory::plugin {

// The state and thread a callback requires.
enum class Need : std::uint8_t {
  Init,        // init itself: only once, from Created; main thread
  Main,        // any main-thread call after init (active or not)
  Extension,   // get_extension: after init and while init runs; any thread
  Activate,    // activate: initialised and inactive; main thread
  Deactivate,  // deactivate: initialised and active; main thread
  Audio,       // audio-thread calls: initialised and active
  Flush,       // the parameter flush: after init; the audio thread while active, else the main
  Destroy,     // destroy: any state but Destroying (an instance the host never initialised, or
               // whose init failed, must still be freed); main thread
};

inline const char* state_problem(const QuilloryPlugin& self, Need need) noexcept {
  switch (self.lifecycle) {
    case Lifecycle::Created:
      return need == Need::Init || need == Need::Destroy ? nullptr : message::kNotInitialized;
    case Lifecycle::Initializing:
      return need == Need::Extension ? nullptr : message::kDuringInit;
    case Lifecycle::Destroying:
      return message::kDestroying;
    case Lifecycle::InitFailed:
      return need == Need::Destroy ? nullptr : message::kInitFailed;
    case Lifecycle::Initialized:
      break;
  }
  switch (need) {
    case Need::Init:
      return message::kAlreadyInitialized;
    case Need::Activate:
      return self.audio ? message::kAlreadyActive : nullptr;
    case Need::Deactivate:
    case Need::Audio:
      return self.audio ? nullptr : message::kNotActive;
    default:
      return nullptr;
  }
}

// Whether the calling thread is the one `need` asks for, as far as the host can tell: true when
// the host offers no "clap.thread-check" (nothing to check against) or init has not run.
inline bool on_expected_thread(const QuilloryPlugin& self, Need need) noexcept {
  if (!self.host_extensions) return true;
  const HostExtensions& host = *self.host_extensions;
  const bool audio = need == Need::Audio || (need == Need::Flush && self.audio);
  if (need == Need::Extension) return true;
  return (audio ? host.on_audio_thread() : host.on_main_thread()).value_or(true);
}

// A call on the wrong thread is the host's mistake: reported once per instance (a host that makes
// it tends to make it every block), and the call still goes ahead.
inline void check_thread(QuilloryPlugin& self, Need need) noexcept {
  if (on_expected_thread(self, need)) return;
  if (!self.wrong_thread_reported.exchange(true, std::memory_order_relaxed)) {
    self.log(Severity::HostMisbehaving, message::kWrongThread);
  }
}

template <class R, class Body>
R checked(const clap_plugin_t* plugin, Need need, R failure, Body&& body) noexcept {
  if (plugin == nullptr) {
    plugin_log(nullptr, nullptr, Severity::HostMisbehaving, message::kNullPlugin);
    return failure;
  }
  auto* self = static_cast<QuilloryPlugin*>(plugin->plugin_data);
  if (self == nullptr) {
    plugin_log(nullptr, nullptr, Severity::HostMisbehaving, message::kDestroyed);
    return failure;
  }
  if (const char* problem = state_problem(*self, need)) {
    self->log(Severity::HostMisbehaving, problem);
    return failure;
  }
  check_thread(*self, need);
  try {
    return body(*self);
  } catch (...) {
    self->log(Severity::PluginMisbehaving, message::kPanicked);
    return failure;
  }
}

// The same for callbacks that return nothing.
template <class Body>
void checked_void(const clap_plugin_t* plugin, Need need, Body&& body) noexcept {
  checked(plugin, need, false, [&](QuilloryPlugin& self) {
    body(self);
    return true;
  });
}

}  // namespace quillory::plugin
