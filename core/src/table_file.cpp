#include "core/table_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

namespace quillory::core {
namespace {

constexpr std::string_view kCantRead = "Couldn't read the file: ";

std::string cant_read(int error) {
  return std::string(kCantRead) + std::generic_category().message(error);
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A file's bytes, in a buffer that is not zero-filled before the read overwrites it.
struct FileBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
};

// The whole of a regular file. Other kinds (folders, devices, pipes) are refused: reading them
// could fail, block or never end.
Result<FileBytes, std::string> read_bytes(const std::filesystem::path& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return fail(cant_read(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return fail(cant_read(errno));
  if (S_ISDIR(info.st_mode)) return fail(cant_read(EISDIR));
  if (!S_ISREG(info.st_mode)) return fail(std::string(kCantRead) + "not a regular file");

  const auto capacity = static_cast<std::size_t>(info.st_size);
  FileBytes bytes;
  try {
    bytes.data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  } catch (const std::bad_alloc&) {
    return fail(cant_read(ENOMEM));
  }
  while (bytes.size < capacity) {
    const ssize_t got = ::read(file.fd, bytes.data.get() + bytes.size, capacity - bytes.size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(cant_read(errno));
    if (got == 0) break;  // the file shrank since fstat
    bytes.size += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace

Result<TableData, std::string> read_table_file(const std::filesystem::path& path) {
  auto bytes = read_bytes(path);
  if (!bytes) return fail(std::move(bytes).error());
  return table_from_file_bytes({bytes->data.get(), bytes->size}, path.native());
}

}  // namespace quillory::core
