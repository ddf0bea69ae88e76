// The "clap.note-ports" extension: one input "notes" taking CLAP and MIDI notes.

#include "checked.hpp"
#include "extensions.hpp"

namespace quillory::plugin {
namespace {

// The id of the single note port, reported by note_ports_get.
constexpr clap_id kNotePortId = 1;

// [main-thread]
uint32_t note_ports_count(const clap_plugin_t* plugin, bool is_input) {
  // One input note port and no output ports.
  return checked(plugin, Need::Main, uint32_t{0},
                 [&](QuilloryPlugin&) { return is_input ? 1u : 0u; });
}

// [main-thread]
bool note_ports_get(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                    clap_note_port_info_t* info) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin&) {
    // The call is refused for the output side, any index other than 0, or a null info, and info is
    // left untouched.
    if (!is_input || index != 0 || info == nullptr) return false;
    info->id = kNotePortId;
    // Both CLAP and MIDI note events are accepted; CLAP is only the preference.
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    copy_text(info->name, "notes");
    return true;
  });
}

}  // namespace

constinit const clap_plugin_note_ports_t note_ports_extension{note_ports_count, note_ports_get};

}  // namespace quillory::plugin
