/*
 * Loads a CLAP module with dlopen, creates plugin instances from its factory against a Host that
 * answers extension queries, and builds the event lists and audio buffers handed to process.
 * Module owns the library handle and calls deinit before dlclose; Instance owns a plugin and
 * deactivates it before destroying it. Host exposes a clap_host_t whose host_data points back at
 * the Host, so the static callbacks can update its logs and counters. EventList packs
 * variable-size events into 8-byte words and serves them as both a CLAP input and output queue,
 * and StereoBlock wires channel buffers into one output port for each process call.
 */
#include "host/loader.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/gui_host.hpp"

namespace quillory::host {

// ---- Module -----------------------------------------------------------------------------------

Result<Module, std::string> Module::open(const std::string& path) {
  // RTLD_NOW resolves every symbol at load time so missing symbols fail here. RTLD_LOCAL keeps the
  // module's symbols from being used to resolve modules loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror is read right after the failure; if it has no text, a fixed message is used.
    const char* why = dlerror();
    return fail("Couldn't load " + path + ": " + (why != nullptr ? why : "unknown error"));
  }
  // clap_entry is a data symbol (a struct of function pointers), not a function, so it is cast to
  // a struct pointer.
  auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
  if (entry == nullptr) {
    dlclose(handle);
    return fail(path + " has no clap_entry");
  }
  // Only the major version must match. The three entry functions are required because this module
  // calls them later.
  if (entry->clap_version.major != CLAP_VERSION_MAJOR || entry->init == nullptr ||
      entry->deinit == nullptr || entry->get_factory == nullptr) {
    dlclose(handle);
    return fail(path + " has an incompatible clap_entry");
  }
  // init gets the library path. On failure the library is closed without deinit, since init never
  // succeeded.
  if (!entry->init(path.c_str())) {
    dlclose(handle);
    return fail(path + ": clap_entry.init failed");
  }
  return Module(handle, entry);
}

// The moved-from Module keeps null pointers, so its destructor skips deinit and dlclose and each
// loaded library is shut down once.
Module::Module(Module&& other) noexcept : handle_(other.handle_), entry_(other.entry_) {
  other.handle_ = nullptr;
  other.entry_ = nullptr;
}

Module::~Module() {
  if (handle_ == nullptr) return;
  // deinit runs before dlclose because the module's code must still be mapped when it is called.
  entry_->deinit();
  dlclose(handle_);
}

// ---- Host -------------------------------------------------------------------------------------

namespace {

Host& host_of(const clap_host_t* host) {
  return *static_cast<Host*>(host->host_data);
}

// Each message is stored with its severity; a null message is stored as an empty string.
void host_log(const clap_host_t* clap, clap_log_severity severity, const char* message) {
  Host& host = host_of(clap);
  host.logs.push_back({severity, message != nullptr ? message : ""});
  if (host.echo_log) std::fprintf(stderr, "[plugin log %d] %s\n", severity, message);
}

// Counts rescan requests and keeps only the latest flags.
void host_params_rescan(const clap_host_t* clap, clap_param_rescan_flags flags) {
  Host& host = host_of(clap);
  ++host.rescans;
  host.last_rescan_flags = flags;
}
// Clear and flush requests are accepted and ignored.
void host_params_clear(const clap_host_t*, clap_id, clap_param_clear_flags) {}
void host_params_request_flush(const clap_host_t*) {}

// The main thread is whichever thread was recorded in main_thread; every other thread counts as
// the audio thread, so exactly one of these two answers is true for any caller.
bool host_is_main_thread(const clap_host_t* clap) {
  return std::this_thread::get_id() == host_of(clap).main_thread;
}
bool host_is_audio_thread(const clap_host_t* clap) {
  return !host_is_main_thread(clap);
}

constexpr clap_host_log_t log_extension{host_log};
constexpr clap_host_thread_check_t thread_check_extension{host_is_main_thread,
                                                          host_is_audio_thread};
constexpr clap_host_params_t params_extension{host_params_rescan, host_params_clear,
                                              host_params_request_flush};

// Every query is counted, including failed ones, and a null id is treated as an empty name.
// Built-in tables are checked first, each gated by its offer flag, then more_extensions by exact
// name, then the event loop, so an earlier match wins.
const void* host_get_extension(const clap_host_t* clap, const char* id) {
  Host& host = host_of(clap);
  ++host.extension_queries;
  std::string_view wanted(id != nullptr ? id : "");
  if (host.offer_log && wanted == CLAP_EXT_LOG) return &log_extension;
  if (host.offer_params && wanted == CLAP_EXT_PARAMS) return &params_extension;
  if (host.offer_thread_check && wanted == CLAP_EXT_THREAD_CHECK) return &thread_check_extension;
  for (const auto& [name, table] : host.more_extensions) {
    if (wanted == name) return table;
  }
  if (host.event_loop != nullptr) return host.event_loop->extension(wanted);
  return nullptr;
}

// Shared by the restart, process and callback requests, which this host ignores.
void host_request(const clap_host_t*) {}

}  // namespace

// host_data is `this`, so the callbacks find the Host by address, and the Host must stay at that
// address while a plugin holds its clap_host_t.
Host::Host()
    : clap_{CLAP_VERSION_INIT,  this,         "quillory-host", "Ostravel",  "", "1.0.0",
            host_get_extension, host_request, host_request,    host_request} {}

// ---- EventList --------------------------------------------------------------------------------

