#include "data/write_lock.h"

#include <exception>
#include <utility>

#include "data/data_errors.h"
#include "tarnbeck/error.h"

namespace tarnbeck::data {

namespace {

struct ScopeState {
  int depth = 0;               // scopes open on the thread
  std::u16string key;          // the connection string of `locked`
  SessionLease locked;         // the session holding the write lock, once one does
  bool nested_lost = false;    // a nested scope ended with the transaction lost
  bool loss_reported = false;  // LossReported was called
  bool lost = false;           // the last outermost scope's transaction was lost (read after its end)
};

thread_local ScopeState scope_state;

Error LossError() {
  return Error(dberr::kCommandFailed,
               u"The database rolled back the member's writes after a failed statement: none of them was stored",
               std::u16string(kSqliteSource));
}

}  // namespace

WriteLockScope::WriteLockScope() : uncaught_at_start_(std::uncaught_exceptions()) {
  ScopeState& state = scope_state;
  if (state.depth++ == 0) {
    state.nested_lost = false;
    state.loss_reported = false;
    state.lost = false;
  }
}

WriteLockScope::~WriteLockScope() noexcept(false) {
  ScopeState& state = scope_state;
  if (--state.depth > 0) {
    if (state.locked && state.locked->WriteLockLost()) state.nested_lost = true;
    return;
  }
  SessionLease locked = std::move(state.locked);
  state.key.clear();
  if (!locked) return;
  const bool error_on_its_way = std::uncaught_exceptions() > uncaught_at_start_;
  state.lost = locked->WriteLockLost();
  try {
    locked->EndWriteLock();
  } catch (...) {
    state.lost = true;
    if (error_on_its_way) return;  // the error on its way is the member's
    throw;
  }
  if (state.lost && state.nested_lost && !state.loss_reported && !error_on_its_way) throw LossError();
}

void WriteLockScope::LossReported() { scope_state.loss_reported = true; }

bool WriteLockLost() {
  const ScopeState& state = scope_state;
  if (state.depth == 0) return state.lost;
  return state.locked && state.locked->WriteLockLost();
}

bool InWriteLockScope() { return scope_state.depth > 0; }

namespace internal {

SessionLease LockedSession(const std::u16string& connection_string) {
  ScopeState& state = scope_state;
  if (state.depth == 0 || !state.locked || state.key != connection_string) return nullptr;
  if (!state.locked->StillValid()) {
    throw Error(dberr::kConnectionFailed, u"the database file was replaced while a member was writing to it",
                std::u16string(kSqliteSource));
  }
  // After a loss the session is back in autocommit mode: a statement run now would be stored on its
  // own, outside the member's transaction, where the member's failure result says nothing was.
  if (state.locked->WriteLockLost()) throw LossError();
  return state.locked;
}

void LockForScope(const std::u16string& connection_string, const SessionLease& lease) {
  ScopeState& state = scope_state;
  if (state.depth == 0 || state.locked) return;
  if (!lease->BeginWriteLock()) return;  // an engine without one (ODBC)
  state.locked = lease;
  state.key = connection_string;
}

}  // namespace internal

}  // namespace tarnbeck::data
