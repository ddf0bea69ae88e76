// The "clap.params" extension: the parameter table as the host sees it, values, texts and the
// parameter flush.

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "checked.hpp"
#include "core/param_text.hpp"
#include "core/param_values.hpp"
#include "extensions.hpp"
#include "process.hpp"
#include "wavetable/numeric.hpp"
#include "wavetable/utf8.hpp"

namespace quillory::plugin {
namespace {

// The table's host flags in CLAP's bits.
uint32_t clap_flags(const core::ParamDef& row) noexcept {
  // core::host_flags selects the row's host flags. Stepped, Hidden and Automatable each map to
  // their CLAP bit, and any other bit is dropped.
  const uint32_t flags = core::host_flags(row);
  return (core::has_flag(flags, core::ParamFlag::Stepped) ? uint32_t{CLAP_PARAM_IS_STEPPED} : 0u) |
         (core::has_flag(flags, core::ParamFlag::Hidden) ? uint32_t{CLAP_PARAM_IS_HIDDEN} : 0u) |
         (core::has_flag(flags, core::ParamFlag::Automatable) ? uint32_t{CLAP_PARAM_IS_AUTOMATABLE}
                                                              : 0u);
}

// The table row for a host id; logs "Invalid param_id" for CLAP_INVALID_ID.
const core::ParamDef* row_for(const QuilloryPlugin& self, clap_id id) noexcept {
  // Only CLAP_INVALID_ID is logged, as host misbehaviour; an id that is simply absent from the
  // table returns null without a log.
  if (id == CLAP_INVALID_ID) {
    self.log(Severity::HostMisbehaving, message::kInvalidParamId);
    return nullptr;
  }
  // index_of maps a host id to a table position, or gives nothing for an unknown id.
  auto index = core::index_of(id);
  return index ? &core::kParamTable[*index] : nullptr;
}

// This is the same ParamValues the audio half holds by reference since activate, reached through
// the shared core.
core::ParamValues& values(QuilloryPlugin& self) noexcept {
  return self.shared->core->params;
}

// [main-thread]
uint32_t params_count(const clap_plugin_t* plugin) {
  return checked(plugin, Need::Main, uint32_t{0},
                 [](QuilloryPlugin&) { return static_cast<uint32_t>(core::kParamCount); });
}

// [main-thread]
bool params_get_info(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin&) {
    // index is a table position from 0 to kParamCount - 1, not a parameter id; the id comes from
    // row.id.
    if (index >= core::kParamCount || info == nullptr) return false;
    const core::ParamDef& row = core::kParamTable[index];
    info->id = row.id;
    info->flags = clap_flags(row);
    info->cookie = nullptr;
    copy_text(info->name, row.name);
    copy_text(info->module, row.module);
    info->min_value = row.min;
    info->max_value = row.max;
    info->default_value = row.default_value;
    return true;
  });
}

// [main-thread]
bool params_get_value(const clap_plugin_t* plugin, clap_id id, double* value) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin& self) {
    const core::ParamDef* row = row_for(self, id);
    if (row == nullptr || value == nullptr) return false;
    *value = values(self).get(static_cast<std::size_t>(row - core::kParamTable.data()));
    return true;
  });
}

// [main-thread]
bool params_value_to_text(const clap_plugin_t* plugin, clap_id id, double value, char* buffer,
                          uint32_t capacity) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin& self) {
    const core::ParamDef* row = row_for(self, id);
    if (row == nullptr || buffer == nullptr) return false;
    // The double is narrowed to float with to_float before core::display formats it.
    std::string text = core::display(*row, to_float(value));
    // capacity must include the NUL: a 5-character text needs at least 6. A smaller buffer is
    // refused without any partial write.
    if (text.size() + 1 > capacity) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
  });
}

// [main-thread]
bool params_text_to_value(const clap_plugin_t* plugin, clap_id id, const char* text,
                          double* value) {
  return checked(plugin, Need::Main, false, [&](QuilloryPlugin& self) {
    const core::ParamDef* row = row_for(self, id);
    if (row == nullptr || text == nullptr || value == nullptr) return false;
    std::string_view view(text);
    // Text that is not valid UTF-8 is refused before core::parse sees it.
    if (!wavetable::is_valid_utf8(view)) return false;
    std::optional<float> parsed = core::parse(*row, view);
    if (!parsed) return false;
    *value = *parsed;
    return true;
  });
}

// [active ? audio-thread : main-thread] While active the audio half takes the whole event list
// like a block without rendering; while inactive only parameter values are applied.
void params_flush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                  const clap_output_events_t* out) {
  checked_void(plugin, Need::Flush, [&](QuilloryPlugin& self) {
    // While active, the audio half handles the whole list, notes and MIDI included; return
    // forwards its void result.
    if (self.audio) return self.audio->flush(in, out);
    core::ParamValues& params = values(self);
    // event_count gives 0 when in or its size or get function is null, so the loop is then
    // skipped.
    const uint32_t count = event_count(in);
    for (uint32_t i = 0; i < count; ++i) {
      // Inactive, only parameter-value events take effect, because apply_param_value ignores every
      // other type; null entries are skipped.
      if (const clap_event_header_t* event = in->get(in, i)) apply_param_value(params, *event);
    }
    // Changes made in the editor are still pushed to the host as parameter-value events while
    // inactive.
    report_editor_changes(params, out);
  });
}

}  // namespace

// The initialiser order follows the fields of clap_plugin_params_t.
constinit const clap_plugin_params_t params_extension{params_count,         params_get_info,
                                                      params_get_value,     params_value_to_text,
                                                      params_text_to_value, params_flush};

}  // namespace quillory::plugin
