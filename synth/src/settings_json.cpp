// The JSON form of the settings record. Each record is described once, as a table of its fields
// (name, required or optional, how to read and write the member); reading and writing both walk
// these tables, so the two directions cannot drift apart.

#include "synth/settings_json.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "wavetable/numeric.hpp"

namespace quillory::synth {
namespace {

// Records are read from the reader's values and written as nlohmann values, which print with
// their keys sorted.
using Json = nlohmann::json;
using json::Value;

// What went wrong and where: path is the chain of keys and indices leading to the bad value.
struct Problem {
  std::string path;
  std::string what;
};
using Status = Result<void, Problem>;

Failure<Problem> problem(std::string what) {
  return fail(Problem{{}, std::move(what)});
}

// Prefixes a problem's path with the key or index under which it was met.
Problem within(std::string_view step, Problem p) {
  const bool joined = p.path.empty() || p.path.front() == '[';
  p.path = std::string(step) + (joined ? "" : ".") + p.path;
  return p;
}

std::string index_step(std::size_t i) {
  return "[" + std::to_string(i) + "]";
}

// ---- Enumerations: JSON strings by ordinal.

constexpr std::array<std::string_view, kFilterTypeCount> kFilterTypeNames{"off", "lowpass",
                                                                            "highpass", "bandpass"};
constexpr std::array<std::string_view, kLfoShapeCount> kLfoShapeNames{"sine", "triangle", "saw",
                                                                        "square", "random"};

std::span<const std::string_view> names_of(FilterType) {
  return kFilterTypeNames;
}
std::span<const std::string_view> names_of(LfoShape) {
  return kLfoShapeNames;
}

// ---- Every value reader and writer, declared first so the field tables can use any of them.

Status read_value(const Value& j, float& out);
Status read_value(const Value& j, bool& out);
Status read_value(const Value& j, FilterType& out);
Status read_value(const Value& j, LfoShape& out);
Status read_value(const Value& j, std::array<std::uint8_t, 3>& out);
template <class T>
Status read_value(const Value& j, std::array<T, 3>& out);
Status read_value(const Value& j, Adsr& out);
Status read_value(const Value& j, Filter& out);
Status read_value(const Value& j, Lfo& out);
Status read_value(const Value& j, Route& out);
Status read_value(const Value& j, ModMatrix& out);
Status read_value(const Value& j, Settings& out);

Json write_value(float v);
Json write_value(bool v);
Json write_value(FilterType v);
Json write_value(LfoShape v);
Json write_value(const std::array<std::uint8_t, 3>& v);
template <class T>
Json write_value(const std::array<T, 3>& v);
Json write_value(const Adsr& v);
Json write_value(const Filter& v);
Json write_value(const Lfo& v);
Json write_value(const Route& v);
Json write_value(const ModMatrix& v);
Json write_value(const Settings& v);

// ---- Field tables.

enum Presence : bool { Optional = false, Required = true };

template <class R>
struct Field {
  std::string_view name;
  Presence presence;
  Status (*read)(const Value&, R&);
  Json (*write)(const R&);
};

template <class M>
struct member_of;
template <class R, class T>
struct member_of<T R::*> {
  using record = R;
};
template <auto M>
using record_of = typename member_of<decltype(M)>::record;

template <auto M>
Status read_member(const Value& j, record_of<M>& record) {
  return read_value(j, record.*M);
}
template <auto M>
Json write_member(const record_of<M>& record) {
  return write_value(record.*M);
}
template <auto M>
constexpr Field<record_of<M>> field(std::string_view name, Presence presence) {
  return {name, presence, &read_member<M>, &write_member<M>};
}

// Fields in declaration order: the order of the array form. An absent optional field keeps the
// value of a default-constructed record, which is the fixed default the JSON form gives it.
constexpr std::array kAdsrFields{
    field<&Adsr::a>("a", Required),
    field<&Adsr::d>("d", Required),
    field<&Adsr::s>("s", Required),
    field<&Adsr::r>("r", Required),
};
constexpr std::array kFilterFields{
    field<&Filter::type>("type", Required),
    field<&Filter::cutoff>("cutoff", Required),
    field<&Filter::resonance>("resonance", Required),
};
constexpr std::array kLfoFields{
    field<&Lfo::rate>("rate", Required),
    field<&Lfo::shape>("shape", Required),
    field<&Lfo::unipolar>("unipolar", Optional),
    field<&Lfo::sync>("sync", Optional),
};
constexpr std::array kRouteFields{
    field<&Route::x>("x", Optional),     field<&Route::y>("y", Optional),
    field<&Route::z>("z", Optional),     field<&Route::cutoff>("cutoff", Optional),
    field<&Route::res>("res", Optional), field<&Route::pitch>("pitch", Optional),
    field<&Route::amp>("amp", Optional),
};
constexpr std::array kModMatrixFields{
    field<&ModMatrix::lfo>("lfo", Required),     field<&ModMatrix::env>("env", Required),
    field<&ModMatrix::env2>("env2", Optional),   field<&ModMatrix::vel>("vel", Optional),
    field<&ModMatrix::wheel>("wheel", Optional), field<&ModMatrix::pressure>("pressure", Optional),
    field<&ModMatrix::key>("key", Optional),     field<&ModMatrix::cc>("cc", Optional),
};
constexpr std::array kSettingsFields{
    field<&Settings::adsr>("adsr", Required),     field<&Settings::adsr2>("adsr2", Optional),
    field<&Settings::lfos>("lfos", Required),     field<&Settings::mod>("mod", Required),
    field<&Settings::filter>("filter", Optional), field<&Settings::tempo>("tempo", Optional),
    field<&Settings::cc>("cc", Optional),
};

// ---- Records.

// Reads a record from an object (by key) or an array (by position), starting from the record's
// defaults. `out` is written only when the whole record was read.
template <class R, std::size_t N>
Status read_record(const Value& j, R& out, const std::array<Field<R>, N>& fields) {
  R record{};
  auto read_field = [&](const Field<R>& f, const Value* value) -> Status {
    if (value == nullptr) {
      if (f.presence == Required) return fail(Problem{std::string(f.name), "missing"});
      return {};
    }
    if (auto read = f.read(*value, record); !read) return fail(within(f.name, read.error()));
    return {};
  };
  if (j.is_object()) {
    for (const auto& f : fields) {
      if (auto read = read_field(f, j.find(f.name)); !read) return read;
    }
  } else if (j.is_array()) {
    const auto values = j.elements();
    if (values.size() > N) {
      return problem("expected at most " + std::to_string(N) + " values, got " +
                     std::to_string(values.size()));
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (auto read = read_field(fields[i], i < values.size() ? &values[i] : nullptr); !read)
        return read;
    }
  } else {
    return problem("expected an object or an array, got " + std::string(j.type_name()));
  }
  out = record;
  return {};
}

template <class R, std::size_t N>
Json write_record(const R& record, const std::array<Field<R>, N>& fields) {
  Json out = Json::object();
  for (const auto& f : fields) out[std::string(f.name)] = f.write(record);
  return out;
}

Status read_value(const Value& j, Adsr& out) {
  return read_record(j, out, kAdsrFields);
}
Status read_value(const Value& j, Filter& out) {
  return read_record(j, out, kFilterFields);
}
Status read_value(const Value& j, Lfo& out) {
  return read_record(j, out, kLfoFields);
}
Status read_value(const Value& j, Route& out) {
  return read_record(j, out, kRouteFields);
}
Status read_value(const Value& j, ModMatrix& out) {
  return read_record(j, out, kModMatrixFields);
}
Status read_value(const Value& j, Settings& out) {
  return read_record(j, out, kSettingsFields);
}

Json write_value(const Adsr& v) {
  return write_record(v, kAdsrFields);
}
Json write_value(const Filter& v) {
  return write_record(v, kFilterFields);
}
Json write_value(const Lfo& v) {
  return write_record(v, kLfoFields);
}
Json write_value(const Route& v) {
  return write_record(v, kRouteFields);
}
Json write_value(const ModMatrix& v) {
  return write_record(v, kModMatrixFields);
}
Json write_value(const Settings& v) {
  return write_record(v, kSettingsFields);
}

// ---- Scalars.

Status read_value(const Value& j, float& out) {
  const auto number = j.as_double();
  if (!number) return problem("expected a number, got " + std::string(j.type_name()));
  out = quillory::to_float(*number);
  return {};
}

Json write_value(float v) {
  if (!std::isfinite(v)) return nullptr;
  return static_cast<double>(v);
}

Status read_value(const Value& j, bool& out) {
  if (!j.is_boolean()) return problem("expected true or false, got " + std::string(j.type_name()));
  out = j.boolean();
  return {};
}

Json write_value(bool v) {
  return v;
}

// An enumeration is its lower-case string, or an object whose only member is that string with
// null as its value.
template <class E>
Status read_enum(const Value& j, E& out) {
  std::string_view text;
  if (j.is_string()) {
    text = j.string();
  } else if (j.is_object() && j.members().size() == 1 && j.members()[0].value.is_null()) {
    text = j.members()[0].key;
  } else {
    return problem("expected a string, got " + std::string(j.type_name()));
  }
  const auto names = names_of(E{});
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) {
      out = static_cast<E>(i);
      return {};
    }
  }
  std::string accepted;
  for (const auto name : names) accepted += (accepted.empty() ? "" : ", ") + std::string(name);
  return problem("unknown value \"" + std::string(text) + "\", expected one of " + accepted);
}

