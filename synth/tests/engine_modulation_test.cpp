// LFOs, tempo sync, controller smoothing, voice modulation and the live source values.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_test_util.hpp"
#include "synth/engine.hpp"
#include "synth/lfo.hpp"

namespace quillory::synth {
namespace {

using testing::constant_table;
using testing::render;

// One block's dt at 48 kHz.
constexpr float kDt = 32.0f / 48000.0f;

// The Random case expects exactly the held value 0.125 at phase 0.3, so that shape plays what it
// is given and not the phase. The Saw cases fit a ramp of -1 + 2·phase: at phase 0.75 that is -1 +
// 1.5 = 0.5.
TEST(EngineModulation, LfoShapesAtKeyPhases) {
  const struct {
    LfoShape shape;
    float phase, value;
  } cases[] = {
      {LfoShape::Sine, 0.0f, 0.0f},      {LfoShape::Sine, 0.25f, 1.0f},
      {LfoShape::Sine, 0.75f, -1.0f},    {LfoShape::Triangle, 0.0f, -1.0f},
      {LfoShape::Triangle, 0.25f, 0.0f}, {LfoShape::Triangle, 0.5f, 1.0f},
      {LfoShape::Triangle, 0.75f, 0.0f}, {LfoShape::Saw, 0.0f, -1.0f},
      {LfoShape::Saw, 0.75f, 0.5f},      {LfoShape::Square, 0.0f, 1.0f},
      {LfoShape::Square, 0.49f, 1.0f},   {LfoShape::Square, 0.5f, -1.0f},
      {LfoShape::Random, 0.3f, 0.125f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(lfo_value(c.shape, c.phase, 0.125f), c.value, 1e-6f)
        << static_cast<int>(c.shape) << " at " << c.phase;
}

// A rate of 0 keeps the phase where the test puts it, so each update reads the square at a chosen
// point. Phase 0.2 lies in the high first half and 0.7 in the low second half, and unipolar maps
// these to 1 and 0.
TEST(EngineModulation, UnipolarSquareIsOneThenZero) {
  Engine e(48000.0f);
  e.settings.lfos[0] = {.rate = 0.0f, .shape = LfoShape::Square, .unipolar = true};
  e.lfo_phase[0] = 0.2f;
  e.update_controllers_and_lfos(kDt);
  EXPECT_EQ(e.lfo_out[0], 1.0f);
  e.lfo_phase[0] = 0.7f;
  e.update_controllers_and_lfos(kDt);
  EXPECT_EQ(e.lfo_out[0], 0.0f);
}

// 24000 samples at 48 kHz is 0.5 s, half a cycle at 1 Hz. The expected phases therefore imply
// starts of 0, 0.33 and 0.66: 0.66 + 0.5 = 1.16 wraps to 0.16.
TEST(EngineModulation, FreeLfosStartAThirdApartAndRunAtTheirRate) {
  Engine e(48000.0f);
  e.settings.lfos = {Lfo{.rate = 1.0f}, Lfo{.rate = 1.0f}, Lfo{.rate = 1.0f}};
  render(e, 24000);
  EXPECT_NEAR(e.lfo_phase[0], 0.5f, 1e-4f);
  EXPECT_NEAR(e.lfo_phase[1], 0.83f, 1e-4f);
  EXPECT_NEAR(e.lfo_phase[2], 0.16f, 1e-4f);  // wrapped once
}

// At 5 Hz, one second would end on a whole cycle and phase 0, so a result of 0.5 shows the sync
// length wins. Four beats at 120 bpm last 2 s, of which 1 s is half.
TEST(EngineModulation, SyncedLfoWithoutSongPositionRunsAtTheTempo) {
  Engine e(48000.0f);
  e.settings.lfos[0] = {.rate = 5.0f, .sync = 4.0f};  // one bar at 120 bpm: 2 s
  render(e, 48000);
  EXPECT_NEAR(e.lfo_phase[0], 0.5f, 1e-4f);
  // Host tempos are clamped to 20..999 bpm.
  const struct { float bpm, used; } tempos[] = {{5.0f, 20.0f}, {2000.0f, 999.0f}, {90.0f, 90.0f}};
  // With a sync of 1 beat, one update advances the phase by kDt·bpm/60 cycles at the clamped
  // tempo. For 90 bpm: 0.000667 s × 1.5 beats/s = 0.001.
  for (const auto& t : tempos) {
    Engine h(48000.0f);
    h.settings.lfos[0] = {.sync = 1.0f};
    h.set_host_tempo(t.bpm, std::nullopt);
    h.update_controllers_and_lfos(kDt);
    EXPECT_NEAR(h.lfo_phase[0], std::fmod(kDt * t.used / 60.0f, 1.0f), 1e-6f) << t.bpm;
  }
}

// The song position is given one block short of 6 beats, so the first update lands on exactly 6. 6
// mod 4 = 2 beats, which is half of the 4-beat cycle.
TEST(EngineModulation, SyncedLfoLocksToTheSongPosition) {
  Engine e(48000.0f);
  e.settings.lfos[0] = {.sync = 4.0f};
  const double block_beats = static_cast<double>(kDt * (120.0f / 60.0f));
  e.set_host_tempo(120.0f, 6.0 - block_beats);
  e.update_controllers_and_lfos(kDt);
  EXPECT_NEAR(e.lfo_phase[0], 0.5f, 1e-6f);  // 6 beats into a 4-beat cycle
  EXPECT_NEAR(*e.song_position, 6.0, 1e-9);
  // Without a fresh position, each update moves the song position by kDt·120/60 ≈ 0.00133 beats.
  e.update_controllers_and_lfos(kDt);  // continues at the tempo without a fresh position
  EXPECT_NEAR(*e.song_position, 6.0 + block_beats, 1e-9);

  // The transport jumps back: a wrap, with a new random value for the held shape.
  const std::uint32_t state = e.random_state;
  // A position of 0 after about 6 beats moves the phase back from about 0.5. The test expects this
  // to count as a wrap: the shared random state steps once and its bipolar value becomes the held
  // value.
  e.set_host_tempo(120.0f, 0.0);
  e.update_controllers_and_lfos(kDt);
  EXPECT_NE(e.random_state, state);
  EXPECT_EQ(e.lfo_held[0], random_bipolar(e.random_state));
  EXPECT_NEAR(e.lfo_phase[0], block_beats / 4.0, 1e-6);
}

// Starting at 0.99 and 0.995, LFOs 1 and 3 at 20 Hz advance 20·kDt ≈ 0.0133 cycles in the block,
// so both wrap. LFO 2 stays at 0.5 because its rate is 0. The expected held values show that LFO 1
// takes the first draw and LFO 3 the second, from one state that starts at kRandomSeed.
TEST(EngineModulation, EveryWrapDrawsInLfoOrderFromOneGenerator) {
  Engine e(48000.0f);
  e.settings.lfos = {Lfo{.rate = 0.0f}, Lfo{.rate = 0.0f},
                     Lfo{.rate = 0.0f, .shape = LfoShape::Random}};
  e.lfo_phase = {0.99f, 0.5f, 0.995f};
  e.settings.lfos[0].rate = 20.0f;  // wraps within the block
  e.settings.lfos[2].rate = 20.0f;
  e.update_controllers_and_lfos(kDt);
  const std::uint32_t first = next_random(kRandomSeed), second = next_random(first);
  EXPECT_EQ(e.lfo_held[0], random_bipolar(first));
  EXPECT_EQ(e.lfo_held[1], 0.0f);  // LFO 2 did not wrap
  EXPECT_EQ(e.lfo_held[2], random_bipolar(second));
  EXPECT_EQ(e.lfo_out[2], random_bipolar(second));  // Random shape plays the held value
  EXPECT_EQ(e.random_state, second);
  EXPECT_LT(e.lfo_phase[0], 0.01f);
  // xorshift 13/17/5 from the seed.
  std::uint32_t x = 2654435769u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  EXPECT_EQ(first, x);
}

// A voice sounding at a known state, for modulation checks.
Voice voice(std::uint8_t note, float env1, bool held = true) {
  Voice v;
  v.note = note;
  // Passing held = false also puts the envelope in its Release stage, so the voice looks released
  // in both respects.
  v.env1 = {env1, held ? EnvStage::Sustain : EnvStage::Release};
  v.held = held;
  v.velocity = 1.0f;
  return v;
}

// Every source reaches the sums through its own route of the matrix and with its own value, and
// counts as routed under its own bit.
TEST(EngineModulation, EachSourceMovesThroughItsOwnRoute) {
  using Pick = Route& (*)(ModMatrix&);
  // Key 72 is 12 keys above 60, which gives 12/72 for the Key source. The other values are set on
  // the engine and voice below, each distinct so that no source can pass with another's value.
  const struct {
    ModSource source;
    Pick route;
    float value;
  } cases[] = {
      {ModSource::Lfo1, [](ModMatrix& m) -> Route& { return m.lfo[0]; }, 0.11f},
      {ModSource::Lfo2, [](ModMatrix& m) -> Route& { return m.lfo[1]; }, 0.12f},
      {ModSource::Lfo3, [](ModMatrix& m) -> Route& { return m.lfo[2]; }, 0.13f},
      {ModSource::Env1, [](ModMatrix& m) -> Route& { return m.env; }, 0.41f},
      {ModSource::Env2, [](ModMatrix& m) -> Route& { return m.env2; }, 0.42f},
      {ModSource::Velocity, [](ModMatrix& m) -> Route& { return m.vel; }, 0.43f},
      {ModSource::ModWheel, [](ModMatrix& m) -> Route& { return m.wheel; }, 0.21f},
      {ModSource::Pressure, [](ModMatrix& m) -> Route& { return m.pressure; }, 0.22f},
      {ModSource::Key, [](ModMatrix& m) -> Route& { return m.key; }, 12.0f / 72.0f},
      {ModSource::CcA, [](ModMatrix& m) -> Route& { return m.cc[0]; }, 0.31f},
      {ModSource::CcB, [](ModMatrix& m) -> Route& { return m.cc[1]; }, 0.32f},
      {ModSource::CcC, [](ModMatrix& m) -> Route& { return m.cc[2]; }, 0.33f},
  };
  // Adding a source without a case here fails to compile.
  static_assert(std::size(cases) == kModSourceCount);
  Engine e(48000.0f);
  e.lfo_out = {0.11f, 0.12f, 0.13f};
  e.smoothed = {0.21f, 0.22f, 0.31f, 0.32f, 0.33f};  // wheel, pressure, CC A..C
  Voice v = voice(72, 0.41f);
  v.env2.level = 0.42f;
  v.velocity = 0.43f;
  for (const auto& c : cases) {
    ModMatrix& m = e.settings.mod;
    m = ModMatrix{};
    // env is cleared on top of the reset, so ModMatrix{} alone is not relied on to leave it empty.
    // With only the picked route non-zero, routed_sources must come out as a single bit.
    m.env = Route{};
    c.route(m).x = 0.5f;
    EXPECT_EQ(&route_of(m, c.source), &c.route(m)) << source_index(c.source);
    EXPECT_EQ(routed_sources(m), 1u << source_index(c.source));
    EXPECT_FLOAT_EQ(e.source_value(c.source, v), c.value) << source_index(c.source);
    // Only x is set, so offset[0] is 0.5 times the source value, for example 0.5 × 0.11 = 0.055
    // for LFO 1.
    EXPECT_FLOAT_EQ(e.modulate(v, routed_sources(m)).offset[0], 0.5f * c.value)
        << source_index(c.source);
  }
}

// The cases fit sign(amount)·amount²·24·source. For amount 0.5 and an LFO at -1: 0.25·24·(-1) =
// -6. For 0.25: 0.0625·24 = 1.5. A negative amount with a positive LFO also gives -6, so the sign
// survives the squaring.
TEST(EngineModulation, PitchRoutesFollowASquaredCurve) {
  const struct {
    float amount, lfo, semitones;
  } cases[] = {{0.5f, -1.0f, -6.0f},
               {-0.5f, 1.0f, -6.0f},
               {1.0f, 1.0f, 24.0f},
               {0.25f, 1.0f, 1.5f},
               {0.0f, 1.0f, 0.0f}};
  for (const auto& c : cases) {
    Engine e(48000.0f);
    e.settings.mod.lfo[1].pitch = c.amount;
    e.lfo_out[1] = c.lfo;
    EXPECT_FLOAT_EQ(e.modulate(voice(60, 1.0f)).semitones, c.semitones) << c.amount;
    e.pitch_bend = 2.0f;  // the bend adds
    EXPECT_FLOAT_EQ(e.modulate(voice(60, 1.0f)).semitones, c.semitones + 2.0f);
  }
}

TEST(EngineModulation, PositionCutoffAndResonanceRoutes) {
  Engine e(48000.0f);
  e.position = {0.5f, 0.2f, 0.9f};
  e.settings.mod.lfo[0] = {.x = 0.25f, .y = -1.0f, .z = 0.5f};
  e.settings.mod.key = {.cutoff = 1.0f};
  e.settings.mod.env2 = {.res = 0.5f};
  e.lfo_out[0] = 1.0f;
  Voice v = voice(72, 1.0f);
  v.env2.level = 0.4f;
  const VoiceMod m = e.modulate(v);
  EXPECT_FLOAT_EQ(m.position[0], 0.75f);
  EXPECT_EQ(m.position[1], 0.0f);          // clamped
  EXPECT_EQ(m.position[2], 1.0f);          // clamped
  EXPECT_FLOAT_EQ(m.cutoff_factor, 2.0f);  // key tracking: one octave per 12 keys
  EXPECT_FLOAT_EQ(m.resonance, 0.2f + 0.2f);
  // The three points fit (note - 60)/72.
  EXPECT_FLOAT_EQ(key_value(127), 67.0f / 72.0f);
  EXPECT_FLOAT_EQ(key_value(0), -60.0f / 72.0f);
  EXPECT_EQ(key_value(60), 0.0f);
}

TEST(EngineModulation, AmpRoutesNeverGoBelowSilence) {
  Engine e(48000.0f);
  e.settings.lfos[0].unipolar = true;
  e.settings.mod.lfo[0].amp = -1.0f;
  e.settings.mod.wheel.amp = -0.5f;
  e.lfo_out[0] = 1.0f;
  // A unipolar LFO at 1 with amount -1 would take the factor to 1 - 1 = 0. At 0.25 it gives 1 -
  // 0.25 = 0.75, in line with 1 + amount·value floored at 0.
  EXPECT_EQ(e.modulate(voice(60, 1.0f)).amp_factor, 0.0f);
  e.lfo_out[0] = 0.25f;
  EXPECT_FLOAT_EQ(e.modulate(voice(60, 1.0f)).amp_factor, 0.75f);
  // The Env 1 amount shapes the envelope gain, not the amplitude factor.
  e.settings.mod.env.amp = 0.3f;
  EXPECT_FLOAT_EQ(e.modulate(voice(60, 1.0f)).amp_factor, 0.75f);
}

TEST(EngineModulation, EnvelopeGainMixesHeldFullLevelWithEnvelopeOne) {
  const struct {
    float e, level;
    bool held;
    float gain;
  } cases[] = {{1.0f, 0.3f, true, 0.3f},
               {0.0f, 0.3f, true, 1.0f},
               {0.0f, 0.3f, false, 0.3f},
               {0.5f, 0.2f, true, 0.6f},
               {0.5f, 0.2f, false, 0.2f}};
  for (const auto& c : cases) {
    Engine e(48000.0f);
    e.settings.mod.env.amp = c.e;
    EXPECT_FLOAT_EQ(e.modulate(voice(60, c.level, c.held)).env_gain, c.gain) << c.e;
  }
}

TEST(EngineModulation, ZeroEnvAmountPlaysFullDuringAttackAndFadesAfterRelease) {
  Engine e(48000.0f);
  e.table = constant_table(1.0f);
  e.settings.mod.env.amp = 0.0f;
  e.settings.adsr = {.a = 1.0f, .d = 1.0f, .s = 0.1f, .r = 0.1f};
  e.note_on(60, 1.0f);
  // With a 1 s attack, 96 samples leave the envelope near 0, yet the output is the full-gain 0.25
  // of this table, because a zero amount plays a held voice at gain 1.
  for (float s : render(e, 96)) EXPECT_NEAR(s, 0.25f, 1e-6f);  // attack barely begun
  e.note_off(60);
  const auto out = render(e, 2400);
  // Once released, the gain falls to the envelope level itself. 2400 samples is 50 ms of the 0.1 s
  // release.
  EXPECT_NEAR(out.back(), 0.25f * e.voices[0].env1.level, 1e-5f);
  EXPECT_LT(out.back(), 0.01f);
}

TEST(EngineModulation, ControllerJumpReachesNinetyEightPercentInAbout32Ms) {
  Engine e(48000.0f);
  e.set_mod_wheel(1.0f);
  int blocks = 0;
  while (e.smoothed[0] < 0.98f && blocks < 1000) {
    render(e, 32);
    ++blocks;
  }
  // Each 32-sample block is 2/3 ms, so 30 to 33 ms means the loop stopped after 46 to 49 blocks.
  const float ms = static_cast<float>(blocks) * 32.0f / 48.0f;
  EXPECT_GT(ms, 30.0f);
  EXPECT_LT(ms, 33.0f);
  // Smaller changes than a millionth are taken at once.
  e.smoothed[0] = 1.0f - 5e-7f;
  render(e, 32);
  EXPECT_EQ(e.smoothed[0], 1.0f);
  // Every smoothed controller follows its own input.
  e.settings.cc = {20, 21, 22};
  e.set_pressure(0.5f);
  e.set_cc(21, 0.25f);
  render(e, 9600);
  EXPECT_NEAR(e.smoothed[1], 0.5f, 1e-6f);
  EXPECT_EQ(e.smoothed[2], 0.0f);
  EXPECT_NEAR(e.smoothed[3], 0.25f, 1e-6f);
}

// The indices read below follow the order of the source table above: 0 to 2 are the LFOs, 3 and 4
// the envelopes, 5 velocity, 6 the wheel, 8 key and 11 CC C, which is CC 22 here.
TEST(EngineModulation, ModValuesReportTheLatestSoundingVoice) {
  Engine e(48000.0f);
  e.table = constant_table(1.0f);
  e.settings.cc = {20, 21, 22};
  e.set_mod_wheel(0.5f);
  e.set_cc(22, 1.0f);
  render(e, 9600);
  ModValues idle = e.mod_values();
  EXPECT_EQ(idle[0], e.lfo_out[0]);
  EXPECT_EQ(idle[2], e.lfo_out[2]);
  // With no voice sounding, the per-voice sources report 0.
  for (std::size_t k : {3u, 4u, 5u, 8u}) EXPECT_EQ(idle[k], 0.0f) << k;
  EXPECT_NEAR(idle[6], 0.5f, 1e-6f);
  EXPECT_NEAR(idle[11], 1.0f, 1e-6f);

  e.note_on(84, 0.7f);
  e.note_on(36, 0.3f);
  render(e, 64);
  const ModValues live = e.mod_values();
  // Note 36 arrived last and sits in voices[1], so its velocity 0.3 and key (36 - 60)/72 = -24/72
  // are reported.
  const Voice& latest = e.voices[1];
  EXPECT_EQ(live[3], latest.env1.level);
  EXPECT_EQ(live[4], latest.env2.level);
  EXPECT_FLOAT_EQ(live[5], 0.3f);
  EXPECT_FLOAT_EQ(live[8], -24.0f / 72.0f);
  e.reset_voices();
  e.note_on(84, 0.7f);  // an older stamp is gone; the newest sounding voice is reported
  // After reset_voices, note 84 is the only voice, giving (84 - 60)/72 = 24/72.
  EXPECT_FLOAT_EQ(e.mod_values()[8], 24.0f / 72.0f);
}

TEST(EngineModulation, LivePositionFollowsTheNewestVoice) {
  Engine e(48000.0f);
  e.table = testing::harmonic_table(16, 4);
  e.set_position(0.5f, 0.0f, 0.0f);
  render(e, 32);
  // With no voice sounding, the live position equals the smoothed position.
  EXPECT_EQ(e.live_position, e.position);  // nothing sounds: the smoothed position
  e.settings.mod.vel = {.x = 0.25f};
  e.note_on(60, 1.0f);
  render(e, 32);
  // A velocity-1 note with a velocity route of 0.25 to x moves the live x from 0.5 to 0.75.
  EXPECT_FLOAT_EQ(e.live_position[0], 0.75f);
}

}  // namespace
}  // namespace quillory::synth
