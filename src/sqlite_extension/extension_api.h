// Forced into every source of the loadable extension (-include): the engine's calls in those sources
// go through the routines table that the loading program hands to the entry point, as a loadable
// extension must, instead of binding to whichever libsqlite3 the dynamic linker finds first.
#ifndef TARNBECK_SQLITE_EXTENSION_EXTENSION_API_H_
#define TARNBECK_SQLITE_EXTENSION_EXTENSION_API_H_

#include <sqlite3ext.h>

SQLITE_EXTENSION_INIT3

#endif  // TARNBECK_SQLITE_EXTENSION_EXTENSION_API_H_
