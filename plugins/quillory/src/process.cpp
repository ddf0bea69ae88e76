// The audio half: one host block, split at event times so every event lands on its sample, and
// the translation of host events into core operations.

#include "process.hpp"

#include <algorithm>
#include <cstring>

#include "plugin.hpp"
#include "wavetable/numeric.hpp"

namespace quillory::plugin {
namespace {

// An event of the core space whose header claims at least the size of its struct; anything
// shorter would be read past its end.
template <class Event>
const Event* core_event(const clap_event_header_t& header, uint16_t type) noexcept {
  if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != type) return nullptr;
  if (header.size < sizeof(Event)) return nullptr;
  return reinterpret_cast<const Event*>(&header);
}

// Hands the host transport to the processor; without one, no tempo and no position.
void begin_block(core::Processor& processor, const clap_event_transport_t* transport) noexcept {
  if (transport == nullptr) return processor.begin(false, false, 0.0f, 0.0);
  const uint32_t playing_bits = CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
  processor.begin(
      (transport->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0,
      (transport->flags & playing_bits) == playing_bits, to_float(transport->tempo),
      static_cast<double>(transport->song_pos_beats) / static_cast<double>(CLAP_BEATTIME_FACTOR));
}

// Channel 0 of output port 0, or the message explaining why there is none.
struct Output {
  float* const* channels = nullptr;
  uint32_t count = 0;
  const char* error = nullptr;
};

Output main_output(const clap_process_t& process) noexcept {
  if (process.audio_outputs == nullptr || process.audio_outputs_count == 0) {
    return {.error = message::kNoOutputPort};
  }
  const clap_audio_buffer_t& port = process.audio_outputs[0];
  if (port.data32 == nullptr && port.data64 != nullptr) return {.error = message::kExpectedF32};
  if (port.data32 == nullptr && port.channel_count != 0) return {.error = message::kNullBuffers};
  // A first channel without a buffer is as unusable as no channel at all.
  if (port.channel_count == 0 || port.data32 == nullptr || port.data32[0] == nullptr) {
    return {.error = message::kNoOutputChannel};
  }
  return {port.data32, port.channel_count, nullptr};
}

// Channel 0 copied into channels 1, 2, ... up to the first missing buffer.
void copy_to_channels(const Output& output, uint32_t frames) noexcept {
  for (uint32_t c = 1; c < output.count && output.channels[c] != nullptr; ++c) {
    std::memcpy(output.channels[c], output.channels[0], frames * sizeof(float));
  }
}

}  // namespace

uint32_t event_count(const clap_input_events_t* in) noexcept {
  return in != nullptr && in->size != nullptr && in->get != nullptr ? in->size(in) : 0;
}

void apply_param_value(core::ParamValues& params, const clap_event_header_t& header) noexcept {
  auto* event = core_event<clap_event_param_value_t>(header, CLAP_EVENT_PARAM_VALUE);
  if (event == nullptr || event->param_id == CLAP_INVALID_ID) return;
  if (auto index = core::index_of(event->param_id)) {
    params.set(*index, to_float(event->value));
  }
}

void apply_event(core::Processor& processor, core::ParamValues& params,
                 const clap_event_header_t& header) noexcept {
  if (header.space_id != CLAP_CORE_EVENT_SPACE_ID) return;
  switch (header.type) {
    case CLAP_EVENT_NOTE_ON:
      if (auto* note = core_event<clap_event_note_t>(header, CLAP_EVENT_NOTE_ON)) {
        // Keys above 127 are not MIDI keys either: ignored like negative ones.
        if (note->key >= 0 && note->key <= 127) {
          processor.note_on(static_cast<uint8_t>(note->key), to_float(note->velocity));
        }
      }
      break;
    case CLAP_EVENT_NOTE_OFF:
      if (auto* note = core_event<clap_event_note_t>(header, CLAP_EVENT_NOTE_OFF)) {
        if (note->key >= 0 && note->key <= 127) {
          processor.note_off(static_cast<uint8_t>(note->key));
        }
      }
      break;
    case CLAP_EVENT_PARAM_VALUE:
      apply_param_value(params, header);
      break;
    case CLAP_EVENT_MIDI:
      if (auto* midi = core_event<clap_event_midi_t>(header, CLAP_EVENT_MIDI)) {
        processor.midi(midi->data[0], midi->data[1], midi->data[2]);
      }
      break;
    default:
      break;  // choke, note end, expressions, modulation, gestures, transport, SysEx, MIDI 2
  }
}

void report_editor_changes(core::ParamValues& params, const clap_output_events_t* out) noexcept {
  params.take_editor_changes([&](std::size_t index) {
    if (out == nullptr || out->try_push == nullptr) return;
    clap_event_param_value_t event{};
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = core::kParamTable[index].id;
    event.cookie = nullptr;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = params.get(index);
    out->try_push(out, &event.header);  // a full host queue drops the report; nothing to retry
  });
}

clap_process_status AudioProcessor::process(const clap_process_t& block, const char*& error) {
  begin_block(processor, block.transport);
  Output output = main_output(block);
  if (output.error != nullptr) {
    error = output.error;
    return CLAP_PROCESS_ERROR;
  }

  // Events in groups of equal time, each followed by the samples up to the next group. Times
  // earlier than the previous event or beyond the block are clamped into place, so a careless
  // host cannot make a range run backwards or past the buffer.
  const uint32_t frames = block.frames_count;
  float* out = output.channels[0];
  const clap_input_events_t* in = block.in_events;
  const uint32_t count = event_count(in);
  uint32_t cursor = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const clap_event_header_t* event = in->get(in, i);
    if (event == nullptr) continue;
    const uint32_t time = std::clamp(event->time, cursor, frames);
    if (time > cursor) {
      processor.render(out + cursor, time - cursor);
      cursor = time;
    }
    apply_event(processor, params, *event);
  }
  if (frames > cursor) processor.render(out + cursor, frames - cursor);

  processor.end();
  if (frames > 0) copy_to_channels(output, frames);
  report_editor_changes(params, block.out_events);
  return processor.is_active() ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_SLEEP;
}

void AudioProcessor::flush(const clap_input_events_t* in, const clap_output_events_t* out) {
  const uint32_t count = event_count(in);
  for (uint32_t i = 0; i < count; ++i) {
    if (const clap_event_header_t* event = in->get(in, i)) apply_event(processor, params, *event);
  }
  report_editor_changes(params, out);
}

}  // namespace quillory::plugin
