// Engine::render: the block loop, and each block as its passes (render_passes.hpp).
//
// Per block, every sounding voice is planned first (envelopes, modulation, readers, gains); a
// voice whose envelopes sustain reuses its last plan while nothing it depends on has changed.
// The samples then go through the passes: the phases of all voices side by side, the table reads
// of each voice (with the crossfade, and with the gain straight into the output when there is no
// filter), the filters of all voices side by side, and the mix of the filtered voices into the
// output.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "render_filter.hpp"
#include "render_mix.hpp"
#include "render_passes.hpp"
#include "render_phases.hpp"
#include "render_reads.hpp"
#include "synth/engine.hpp"

namespace quillory::synth {

void Engine::render(float* out, std::size_t n) {
  std::fill_n(out, n, 0.0f);
  // render never changes `table`, so a plain pointer keeps the current table for the call.
  const Table* current = table.get();
  // Settings stay as they are for the whole call. Compared byte for byte: a difference only in
  // padding costs a fresh plan and routed set, never a stale one.
  if (std::memcmp(&settings_seen_, &settings, sizeof(Settings)) != 0) {
    std::memcpy(&settings_seen_, &settings, sizeof(Settings));
    routed_ = routed_sources(settings.mod);
    ++plan_epoch_;
  }
  const std::uint32_t routed = routed_;
  if (current != epoch_table_ || fading_table.get() != epoch_fading_) {
    epoch_table_ = current;
    epoch_fading_ = fading_table.get();
    ++table_epoch_;  // kept plans see the change through their shared inputs
  }
  for (std::size_t start = 0; start < n; start += kBlockSize) {
    const std::size_t m = std::min(kBlockSize, n - start);
    // LFO outputs nobody routes are needed only for mod_values after the last block.
    const float dt = begin_block(m, start + m == n);
    if (!current) {  // no table: envelopes keep time, nothing sounds, no crossfade
      for (Voice& v : voices)
        if (v.active()) step_envelopes(v, dt);
      continue;
    }
    render_block(out + start, m, dt, *current, routed);
    advance_crossfade(m);
  }
  passes::flush_block(out, n);
}

namespace {
// Byte-for-byte equality of two records without padding, a word at a time.
template <class T>
bool same_bytes(const T& a, const T& b) {
  static_assert(sizeof(T) % sizeof(std::uint64_t) == 0);
  using Words = std::array<std::uint64_t, sizeof(T) / sizeof(std::uint64_t)>;
  const auto x = std::bit_cast<Words>(a), y = std::bit_cast<Words>(b);
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < x.size(); ++i) differ |= x[i] ^ y[i];
  return differ == 0;
}
using Bits3 = std::array<std::uint32_t, 3>;
}  // namespace

[[gnu::always_inline]] inline Engine::SharedInputs Engine::shared_inputs(
    const Table& current, std::uint32_t routed) const {
  static_assert(sizeof(SharedInputs) == 2 * sizeof(const Table*) + 12 * sizeof(float));
  SharedInputs in;
  in.current = &current;
  in.fading = fading_table.get();
  std::size_t k = 0;
  in.values[k++] = pitch_bend;
  in.values[k++] = sample_rate;
  // Sources nobody routes stay 0: their values do not reach any plan.
  const auto routed_value = [&](ModSource s, float v) {
    in.values[k++] = routed >> source_index(s) & 1u ? v : 0.0f;
  };
  routed_value(ModSource::Lfo1, lfo_out[0]);
  routed_value(ModSource::Lfo2, lfo_out[1]);
  routed_value(ModSource::Lfo3, lfo_out[2]);
  for (ModSource s : {ModSource::ModWheel, ModSource::Pressure, ModSource::CcA, ModSource::CcB,
                      ModSource::CcC})
    routed_value(s, smoothed[smoothed_slot(s)]);
  return in;
}

