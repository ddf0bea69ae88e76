// The core's command list and live readout, and the processor between the core and the engine:
// MIDI, settings refresh, host tempo, table hand-over and retirement, commands at the end of a
// block.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "core/core.hpp"
#include "core/processor.hpp"
#include "testsupport/heap_counter.hpp"

namespace quillory::core {
namespace {

// Drives a Processor built over a shared Core at 48 kHz and checks the engine state it leaves
// behind. Values written to core->params are picked up by begin and by render, and commands queued
// on the core are applied when a block ends, so tests run a block between writing and checking.
// held and releasing count a key's active voices by their held flag: a released voice stays active
// until its envelope ends. Table tests install through core->tables and watch the old table with a
// weak_ptr to see which thread finally releases it.
struct Fixture {
  std::shared_ptr<Core> core = Core::create();
  Processor processor{core, 48000.0f};
  // The default block length of 256 matches this buffer's size, so a default block fills it
  // exactly.
  std::vector<float> buffer = std::vector<float>(256);

  const synth::Engine& engine() const { return processor.engine(); }
  // One full cycle with no host tempo and no song position: begin refreshes settings, render fills
  // n samples, and end applies commands queued on the core.
  void block(std::size_t n = 256) {
    processor.begin(false, false, 0.0f, 0.0);
    processor.render(buffer.data(), n);
    processor.end();
  }
  int held(std::uint8_t key) const {
    int count = 0;
    for (const auto& v : engine().voices) count += v.active() && v.held && v.note == key;
    return count;
  }
  int releasing(std::uint8_t key) const {
    int count = 0;
    for (const auto& v : engine().voices) count += v.active() && !v.held && v.note == key;
    return count;
  }
};

// Builds a record with 256-sample frames, one row and one layer (name, data, frame size, rows,
// layers), each frame a ramp i/128 - 1: sample 0 is -1 and sample 255 is 0.9921875. frames sets
// how many copies, so the data holds 256 * frames samples.
TableData saw_table(std::string name, std::size_t frames = 2) {
  TableData data{std::move(name), {}, 256, 1, 1};
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t i = 0; i < 256; ++i)
      data.data.push_back(static_cast<float>(i) / 128.0f - 1.0f);
  }
  return data;
}

TEST(ProcessorMidi, NoteOnWithVelocityZeroReleases) {
  Fixture f;
  f.processor.midi(0x93, 60, 100);  // any channel
  EXPECT_EQ(f.held(60), 1);
  // Velocity is scaled from the 0..127 MIDI range, so 100 gives 100/127.
  EXPECT_FLOAT_EQ(f.engine().voices[0].velocity, 100.0f / 127.0f);
  // A note-on with velocity 0, here on channel 16, acts as a note-off: the voice stays active but
  // is no longer held.
  f.processor.midi(0x9F, 60, 0);
  EXPECT_EQ(f.held(60), 0);
  EXPECT_EQ(f.releasing(60), 1);
  f.processor.midi(0x90, 62, 1);
  f.processor.midi(0x85, 62, 99);  // note off, release velocity ignored
  EXPECT_EQ(f.releasing(62), 1);
}

