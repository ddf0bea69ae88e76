#pragma once
// The host's extensions an instance uses, asked for once in init and kept: no callback (the audio
// thread's least of all) calls the host's get_extension again.

#include <optional>
#include <string_view>

#include "clap/clap.h"
#include "log.hpp"

namespace quillory::plugin {

class HostExtensions {
 public:
  // Asks `host` for every extension below. One that lacks a function we call counts as absent.
  static HostExtensions query(const clap_host_t* host) noexcept;

  // Reports one message through "clap.log", else on standard error.
  void log(Severity severity, std::string_view text) const noexcept;
  // Asks the host to re-read every parameter value; nothing when it offers no "clap.params".
  void request_value_rescan() const noexcept;
  // Whether the calling thread is the host's main (or audio) thread; empty when the host offers
  // no "clap.thread-check".
  std::optional<bool> on_main_thread() const noexcept;
  std::optional<bool> on_audio_thread() const noexcept;

 private:
  const clap_host_t* host_ = nullptr;
  const clap_host_log_t* log_ = nullptr;                    // "clap.log"
  const clap_host_params_t* params_ = nullptr;              // "clap.params"
  const clap_host_thread_check_t* thread_check_ = nullptr;  // "clap.thread-check"

  // ---- editor ---------------------------------------------------------------------------------
  // The editor adds "clap.timer-support", "clap.posix-fd-support" and "clap.gui" here, asked for
  // in query() like the others; their structs are declared in the editor's own header of CLAP
  // declarations beside clap/clap.h.
};

}  // namespace quillory::plugin
