#pragma once
// The editor's records and the handling of what the page says: its posted texts go through the
// page protocol (core/protocol.hpp), and the actions that come out are carried out here —
// answers evaluated in the page, file dialogs, files opened or dropped, the page zoom.
// Main thread only.
//
// File dialogs are asynchronous: a "pick" or "open" starts a dialog in the web view and returns;
// its answer arrives later as `dialog_closed`. Every "pick" is answered with "picked" exactly
// once while the web view lives, with no files when the dialog was cancelled.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/protocol.hpp"
#include "editor/web_view.hpp"

namespace quillory::core {
class Core;
}

namespace quillory::editor {

// The editor size when created, in logical points, and the smallest size it accepts.
inline constexpr std::uint32_t default_width = 1180;
inline constexpr std::uint32_t default_height = 760;
inline constexpr std::uint32_t min_width = 760;
inline constexpr std::uint32_t min_height = 520;

inline constexpr char start_url[] = "quillory://localhost/index.html";
// The page's flag that it runs inside the plug-in.
inline constexpr char start_script[] = "window.__QUILLORY_PLUGIN__ = true";

// The dialog settings.
inline constexpr char pick_filter_name[] = "Supported files";
inline constexpr char open_title[] = "Open a wavetable";
inline constexpr char open_filter_name[] = "Wavetable";

// The editor state that outlives single callbacks.
struct EditorPage {
  std::unique_ptr<WebView> web_view;  // absent until the web view is made
  core::Page protocol;
  bool protocol_in_use = false;  // catches re-entrant use of `protocol` on the main thread

  // Dialogs started and not yet answered, by request id: a "pick" keeps its id, "open" nothing.
  struct Pick {
    nlohmann::json id;
  };
  struct Open {};
  std::map<std::uint32_t, std::variant<Pick, Open>> dialogs;
  std::uint32_t next_dialog = 1;

  // Called when the page says it is ready (a diagnostic hook; may be empty).
  std::function<void()> on_ready;

  // Drops the web view (which ends what runs it) and forgets its open dialogs.
  void close_web_view();
};

// Runs one text the page posted through the protocol and carries out its actions.
void handle_message(EditorPage& page, core::Core& core, std::string_view text);
// Evaluates the message `text` (a JSON object's text) in the page; nothing without a web view.
void send(EditorPage& page, std::string_view text);
// Opens the wavetable file at `path` and sends the page "table" or "error".
void open_path(EditorPage& page, core::Core& core, const std::filesystem::path& path);
// Answers a dialog the page's actions started.
void dialog_closed(EditorPage& page, core::Core& core, std::uint32_t id,
                   const std::vector<std::string>& paths);

// The web view's handlers: they reach the page without keeping it alive, and hold the core.
class Handlers final : public WebViewEvents {
 public:
  Handlers(std::weak_ptr<EditorPage> page, std::shared_ptr<core::Core> core)
      : page_(std::move(page)), core_(std::move(core)) {}
  void posted(std::string_view text) override;
  // The first path is opened; the others are ignored.
  void dropped(const std::vector<std::string>& paths) override;
  void dialog_closed(std::uint32_t id, const std::vector<std::string>& paths) override;
  void lost() override;

 private:
  std::weak_ptr<EditorPage> page_;
  std::shared_ptr<core::Core> core_;
};

// The editor of one instance, from the host's `create` to its `destroy`.
struct Editor {
  std::shared_ptr<EditorPage> page = std::make_shared<EditorPage>();
  std::shared_ptr<Handlers> handlers;  // the current web view's, kept as long as it is
  std::uint32_t width = default_width;  // logical points
  std::uint32_t height = default_height;

  // Makes the web view in the host's window through `factory`, replacing any earlier one.
  // False (and the earlier web view kept) when it can not be made.
  bool open(const WebViewFactory& factory, const std::shared_ptr<core::Core>& core,
            std::uint64_t parent, double scale);
  // Sends the page a fresh "init" after the host restored a state.
  void refresh(core::Core& core);
};

}  // namespace quillory::editor
