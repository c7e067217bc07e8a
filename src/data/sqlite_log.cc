/*
 * Keeps one process-wide map from a database file's device and inode to the log and index
 * identities its first connection saw, and compares later stat() results with it. Admit runs
 * before the open and records nothing; Join repeats the comparison, counts the connection and, for
 * the first one, stores the baseline. Current and Check test against that baseline, and Leave
 * drops the entry with the last connection. One mutex guards the map, while the file system is
 * read outside it.
 */
#include "data/sqlite_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <utility>

#include "data/data_errors.h"
#include "tarnbeck/error.h"

namespace tarnbeck::data {

namespace {

// The log and the index at a path, as they are now (absent: no such file).
struct LogFiles {
  bool has_wal = false;
  bool has_shm = false;
  FileIdentity wal;
  FileIdentity shm;
  // Presence counts as well as identity, so a log that appears after the baseline is a change too.
  // IdentityOf leaves an absent file's identity at zero, so two absences compare equal.
  bool operator==(const LogFiles&) const = default;
};

LogFiles LogFilesAt(const std::string& path) {
  LogFiles files;
  files.has_wal = IdentityOf(path + "-wal", files.wal);
  files.has_shm = IdentityOf(path + "-shm", files.shm);
  return files;
}

// What the process knows of one database file it has connections to.
struct Entry {
  int connections = 0;
  bool watched = false;  // the file had a log when its first connection joined
  LogFiles files;
};

using Key = std::pair<dev_t, ino_t>;
Key KeyOf(const FileIdentity& identity) { return {identity.device, identity.inode}; }

std::mutex registry_mutex;
// Never destroyed: sessions closed during static destruction still find it.
std::map<Key, Entry>& Registry() {
  static auto* registry = new std::map<Key, Entry>();
  return *registry;
}

[[noreturn]] void Refuse(const std::u16string& what) {
  throw Error(dberr::kConnectionFailed, what, std::u16string(kSqliteSource));
}

[[noreturn]] void RefuseChangedLog(const std::u16string& source) {
  Refuse(u"the write-ahead log of the database was removed or replaced while the file was open (" + source +
         u"-wal, -shm): nothing was written; the file takes writes again once every connection of this process to "
         u"it has closed");
}

// Whether `a` was made before `b`; false where the file system does not record birth times.
bool BornBefore(const std::string& a, const std::string& b) {
  struct statx first = {};
  struct statx second = {};
  if (::statx(AT_FDCWD, a.c_str(), 0, STATX_BTIME, &first) != 0 ||
      ::statx(AT_FDCWD, b.c_str(), 0, STATX_BTIME, &second) != 0) {
    return false;
  }
  // statx can succeed without supplying a birth time, so the returned mask decides whether
  // stx_btime means anything.
  if (!(first.stx_mask & STATX_BTIME) || !(second.stx_mask & STATX_BTIME)) return false;
  const auto& x = first.stx_btime;
  const auto& y = second.stx_btime;
  return x.tv_sec < y.tv_sec || (x.tv_sec == y.tv_sec && x.tv_nsec < y.tv_nsec);
}

// REQUIRES: registry_mutex held.
void RequireFilesOf(const Key& key, const LogFiles& now, const std::u16string& source) {
  std::map<Key, Entry>& registry = Registry();
  auto it = registry.find(key);
  if (it != registry.end() && it->second.watched && it->second.files != now) RefuseChangedLog(source);
  for (const auto& [other, entry] : registry) {
    if (other == key || !entry.watched) continue;
    // The presence flags are needed because absent files all hold the zero identity and would
    // match. Example: file A is watched with log inode 7 and file B is moved to A's path; B has no
    // entry, but the log found there is still inode 7, so B is refused.
    if ((now.has_wal && entry.files.has_wal && now.wal == entry.files.wal) ||
        (now.has_shm && entry.files.has_shm && now.shm == entry.files.shm)) {
      Refuse(
          u"the write-ahead log at the path belongs to the file this one replaced, which this process still "
          u"has open (" +
          source + u"-wal, -shm): the file was not opened; moving a file over a live database is not a restore");
    }
  }
}

}  // namespace

void LogWatch::Admit(const std::string& path, const FileIdentity& database, const std::u16string& source) {
  const LogFiles now = LogFilesAt(path);
  {
    std::lock_guard<std::mutex> lock(registry_mutex);
    RequireFilesOf(KeyOf(database), now, source);
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    const bool present = suffix[1] == 'w' ? now.has_wal : now.has_shm;
    if (present && BornBefore(path + suffix, path)) {
      Refuse(u"the write-ahead log beside the database is older than the file (" + source +
             u"-wal, -shm): it was left by a file this one replaced, and the file was not opened; remove it once no "
             u"program has the old file open");
    }
  }
}

void LogWatch::Join(const std::string& path, const FileIdentity& database, const std::u16string& source) {
  // A repeated Join first gives up the earlier membership, or its count would never be returned.
  Leave();
  const LogFiles now = LogFilesAt(path);
  std::lock_guard<std::mutex> lock(registry_mutex);
  const Key key = KeyOf(database);
  // Throws before the entry is created or counted, so a refused Join leaves nothing for Leave to
  // undo.
  RequireFilesOf(key, now, source);
  Entry& entry = Registry()[key];
  if (entry.connections++ == 0) {
    entry.watched = now.has_wal;
    entry.files = now;
  }
  joined_ = true;
  path_ = path;
  source_ = source;
  database_ = database;
}

bool LogWatch::Current() const {
  if (!joined_) return true;
  const LogFiles now = LogFilesAt(path_);
  std::lock_guard<std::mutex> lock(registry_mutex);
  auto it = Registry().find(KeyOf(database_));
  return it == Registry().end() || !it->second.watched || it->second.files == now;
}

void LogWatch::Check() const {
  if (!Current()) RefuseChangedLog(source_);
}

void LogWatch::Leave() {
  if (!joined_) return;
  joined_ = false;
  std::lock_guard<std::mutex> lock(registry_mutex);
  auto it = Registry().find(KeyOf(database_));
  // Erasing at zero discards the old baseline, so the next Join records whatever files are then at
  // the path.
  if (it != Registry().end() && --it->second.connections <= 0) Registry().erase(it);
}

}  // namespace tarnbeck::data
