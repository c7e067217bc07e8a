#include "data/sqlite_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "data/data_errors.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

// The first 16 bytes of every SQLite database file.
constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// `what` ends with an open parenthesis or a space; the source and ")" follow.
[[noreturn]] void Refuse(std::u16string_view what, const std::u16string& source) {
  throw Error(dberr::kConnectionFailed, std::u16string(what) + source + u")", std::u16string(kSqliteSource));
}

// Refuses `path` unless it begins with the SQLite header.
void RequireHeader(const std::string& path, const std::u16string& source) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) Refuse(u"unable to open database file (", source);
  char bytes[sizeof kHeader];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // The engine's own words for a file that is not a database, which it would give on the first read.
  if (got == 0) Refuse(u"file is not a database (an empty file: ", source);
  if (got < sizeof bytes || std::memcmp(bytes, kHeader, sizeof kHeader) != 0) {
    throw Error(dberr::kConnectionFailed, u"file is not a database", std::u16string(kSqliteSource));
  }
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool Writable(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "file:" + `path` with every byte a URI path may not hold as it is written as %XX.
std::string FileUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

}  // namespace

bool IdentityOf(const std::string& path, FileIdentity& identity) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  return true;
}

sqlite3* OpenSqliteFile(const std::string& path, const std::u16string& source, bool read_only, FileIdentity& identity) {
  if (!IdentityOf(path, identity)) Refuse(u"unable to open database file (", source);
  RequireHeader(path, source);
  // The engine keeps its log, index and journal beside the file. Where none is there and none can be
  // made, no one can change the file: it is read as it stands.
  const bool frozen = !Writable(FolderOf(path)) && !Exists(path + "-wal") && !Exists(path + "-journal");
  std::string name = path;
  int flags = SQLITE_OPEN_NOMUTEX;
  if (frozen) {
    name = FileUri(path) + "?mode=ro&immutable=1";
    flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  } else {
    flags |= read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error error(dberr::kConnectionFailed, FromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)),
                std::u16string(kSqliteSource));
    sqlite3_close_v2(db);
    throw error;
  }
  return db;
}

}  // namespace tarnbeck::data
