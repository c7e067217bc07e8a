// libtarnbeck_sqlite: the library's collation and SQL functions as a loadable SQLite extension, so
// that the stock `sqlite3` shell (or any program that loads extensions) reads and checks a membership
// database in the order the library writes it:
//
//   sqlite3 members.db -cmd '.load libtarnbeck_sqlite'
//   sqlite> SELECT surname FROM individual WHERE surname = 'SMITH' ORDER BY surname;
//   sqlite> PRAGMA integrity_check;
//
// It registers what the provider registers on its own connections (data/sqlite_functions.h, built
// from the same source): the TB_NOCASE collation of the schema's text columns, the T-SQL like(), and
// the tb_* functions of translated statements. tb_scope_identity() is NULL here: it names the last
// insert of one of the library's batches, and a shell runs none.
#include <sqlite3ext.h>

#include "data/sqlite_functions.h"

SQLITE_EXTENSION_INIT1

namespace {

// Never set: no batch of the library runs on a connection the extension was loaded into.
tarnbeck::data::SqliteScope no_batch;

}  // namespace

// The entry point SQLite derives from the file name libtarnbeck_sqlite ("sqlite3_" + its letters
// after "lib" + "_init"), so that `.load libtarnbeck_sqlite` needs no entry-point argument.
extern "C" __attribute__((visibility("default"))) int sqlite3_tarnbecksqlite_init(sqlite3* db, char** error,
                                                                                  const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  const int rc = tarnbeck::data::RegisterSqliteFunctions(db, &no_batch);
  if (rc != SQLITE_OK && error != nullptr) {
    *error = sqlite3_mprintf("tarnbeck_sqlite: registering the collation and functions failed: %s",
                             sqlite3_errstr(rc));
  }
  return rc;
}
