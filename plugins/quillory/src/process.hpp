#pragma once
// The translation of host events into core operations, shared by process and the parameter
// flush (process.cpp).

#include <cstdint>

#include "clap/clap.h"
#include "core/param_values.hpp"
#include "core/processor.hpp"

namespace quillory::plugin {

// The number of events in a host's input list; 0 when the list or either of its functions is
// missing, so that every reader of a list can index it safely.
uint32_t event_count(const clap_input_events_t* in) noexcept;

// Applies one core-space parameter-value event naming a known parameter; ignores the rest.
void apply_param_value(core::ParamValues& params, const clap_event_header_t& event) noexcept;

// Applies one input event to the audio half: notes, parameter values and MIDI.
void apply_event(core::Processor& processor, core::ParamValues& params,
                 const clap_event_header_t& event) noexcept;

// Pushes one parameter-value event per editor-changed parameter, in table order, clearing the
// flags. `out` may be null (then the flags are only cleared).
void report_editor_changes(core::ParamValues& params, const clap_output_events_t* out) noexcept;

}  // namespace quillory::plugin
