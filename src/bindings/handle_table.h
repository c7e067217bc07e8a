// The objects the C interface has handed out on this thread, by handle. A handle is the thread's
// serial number in its upper 32 bits and a per-thread counter in its lower 32 bits, so a handle of
// another thread is told apart from a released one, and no handle is issued twice.
//
// Thread rules: each thread has its own table; the objects still in it are released as the thread
// ends.
#ifndef TARNBECK_BINDINGS_HANDLE_TABLE_H_
#define TARNBECK_BINDINGS_HANDLE_TABLE_H_

#include <cstdint>
#include <memory>

#include "tarnbeck/object.h"

namespace tarnbeck::bindings {

// A new handle to `object` on this thread; 0 for no object.
uint64_t AddHandle(std::shared_ptr<Object> object);

// The object of `handle`; null for the handle 0.
// Errors: 91 for a handle that was released or never issued, the wrong-thread error for a handle
// issued on another thread.
std::shared_ptr<Object> ObjectOfHandle(uint64_t handle);

// Gives up `handle`; 0 does nothing. Errors as for ObjectOfHandle.
void ReleaseHandle(uint64_t handle);

// How many handles this thread holds (tests show that nothing is left behind).
size_t HandleCount();

}  // namespace tarnbeck::bindings

#endif  // TARNBECK_BINDINGS_HANDLE_TABLE_H_
