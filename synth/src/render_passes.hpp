#pragma once
// The passes Engine::render_block runs over one block, each doing one thing for the whole block:
//   phases  the oscillator phase of every planned voice side by side (render_phases.hpp);
//   reads   the table values of every planned voice in turn, specialised for a still position, a
//           position moving inside one grid cell and the general case (render_reads.hpp);
//   filter  the filters of every planned voice side by side (render_filter.hpp);
//   mix     gains, the table crossfade, voices added into the output, and the output's final
//           clean-up (render_mix.hpp).
// This header holds what the passes share; each pass is a header of its own that only
// engine_render.cpp includes, so that the whole block is one translation unit and the passes
// inline into the renderer as one long file would.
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

// What the reads pass needs to know of each lane besides its phases.
struct LaneReads {
  std::size_t lanes = 0;
  const std::array<const VoicePlan*, kVoiceCount>* plans = nullptr;
  const std::array<std::size_t, kVoiceCount>* slots = nullptr;  // each lane's voice
  // The engine's still blends: entry 2 x voice + table (0 current, 1 fading), with its samples
  // at the same index times blend_stride in blend_data, valid for table_epoch.
  StillBlend* blends = nullptr;
  float* blend_data = nullptr;
  std::size_t blend_stride = 0;
  std::uint64_t table_epoch = 0;
  // The crossfade weight of the new table per sample, or null when the fading table is not heard
  // in this block.
  const Block* fade = nullptr;
};

using FilterSet = std::array<FilterCoefficients, kVoiceCount>;
using FilterStates = std::array<std::array<float, 2>, kVoiceCount>;

}  // namespace quillory::synth::passes
