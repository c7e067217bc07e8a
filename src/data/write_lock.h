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
// busy timeout (the process's own writers of the file in turn, writer_gate.h, then the engine's lock
// while another process writes), and when that runs out the member fails there, before it has
// written anything.
// Every later connection to the same connection string within the scope is that same physical
// connection, so the member's other statements never wait for the lock again (one lock per member,
// not one per statement), and other processes see the member's writes all at once. The outermost
// scope commits when it ends, also when the member ends with an error or traps one: a statement that
// fails on its own (a constraint, a trigger's refusal) undoes only itself and what ran before it
// stays, as without the scope.
//
// A lost transaction: the engine answers some failures (a failed file call, a full disk, a failing
// commit) by rolling back everything since the lock was taken, so nothing of the member stays, and
// WriteLockLost tells so; a connection the member opens after that within the scope fails
// (-2147217900) rather than store a statement on its own. A member that traps its errors then gives
// its failure result, not the one it had reached, which would name rows or changes that were not
// kept. When a nested scope has ended with the transaction lost and the outer member goes on to end
// its outermost scope with no error on its way, that scope raises the loss (as it raises a failing
// commit), so that the member cannot report success for what was not stored; a member that stops
// there with its failure result (the nested member's report standing) says so first with
// LossReported. A loss inside the outermost member's own statements is that member's to answer: it
// saw the failure (a failed insert read as "no identity" gives its failure result).
//
// Scopes nest (a member calling others on its object): only the outermost takes and releases the
// lock. On PostgreSQL (through ODBC) the lock is a transaction on the session, which serves the
// scope's later connections as the embedded one does; the server's row locks order the writers.
// Other ODBC connections (SQL Server) are not touched: each statement takes effect on its own.
// Within a scope, a connection to the same file under another connection string would wait for the
// scope's own lock: a member uses one string throughout.
//
// Thread rules: per thread; a scope must end on the thread that made it.
#ifndef TARNBECK_DATA_WRITE_LOCK_H_
#define TARNBECK_DATA_WRITE_LOCK_H_

#include <string>

#include "data/session_lease.h"

namespace tarnbeck::data {

class WriteLockScope {
 public:
  WriteLockScope();
  WriteLockScope(const WriteLockScope&) = delete;
  WriteLockScope& operator=(const WriteLockScope&) = delete;
  // The outermost scope commits. A failing commit (what ran since the lock is then rolled back) is
  // raised from here, unless the scope ends because of an error already on its way.
  // A lost transaction that a nested scope ended with is raised from here too (-2147217900), under
  // the same condition, unless LossReported was called.
  ~WriteLockScope() noexcept(false);

  // The member returns its failure result for a nested member's trapped failure, whose report it
  // keeps: the end of the outermost scope raises no loss for it.
  void LossReported();

 private:
  int uncaught_at_start_;
};

// Whether the thread's write lock lost its transaction: within a scope, whether the engine has
// rolled back what ran since the lock was taken; once the outermost scope has ended (until the
// thread opens its next one), whether its transaction was lost, its commit failing included. False
// where no lock was taken (no embedded connection, or ODBC).
bool WriteLockLost();

// Whether a scope is open on the thread: its reads of the embedded database then see the member's
// writes before they are committed, so that a cache of reads must stand aside.
bool InWriteLockScope();

namespace internal {

// For AcquireSession. Within a scope: the session that holds the lock for `connection_string`, or
// null when none does. Errors: -2147467259 when the file was replaced while the lock was held;
// -2147217900 when the lock's transaction was lost.
SessionLease LockedSession(const std::u16string& connection_string);

// For AcquireSession, with a session just opened for `connection_string`: within a scope that holds
// no lock yet, takes the write lock on `lease` and keeps it for the scope when its engine has one
// (Session::BeginWriteLock: the embedded engine). Errors: those of Session::BeginWriteLock.
void LockForScope(const std::u16string& connection_string, const SessionLease& lease);

}  // namespace internal

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_WRITE_LOCK_H_
