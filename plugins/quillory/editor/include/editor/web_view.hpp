#pragma once
// The web view layer: one interface for every way of showing the editor page, whatever runs it
// (the helper process, a browser, a test's fake). Main thread only.
//
// A back end is made in a parent window at a size; the plug-in then evaluates scripts in the page,
// sets the view's size, shows, hides and zooms it, and asks for file dialogs. What happens in the
// page comes back through `WebViewEvents`: texts the page posted, files dropped on it, the answer
// to each dialog, and the back end's loss. A back end that talks over a descriptor names it in
// `fd()` and does its reading and writing in `pump()`, which the plug-in calls when the host says
// the descriptor is ready (or on a timer).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::editor {

// What a back end reports. Called on the main thread from inside `pump()` (or the fake's
// triggers); a back end holds its events weakly and does nothing once they are gone.
class WebViewEvents {
 public:
  virtual ~WebViewEvents() = default;
  // A text the page posted with window.ipc.postMessage.
  virtual void posted(std::string_view text) = 0;
  // Files dropped on the editor, in the order the drop gave them.
  virtual void dropped(const std::vector<std::string>& paths) = 0;
  // The answer to `open_dialog(id, ...)`: the chosen paths, none when cancelled. Given exactly
  // once per dialog while the back end lives.
  virtual void dialog_closed(std::uint32_t id, const std::vector<std::string>& paths) = 0;
  // The page finished loading (not every back end can tell).
  virtual void loaded() {}
  // The back end stopped working (its process ended or broke the protocol). Nothing more
  // arrives, and open dialogs are never answered.
  virtual void lost() {}
};

// An open-file dialog the page asked for.
struct DialogRequest {
  std::string title;                    // empty for no title
  std::string filter_name;              // empty (with no extensions) for no filter
  std::vector<std::string> extensions;  // without dots
  bool multiple = false;
};

class WebView {
 public:
  virtual ~WebView() = default;
  // Runs a script in the page, asking for no result; failures are ignored.
  virtual void evaluate(std::string_view script) = 0;
  // Sets the view's frame: origin (0, 0) of the parent window, this size in physical pixels.
  virtual bool set_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual void set_visible(bool visible) = 0;
  // The page's zoom factor (1 = as designed); the view's size does not change.
  virtual void set_zoom(double zoom) = 0;
  // Starts a dialog; its answer arrives later through `dialog_closed(id, ...)`.
  virtual void open_dialog(std::uint32_t id, const DialogRequest& request) = 0;

  // The descriptor to watch, or -1 when there is none (or no longer one).
  virtual int fd() const { return -1; }
  // Whether output is waiting for the descriptor to take it.
  virtual bool wants_write() const { return false; }
  // Reads what arrived and writes what waits, without blocking; reports events.
  virtual void pump() {}
};

// Where and how to make a web view.
struct WebViewSetup {
  std::uint64_t parent = 0;  // the host's window id
  std::uint32_t width = 0;   // physical pixels
  std::uint32_t height = 0;
  double scale = 1.0;          // the host's scale: physical pixels per logical point
  std::string start_url;       // the page's address
  std::string start_script;    // run at document start in the main frame
};

// Makes a web view, or null when it cannot be made.
using WebViewFactory = std::function<std::unique_ptr<WebView>(
    const WebViewSetup& setup, std::weak_ptr<WebViewEvents> events)>;

}  // namespace quillory::editor
