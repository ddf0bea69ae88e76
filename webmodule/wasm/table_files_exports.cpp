// Files opened in the page: decodeWav, decodeSurge, sphereWaves, fitTable, morphLayers.
#include <cstdint>
#include <string>
#include <vector>

#include "page_numbers.hpp"
#include "webmodule/table_files.hpp"

using namespace quillory::webmodule;
using namespace quillory::webmodule::wasm;

// Exports the function to the page under "wm_" followed by the given name, with C linkage so that
// name is not mangled.
#define WM_EXPORT(name) extern "C" __attribute__((export_name("wm_" #name)))

namespace quillory::webmodule::wasm {
// A single vector is shared through a function-local static; each successful decodeWav,
// decodeSurge or morphLayers replaces whatever an earlier call left untaken.
std::vector<float>& stashed_floats() {
  static std::vector<float> floats;
  return floats;
}
}  // namespace quillory::webmodule::wasm

// The samples of the last decodeWav, decodeSurge or morphLayers, handed over once.
WM_EXPORT(takeStashedFloats)
std::int32_t wm_takeStashedFloats() {
  set_result_floats(std::move(stashed_floats()));
  // A moved-from vector is valid but unspecified, so it is reset to empty; a second take then
  // hands over no samples.
  stashed_floats() = {};
  return 0;
}

// JSON {"sampleRate", "frameSizeHint", "grid"}; the samples wait in the stash.
WM_EXPORT(decodeWav)
std::int32_t wm_decodeWav(const float* data, std::size_t count, double byte_length) {
  auto decoded = decode_wav(bytes(data, count, byte_length));
  // On failure the stash keeps whatever an earlier call left in it, and only the error is
  // reported.
  if (!decoded) {
    fail(decoded.error());
    return 1;
  }
  // The hint becomes a number only when it is present; otherwise json_number_or_null is told there
  // is none, and the 0 from value_or is never the answer.
  std::string json = "{\"sampleRate\":" + std::to_string(decoded->sample_rate) + ",\"frameSizeHint\":" +
                     json_number_or_null(decoded->frame_size_hint.has_value(),
                                         static_cast<double>(decoded->frame_size_hint.value_or(0))) +
                     ",\"grid\":";
  if (const auto& g = decoded->grid) {
    json += "{\"frameSize\":" + std::to_string(g->frame_size) + ",\"columns\":" + std::to_string(g->cols) +
            ",\"rows\":" + std::to_string(g->rows) + ",\"layers\":" + std::to_string(g->layers) + "}";
  } else {
    json += "null";
  }
  json += "}";
  // The samples are stashed only after the JSON is built, and the page must call takeStashedFloats
  // to collect them.
  stashed_floats() = std::move(decoded->samples);
  set_result_json(std::move(json));
  return 0;
}

// JSON {"frameSize"}; the samples wait in the stash.
WM_EXPORT(decodeSurge)
std::int32_t wm_decodeSurge(const float* data, std::size_t count, double byte_length) {
  auto decoded = decode_surge(bytes(data, count, byte_length));
  if (!decoded) {
    fail(decoded.error());
    return 1;
  }
  // frame_size is read before take_samples, because the decoded value is moved from afterwards.
  const std::size_t frame_size = decoded->frame_size();
  stashed_floats() = std::move(*decoded).take_samples();
  set_result_json("{\"frameSize\":" + std::to_string(frame_size) + "}");
  return 0;
}

// The 27 waves, or no samples when the audio is not a sphere recording.
WM_EXPORT(sphereWaves)
std::int32_t wm_sphereWaves(const float* samples, std::size_t count) {
  auto waves = sphere_waves(floats(samples, count));
  // A failed match still returns 0; the page sees it as an empty float result, not as an error.
  set_result_floats(waves ? std::move(*waves) : std::vector<float>{});
  return 0;
}

WM_EXPORT(fitTable)
std::int32_t wm_fitTable(const float* frames, std::size_t count, double frame_size, double columns, double rows,
                         double to_columns, double to_rows, double to_frame_size, double spectral) {
  // Sizes arrive as doubles and go through to_size, and any nonzero spectral counts as true.
  return give_frames(fit_table(floats(frames, count), to_size(frame_size), to_size(columns), to_size(rows),
                               to_size(to_columns), to_size(to_rows), to_size(to_frame_size), spectral != 0));
}

// The sources back to back, source_count of equal length. JSON {"marks": [0 or 1 per frame]}; the
// frames wait in the stash.
WM_EXPORT(morphLayers)
std::int32_t wm_morphLayers(const float* sources, std::size_t count, double source_count, double layers,
                            double spectral, double frame_size) {
  const auto all = floats(sources, count);
  const std::size_t n = to_size(source_count);
  // For example, count 12 with n 3 passes with 4 floats each, while count 10 with n 3 fails on the
  // remainder. A zero n or an empty input gets the "add tables" message instead.
  if (n == 0 || n > count || count % n != 0) {
    if (n == 0 || count == 0) {
      fail("Add at least two tables to morph between.");
    } else {
      fail("frames must share a length");
    }
    return 1;
  }
  const std::size_t each = count / n;
  std::vector<std::span<const float>> list;
  // The subspans view the input buffer without copying it, so they are only valid while sources
  // is.
  for (std::size_t i = 0; i < n; ++i) list.push_back(all.subspan(i * each, each));
  auto volume = morph_layers(list, to_size(frame_size), to_size(layers), spectral != 0);
  if (!volume) {
    fail(volume.error());
    return 1;
  }
  std::string json = "{\"marks\":[";
  // Each frame's mark is written as 1 or 0, with commas between them, for example [1,0,1].
  for (std::size_t i = 0; i < volume->marks.size(); ++i) {
    if (i > 0) json += ',';
    json += volume->marks[i] ? '1' : '0';
  }
  json += "]}";
  stashed_floats() = std::move(volume->frames);
  set_result_json(std::move(json));
  return 0;
}