template <class E>
Json write_enum(E v) {
  const auto names = names_of(v);
  const auto i = static_cast<std::size_t>(v);
  return std::string(i < names.size() ? names[i] : names[0]);
}

Status read_value(const Value& j, FilterType& out) {
  return read_enum(j, out);
}
Status read_value(const Value& j, LfoShape& out) {
  return read_enum(j, out);
}
Json write_value(FilterType v) {
  return write_enum(v);
}
Json write_value(LfoShape v) {
  return write_enum(v);
}

// ---- Fixed groups of three.

Status expect_three(const Value& j) {
  if (!j.is_array()) return problem("expected an array of 3, got " + std::string(j.type_name()));
  if (j.elements().size() != 3) {
    return problem("expected exactly 3 elements, got " + std::to_string(j.elements().size()));
  }
  return {};
}

template <class T>
Status read_value(const Value& j, std::array<T, 3>& out) {
  if (auto ok = expect_three(j); !ok) return ok;
  std::array<T, 3> group{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (auto read = read_value(j.elements()[i], group[i]); !read) {
      return fail(within(index_step(i), read.error()));
    }
  }
  out = group;
  return {};
}

template <class T>
Json write_value(const std::array<T, 3>& v) {
  Json out = Json::array();
  for (const auto& element : v) out.push_back(write_value(element));
  return out;
}

