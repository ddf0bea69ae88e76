// The instance's state checks: every misuse a host can commit, once each, with its failure value
// and its message; logging through the host's "clap.log" or standard error.

#include <functional>
#include <thread>

#include "checked.hpp"
#include "fixture.hpp"
#include "host/state.hpp"

namespace quillory::test {
namespace {

// How far each instance is brought before its misuse: only created, initialised, or also
// activated.
enum class Start { Created, Initialized, Active };

struct Misuse {
  const char* what;
  Start start;
  // The void methods (stop_processing, reset, deactivate) return true through the comma operator,
  // so for them only the log line is checked.
  std::function<bool(const clap_plugin_t*)> call;  // true when the call returned its failure value
  const char* message;
};

// Static so the pointer stays valid across cases; every field is zero.
const clap_process_t* no_process() {
  static clap_process_t process{};
  return &process;
}

// Each entry runs in a fresh instance. It expects its failure value and exactly one log line, this
// message word for word, at host-misbehaving severity.
const Misuse misuses[] = {
    {"activate before init", Start::Created, [](auto* p) { return !p->activate(p, 48000, 1, 512); },
     "Plugin was not properly initialized before use"},
    {"get_extension before init", Start::Created,
     [](auto* p) { return p->get_extension(p, CLAP_EXT_PARAMS) == nullptr; },
     "Plugin was not properly initialized before use"},
    {"process before init", Start::Created,
     [](auto* p) { return p->process(p, no_process()) == CLAP_PROCESS_ERROR; },
     "Plugin was not properly initialized before use"},
    {"init twice", Start::Initialized, [](auto* p) { return !p->init(p); },
     "Plugin is already initialized"},
    {"activate twice", Start::Active, [](auto* p) { return !p->activate(p, 48000, 1, 512); },
     "Plugin was already activated"},
    {"process while inactive", Start::Initialized,
     [](auto* p) { return p->process(p, no_process()) == CLAP_PROCESS_ERROR; },
     "Plugin was not activated before calling a audio-thread method"},
    {"start_processing while inactive", Start::Initialized,
     [](auto* p) { return !p->start_processing(p); },
     "Plugin was not activated before calling a audio-thread method"},
    {"stop_processing while inactive", Start::Initialized,
     [](auto* p) { return p->stop_processing(p), true; },
     "Plugin was not activated before calling a audio-thread method"},
    {"reset while inactive", Start::Initialized, [](auto* p) { return p->reset(p), true; },
     "Plugin was not activated before calling a audio-thread method"},
    {"deactivate while inactive", Start::Initialized,
     [](auto* p) { return p->deactivate(p), true; },
     "Plugin was not activated before calling a audio-thread method"},
};

TEST(InstanceState, EachMisuseFailsWithItsMessage) {
  Module module = open_module();
  const clap_plugin_factory_t* factory = module.plugin_factory();
  // Instances come from the built module using the factory's first descriptor id, and a fresh Host
  // each time gives each case an empty log.
  for (const Misuse& misuse : misuses) {
    SCOPED_TRACE(misuse.what);
    Host host;
    const clap_plugin_t* p = factory->create_plugin(factory, host.clap(),
                                                    factory->get_plugin_descriptor(factory, 0)->id);
    ASSERT_NE(p, nullptr);
    if (misuse.start != Start::Created) {
      ASSERT_TRUE(p->init(p));
    }
    if (misuse.start == Start::Active) {
      ASSERT_TRUE(p->activate(p, 48000, 1, 512));
    }
    // Nothing may be logged during setup, so the single line checked next belongs to the misuse.
    ASSERT_TRUE(host.logs.empty());

    EXPECT_TRUE(misuse.call(p));
    ASSERT_EQ(host.logs.size(), 1u);
    EXPECT_EQ(host.logs[0].message, misuse.message);
    EXPECT_EQ(host.logs[0].severity, CLAP_LOG_HOST_MISBEHAVING);
    p->destroy(p);  // destroy works from every state, deactivating first
    // destroy adds no line of its own, even from Created or Active.
    EXPECT_EQ(host.logs.size(), 1u);
  }
}

// When the plugin pointer is null, or plugin_data is null, the message goes to standard error with
// a fixed prefix and the host's log stays empty. orphan is a copy of the instance's clap_plugin
// with plugin_data cleared.
TEST(InstanceState, NullPointersGoToStandardError) {
  Loaded loaded;
  const clap_plugin_t* p = loaded.plugin;
  clap_plugin_t orphan = *p;
  orphan.plugin_data = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(p->init(nullptr));
  EXPECT_EQ(p->process(nullptr, no_process()), CLAP_PROCESS_ERROR);
  EXPECT_EQ(orphan.get_extension(&orphan, CLAP_EXT_PARAMS), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[CLAP_PLUGIN_ERROR] Plugin method was called with null clap_plugin pointer\n"
            "[CLAP_PLUGIN_ERROR] Plugin method was called with null clap_plugin pointer\n"
            "[CLAP_PLUGIN_ERROR] Plugin instance was already destroyed "
            "(clap_plugin.plugin_data pointer is null)\n");
  EXPECT_TRUE(loaded.host.logs.empty());
}

TEST(InstanceState, WithoutHostLogMessagesGoToStandardError) {
  // The host offers no "clap.log". Loaded has already called init once, so this second init logs
  // to standard error.
  Loaded loaded(false, [](Host& host) { host.offer_log = false; });
  const clap_plugin_t* p = loaded.plugin;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(p->init(p));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[CLAP_PLUGIN_ERROR] Plugin is already initialized\n");
}

TEST(InstanceState, LifecycleRoundTripsAndReactivates) {
  Loaded loaded;
  const clap_plugin_t* p = loaded.plugin;
  // The rates include extremes and a fractional one. Each round ends in deactivate, so the next
  // activate is legal and nothing is logged.
  for (double rate : {44100.0, 1000.0, 768000.0, 22050.5}) {
    ASSERT_TRUE(p->activate(p, rate, 1, 16384));
    EXPECT_TRUE(p->start_processing(p));
    p->reset(p);
    p->stop_processing(p);
    p->deactivate(p);
  }
  p->on_main_thread(p);
  // The message after << is evaluated only when the check fails, and then the log has at least one
  // line, so indexing [0] is safe.
  EXPECT_TRUE(loaded.host.logs.empty()) << loaded.messages()[0];
}

// The host's extensions are asked for once, in init: blocks, flushes, a state load that asks for a
// rescan and logged errors all use what init found.
TEST(HostExtensions, AskedForOnceInInit) {
  Running r;
  const int after_init = r.host.extension_queries;
  // The baseline is taken after init, so every later query would show up as a difference.
  EXPECT_GE(after_init, 3) << "clap.log, clap.params, clap.thread-check";
  r.push(host::param_event(0, 201, 300.0));
  r.run();
  r.params().flush(r.plugin, r.in.input(), r.out.output());
  const auto& state = r.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
  host::OutStream saved;
  // A save followed by a load of the same bytes sets the values, so the load asks the host to
  // rescan exactly once.
  ASSERT_TRUE(state.save(r.plugin, saved.clap()));
  host::InStream in(saved.bytes);
  ASSERT_TRUE(state.load(r.plugin, in.clap()));
  EXPECT_EQ(r.host.rescans, 1);
  // This second activate is a misuse; its message goes through the log extension init already
  // found.
  r.plugin->activate(r.plugin, 48000, 1, 64);  // a misuse, logged
  EXPECT_EQ(r.messages(), std::vector<std::string>{"Plugin was already activated"});
  // No step since init has queried the host's extensions again.
  EXPECT_EQ(r.host.extension_queries, after_init);
}

// With "clap.thread-check", a call on the wrong thread is reported once per instance and still
// carried out; calls on the right threads are not reported.
TEST(HostExtensions, WrongThreadIsReportedOnce) {
  Loaded loaded(false, [](Host& host) { host.offer_thread_check = true; });
  const clap_plugin_t* p = loaded.plugin;
  ASSERT_TRUE(p->activate(p, 48000, 1, 64));
  // start_processing and process on a separate thread count as the audio thread, so nothing is
  // reported there.
  std::thread audio([&] {
    EXPECT_TRUE(p->start_processing(p));
    StereoBlock block(64);
    EventList in, out;
    EXPECT_EQ(p->process(p, &block.prepare(64, in, out)), CLAP_PROCESS_SLEEP);
  });
  audio.join();
  EXPECT_TRUE(loaded.host.logs.empty()) << loaded.messages()[0];

  StereoBlock block(64);
  EventList in, out;
  // Three wrong-thread process calls still run and return CLAP_PROCESS_SLEEP, but they produce
  // only one report.
  for (int i = 0; i < 3; ++i) {  // audio-thread calls from the main thread
    EXPECT_EQ(p->process(p, &block.prepare(64, in, out)), CLAP_PROCESS_SLEEP);
  }
  // on_main_thread from another thread is also wrong, but the instance has already reported once.
  std::thread other([&] { p->on_main_thread(p); });  // wrong too, but already reported
  other.join();
  ASSERT_EQ(loaded.messages(),
            std::vector<std::string>{"Host called a plugin function on the wrong thread"});
  EXPECT_EQ(loaded.host.logs[0].severity, CLAP_LOG_HOST_MISBEHAVING);
  p->stop_processing(p);
  p->deactivate(p);
}

// start_processing and stop_processing move the audio half in and out of processing.
TEST(HostExtensions, ProcessingStateFollowsStartAndStop) {
  // The instance is in-process so the test can read the audio half's processing flag directly.
  Running r(64, 48000.0, /*in_process=*/true);
  EXPECT_TRUE(r.self().audio->processing);
  r.plugin->stop_processing(r.plugin);
  EXPECT_FALSE(r.self().audio->processing);
  EXPECT_TRUE(r.plugin->start_processing(r.plugin));
  EXPECT_TRUE(r.self().audio->processing);
}

TEST(Extensions, OfferedByWholeIdentifierOnly) {
  Loaded loaded;
  const clap_plugin_t* p = loaded.plugin;
  for (const char* id :
       {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_GUI,
        CLAP_EXT_POSIX_FD_SUPPORT, CLAP_EXT_TIMER_SUPPORT}) {
    EXPECT_NE(p->get_extension(p, id), nullptr) << id;
  }
  for (const char* id :
       {"clap.params.draft", "clap.param", "clap.stat", "clap.audio-ports-config", "clap.gu", ""}) {
    EXPECT_EQ(p->get_extension(p, id), nullptr) << id;
  }
  EXPECT_EQ(p->get_extension(p, nullptr), nullptr);
}

TEST(Ports, OneStereoOutputAndOneNoteInput) {
  Loaded loaded;
  const clap_plugin_t* p = loaded.plugin;
  auto* audio = &loaded.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
  auto* notes = &loaded.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);

