/*
 * Checks the JSON protocol helpers against exact texts. decode_samples turns a base64 string into
 * floats, encode_table writes a table record, error, picked and script build messages for the
 * page, and param_id maps position names to ids. Inputs go through synth::json::read first, so
 * decode_samples sees parsed values. Expected outputs are compared byte for byte, with object keys
 * in sorted order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/base64.hpp"
#include "core/protocol.hpp"

namespace quillory::core {
namespace {

using nlohmann::json;

// Encodes listed raw bytes, so cases can be written as byte lists rather than as base64 text.
std::string b64(std::initializer_list<std::uint8_t> bytes) {
  const std::vector<std::uint8_t> v(bytes);
  return base64_encode(v);
}

TEST(ProtocolDecodeSamples, TakesCanonicalBase64OnlyAndDropsTrailingBytes) {
  struct Case {
    const char* what;
    json value;
    std::optional<std::vector<float>> samples;
  };
  // Only padded, standard-alphabet base64 with unused bits clear is accepted, and anything that is
  // not a string yields nullopt. Bytes past the last whole 4-byte sample are dropped, so 9 bytes
  // give 2 samples and 1 to 3 give none.
  const Case cases[] = {
      {"one sample 1.0", b64({0x00, 0x00, 0x80, 0x3f}), std::vector<float>{1.0f}},
      {"nine bytes: the ninth dropped", b64({0, 0, 0x80, 0x3f, 0, 0, 0, 0xc0, 0x7f}),
       std::vector<float>{1.0f, -2.0f}},
      {"one to three bytes: no sample", b64({1, 2, 3}), std::vector<float>{}},
      {"empty string", "", std::vector<float>{}},
      {"a number", 3, std::nullopt},
      {"null", nullptr, std::nullopt},
      {"an array", json::array({"AACAPw=="}), std::nullopt},
      {"character outside the alphabet", "AACA*w==", std::nullopt},
      {"URL-safe alphabet", "AACA_w==", std::nullopt},
      {"missing padding", "AACAPw", std::nullopt},
      {"padding not canonical (unused bits set)", "AACAPx==", std::nullopt},
      {"padding in the middle", "AA==AACAPw==", std::nullopt},
      {"white space", "AACA Pw==", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // dump turns each case value into JSON text, so the string cases arrive quoted and the others
    // keep their JSON type.
    const std::string text = c.value.dump();
    const auto read = synth::json::read(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(decode_samples(read->root()), c.samples);
  }
}

TEST(ProtocolEncodeTable, WritesTheTableObjectInKeyOrder) {
  const TableData record{"pad", {1.0f, -2.0f}, 2, 1, 1};
  // Keys come out alphabetically, and the record's name is not written at all.
  EXPECT_EQ(encode_table(record), R"({"data":"AACAPwAAAMA=","frameSize":2,"layers":1,"rows":1})");
  EXPECT_EQ(encode_table(TableData{"empty", {}, 0, 3, 4}),
            R"({"data":"","frameSize":0,"layers":4,"rows":3})");
}

TEST(ProtocolEncodeTable, SamplesRoundTripBitExactThroughTheText) {
  // Negative zero, infinity, the smallest denormal and a value near the float maximum are easy to
  // alter in a numeric round trip. memcmp compares bits, so even -0.0 against 0.0 would fail.
  std::vector<float> samples{0.1f, -0.0f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::denorm_min(), 3.4e38f};
  const std::string text = encode_table(TableData{"t", samples, 5, 1, 1});
  const auto table = synth::json::read(text);
  ASSERT_TRUE(table) << table.error();
  const auto back = decode_samples(*table->root().find("data"));
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), samples.size());
  EXPECT_EQ(std::memcmp(back->data(), samples.data(), samples.size() * 4), 0);
}

TEST(ProtocolMessages, ExactTextsOfErrorPickedAndScript) {
  EXPECT_EQ(error("That table's frames don't fit its shape."),
            R"({"message":"That table's frames don't fit its shape.","type":"error"})");
  // The quotes and the newline are escaped inside the JSON string.
  EXPECT_EQ(error("say \"hi\"\n"), R"({"message":"say \"hi\"\n","type":"error"})");

  // picked echoes the id as any JSON value: a number here, then an object whose keys come out
  // sorted.
  EXPECT_EQ(picked(7, {}), R"({"files":[],"id":7,"type":"picked"})");
  const PickedFile files[] = {{"a.wav", {1, 2, 3}}, {"b\".png", {}}};
  EXPECT_EQ(picked(json{{"k", "x"}, {"b", nullptr}}, files),
            R"({"files":[{"data":"AQID","name":"a.wav"},{"data":"","name":"b\".png"}],)"
            R"("id":{"b":null,"k":"x"},"type":"picked"})");

  const std::string message = error("x");
  // The && guard makes the page call receive only when window.__qlPlugin exists.
  EXPECT_EQ(script(message),
            R"(window.__qlPlugin && window.__qlPlugin.receive({"message":"x","type":"error"}))");
}

TEST(ProtocolMessages, TextThatIsNotUtf8IsReplacedNotThrown) {
  // A file name straight from the file system need not be UTF-8.
  const PickedFile files[] = {{"bad\xff.wav", {}}};
  // The invalid byte 0xff is replaced by the Unicode replacement character rather than making the
  // writer throw.
  EXPECT_EQ(picked(nullptr, files),
            "{\"files\":[{\"data\":\"\",\"name\":\"bad\xef\xbf\xbd.wav\"}],\"id\":null,"
            "\"type\":\"picked\"}");
  // A lone lead byte with no continuation byte is replaced the same way.
  EXPECT_EQ(error("\xc3"), "{\"message\":\"\xef\xbf\xbd\",\"type\":\"error\"}");
}

TEST(ProtocolParamId, MapsThePagesPositionNamesOnly) {
  const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
      {"position", 1},
      {"positionY", 2},
      {"positionZ", 3},
      {"positionX", std::nullopt},
      {"Position", std::nullopt},
      {"", std::nullopt},
      {"positiony", std::nullopt},
  };
  // Only the exact names position, positionY and positionZ map, to 1, 2 and 3. Matching is
  // case-sensitive, and positionX gets no id.
  for (const auto& [name, id] : cases) EXPECT_EQ(param_id(name), id) << name;
}

}  // namespace
}  // namespace quillory::core