// Controller numbers: three JSON integers from 0 to 255 (a number with a fraction or exponent is
// not an integer here).
Status read_value(const Value& j, std::array<std::uint8_t, 3>& out) {
  if (auto ok = expect_three(j); !ok) return ok;
  std::array<std::uint8_t, 3> numbers{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto n = j.elements()[i].whole(255);
    if (!n) return fail(Problem{index_step(i), "expected an integer from 0 to 255"});
    numbers[i] = static_cast<std::uint8_t>(*n);
  }
  out = numbers;
  return {};
}

Json write_value(const std::array<std::uint8_t, 3>& v) {
  Json out = Json::array();
  for (const auto n : v) out.push_back(static_cast<unsigned>(n));
  return out;
}

}  // namespace

nlohmann::json settings_to_json(const Settings& settings) {
  return write_value(settings);
}

Result<Settings, std::string> settings_from_json(const json::Value& value) {
  Settings settings;
  if (auto read = read_value(value, settings); !read) {
    const Problem& p = read.error();
    return fail(p.path.empty() ? p.what : p.path + ": " + p.what);
  }
  return settings;
}

Result<Settings, std::string> read_settings(std::string_view text) {
  auto document = json::read(text);
  if (!document) return fail("parse error: " + document.error());
  return settings_from_json(document->root());
}

}  // namespace quillory::synth
