#include "platform/temp_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace tarnbeck::platform {
namespace {

constexpr uint32_t kMask = 0xFFFFF;  // five hexadecimal digits

// A bijection of 20-bit values: an odd multiplier and xor-shifts are each invertible modulo 2^20.
uint32_t Scramble(uint32_t x, uint32_t key) {
  x = (x ^ key) & kMask;
  x = (x * 0x9E3B5u) & kMask;
  x ^= x >> 11;
  x = (x * 0x6A5D3u) & kMask;
  x ^= x >> 9;
  return (x + (key >> 12)) & kMask;
}

struct Sequence {
  uint32_t key;
  std::atomic<uint32_t> counter;
  Sequence() {
    std::random_device device;
    key = device();
    counter.store(device() & kMask);
  }
};

Sequence& TheSequence() {
  static Sequence sequence;
  return sequence;
}

uint64_t RandomBits() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine();
}

}  // namespace

std::u16string TempName() {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  Sequence& sequence = TheSequence();
  uint32_t value = Scramble(sequence.counter.fetch_add(1, std::memory_order_relaxed) & kMask, sequence.key);
  std::u16string name = u"rad";
  for (int shift = 16; shift >= 0; shift -= 4) {
    name += kHex[(value >> shift) & 0xF];
  }
  name += u".tmp";
  return name;
}

namespace {

// Creates a new, empty file beside `path` (same folder, so a rename onto `path` is atomic) with a
// name no other file has, open for writing with `mode`. Returns its descriptor and stores its path in
// `temp_path`; returns -1 with errno set when no file could be created.
int CreateSiblingTempFile(const std::string& path, std::string& temp_path, unsigned mode) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    static constexpr char kHex[] = "0123456789abcdef";
    uint64_t bits = RandomBits();
    for (int i = 0; i < 16; ++i) {
      suffix[i] = kHex[(bits >> (4 * i)) & 0xF];
    }
    suffix[16] = '\0';
    // Hidden, and named after the file it replaces, so a left-over one after a crash is recognisable.
    temp_path = folder + "." + base + "." + suffix + ".tmp";
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

}  // namespace

// The path itself when it names nothing yet (or a dangling link's target when the link exists).
std::string FinalTarget(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink(current.c_str(), buffer, sizeof(buffer) - 1);
    if (length < 0) {
      return current;
    }
    std::string target(buffer, static_cast<size_t>(length));
    if (target.empty() || target[0] != '/') {
      size_t slash = current.rfind('/');
      target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
    current = target;
  }
  return current;
}

int ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string target = FinalTarget(path);
  struct stat old_stat {};
  const bool existed = ::stat(target.c_str(), &old_stat) == 0;
  std::string temp_path;
  // A new file gets what open() gives 0666 under the umask; an existing one keeps its bits.
  int fd = CreateSiblingTempFile(target, temp_path, existed ? 0600 : 0666);
  if (fd < 0) {
    return errno;
  }
  int failure = WriteAll(fd, bytes);
  if (failure == 0 && existed && ::fchmod(fd, old_stat.st_mode & 07777) != 0) {
    failure = errno;
  }
  if (failure == 0 && ::fsync(fd) != 0) {
    failure = errno;
  }
  if (::close(fd) != 0 && failure == 0) {
    failure = errno;
  }
  if (failure == 0 && ::rename(temp_path.c_str(), target.c_str()) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    ::unlink(temp_path.c_str());
    return failure;
  }
  // The rename itself is durable once the folder is flushed.
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

}  // namespace tarnbeck::platform
