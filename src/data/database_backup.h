// Copying an embedded membership database while programs use it, through the engine's online backup
// (never a byte copy of the file, which misses what is still in its write-ahead log and can catch a
// page half-written):
//   backup   a consistent copy of a live database into a new file, which appears at its name only
//            when it is complete, synced and checked;
//   restore  a checked backup written into a live database through the engine, so the sessions that
//            have it open see the restored rows at their next read (no file is swapped under them).
// Neither opens a descriptor of its own on a database file, its -wal, -shm or -journal while a
// connection of this process may hold it (closing one would drop the process's engine locks).
#ifndef TARNBECK_DATA_DATABASE_BACKUP_H_
#define TARNBECK_DATA_DATABASE_BACKUP_H_

#include <cstdint>
#include <functional>
#include <string>

namespace tarnbeck::data {

// Told after each step of a copy: the pages copied so far and the pages in all (the total can grow
// while the source is written).
using CopyProgress = std::function<void(int64_t copied, int64_t total)>;

// Copies the database at `source` to `destination`. The source is read as one snapshot: every write
// committed before the copy began is in it, none committed after (on a write-ahead-log database the
// copy holds a read transaction, which blocks no writer; on a rollback-journal database a copy that
// writers keep restarting is finished in one step). The copy is written to a temporary file beside
// `destination`, synced, checked as `db check` checks, and then renamed into place with its folder
// synced: `destination` holds either nothing new or the whole checked copy.
// Errors (each message names the file and what to do): 53 the source is missing; 76 the folder of
// `destination` does not exist; 75 it cannot be written, or `replace` is given and a -wal, -shm or
// -journal lies beside `destination` (a program may have it open: restore into it instead); 58
// `destination` exists and `replace` is false; 5 `destination` is the source itself;
// -2147467259 the source is not an SQLite database or cannot be opened; -2147217900 the copy failed
// (the engine's reason) or failed the check (the first finding); -2147217871 the source stayed locked.
void BackupSqliteDatabase(const std::string& source, const std::string& destination, bool replace,
                          const CopyProgress& progress = {});

// Writes the backup at `backup` into the database at `target`, which may be in use: the engine takes
// the target's write lock (writers wait for it as for any writer, up to their busy timeout) and
// replaces every page in one transaction, so a reader sees the old content or the restored content,
// never a mix. The backup is checked first (RequireMembershipDatabase); the target is checked after.
// A missing `target` is made as BackupSqliteDatabase makes a copy (refused when a -wal, -shm or
// -journal is left at its name). Errors: those of RequireMembershipDatabase for the backup; 53
// there is no backup; 5 backup and target are one file; -2147467259 the target is not an SQLite
// database; -2147217900 the target holds none of the membership tables (another program's file),
// or the engine refused (for example a page size the target's log cannot take);
// -2147217871 the target stayed locked by a writer.
void RestoreSqliteDatabase(const std::string& backup, const std::string& target, const CopyProgress& progress = {});

// Refuses `path` unless it is a sound membership database: the engine's integrity check (with the
// library's collation) finds nothing and every table of the schema of db/ is there. Errors: 53 no
// such file; -2147467259 not an SQLite database; -2147217900 the check's first finding or the
// missing tables, named.
void RequireMembershipDatabase(const std::string& path);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_DATABASE_BACKUP_H_
