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

// Refuses the file `db` opened unless it begins with the SQLite header. The bytes are read through
// the engine's own handle of the file: a descriptor of ours, closed after the look, would drop every
// POSIX lock this process holds on the file, the engine's included, and let another program
// checkpoint and delete the log under the connections of this one. Runs before any statement, so
// that the engine has not yet played a hot journal into a file that is not a database.
void RequireHeader(sqlite3* db, const std::u16string& source) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr) {
    Refuse(u"unable to open database file (", source);
  }
  sqlite3_int64 size = 0;
  if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) Refuse(u"unable to open database file (", source);
  // The engine's own words for a file that is not a database, which it would give on the first read.
  if (size == 0) Refuse(u"file is not a database (an empty file: ", source);
  char bytes[sizeof kHeader] = {};
  const int rc = file->pMethods->xRead(file, bytes, sizeof bytes, 0);
  if (rc != SQLITE_OK || std::memcmp(bytes, kHeader, sizeof kHeader) != 0) {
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
  try {
    RequireHeader(db, source);
    // The file checked is the one whose identity the caller keeps (not one moved to the path meanwhile).
    FileIdentity after;
    if (!IdentityOf(path, after) || after != identity) {
      Refuse(u"unable to open database file (the file was replaced while it was being opened: ", source);
    }
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  return db;
}

}  // namespace tarnbeck::data
