/*
 * Tests the "clap.gui" extension on an in-process instance whose editor builds fake web views that
 * record what reaches them. WithGui puts the fake factory into the instance's editor after init,
 * and each test reads the shared log (views made, how many are alive, visibility, scripts run,
 * pumps) to see what got through to the view. The tests keep the order a host must follow: create
 * comes before set_parent or set_size, a web view exists only after set_parent, and create or
 * destroy drops it. The event-loop test hands the host's loop to the constructor so that init
 * already finds it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "editor/fake_web_view.hpp"
#include "fixture.hpp"
#include "gui.hpp"
#include "host/gui_host.hpp"
#include "synth/table.hpp"

namespace quillory::test {
namespace {

using editor::FakeWebViewLog;

// An in-process instance whose editor makes fake web views.
struct WithGui : Loaded {
  // The setup lambda runs before create_plugin, so the loop is in place when init asks for the
  // host's extensions. The fake factory is swapped in only after init, before any create.
  explicit WithGui(host::EventLoop* loop = nullptr)
      : Loaded(true, [loop](host::Host& host) { host.event_loop = loop; }), gui(extension<clap_plugin_gui_t>(CLAP_EXT_GUI)) {
    self().main_thread->gui->factory = editor::fake_factory(log);
  }
  // w and h start at 99 so a test can tell whether get_size wrote them. The first test shows that
  // a failing get_size still reports 0 by 0. last_get_size is mutable so that size() can stay
  // const.
  std::pair<uint32_t, uint32_t> size() const {
    uint32_t w = 99, h = 99;
    last_get_size = gui.get_size(plugin, &w, &h);
    return {w, h};
  }
  // The window is value-initialised, so every field other than the api and the X11 id is zero.
  bool set_parent(const char* api, clap_xwnd id) const {
    clap_window_t window{};
    window.api = api;
    window.x11 = id;
    return gui.set_parent(plugin, &window);
  }

  // The factory shares this log, so the test can still read what a view recorded after create or
  // destroy has dropped that view.
  std::shared_ptr<FakeWebViewLog> log = std::make_shared<FakeWebViewLog>();
  const clap_plugin_gui_t& gui;
  mutable bool last_get_size = false;
};

using Size = std::pair<uint32_t, uint32_t>;

// The default is 1180 by 760 logical points. At scale 1.5 that becomes 1770 by 1140. A scale of 0
// or NaN fails and leaves 1.5 in force, which the 1770 by 1140 check after the second create
// confirms.
TEST(Gui, SizesAreLogicalPointsTimesTheHostScale) {
  WithGui g;
  EXPECT_EQ(g.size(), Size(0, 0));
  EXPECT_FALSE(g.last_get_size);
  ASSERT_TRUE(g.gui.create(g.plugin, CLAP_WINDOW_API_X11, false));
  EXPECT_EQ(g.size(), Size(1180, 760));
  EXPECT_TRUE(g.last_get_size);

  EXPECT_TRUE(g.gui.set_scale(g.plugin, 1.5));
  EXPECT_EQ(g.size(), Size(1770, 1140));
  EXPECT_FALSE(g.gui.set_scale(g.plugin, 0.0));
  EXPECT_FALSE(g.gui.set_scale(g.plugin, std::nan("")));

  // A size set before the web view exists is the size it is made at.
  ASSERT_TRUE(g.gui.set_size(g.plugin, 1350, 900));
  // Only set_parent makes the view, and it uses the size and scale that were stored before it
  // (1350 by 900 at 1.5).
  ASSERT_TRUE(g.set_parent(CLAP_WINDOW_API_X11, 77));
  ASSERT_EQ(g.log->made.size(), 1u);
  EXPECT_EQ(g.log->made[0].parent, 77u);
  EXPECT_EQ(Size(g.log->made[0].width, g.log->made[0].height), Size(1350, 900));
  EXPECT_EQ(g.log->made[0].scale, 1.5);
  EXPECT_EQ(g.size(), Size(1350, 900));

  // Creating again starts over at the default size and drops the web view.
  ASSERT_TRUE(g.gui.create(g.plugin, CLAP_WINDOW_API_X11, false));
  // An alive count of 0 shows the second create dropped the view. The size goes back to the
  // default but keeps the 1.5 scale.
  EXPECT_EQ(g.log->alive, 0);
  EXPECT_EQ(g.size(), Size(1770, 1140));
}

// Each dimension is raised on its own to a minimum of 760 by 520 logical points times the scale.
// At scale 2.0, 1000 by 300 becomes 1520 by 1040, and dimensions already above the minimum pass
// through unchanged.
TEST(Gui, AdjustSizeRaisesToTheScaledMinimum) {
  struct Case {
    double scale;
    Size in, out;
  };
  const Case cases[] = {
      {1.0, {500, 400}, {760, 520}},     {1.0, {1000, 300}, {1000, 520}},
      {1.0, {2000, 1500}, {2000, 1500}}, {2.0, {1000, 300}, {1520, 1040}},
  };
  WithGui g;
  for (const Case& c : cases) {
    ASSERT_TRUE(g.gui.set_scale(g.plugin, c.scale));
    Size size = c.in;
    EXPECT_TRUE(g.gui.adjust_size(g.plugin, &size.first, &size.second));
    EXPECT_EQ(size, c.out) << c.scale << " " << c.in.first << "x" << c.in.second;
  }
  EXPECT_FALSE(g.gui.adjust_size(g.plugin, nullptr, nullptr));
}

// Only embedded X11 is accepted; a floating window, another api or a null api all fail.
TEST(Gui, OnlyEmbeddedX11IsSupported) {
  WithGui g;
  EXPECT_TRUE(g.gui.is_api_supported(g.plugin, CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(g.gui.is_api_supported(g.plugin, CLAP_WINDOW_API_X11, true));
  EXPECT_FALSE(g.gui.is_api_supported(g.plugin, CLAP_WINDOW_API_COCOA, false));
  EXPECT_FALSE(g.gui.is_api_supported(g.plugin, CLAP_WINDOW_API_WIN32, false));
  EXPECT_FALSE(g.gui.is_api_supported(g.plugin, nullptr, false));
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(g.gui.get_preferred_api(g.plugin, &api, &floating));
  EXPECT_STREQ(api, "x11");
  EXPECT_FALSE(floating);
}

// Eight calls fail but the expected list holds six lines, so not every failing call logs a
// sentence.
TEST(Gui, SetParentAndSetSizeFailWithTheirSentences) {
  WithGui g;
  EXPECT_FALSE(g.set_parent(CLAP_WINDOW_API_X11, 5));  // before create
  EXPECT_FALSE(g.gui.set_size(g.plugin, 800, 600));
  ASSERT_TRUE(g.gui.create(g.plugin, CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(g.set_parent(CLAP_WINDOW_API_COCOA, 5));
  EXPECT_FALSE(g.set_parent(CLAP_WINDOW_API_X11, 0));
  EXPECT_FALSE(g.gui.set_parent(g.plugin, nullptr));
  // refuse makes the fake view's creation fail, so set_parent reports that it couldn't create the
  // web view.
  g.log->refuse = true;
  EXPECT_FALSE(g.set_parent(CLAP_WINDOW_API_X11, 5));
  g.log->refuse = false;
  ASSERT_TRUE(g.set_parent(CLAP_WINDOW_API_X11, 5));
  // refuse_size makes the view's resize fail. set_size still stores the size first, so get_size
  // reports it.
  g.log->refuse_size = true;
  EXPECT_FALSE(g.gui.set_size(g.plugin, 900, 600));
  EXPECT_EQ(g.size(), Size(900, 600));  // stored all the same
  EXPECT_EQ(g.messages(), (std::vector<std::string>{
                              "No editor", "No editor", "The host didn't give the editor a window",
                              "The host didn't give the editor a window",
                              "Couldn't create the editor's web view",
                              "Couldn't resize the editor"}));
}

// Before create, show succeeds with nothing to do. Before set_parent, hide succeeds and records
// nothing. Afterwards, visibility records each call in order.
TEST(Gui, ShowHideAndDestroyReachTheWebViewOnlyWhileItExists) {
  WithGui g;
  EXPECT_TRUE(g.gui.show(g.plugin));  // no editor: nothing to do
  ASSERT_TRUE(g.gui.create(g.plugin, CLAP_WINDOW_API_X11, false));
  EXPECT_TRUE(g.gui.hide(g.plugin));  // no web view yet
  EXPECT_TRUE(g.log->visibility.empty());
  ASSERT_TRUE(g.set_parent(CLAP_WINDOW_API_X11, 5));
  EXPECT_TRUE(g.gui.show(g.plugin));
  EXPECT_TRUE(g.gui.hide(g.plugin));
  EXPECT_EQ(g.log->visibility, (std::vector<bool>{true, false}));

  g.gui.destroy(g.plugin);
  EXPECT_EQ(g.log->alive, 0);
  // After destroy, get_size fails again and reports 0 by 0, just as it did before create.
  EXPECT_EQ(g.size(), Size(0, 0));
  EXPECT_FALSE(g.last_get_size);
}

// Tables the audio thread retired wait on the store's list until the main thread releases them;
// closing the editor does so, and a table something else still holds survives it.
TEST(Gui, DestroyEmptiesTheRetiredList) {
  WithGui g;
  core::Tables& tables = g.self().main_thread->core->tables;
  // All three tables are built from the same flat samples. The dereferenced result of from_flat is
  // copied into a shared const table.
  const std::vector<float> samples(2 * 8, 0.25f);
  auto make = [&] {
    return std::make_shared<const synth::Table>(*synth::Table::from_flat(samples, 8, 1, 1));
  };
  synth::TableHandle first = make(), second = make(), kept = make();
  // These weak pointers watch the first two tables without holding them, so their expiring shows
  // that the last reference went away.
  const std::weak_ptr<const synth::Table> first_seen = first, second_seen = second;
  synth::TableHandle retired_kept = kept;
  // first and second stay in scope, yet their tables expire after destroy. That shows try_retire
  // leaves the handle it is given empty and the list holds the only reference.
  ASSERT_TRUE(tables.try_retire(first));
  ASSERT_TRUE(tables.try_retire(second));
  ASSERT_TRUE(tables.try_retire(retired_kept));
  EXPECT_FALSE(first_seen.expired());

  ASSERT_TRUE(g.gui.create(g.plugin, CLAP_WINDOW_API_X11, false));
  g.gui.destroy(g.plugin);
  EXPECT_TRUE(first_seen.expired());
  EXPECT_TRUE(second_seen.expired());
  // The list dropped its reference to kept's table, but kept's own reference keeps the table
  // alive.
  EXPECT_EQ(kept.use_count(), 1) << "the list no longer holds it";
}

TEST(Gui, ARestoredStateRefreshesAnOpenPage) {
  WithGui g;
  ASSERT_TRUE(g.gui.create(g.plugin, CLAP_WINDOW_API_X11, false));
  ASSERT_TRUE(g.set_parent(CLAP_WINDOW_API_X11, 5));
  // With a view open, refresh_editor runs exactly one script, which carries an init message.
  plugin::refresh_editor(*g.self().main_thread);
  ASSERT_EQ(g.log->scripts.size(), 1u);
  EXPECT_NE(g.log->scripts[0].find("\"type\":\"init\""), std::string::npos);
}

// The web view's descriptor reaches the host's loop through descriptor support, else a timer,
// else one log line; nothing stays registered after destroy.
TEST(GuiEventLoop, TheWebViewIsWatchedThroughWhatTheHostOffers) {
  // The three cases are: descriptor and timer offered (the descriptor is used), only a timer, and
  // neither (one warning, no pumping).
  struct Case {
    bool fd, timer;
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "fd " << c.fd << " timer " << c.timer);
    host::EventLoop loop;
    loop.offer_fd = c.fd;
    loop.offer_timer = c.timer;
    WithGui g(&loop);  // the host's extensions are asked for at init: the loop comes first
    loop.set_plugin(g.plugin);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // The fake view reports the pipe's read end as its descriptor, so writing to the other end
    // wakes the host's loop.
    g.log->fd = pipe_ends[0];

    ASSERT_TRUE(g.gui.create(g.plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(g.set_parent(CLAP_WINDOW_API_X11, 5));
    ASSERT_TRUE(g.set_parent(CLAP_WINDOW_API_X11, 5));  // replacing it keeps one registration
    if (c.fd) {
      ASSERT_EQ(loop.fds.size(), 1u);
      // The descriptor is watched for reading and errors only, unless the view has output waiting.
      EXPECT_EQ(loop.fds.at(pipe_ends[0]), CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR);
      g.log->write_wanted = true;
      ASSERT_TRUE(g.gui.show(g.plugin));  // output waiting: the host also watches for writing
      EXPECT_NE(loop.fds.at(pipe_ends[0]) & CLAP_POSIX_FD_WRITE, 0u);
      g.log->write_wanted = false;
      ASSERT_EQ(write(pipe_ends[1], "x", 1), 1);
      loop.run_until([&] { return g.log->pumps > 0; }, std::chrono::seconds(2));
      // After a pump with no output waiting, interest in writing is dropped again.
      EXPECT_EQ(loop.fds.at(pipe_ends[0]) & CLAP_POSIX_FD_WRITE, 0u);
    } else {
      EXPECT_TRUE(loop.fds.empty());
      // No descriptor is registered here. With a timer the loop still pumps the view; with
      // neither, 200 ms pass without a pump.
      loop.run_until([&] { return g.log->pumps > 0; }, std::chrono::milliseconds(200));
    }
    EXPECT_EQ(g.log->pumps > 0, c.fd || c.timer);
    std::size_t warnings = 0;
    for (const auto& line : g.host.logs) {
      warnings += line.message == plugin::message::kNoEventLoop;
    }
    // The kNoEventLoop warning is logged exactly once, and only when the host offers neither
    // support.
    EXPECT_EQ(warnings, c.fd || c.timer ? 0u : 1u);

    g.gui.destroy(g.plugin);
    EXPECT_TRUE(loop.fds.empty());
    // Resetting pumps and running the loop afterwards proves destroy left no timer and no
    // descriptor behind.
    g.log->pumps = 0;
    loop.run_for(std::chrono::milliseconds(40));  // no timer left to fire
    EXPECT_EQ(g.log->pumps, 0);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
  }
}

}  // namespace
}  // namespace quillory::test
