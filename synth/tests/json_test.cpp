// The JSON reader's document form: what it accepts, what it refuses and why, and that the values
// it gives stay valid for the document's life.

#include "synth/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace quillory::synth::json {
namespace {

// nested(2) is "[[]]": depth empty arrays, one inside the next.
std::string nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// An object of `count` members "k0".."k<count-1>", then `extra` members.
std::string wide_object(int count, std::string_view extra) {
  // wide_object(2, "x") gives {"k0":0,"k1":1,x}; every generated member ends in a comma, so extra
  // must hold at least one member for the text to be valid.
  std::string out = "{";
  for (int i = 0; i < count; ++i)
    out += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return out + std::string(extra) + "}";
}

TEST(JsonRead, AcceptsOrRefusesWithTheReason) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty when the text reads; else a part of the error
  };
  // kMaxDepth levels read while one more is refused; duplicates are caught after escapes are
  // decoded and in a 40-member object, yet keys may repeat across sibling objects; 1e400 overflows
  // a double and is refused while -1e-400 is accepted.
  const Case cases[] = {
      {"every kind", R"( {"a":[1,-2.5e3,true,false,null,"x",{}],"b":{}} )", ""},
      {"byte order mark", "\xEF\xBB\xBF{}", ""},
      {"nesting at the bound", nested(kMaxDepth), ""},
      {"nesting past the bound", nested(kMaxDepth + 1), "nesting too deep"},
      {"deep nesting", nested(100000), "nesting too deep"},
      {"repeated key", R"({"a":1,"b":2,"a":3})", "duplicate key \"a\""},
      {"repeated key, written with an escape", R"({"a":1,"\u0061":3})", "duplicate key \"a\""},
      {"repeated key in a wide object", wide_object(40, R"("k7":0)"), "duplicate key \"k7\""},
      {"distinct keys in a wide object", wide_object(40, R"("k40":0)"), ""},
      {"same key in sibling objects", R"([{"a":1},{"a":2}])", ""},
      {"number past a double", "[1e400]", "number out of range"},
      {"number below a double", "[-1e-400]", ""},
      {"trailing text", "{} x", "unexpected text after the document"},
      {"trailing comma", "[1,]", "unexpected character"},
      {"empty", "", "unexpected end of input"},
      {"NaN", "[NaN]", "unexpected character"},
      {"leading zero", "[01]", "expected ']'"},
      {"lone surrogate", R"(["\ud800"])", "unpaired surrogate"},
      {"invalid UTF-8", "[\"\xC0\xAF\"]", "invalid character"},
      {"two-, three- and four-byte UTF-8", "[\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9\"]", ""},
      {"UTF-8 after a long ASCII run", "[\"" + std::string(40, 'a') + "\xE2\x82\xAC\\n\"]", ""},
      {"surrogate in UTF-8", "[\"\xED\xA0\x80\"]", "invalid character"},
      {"past U+10FFFF", "[\"\xF4\x90\x80\x80\"]", "invalid character"},
      {"sequence cut by the quote", "[\"ab\xE2\x82\"]", "invalid character"},
      {"bad byte after a long ASCII run", "[\"" + std::string(40, 'a') + "\xFF\"]",
       "invalid character"},
      {"bad byte in escaped text", "[\"\\n\x80\"]", "invalid character"},
      {"control character", "[\"a\tb\"]", "invalid character"},
  };
  for (const auto& c : cases) {
    // Names the case in every failure message from this iteration.
    SCOPED_TRACE(c.what);
    const auto read = json::read(c.text);
    if (c.error.empty()) {
      // The streamed read.error() is evaluated only when the expectation fails, that is only when
      // read holds an error.
      EXPECT_TRUE(read) << read.error();
    } else {
      // ASSERT ends the iteration here so error() is never taken from a successful read.
      ASSERT_FALSE(read);
      EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
      // Every error carries its position as well as its reason.
      EXPECT_NE(read.error().find(" at line "), std::string::npos) << read.error();
    }
  }
}

TEST(JsonRead, ValuesViewTheTextAndDecodedStringsOutliveTheRead) {
  const std::string text =
      R"({"plain":"abc","k\u00e9y":"a\nb","n":-12.5e1,"u":18446744073709551615,)"
      R"("list":[true,null,"\"q\""],"e":{"x\/y":1}})";
  // Not const, so the document can be moved out below.
  auto read = json::read(text);
  ASSERT_TRUE(read) << read.error();
  const Document document = std::move(*read);  // decoded strings survive a move
  const Value& root = document.root();
  ASSERT_TRUE(root.is_object());
  EXPECT_EQ(root.members().size(), 6u);

  const Value* plain = root.find("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->string(), "abc");
  // The unescaped string's data lies inside text, so it views the input and text must outlive the
  // document.
  EXPECT_GE(plain->string().data(), text.data()) << "an unescaped string is not copied";
  EXPECT_LT(plain->string().data(), text.data() + text.size());

  ASSERT_NE(root.find("k\xC3\xA9y"), nullptr);
  EXPECT_EQ(root.find("k\xC3\xA9y")->string(), "a\nb");
  EXPECT_EQ(root.find("n")->as_double(), -125.0);
  // whole(limit) gives a value only for a whole number in [0, limit]: -125 fails as negative, and
  // 18446744073709551615 passes a limit of UINT64_MAX but not one of 255.
  EXPECT_EQ(root.find("n")->whole(1000), std::nullopt) << "negative and fractional";
  EXPECT_EQ(root.find("u")->whole(UINT64_MAX), UINT64_MAX);
  EXPECT_EQ(root.find("u")->whole(255), std::nullopt);
  const auto list = root.find("list")->elements();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list[0].boolean());
  EXPECT_TRUE(list[1].is_null());
  // Escaped quotes decode to plain ones, and the \/ in "e" decodes to a slash.
  EXPECT_EQ(list[2].string(), "\"q\"");
  EXPECT_NE(root.find("e")->find("x/y"), nullptr);
  EXPECT_EQ(root.find("missing"), nullptr);
  // find on a value that is not an object returns nullptr rather than failing.
  EXPECT_EQ(plain->find("plain"), nullptr) << "a string has no members";
  EXPECT_EQ(root.find("list")->type_name(), "array");
}

}  // namespace
}  // namespace quillory::synth::json
