// Files opened in the page: the readers' results and messages, sphere recordings, and fitting and
// morphing tables into a volume.
#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/wav_builder.hpp"
#include "test_signals.hpp"
#include "webmodule/table_files.hpp"

namespace quillory::webmodule {
namespace {

namespace files = quillory::testing;

// The tagged file's four 16-bit samples come back as floats scaled by 1/32768 (16384 gives 0.5,
// 8192 gives 0.25). Its clm chunk gives a frame size hint of 4, and with no grid chunk the grid
// stays empty.
TEST(DecodeWav, GivesSamplesRateHintAndGrid) {
  auto tagged = files::mono16().clm("<!>4 x").data(files::i16s({16384, -16384, 0, 8192})).bytes;
  const auto r = decode_wav(tagged);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->samples, (std::vector<float>{0.5f, -0.5f, 0.0f, 0.25f}));
  EXPECT_EQ(r->sample_rate, 48000u);
  EXPECT_EQ(r->frame_size_hint, 4u);
  EXPECT_FALSE(r->grid.has_value());

  // A file carrying a wt3d chunk decodes with a grid, and its frame size hint follows that grid (2
  // here) rather than a clm chunk.
  const auto grid = decode_wav(files::mono16().wt3d(1, 2, 1, 2, 1).data(files::zeros16(4)).bytes);
  ASSERT_TRUE(grid.has_value() && grid->grid.has_value());
  EXPECT_EQ(grid->grid->rows, 2u);
  EXPECT_EQ(grid->frame_size_hint, 2u);
}

// Each malformed input must fail with exactly the text the reader shows the user, so changing a
// message breaks this test.
TEST(DecodeWav, FailuresReadAsTheReaderDisplaysThem) {
  struct Case {
    files::Bytes bytes;
    const char* message;
  } cases[] = {
      {files::Bytes(11, 0), "invalid format: not a RIFF/WAVE file"},
      {files::WavBuilder{}.fmt(files::kPcm, 1, 12).data(files::zeros16(4)).bytes, "unsupported: 12-bit PCM"},
      {files::mono16().bytes, "invalid format: missing data chunk"},
  };
  // Each case holds exactly one fault, so each one checks a single refusal.
  for (const auto& c : cases) {
    const auto r = decode_wav(c.bytes);
    // The expected message is streamed into the assertion so that a failing case can be told apart
    // from the others.
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
  // Three bytes are too few to hold a Surge header.
  EXPECT_EQ(decode_surge(files::Bytes{'v', 'a', 'w'}).error(), "invalid format: not a Surge .wt file");
  // With 0x01 as its third argument, the built file is refused as a sample rather than a
  // wavetable.
  EXPECT_EQ(decode_surge(files::surge_file(2, 1, 0x01, {})).error(), "unsupported: Surge .wt sample (not a wavetable)");
  // Surge samples scale by 1/16384, not the WAV reader's 1/32768, so 16384 reads as 1.0 and 8192
  // as 0.5.
  const auto surge = decode_surge(files::surge_file(2, 2, 0x04, files::i16s({16384, -16384, 0, 8192})));
  ASSERT_TRUE(surge.has_value());
  EXPECT_EQ(surge->frame_size(), 2u);
  EXPECT_EQ(surge->samples(), (std::vector<float>{1.0f, -1.0f, 0.0f, 0.5f}));
}

// Two layouts are accepted: 27 waves of 512 samples stored once (13,824 samples), or each wave
// repeated 8 times in a row (110,592 samples), which is collapsed back to the first copy of each
// wave.
TEST(SphereWaves, RecognisesStoredOnceAndRepeatedRecordings) {
  // 27 distinct waves, each repeated 8 times.
  std::vector<float> waves(kSphereWaves * kSphereWaveLength);
  // sin(0.37 i) does not repeat with a period of 512, so all 27 waves differ from one another.
  for (std::size_t i = 0; i < waves.size(); ++i) {
    waves[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)));
  }
  std::vector<float> repeated;
  for (std::size_t w = 0; w < kSphereWaves; ++w) {
    for (std::size_t r = 0; r < kSphereRepeats; ++r) {
      // The literal 512 here matches kSphereWaveLength.
      repeated.insert(repeated.end(), waves.begin() + w * 512, waves.begin() + (w + 1) * 512);
    }
  }
  // The exact stored-once length is accepted on its length alone, so even silence of that length
  // passes.
  EXPECT_EQ(sphere_waves(waves), waves);  // 13,824 samples: always a sphere
  EXPECT_EQ(sphere_waves(std::vector<float>(13824, 0.0f)), std::vector<float>(13824, 0.0f));
  // Each run of eight copies collapses to its first copy, giving back the original 13,824 samples.
  EXPECT_EQ(sphere_waves(repeated), waves);

