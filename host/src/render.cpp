/*
 * Renders audio offline from a module by turning a timed score into CLAP events block by block,
 * and describes a module's ports and parameters as text. render builds a Host and Instance,
 * restores optional state, resolves parameter names, activates, then for each block queues the
 * events that fall inside it, advances the transport, calls process and interleaves the first two
 * channels into the result. find_param matches a numeric id, an exact name or a case-insensitive
 * name. describe prints the first descriptor, AUv2 codes when offered, the audio and note ports
 * and one line per parameter.
 */
#include "host/render.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "host/state.hpp"

namespace quillory::host {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  // Bytes are cast to unsigned char because std::tolower on a negative char is undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A host event for one score event at `time` within the block.
void push_event(EventList& list, const ScoreEvent& event, std::uint32_t time, clap_id param) {
  // Only the header is passed, but EventList copies header.size bytes from it, so the whole event
  // is stored. A note-off carries velocity 0, and an alternative matching none of these branches
  // pushes nothing.
  if (auto* on = std::get_if<NoteOn>(&event.what)) {
    auto e = note_event(CLAP_EVENT_NOTE_ON, time, on->key, on->velocity);
    list.push(e.header);
  } else if (auto* off = std::get_if<NoteOff>(&event.what)) {
    auto e = note_event(CLAP_EVENT_NOTE_OFF, time, off->key, 0.0);
    list.push(e.header);
  } else if (auto* midi = std::get_if<Midi>(&event.what)) {
    auto e = midi_event(time, midi->status, midi->d1, midi->d2);
    list.push(e.header);
  } else if (auto* change = std::get_if<ParamChange>(&event.what)) {
    auto e = param_event(time, param, change->value);
    list.push(e.header);
  }
}

// Names appear in table order, joined by commas, so stepped plus automatable gives
// "stepped,automatable"; no known bit gives "-".
std::string flags_text(std::uint32_t flags) {
  static constexpr std::pair<std::uint32_t, const char*> kBitNames[] = {
      {CLAP_PARAM_IS_STEPPED, "stepped"},         {CLAP_PARAM_IS_HIDDEN, "hidden"},
      {CLAP_PARAM_IS_AUTOMATABLE, "automatable"}, {CLAP_PARAM_IS_READONLY, "read-only"},
      {CLAP_PARAM_IS_MODULATABLE, "modulatable"},
  };
  std::string text;
  for (auto [bit, name] : kBitNames) {
    if ((flags & bit) == 0) continue;
    if (!text.empty()) text += ",";
    text += name;
  }
  return text.empty() ? "-" : text;
}

}  // namespace

// Returns nullopt without a params extension. A string of digits matches an id; an exact name
// returns at once; otherwise the first case-insensitive match is kept, so with "Cutoff" then
// "cutoff", the query "cutoff" returns the second.
std::optional<clap_id> find_param(const Instance& instance, const std::string& id_or_name) {
  auto* params = instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  if (params == nullptr) return std::nullopt;
  const bool digits =
      !id_or_name.empty() && std::all_of(id_or_name.begin(), id_or_name.end(),
                                         [](char c) { return c >= '0' && c <= '9'; });
  std::optional<clap_id> loose;
  const std::uint32_t count = params->count(instance.plugin());
  for (std::uint32_t i = 0; i < count; ++i) {
    clap_param_info_t info{};
    if (!params->get_info(instance.plugin(), i, &info)) continue;
    if (digits && std::to_string(info.id) == id_or_name) return info.id;
    if (id_or_name == info.name) return info.id;
    if (!loose && same_ignoring_case(id_or_name, info.name)) loose = info.id;
  }
  return loose;
}

// Loads options.state first, then saves the current state, passes it to rewrite_state and loads
// the result, so the rewrite sees any state just loaded. The first failure is returned.
Result<void, std::string> restore(const Instance& instance, const RenderOptions& options) {
  if (options.state) {
    auto loaded = load_state(instance, *options.state);
    if (!loaded) return loaded;
  }
  if (options.rewrite_state) {
    auto current = save_state(instance);
    if (!current) return fail(std::move(current.error()));
    auto document = options.rewrite_state(*current);
    if (!document) return fail(std::move(document.error()));
    auto loaded = load_state(instance, *document);
    if (!loaded) return loaded;
  }
  return {};
}

