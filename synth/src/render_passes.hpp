#pragma once
// The passes Engine::render_block runs over one block, each doing one thing for the whole block:
//   phases  the oscillator phase of every planned voice side by side (render_phases.cpp);
//   reads   the table values of one voice, specialised for a still position, a position moving
//           inside one grid cell and the general case (render_reads.cpp);
//   filter  the filters of every planned voice side by side (render_filter.cpp);
//   mix     gains, the table crossfade, voices added into the output, and the output's final
//           clean-up (render_mix.cpp).
// Each pass keeps the single-precision operations of a per-sample rendering in the same order,
// so they change where the work happens, not the result, with two exceptions in the reads: a sum
// of corners starts from the first corner instead of from +0 (which can only change the sign of
// an exact zero), and a position that stays still reads its corners blended into one level
// (StillBlend), which rounds differently by a few units in the last place.
//
// On processors with AVX2 the passes run eight lanes wide (lanes::kEightLanes); the four-lane
// passes stay for the others, and for tests with QUILLORY_NO_AVX2 set.
#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/engine.hpp"

namespace quillory::synth::passes {

using Block = std::array<float, kBlockSize>;
// One value per voice lane.
using LaneValues = std::array<float, kVoiceCount>;
// Lane-minor storage: entry [i][lane] holds sample i of one planned voice, so that passes over
// all voices run across a contiguous row.
using LaneBlock = std::array<LaneValues, kBlockSize>;
// One row of samples per lane.
using PhaseRows = std::array<Block, kVoiceCount>;
static_assert(sizeof(PhaseRows) == kVoiceCount * kBlockSize * sizeof(float));  // rows back to back

// t = (i + 1) / m for every sample of a block of m.
void fill_ramp(Block& t, std::size_t m);

// --- phases

// The phase of each of the first `lanes` lanes before each sample's increment, into that lane's
// row of `out`, advancing the lanes' phases: phase = phase + inc0 + dinc x t, wrapped once per
// sample. Rows are 0 past m up to the next multiple of eight, where the reads may look.
void run_phases(std::size_t lanes, LaneValues& phase, const LaneValues& inc0,
                const LaneValues& dinc, const Block& ramp, std::size_t m, PhaseRows& out);

// --- reads

// A voice's gain ramp over the block, for reads that go straight into the output:
// out[i] += (g0 + dg x ramp[i]) x value.
struct Gain {
  float* out;
  float g0, dg;
  const Block& ramp;
};

// The per-sample corner weights of a position moving inside one grid cell during a block. They
// depend only on the table's shape and the position's path, so voices on the same path share
// them.
struct MovingWeights {
  const Table* table = nullptr;
  Position start{}, end{};
  bool one_cell = false;  // false: the path crosses a cell boundary, weights go sample by sample
  std::array<std::size_t, 8> frames{};
  std::array<Block, 8> w;
  std::size_t count = 0;

  bool same_path(const Table& t, const Position& s, const Position& e) const {
    return table == &t && start == s && end == e;
  }
};

// A voice's blend for one table, with the engine's table epoch.
struct BlendSlot {
  StillBlend& blend;
  float* data;
  std::uint64_t epoch;
};

// One voice's table values for the block from one table, at the phases of its row: into acc, or
// with `gain` straight into the output (acc is then scratch). `memo` holds the moving weights
// last worked out for this table; they are reused when the voice follows the same path.
void read_table(const Reader& r, const VoicePlan& plan, const Block& ramp, const Block& phase,
                std::size_t m, MovingWeights& memo, const BlendSlot& blend, Block& acc,
                const Gain* gain = nullptr);

// --- filter

using FilterSet = std::array<FilterCoefficients, kVoiceCount>;
using FilterStates = std::array<std::array<float, 2>, kVoiceCount>;

// The filter of every lane over one block; x holds the input and receives the output. Lanes
// without a voice must hold silence. With FilterType::Off nothing changes. Each state is flushed
// of non-finite and tiny values after the block.
void filter_lanes(FilterType type, LaneBlock& x, const FilterSet& c, FilterStates& state,
                  std::size_t m);

// --- mix

// out[i] += (g0 + dg x ramp[i]) x v[i]: one voice's samples through its gain ramp into the
// output.
void add_gained(float* out, const Block& v, const Block& ramp, float g0, float dg, std::size_t m);
// v[i] = w[i] + c[i] x (v[i] - w[i]) where c[i] < 1: the fading table's values w blended into
// the current table's v by the crossfade weight c of the new table.
void crossfade(Block& v, const Block& w, const Block& c, std::size_t m);
// x[i][0] + x[i][1] + ... + x[i][lanes - 1] added to out[i]: voices add into the output in voice
// order, as they would one after another.
void add_lanes(float* out, const LaneBlock& x, std::size_t lanes, std::size_t m);
// flush_tiny over the output: a sample is kept when its magnitude lies in 1e-20 .. the largest
// float, else it becomes 0.
void flush_block(float* out, std::size_t n);

}  // namespace quillory::synth::passes
