/*
 * Asks a CLAP host once for each extension the plug-in uses, keeps those pointers, and sends every
 * later host call through them. query fills a fresh HostExtensions and keeps a table only when it
 * is non-null and every function the wrappers call is set. Each wrapper therefore tests only its
 * own pointer before calling. When that pointer is null, the wrapper returns false or -1, does
 * nothing, or gives an empty optional. A default-built object has every pointer null, so it
 * behaves as if the host offered nothing.
 */
#include "host_extensions.hpp"

namespace quillory::plugin {
namespace {

// Guard shared by every lookup: a null host, or a host without get_extension, gives null instead
// of a call. The cast takes on trust that the host returns the table type matching id.
template <class Extension>
const Extension* ask(const clap_host_t* host, const char* id) noexcept {
  if (host == nullptr || host->get_extension == nullptr) return nullptr;
  return static_cast<const Extension*>(host->get_extension(host, id));
}

}  // namespace

// Each branch checks only the functions later called. For example, a timer table whose
// register_timer is set but whose unregister_timer is null stays absent, so register_timer then
// returns false.
HostExtensions HostExtensions::query(const clap_host_t* host) noexcept {
  HostExtensions found;
  found.host_ = host;
  // host_log already turns a log table with a null log function into null.
  found.log_ = host_log(host);
  if (auto* params = ask<clap_host_params_t>(host, CLAP_EXT_PARAMS);
      params != nullptr && params->rescan != nullptr) {
    found.params_ = params;
  }
  if (auto* check = ask<clap_host_thread_check_t>(host, CLAP_EXT_THREAD_CHECK);
      check != nullptr && check->is_main_thread != nullptr && check->is_audio_thread != nullptr) {
    found.thread_check_ = check;
  }
  if (auto* fd = ask<clap_host_posix_fd_support_t>(host, CLAP_EXT_POSIX_FD_SUPPORT);
      fd != nullptr && fd->register_fd != nullptr && fd->modify_fd != nullptr &&
      fd->unregister_fd != nullptr) {
    found.posix_fd_ = fd;
  }
  if (auto* timer = ask<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
      timer != nullptr && timer->register_timer != nullptr && timer->unregister_timer != nullptr) {
    found.timer_ = timer;
  }
  if (auto* loopback = ask<quillory_host_loopback_web_view_t>(host, QUILLORY_EXT_LOOPBACK_WEB_VIEW);
      loopback != nullptr && loopback->open != nullptr) {
    found.loopback_ = loopback;
  }
  return found;
}

void HostExtensions::debug(std::string_view text) const noexcept {
  if (log_ != nullptr) plugin_log(host_, log_, Severity::Debug, text);
}

// The && short-circuits, so without fd support the host is never called and the result is false.
bool HostExtensions::register_fd(int fd, clap_posix_fd_flags_t flags) const noexcept {
  return posix_fd_ != nullptr && posix_fd_->register_fd(host_, fd, flags);
}

bool HostExtensions::modify_fd(int fd, clap_posix_fd_flags_t flags) const noexcept {
  return posix_fd_ != nullptr && posix_fd_->modify_fd(host_, fd, flags);
}

bool HostExtensions::unregister_fd(int fd) const noexcept {
  return posix_fd_ != nullptr && posix_fd_->unregister_fd(host_, fd);
}

// Only the host writes id, and only when the table exists; on false the caller's id keeps whatever
// it held before.
bool HostExtensions::register_timer(std::uint32_t period_ms, clap_id& id) const noexcept {
  return timer_ != nullptr && timer_->register_timer(host_, period_ms, &id);
}

// -1 covers both cases: the host lacks the extension, or its open reports failure.
int HostExtensions::open_loopback(const char* start_url, const char* start_script) const noexcept {
  return loopback_ != nullptr ? loopback_->open(host_, start_url, start_script) : -1;
}

bool HostExtensions::unregister_timer(clap_id id) const noexcept {
  return timer_ != nullptr && timer_->unregister_timer(host_, id);
}

// Unlike debug, a null log_ is passed on, so plugin_log falls back to a prefixed line on standard
// error.
void HostExtensions::log(Severity severity, std::string_view text) const noexcept {
  plugin_log(host_, log_, severity, text);
}

void HostExtensions::request_value_rescan() const noexcept {
  if (params_ != nullptr) params_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
}

// An empty optional means the host cannot tell, which is not the same as false.
std::optional<bool> HostExtensions::on_main_thread() const noexcept {
  if (thread_check_ == nullptr) return std::nullopt;
  return thread_check_->is_main_thread(host_);
}

std::optional<bool> HostExtensions::on_audio_thread() const noexcept {
  if (thread_check_ == nullptr) return std::nullopt;
  return thread_check_->is_audio_thread(host_);
}

}  // namespace quillory::plugin
