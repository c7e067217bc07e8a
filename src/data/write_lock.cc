#include "data/write_lock.h"

#include <exception>
#include <utility>

#include "data/data_errors.h"
#include "tarnbeck/error.h"

namespace tarnbeck::data {

namespace {

struct ScopeState {
  int depth = 0;        // scopes open on the thread
  std::u16string key;   // the connection string of `locked`
  SessionLease locked;  // the session holding the write lock, once one does
};

thread_local ScopeState scope_state;

}  // namespace

WriteLockScope::WriteLockScope() : uncaught_at_start_(std::uncaught_exceptions()) { ++scope_state.depth; }

WriteLockScope::~WriteLockScope() noexcept(false) {
  ScopeState& state = scope_state;
  if (--state.depth > 0) return;
  SessionLease locked = std::move(state.locked);
  state.key.clear();
  if (!locked) return;
  try {
    locked->EndWriteLock();
  } catch (...) {
    if (std::uncaught_exceptions() > uncaught_at_start_) return;  // the error on its way is the member's
    throw;
  }
}

namespace internal {

SessionLease LockedSession(const std::u16string& connection_string) {
  ScopeState& state = scope_state;
  if (state.depth == 0 || !state.locked || state.key != connection_string) return nullptr;
  if (!state.locked->StillValid()) {
    throw Error(dberr::kConnectionFailed, u"the database file was replaced while a member was writing to it",
                std::u16string(kSqliteSource));
  }
  return state.locked;
}

void LockForScope(const std::u16string& connection_string, const SessionLease& lease, bool embedded) {
  ScopeState& state = scope_state;
  if (state.depth == 0 || state.locked || !embedded) return;
  if (!lease->BeginWriteLock()) return;
  state.locked = lease;
  state.key = connection_string;
}

}  // namespace internal

}  // namespace tarnbeck::data
