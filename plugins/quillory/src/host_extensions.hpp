#pragma once
// The host's extensions an instance uses, asked for once in init and kept: no callback (the audio
// thread's least of all) calls the host's get_extension again.

#include <optional>
#include <string_view>

#include "clap/clap.h"
#include "clap/loopback_web_view.h"
#include "clap/posix_fd_support.h"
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
  // A message of debug severity through "clap.log"; dropped when the host has no log.
  void debug(std::string_view text) const noexcept;

  // The editor's event loop: the host watching a descriptor ("clap.posix-fd-support") or calling
  // back on a timer ("clap.timer-support"). Each call fails (false) when the host lacks it.
  bool has_fd_support() const noexcept { return posix_fd_ != nullptr; }
  bool register_fd(int fd, clap_posix_fd_flags_t flags) const noexcept;
  bool modify_fd(int fd, clap_posix_fd_flags_t flags) const noexcept;
  bool unregister_fd(int fd) const noexcept;
  bool register_timer(std::uint32_t period_ms, clap_id& id) const noexcept;
  bool unregister_timer(clap_id id) const noexcept;
  // The host's own page carrier ("quillory.loopback-web-view"): whether it offers one, and the
  // plug-in's end of a socket to a new page, or -1.
  bool has_loopback() const noexcept { return loopback_ != nullptr; }
  int open_loopback(const char* start_url, const char* start_script) const noexcept;

 private:
  const clap_host_t* host_ = nullptr;
  const clap_host_log_t* log_ = nullptr;                         // "clap.log"
  const clap_host_params_t* params_ = nullptr;                   // "clap.params"
  const clap_host_thread_check_t* thread_check_ = nullptr;       // "clap.thread-check"
  const clap_host_posix_fd_support_t* posix_fd_ = nullptr;       // "clap.posix-fd-support"
  const clap_host_timer_support_t* timer_ = nullptr;             // "clap.timer-support"
  const quillory_host_loopback_web_view_t* loopback_ = nullptr;  // "quillory.loopback-web-view"
};

}  // namespace quillory::plugin
