// Opening an existing SQLite database file without changing it: the file is checked to be one before
// the engine sees it, and the open sets nothing that is kept in the file (the journal mode is the
// file's own, set once by `tarnbeck db init`).
#ifndef TARNBECK_DATA_SQLITE_FILE_H_
#define TARNBECK_DATA_SQLITE_FILE_H_

#include <sys/types.h>

#include <string>

struct sqlite3;

namespace tarnbeck::data {

// How long a connection waits for another's lock when its connection string gives no "Busy Timeout".
inline constexpr int kDefaultBusyTimeoutMs = 5000;

// The file behind `path` as it is now.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at `path`; false when there is none.
bool IdentityOf(const std::string& path, FileIdentity& identity);

// Opens the SQLite database at `path` (named `source` in errors) and gives its identity. Nothing is
// written: an empty file, or one that does not begin with the SQLite header, is refused before any
// statement runs (so before a hot journal beside it is played into it). The header is read through
// the engine's own handle: no descriptor of the file is opened and closed beside the engine's, since
// closing one drops every POSIX lock the process holds on the file. A file this process cannot write is opened for reading (its writes then fail
// with the engine's "attempt to write a readonly database"); so is a write-ahead-log database in a
// folder that cannot be written, which no one can then change, read as it stands.
// `read_only` opens for reading in every case. Errors: -2147467259 (the file is missing, not a
// regular file, empty, not an SQLite database, or cannot be opened).
sqlite3* OpenSqliteFile(const std::string& path, const std::u16string& source, bool read_only, FileIdentity& identity);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_SQLITE_FILE_H_