Result<Rendered, std::string> render(const Module& module, const RenderOptions& options) {
  // The negated comparison also rejects a NaN sample rate.
  if (!(options.sample_rate >= 1.0) || options.block == 0) {
    return fail(std::string("The sample rate and block size must be positive"));
  }
  Host host;
  host.echo_log = true;
  auto created = Instance::create(module, host);
  if (!created) return fail(created.error());
  Instance& instance = *created;
  if (auto restored = restore(instance, options); !restored) return fail(restored.error());

  // Resolve every named parameter once, up front.
  std::vector<clap_id> ids(options.score.events.size(), CLAP_INVALID_ID);
  // Names are resolved before activation, so an unknown parameter fails before any audio is
  // produced.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (auto* change = std::get_if<ParamChange>(&options.score.events[i].what)) {
      auto id = find_param(instance, change->param);
      if (!id) return fail("Unknown parameter: " + change->param);
      ids[i] = *id;
    }
  }
  EventList in, out;
  // Fixed parameter values go in at time 0 of the first block.
  for (const ParamChange& change : options.params) {
    auto id = find_param(instance, change.param);
    if (!id) return fail("Unknown parameter: " + change.param);
    auto e = param_event(0, *id, change.value);
    in.push(e.header);
  }

  // The block size is the maximum frame count, and no block passed to process is larger.
  if (!instance.activate(options.sample_rate, options.block)) {
    return fail(std::string("The plug-in's activate failed"));
  }
  const clap_plugin_t* plugin = instance.plugin();
  plugin->start_processing(plugin);

  // With no length given, it is the score's end plus 2 seconds. 0.5 s at 48000 Hz is 24000 frames,
  // which a block of 100 covers in 240 calls.
  const double seconds = options.seconds.value_or(options.score.end_seconds() + 2.0);
  const auto total =
      static_cast<std::uint64_t>(std::max(0.0, std::ceil(seconds * options.sample_rate)));
  Rendered result;
  result.interleaved.reserve(total * 2);
  StereoBlock block(options.block);

  clap_event_transport_t transport{};
  transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
  transport.flags =
      CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
  transport.tempo = options.score.tempo;

  std::size_t next = 0;
  std::chrono::steady_clock::duration busy{};
  // The last block may be short: 24050 frames in blocks of 100 end with a 50-frame block.
  for (std::uint64_t start = 0; start < total; start += options.block) {
    const auto frames =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(options.block, total - start));
    // Events are taken in order and the loop stops at the first one at or past this block's end,
    // so the score must be sorted by time. An event that falls before the block start is placed at
    // offset 0. At 48000 Hz an event at 0.01 s lands on frame 480, which is offset 80 in the block
    // starting at 400.
    while (next < options.score.events.size()) {
      const ScoreEvent& event = options.score.events[next];
      const auto at = static_cast<std::uint64_t>(std::llround(event.seconds * options.sample_rate));
      if (at >= start + frames) break;
      push_event(in, event, static_cast<std::uint32_t>(at > start ? at - start : 0), ids[next]);
      ++next;
    }
    // The position is taken at the block's start: frame 48000 at 48000 Hz and 120 BPM is 2 beats,
    // stored in CLAP fixed-point beat time.
    const double beats =
        static_cast<double>(start) / options.sample_rate * options.score.tempo / 60.0;
    transport.song_pos_beats = static_cast<clap_beattime>(beats * CLAP_BEATTIME_FACTOR);

    const clap_process_t& process = block.prepare(frames, in, out, &transport);
    // Only the process call is timed, not the event or copy work.
    const auto t0 = std::chrono::steady_clock::now();
    const clap_process_status status = plugin->process(plugin, &process);
    busy += std::chrono::steady_clock::now() - t0;
    // Only an error status stops the render; every other status carries on.
    if (status == CLAP_PROCESS_ERROR) return fail(std::string("The plug-in's process failed"));
    // Copies the first two channels, and only the frames processed in this block.
    for (std::uint32_t i = 0; i < frames; ++i) {
      result.interleaved.push_back(block.channels[0][i]);
      result.interleaved.push_back(block.channels[1][i]);
    }
    // Inputs are cleared so each event is delivered once; the plugin's output events are
    // discarded.
    in.clear();
    out.clear();
  }
  plugin->stop_processing(plugin);
  result.audio_seconds = static_cast<double>(total) / options.sample_rate;
  result.process_seconds = std::chrono::duration<double>(busy).count();
  // The state is saved after rendering, so it reflects the instance as processing left it.
  if (options.save_state) {
    auto saved = save_state(instance);
    if (!saved) return fail(std::move(saved.error()));
    result.state = std::move(*saved);
  }
  return result;
}

