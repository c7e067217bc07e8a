// `tarnbeck db init PATH [--demo] [--force]`: a new embedded membership database at PATH, made from
// the schema of db/ (and the demo association with --demo). An existing file is refused unless
// --force is given.
#ifndef TARNBECK_HOST_DB_COMMAND_H_
#define TARNBECK_HOST_DB_COMMAND_H_

#include <ostream>
#include <string>

namespace tarnbeck::host {

// Returns the process exit code: 0 on success (one line on `out`), 1 on failure (the error's number
// and message on `err`).
int RunDbInit(const std::string& path, bool demo, bool force, std::ostream& out, std::ostream& err);

}  // namespace tarnbeck::host

#endif  // TARNBECK_HOST_DB_COMMAND_H_
