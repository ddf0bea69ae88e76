#pragma once
// The "clap.gui" extension and the host's side of the editor's event loop: the web view's socket
// watched through the host's "clap.posix-fd-support", or polled through "clap.timer-support"
// when the host has no descriptor support.
//
// CLAP sizes on X11 are physical pixels: the editor keeps its size in logical points and reports
// it multiplied by the host's scale (`set_scale`), rounded.

#include <memory>
#include <optional>

#include "clap/clap.h"
#include "clap/posix_fd_support.h"
#include "editor/editor.hpp"
#include "host_extensions.hpp"

namespace quillory::plugin {

struct MainThread;

struct Gui {
  // `host` is the instance's, asked for in init; it outlives the editor.
  explicit Gui(const HostExtensions& host);
  ~Gui();
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  std::optional<editor::Editor> editor;
  double scale = 1.0;  // physical pixels per logical point
  editor::WebViewFactory factory;  // the helper process; tests put a fake here

  // Brings the host's watch in line with the web view: its descriptor registered with the
  // flags it needs, or the polling timer running; nothing when there is no web view.
  void watch();
  // Lets the web view read and write, then updates the watch.
  void pump();

  const HostExtensions& host;
  int watched_fd = -1;
  clap_posix_fd_flags_t watched_flags = 0;
  std::optional<clap_id> timer;
  bool warned = false;  // the "no event loop" line is logged once per instance

 private:
  void unwatch();
};

extern const clap_plugin_gui_t gui_extension;
extern const clap_plugin_posix_fd_support_t posix_fd_extension;
extern const clap_plugin_timer_support_t timer_extension;

}  // namespace quillory::plugin