  // There is no audio input, and one output: id 1, main, two channels, stereo, with no in-place
  // pair.
  EXPECT_EQ(audio->count(p, true), 0u);
  EXPECT_EQ(audio->count(p, false), 1u);
  clap_audio_port_info_t a{};
  ASSERT_TRUE(audio->get(p, 0, false, &a));
  EXPECT_EQ(a.id, 1u);
  EXPECT_STREQ(a.name, "main");
  EXPECT_EQ(a.flags, uint32_t{CLAP_AUDIO_PORT_IS_MAIN});
  EXPECT_EQ(a.channel_count, 2u);
  EXPECT_STREQ(a.port_type, CLAP_PORT_STEREO);
  EXPECT_EQ(a.in_place_pair, CLAP_INVALID_ID);
  EXPECT_FALSE(audio->get(p, 1, false, &a));
  EXPECT_FALSE(audio->get(p, 0, true, &a));

  // There is one note input, id 1, that accepts the CLAP and MIDI dialects and prefers CLAP. Index
  // 1 and the wrong direction both fail.
  EXPECT_EQ(notes->count(p, true), 1u);
  EXPECT_EQ(notes->count(p, false), 0u);
  clap_note_port_info_t n{};
  ASSERT_TRUE(notes->get(p, 0, true, &n));
  EXPECT_EQ(n.id, 1u);
  EXPECT_EQ(n.supported_dialects, uint32_t{CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI});
  EXPECT_EQ(n.preferred_dialect, uint32_t{CLAP_NOTE_DIALECT_CLAP});
  EXPECT_STREQ(n.name, "notes");
  EXPECT_FALSE(notes->get(p, 1, true, &n));
  EXPECT_FALSE(notes->get(p, 0, false, &n));
}

}  // namespace
}  // namespace quillory::test

