/*
 * Implements the host side of the CLAP POSIX fd and timer extensions, a poll-based loop that
 * drives them, and a bare X11 window. Plugins register fds and timers through static C tables
 * whose callbacks reach the EventLoop through the Host stored in host_data. EventLoop::extension
 * hands out each table only while its offer flag is set. run_until polls the registered fds,
 * passes readiness to the plugin's on_fd and fires due timers through on_timer, until the
 * predicate holds or the timeout passes. X11Window opens a display and maps a simple window; drain
 * throws away queued events.
 */
#include "host/gui_host.hpp"

#include <poll.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "host/loader.hpp"

namespace quillory::host {
namespace {

// Casts host_data back to Host and follows its event_loop pointer, so it assumes host_data points
// at a live Host whose event_loop is non-null while the plugin uses these tables.
EventLoop& loop_of(const clap_host_t* host) {
  return *static_cast<Host*>(host->host_data)->event_loop;
}

bool host_register_fd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
  return loop_of(h).register_fd(fd, flags);
}
bool host_modify_fd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
  return loop_of(h).modify_fd(fd, flags);
}
bool host_unregister_fd(const clap_host_t* h, int fd) { return loop_of(h).unregister_fd(fd); }
bool host_register_timer(const clap_host_t* h, uint32_t period_ms, clap_id* id) {
  return loop_of(h).register_timer(period_ms, id);
}
bool host_unregister_timer(const clap_host_t* h, clap_id id) {
  return loop_of(h).unregister_timer(id);
}

// The function pointers are listed in the order of the CLAP struct fields, and the plugin calls
// through these static tables.
constexpr clap_host_posix_fd_support_t fd_extension{host_register_fd, host_modify_fd,
                                                    host_unregister_fd};
constexpr clap_host_timer_support_t timer_extension{host_register_timer, host_unregister_timer};

}  // namespace

const void* EventLoop::extension(std::string_view id) const {
  if (offer_fd && id == CLAP_EXT_POSIX_FD_SUPPORT) return &fd_extension;
  if (offer_timer && id == CLAP_EXT_TIMER_SUPPORT) return &timer_extension;
  return nullptr;
}

bool EventLoop::register_fd(int fd, clap_posix_fd_flags_t flags) {
  // Negative fds and fds already registered are refused, so each fd has exactly one entry and a
  // flag change must go through modify_fd.
  if (fd < 0 || fds.contains(fd)) return false;
  fds[fd] = flags;
  return true;
}

bool EventLoop::modify_fd(int fd, clap_posix_fd_flags_t flags) {
  auto it = fds.find(fd);
  if (it == fds.end()) return false;
  it->second = flags;
  return true;
}

// erase returns how many entries it removed, so an fd that was never registered gives false.
bool EventLoop::unregister_fd(int fd) { return fds.erase(fd) == 1; }

bool EventLoop::register_timer(std::uint32_t period_ms, clap_id* id) {
  if (id == nullptr) return false;
  // A requested period of 0 is raised to 1 ms, so a timer's next deadline always moves forward
  // after it fires.
  const auto period = std::chrono::milliseconds(std::max<std::uint32_t>(period_ms, 1));
  *id = next_timer_++;
  // The first firing is one full period from now, not immediately.
  timers_[*id] = {period, std::chrono::steady_clock::now() + period};
  return true;
}

bool EventLoop::unregister_timer(clap_id id) { return timers_.erase(id) == 1; }

