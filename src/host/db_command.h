// The `tarnbeck db` commands on a membership database. DB (PATH, SOURCE, ...) is a file path or an
// embedded connection string ("Provider=SQLite;Data Source=PATH", as `serve --db` takes); init and
// check also take a PostgreSQL server's ODBC connection string (Driver=...;Server=...); what the
// commands print never shows a connection string's password (Pwd=, Password=).
//   db init PATH [--demo] [--force]   a new database from the schema of db/ (and the demo association
//                                     with --demo); an existing file is refused unless --force
//   db init CONNECTION [--demo] [--force]
//                                     the library's and the site's tables in an existing PostgreSQL
//                                     database, in one transaction; refused when the library's tables
//                                     are there, unless --force, which drops and re-creates them (and
//                                     only them)
//   db check PATH                     the engine's integrity check with the library's collation and
//                                     functions registered, the file opened for reading
//   db check CONNECTION               what the database lacks of what `db init` makes there
//   db backup SOURCE DEST [--force]   a consistent copy of a database that may be in use
//                                     (data/database_backup.h); an existing DEST is refused unless --force
//   db restore BACKUP TARGET          a checked backup written into TARGET, which may be in use
// Errors name the file and say what to do, then give the error's number and the engine's message:
//   tarnbeck db init: cannot create /x/y.db: the folder /x does not exist (create it, ...) (error 76)
// Progress: on a terminal (`err` is the process's standard error and that is a terminal) long work
// shows a progress line on `err` (pages copied, or the time so far), cleared at the end; nothing
// otherwise.
#ifndef TARNBECK_HOST_DB_COMMAND_H_
#define TARNBECK_HOST_DB_COMMAND_H_

#include <ostream>
#include <string>

namespace tarnbeck::host {

// Each returns the process exit code: 0 on success (one line on `out`), 1 on failure (the message on
// `err`).
int RunDbInit(const std::string& path, bool demo, bool force, std::ostream& out, std::ostream& err);

// 0 when the database is sound ("PATH: ok" on `out`); 1 when the check finds faults (each finding on
// `out`, then "tarnbeck db check: PATH: N problems found" on `err`) or cannot run. A connection string
// is shown with its password masked in place of PATH.
int RunDbCheck(const std::string& path, std::ostream& out, std::ostream& err);

// "backed up SOURCE to DEST (N pages, checked)" on `out`.
int RunDbBackup(const std::string& source, const std::string& destination, bool force, std::ostream& out,
                std::ostream& err);

// "restored TARGET from BACKUP (N pages, checked)" on `out`.
int RunDbRestore(const std::string& backup, const std::string& target, std::ostream& out, std::ostream& err);

// `text` with the value of every Pwd= and Password= key of a connection string replaced by "****"
// (quoted values too); other text is returned as it is.
std::string MaskPasswords(const std::string& text);

}  // namespace tarnbeck::host

#endif  // TARNBECK_HOST_DB_COMMAND_H_
