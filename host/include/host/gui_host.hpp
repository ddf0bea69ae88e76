#pragma once
// What a host gives a plug-in's editor on X11: a parent window, and a main loop that watches
// the plug-in's descriptors ("clap.posix-fd-support") and runs its timers ("clap.timer-support"),
// calling the plug-in back on this thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "clap/clap.h"
#include "clap/posix_fd_support.h"

namespace quillory::host {

class Host;

// The main loop. Attach it to a Host before the plug-in is initialised (the plug-in asks for
// the host's extensions then); point it at the instance once it exists.
class EventLoop {
 public:
  EventLoop() = default;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  void set_plugin(const clap_plugin_t* plugin) { plugin_ = plugin; }
  // Runs until `done` returns true (checked after every callback) or the time is up; true when
  // done.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  void run_for(std::chrono::milliseconds time) {
    run_until([] { return false; }, time);
  }

  bool offer_fd = true;
  bool offer_timer = true;
  std::map<int, clap_posix_fd_flags_t> fds;  // registered descriptors
  // How long each on_fd call took, in seconds (for measurements).
  std::vector<double> fd_call_seconds;

  // The host extension table for `id`, or null (used by Host::get_extension).
  const void* extension(std::string_view id) const;

  // Host callbacks, public for the extension tables.
  bool register_fd(int fd, clap_posix_fd_flags_t flags);
  bool modify_fd(int fd, clap_posix_fd_flags_t flags);
  bool unregister_fd(int fd);
  bool register_timer(std::uint32_t period_ms, clap_id* id);
  bool unregister_timer(clap_id id);

 private:
  struct Timer {
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point next;
  };
  const clap_plugin_t* plugin_ = nullptr;
  std::map<clap_id, Timer> timers_;
  clap_id next_timer_ = 1;
};

// A plain top-level X11 window to parent an editor in; needs $DISPLAY.
class X11Window {
 public:
  X11Window(std::uint32_t width, std::uint32_t height);
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  bool ok() const { return window_ != 0; }
  unsigned long id() const { return window_; }
  void* display() const { return display_; }  // the Xlib Display*
  // Destroys the window now (as a host closing it would); the object stays.
  void destroy();
  // Handles the X events waiting (none of interest; keeps the connection drained).
  void drain();

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace quillory::host
