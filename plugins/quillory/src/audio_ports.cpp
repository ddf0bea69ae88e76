// The "clap.audio-ports" extension: one stereo output "main", no inputs.

#include "checked.hpp"
#include "extensions.hpp"

namespace quillory::plugin {
namespace {

// The id reported for the single output port.
constexpr clap_id kMainPortId = 1;

// [main-thread]
uint32_t audio_ports_count(const clap_plugin_t* plugin, bool is_input) {
  // Inputs get 0 and outputs 1. When checked refuses the call (null plugin, wrong state), its
  // failure value 0 is returned instead.
  return checked(plugin, Need::Main, uint32_t{0},
                 [&](QuilloryPlugin&) { return is_input ? 0u : 1u; });
}

// [main-thread]
bool audio_ports_get(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                     clap_audio_port_info_t* info) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin&) {
    // Only output index 0 exists, so any input query, other index or null info is refused and info
    // is left untouched.
    if (is_input || index != 0 || info == nullptr) return false;
    info->id = kMainPortId;
    copy_text(info->name, "main");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // The output has no in-place partner, as there are no inputs.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
  });
}

}  // namespace

constinit const clap_plugin_audio_ports_t audio_ports_extension{audio_ports_count, audio_ports_get};

}  // namespace quillory::plugin
