#include "editor/helper.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "editor/assets.hpp"
#include "editor/wire.hpp"

extern char** environ;

namespace quillory::editor {
namespace {

// How much output may wait for a helper that does not read before it is given up as hung.
constexpr std::size_t max_queued_bytes = 512u * 1024u * 1024u;
// How long a helper whose socket was closed gets to exit on its own before it is killed.
constexpr auto exit_grace = std::chrono::milliseconds(150);
// The longest script that fits in one frame with the fixed fields and its length.
constexpr std::size_t max_script_bytes = wire::max_frame - 64;
// The descriptor number the helper finds its end of the socket at.
constexpr int helper_fd = 3;

class HelperWebView final : public WebView {
 public:
  HelperWebView(pid_t pid, int fd, std::weak_ptr<WebViewEvents> events)
      : pid_(pid), fd_(fd), events_(std::move(events)) {}
  ~HelperWebView() override { end(); }

  void evaluate(std::string_view script) override {
    // A script longer than a frame may be would make the helper refuse the stream and leave;
    // it can not be delivered, so it is dropped here and the editor stays.
    if (script.size() > max_script_bytes) return;
    queue({wire::Kind::Evaluate, 0, 0, 0.0, {std::string(script)}});
  }
  bool set_size(std::uint32_t width, std::uint32_t height) override {
    if (fd_ < 0) return false;
    queue({wire::Kind::Resize, width, height, 0.0, {}});
    return true;
  }
  void set_visible(bool visible) override {
    queue({visible ? wire::Kind::Show : wire::Kind::Hide, 0, 0, 0.0, {}});
  }
  void set_zoom(double zoom) override { queue({wire::Kind::Zoom, 0, 0, zoom, {}}); }
  void open_dialog(std::uint32_t id, const DialogRequest& request) override {
    wire::Message message{wire::Kind::Dialog, id, request.multiple ? 1u : 0u, 0.0,
                          {request.title, request.filter_name}};
    message.texts.insert(message.texts.end(), request.extensions.begin(),
                         request.extensions.end());
    queue(message);
  }

  int fd() const override { return fd_; }
  bool wants_write() const override { return fd_ >= 0 && !outbox_.empty(); }

  void pump() override {
    if (fd_ < 0) return;
    const bool open = wire::receive(fd_, reader_);
    dispatch_all();  // what the helper said before it went is handled too
    if (!open || reader_.broken()) return lose();
    flush();
  }

 private:
  void dispatch_all() {
    while (fd_ >= 0) {
      auto message = reader_.next();
      if (!message) return;
      dispatch(*message);
    }
  }

  void dispatch(wire::Message& message) {
    if (message.kind == wire::Kind::AssetRequest) {
      if (message.texts.size() != 1) return;
      Response response = serve(Request{"GET", message.texts[0], {}, {}});
      wire::Message answer{wire::Kind::Asset, message.a, static_cast<std::uint32_t>(response.status),
                           0.0, {std::string(), std::string(response.body)}};
      if (response.header) answer.texts[0] = std::string(response.header->value);
      return queue(answer);
    }
    auto events = events_.lock();
    if (!events) return;
    switch (message.kind) {
      case wire::Kind::Posted:
        if (message.texts.size() == 1) events->posted(message.texts[0]);
        break;
      case wire::Kind::Dropped:
        events->dropped(message.texts);
        break;
      case wire::Kind::DialogResult:
        events->dialog_closed(message.a, message.texts);
        break;
      case wire::Kind::Loaded:
        events->loaded();
        break;
      default:
        break;  // a kind the plug-in does not take: ignored
    }
  }

  void queue(const wire::Message& message) {
    if (fd_ < 0) return;
    outbox_.add(message);
    if (outbox_.queued() > max_queued_bytes) return lose();
    flush();
  }

  void flush() {
    if (fd_ >= 0 && !outbox_.flush(fd_)) lose();
  }

  // The helper crashed, hung up or broke the protocol: end it and tell the page's handlers.
  void lose() {
    end();
    if (auto events = events_.lock()) events->lost();
  }

  // Closes our end (the helper exits when it sees that), then makes sure the process is gone and
  // reaped, so no helper outlives its web view and none is left a zombie.
  void end() {
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
    outbox_.clear();
    if (pid_ <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + exit_grace;
    for (;;) {
      const pid_t r = waitpid(pid_, nullptr, WNOHANG);
      if (r == pid_ || (r < 0 && errno != EINTR)) break;  // reaped, or reaped by the host
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pid_ = -1;
  }

  pid_t pid_;
  int fd_;
  std::weak_ptr<WebViewEvents> events_;
  wire::Reader reader_;
  wire::Outbox outbox_;
};

}  // namespace

std::string helper_beside_this_library() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&helper_beside_this_library), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  std::error_code error;
  std::filesystem::path self = std::filesystem::absolute(info.dli_fname, error);
  if (error) return {};
  return (self.parent_path() / "quillory-webview").string();
}

std::unique_ptr<WebView> start_helper(const std::string& program, const WebViewSetup& setup,
                                      std::weak_ptr<WebViewEvents> events) {
  if (program.empty() || access(program.c_str(), X_OK) != 0) return nullptr;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
  const int ours = ends[0];
  const int theirs = ends[1];
  fcntl(ours, F_SETFL, fcntl(ours, F_GETFL) | O_NONBLOCK);

  const std::string fd_text = std::to_string(helper_fd);
  const std::string parent = std::to_string(setup.parent);
  const std::string width = std::to_string(setup.width);
  const std::string height = std::to_string(setup.height);
  char scale[32];
  std::snprintf(scale, sizeof scale, "%.6g", setup.scale);
  std::vector<const char*> argv{program.c_str(), "--fd",     fd_text.c_str(),
                                "--parent",      parent.c_str(), "--width",
                                width.c_str(),   "--height", height.c_str(),
                                "--scale",       scale,      "--url",
                                setup.start_url.c_str(), "--script", setup.start_script.c_str(),
                                nullptr};

  // The helper gets its end of the socket at a known number and none of the host's descriptors.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs, helper_fd);
  posix_spawn_file_actions_addclosefrom_np(&actions, helper_fd + 1);
  // Signals the host blocks or ignores are not the helper's business.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes,
                                const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(theirs);
  if (error != 0) {
    close(ours);
    return nullptr;
  }
  return std::make_unique<HelperWebView>(pid, ours, std::move(events));
}

std::unique_ptr<WebView> socket_web_view(int fd, std::weak_ptr<WebViewEvents> events) {
  if (fd < 0) return nullptr;
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return std::make_unique<HelperWebView>(-1, fd, std::move(events));
}

WebViewFactory helper_factory(std::string program) {
  return [program = std::move(program)](const WebViewSetup& setup,
                                        std::weak_ptr<WebViewEvents> events) {
    return start_helper(program, setup, std::move(events));
  };
}

}  // namespace quillory::editor
