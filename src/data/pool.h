// SessionPool: physical connections pooled per connection string, behind Connection::Open/Close.
// The contract "a connection per step" stays: a step opens, uses and closes; the physical connection
// then waits idle for the next step with the same string, its statement cache intact and everything
// else of the last step ended (Session::Reset).
//
// Thread rules: shared by every thread; Acquire and the return of a lease lock a mutex only around
// the idle lists.
#ifndef TARNBECK_DATA_POOL_H_
#define TARNBECK_DATA_POOL_H_

#include <memory>
#include <string>

#include "data/provider.h"
#include "data/session_lease.h"

namespace tarnbeck::data {

// Opens a session for `connection_string`: an idle pooled one when there is one still valid, else a
// new one. A string with "Pooling=False" gets a private session that is closed on release. Within a
// WriteLockScope (write_lock.h) an embedded database's session holds the write lock and serves every
// Acquire of its string until the scope ends.
// Errors: a malformed string or unknown provider (connection_string.h); the provider's failure to
// connect (a missing database file, an unreachable server, a bad login); within a WriteLockScope,
// the engine's failure to take the write lock (locked past the busy timeout).
SessionLease AcquireSession(const std::u16string& connection_string);

// Closes every idle session (all strings); sessions in use go back to the pool when released.
// Closing the last connection of the process to a database file checkpoints its write-ahead log into
// it and removes the -wal: after this call, with no session in use, the file alone holds every
// committed write (a copy of it is whole).
void ClearSessionPool();

// ClearSessionPool, and from now on every session is closed when released instead of pooled: for a
// clean end of the process (the end of a command, a server's stop). Also run at exit.
void ShutdownSessionPool();

// The number of idle sessions for `connection_string` (tests).
size_t IdleSessionCount(const std::u16string& connection_string);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_POOL_H_
