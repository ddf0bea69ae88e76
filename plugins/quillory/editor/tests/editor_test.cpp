#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/core.hpp"
#include "editor/editor.hpp"
#include "editor/fake_web_view.hpp"

namespace quillory::editor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The message a script delivers to the page: the JSON between the receiver call's parentheses.
json delivered(const std::string& script) {
  const auto open = script.find("receive(");
  return json::parse(script.substr(open + 8, script.size() - open - 9), nullptr, false);
}

// A folder of its own for the files of one test.
struct Folder {
  Folder() : path(fs::temp_directory_path() / ("quillory_editor_" + std::to_string(getpid()))) {
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
    return path / name;
  }
  fs::path path;
};

// A Surge wavetable of `frames` frames of `size` float samples.
std::string surge_file(std::uint32_t size, std::uint16_t frames) {
  std::string bytes = "vawt";
  bytes.append(reinterpret_cast<const char*>(&size), 4);
  bytes.append(reinterpret_cast<const char*>(&frames), 2);
  bytes.append(2, '\0');
  for (std::uint32_t i = 0; i < size * frames; ++i) {
    const float sample = (i % size) < size / 2 ? 0.5f : -0.5f;
    bytes.append(reinterpret_cast<const char*>(&sample), 4);
  }
  return bytes;
}

// An editor with a fake web view in window 42, the page's side played by the test.
struct Opened {
  Opened() { EXPECT_TRUE(editor.open(fake_factory(log), core, 42, 1.0)); }
  void post(const json& message) { events()->posted(message.dump()); }
  std::shared_ptr<WebViewEvents> events() { return log->events.lock(); }
  // The messages sent to the page since the last call.
  std::vector<json> sent() {
    std::vector<json> out;
    for (const std::string& script : log->scripts) out.push_back(delivered(script));
    log->scripts.clear();
    return out;
  }

  std::shared_ptr<core::Core> core = core::Core::create();
  std::shared_ptr<FakeWebViewLog> log = std::make_shared<FakeWebViewLog>();
  Editor editor;
};

TEST(EditorPick, EveryPickIsAnsweredOnceWithTheFilesThatCouldBeRead) {
  Folder folder;
  const fs::path first = folder.write("first.bin", "abc");
  const fs::path gone = folder.path / "gone.bin";
  Opened page;

  page.post({{"type", "pick"}, {"id", 7}, {"extensions", {"wav", "wt"}}, {"multiple", false}});
  ASSERT_EQ(page.log->dialogs.size(), 1u);
  const DialogRequest& request = page.log->dialogs[0].request;
  EXPECT_EQ(request.filter_name, "Supported files");
  EXPECT_EQ(request.extensions, (std::vector<std::string>{"wav", "wt"}));
  EXPECT_FALSE(request.multiple);
  EXPECT_TRUE(page.sent().empty());  // nothing until the dialog closes

  page.events()->dialog_closed(page.log->dialogs[0].id, {first.string(), gone.string()});
  auto sent = page.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["type"], "picked");
  EXPECT_EQ(sent[0]["id"], 7);
  ASSERT_EQ(sent[0]["files"].size(), 1u);
  EXPECT_EQ(sent[0]["files"][0]["name"], "first.bin");

  // A second answer for the same dialog, or one for a dialog never started, is not passed on.
  page.events()->dialog_closed(page.log->dialogs[0].id, {first.string()});
  page.events()->dialog_closed(999, {first.string()});
  EXPECT_TRUE(page.sent().empty());

  // Cancelled, several files allowed, no extensions: no filter, and "picked" with no files.
  page.post({{"type", "pick"}, {"id", "b"}, {"extensions", json::array()}, {"multiple", true}});
  ASSERT_EQ(page.log->dialogs.size(), 2u);
  EXPECT_TRUE(page.log->dialogs[1].request.filter_name.empty());
  EXPECT_TRUE(page.log->dialogs[1].request.multiple);
  page.events()->dialog_closed(page.log->dialogs[1].id, {});
  sent = page.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["id"], "b");
  EXPECT_TRUE(sent[0]["files"].empty());
}

