#include "gui.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "checked.hpp"
#include "editor/helper.hpp"

namespace quillory::plugin {
namespace {

// The web view is polled this often when the host can only give the plug-in a timer.
constexpr std::uint32_t kPollPeriodMs = 10;

std::uint32_t physical(std::uint32_t logical, double scale) {
  return static_cast<std::uint32_t>(std::lround(logical * scale));
}

std::uint32_t logical(std::uint32_t physical, double scale) {
  return static_cast<std::uint32_t>(std::lround(physical / scale));
}

Gui& gui_of(QuilloryPlugin& self) { return *self.main_thread->gui; }

editor::WebView* web_view(Gui& gui) {
  return gui.editor ? gui.editor->page->web_view.get() : nullptr;
}

// [main-thread]
bool gui_is_api_supported(const clap_plugin_t* plugin, const char* api, bool is_floating) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin&) {
    return api != nullptr && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !is_floating;
  });
}

// [main-thread]
bool gui_get_preferred_api(const clap_plugin_t* plugin, const char** api, bool* is_floating) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin&) {
    if (api == nullptr || is_floating == nullptr) return false;
    *api = CLAP_WINDOW_API_X11;
    *is_floating = false;
    return true;
  });
}

// [main-thread] A new editor, replacing any earlier one. The arguments are not examined.
bool gui_create(const clap_plugin_t* plugin, const char*, bool) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin& self) {
    Gui& gui = gui_of(self);
    gui.editor.reset();
    gui.editor.emplace();
    gui.editor->page->on_ready = [&gui] { gui.host.debug(message::kPageReady); };
    gui.watch();
    return true;
  });
}

// [main-thread] Ends the editor and its web view.
void gui_destroy(const clap_plugin_t* plugin) {
  checked_void(plugin, Need::Main, [](QuilloryPlugin& self) {
    Gui& gui = gui_of(self);
    gui.editor.reset();
    gui.watch();
    self.main_thread->core->tables.release_retired();
  });
}

// [main-thread]
bool gui_set_scale(const clap_plugin_t* plugin, double scale) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin& self) {
    if (!(scale > 0.0) || !std::isfinite(scale)) return false;
    gui_of(self).scale = scale;
    return true;
  });
}

// [main-thread]
bool gui_get_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin& self) {
    if (width == nullptr || height == nullptr) return false;
    Gui& gui = gui_of(self);
    *width = gui.editor ? physical(gui.editor->width, gui.scale) : 0;
    *height = gui.editor ? physical(gui.editor->height, gui.scale) : 0;
    return gui.editor.has_value();
  });
}

// [main-thread]
bool gui_can_resize(const clap_plugin_t* plugin) {
  return checked(plugin, Need::Main, false, [](QuilloryPlugin&) { return true; });
}

// [main-thread] The hints say "not resizable" and the answer is false, as the editor has always
// told hosts; `can_resize` and `adjust_size` still let a host resize it.
bool gui_get_resize_hints(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin&) {
    if (hints == nullptr) return false;
    *hints = {false, false, false, 1, 1};
    return false;
  });
}

// [main-thread] Raises the size to the editor's minimum; larger sizes pass unchanged.
bool gui_adjust_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin& self) {
    if (width == nullptr || height == nullptr) return false;
    const double scale = gui_of(self).scale;
    *width = std::max(*width, physical(editor::min_width, scale));
    *height = std::max(*height, physical(editor::min_height, scale));
    return true;
  });
}

// [main-thread]
bool gui_set_size(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin& self) {
    Gui& gui = gui_of(self);
    if (!gui.editor) {
      self.log(Severity::Error, message::kNoEditor);
      return false;
    }
    gui.editor->width = logical(width, gui.scale);
    gui.editor->height = logical(height, gui.scale);
    if (editor::WebView* view = web_view(gui)) {
      const bool resized = view->set_size(width, height);
      gui.watch();
      if (!resized) {
        self.log(Severity::Error, message::kNoResize);
        return false;
      }
    }
    return true;
  });
}

// [main-thread] Makes the web view inside the host's X11 window.
bool gui_set_parent(const clap_plugin_t* plugin, const clap_window_t* window) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin& self) {
    if (window == nullptr) return false;
    if (window->api == nullptr || std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0 ||
        window->x11 == 0) {
      self.log(Severity::Error, message::kNoWindow);
      return false;
    }
    Gui& gui = gui_of(self);
    if (!gui.editor) {
      self.log(Severity::Error, message::kNoEditor);
      return false;
    }
    if (!gui.editor->open(gui.factory, self.main_thread->core, window->x11, gui.scale)) {
      self.log(Severity::Error, message::kNoWebView);
      return false;
    }
    gui.watch();
    return true;
  });
}

