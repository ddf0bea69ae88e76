/*
 * Tests read_table_file on real files: a plain 16-bit mono WAV takes its name from the file stem
 * and gets frame size 2048, and a Surge .wt file loads whatever the case of its extension.
 * Anything that is not a regular readable file gives "Couldn't read the file:" plus the system's
 * reason. The fixture creates a temp folder, writes byte buffers into it and removes it after each
 * test. The last test passes read results to a Tables store, and only a table the store accepts
 * replaces its data.
 */
#include "core/table_file.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/wav_builder.hpp"
#include "core/default_table.hpp"
#include "core/tables.hpp"

namespace quillory::core {
namespace {

using quillory::testing::Bytes;
using quillory::testing::mono16;
using quillory::testing::surge_file;
using quillory::testing::zeros16;

// Silent samples, so only the WAV header decides how the file reads.
Bytes mono_wav(std::size_t samples) {
  return mono16().data(zeros16(samples)).bytes;
}

// Files on disk: a fresh folder per test, removed afterwards.
class TableFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("quillory_table_file_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path write(const std::string& name, const Bytes& bytes) {
    const auto path = dir_ / name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before it is read.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(TableFileOnDisk, LoadsWavAndSurgeFiles) {
  const auto wav = read_table_file(write("Glass Pad.wav", mono_wav(4096)));
  ASSERT_TRUE(wav) << wav.error();
  EXPECT_EQ(wav->name, "Glass Pad");
  EXPECT_EQ(wav->frame_size, 2048u);
  EXPECT_EQ(wav->data.size(), 4096u);

  const auto surge = read_table_file(write("pad.WT", surge_file(2, 1, 4, Bytes{0, 64, 0, 192})));
  ASSERT_TRUE(surge) << surge.error();
  // The name "pad" shows that ".WT" is dropped even in upper case.
  EXPECT_EQ(*surge, (TableData{"pad", {1.0f, -1.0f}, 2, 1, 1}));
}

TEST_F(TableFileOnDisk, SaysItCouldNotReadWhatIsNotARegularReadableFile) {
  struct Case {
    const char* what;
    std::filesystem::path path;
    std::string error;
  };
  const Case cases[] = {
      {"missing file", dir_ / "missing.wav", "Couldn't read the file: No such file or directory"},
      {"folder", dir_, "Couldn't read the file: Is a directory"},
      {"folder named like a table",
       [this] {
         std::filesystem::create_directory(dir_ / "dir.wt");
         return dir_ / "dir.wt";
       }(),
       "Couldn't read the file: Is a directory"},
      {"device", "/dev/zero", "Couldn't read the file: not a regular file"},
      {"file used as a folder", write("plain.wav", mono_wav(2048)) / "x.wav",
       "Couldn't read the file: Not a directory"},
  };
  for (const auto& c : cases) {
    const auto table = read_table_file(c.path);
    ASSERT_FALSE(table) << c.what;
    EXPECT_EQ(table.error(), c.error) << c.what;
  }
}

TEST_F(TableFileOnDisk, ReadsAnEmptyFileAsAnEmptyWav) {
  const auto table = read_table_file(write("empty.wav", {}));
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), "Not a WAV file this can read: invalid format: not a RIFF/WAVE file");
}

// From file to table store, as a dropped file goes: a good file becomes the current table; a
// damaged file or one the store refuses leaves the store as it was.
TEST_F(TableFileOnDisk, LoadedTablesInstallAndBadFilesLeaveTheStoreAlone) {
  Tables tables(default_table());
  const TableData before = tables.table_data();

  const auto damaged = read_table_file(write("damaged.wav", Bytes(200, 0xAB)));
  ASSERT_FALSE(damaged);
  EXPECT_EQ(tables.table_data(), before);

  // A zero-frame Surge file reads without error, but install refuses it, so reading and installing
  // check separately.
  const auto empty = read_table_file(write("empty.wt", surge_file(2048, 0, 0, {})));
  ASSERT_TRUE(empty);
  EXPECT_FALSE(tables.install(*empty));
  EXPECT_EQ(tables.table_data(), before);

  const auto good =
      read_table_file(write("grid.wav", mono16().wt3d(1, 256, 2, 2, 2).data(zeros16(2048)).bytes));
  ASSERT_TRUE(good) << good.error();
  ASSERT_TRUE(tables.install(*good));
  // 2048 samples with frame size 256 make 8 frames, which fill 2 rows and 2 layers as the WAV's
  // table chunk declares.
  EXPECT_EQ(tables.table_data(), (TableData{"grid", std::vector<float>(2048), 256, 2, 2}));
}

}  // namespace
}  // namespace quillory::core
