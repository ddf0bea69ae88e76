#pragma once
// The plug-in extensions, one file each (audio_ports.cpp, note_ports.cpp, params.cpp,
// state.cpp), and the lookup the instance's get_extension answers with.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "clap/clap.h"

namespace quillory::plugin {

extern const clap_plugin_audio_ports_t audio_ports_extension;  // "clap.audio-ports"
extern const clap_plugin_note_ports_t note_ports_extension;    // "clap.note-ports"
extern const clap_plugin_params_t params_extension;            // "clap.params"
extern const clap_plugin_state_t state_extension;              // "clap.state"

// The extension table for a whole identifier, or null.
const void* find_extension(const char* id) noexcept;

// Copies text into a fixed C string field of a CLAP info struct, cut to fit and always
// NUL-terminated.
template <std::size_t N>
void copy_text(char (&field)[N], std::string_view text) noexcept {
  const std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace quillory::plugin
