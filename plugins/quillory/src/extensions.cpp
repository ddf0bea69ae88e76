/*
 * Finds the CLAP function table for an extension identifier by walking a fixed list in order. The
 * instance's get_extension answers with the result, so an identifier not in the list yields null
 * and the host sees that extension as unsupported.
 */
#include "extensions.hpp"

#include "gui.hpp"

namespace quillory::plugin {
namespace {

// The extensions this plug-in offers, by identifier.
struct Extension {
  std::string_view id;
  const void* table;
};
constexpr Extension kExtensions[] = {
    {CLAP_EXT_AUDIO_PORTS, &audio_ports_extension},
    {CLAP_EXT_NOTE_PORTS, &note_ports_extension},
    {CLAP_EXT_PARAMS, &params_extension},
    {CLAP_EXT_STATE, &state_extension},
    {CLAP_EXT_GUI, &gui_extension},
    {CLAP_EXT_POSIX_FD_SUPPORT, &posix_fd_extension},
    {CLAP_EXT_TIMER_SUPPORT, &timer_extension},
};

}  // namespace

// id must be non-null and NUL-terminated. Only a whole, exact match counts, so a prefix or a
// differently cased name returns null.
const void* find_extension(const char* id) noexcept {
  const std::string_view wanted(id);
  for (const Extension& extension : kExtensions) {
    if (extension.id == wanted) return extension.table;
  }
  return nullptr;
}

}  // namespace quillory::plugin