// [main-thread] The editor is embedded only; nothing to do.
bool gui_set_transient(const clap_plugin_t* plugin, const clap_window_t* window) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin&) { return window != nullptr; });
}

// [main-thread] Ignored: the editor has no title bar.
void gui_suggest_title(const clap_plugin_t* plugin, const char*) {
  checked_void(plugin, Need::Main, [](QuilloryPlugin&) {});
}

bool set_visible(const clap_plugin_t* plugin, bool visible) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin& self) {
    Gui& gui = gui_of(self);
    if (editor::WebView* view = web_view(gui)) {
      view->set_visible(visible);
      gui.watch();
    }
    return true;
  });
}

// [main-thread]
bool gui_show(const clap_plugin_t* plugin) { return set_visible(plugin, true); }
// [main-thread]
bool gui_hide(const clap_plugin_t* plugin) { return set_visible(plugin, false); }

// [main-thread] The web view's socket is ready.
void posix_fd_on_fd(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t) {
  checked_void(plugin, Need::Main, [&](QuilloryPlugin& self) {
    Gui& gui = gui_of(self);
    if (fd == gui.watched_fd) gui.pump();
  });
}

// [main-thread] The polling timer of hosts without descriptor support.
void timer_on_timer(const clap_plugin_t* plugin, clap_id timer_id) {
  checked_void(plugin, Need::Main, [&](QuilloryPlugin& self) {
    Gui& gui = gui_of(self);
    if (gui.timer == timer_id) gui.pump();
  });
}

// The helper process, or the host's own page carrier when it offers one.
editor::WebViewFactory choose_factory(const HostExtensions& host) {
  if (!host.has_loopback()) return editor::helper_factory();
  return [&host](const editor::WebViewSetup& setup, std::weak_ptr<editor::WebViewEvents> events) {
    return editor::socket_web_view(
        host.open_loopback(setup.start_url.c_str(), setup.start_script.c_str()), std::move(events));
  };
}

}  // namespace

Gui::Gui(const HostExtensions& host) : factory(choose_factory(host)), host(host) {}

Gui::~Gui() {
  // The web view goes first (its helper ends), then the host stops watching for it.
  editor.reset();
  unwatch();
}

void Gui::pump() {
  if (editor::WebView* view = web_view(*this)) view->pump();
  watch();
}

void Gui::unwatch() {
  if (watched_fd >= 0) host.unregister_fd(watched_fd);
  watched_fd = -1;
  watched_flags = 0;
  if (timer) host.unregister_timer(*timer);
  timer.reset();
}

void Gui::watch() {
  editor::WebView* view = web_view(*this);
  const int fd = view != nullptr ? view->fd() : -1;
  if (fd < 0) return unwatch();

  if (host.has_fd_support()) {
    const clap_posix_fd_flags_t flags =
        CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR | (view->wants_write() ? CLAP_POSIX_FD_WRITE : 0);
    if (fd == watched_fd) {
      if (flags != watched_flags && host.modify_fd(fd, flags)) watched_flags = flags;
      return;
    }
    unwatch();
    if (host.register_fd(fd, flags)) {
      watched_fd = fd;
      watched_flags = flags;
      return;
    }
  }
  // No descriptor support (or the host refused the descriptor): poll on a timer.
  if (timer) return;
  clap_id id = CLAP_INVALID_ID;
  if (host.register_timer(kPollPeriodMs, id)) {
    timer = id;
    return;
  }
  if (!warned) {
    warned = true;
    host.log(Severity::Error, message::kNoEventLoop);
  }
}

constinit const clap_plugin_gui_t gui_extension{
    gui_is_api_supported, gui_get_preferred_api, gui_create,      gui_destroy,
    gui_set_scale,        gui_get_size,          gui_can_resize,  gui_get_resize_hints,
    gui_adjust_size,      gui_set_size,          gui_set_parent,  gui_set_transient,
    gui_suggest_title,    gui_show,              gui_hide};
constinit const clap_plugin_posix_fd_support_t posix_fd_extension{posix_fd_on_fd};
constinit const clap_plugin_timer_support_t timer_extension{timer_on_timer};

void refresh_editor(MainThread& main) noexcept {
  Gui& gui = *main.gui;
  if (!gui.editor) return;
  try {
    gui.editor->refresh(*main.core);
  } catch (...) {
    // Out of memory while building "init": the page keeps what it shows.
  }
  gui.watch();
}

}  // namespace quillory::plugin