const VoicePlan& Engine::plan_lane(std::size_t slot, const Table& current, float dt,
                                   std::uint32_t routed) {
  Voice& v = voices[slot];
  KeptPlan& kept = kept_[slot];
  VoicePlan& p = kept.plan;
  // Sustaining, the envelopes only set their levels to the sustain levels again, so with the
  // same shared inputs and the same note every value of the plan comes out as last time, but for
  // the position when the table position has moved; the start values come from the voice as
  // always.
  const bool same = kept.epoch == plan_epoch_ && v.env1.stage == EnvStage::Sustain &&
                    v.env2.stage == EnvStage::Sustain && !v.fresh && kept.freq == v.freq &&
                    kept.velocity == v.velocity && kept.note == v.note && kept.held == v.held;
  if (same) {
    if (std::bit_cast<Bits3>(kept.position) != std::bit_cast<Bits3>(position)) {
      kept.position = position;
      p.position_end = offset_position(position, kept.offset);
    }
    p.gain_start = v.last_gain;
    p.increment_start = v.last_increment;
    p.position_start = v.last_position;
    return p;
  }
  plan_voice(v, current, fading_table.get(), dt, routed, p, &kept.offset);
  kept.position = position;
  kept.epoch = plan_epoch_;
  kept.freq = v.freq;
  kept.velocity = v.velocity;
  kept.note = v.note;
  kept.held = v.held;
  return p;
}

void Engine::render_block(float* out, std::size_t m, float dt, const Table& current,
                          std::uint32_t routed) {
  using namespace passes;
  const Table* fading = fading_table.get();

  // Plan every voice that sounds at the start of the block, in voice order: one lane each.
  std::array<Voice*, kVoiceCount> lane_voice{};
  std::array<std::size_t, kVoiceCount> lane_slot{};
  std::array<const VoicePlan*, kVoiceCount> plan{};
  std::size_t lanes = 0;
  const SharedInputs shared = shared_inputs(current, routed);
  if (!same_bytes(shared, shared_seen_)) {
    shared_seen_ = shared;
    ++plan_epoch_;
  }
  for (std::size_t slot = 0; slot < kVoiceCount; ++slot)
    if (voices[slot].active()) {
      plan[lanes] = &plan_lane(slot, current, dt, routed);
      lane_slot[lanes] = slot;
      lane_voice[lanes++] = &voices[slot];
    }
  if (lanes == 0) return;

  if (ramp_length_ != m) {  // t = (i + 1) / m, the same for every block of this length
    fill_ramp(ramp_, m);
    ramp_length_ = m;
  }
  const Block& ramp = ramp_;

  // Phases.
  LaneValues phase{}, inc0{}, dinc{};
  for (std::size_t j = 0; j < lanes; ++j) {
    phase[j] = lane_voice[j]->phase;
    inc0[j] = plan[j]->increment_start;
    dinc[j] = plan[j]->increment_end - plan[j]->increment_start;
  }
  PhaseRows phases;
  run_phases(lanes, phase, inc0, dinc, ramp, m, phases);

  // Crossfade weight of the new table per sample, from the block's starting progress.
  Block fade_c;
  bool fading_heard = false;
  if (fading) {
    const float step = crossfade_step();
    for (std::size_t i = 0; i < m; ++i) {
      fade_c[i] = std::min(crossfade + static_cast<float>(i + 1) * step, 1.0f);
      fading_heard |= fade_c[i] < 1.0f;
    }
  }

  // Reads, voice by voice: with the gain straight into the output when there is no filter (voices
  // still add in voice order), else into the voice's lane for the filter.
  const FilterType type = settings.filter.type;
  const bool filtered = type != FilterType::Off;
  LaneBlock voice_out;
  if (filtered)  // lanes without a voice run through the filter too: keep them silent
    for (std::size_t i = 0; i < m; ++i)
      std::fill(voice_out[i].begin() + lanes, voice_out[i].end(), 0.0f);
  LaneReads reads;
  reads.lanes = lanes;
  reads.plans = &plan;
  reads.slots = &lane_slot;
  reads.blends = blends_.data();
  reads.blend_data = blend_data_.get();
  reads.blend_stride = kBlendStride;
  reads.table_epoch = table_epoch_;
  reads.fade = fading_heard ? &fade_c : nullptr;
  read_lanes(reads, phases, ramp, m, out, filtered ? &voice_out : nullptr);

  // Filter and mix.
  if (filtered) {
    FilterSet coefficients{};
    FilterStates state{};
    for (std::size_t j = 0; j < lanes; ++j) {
      coefficients[j] = plan[j]->filter;
      state[j] = lane_voice[j]->filter_state;
    }
    filter_lanes(type, voice_out, coefficients, state, m);
    for (std::size_t j = 0; j < lanes; ++j) lane_voice[j]->filter_state = state[j];
    add_lanes(out, voice_out, lanes, m);
  }

  for (std::size_t j = 0; j < lanes; ++j) {
    lane_voice[j]->phase = phase[j];
    finish_voice(*lane_voice[j], *plan[j]);
  }
}

}  // namespace quillory::synth
