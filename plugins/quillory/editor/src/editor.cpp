#include "editor/editor.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <type_traits>

#include "core/core.hpp"

namespace quillory::editor {
namespace {

// The protocol state, taken for one call; re-entrant use on the main thread finds it busy.
template <class F>
bool with_protocol(EditorPage& page, F&& f) {
  if (page.protocol_in_use) return false;
  page.protocol_in_use = true;
  f(page.protocol);
  page.protocol_in_use = false;
  return true;
}

// A file's whole contents, or nothing when it can not be read.
std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  try {
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // too big to hold: left out like an unreadable file
  }
}

// The files of a pick, in the dialog's order; those without a name or unreadable left out.
std::vector<core::PickedFile> read_picked(const std::vector<std::string>& paths) {
  std::vector<core::PickedFile> files;
  for (const std::string& text : paths) {
    const std::filesystem::path path(text);
    std::string name = path.filename().string();
    if (name.empty()) continue;
    auto bytes = read_whole(path);
    if (!bytes) continue;
    // The builder writes invalid UTF-8 in names as U+FFFD.
    files.push_back({std::move(name), std::move(*bytes)});
  }
  return files;
}

void start_dialog(EditorPage& page, std::variant<EditorPage::Pick, EditorPage::Open> kind,
                  const DialogRequest& request) {
  if (!page.web_view) {
    // Nothing can show a dialog: a pick is still answered, as if cancelled.
    if (auto* pick = std::get_if<EditorPage::Pick>(&kind)) send(page, core::picked(pick->id, {}));
    return;
  }
  const std::uint32_t id = page.next_dialog++;
  page.dialogs.emplace(id, std::move(kind));
  page.web_view->open_dialog(id, request);
}

// Whether `text` is the page's "ready" message; a cheap look first, as most texts are ticks.
bool is_ready(std::string_view text) {
  if (text.find("ready") == std::string_view::npos) return false;
  auto json = nlohmann::json::parse(text, nullptr, false);
  return json.is_object() && json.value("type", nlohmann::json()) == "ready";
}

}  // namespace

void EditorPage::close_web_view() {
  web_view.reset();
  dialogs.clear();
}

void handle_message(EditorPage& page, core::Core& core, std::string_view text) {
  std::vector<core::Action> actions;
  if (!with_protocol(page, [&](core::Page& protocol) { actions = protocol.handle(core, text); })) {
    return;
  }
  if (page.on_ready && is_ready(text)) page.on_ready();
  for (core::Action& action : actions) {
    std::visit(
        [&](auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, core::Action::Send>) {
            send(page, a.text);
          } else if constexpr (std::is_same_v<A, core::Action::Pick>) {
            DialogRequest request;
            if (!a.extensions.empty()) request.filter_name = pick_filter_name;
            request.extensions = std::move(a.extensions);
            request.multiple = a.multiple;
            start_dialog(page, EditorPage::Pick{std::move(a.id)}, request);
          } else if constexpr (std::is_same_v<A, core::Action::Open>) {
            start_dialog(page, EditorPage::Open{},
                         {open_title, open_filter_name, {"wav", "wt"}, false});
          } else if constexpr (std::is_same_v<A, core::Action::Zoom>) {
            if (page.web_view) page.web_view->set_zoom(a.scale);
          }
        },
        action.value);
  }
}

void send(EditorPage& page, std::string_view text) {
  if (page.web_view) page.web_view->evaluate(core::script(text));
}

void open_path(EditorPage& page, core::Core& core, const std::filesystem::path& path) {
  send(page, core::open_path(core, path));
}

void dialog_closed(EditorPage& page, core::Core& core, std::uint32_t id,
                   const std::vector<std::string>& paths) {
  auto it = page.dialogs.find(id);
  if (it == page.dialogs.end()) return;  // not ours, or answered already
  auto kind = std::move(it->second);
  page.dialogs.erase(it);
  if (auto* pick = std::get_if<EditorPage::Pick>(&kind)) {
    send(page, core::picked(pick->id, read_picked(paths)));
  } else if (!paths.empty()) {
    open_path(page, core, paths.front());
  }
}

void Handlers::posted(std::string_view text) {
  if (auto page = page_.lock()) handle_message(*page, *core_, text);
}

void Handlers::dropped(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  if (auto page = page_.lock()) open_path(*page, *core_, paths.front());
}

void Handlers::dialog_closed(std::uint32_t id, const std::vector<std::string>& paths) {
  if (auto page = page_.lock()) editor::dialog_closed(*page, *core_, id, paths);
}

void Handlers::lost() {
  // Dialogs of a web view that is gone are never answered; the page that asked is gone too.
  if (auto page = page_.lock()) page->dialogs.clear();
}

bool Editor::open(const WebViewFactory& factory, const std::shared_ptr<core::Core>& core,
                  std::uint64_t parent, double scale) {
  auto next_handlers = std::make_shared<Handlers>(page, core);
  WebViewSetup setup{parent,
                     static_cast<std::uint32_t>(std::lround(width * scale)),
                     static_cast<std::uint32_t>(std::lround(height * scale)),
                     scale,
                     start_url,
                     start_script};
  auto view = factory ? factory(setup, next_handlers) : nullptr;
  if (!view) return false;
  page->close_web_view();
  page->web_view = std::move(view);
  handlers = std::move(next_handlers);
  return true;
}

void Editor::refresh(core::Core& core) {
  std::string text;
  if (!with_protocol(*page, [&](core::Page& protocol) { text = protocol.init(core); })) return;
  send(*page, text);
}

}  // namespace quillory::editor
