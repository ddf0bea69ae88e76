/*
 * Exercises table_from_file_bytes, which picks the Surge or WAV reader by the file name's
 * extension and names the table through table_name. It settles frame size, rows and layers from
 * the decoded tags and the sample count, and it turns reader errors into sentences. Every input
 * comes from the test builders, so each case sets the exact tags and sample count.
 */
#include "wavetable/table_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/wav_builder.hpp"

namespace quillory::wavetable {
namespace {

using quillory::testing::Bytes;
using quillory::testing::f32s;
using quillory::testing::kPcm;
using quillory::testing::mono16;
using quillory::testing::surge_file;
using quillory::testing::WavBuilder;
using quillory::testing::zeros16;

// The sentence given when a WAV has no usable frame-size tag or grid and its length does not
// settle the frame size. The untagged empty case shows that 0 samples get this sentence too.
const std::string kNoFrameSize =
    "This WAV doesn't say its frame size, and its length isn't a multiple of 2048. Export it from "
    "Quillory, or with a clm tag.";

// A tagless mono 16-bit WAV of zero samples. Given 2048 samples, it decodes as one 2048-sample
// frame, so the name or extension under test is the only thing that can make a case fail.
Bytes mono_wav(std::size_t samples) {
  return mono16().data(zeros16(samples)).bytes;
}

TEST(TableFile, ChoosesTheReaderByExtension) {
  // The same Surge bytes: read as Surge only for a "wt" extension in any case.
  const Bytes surge = surge_file(4, 2, 0, Bytes(32, 0));
  // The WAV reader's own error for Surge bytes, shown after the prefix that marks a WAV failure.
  const std::string not_wav = "Not a WAV file this can read: invalid format: not a RIFF/WAVE file";
  struct Case {
    const char* file;
    bool surge;
  };
  // Only a final extension equal to wt, in any case, selects Surge. '.wt' alone is a name with no
  // extension, and a trailing slash or a further extension hides it.
  const Case cases[] = {
      {"pad.wt", true},   {"pad.WT", true},      {"pad.wT", true},   {"dir/x.y/pad.Wt", true},
      {"pad.wav", false}, {"pad.aif", false},    {"pad", false},     {".wt", false},
      {"pad.wtx", false}, {"pad.wt.wav", false}, {"pad.wt/", false}, {"", false},
  };
  for (const auto& c : cases) {
    const auto table = table_from_file_bytes(surge, c.file);
    if (c.surge) {
      ASSERT_TRUE(table) << c.file << ": " << table.error();
      // Frame size 4 over 2 frames of 32 zero bytes read as floats gives 4 x 2 = 8 samples.
      EXPECT_EQ(table->frame_size, 4u) << c.file;
      EXPECT_EQ(table->data.size(), 8u) << c.file;
    } else {
      ASSERT_FALSE(table) << c.file;
      EXPECT_EQ(table.error(), not_wav) << c.file;
    }
  }
}

TEST(TableFile, NamesTheTableAfterTheFile) {
  struct Case {
    std::string file;
    std::string name;
  };
  // Only the last extension is dropped, a leading-dot name keeps its dot, and a bare trailing dot
  // goes. Names that come to nothing, '.' or '..' fall back to 'Table'. Each invalid byte becomes
  // the same three-byte replacement sequence.
  const Case cases[] = {
      {"pad.wav", "pad"},
      {"/home/me/Wave Tables/Glass Pad.wav", "Glass Pad"},
      {"pad.tar.wav", "pad.tar"},
      {".wt", ".wt"},
      {"pad.", "pad"},
      {"noext", "noext"},
      {"dir.d/noext", "noext"},
      {"caf\xC3\xA9.wav", "caf\xC3\xA9"},
      {"bad\xFF\xFEname.wav", "bad\xEF\xBF\xBD\xEF\xBF\xBDname"},
      {"", "Table"},
      {"dir/", "Table"},
      {"..", "Table"},
      {"dir/.", "Table"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table_name(c.file), c.name) << c.file;
    // 2048 untagged samples always decode, so these cases differ only in the name.
    const auto table = table_from_file_bytes(mono_wav(2048), c.file);
    ASSERT_TRUE(table) << c.file;
    EXPECT_EQ(table->name, c.name) << c.file;
  }
}

// Without a tag, a count that is a multiple of 2048 gives 2048 (4096 = 2 x 2048). A clm size is
// used only when it divides the sample count: 1000 divides 3000 but not 4096, and neither 8192 nor
// 2^32 divides 4096 or 2048. When it fails, the 2048 rule decides. An empty tagged file gives an
// empty record of the tagged size.
TEST(TableFile, SettlesFrameSizeAndShape) {
  struct Case {
    const char* what;
    WavBuilder wav;
    std::size_t samples;
    std::size_t frame_size;  // 0: the frame-size sentence is expected
    std::size_t rows = 1;
    std::size_t layers = 1;
  };
  // A grid whose four sizes multiply to the sample count sets frame size, rows and layers (256 x 4
  // x 2 x 2 = 4096 gives 2 rows and 2 layers). One that does not fit 3000 samples yields to the
  // clm tag, and 300 divides 3000.
  const Case cases[] = {
      {"untagged multiple of 2048", mono16(), 4096, 2048},
      {"untagged 3000 samples", mono16(), 3000, 0},
      {"untagged and empty", mono16(), 0, 0},
      {"tagged and empty: an empty record", mono16().clm("<!>256"), 0, 256},
      {"clm 1000 does not divide 4096", mono16().clm("<!>1000"), 4096, 2048},
      {"clm 1000 over 3000 samples", mono16().clm("<!>1000"), 3000, 1000},
      {"clm 256", mono16().clm("<!>256"), 4096, 256},
      {"srge 512", mono16().srge(512), 4096, 512},
      {"clm larger than the samples", mono16().clm("<!>8192"), 4096, 2048},
      {"clm beyond 32 bits", mono16().clm("<!>4294967296"), 2048, 2048},
      {"grid", mono16().wt3d(1, 256, 4, 2, 2), 4096, 256, 2, 2},
      {"grid with names", mono16().wt3d(1, 256, 2, 1, 2, std::string_view("A\0B", 3)), 1024, 256, 1,
       2},
      {"grid that does not fit: tag used", mono16().wt3d(1, 256, 4, 2, 2).clm("<!>300"), 3000, 300},
  };
  for (auto c : cases) {
    const auto table = table_from_file_bytes(c.wav.data(zeros16(c.samples)).bytes, "t.wav");
    if (c.frame_size == 0) {
      ASSERT_FALSE(table) << c.what;
      EXPECT_EQ(table.error(), kNoFrameSize) << c.what;
      continue;
    }
    ASSERT_TRUE(table) << c.what << ": " << table.error();
    EXPECT_EQ(table->frame_size, c.frame_size) << c.what;
    EXPECT_EQ(table->rows, c.rows) << c.what;
    EXPECT_EQ(table->layers, c.layers) << c.what;
    // The samples are kept whole whatever shape is settled.
    EXPECT_EQ(table->data.size(), c.samples) << c.what;
    EXPECT_EQ(table->name, "t") << c.what;
  }
}

TEST(TableFile, KeepsTheSamplesAndSurgeShape) {
  const auto wav = table_from_file_bytes(
      WavBuilder{}.fmt(3, 1, 32).clm("<!>2").data(f32s({0.5f, -0.25f, 1.5f, -2.0f})).bytes,
      "x.wav");
  ASSERT_TRUE(wav);
  // A 32-bit float WAV keeps values beyond full scale unchanged, and clm 2 divides its 4 samples.
  EXPECT_EQ(wav->data, (std::vector<float>{0.5f, -0.25f, 1.5f, -2.0f}));

  const auto surge = table_from_file_bytes(surge_file(2, 2, 0, f32s({1, 2, 3, 4})), "pad.wt");
  ASSERT_TRUE(surge);
  // The Surge frame size 2 over 4 samples becomes the table's frame size, with one row and one
  // layer.
  EXPECT_EQ(*surge, (TableData{"pad", {1, 2, 3, 4}, 2, 1, 1}));

  // A Surge file with no frames loads as an empty record; the table store refuses it.
  const auto empty = table_from_file_bytes(surge_file(2048, 0, 0, {}), "e.wt");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, (TableData{"e", {}, 2048, 1, 1}));
}

TEST(TableFile, GivesTheReadersErrorsAsSentences) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* file;
    std::string error;
  };
  // The reader is chosen by extension alone, so WAV bytes named .wt fail with the Surge reader's
  // error, and .WT selects Surge as well. Flags 1 give the Surge sample error. The truncated case
  // needs 4 x 1 x 4 = 16 bytes of floats and has 15.
  const Case cases[] = {
      {"WAV without data", mono16().bytes, "a.wav",
       "Not a WAV file this can read: invalid format: missing data chunk"},
      {"WAV of 12-bit samples", WavBuilder{}.fmt(kPcm, 1, 12).data(zeros16(4)).bytes, "a.wav",
       "Not a WAV file this can read: unsupported: 12-bit PCM"},
      {"empty file as WAV",
       {},
       "a.wav",
       "Not a WAV file this can read: invalid format: not a RIFF/WAVE file"},
      {"Surge sample", surge_file(4, 1, 1, Bytes(16, 0)), "a.wt",
       "Not a Surge wavetable: unsupported: Surge .wt sample (not a wavetable)"},
      {"Surge truncated", surge_file(4, 1, 0, Bytes(15, 0)), "a.wt",
       "Not a Surge wavetable: invalid format: Surge .wt data is truncated"},
      {"Surge frame size 0", surge_file(0, 1, 0, {}), "a.WT",
       "Not a Surge wavetable: invalid argument: frame size must be > 0"},
      {"WAV bytes named .wt", mono_wav(2048), "a.wt",
       "Not a Surge wavetable: invalid format: not a Surge .wt file"},
  };
  for (const auto& c : cases) {
    const auto table = table_from_file_bytes(c.bytes, c.file);
    ASSERT_FALSE(table) << c.what;
    EXPECT_EQ(table.error(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace quillory::wavetable
