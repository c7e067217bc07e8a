// SessionLease: a session checked out of the pool (pool.h); it goes back when the last reference is
// released. A header of its own so that the write lock (write_lock.h), which the pool consults, and
// the pool need not include each other.
#ifndef TARNBECK_DATA_SESSION_LEASE_H_
#define TARNBECK_DATA_SESSION_LEASE_H_

#include <memory>

#include "data/provider.h"

namespace tarnbeck::data {

using SessionLease = std::shared_ptr<Session>;

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_SESSION_LEASE_H_
