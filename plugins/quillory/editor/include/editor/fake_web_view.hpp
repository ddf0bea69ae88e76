#pragma once
// A web view back end for unit tests: it records what the plug-in asked of it and lets the test
// play the page's side (posting texts, dropping files, answering dialogs).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/web_view.hpp"

namespace quillory::editor {

// What every fake made by one factory shares with the test.
struct FakeWebViewLog {
  std::vector<WebViewSetup> made;       // every web view made, in order
  int alive = 0;                        // fakes not yet released
  bool refuse = false;                  // the factory makes nothing
  bool refuse_size = false;             // set_size fails
  std::vector<std::string> scripts;     // evaluated, in order
  std::uint32_t width = 0, height = 0;  // the last size set
  std::vector<bool> visibility;         // every show (true) and hide (false)
  std::vector<double> zooms;
  struct Dialog {
    std::uint32_t id;
    DialogRequest request;
  };
  std::vector<Dialog> dialogs;  // started, in order
  std::weak_ptr<WebViewEvents> events;  // the newest fake's handlers
  int fd = -1;                 // the descriptor the fakes say they talk over
  bool write_wanted = false;   // what wants_write answers
  int pumps = 0;               // pump calls
};

class FakeWebView final : public WebView {
 public:
  FakeWebView(std::shared_ptr<FakeWebViewLog> log, const WebViewSetup& setup)
      : log_(std::move(log)) {
    ++log_->alive;
    log_->width = setup.width;
    log_->height = setup.height;
  }
  ~FakeWebView() override { --log_->alive; }

  void evaluate(std::string_view script) override { log_->scripts.emplace_back(script); }
  bool set_size(std::uint32_t width, std::uint32_t height) override {
    if (log_->refuse_size) return false;
    log_->width = width;
    log_->height = height;
    return true;
  }
  void set_visible(bool visible) override { log_->visibility.push_back(visible); }
  void set_zoom(double zoom) override { log_->zooms.push_back(zoom); }
  void open_dialog(std::uint32_t id, const DialogRequest& request) override {
    log_->dialogs.push_back({id, request});
  }
  int fd() const override { return log_->fd; }
  bool wants_write() const override { return log_->write_wanted; }
  void pump() override { ++log_->pumps; }

 private:
  std::shared_ptr<FakeWebViewLog> log_;
};

inline WebViewFactory fake_factory(std::shared_ptr<FakeWebViewLog> log) {
  return [log](const WebViewSetup& setup,
               std::weak_ptr<WebViewEvents> events) -> std::unique_ptr<WebView> {
    if (log->refuse) return nullptr;
    log->made.push_back(setup);
    log->events = events;
    return std::make_unique<FakeWebView>(log, setup);
  };
}

}  // namespace quillory::editor
