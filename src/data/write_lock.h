// WriteLockScope: the statements of one writing member under one write lock on the embedded engine.
//
//   int32_t address::AddOrganisation(...) {
//     frame::RequireNoNul(...);
//     data::WriteLockScope write_lock;  // before the member's first statement
//     ...                               // every helper opens and closes its connections as before
//   }
//
// While a scope is open on a thread, the first connection the thread opens to an embedded database
// begins an immediate transaction: it takes the write lock, waiting for another writer up to the
// busy timeout, and when that runs out the member fails there, before it has written anything.
// Every later connection to the same connection string within the scope is that same physical
// connection, so the member's other statements never wait for the lock again (one lock per member,
// not one per statement), and other processes see the member's writes all at once. The outermost
// scope commits when it ends, also when the member ends with an error or traps one: each statement
// that ran keeps its effect, as without the scope (a failing statement undoes only itself).
//
// Scopes nest (a member calling others on its object): only the outermost takes and releases the
// lock. Connections through ODBC (SQL Server) are not touched: each statement takes effect on its
// own, as before. Within a scope, a connection to the same file under another connection string
// would wait for the scope's own lock: a member uses one string throughout.
//
// Thread rules: per thread; a scope must end on the thread that made it.
#ifndef TARNBECK_DATA_WRITE_LOCK_H_
#define TARNBECK_DATA_WRITE_LOCK_H_

#include <string>

#include "data/pool.h"

namespace tarnbeck::data {

class WriteLockScope {
 public:
  WriteLockScope();
  WriteLockScope(const WriteLockScope&) = delete;
  WriteLockScope& operator=(const WriteLockScope&) = delete;
  // The outermost scope commits. A failing commit (what ran since the lock is then rolled back) is
  // raised from here, unless the scope ends because of an error already on its way.
  ~WriteLockScope() noexcept(false);

 private:
  int uncaught_at_start_;
};

namespace internal {

// For AcquireSession. Within a scope: the session that holds the lock for `connection_string`, or
// null when none does. Errors: -2147467259 when the file was replaced while the lock was held.
SessionLease LockedSession(const std::u16string& connection_string);

// For AcquireSession, with a session just opened for `connection_string`: within a scope that holds
// no lock yet, and for the embedded engine, takes the write lock on `lease` and keeps it for the
// scope. Errors: those of Session::BeginWriteLock.
void LockForScope(const std::u16string& connection_string, const SessionLease& lease, bool embedded);

}  // namespace internal

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_WRITE_LOCK_H_
