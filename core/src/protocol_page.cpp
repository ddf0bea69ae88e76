// Page::handle and Page::init, and the builders that read the instance's core.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "core/core.hpp"
#include "core/params.hpp"
#include "core/protocol.hpp"
#include "core/table_file.hpp"
#include "synth/settings_json.hpp"
#include "wavetable/numeric.hpp"

namespace quillory::core {
namespace {

using nlohmann::json;
using Actions = std::vector<Action>;

constexpr float kDefaultVelocity = 0.8f;
constexpr double kMinKey = 0.0;
constexpr double kMaxKey = 255.0;
constexpr double kMinZoom = 0.5;
constexpr double kMaxZoom = 2.0;

// --- Field access: a field of the wrong kind is the same as a missing one ---------------------

using synth::json::Value;

const Value* field(const Value& object, std::string_view key) {
  return object.find(key);
}

// Any JSON number, as double precision.
std::optional<double> number(const Value& object, std::string_view key) {
  const Value* v = field(object, key);
  return v != nullptr ? v->as_double() : std::nullopt;
}

// A number written as an integer of 0 or more: no fraction, exponent or sign.
std::optional<std::size_t> whole(const Value& object, std::string_view key) {
  const Value* v = field(object, key);
  if (v == nullptr) return std::nullopt;
  return v->whole(std::numeric_limits<std::size_t>::max());
}

std::optional<std::string_view> text(const Value& object, std::string_view key) {
  const Value* v = field(object, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->string();
}

// A value as it was read, to be written back unchanged: integers stay integers, as far as 64 bits
// hold them.
json to_json(const Value& v) {
  switch (v.kind()) {
    case synth::json::Kind::Null:
      return nullptr;
    case synth::json::Kind::Boolean:
      return v.boolean();
    case synth::json::Kind::Number:
      if (const auto n = v.whole(std::numeric_limits<std::uint64_t>::max())) return *n;
      if (v.number().integral) {
        const auto t = v.number().text;
        std::int64_t i = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), i);
        if (ec == std::errc() && end == t.data() + t.size()) return i;
      }
      return *v.as_double();
    case synth::json::Kind::String:
      return std::string(v.string());
    case synth::json::Kind::Array: {
      json out = json::array();
      for (const Value& e : v.elements()) out.push_back(to_json(e));
      return out;
    }
    case synth::json::Kind::Object: {
      json out = json::object();
      for (const auto& m : v.members()) out[std::string(m.key)] = to_json(m.value);
      return out;
    }
  }
  return nullptr;
}

// Writes a single-precision value widened to double (non-finite values print as null).
json widened(float v) {
  return static_cast<double>(v);
}

json triple(const std::array<float, 3>& v) {
  return json::array({widened(v[0]), widened(v[1]), widened(v[2])});
}

// --- Messages to the page ---------------------------------------------------------------------

// Appends a single-precision value widened to double exactly as dump_json writes it (null when not
// finite): through the library's own shortest-digits formatter, so the texts cannot differ.
void append_widened(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char digits[64];
  out.append(digits,
             nlohmann::detail::to_chars(digits, digits + sizeof digits, static_cast<double>(v)));
}

void append_triple(std::string& out, const std::array<float, 3>& v) {
  out += '[';
  append_widened(out, v[0]);
  out += ',';
  append_widened(out, v[1]);
  out += ',';
  append_widened(out, v[2]);
  out += ']';
}

// Sent at every "tick", so written by hand, keys in ascending order, rather than built as a JSON
// value and printed.
std::string live_message(const LiveSnapshot& live) {
  std::string out;
  out.reserve(384);
  out += R"({"mod":{"cc":)";
  append_triple(out, live.cc);
  const std::pair<std::string_view, float> scalars[] = {
      {R"(,"env":)", live.env}, {R"(,"env2":)", live.env2}, {R"(,"key":)", live.key}};
  for (const auto& [key, value] : scalars) {
    out += key;
    append_widened(out, value);
  }
  out += R"(,"lfo":)";
  append_triple(out, live.lfo);
  const std::pair<std::string_view, float> more[] = {
      {R"(,"pressure":)", live.pressure}, {R"(,"vel":)", live.vel}, {R"(,"wheel":)", live.wheel}};
  for (const auto& [key, value] : more) {
    out += key;
    append_widened(out, value);
  }
  out += R"(},"position":)";
  if (live.position) {
    append_triple(out, *live.position);
  } else {
    out += "null";
  }
  out += R"(,"type":"live"})";
  return out;
}

std::string params_message(const Core& core) {
  auto [settings, position] = params_json(core);
  return dump_json(
      {{"position", std::move(position)}, {"synth", std::move(settings)}, {"type", "params"}});
}

// {"name": ..., <between>, "table": {...}, "type": <type>} for the current table, encoded under
// the record's lock straight from its samples. `between` holds members whose keys sort between
// "name" and "table", each written as ',"key":value'.
std::string table_message(const Core& core, std::string_view between, std::string_view type) {
  return core.tables.visit_table_data([&](const TableData& record) {
    std::string out = R"({"name":)";
    out += dump_json(record.name);
    out += between;
    out += R"(,"table":)";
    encode_table(record, out);
    out += R"(,"type":)";
    out += dump_json(type);
    out += '}';
    return out;
  });
}

// --- Messages from the page -------------------------------------------------------------------

// Appends one action, built in place in the list.
template <class T>
void add(Actions& out, T action) {
  out.emplace_back().value.emplace<T>(std::move(action));
}

void on_ready(Page& page, Core& core, const Value&, Actions& out) {
  add(out, Action::Send{page.init(core)});
}

void on_tick(Page& page, Core& core, const Value&, Actions& out) {
  add(out, Action::Send{live_message(core.live.read())});
  const std::uint32_t epoch = core.params.epoch();
  if (epoch == page.seen_epoch) return;
  page.seen_epoch = epoch;
  // The editor's own changes leave the epoch at the editor epoch: those are not sent back.
  if (epoch != core.params.editor_epoch()) add(out, Action::Send{params_message(core)});
}

void on_param(Page&, Core& core, const Value& message, Actions&) {
  const auto name = text(message, "name");
  if (!name) return;
  const auto id = param_id(*name);
  const auto index = id ? index_of(*id) : std::nullopt;
  const auto value = number(message, "value");
  if (!index || !value) return;
  core.params.set_from_editor(*index, quillory::to_float(*value));
}

// The key of a note number: limited to 0..255 and truncated toward zero.
std::uint8_t note_key(double note) {
  return static_cast<std::uint8_t>(std::clamp(note, kMinKey, kMaxKey));
}

void on_note_on(Core& core, const Value& msg) {
  const auto note = number(msg, "note");
  if (!note) return;
  const auto velocity = number(msg, "velocity");
  core.command(Command::note_on(note_key(*note),
                                velocity ? quillory::to_float(*velocity) : kDefaultVelocity));
}

void on_note_off(Core& core, const Value& msg) {
  if (const auto note = number(msg, "note")) core.command(Command::note_off(note_key(*note)));
}

void on_all_off(Core& core, const Value&) {
  core.command(Command::all_off());
}

void on_synth(Core& core, const Value& msg) {
  const Value* record = field(msg, "synth");
  if (record == nullptr) return;
  if (auto settings = synth::settings_from_json(*record)) {
    core.params.apply_settings_from_editor(*settings);
  }
}

// The messages the page would give its own audio engine, forwarded inside "worklet".
using WorkletHandler = void (*)(Core&, const Value&);
constexpr std::array<std::pair<std::string_view, WorkletHandler>, 4> kWorkletHandlers{{
    {"noteOn", on_note_on},
    {"noteOff", on_note_off},
    {"allOff", on_all_off},
    {"synth", on_synth},
}};

void on_worklet(Page&, Core& core, const Value& message, Actions&) {
  const Value* msg = field(message, "msg");
  if (msg == nullptr || !msg->is_object()) return;
  const auto type = text(*msg, "type");
  if (!type) return;
  for (const auto& [name, handler] : kWorkletHandlers) {
    if (name == *type) return handler(core, *msg);
  }
}

void on_table(Page&, Core& core, const Value& message, Actions& out) {
  const auto frame_size = whole(message, "frameSize");
  const auto rows = whole(message, "rows");
  const auto layers = whole(message, "layers");
  if (!frame_size || !rows || !layers) return;
  const Value* data = field(message, "data");
  auto samples = data ? decode_samples(*data) : std::nullopt;
  if (!samples) return;
  auto installed =
      core.tables.install_from_editor(*frame_size, *rows, *layers, std::move(*samples));
  if (!installed) add(out, Action::Send{error(installed.error())});
}

void on_frame(Page&, Core& core, const Value& message, Actions&) {
  const auto index = whole(message, "index");
  if (!index) return;
  const Value* data = field(message, "data");
  const auto samples = data ? decode_samples(*data) : std::nullopt;
  if (!samples) return;
  // A frame that does not fit is dropped; the page is not told.
  (void)core.tables.replace_frame(*index, *samples);
}

void on_meta(Page&, Core& core, const Value& message, Actions&) {
  if (const auto name = text(message, "name")) core.tables.rename(*name);
}

void on_pick(Page&, Core&, const Value& message, Actions& out) {
  Action::Pick pick;
  if (const Value* extensions = field(message, "extensions")) {
    for (const Value& e : extensions->elements()) {
      if (e.is_string()) pick.extensions.emplace_back(e.string());
    }
  }
  if (const Value* id = field(message, "id")) pick.id = to_json(*id);
  const Value* multiple = field(message, "multiple");
  pick.multiple = multiple != nullptr && multiple->boolean();
  add(out, std::move(pick));
}

void on_open(Page&, Core&, const Value&, Actions& out) {
  add(out, Action::Open{});
}

void on_zoom(Page&, Core&, const Value& message, Actions& out) {
  const auto scale = number(message, "scale");
  if (scale && *scale >= kMinZoom && *scale <= kMaxZoom) add(out, Action::Zoom{*scale});
}

using Handler = void (*)(Page&, Core&, const Value&, Actions&);
constexpr std::array<std::pair<std::string_view, Handler>, 10> kHandlers{{
    {"ready", on_ready},
    {"tick", on_tick},
    {"param", on_param},
    {"worklet", on_worklet},
    {"table", on_table},
    {"frame", on_frame},
    {"meta", on_meta},
    {"pick", on_pick},
    {"open", on_open},
    {"zoom", on_zoom},
}};

}  // namespace

