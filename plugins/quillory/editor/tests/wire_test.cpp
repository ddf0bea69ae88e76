#include <gtest/gtest.h>

#include <string>

#include "editor/wire.hpp"

namespace quillory::editor::wire {
namespace {

std::string frame(const Message& message) {
  std::string out;
  encode(message, out);
  return out;
}

TEST(Wire, MessagesSurviveTheTripInPiecesOfAnySize) {
  const Message sent{Kind::Dialog, 7, 1, 1.5, {"title", "", std::string("a\0b", 3), "wt"}};
  const std::string bytes = frame(sent) + frame({Kind::Show, 0, 0, 0.0, {}});
  for (std::size_t piece : {std::size_t{1}, std::size_t{5}, bytes.size()}) {
    Reader reader;
    std::vector<Message> got;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      reader.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
      while (auto message = reader.next()) got.push_back(std::move(*message));
    }
    ASSERT_EQ(got.size(), 2u) << "piece " << piece;
    EXPECT_EQ(got[0].kind, Kind::Dialog);
    EXPECT_EQ(got[0].a, 7u);
    EXPECT_EQ(got[0].b, 1u);
    EXPECT_EQ(got[0].value, 1.5);
    EXPECT_EQ(got[0].texts, sent.texts);
    EXPECT_EQ(got[1].kind, Kind::Show);
    EXPECT_FALSE(reader.broken());
    EXPECT_EQ(reader.pending(), 0u);
  }
}

TEST(Wire, TruncatedFramesWaitAndBadFramesBreakTheStream) {
  const std::string good = frame({Kind::Posted, 0, 0, 0.0, {"hello"}});
  {
    Reader reader;  // a frame cut short is not an error, only unfinished
    reader.feed(good.data(), good.size() - 1);
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.broken());
  }
  auto with_length = [](std::uint32_t length, std::string payload) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(length >> (8 * i));
    return out + payload;
  };
  auto framed = [&](std::string payload) {
    return with_length(static_cast<std::uint32_t>(payload.size()), payload);
  };
  const std::string head = good.substr(4, 21);  // kind, numbers, value and a count of one text
  std::string text_past_end = good;
  text_past_end[4 + 21] = '\x7f';  // the text's length now runs past the payload
  const std::string cases[] = {
      with_length(max_frame + 1, ""),                                     // too long to accept
      framed("abc"),                                                      // short of the fields
      text_past_end,                                                      // a text past the end
      framed(std::string(17, '\0') + std::string("\xff\xff\xff\xff", 4)),  // absurd count
      framed(head + std::string(4, '\0') + "x"),  // bytes left after the texts
  };
  for (const std::string& bytes : cases) {
    Reader reader;
    reader.feed(bytes.data(), bytes.size());
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.broken()) << testing::PrintToString(bytes);
    reader.feed(good.data(), good.size());  // nothing is read after a bad frame
    EXPECT_FALSE(reader.next());
  }
}

}  // namespace
}  // namespace quillory::editor::wire
