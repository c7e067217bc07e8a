#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/codepage1252.h"
#include "platform/temp_names.h"
#include "platform/trim_spaces.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck::platform {
namespace {

// ---------------------------------------------------------------------------------------------------
// Texts

std::string_view UpToZero(std::string_view text) {
  size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAnsiCode(static_cast<uint8_t>(a[i])) != FoldAnsiCode(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

std::u16string Quoted(std::string_view path) { return u"'" + FromUtf8(path) + u"'"; }

[[noreturn]] void RaiseFileError(int number, std::string_view path, std::u16string_view what) {
  Raise(number, u"profile file " + Quoted(path) + u": " + std::u16string(what));
}

[[noreturn]] void RaiseErrno(std::string_view path, std::u16string_view doing, int code) {
  RaiseFileError(err::kPathFileAccess, path,
                 std::u16string(doing) + u" failed (" + FromUtf8(std::strerror(code)) + u")");
}

// ---------------------------------------------------------------------------------------------------
// The file as lines

enum class LineKind { kBlank, kComment, kSection, kEntry, kOther };

struct Line {
  size_t begin = 0;  // offset of the line in the file text
  size_t end = 0;    // offset after its line break
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name
  std::string_view value;  // entry value, trimmed
};

struct ProfileText {
  std::string bytes;
  std::vector<Line> lines;
  std::string_view newline = "\r\n";

  void Parse() {
    lines.clear();
    size_t crlf = bytes.find('\n');
    newline = crlf != std::string::npos && (crlf == 0 || bytes[crlf - 1] != '\r') ? "\n" : "\r\n";
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t nl = bytes.find('\n', pos);
      size_t end = nl == std::string::npos ? bytes.size() : nl + 1;
      Line line;
      line.begin = pos;
      line.end = end;
      std::string_view text(bytes.data() + pos, (nl == std::string::npos ? bytes.size() : nl) - pos);
      std::string_view content = TrimLineBlanks(text);
      if (content.empty()) {
        line.kind = LineKind::kBlank;
      } else if (content.front() == ';') {
        line.kind = LineKind::kComment;
      } else if (content.front() == '[') {
        line.kind = LineKind::kSection;
        std::string_view inside = content.substr(1);
        size_t close = inside.find(']');
        line.name = TrimLineBlanks(close == std::string_view::npos ? inside : inside.substr(0, close));
      } else if (size_t equals = content.find('='); equals != std::string_view::npos) {
        line.kind = LineKind::kEntry;
        line.name = TrimLineBlanks(content.substr(0, equals));
        line.value = TrimLineBlanks(content.substr(equals + 1));
      }
      lines.push_back(line);
      pos = end;
    }
  }

  // Index range [first, last) of each section named `section`, header included, in file order.
  template <typename F>
  void ForEachSection(std::string_view section, F&& f) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind != LineKind::kSection || !SameName(lines[i].name, section)) continue;
      size_t last = i + 1;
      while (last < lines.size() && lines[last].kind != LineKind::kSection) ++last;
      if (!f(i, last)) return;
      i = last - 1;
    }
  }

  const Line* FindEntry(std::string_view section, std::string_view key) const {
    const Line* found = nullptr;
    ForEachSection(section, [&](size_t first, size_t last) {
      for (size_t i = first + 1; i < last; ++i) {
        if (lines[i].kind == LineKind::kEntry && SameName(lines[i].name, key)) {
          found = &lines[i];
          return false;
        }
      }
      return true;
    });
    return found;
  }
};

// The profile-wide lock: the Windows functions serialise access to a file within a process.
std::mutex& ProfileMutex() {
  static std::mutex mutex;
  return mutex;
}

// An exclusive advisory lock (flock) on the folder that holds the file `path` ends in, held while it
// lives: writers of the profile files of one folder take turns across processes, so that each
// read-modify-write starts from the file the previous one left. The folder is locked, not the file,
// because a write replaces the file (a lock on the old one would not stop a writer that opened the
// new one) and a first write has no file yet. Readers take no lock: a file is only replaced whole.
class FolderLock {
 public:
  explicit FolderLock(const std::string& path) {
    const std::string target = FinalTarget(path);
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      // A missing folder holds no file to protect (the write then fails with the file's own error);
      // one the process may write but not read cannot be locked and is written unlocked, as before.
      if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) return;
      RaiseErrno(path, u"opening its folder", errno);
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd_);
      RaiseErrno(path, u"locking its folder", code);
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// Reads the file; false when it does not exist. Anything but a regular file is refused before it is
// opened, and opened without waiting, so that a FIFO swapped in meanwhile cannot block the call.
bool ReadProfile(const std::string& path, std::string& bytes) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    RaiseErrno(path, u"opening", errno);
  }
  if (!S_ISREG(named.st_mode)) {
    RaiseFileError(err::kPathFileAccess, path, u"not a regular file");
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    RaiseErrno(path, u"opening", errno);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int code = errno;
    ::close(fd);
    RaiseErrno(path, u"reading", code);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    RaiseFileError(err::kPathFileAccess, path, u"not a regular file");
  }
  if (static_cast<uint64_t>(info.st_size) > kMaxProfileFileBytes) {
    ::close(fd);
    RaiseFileError(err::kPathFileAccess, path, u"larger than the 64 MiB a profile file may have");
  }
  bytes.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int code = errno;
      ::close(fd);
      RaiseErrno(path, u"reading", code);
    }
    if (got == 0) break;  // shrank while read
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  ::close(fd);
  if (bytes.size() > kMaxProfileFileBytes) {
    RaiseFileError(err::kPathFileAccess, path, u"larger than the 64 MiB a profile file may have");
  }
  return true;
}

