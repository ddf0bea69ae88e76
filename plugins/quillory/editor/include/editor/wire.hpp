#pragma once
// The messages between the plug-in and its web view helper process, over a stream socket.
//
// A frame is a 4-byte little-endian payload length followed by the payload. Every payload has
// the same shape, so one reader serves every kind: the kind (1 byte), two unsigned 32-bit
// numbers, one double (8 bytes), a count of texts (4 bytes) and the texts, each a 4-byte length
// and its bytes. All numbers are little-endian. A frame longer than `max_frame`, or a payload
// whose fields run past its end, is refused: the stream can not be trusted after that.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::editor::wire {

// The largest payload either side accepts: room for a 64 MB message written as a script.
inline constexpr std::uint32_t max_frame = 160u * 1024u * 1024u;

enum class Kind : std::uint8_t {
  // plug-in -> helper
  Evaluate = 1,  // texts[0]: a script to run in the page, no result wanted
  Resize = 2,    // a, b: width and height in physical pixels
  Show = 3,
  Hide = 4,
  Zoom = 5,      // value: the page zoom
  Dialog = 6,    // a: request id, b: 1 for several files; texts: title, filter name, extensions...
  Asset = 7,     // a: request id, b: status; texts: content type (may be empty), body
  // helper -> plug-in
  Posted = 64,        // texts[0]: a text the page posted
  Dropped = 65,       // texts: the dropped files' paths
  DialogResult = 66,  // a: request id; texts: chosen paths (none when cancelled)
  AssetRequest = 67,  // a: request id; texts[0]: the address asked for
  Loaded = 68,        // the page finished loading
};

struct Message {
  Kind kind{};
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  double value = 0.0;
  std::vector<std::string> texts;
};

// Appends the frame of `message` to `out`.
void encode(const Message& message, std::string& out);

// Collects bytes from the stream and cuts them into messages.
class Reader {
 public:
  // Adds bytes as they arrived.
  void feed(const char* bytes, std::size_t size);
  // The next whole message, or nothing when more bytes are needed. Sets `broken` for a frame
  // that is too long or malformed; nothing more is read after that.
  std::optional<Message> next();
  bool broken() const { return broken_; }
  // Bytes held that do not yet make a whole frame.
  std::size_t pending() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
  bool broken_ = false;
};

// Reads one payload (without its length prefix); nothing when it is malformed.
std::optional<Message> decode(std::string_view payload);

// Frames waiting to go out on a non-blocking stream socket, sent as the socket takes them.
class Outbox {
 public:
  void add(const Message& message);
  // Sends what the socket takes now. False when the socket is broken (the other side is gone).
  bool flush(int fd);
  bool empty() const { return sent_ == out_.size(); }
  // Bytes added and not yet sent.
  std::size_t queued() const { return out_.size() - sent_; }
  void clear();

 private:
  std::string out_;
  std::size_t sent_ = 0;
};

// Feeds `reader` everything a non-blocking stream socket holds now. False at the end of the
// stream or on a socket error; what was read before is in `reader` either way.
bool receive(int fd, Reader& reader);

}  // namespace quillory::editor::wire
