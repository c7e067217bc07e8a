#include "data/server_setup.h"

#include <sqlite3.h>

namespace tarnbeck::data {

void ConfigureForServer() {
  // SQLITE_MISUSE once the engine is in use: the setting then stays as it was, which is only slower.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

}  // namespace tarnbeck::data