void RequireWritable(std::string_view text, std::u16string_view what, bool section, bool key) {
  bool bad = text.find_first_of("\r\n") != std::string_view::npos;
  if (section) bad = bad || text.find(']') != std::string_view::npos;
  if (key) {
    std::string_view trimmed = TrimLineBlanks(text);
    bad = bad || text.find('=') != std::string_view::npos ||
          (!trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == ';'));
  }
  if (bad) {
    Raise(err::kInvalidArgument, std::u16string(what) + u" cannot be written to a profile file: it holds " +
                                     (section ? u"a line break or ']'"
                                      : key   ? u"a line break or '=', or starts with '[' or ';'"
                                              : u"a line break"));
  }
}

}  // namespace

std::string ProfilePath(std::string_view file) {
  std::string path = ToUtf8(FromAnsi(UpToZero(file)));
  if (path.empty()) {
    Raise(err::kInvalidArgument, u"no profile file was named");
  }
  if (path.front() != '/') {
    // ProfileFolder: where relative profile file names are taken; default the working directory.
    std::string folder = ToUtf8(GetSettingOr("ProfileFolder", u""));
    if (!folder.empty()) {
      if (folder.back() != '/') folder += '/';
      path = folder + path;
    }
  }
  return path;
}

uint32_t GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view default_value,
                                 char* buffer, uint32_t size, std::string_view file) {
  section = TrimLineBlanks(UpToZero(section));
  key = TrimLineBlanks(UpToZero(key));
  default_value = UpToZero(default_value);
  const std::string path = ProfilePath(file);

  ProfileText text;
  std::string_view result;
  {
    std::lock_guard<std::mutex> lock(ProfileMutex());
    if (ReadProfile(path, text.bytes)) text.Parse();
  }
  if (const Line* entry = text.FindEntry(section, key)) {
    result = UpToZero(entry->value);
    if (result.size() >= 2 && (result.front() == '"' || result.front() == '\'') && result.back() == result.front()) {
      result = result.substr(1, result.size() - 2);
    }
  } else {
    result = default_value;
    while (!result.empty() && result.back() == ' ') result.remove_suffix(1);
  }
  if (size == 0) return 0;
  size_t count = std::min<size_t>(result.size(), size - 1);
  std::memcpy(buffer, result.data(), count);
  buffer[count] = '\0';
  return static_cast<uint32_t>(count);
}

void WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view file) {
  section = UpToZero(section);
  RequireWritable(section, u"the section name", true, false);
  section = TrimLineBlanks(section);
  if (key) {
    *key = UpToZero(*key);
    RequireWritable(*key, u"the key", false, true);
    *key = TrimLineBlanks(*key);
  }
  if (key && value) {
    *value = UpToZero(*value);
    RequireWritable(*value, u"the value", false, false);
  }
  const std::string path = ProfilePath(file);

  std::lock_guard<std::mutex> lock(ProfileMutex());
  FolderLock writers(path);
  ProfileText text;
  const bool exists = ReadProfile(path, text.bytes);
  if (!exists && !(key && value)) {
    return;  // nothing to remove
  }
  text.Parse();
  const std::string& old = text.bytes;
  std::string out;
  out.reserve(old.size() + section.size() + (key ? key->size() : 0) + (value ? value->size() : 0) + 16);
  auto copy_lines = [&](size_t from, size_t to) {
    if (from < to) out.append(old, text.lines[from].begin, text.lines[to - 1].end - text.lines[from].begin);
  };
  // Appends a line break when the text so far does not end in one.
  auto end_line = [&] {
    if (!out.empty() && out.back() != '\n') out += text.newline;
  };

  if (key && value) {
    std::string entry_line;
    const Line* existing = text.FindEntry(section, *key);
    if (existing != nullptr) {
      // The stored spelling of the key stays.
      size_t index = static_cast<size_t>(existing - text.lines.data());
      copy_lines(0, index);
      out.append(existing->name);
      out += '=';
      out.append(*value);
      std::string_view old_line(old.data() + existing->begin, existing->end - existing->begin);
      if (!old_line.empty() && old_line.back() == '\n') out += text.newline;
      copy_lines(index + 1, text.lines.size());
    } else {
      size_t insert_after = SIZE_MAX;  // the last non-blank line of the first section of that name
      text.ForEachSection(section, [&](size_t first, size_t last) {
        insert_after = first;
        for (size_t i = first + 1; i < last; ++i) {
          if (text.lines[i].kind != LineKind::kBlank) insert_after = i;
        }
        return false;
      });
      if (insert_after != SIZE_MAX) {
        copy_lines(0, insert_after + 1);
        end_line();
        out.append(*key);
        out += '=';
        out.append(*value);
        out += text.newline;
        copy_lines(insert_after + 1, text.lines.size());
      } else {
        out = old;
        end_line();
        if (!text.lines.empty() && text.lines.back().kind != LineKind::kBlank) out += text.newline;
        out += '[';
        out.append(section);
        out += ']';
        out += text.newline;
        out.append(*key);
        out += '=';
        out.append(*value);
        out += text.newline;
      }
    }
  } else {
    // Removal: every entry of the key in every section of that name, or every such section.
    std::vector<bool> drop(text.lines.size(), false);
    text.ForEachSection(section, [&](size_t first, size_t last) {
      for (size_t i = key ? first + 1 : first; i < last; ++i) {
        if (!key || (text.lines[i].kind == LineKind::kEntry && SameName(text.lines[i].name, *key))) drop[i] = true;
      }
      return true;
    });
    for (size_t i = 0; i < text.lines.size(); ++i) {
      if (!drop[i]) copy_lines(i, i + 1);
    }
  }

  if (exists && out == old) return;
  if (int code = ReplaceFileAtomically(path, out); code != 0) {
    RaiseErrno(path, u"writing", code);
  }
}

}  // namespace tarnbeck::platform