ParamsJson params_json(const Core& core) {
  return {synth::settings_to_json(core.params.settings()), triple(core.params.position())};
}

std::string table(const Core& core) {
  return table_message(core, {}, "table");
}

std::string open_path(Core& core, const std::filesystem::path& path) {
  auto record = read_table_file(path);
  if (!record) return error(record.error());
  if (auto installed = core.tables.install(std::move(*record)); !installed) {
    return error(installed.error());
  }
  return table(core);
}

std::vector<Action> Page::handle(Core& core, std::string_view message) {
  const auto document = synth::json::read(message);
  if (!document || !document->root().is_object()) return {};
  const Value& root = document->root();
  const auto type = text(root, "type");
  if (!type) return {};
  Actions out;
  for (const auto& [name, handler] : kHandlers) {
    if (name == *type) {
      handler(*this, core, root, out);
      break;
    }
  }
  return out;
}

std::string Page::init(const Core& core) {
  // The epoch is read before the values: a change that lands in between is then sent again at
  // the next "tick" rather than lost.
  seen_epoch = core.params.epoch();
  auto [settings, position] = params_json(core);
  const std::string between =
      R"(,"position":)" + dump_json(position) + R"(,"synth":)" + dump_json(settings);
  return table_message(core, between, "init");
}

}  // namespace quillory::core
