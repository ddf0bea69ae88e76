// The helper back end against stand-in helper programs (shell scripts writing prepared bytes to
// their end of the socket): what a broken, crashed or silent helper leaves behind.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "editor/helper.hpp"
#include "editor/wire.hpp"

namespace quillory::editor {
namespace {

namespace fs = std::filesystem;

struct Recorder final : WebViewEvents {
  void posted(std::string_view text) override { texts.emplace_back(text); }
  void dropped(const std::vector<std::string>& paths) override { drops.push_back(paths); }
  void dialog_closed(std::uint32_t, const std::vector<std::string>&) override {}
  void lost() override { ++losses; }
  std::vector<std::string> texts;
  std::vector<std::vector<std::string>> drops;
  int losses = 0;
};

// Whether this process has a child (running or a zombie).
bool has_children() {
  DIR* proc = opendir("/proc");
  bool found = false;
  while (dirent* entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    char state = 0;
    long ppid = 0;
    if (close != std::string::npos &&
        std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == getpid()) {
      found = true;
    }
  }
  closedir(proc);
  return found;
}

std::string frame(wire::Kind kind, std::vector<std::string> texts) {
  std::string out;
  wire::encode({kind, 0, 0, 0.0, std::move(texts)}, out);
  return out;
}

// A stand-in helper that writes `bytes` to the socket, then either stays (silent) or exits.
fs::path stand_in_folder() {
  return fs::temp_directory_path() / ("quillory_helper_" + std::to_string(getpid()));
}

fs::path stand_in(const std::string& bytes, bool stays) {
  const fs::path dir = stand_in_folder();
  fs::create_directories(dir);
  static int count = 0;
  const fs::path script = dir / ("helper" + std::to_string(++count));
  std::ofstream(script.string() + ".bytes", std::ios::binary) << bytes;
  std::ofstream(script) << "#!/bin/sh\ncat \"$0.bytes\" >&3\n" << (stays ? "exec sleep 30\n" : "");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

TEST(HelperWebView, ABrokenOrEndedHelperIsLostAndReaped) {
  const std::string hello = frame(wire::Kind::Posted, {"hello"});
  const std::string drop = frame(wire::Kind::Dropped, {"/a.wav", "/b.wav"});
  std::string oversized(4, '\xff');
  struct Case {
    const char* what;
    std::string bytes;
    bool stays;
    std::size_t texts;  // texts posted before the end
    std::size_t drops;
  };
  const Case cases[] = {
      {"exits after a message and a drop", hello + drop, false, 1, 1},
      {"a frame too long to accept", hello + oversized, true, 1, 0},
      {"garbage in a frame", hello + std::string("\x03\0\0\0abc", 7), true, 1, 0},
      {"a truncated frame, then exit", hello.substr(0, 9), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto events = std::make_shared<Recorder>();
    auto view = start_helper(stand_in(c.bytes, c.stays).string(),
                             {42, 100, 100, 1.0, "quillory://localhost/", ""}, events);
    ASSERT_NE(view, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (view->fd() >= 0 && std::chrono::steady_clock::now() < deadline) {
      view->pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(view->fd(), -1);
    EXPECT_EQ(events->losses, 1);
    EXPECT_EQ(events->texts.size(), c.texts);
    ASSERT_EQ(events->drops.size(), c.drops);
    if (c.drops > 0) {
      EXPECT_EQ(events->drops[0], (std::vector<std::string>{"/a.wav", "/b.wav"}));
    }
    EXPECT_FALSE(has_children());  // even a helper that stays is ended and reaped
    view->evaluate("1");  // a lost view takes calls and does nothing
    EXPECT_FALSE(view->set_size(10, 10));
  }
  fs::remove_all(stand_in_folder());
}

TEST(HelperWebView, ReleasingTheViewEndsASilentHelperAndAMissingOneIsNoView) {
  auto events = std::make_shared<Recorder>();
  auto view = start_helper(stand_in("", true).string(), {42, 100, 100, 1.0, "", ""}, events);
  ASSERT_NE(view, nullptr);
  view->evaluate(std::string(wire::max_frame, 'x'));  // can't be framed: dropped, view kept
  EXPECT_FALSE(view->wants_write());
  EXPECT_GE(view->fd(), 0);
  view->evaluate(std::string(1 << 20, 'x'));  // more than the socket takes: waits for writing
  EXPECT_TRUE(view->wants_write());
  view.reset();
  EXPECT_FALSE(has_children());
  EXPECT_EQ(start_helper("/nonexistent/quillory-webview", {42, 100, 100, 1.0, "", ""}, events),
            nullptr);
  fs::remove_all(stand_in_folder());
}

}  // namespace
}  // namespace quillory::editor
