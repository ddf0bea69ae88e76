/*
 * Reads JSON text into a Document tree and writes strings back out as JSON. Cursor walks the text
 * with p_ up to end_, and it records only the first error, with its line and column counted from
 * begin_. Builder drives Cursor and fills Values. A string without escapes stays a view into the
 * input text, while a decoded string is built in a scratch buffer and then copied into the
 * document's unescaped_ store by keep. Numbers keep their token text with negative and integral
 * flags, and they are converted only when asked for.
 */
#include "synth/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "wavetable/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillory::synth::json {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the valid UTF-8 sequence at p (p < end, *p >= 0x80), or 0.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
  return wavetable::utf8_sequence_length(
      std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)));
}

// True when [p, end) is valid UTF-8 without control characters, as raw string text must be. Plain
// ASCII, the common case (base64 in particular), is checked here 32 bytes at a time where SSE2 is
// there, else eight at a time; multi-byte sequences go to the wavetable library's check.
bool valid_text(const char* first, const char* last) {
  auto p = reinterpret_cast<const unsigned char*>(first);
  const auto end = reinterpret_cast<const unsigned char*>(last);
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  while (p < end) {
#if defined(__SSE2__)
    // The 32-byte SSE2 check needs that many bytes left. A block that fails falls through to the
    // eight-byte and byte-by-byte checks, so the offending byte is then handled on its own.
    if (end - p >= 32) {
      // As signed bytes, both the control characters and every byte from 0x80 up are below 0x20.
      const __m128i space = _mm_set1_epi8(0x20);
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      const __m128i low = _mm_or_si128(_mm_cmplt_epi8(a, space), _mm_cmplt_epi8(b, space));
      // movemask gathers the sign bit of each of the 16 compare results, so zero means all 32
      // bytes are printable ASCII.
      if (_mm_movemask_epi8(low) == 0) {
        p += 32;
        continue;
      }
    }
#endif
    if (end - p >= 8) {
      std::uint64_t word;
      // memcpy reads eight bytes with no alignment requirement. With no high bits set, subtracting
      // 0x20 from each byte borrows into a byte's high bit only when that byte is below 0x20. A
      // borrow carried on into higher bytes only happens after a lower byte has already been
      // flagged.
      std::memcpy(&word, p, 8);
      // No byte with the high bit set, and no byte below 0x20.
      if ((word & kHighs) == 0 && ((word - kOnes * 0x20) & ~word & kHighs) == 0) {
        p += 8;
        continue;
      }
    }
    // Byte-by-byte fallback: a control byte rejects the text, ASCII advances by one, and anything
    // else must start a whole valid UTF-8 sequence.
    if (*p < 0x20) return false;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = utf8_sequence(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

// Encodes one code point in one to four bytes. For example, U+00E9 gives 0xC0|0x03 = 0xC3, then
// 0x80|0x29 = 0xA9. escaped_string only passes code points up to 0x10FFFF that are not lone
// surrogates.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The four hex digits at p as a number, or none.
std::optional<std::uint32_t> hex4(const char* p, const char* end) {
  if (end - p < 4) return std::nullopt;
  std::uint32_t value = 0;
  // A hex from_chars takes no sign or prefix. The ptr check rejects input such as "12g4", where
  // parsing stops early.
  const auto [ptr, ec] = std::from_chars(p, p + 4, value, 16);
  if (ec != std::errc() || ptr != p + 4) return std::nullopt;
  return value;
}

// Whether a number token too large or too small for a double is large: the decimal exponent of
// its first significant digit, with the written exponent added, is positive.
bool overflows(std::string_view text) {
  // The text must be a token accepted by Cursor::number. For example, "123e400" finds its first
  // digit at index 0 and gives magnitude 0 + 2 + 400 > 0, which is large. "0.00012e-400" finds its
  // digit at place 4 and gives -4 - 400, which is small.
  std::size_t i = text[0] == '-' ? 1 : 0;
  long long magnitude = 0;
  bool found = false;
  long long integer_digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i, ++integer_digits)
    if (!found && text[i] != '0') found = true, magnitude = -integer_digits;
  if (found) magnitude += integer_digits - 1;
  if (i < text.size() && text[i] == '.') {
    for (long long place = 1; ++i < text.size() && is_digit(text[i]); ++place)
      if (!found && text[i] != '0') found = true, magnitude = -place;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The token grammar guarantees a digit after 'e' or its sign. The clamp at 1e9 keeps exponent
    // * 10 from overflowing.
    const bool negative = text[++i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    long long exponent = 0;
    for (; i < text.size(); ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000LL);
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr std::string_view kShortEscapes[] = {"\\b", "\\t", "\\n", "", "\\f", "\\r"};
  out += '"';
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  const auto end = p + text.size();
  while (p < end) {
    // Runs of printable ASCII without a quote or backslash are copied in one append.
    const auto* run = p;
    while (p < end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\') ++p;
    out.append(reinterpret_cast<const char*>(run), p - run);
    if (p == end) break;
    if (*p == '"' || *p == '\\') {
      out += '\\';
      out += static_cast<char>(*p++);
    } else if (*p < 0x20) {
      if (*p >= '\b' && *p <= '\r' && !kShortEscapes[*p - '\b'].empty()) {
        out += kShortEscapes[*p - '\b'];
      } else {
        out += "\\u00";
        out += kHex[*p >> 4];
        out += kHex[*p & 15];
      }
      ++p;
    } else if (const std::size_t length = utf8_sequence(p, end); length > 0) {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      ++p;
    }
  }
  out += '"';
}

// Fraction or exponent forms such as "1e3" are refused, as is "-0". max is inclusive, and values
// past 2^64 - 1 fail in from_chars.
std::optional<std::uint64_t> to_unsigned(const Number& number, std::uint64_t max) {
  if (number.negative || !number.integral) return std::nullopt;
  std::uint64_t value = 0;
  const auto* end = number.text.data() + number.text.size();
  const auto [ptr, ec] = std::from_chars(number.text.data(), end, value);
  if (ec != std::errc() || ptr != end || value > max) return std::nullopt;
  return value;
}

float to_float(const Number& number) {
  const char* first = number.text.data();
  const char* last = first + number.text.size();
  float value = 0;
  // A float from_chars that fails here can only be out of range, because the token is already
  // valid; the value is then left untouched.
  if (std::from_chars(first, last, value).ec == std::errc()) return value;
  // Out of the float range. A double still tells the direction in most cases, the digits
  // themselves in the rest.
  double wide = 0;
  // Anything parsed as a double but outside float range with magnitude above 1 has overflowed, so
  // the result is ±infinity. Otherwise it has underflowed to ±0, with the sign taken from the
  // token.
  const bool large = std::from_chars(first, last, wide).ec == std::errc() ? std::abs(wide) > 1.0
                                                                          : overflows(number.text);
  const float magnitude = large ? std::numeric_limits<float>::infinity() : 0.0f;
  return number.negative ? -magnitude : magnitude;
}

std::optional<double> to_double(const Number& number) {
  const char* first = number.text.data();
  const char* last = first + number.text.size();
  double value = 0;
  if (std::from_chars(first, last, value).ec == std::errc()) return value;
  // Overflow gives no value, while underflow gives a zero of the token's sign.
  if (overflows(number.text)) return std::nullopt;
  return number.negative ? -0.0 : 0.0;
}

char Cursor::peek() {
  skip_white_space();
  // '\0' is returned both at the end and for a NUL byte in the text, so callers check p_ == end_
  // to tell the two apart.
  return p_ < end_ ? *p_ : '\0';
}

bool Cursor::accept(char c) {
  skip_white_space();
  if (p_ == end_ || *p_ != c) return false;
  ++p_;
  return true;
}

bool Cursor::expect(char c) {
  if (accept(c)) return true;
  return fail(std::string("expected '") + c + "'");
}

bool Cursor::string(std::string_view& out, std::string& scratch) {
  skip_white_space();
  if (p_ == end_ || *p_ != '"') return fail("expected a string");
  const char* start = p_ + 1;
  const auto* close = static_cast<const char*>(std::memchr(start, '"', end_ - start));
  if (close == nullptr) return fail("unterminated string");
  // A backslash before the first quote found means that quote may be escaped, so escaped_string
  // rescans from the opening quote, where p_ still is.
  if (std::memchr(start, '\\', close - start) != nullptr) return escaped_string(out, scratch);
  // p_ is moved inside the string so that an error's column points into it.
  p_ = start;
  if (!valid_text(start, close)) return fail("invalid character in a string");
  // The view points into the input and lives only as long as that text.
  out = {start, close};
  p_ = close + 1;
  return true;
}

// The result views scratch and stays valid only until scratch changes; Builder::keep copies it
// out.
bool Cursor::escaped_string(std::string_view& out, std::string& scratch) {
  scratch.clear();
  ++p_;  // the opening quote
  for (;;) {
    const char* run = p_;
    while (p_ < end_ && *p_ != '"' && *p_ != '\\') ++p_;
    if (p_ == end_) return fail("unterminated string");
    // p_ goes back to the start of the run so the error location points at it.
    if (!valid_text(run, p_)) return p_ = run, fail("invalid character in a string");
    scratch.append(run, p_);
    if (*p_++ == '"') break;
    if (p_ == end_) return fail("unterminated string");
    // The two strings are parallel: an escape letter's index picks its byte, so 'n' at index 5
    // gives '\n'.
    static constexpr std::string_view kEscapes = "\"\\/bfnrt", kMeanings = "\"\\/\b\f\n\r\t";
    if (const auto at = kEscapes.find(*p_); at != std::string_view::npos) {
      scratch += kMeanings[at];
      ++p_;
      continue;
    }
    if (*p_ != 'u') return fail("invalid escape in a string");
    auto code = hex4(p_ + 1, end_);
    // A low surrogate with no high one before it is rejected.
    if (!code || (*code >= 0xDC00 && *code <= 0xDFFF)) return fail("invalid \\u escape");
    p_ += 5;
    if (*code >= 0xD800 && *code <= 0xDBFF) {  // a high surrogate needs its low half next
      const auto low =
          end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u' ? hex4(p_ + 2, end_) : std::nullopt;
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return fail("unpaired surrogate in a string");
      code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
      p_ += 6;
    }
    append_utf8(scratch, *code);
  }
  out = scratch;
  return true;
}

bool Cursor::number(Number& out) {
  skip_white_space();
  const char* start = p_;
  auto digits = [&] {
    const char* first = p_;
    while (p_ < end_ && is_digit(*p_)) ++p_;
    return p_ > first;
  };
  out.negative = p_ < end_ && *p_ == '-';
  if (out.negative) ++p_;
  // A leading 0 is a whole integer part, so in "012" only "0" is read and the "12" left over fails
  // as unexpected text.
  if (p_ < end_ && *p_ == '0') {
    ++p_;
  } else if (!digits()) {
    // p_ returns to the token start, so a lone "-" reports its own position.
    return p_ = start, fail("expected a number");
  }
  // The token counts as integral only when it has neither a fraction nor an exponent.
  out.integral = true;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    out.integral = false;
    if (!digits()) return fail("invalid number");
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    out.integral = false;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (!digits()) return fail("invalid number");
  }
  out.text = {start, p_};
  return true;
}

// Whitespace is not skipped here; callers do that. What follows the word is not checked, so
// "nullx" matches and the x is left for the next read.
bool Cursor::literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - p_) < word.size() ||
      std::string_view(p_, word.size()) != word)
    return fail("invalid literal");
  p_ += word.size();
  return true;
}

bool Cursor::null() {
  skip_white_space();
  return literal("null");
}

bool Cursor::boolean(bool& out) {
  skip_white_space();
  // Any first byte other than 't' is tried as "false", so a stray letter reports "invalid
  // literal".
  out = p_ < end_ && *p_ == 't';
  return literal(out ? "true" : "false");
}

// Checks one value against the same grammar and depth limit as Builder, but keeps nothing. Each
// object member's value is skipped one level deeper.
bool Cursor::skip_value(int depth) {
  if (depth >= kMaxDepth) return fail("nesting too deep");
  std::string scratch;
  std::string_view text;
  Number token;
  switch (peek()) {
    case '{':
      return object([&](std::string_view) { return skip_value(depth + 1); });
    case '[':
      // peek has already skipped white space, so p_ is on the '['.
      ++p_;
      if (accept(']')) return true;
      do {
        if (!skip_value(depth + 1)) return false;
      } while (accept(','));
      return expect(']');
    case '"':
      return string(text, scratch);
    case 't':
      return literal("true");
    case 'f':
      return literal("false");
    case 'n':
      return literal("null");
    case '\0':
      if (p_ == end_) return fail("unexpected end of input");
      return fail("unexpected character");
    default:
      if (*p_ == '-' || is_digit(*p_)) return number(token);
      return fail("unexpected character");
  }
}

bool Cursor::at_end() {
  skip_white_space();
  return p_ == end_;
}

void Cursor::skip_white_space() {
  while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
}

bool Cursor::fail(std::string_view message) {
  if (!error_.empty()) return false;
  const std::size_t line = 1 + std::count(begin_, p_, '\n');
  const char* line_start = begin_;
  for (const char* q = p_; q > begin_; --q)
    if (q[-1] == '\n') {
      line_start = q;
      break;
    }
  error_ = std::string(message) + " at line " + std::to_string(line) + " column " +
           std::to_string(p_ - line_start + 1);
  return false;
}

// ---- Documents

std::string_view Value::type_name() const {
  static constexpr std::string_view kNames[] = {"null",   "boolean", "number",
                                                "string", "array",   "object"};
  // The array is indexed by kind_ as an int, so its order follows Kind's numbering.
  return kNames[static_cast<int>(kind_)];
}

std::optional<std::uint64_t> Value::whole(std::uint64_t max) const {
  if (!is_number()) return std::nullopt;
  return to_unsigned(number_, max);
}

std::optional<double> Value::as_double() const {
  if (!is_number()) return std::nullopt;
  return to_double(number_);
}

const Value* Value::find(std::string_view key) const {
  // Lookup is a linear scan that returns the first match; Builder rejects repeated keys.
  for (const Member& member : members_)
    if (member.key == key) return &member.value;
  return nullptr;
}

// Reads values into a Document through the cursor, each container one level deeper.
class Builder {
 public:
  // text_ is kept so that keep can tell views into the input from decoded copies.
  Builder(std::string_view text, Document& document) : in_(text), text_(text), doc_(document) {}

  bool read() {
    if (!value(doc_.root_, 0)) return false;
    // The whole input must be one value, with only white space after it.
    return in_.at_end() || in_.fail("unexpected text after the document");
  }
  const std::string& error() const { return in_.error(); }

 private:
  // Objects with more members than this find repeated keys through a hash set.
  static constexpr std::size_t kLinearKeys = 16;

  bool value(Value& out, int depth) {
    // The root is depth 0, and each array element or object member is one deeper.
    if (depth >= kMaxDepth) return in_.fail("nesting too deep");
    switch (in_.peek()) {
      case '{':
        out.kind_ = Kind::Object;
        return object(out.members_, depth);
      case '[':
        out.kind_ = Kind::Array;
        ++in_.p_;
        if (in_.accept(']')) return true;
        do {
          if (!value(out.elements_.emplace_back(), depth + 1)) return false;
        } while (in_.accept(','));
        return in_.expect(']');
      case '"':
        out.kind_ = Kind::String;
        return string(out.string_);
      case 't':
      case 'f':
        out.kind_ = Kind::Boolean;
        return in_.boolean(out.boolean_);
      case 'n':
        return in_.null();
      default:
        // Reaching here at the end of input, or on a NUL byte, gives one of these two errors.
        if (in_.p_ == in_.end_) return in_.fail("unexpected end of input");
        if (*in_.p_ != '-' && !is_digit(*in_.p_)) return in_.fail("unexpected character");
        out.kind_ = Kind::Number;
        if (!in_.number(out.number_)) return false;
        // A number must fit a double: 1e400 fails here, while 1e-400 is accepted.
        return to_double(out.number_) || in_.fail("number out of range");
    }
  }

  bool object(std::vector<Member>& members, int depth) {
    std::unordered_set<std::string_view> keys;
    return in_.object([&](std::string_view key) {
      // keep runs first, so a decoded key gets its own storage before it is compared or stored.
      if (!keep(key)) return false;
      bool repeated = false;
      // Below 16 members repeats are found by a linear scan. At the first key past that, the set
      // is filled from the existing members and then used from then on.
      if (members.size() < kLinearKeys) {
        for (const Member& m : members) repeated |= m.key == key;
      } else {
        if (keys.empty())
          for (const Member& m : members) keys.insert(m.key);
        repeated = !keys.insert(key).second;
      }
      if (repeated) return in_.fail("duplicate key \"" + std::string(key) + "\"");
      Member& member = members.emplace_back();
      member.key = key;
      return value(member.value, depth + 1);
    });
  }

  bool string(std::string_view& out) {
    std::string scratch;
    // scratch is local, so keep must copy any decoded text before it goes out of scope.
    return in_.string(out, scratch) && keep(out);
  }

  // A view into the text stays as it is; decoded text (in a scratch buffer) moves into the
  // document.
  bool keep(std::string_view& text) {
    // std::less gives a total order even on pointers into unrelated buffers, where a plain <
    // comparison is unspecified.
    const std::less<const char*> before;
    const char* begin = text_.data();
    // The end bound is inclusive, so an empty view at the very end of the text still counts as
    // inside it.
    if (!before(text.data(), begin) && !before(begin + text_.size(), text.data())) return true;
    text = doc_.unescaped_.emplace_front(text);
    return true;
  }

  Cursor in_;
  std::string_view text_;
  Document& doc_;
};

Result<Document, std::string> read(std::string_view text) {
  // A byte order mark before the text is allowed and skipped.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Document document;
  Builder builder(text, document);
  if (!builder.read()) return fail(std::string(builder.error()));
  return document;
}

}  // namespace quillory::synth::json