// Returns true once done() holds and false when the timeout passes first. Both plugin extensions
// are looked up once; if either is missing, ready fds and due timers are still consumed but never
// delivered.
bool EventLoop::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + timeout;
  auto* fd_support = plugin_ != nullptr ? static_cast<const clap_plugin_posix_fd_support_t*>(
                                              plugin_->get_extension(plugin_, CLAP_EXT_POSIX_FD_SUPPORT))
                                        : nullptr;
  auto* timer_support = plugin_ != nullptr ? static_cast<const clap_plugin_timer_support_t*>(
                                                 plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT))
                                           : nullptr;
  while (!done()) {
    const auto now = clock::now();
    if (now >= end) return false;
    // The sleep target is the earlier of the overall deadline and the nearest timer; the wait is
    // rounded up to whole milliseconds and negative gaps become 0, so a timer 2.3 ms away gives a
    // 3 ms wait.
    auto wake = end;
    for (const auto& [id, timer] : timers_) wake = std::min(wake, timer.next);
    const int wait_ms = static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, clock::duration{})).count());

    std::vector<pollfd> polled;
    for (const auto& [fd, flags] : fds) {
      short events = 0;
      if (flags & CLAP_POSIX_FD_READ) events |= POLLIN;
      if (flags & CLAP_POSIX_FD_WRITE) events |= POLLOUT;
      polled.push_back({fd, events, 0});
    }
    // The wait is capped at 50 ms so done() is rechecked regularly even with no fds or timers;
    // with an empty vector poll just sleeps.
    poll(polled.data(), polled.size(), std::min(wait_ms, 50));

    for (const pollfd& p : polled) {
      // Skips fds with no events, and fds that an earlier on_fd call in this pass unregistered.
      if (p.revents == 0 || !fds.contains(p.fd) || fd_support == nullptr) continue;
      clap_posix_fd_flags_t flags = 0;
      // A hang-up is reported as readable so the plugin reads and sees end of file.
      if (p.revents & (POLLIN | POLLHUP)) flags |= CLAP_POSIX_FD_READ;
      if (p.revents & POLLOUT) flags |= CLAP_POSIX_FD_WRITE;
      if (p.revents & (POLLERR | POLLNVAL)) flags |= CLAP_POSIX_FD_ERROR;
      const auto start = clock::now();
      fd_support->on_fd(plugin_, p.fd, flags);
      // The duration of each on_fd call is recorded in seconds, one entry per call.
      fd_call_seconds.push_back(std::chrono::duration<double>(clock::now() - start).count());
      // Rechecked after every callback so the loop returns as soon as a callback satisfies the
      // predicate.
      if (done()) return true;
    }
    const auto after = clock::now();
    // Due timers are collected before any callback runs, so on_timer may register or unregister
    // timers without disturbing this iteration. Each one is rescheduled from `after`, not from its
    // old deadline, so missed periods are skipped instead of firing in a burst.
    std::vector<clap_id> due;
    for (auto& [id, timer] : timers_) {
      if (timer.next <= after) {
        due.push_back(id);
        timer.next = after + timer.period;
      }
    }
    for (clap_id id : due) {
      // Checked again because an earlier on_timer in this batch may have unregistered this id.
      if (timer_support != nullptr && timers_.contains(id)) timer_support->on_timer(plugin_, id);
    }
  }
  return true;
}

// If no display opens, the constructor returns without assigning display_, and drain then does
// nothing.
X11Window::X11Window(std::uint32_t width, std::uint32_t height) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  display_ = display;
  const int screen = DefaultScreen(display);
  window_ = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window_, "quillory-host");
  XMapWindow(display, window_);
  // Waits for the server, so the window exists before the constructor returns.
  XSync(display, False);
}

X11Window::~X11Window() {
  // The window is destroyed before the display is closed, because destroying it needs the open
  // display.
  destroy();
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

void X11Window::destroy() {
  if (window_ == 0) return;
  XDestroyWindow(static_cast<Display*>(display_), window_);
  XSync(static_cast<Display*>(display_), False);
  // Zeroing the handle makes destroy a no-op on later calls, including the one from the
  // destructor.
  window_ = 0;
}

// Reads and discards every queued event so the client-side queue doesn't grow while nothing
// handles it.
void X11Window::drain() {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) return;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

}  // namespace quillory::host
