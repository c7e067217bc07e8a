// Change detection for caches of database reads (frame/text_cache.h).
//
// PRAGMA data_version moves, for one connection, when another connection (of this process or of
// another) has committed since that connection last read it; the connection's own commits it does
// not show. Every connection of the embedded provider counts its own commits (InstallChangeCounter),
// so that the two together tell whether the database may have changed since the connection last
// looked, and the process keeps the sum of all its connections' commits, which a cache reads
// without a statement.
//
// Thread rules: the counter of a connection is used by the thread that holds the connection;
// OwnCommitCount may be read from any thread.
#ifndef TARNBECK_DATA_DATA_VERSION_H_
#define TARNBECK_DATA_DATA_VERSION_H_

#include <cstdint>
#include <optional>

#include "data/provider.h"

struct sqlite3;

namespace tarnbeck::data {

// Installs on `db` a commit hook that counts its commits and the SQL function tb_data_changed(v),
// which, given the connection's PRAGMA data_version, gives 1 when the connection has committed, or
// data_version has moved, since its last call (and at its first), else 0. The counter lives as long
// as the connection. Returns the engine's code.
int InstallChangeCounter(sqlite3* db);

// The number of commits the connections of this process have begun, all databases together. A
// commit is counted as it begins: a reader that sees the count move may still read what was there
// before it; the connection's own tb_data_changed tells the rest at its next look.
uint64_t OwnCommitCount();

// Whether the database behind `session` may have changed since that session last looked; nullopt
// when its engine does not tell (ODBC). Errors: the engine's failure to read.
std::optional<bool> ChangedSinceLastLook(Session& session);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_DATA_VERSION_H_