  // Repeats off by an error / energy of 1e-3: plain audio. A silent file has no energy.
  auto noisy = repeated;
  // offset² = 5e-4, and dividing by the waves' mean square of 0.5 gives an error-to-energy ratio
  // of 1e-3, which is enough for the file to be refused.
  const float offset = static_cast<float>(std::sqrt(1e-3 * 0.5));  // mean square of the waves is 1/2
  for (std::size_t w = 0; w < kSphereWaves; ++w) {
    // Starting at 512 leaves each wave's first copy untouched (4096 = 8 × 512). The alternating
    // sign keeps the added error free of any constant part.
    for (std::size_t i = 512; i < 4096; ++i) noisy[w * 4096 + i] += (i % 2) ? offset : -offset;
  }
  EXPECT_FALSE(sphere_waves(noisy).has_value());
  // Silence at the repeated length is refused, because with zero energy the repeats can't be
  // measured against anything.
  EXPECT_FALSE(sphere_waves(std::vector<float>(110592, 0.0f)).has_value());
  // One sample past the stored-once length matches neither layout.
  EXPECT_FALSE(sphere_waves(std::vector<float>(13825, 0.0f)).has_value());
  EXPECT_FALSE(sphere_waves({}).has_value());
}

// Each level becomes one frame of frame_size copies; for example, {0, 1} with a frame size of 4
// gives 0,0,0,0,1,1,1,1.
std::vector<float> constant_frames(std::initializer_list<float> levels, std::size_t frame_size) {
  std::vector<float> out;
  for (float v : levels) out.insert(out.end(), frame_size, v);
  return out;
}

TEST(FitTable, StripsSpreadAndGridsPlace) {
  // A 64-frame strip on an 8 x 8 grid keeps every frame in place.
  std::vector<float> strip;
  // Frame f holds four samples equal to f, so any frame that moved would show up as a changed
  // value.
  for (int f = 0; f < 64; ++f) strip.insert(strip.end(), 4, static_cast<float>(f));
  // 64 columns × 1 row fits 8 × 8 = 64 cells with no frames added or dropped, so the output equals
  // the input.
  EXPECT_EQ(*fit_table(strip, 4, 64, 1, 8, 8, 4, true), strip);

  // Two frames spread over three: the middle one morphed half-way (crossfade of constants).
  EXPECT_EQ(*fit_table(constant_frames({0.0f, 1.0f}, 4), 4, 2, 1, 3, 1, 4, false),
            constant_frames({0.0f, 0.5f, 1.0f}, 4));

  // A 2 x 2 grid placed on 3 x 3: corners kept, edges and centre across the lattice.
  const auto placed = fit_table(constant_frames({0.0f, 1.0f, 2.0f, 4.0f}, 2), 2, 2, 2, 3, 3, 2, false);
  ASSERT_TRUE(placed.has_value());
  // Rows are stored one after another. With the corners at 0, 1 / 2, 4, the edge midpoints are
  // 0.5, 1, 2.5 and 3, and the centre is the mean of all four, 7/4 = 1.75.
  EXPECT_EQ(*placed, constant_frames({0.0f, 0.5f, 1.0f, 1.0f, 1.75f, 2.5f, 2.0f, 3.0f, 4.0f}, 2));

  // A new frame size resamples every frame first.
  const auto sine = testing::sine(1.0 / 8.0, 8);
  // One cycle over 8 samples, resampled to 16, should match one cycle drawn directly over 16
  // samples to within 1e-5.
  const auto grown = fit_table(sine, 8, 1, 1, 1, 1, 16, true);
  ASSERT_TRUE(grown.has_value());
  const auto expected = testing::sine(1.0 / 16.0, 16);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR((*grown)[i], expected[i], 1e-5);
}

