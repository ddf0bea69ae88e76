/*
 * Turns the bytes of a WAV or Surge file into a TableData. base_name and split_name find the
 * file's extension, which alone picks surge::decode or wav::decode, and table_name derives the
 * table's name. A decoder's error becomes one sentence that starts with which reader refused. A
 * WAV takes its frame size from the decoded grid, else from a hint that divides the samples, else
 * 2048, else it fails with kNoFrameSize.
 */
#include "wavetable/table_file.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "wavetable/surge.hpp"
#include "wavetable/utf8.hpp"
#include "wavetable/wav.hpp"

namespace quillory::wavetable {
namespace {

constexpr std::string_view kNotSurge = "Not a Surge wavetable: ";
constexpr std::string_view kNotWav = "Not a WAV file this can read: ";
constexpr std::string_view kNoFrameSize =
    "This WAV doesn't say its frame size, and its length isn't a multiple of 2048. Export it "
    "from Quillory, or with a clm tag.";
constexpr std::string_view kDefaultName = "Table";
constexpr std::size_t kDefaultFrameSize = 2048;

// The last part of a path, without directories.
std::string_view base_name(std::string_view path) {
  // Only '/' separates parts. "a/b/saw.wt" gives "saw.wt", and "dir/" gives an empty name, which
  // has_file_name rejects.
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct NameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};

// A name's last dot splits it, unless that dot is its first character (".wt" has no extension).
NameParts split_name(std::string_view name) {
  // "saw.v2.wav" splits into "saw.v2" and "wav". "saw." has an extension that is present but
  // empty, so it is read as WAV.
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// "." and ".." name directories, and an empty base name comes from a path ending in '/'. None of
// these counts as a file name.
bool has_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != "..";
}

// OR-ing 0x20 lowers ASCII 'W' and 'T', so "WT", "Wt" and "wt" all match. Longer extensions such
// as "wtx" do not.
bool is_surge_extension(std::optional<std::string_view> extension) {
  return extension && extension->size() == 2 && (((*extension)[0] | 0x20) == 'w') &&
         (((*extension)[1] | 0x20) == 't');
}

Result<TableData, std::string> table_from_surge(std::span<const std::uint8_t> bytes,
                                                std::string name) {
  auto decoded = surge::decode(bytes);
  if (!decoded) return fail(std::string(kNotSurge) + decoded.error().display());
  // The frame size is read before the move below, so nothing touches *decoded after take_samples
  // has emptied it.
  const std::size_t frame_size = decoded->frame_size();
  return TableData{std::move(name), std::move(*decoded).take_samples(), frame_size, 1, 1};
}

// Frame size and shape: the grid, else a hint that divides the samples, else 2048-sample frames.
Result<TableData, std::string> table_from_wav(std::span<const std::uint8_t> bytes,
                                              std::string name) {
  auto decoded = wav::decode(bytes);
  if (!decoded) return fail(std::string(kNotWav) + decoded.error().display());
  std::vector<float>& samples = decoded->samples;
  // A decoded grid wins outright and is taken as it is, with no check against the sample count
  // here.
  if (const auto& grid = decoded->grid) {
    return TableData{std::move(name), std::move(samples), grid->frame_size, grid->rows,
                     grid->layers};
  }
  const auto hint = decoded->frame_size_hint;
  // A hint of 0 is skipped so the modulo never divides by zero. For example, 4096 samples with
  // hint 1024 give four frames, while hint 1000 falls through.
  if (hint && *hint != 0 && samples.size() % *hint == 0) {
    return TableData{std::move(name), std::move(samples), static_cast<std::size_t>(*hint), 1, 1};
  }
  // An empty file is refused even though 0 % 2048 is 0. For example, 6144 samples become three
  // 2048-sample frames.
  if (!samples.empty() && samples.size() % kDefaultFrameSize == 0) {
    return TableData{std::move(name), std::move(samples), kDefaultFrameSize, 1, 1};
  }
  return fail(std::string(kNoFrameSize));
}

}  // namespace

// "dir/Saw.wav" gives "Saw", "x/.." gives "Table", and ".wt" stays ".wt". Bytes of the stem that
// are not valid UTF-8 become U+FFFD.
std::string table_name(std::string_view file_name) {
  const std::string_view name = base_name(file_name);
  if (!has_file_name(name)) return std::string(kDefaultName);
  return utf8_lossy(split_name(name).stem);
}

Result<TableData, std::string> table_from_file_bytes(std::span<const std::uint8_t> bytes,
                                                     std::string_view file_name) {
  const std::string_view name = base_name(file_name);
  // "." and ".." get no extension, so they go to the WAV reader.
  const auto extension = has_file_name(name) ? split_name(name).extension : std::nullopt;
  if (is_surge_extension(extension)) return table_from_surge(bytes, table_name(name));
  return table_from_wav(bytes, table_name(name));
}

}  // namespace quillory::wavetable