namespace {

// ctx points back at the EventList, so both queues read the same storage.
uint32_t list_size(const clap_input_events_t* list) {
  return static_cast<uint32_t>(static_cast<const EventList*>(list->ctx)->size());
}
const clap_event_header_t* list_get(const clap_input_events_t* list, uint32_t index) {
  const auto& events = *static_cast<const EventList*>(list->ctx);
  // An index past the end gives null instead of reading outside the list.
  return index < events.size() ? &events[index] : nullptr;
}
// Null events are refused with false; other events are copied in, so the plugin's own event memory
// isn't kept.
bool list_push(const clap_output_events_t* list, const clap_event_header_t* event) {
  if (event == nullptr) return false;
  static_cast<EventList*>(list->ctx)->push(*event);
  return true;
}

}  // namespace

// Both CLAP views share `this` as ctx, so an EventList must not move while a plugin holds them.
EventList::EventList() : input_{this, list_size, list_get}, output_{this, list_push} {}

void EventList::push(const clap_event_header_t& event) {
  // event.size is the size of the whole event, and the header is its first member, so copying from
  // the header's address copies the full event; the size is never less than a header. A 20-byte
  // event takes (20+7)/8 = 3 words, 24 bytes, so every event starts 8-byte aligned.
  const std::size_t size = std::max<std::size_t>(event.size, sizeof event);
  const std::size_t words = (size + 7) / 8;
  offsets_.push_back(words_.size());
  // Offsets are word indices, not pointers, so a reallocation here leaves earlier entries valid.
  words_.resize(words_.size() + words);
  std::memcpy(words_.data() + offsets_.back(), &event, size);
}

// note_id -1 leaves the note id unspecified; notes always go to port 0, channel 0.
clap_event_note_t note_event(std::uint16_t type, std::uint32_t time, std::int16_t key,
                             double velocity) {
  clap_event_note_t event{};
  event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
  event.note_id = -1;
  event.port_index = 0;
  event.channel = 0;
  event.key = key;
  event.velocity = velocity;
  return event;
}

// The -1 values for note, port, channel and key make the value apply to all of them, not to one
// voice.
clap_event_param_value_t param_event(std::uint32_t time, clap_id id, double value) {
  clap_event_param_value_t event{};
  event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  event.param_id = id;
  event.note_id = -1;
  event.port_index = -1;
  event.channel = -1;
  event.key = -1;
  event.value = value;
  return event;
}

// MIDI always goes to note port 0.
clap_event_midi_t midi_event(std::uint32_t time, std::uint8_t status, std::uint8_t d1,
                             std::uint8_t d2) {
  clap_event_midi_t event{};
  event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
  event.port_index = 0;
  event.data[0] = status;
  event.data[1] = d1;
  event.data[2] = d2;
  return event;
}

// ---- Instance ---------------------------------------------------------------------------------

Result<Instance, std::string> Instance::create(const Module& module, const Host& host,
                                               const char* plugin_id) {
  const clap_plugin_factory_t* factory = module.plugin_factory();
  if (factory == nullptr) return fail(std::string("The module has no plug-in factory"));
  // With no id given, the first descriptor in the factory is used.
  if (plugin_id == nullptr) {
    if (factory->get_plugin_count(factory) == 0) return fail(std::string("The module is empty"));
    plugin_id = factory->get_plugin_descriptor(factory, 0)->id;
  }
  const clap_plugin_t* plugin = factory->create_plugin(factory, host.clap(), plugin_id);
  if (plugin == nullptr) return fail("create_plugin failed for " + std::string(plugin_id));
  // A plugin whose init fails is destroyed before returning, so nothing is left allocated.
  if (!plugin->init(plugin)) {
    plugin->destroy(plugin);
    return fail(std::string("The plug-in's init failed"));
  }
  return Instance(plugin);
}

Instance::~Instance() {
  // A moved-from Instance holds null and skips teardown; otherwise the plugin is deactivated
  // before it is destroyed.
  if (plugin_ == nullptr) return;
  deactivate();
  plugin_->destroy(plugin_);
}

bool Instance::activate(double sample_rate, std::uint32_t max_frames) {
  // The minimum block is 1 frame and the maximum is max_frames. active_ records the result, so
  // deactivate only calls into the plugin after a successful activate.
  active_ = plugin_->activate(plugin_, sample_rate, 1, max_frames);
  return active_;
}

void Instance::deactivate() {
  if (!active_) return;
  plugin_->deactivate(plugin_);
  active_ = false;
}

// ---- StereoBlock ------------------------------------------------------------------------------

StereoBlock::StereoBlock(std::uint32_t frames, std::uint32_t count)
    : channels(count, std::vector<float>(frames)), pointers(count) {
  // Each pointer refers into a channel's own storage; the channels are never resized afterwards,
  // so the pointers stay valid.
  for (std::uint32_t c = 0; c < count; ++c) pointers[c] = channels[c].data();
  port.data32 = pointers.data();
  port.channel_count = count;
}

clap_process_t& StereoBlock::prepare(std::uint32_t frames, const EventList& in,
                                     const EventList& out,
                                     const clap_event_transport_t* transport) {
  // steady_time -1 marks the sample clock as unavailable. The returned struct is a member, so the
  // pointer given to process stays valid until the next prepare.
  process.steady_time = -1;
  process.frames_count = frames;
  process.transport = transport;
  process.audio_inputs = nullptr;
  process.audio_outputs = &port;
  process.audio_inputs_count = 0;
  process.audio_outputs_count = 1;
  process.in_events = in.input();
  process.out_events = out.output();
  return process;
}

}  // namespace quillory::host