namespace quillory::test {
namespace {

// The states a host cannot reach from outside (inside init, inside destroy, after a failed
// init) are checked by the same rule table; exercised here directly.
TEST(InstanceState, RuleTableForStatesOnlyReachableFromInside) {
  using plugin::Lifecycle;
  using plugin::Need;
  struct Case {
    Lifecycle lifecycle;
    Need need;
    const char* message;  // null: allowed
  };
  const Case cases[] = {
      {Lifecycle::Initializing, Need::Extension, nullptr},
      {Lifecycle::Initializing, Need::Main,
       "Host tried to call plugin function during initialization"},
      {Lifecycle::Initializing, Need::Audio,
       "Host tried to call plugin function during initialization"},
      {Lifecycle::Destroying, Need::Main, "Plugin is being destroyed"},
      {Lifecycle::Destroying, Need::Destroy, "Plugin is being destroyed"},
      {Lifecycle::InitFailed, Need::Main, "Plugin initialization has already failed"},
      {Lifecycle::InitFailed, Need::Init, "Plugin initialization has already failed"},
      {Lifecycle::InitFailed, Need::Destroy, nullptr},
      {Lifecycle::Created, Need::Extension, "Plugin was not properly initialized before use"},
      {Lifecycle::Initialized, Need::Extension, nullptr},
  };
  Host host;
  // Only clap and host are set. Each case writes lifecycle directly and asks state_problem, so no
  // real call has to reach these states.
  plugin::QuilloryPlugin self{.clap = {}, .host = host.clap()};
  for (const Case& c : cases) {
    self.lifecycle = c.lifecycle;
    // A null result means the call is allowed in that state; otherwise the result is the message
    // that would be logged.
    const char* problem = plugin::state_problem(self, c.need);
    if (c.message == nullptr) {
      EXPECT_EQ(problem, nullptr);
    } else {
      EXPECT_STREQ(problem, c.message);
    }
  }
}

}  // namespace
}  // namespace quillory::test