TEST(EditorOpen, OpenedAndDroppedFilesReachTheTableStore) {
  Folder folder;
  const fs::path table = folder.write("Square Pad.wt", surge_file(64, 3));
  Opened page;

  page.post({{"type", "open"}});
  ASSERT_EQ(page.log->dialogs.size(), 1u);
  const DialogRequest& request = page.log->dialogs[0].request;
  EXPECT_EQ(request.title, "Open a wavetable");
  EXPECT_EQ(request.filter_name, "Wavetable");
  EXPECT_EQ(request.extensions, (std::vector<std::string>{"wav", "wt"}));
  page.events()->dialog_closed(page.log->dialogs[0].id, {});
  EXPECT_TRUE(page.sent().empty());  // cancelled: nothing sent

  page.post({{"type", "open"}});
  page.events()->dialog_closed(page.log->dialogs[1].id, {table.string()});
  auto sent = page.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["type"], "table");
  EXPECT_EQ(sent[0]["name"], "Square Pad");
  EXPECT_EQ(sent[0]["table"]["frameSize"], 64);
  EXPECT_EQ(page.core->tables.table_data().name, "Square Pad");

  // Of several dropped files only the first is opened; a folder is an error for the user.
  page.events()->dropped({folder.path.string(), table.string()});
  sent = page.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["type"], "error");
  EXPECT_EQ(sent[0]["message"].get<std::string>().rfind("Couldn't read the file: ", 0), 0u);
  page.events()->dropped({});
  EXPECT_TRUE(page.sent().empty());
}

TEST(EditorMessages, AnswersZoomAndRefreshGoToTheWebView) {
  Opened page;
  page.post({{"type", "ready"}});
  auto sent = page.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["type"], "init");

  page.post({{"type", "zoom"}, {"scale", 1.5}});
  EXPECT_EQ(page.log->zooms, std::vector<double>{1.5});
  page.events()->posted("not json");  // ignored without reply
  EXPECT_TRUE(page.sent().empty());

  page.editor.refresh(*page.core);
  sent = page.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["type"], "init");
}

TEST(EditorLifetime, HandlersOfAReleasedEditorDoNothing) {
  auto log = std::make_shared<FakeWebViewLog>();
  auto core = core::Core::create();
  {
    Editor editor;
    ASSERT_TRUE(editor.open(fake_factory(log), core, 42, 1.0));
    EXPECT_EQ(log->alive, 1);
    // A second web view replaces the first.
    ASSERT_TRUE(editor.open(fake_factory(log), core, 42, 1.0));
    EXPECT_EQ(log->alive, 1);
    log->refuse = true;
    EXPECT_FALSE(editor.open(fake_factory(log), core, 42, 1.0));
    EXPECT_EQ(log->alive, 1);  // a failed attempt keeps the web view there was
  }
  EXPECT_EQ(log->alive, 0);
  EXPECT_EQ(log->events.lock(), nullptr);
}

TEST(EditorSetup, TheWebViewIsMadeAtTheScaledSizeWithThePageAndItsFlag) {
  auto log = std::make_shared<FakeWebViewLog>();
  Editor editor;
  editor.width = 900;
  editor.height = 600;
  ASSERT_TRUE(editor.open(fake_factory(log), core::Core::create(), 0x1234, 1.5));
  ASSERT_EQ(log->made.size(), 1u);
  EXPECT_EQ(log->made[0].parent, 0x1234u);
  EXPECT_EQ(log->made[0].width, 1350u);
  EXPECT_EQ(log->made[0].height, 900u);
  EXPECT_EQ(log->made[0].scale, 1.5);
  EXPECT_EQ(log->made[0].start_url, "quillory://localhost/index.html");
  EXPECT_EQ(log->made[0].start_script, "window.__QUILLORY_PLUGIN__ = true");
}

}  // namespace
}  // namespace quillory::editor
