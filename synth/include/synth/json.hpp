#pragma once
// The one JSON reader (RFC 8259, strict) for every text we read: the settings, the page messages
// and the saved state. Two forms over one cursor:
//
// - Cursor: for documents read field by field (the saved state). The caller walks the structure it
//   expects; the cursor checks the grammar, UTF-8, escapes and nesting on the way and keeps the
//   first error with its line and column.
// - read(): the whole text as a Document of Values, for messages whose handlers look members up
//   by name (page messages, the settings record). It refuses what the cursor refuses, and also any
//   object that holds the same key twice, nesting deeper than kMaxDepth and numbers beyond the
//   range of a double.
//
// Strings without escapes are given as views into the input, so a megabyte-long string is never
// copied. Also the string writer that matches the reader.

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wavetable/result.hpp"

namespace quillory::synth::json {

// Arrays and objects nested deeper than this are refused: every walk of a value then has a
// bounded stack.
inline constexpr int kMaxDepth = 256;

// Appends `text` as a JSON string: quotes, backslashes and control characters escaped, valid
// UTF-8 passed through, and each byte that is not part of valid UTF-8 written as U+FFFD, so the
// result is always readable JSON.
void append_string(std::string& out, std::string_view text);

// A number token, checked against the grammar but not yet converted.
struct Number {
  std::string_view text;
  bool negative = false;
  bool integral = false;  // no fraction and no exponent
};

// The token as an integer of at most `max`; none if it has a sign, a fraction, an exponent or is
// larger.
std::optional<std::uint64_t> to_unsigned(const Number& number, std::uint64_t max);
// The token as the nearest single-precision value; beyond the float range, an infinity or a zero
// of the token's sign.
float to_float(const Number& number);
// The token as the nearest double; none beyond the double range (a value too small for it is a
// zero of the token's sign).
std::optional<double> to_double(const Number& number);

class Cursor {
 public:
  explicit Cursor(std::string_view text)
      : begin_(text.data()), p_(begin_), end_(p_ + text.size()) {}

  // The next character after white space, or '\0' at the end of the input.
  char peek();
  // Consumes `c` if it comes next (after white space).
  bool accept(char c);
  bool expect(char c);
  // A string's text: a view into the input when it has no escapes, else into `scratch`.
  bool string(std::string_view& out, std::string& scratch);
  bool number(Number& out);
  bool null();
  bool boolean(bool& out);
  // Any value, checked and dropped.
  bool skip_value() { return skip_value(0); }
  // True when only white space is left.
  bool at_end();

  // An object, calling member(key) with the cursor before each member's value; member reads the
  // value and returns false on failure.
  template <class F>
  bool object(F&& member) {
    if (!expect('{')) return false;
    if (accept('}')) return true;
    std::string scratch;
    do {
      std::string_view key;
      if (!string(key, scratch) || !expect(':') || !member(key)) return false;
    } while (accept(','));
    return expect('}');
  }

  // Records `message` with the current position (the first error only) and returns false.
  bool fail(std::string_view message);
  const std::string& error() const { return error_; }

 private:
  friend class Builder;
  bool skip_value(int depth);
  bool escaped_string(std::string_view& out, std::string& scratch);
  bool literal(std::string_view word);
  void skip_white_space();

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string error_;
};

class Value;

// An object member: its key and its value.
struct Member;

enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

// One JSON value of a Document. Strings and number tokens are views into the read text (or into
// the document, for strings with escapes).
class Value {
 public:
  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_boolean() const { return kind_ == Kind::Boolean; }
  bool is_number() const { return kind_ == Kind::Number; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }
  // "null", "boolean", "number", "string", "array" or "object".
  std::string_view type_name() const;

  bool boolean() const { return boolean_; }            // false unless a boolean
  const Number& number() const { return number_; }     // an empty token unless a number
  std::string_view string() const { return string_; }  // empty unless a string
  // A number written as an integer of 0 or more (no sign, fraction or exponent) up to `max`.
  std::optional<std::uint64_t> whole(std::uint64_t max) const;
  // Any number as the nearest double.
  std::optional<double> as_double() const;

  // An array's elements or an object's members, in the order written; empty for other kinds.
  std::span<const Value> elements() const { return elements_; }
  std::span<const Member> members() const;
  // The member named `key` of an object; null when absent or not an object.
  const Value* find(std::string_view key) const;

 private:
  friend class Builder;
  Kind kind_ = Kind::Null;
  bool boolean_ = false;
  Number number_;
  std::string_view string_;
  std::vector<Value> elements_;
  std::vector<Member> members_;
};

struct Member {
  std::string_view key;
  Value value;
};

inline std::span<const Member> Value::members() const {
  return members_;
}

// A text read whole. Its values view the text, which must outlive the document.
class Document {
 public:
  const Value& root() const { return root_; }

 private:
  friend class Builder;
  Value root_;
  std::forward_list<std::string> unescaped_;  // strings with escapes, decoded (nodes never move)
};

// Reads `text` whole; on failure, the first problem with its line and column.
Result<Document, std::string> read(std::string_view text);

}  // namespace quillory::synth::json
