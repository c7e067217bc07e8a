// `tarnbeck db init PATH [--demo] [--force]`: a new embedded membership database at PATH, made from
// the schema of db/ (and the demo association with --demo). An existing file is refused unless
// --force is given.
// `tarnbeck db check PATH`: the integrity check of an embedded database with the library's collation
// and functions registered, the file opened for reading.
#ifndef TARNBECK_HOST_DB_COMMAND_H_
#define TARNBECK_HOST_DB_COMMAND_H_

#include <ostream>
#include <string>

namespace tarnbeck::host {

// Returns the process exit code: 0 on success (one line on `out`), 1 on failure (the error's number
// and message on `err`).
int RunDbInit(const std::string& path, bool demo, bool force, std::ostream& out, std::ostream& err);

// Returns 0 when the database is sound ("PATH: ok" on `out`), 1 when the check finds faults (each
// finding on `out`, then "tarnbeck db check: PATH: N problems found" on `err`) or cannot run (the
// error's number and message on `err`).
int RunDbCheck(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace tarnbeck::host

#endif  // TARNBECK_HOST_DB_COMMAND_H_
