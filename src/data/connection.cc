/*
 * Holds at most one leased session: Open acquires it, Close drops the lease, and calls in between
 * reach it through session(), which raises 3704 when there is none.
 */
#include "data/connection.h"

#include "data/data_errors.h"

namespace tarnbeck::data {

void Connection::Open(const std::u16string& connection_string, const std::u16string& /*user_id*/,
                      const std::u16string& /*password*/, int32_t /*options*/) {
  if (session_) RaiseData(dberr::kObjectOpen);
  session_ = AcquireSession(connection_string);
}

void Connection::Close() { session_.reset(); }

void Connection::Execute(const std::u16string& sql) { session()->Run(sql); }

const SessionLease& Connection::session() const {
  if (!session_) RaiseData(dberr::kObjectClosed);
  return session_;
}

}  // namespace tarnbeck::data
