#pragma once
// One plug-in instance: the clap_plugin callbacks, split by thread into a shared piece, the
// main-thread half and the audio-thread half (present only while active).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "clap/clap.h"
#include "core/core.hpp"
#include "core/processor.hpp"
#include "gui.hpp"
#include "host_extensions.hpp"
#include "log.hpp"
#include "messages.hpp"

namespace quillory::plugin {

// What both threads may touch: the instance's core.
struct Shared {
  std::shared_ptr<core::Core> core;
};

// The main-thread half: the host handle, a second handle to the core, and the editor with the
// host's side of its event loop (through the host's extensions kept since init).
struct MainThread {
  const clap_host_t* host;
  std::shared_ptr<core::Core> core;
  const HostExtensions& host_extensions;
  std::unique_ptr<Gui> gui = std::make_unique<Gui>(host_extensions);
};

// The audio-thread half, alive between activate and deactivate.
struct AudioProcessor {
  AudioProcessor(core::Processor processor, core::ParamValues& params)
      : processor(std::move(processor)), params(params) {}

  core::Processor processor;
  core::ParamValues& params;  // valid while the processor's core handle lives
  bool processing = false;    // between start_processing and stop_processing

  // One host block. On an output error, sets `error` to its message and returns
  // CLAP_PROCESS_ERROR without rendering or consuming events.
  clap_process_status process(const clap_process_t& process, const char*& error);
  // Applies a flush's events to the processor (no rendering), then reports editor changes.
  void flush(const clap_input_events_t* in, const clap_output_events_t* out);
};

// Where an instance is in its life. "Active" is tracked separately by the audio half.
enum class Lifecycle : std::uint8_t { Created, Initializing, Initialized, InitFailed, Destroying };

struct QuilloryPlugin {
  clap_plugin_t clap;  // plugin_data points back at this object
  const clap_host_t* host;
  Lifecycle lifecycle = Lifecycle::Created;
  std::optional<HostExtensions> host_extensions{};  // asked for at the start of init
  std::optional<Shared> shared{};
  std::optional<MainThread> main_thread{};
  std::optional<AudioProcessor> audio{};
  // Set by the first call the host made on the wrong thread, which alone is reported.
  std::atomic<bool> wrong_thread_reported = false;

  // Reports through the host's "clap.log" (the one kept since init; before init, for a host that
  // calls too early, asked for on the spot), or on standard error without one.
  void log(Severity severity, std::string_view text) const noexcept {
    if (host_extensions) return host_extensions->log(severity, text);
    plugin_log(host, host_log(host), severity, text);
  }
};

// Shows a restored state in the editor when one is open: the page gets a fresh "init" message.
void refresh_editor(MainThread& main) noexcept;

// A new, uninitialised instance for the factory; null when memory runs out.
const clap_plugin_t* create_instance(const clap_host_t* host,
                                     const clap_plugin_descriptor_t* descriptor) noexcept;

}  // namespace quillory::plugin
