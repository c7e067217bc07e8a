/*
 * Runs the two database commands on the data layer and reports each outcome as text and an exit
 * code. Both refuse an empty path before calling the data layer, and both turn an Error into one
 * line on err with its number and its description in UTF-8.
 */
#include "host/db_command.h"

#include <vector>

#include "data/database_check.h"
#include "data/database_init.h"
#include "data/pool.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::host {

int RunDbInit(const std::string& path, bool demo, bool force, std::ostream& out, std::ostream& err) {
  if (path.empty()) {
    err << "tarnbeck db init: a database path is required\n";
    return 1;
  }
  try {
    data::CreateSqliteDatabase(path, demo, force);
    data::ClearSessionPool();  // no pooled connection may outlive a replaced file
  } catch (const Error& e) {
    err << "tarnbeck db init: error " << e.number() << ": " << ToUtf8(e.description()) << "\n";
    return 1;
  }
  out << "created " << path << (demo ? " (with the demo association)" : "") << "\n";
  return 0;
}

int RunDbCheck(const std::string& path, std::ostream& out, std::ostream& err) {
  if (path.empty()) {
    err << "tarnbeck db check: a database path is required\n";
    return 1;
  }
  std::vector<std::string> findings;
  try {
    findings = data::CheckSqliteDatabase(path);
  } catch (const Error& e) {
    err << "tarnbeck db check: error " << e.number() << ": " << ToUtf8(e.description()) << "\n";
    return 1;
  }
  // A sound database is reported as the single finding "ok", so both the count and the text are
  // tested.
  if (findings.size() == 1 && findings.front() == "ok") {
    out << path << ": ok\n";
    return 0;
  }
  for (const std::string& finding : findings) out << finding << "\n";
  // With three findings, out gets three lines and err says "3 problems found"; with one it says "1
  // problem found".
  err << "tarnbeck db check: " << path << ": " << findings.size() << (findings.size() == 1 ? " problem" : " problems")
      << " found\n";
  return 1;
}

}  // namespace tarnbeck::host
