// The embedded provider: a Session over one SQLite connection, speaking the library's T-SQL through
// the translator (tsql_translator.h), the functions of sqlite_functions.h and the report store's
// procedures in C++ (sqlite_procedures.h).
//
// Opening: "Provider=SQLite;Data Source=PATH". The file must exist and be an SQLite database: a
// missing, empty or foreign file fails at Open (no empty database is made; `tarnbeck db init` makes
// one), and an open never changes the file: the journal mode is the file's own (db init sets WAL,
// which the file keeps, so readers never wait for the writer), and a file that cannot be written is
// opened for reading (sqlite_file.h). Each connection runs with
//   synchronous=FULL     every commit is synced before it returns, so a statement that has
//                        returned survives a power loss (NORMAL would give that up for the last
//                        commits before the loss: no corruption, but lost inserts the page already
//                        reported as done, which is not acceptable for member records);
//   a busy wait          a writer waits up to "Busy Timeout" ms (default 5000) for another, trying
//                        again every 0.5 to 2 ms, then fails with "database is locked".
// Prepared statements are cached per connection by their translated text; those of a batch whose
// text was not among those seen lately on the thread (most likely a one-off, with its values
// written in) are prepared for one use and finalized after it.
//
// A pooled session is checked against the file at its path (device and inode) when taken from the
// pool, at most every 100 ms, and always before the first statement of a step that writes or begins
// a transaction: a file replaced at the path never receives the writes meant for the new one; a
// read may see a file replaced by another process for up to that interval.
#ifndef TARNBECK_DATA_SQLITE_SESSION_H_
#define TARNBECK_DATA_SQLITE_SESSION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/connection_string.h"
#include "data/provider.h"
#include "data/sqlite_statements.h"
#include "tarnbeck/variant.h"

struct sqlite3;

namespace tarnbeck::data {

// Errors: 3001 without a Data Source; -2147467259 when the file is missing, is not an SQLite
// database or cannot be opened.
std::unique_ptr<Session> OpenSqliteSession(const ConnectionString& connection_string);

// Tells the sessions of this process that a database file was replaced: each looks at its file
// again before its next use (a file replaced by another process is noticed within the re-check
// interval, and always before a write).
void NoteSqliteFileReplaced();

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_SQLITE_SESSION_H_