// Every case uses four 2-sample frames. The 3 × 1 shape fails because 8 samples make 4 frames.
// Frame size 3 fails because 8 isn't a multiple of 3. A 65536 × 65536 target asks for
// 4,294,967,296 frames, and the message prints that product exactly.
TEST(FitTable, RefusesTablesThatDoNotFit) {
  const auto four = constant_frames({0.0f, 1.0f, 2.0f, 3.0f}, 2);
  struct Case {
    std::size_t frame_size, columns, rows, to_columns, to_rows, to_size;
    const char* message;
  } cases[] = {
      {0, 4, 1, 2, 2, 2, "frame size must be > 0"},
      {2, 4, 1, 2, 2, 0, "frame size must be > 0"},
      {2, 3, 1, 2, 2, 2, "That table's frames don't fit its shape."},
      {2, 0, 1, 2, 2, 2, "That table's frames don't fit its shape."},
      {3, 4, 1, 2, 2, 2, "That table's frames don't fit its shape."},
      {2, 4, 1, 0, 2, 2, "A table needs at least one frame."},
      {2, 2, 2, 1, 1, 2, "Mark at least two keyframes (K, or double-click a cell)."},
      {2, 4, 1, 65536, 65536, 2, "frame count 4294967296 is more than the 65536 one request can make"},
  };
  for (const auto& c : cases) {
    const auto r = fit_table(four, c.frame_size, c.columns, c.rows, c.to_columns, c.to_rows, c.to_size, true);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
}

// Source a is the frames 0, 3 and source b is 3, 0. Over four layers they sit on layers 0 and 3,
// and each cell moves in thirds on its own: cell 0 goes 0→1→2→3 and cell 1 goes 3→2→1→0. Only the
// two source layers are marked.
TEST(MorphLayers, SourcesLandOnTheirLayersAndEachCellMorphsOnItsOwn) {
  // Two sources of two cells each, through four layers.
  const auto a = constant_frames({0.0f, 3.0f}, 2);
  const auto b = constant_frames({3.0f, 0.0f}, 2);
  const std::span<const float> sources[] = {a, b};
  const auto r = morph_layers(sources, 2, 4, false);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->frames, constant_frames({0.0f, 3.0f, 1.0f, 2.0f, 2.0f, 1.0f, 3.0f, 0.0f}, 2));
  EXPECT_EQ(r->marks, (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0, 1, 1}));

  // Spectral midpoint of constant parts -0.2 and +0.2 is 0, and a sine's level is kept.
  auto low = testing::sine(1.0 / 16.0, 16), high = low;
  for (float& v : low) v -= 0.2f;
  for (float& v : high) v += 0.2f;
  const std::span<const float> pair[] = {low, high};
  const auto mid = morph_layers(pair, 16, 3, true);
  ASSERT_TRUE(mid.has_value());
  // Layer 1 of 3 is the halfway point, and with one 16-sample cell per source it starts at sample
  // 16. The constant parts -0.2 and +0.2 average to 0, and the fundamental keeps its amplitude of
  // 1.
  const std::span<const float> middle = std::span<const float>(mid->frames).subspan(16, 16);
  EXPECT_NEAR(testing::harmonic(middle, 0), 0.0, 1e-6);
  EXPECT_NEAR(testing::harmonic(middle, 1), 1.0, 1e-5);
}

TEST(MorphLayers, RefusesWhatCannotMakeAVolume) {
  const std::vector<float> one(256, 0.0f), other(255, 0.0f);
  // A one-element array of empty spans, cut to zero elements with first(0), gives a source list
  // that is really empty.
  const std::span<const float> none[1] = {};
  const std::span<const float> uneven[] = {one, other};
  const std::span<const float> two[] = {one, one};
  EXPECT_EQ(morph_layers(std::span(none).first(0), 1, 4, true).error(), "Add at least two tables to morph between.");
  EXPECT_EQ(morph_layers(two, 1, 0, true).error(), "A table needs at least one frame.");
  EXPECT_EQ(morph_layers(uneven, 1, 4, true).error(), "frames must share a length");
  EXPECT_EQ(morph_layers(two, 0, 4, true).error(), "frame size must be > 0");
  // 256 % 3 ≠ 0, so the sources can't be split into 3-sample frames.
  EXPECT_EQ(morph_layers(two, 3, 4, true).error(), "256 samples is not a whole number of 3-sample frames");
  // At a frame size of 1, each 256-sample source is 256 cells. 17 layers give 4,352 frames and are
  // refused, while 16 layers give 4,096 and are accepted, so the limit lies between the two.
  EXPECT_EQ(morph_layers(two, 1, 17, true).error(),
            "4352 frames is too many; use a smaller grid or fewer layers.");  // 16 x 16 x 17
  EXPECT_TRUE(morph_layers(two, 1, 16, true).has_value());                     // 16 x 16 x 16
}

}  // namespace
}  // namespace quillory::webmodule
