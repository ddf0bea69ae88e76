#include "host_extensions.hpp"

namespace quillory::plugin {
namespace {

template <class Extension>
const Extension* ask(const clap_host_t* host, const char* id) noexcept {
  if (host == nullptr || host->get_extension == nullptr) return nullptr;
  return static_cast<const Extension*>(host->get_extension(host, id));
}

}  // namespace

HostExtensions HostExtensions::query(const clap_host_t* host) noexcept {
  HostExtensions found;
  found.host_ = host;
  found.log_ = host_log(host);
  if (auto* params = ask<clap_host_params_t>(host, CLAP_EXT_PARAMS);
      params != nullptr && params->rescan != nullptr) {
    found.params_ = params;
  }
  if (auto* check = ask<clap_host_thread_check_t>(host, CLAP_EXT_THREAD_CHECK);
      check != nullptr && check->is_main_thread != nullptr && check->is_audio_thread != nullptr) {
    found.thread_check_ = check;
  }
  return found;
}

void HostExtensions::log(Severity severity, std::string_view text) const noexcept {
  plugin_log(host_, log_, severity, text);
}

void HostExtensions::request_value_rescan() const noexcept {
  if (params_ != nullptr) params_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
}

std::optional<bool> HostExtensions::on_main_thread() const noexcept {
  if (thread_check_ == nullptr) return std::nullopt;
  return thread_check_->is_main_thread(host_);
}

std::optional<bool> HostExtensions::on_audio_thread() const noexcept {
  if (thread_check_ == nullptr) return std::nullopt;
  return thread_check_->is_audio_thread(host_);
}

}  // namespace quillory::plugin
