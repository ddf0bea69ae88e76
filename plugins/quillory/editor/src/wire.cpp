/*
 * Turns Message values into length-prefixed frames and back, and moves those frames over a
 * non-blocking stream socket. encode writes a whole frame. Reader::next reads the length prefix,
 * waits for the full payload and hands it to decode. Outbox keeps encoded bytes with a sent offset
 * that flush advances. receive pulls whatever the socket holds into a Reader. Once a Reader marks
 * itself broken, feed and next do nothing more, so the caller must drop the stream.
 */
#include "editor/wire.hpp"

#include <sys/socket.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace quillory::editor::wire {
namespace {

// Lowest byte first whatever the host order: 0x01020304 goes out as 04 03 02 01.
void put_u32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                         static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  out.append(bytes, 4);
}

std::uint32_t get_u32(const char* p) {
  // Going through unsigned char keeps bytes above 0x7F from being sign-extended before the shifts.
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
         std::uint32_t{b[3]} << 24;
}

// Fixed part of every payload: kind, a, b, value, text count.
constexpr std::size_t head_size = 1 + 4 + 4 + 8 + 4;

}  // namespace

void encode(const Message& message, std::string& out) {
  // The prefix counts the payload only: a Resize with no texts has size 21, so 25 bytes are
  // appended.
  std::size_t size = head_size;
  for (const std::string& text : message.texts) size += 4 + text.size();
  out.reserve(out.size() + 4 + size);
  put_u32(out, static_cast<std::uint32_t>(size));
  out.push_back(static_cast<char>(message.kind));
  put_u32(out, message.a);
  put_u32(out, message.b);
  // The double travels as its raw 64-bit pattern, low half first, so decode gets back the same
  // bits.
  const auto bits = std::bit_cast<std::uint64_t>(message.value);
  put_u32(out, static_cast<std::uint32_t>(bits));
  put_u32(out, static_cast<std::uint32_t>(bits >> 32));
  put_u32(out, static_cast<std::uint32_t>(message.texts.size()));
  for (const std::string& text : message.texts) {
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
  }
}

std::optional<Message> decode(std::string_view payload) {
  if (payload.size() < head_size) return std::nullopt;
  const char* p = payload.data();
  Message message;
  message.kind = static_cast<Kind>(static_cast<unsigned char>(p[0]));
  message.a = get_u32(p + 1);
  message.b = get_u32(p + 5);
  const std::uint64_t bits = std::uint64_t{get_u32(p + 9)} | std::uint64_t{get_u32(p + 13)} << 32;
  message.value = std::bit_cast<double>(bits);
  const std::uint32_t count = get_u32(p + 17);
  std::size_t at = head_size;
  // Each text needs at least its 4-byte length, which bounds the count before reserving.
  if (count > (payload.size() - at) / 4) return std::nullopt;
  message.texts.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The room left is checked before each length is read, and again before its bytes are copied,
    // so no read passes the payload's end.
    if (payload.size() - at < 4) return std::nullopt;
    const std::uint32_t length = get_u32(p + at);
    at += 4;
    if (payload.size() - at < length) return std::nullopt;
    message.texts.emplace_back(p + at, length);
    at += length;
  }
  // Bytes left after the last text make the payload malformed rather than being ignored.
  if (at != payload.size()) return std::nullopt;
  return message;
}

void Reader::feed(const char* bytes, std::size_t size) {
  if (broken_) return;
  // Drop what was consumed before growing, so the buffer holds at most one frame and a bit.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes, size);
}

std::optional<Message> Reader::next() {
  if (broken_ || pending() < 4) return std::nullopt;
  const std::uint32_t length = get_u32(buffer_.data() + start_);
  // The prefix is judged before any waiting, so a bad length breaks the reader at once instead of
  // buffering up to 4 GB.
  if (length > max_frame) {
    broken_ = true;
    return std::nullopt;
  }
  // pending() is at least 4 here, so the subtraction can not wrap.
  if (pending() - 4 < length) return std::nullopt;
  auto message = decode(std::string_view(buffer_).substr(start_ + 4, length));
  if (!message) {
    broken_ = true;
    return std::nullopt;
  }
  start_ += 4 + length;
  // When every byte is consumed, the buffer restarts empty, so no erase is needed in feed.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return message;
}

void Outbox::add(const Message& message) {
  // Once all is sent, the old bytes are dropped first, so out_ does not keep data that already
  // went out.
  if (empty()) clear();
  encode(message, out_);
}

bool Outbox::flush(int fd) {
  while (!empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error, answered with false, instead of a
    // SIGPIPE to the process.
    const ssize_t n = send(fd, out_.data() + sent_, out_.size() - sent_, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    } else {
      // A zero return or any other error counts as a broken socket.
      return false;
    }
  }
  clear();
  return true;
}

void Outbox::clear() {
  out_.clear();
  sent_ = 0;
}

bool receive(int fd, Reader& reader) {
  char buffer[65536];
  for (;;) {
    // A return of 0 is the end of the stream and falls through to false.
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      reader.feed(buffer, static_cast<std::size_t>(n));
      // A short read took all there was; the socket's watch fires again when more arrives, so
      // the extra call that would only say "nothing more" is saved.
      if (static_cast<std::size_t>(n) < sizeof buffer) return true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    } else {
      return false;
    }
  }
}

}  // namespace quillory::editor::wire