Result<std::string, std::string> describe(const Module& module) {
  std::ostringstream text;
  const clap_plugin_factory_t* factory = module.plugin_factory();
  if (factory == nullptr) return fail(std::string("The module has no plug-in factory"));
  // Only the factory's first plugin is described.
  const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
  if (d == nullptr) return fail(std::string("The module has no plug-in"));
  text << "plugin   " << d->name << " (" << d->id << ") " << d->version << "\n"
       << "vendor   " << d->vendor << "  " << d->url << "\n"
       << "clap     " << d->clap_version.major << "." << d->clap_version.minor << "."
       << d->clap_version.revision << "\nfeatures";
  // The features list ends at a null entry, and a null list prints none.
  for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f) text << " " << *f;
  text << "\n";
  if (auto* au = static_cast<const clap_plugin_factory_as_auv2_t*>(
          module.factory(CLAP_PLUGIN_FACTORY_INFO_AUV2))) {
    clap_plugin_info_as_auv2_t info{};
    // AUv2 codes are printed for plugin index 0 only, and only when the factory supplies them.
    if (au->get_auv2_info(au, 0, &info)) {
      text << "auv2     " << info.au_type << " " << info.au_subt << " " << au->manufacturer_code
           << " (" << au->manufacturer_name << ")\n";
    }
  }

  Host host;
  host.echo_log = true;
  auto created = Instance::create(module, host, d->id);
  if (!created) return fail(created.error());
  const Instance& instance = *created;
  const clap_plugin_t* plugin = instance.plugin();
  if (auto* ports = instance.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS)) {
    // Output ports (0) are listed before input ports (1); the int is passed as the is_input flag.
    for (int input = 0; input < 2; ++input) {
      for (std::uint32_t i = 0; i < ports->count(plugin, input); ++i) {
        clap_audio_port_info_t info{};
        if (!ports->get(plugin, i, input, &info)) continue;
        text << (input ? "audio in " : "audio out") << " " << info.id << " \"" << info.name << "\" "
             << info.channel_count << " ch " << (info.port_type ? info.port_type : "") << "\n";
      }
    }
  }
  if (auto* ports = instance.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS)) {
    // Only input note ports are listed.
    for (std::uint32_t i = 0; i < ports->count(plugin, true); ++i) {
      clap_note_port_info_t info{};
      if (!ports->get(plugin, i, true, &info)) continue;
      text << "note in  " << info.id << " \"" << info.name << "\" dialects 0x" << std::hex
           << info.supported_dialects << std::dec << "\n";
    }
  }
  if (auto* params = instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)) {
    const std::uint32_t count = params->count(plugin);
    text << "parameters " << count << "\n";
    for (std::uint32_t i = 0; i < count; ++i) {
      clap_param_info_t info{};
      if (!params->get_info(plugin, i, &info)) continue;
      // Starts as "?" and is printed whatever value_to_text returns.
      char value[64] = "?";
      params->value_to_text(plugin, info.id, info.default_value, value, sizeof value);
      char line[2400];  // room for a full name and module
      // snprintf cuts the line at the buffer size; the widths align columns for typical names.
      std::snprintf(line, sizeof line, "%4u id %-4u %-24s %-16s %10g .. %-10g default %s [%s]\n", i,
                    info.id, info.name, info.module, info.min_value, info.max_value, value,
                    flags_text(info.flags).c_str());
      text << line;
    }
  }
  return text.str();
}

}  // namespace quillory::host
