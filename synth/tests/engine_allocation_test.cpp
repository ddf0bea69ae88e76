// render must never touch the heap: testsupport's counting allocation functions (they forward to
// malloc/free, which the sanitizers still watch) count while the engine renders.
#include <gtest/gtest.h>

#include "engine_test_util.hpp"
#include "synth/engine.hpp"
#include "testsupport/heap_counter.hpp"

namespace quillory::synth {
namespace {

TEST(EngineAllocation, RenderAndInputsNeverAllocate) {
  const TableHandle first = testing::harmonic_table(64, 4, 2, 2);
  const TableHandle second = testing::harmonic_table(64, 3);
  Engine e(48000.0f);
  e.table = first;
  e.settings.filter = {FilterType::LowPass, 900.0f, 0.5f};
  e.settings.mod.lfo[0] = {.x = 0.5f, .y = 0.3f, .pitch = 0.2f};
  e.settings.lfos[1] = {.shape = LfoShape::Random, .sync = 1.0f};
  std::vector<float> out(1000);
  TableHandle given_back;

  testsupport::HeapCounter counter;
  for (std::uint8_t k = 40; k < 50; ++k) e.note_on(k, 0.8f);  // steals too
  e.set_host_tempo(128.0f, 3.0);
  e.set_cc(16, 0.4f);
  e.set_pitch_bend(0.3f);
  for (int i = 0; i < 20; ++i) {
    e.set_position(0.05f * static_cast<float>(i), 0.5f, 0.1f);
    if (i == 5) given_back = e.set_table(second);
    if (i == 12) given_back = e.set_table(first);
    e.render(out.data(), out.size());
    (void)e.mod_values();
  }
  e.all_off();
  e.render(out.data(), out.size());
  e.reset_voices();
  const testsupport::HeapCalls during = counter.calls();

  EXPECT_EQ(during.allocations, 0);
  { const TableHandle copy = std::make_shared<const Table>(*first); }
  EXPECT_GT(counter.calls().allocations, 0);  // the counter does see allocations
  EXPECT_NE(e.retired_table, nullptr);           // a crossfade finished and parked its table
}

}  // namespace
}  // namespace quillory::synth
