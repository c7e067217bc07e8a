// LogWatch: the write-ahead log (PATH-wal) and its index (PATH-shm) that this process's connections
// to a database file use, and the refusals that keep a connection from writing into a log that is
// no longer the file's.
//
// The engine keeps both files open for a connection's whole life and finds them again only by name.
// Two things outside it break that: an operator deleting them while the process runs (the process
// goes on writing into the unlinked log and every later write is lost), and a new file moved over
// the database with the old file's log and index left at the path (the new file would take the old
// one's frames as its own). Both show as a change of identity (device and inode, read with stat():
// no descriptor is opened, which would drop the process's locks when closed).
//
// Contract, per database file (by identity) of this process:
//  - every connection open on the file sees the same log and index as the first one did; when the
//    one at the path is another (or none), writes are refused (Check) and no further connection is
//    opened (Admit) until every connection of the process to that file has closed. The last one to
//    close checkpoints the log it holds into the file, so what was acknowledged before the
//    removal is kept when no other program holds the file.
//  - a log or index at the path that belongs to another file still open in this process, or that
//    was made before the file at the path (birth times, where the file system records them), is not
//    the file's: the connection is refused before the engine opens it, and nothing is changed.
// A file with a rollback journal (no log after the first read) is not watched.
//
// Thread rules: shared by every thread; the registry is guarded by a mutex held only around it.
#ifndef TARNBECK_DATA_SQLITE_LOG_H_
#define TARNBECK_DATA_SQLITE_LOG_H_

#include <string>

#include "data/sqlite_file.h"

namespace tarnbeck::data {

class LogWatch {
 public:
  LogWatch() = default;
  LogWatch(const LogWatch&) = delete;
  LogWatch& operator=(const LogWatch&) = delete;
  ~LogWatch() { Leave(); }

  // Before the engine opens the file `database` at `path` (named `source` in errors).
  // Errors: -2147467259 when the log or index at the path is not the one this process's open
  // connections to the file use, belongs to another file open in this process, or is older than
  // the file.
  static void Admit(const std::string& path, const FileIdentity& database, const std::u16string& source);

  // After the connection's first read (the engine has opened the log, if the file has one): records
  // the log and index it uses. Errors: those of Admit (another connection changed them meanwhile).
  void Join(const std::string& path, const FileIdentity& database, const std::u16string& source);

  // Whether the log and index at the path are still the ones joined (true when not watched).
  bool Current() const;

  // Before a statement that writes. Errors: -2147467259 when Current() is false.
  void Check() const;

  // Ends the watch (the connection is closing or has closed). Idempotent.
  void Leave();

 private:
  bool joined_ = false;
  std::string path_;
  std::u16string source_;
  FileIdentity database_;
};

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_SQLITE_LOG_H_
