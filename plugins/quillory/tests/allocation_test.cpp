// The audio thread never allocates or frees in steady operation: every operator new and delete
// of this test program (testsupport's counting ones) is counted while process runs, across
// notes, parameter events, MIDI and table hand-overs made by the main thread between blocks.

#include "core/table_data.hpp"
#include "fixture.hpp"
#include "testsupport/heap_counter.hpp"

namespace quillory::test {
namespace {

using host::midi_event;
using host::note_event;
using host::param_event;

using testsupport::HeapCounter;

// Runs one block with heap calls counted; gives how many there were.
long counted_block(Running& r, std::uint32_t frames) {
  long calls = 0;
  {
    const HeapCounter counter;
    const clap_process_t& process = r.block.prepare(frames, r.in, r.out);
    r.plugin->process(r.plugin, &process);
    calls = counter.calls().allocations + counter.calls().frees;
  }
  r.in.clear();
  r.out.clear();
  return calls;
}

TEST(Allocation, CounterSeesThePluginsAllocations) {
  for (bool in_process : {true, false}) {
    Module module = open_module();  // loaded before counting starts
    const plugin::Factory local = plugin::Factory::create();
    const clap_plugin_factory_t* factory = in_process ? &local.clap : module.plugin_factory();
    Host host;
    const HeapCounter counter;
    const clap_plugin_t* p = factory->create_plugin(factory, host.clap(), plugin::kPluginId);
    p->init(p);
    p->destroy(p);
    EXPECT_GT(counter.calls().allocations, 0) << "the counter must see the instance being built";
    EXPECT_GT(counter.calls().frees, 0) << "and it being released";
  }
}

TEST(Allocation, NoneAcrossManyProcessCalls) {
  Running r(512, 48000.0, /*in_process=*/true);
  r.in.reserve(64);
  r.out.reserve(256);
  core::Core& core = *r.self().shared->core;
  core::TableData base = core.tables.table_data();

  long calls = 0;
  for (int block = 0; block < 400; ++block) {
    const std::uint32_t frames = 1 + static_cast<std::uint32_t>(block * 37 % 512);
    const auto key = static_cast<std::int16_t>(36 + block % 48);
    r.in.push(note_event(CLAP_EVENT_NOTE_ON, 0, key, 0.9).header);
    r.in.push(param_event(frames / 2, 201, 200.0 + block * 10).header);
    r.in.push(param_event(frames / 2, 1, (block % 10) / 10.0).header);
    r.in.push(midi_event(frames / 3, 0xB0, 1, static_cast<std::uint8_t>(block % 128)).header);
    r.in.push(midi_event(frames / 3, 0xE0, 0, static_cast<std::uint8_t>(block % 128)).header);
    r.in.push(
        note_event(CLAP_EVENT_NOTE_OFF, frames - 1, static_cast<std::int16_t>(key - 12), 0).header);
    if (block % 25 == 0) {  // main thread, between blocks: a new table, an editor edit, a command
      base.name = "table " + std::to_string(block);
      ASSERT_TRUE(core.tables.install(base));
      core.params.set_from_editor(16, static_cast<float>(block % 7) / 7.0f);
      core.command(core::Command::note_on(72, 1.0f));
    }
    calls += counted_block(r, frames);
  }
  EXPECT_EQ(calls, 0);
}

TEST(Allocation, NoneThroughTheLoadedModuleEither) {
  // The same through dlopen: the module's operator new resolves to this program's.
  Running r(256);
  r.in.reserve(8);
  long calls = 0;
  for (int block = 0; block < 200; ++block) {
    r.in.push(
        note_event(CLAP_EVENT_NOTE_ON, 10, static_cast<std::int16_t>(48 + block % 24), 1).header);
    r.in.push(param_event(20, 15, block % 3).header);
    calls += counted_block(r, 256);
  }
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace quillory::test