TEST(ProcessorMidi, ControllersPitchBendAndPressure) {
  struct Step {
    std::uint8_t status, d1, d2;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    float wheel, cc_a, bend, pressure;
  };
  // CC 1 = 64 sets the msb and CC 33 = 32 the lsb: 64 * 128 + 32 = 8224, over the 14-bit maximum
  // 16383, about 0.502.
  const float lsb_after_msb = (64.0f * 128.0f + 32.0f) / 16383.0f;
  // A 7-bit wheel alone reads value/127. Pitch bend is (msb * 128 + lsb) / 8192 - 1, times 2, so
  // msb 0x40 gives 0 and 0/0 gives -2. Status 0x40 has its top bit clear, so it is a data byte and
  // is dropped.
  const Case cases[] = {
      {"CC 1 then CC 33: 14-bit wheel", {{0xB0, 1, 64}, {0xB0, 33, 32}}, lsb_after_msb, 0, 0, 0},
      {"CC 33 alone uses msb 0", {{0xB0, 33, 127}}, 127.0f / 16383.0f, 0, 0, 0},
      {"CC A follows controller 16", {{0xB0, 16, 127}}, 0, 1, 0, 0},
      {"CC 121 changes nothing", {{0xB0, 1, 64}, {0xB0, 121, 0}}, 64.0f / 127.0f, 0, 0, 0},
      {"pitch bend centre", {{0xE0, 0x00, 0x40}}, 0, 0, 0.0f, 0},
      {"pitch bend top", {{0xE0, 0x7F, 0x7F}}, 0, 0, (16383.0f / 8192.0f - 1.0f) * 2.0f, 0},
      {"pitch bend bottom", {{0xE0, 0x00, 0x00}}, 0, 0, -2.0f, 0},
      {"channel pressure", {{0xD4, 127, 0}}, 0, 0, 0, 1.0f},
      {"poly pressure", {{0xA0, 60, 64}}, 0, 0, 0, 64.0f / 127.0f},
      {"program change ignored", {{0xC0, 5, 0}}, 0, 0, 0, 0},
      {"data byte as status ignored", {{0x40, 1, 1}}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh fixture per case, so no controller value carries over between cases.
    Fixture f;
    for (const Step& s : c.steps) f.processor.midi(s.status, s.d1, s.d2);
    EXPECT_FLOAT_EQ(f.engine().wheel, c.wheel);
    EXPECT_FLOAT_EQ(f.engine().cc_values[0], c.cc_a);
    EXPECT_FLOAT_EQ(f.engine().pitch_bend, c.bend);
    EXPECT_FLOAT_EQ(f.engine().pressure, c.pressure);
  }
  // The top bend stays just under +2 (16383/8192 - 1 = 0.99988, times 2 = 1.99976), because the
  // centre 8192 leaves one step fewer above than below.
  EXPECT_LT((16383.0f / 8192.0f - 1.0f) * 2.0f, 2.0f);
}

TEST(ProcessorMidi, ModWheelAlsoFeedsACcSlotSetToControllerOne) {
  Fixture f;
  f.core->params.set(113, 1.0f);  // CC A Number
  f.block();                      // settings refresh
  // With the CC A number set to 1, the mod wheel fills both wheel and cc slot 0, while slot 1
  // keeps its default and stays 0.
  f.processor.midi(0xB0, 1, 127);
  EXPECT_FLOAT_EQ(f.engine().wheel, 1.0f);
  EXPECT_FLOAT_EQ(f.engine().cc_values[0], 1.0f);
  EXPECT_FLOAT_EQ(f.engine().cc_values[1], 0.0f);
}

TEST(ProcessorMidi, AllNotesOffAndAllSoundOffRelease) {
  // Controllers 120 and 123 are MIDI all-notes-off and all-sound-off. Each is tried on a fresh
  // fixture holding two notes.
  for (std::uint8_t controller : {120, 123}) {
    Fixture f;
    f.processor.note_on(60, 1.0f);
    f.processor.note_on(64, 1.0f);
    f.processor.midi(0xB0, controller, 0);
    EXPECT_EQ(f.releasing(60) + f.releasing(64), 2) << int(controller) << ": a release, not a cut";
  }
}

TEST(Processor, SettingsFollowTheParameterEpoch) {
  Fixture f;
  f.core->params.set(15, 440.0f);  // Filter Cutoff
  f.core->params.set(0, 0.75f);    // Position X
  // Writing a parameter alone does not reach the engine. begin reads the new epoch and refreshes
  // both settings and the position target.
  EXPECT_NE(f.engine().settings.filter.cutoff, 440.0f);
  f.processor.begin(false, false, 0.0f, 0.0);
  EXPECT_EQ(f.engine().settings.filter.cutoff, 440.0f);
  EXPECT_EQ(f.engine().position_target[0], 0.75f);

  // A change between two renders of one block applies from the second render on.
  f.core->params.set(15, 880.0f);
  f.processor.render(f.buffer.data(), 16);
  EXPECT_EQ(f.engine().settings.filter.cutoff, 880.0f);
}

TEST(Processor, PositionOnlyChangesStillLetLaterSettingsThrough) {
  Fixture f;
  f.block();
  // Three blocks that change only a position row. A settings row written afterwards must still be
  // applied, so taking the short path for position-only changes must not consume the next settings
  // change.
  for (int i = 1; i <= 3; ++i) {
    f.core->params.set(0, 0.1f * i);  // position only: no rebuild needed
    f.block();
    EXPECT_FLOAT_EQ(f.engine().position_target[0], 0.1f * i);
  }
  f.core->params.set(16, 0.9f);  // Filter Resonance
  f.core->params.set(2, 0.5f);
  f.block();
  EXPECT_EQ(f.engine().settings.filter.resonance, 0.9f);
  EXPECT_EQ(f.engine().position_target[2], 0.5f);
  f.core->params.set(116 - 3, 64.0f);  // CC A Number, the first row after the modulation block
  f.core->params.set(115, 2.0f);       // the last row
  f.block();
  // CC number rows land in settings.cc as integers: 64.0 becomes 64, and row 115 fills the third
  // slot.
  EXPECT_EQ(f.engine().settings.cc[0], 64);
  EXPECT_EQ(f.engine().settings.cc[2], 2);
}

TEST(Processor, HostTempoAndPosition) {
  Fixture f;
  // Each flag gates its value, so a false flag clears the engine's optional instead of keeping the
  // last tempo or position.
  f.processor.begin(true, true, 140.0f, 8.5);
  EXPECT_EQ(f.engine().host_tempo, 140.0f);
  EXPECT_EQ(f.engine().song_position, 8.5);
  f.processor.begin(true, false, 90.0f, 3.0);
  EXPECT_EQ(f.engine().host_tempo, 90.0f);
  EXPECT_EQ(f.engine().song_position, std::nullopt);
  f.processor.begin(false, false, 0.0f, 0.0);
  EXPECT_EQ(f.engine().host_tempo, std::nullopt);
}

TEST(Processor, SampleRateIsAtLeastOne) {
  auto core = Core::create();
  // Zero, negative, NaN and infinite rates all fall back to 1, while a large finite rate passes
  // through unchanged.
  for (float rate : {0.0f, -5.0f, NAN, INFINITY}) {
    Processor processor(core, rate);
    EXPECT_EQ(processor.engine().sample_rate, 1.0f) << rate;
  }
  EXPECT_EQ(Processor(core, 768000.0f).engine().sample_rate, 768000.0f);
}

TEST(CoreCommands, AppliedInOrderAtTheEndOfTheNextBlock) {
  Fixture f;
  // Commands only queue here. The processor applies them in order when a block ends, so it stays
  // inactive until then.
  f.core->command(Command::note_on(60, 1.0f));
  f.core->command(Command::note_on(64, 0.5f));
  f.core->command(Command::note_off(60));
  EXPECT_FALSE(f.processor.is_active()) << "nothing before the block ends";
  f.block();
  EXPECT_EQ(f.releasing(60), 1);
  EXPECT_EQ(f.held(64), 1);
  // all_off releases rather than cuts: note 64 moves from held to releasing.
  f.core->command(Command::all_off());
  f.block();
  EXPECT_EQ(f.held(64), 0);
  EXPECT_EQ(f.releasing(64), 1);
}

TEST(CoreCommands, WaitWhileNoBlockRuns) {
  auto core = Core::create();
  // A command queued before any processor exists still waits in the core and is taken by the first
  // block.
  core->command(Command::note_on(60, 1.0f));  // before the instance is even active
  Processor processor(core, 48000.0f);
  std::vector<float> out(64);
  processor.begin(false, false, 0, 0);
  processor.render(out.data(), out.size());
  processor.end();
  EXPECT_TRUE(processor.is_active());
}

TEST(CoreLive, EmptyUntilABlockRunsAndClearedWhenSilent) {
  Fixture f;
  LiveSnapshot live = f.core->live.read();
  EXPECT_EQ(live.position, std::nullopt);
  EXPECT_EQ(live.env, 0.0f);
  EXPECT_EQ(live.cc, (std::array<float, 3>{}));

  f.core->params.set(1, 0.5f);  // Position Y
  f.processor.note_on(60, 1.0f);
  f.processor.midi(0xB0, 1, 127);
  // Ten 256-sample blocks give the envelope time to rise and the smoothed wheel time to approach
  // 1.
  for (int i = 0; i < 10; ++i) f.block();
  live = f.core->live.read();
  ASSERT_TRUE(live.position.has_value());
  EXPECT_NEAR((*live.position)[1], 0.5f, 1e-3f);
  EXPECT_GT(live.env, 0.0f);
  EXPECT_NEAR(live.wheel, 1.0f, 1e-2f);  // smoothed towards the controller value

  f.processor.note_off(60);
  // Blocks run until the voice has finished releasing, capped at 200. One more block then
  // publishes the silent state, which clears the position.
  for (int i = 0; i < 200 && f.processor.is_active(); ++i) f.block();
  f.block();
  EXPECT_EQ(f.core->live.read().position, std::nullopt);
}

TEST(ProcessorTables, HandOverWhileSoundingCrossfadesThenRetires) {
  Fixture f;
  // The weak_ptr watches the built-in table without keeping it alive, so expired shows when its
  // last owner lets go.
  std::weak_ptr<const synth::Table> built_in = f.engine().table;
  f.processor.note_on(60, 1.0f);
  f.block();
  ASSERT_TRUE(f.core->tables.install(saw_table("first")));
  // Because a voice is sounding, begin switches to the new table and keeps the old one as
  // fading_table for the crossfade.
  f.processor.begin(false, false, 0, 0);
  EXPECT_EQ(f.engine().table, f.core->tables.current());
  EXPECT_EQ(f.engine().fading_table.get(), built_in.lock().get()) << "voices fade from the old";
  for (int i = 0; i < 10; ++i) f.block();  // 10 ms crossfade ends: parked, then retired
  EXPECT_EQ(f.engine().fading_table, nullptr);
  EXPECT_EQ(f.engine().retired_table, nullptr) << "moved to the store's retired list";
  EXPECT_FALSE(built_in.expired()) << "released on the main thread, not here";
  ASSERT_TRUE(f.core->tables.install(saw_table("second")));  // main thread empties the list
  EXPECT_TRUE(built_in.expired());
}

TEST(ProcessorTables, OnlyTheNewestOfTwoHandOversIsInstalled) {
  Fixture f;
  // Two installs before any block: the second replaces the pending first, which nothing else
  // owned, so it is freed at once on the main thread.
  ASSERT_TRUE(f.core->tables.install(saw_table("a")));
  std::weak_ptr<const synth::Table> first = f.core->tables.current();
  ASSERT_TRUE(f.core->tables.install(saw_table("b", 3)));
  EXPECT_TRUE(first.expired()) << "the audio thread never saw it";
  f.block();
  EXPECT_EQ(f.engine().table, f.core->tables.current());
  // A frame count of 3 identifies table "b", the newest install.
  EXPECT_EQ(f.engine().table->frame_count(), 3u);
}

// The main thread holds the retired list (as it does inside every hand-over) while the audio side
// swaps tables: the old table must wait in the processor, not be freed on the audio thread, and
// reach the main thread once the list is free again.
TEST(ProcessorTables, BusyRetiredListNeverFreesOnTheAudioThread) {
  // Without a voice the old table is dropped at once. With a voice it first crossfades, so both
  // paths must keep the table off the audio thread's free list.
  for (const bool sounding : {false, true}) {
    SCOPED_TRACE(sounding ? "crossfade from the old table" : "immediate switch");
    Fixture f;
    std::weak_ptr<const synth::Table> old = f.engine().table;
    if (sounding) {
      f.processor.note_on(60, 1.0f);
      f.block();
    }
    ASSERT_TRUE(f.core->tables.install(saw_table("next")));
    // Written by the audio thread and read only after join, which orders the two accesses.
    testsupport::HeapCalls calls;
    {
      // While busy lives, the main side holds the retired list, so the audio blocks cannot pass
      // the old table on.
      auto busy = f.core->tables.hold_retired_list();
      std::thread audio([&] {
        testsupport::HeapCounter counter;
        for (int i = 0; i < 20; ++i) f.block();  // well past the 10 ms crossfade
        // The counter records heap calls made during the 20 blocks, and both counts must be zero.
        calls = counter.calls();
      });
      audio.join();
    }
    EXPECT_EQ(calls.frees, 0);
    EXPECT_EQ(calls.allocations, 0);
    EXPECT_EQ(f.engine().table, f.core->tables.current());
    EXPECT_FALSE(old.expired()) << "kept by the audio side while the list is busy";
    f.block();  // the list is free: the kept table moves onto it
    ASSERT_TRUE(f.core->tables.install(saw_table("third")));
    EXPECT_TRUE(old.expired()) << "released by the main thread's next hand-over";
  }
}

}  // namespace
}  // namespace quillory::core
