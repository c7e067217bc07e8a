// The error of a call on an object from a thread other than the one that created it, shared by the C
// interface and the Python module.
#ifndef TARNBECK_BINDINGS_WRONG_THREAD_H_
#define TARNBECK_BINDINGS_WRONG_THREAD_H_

#include <string>

#include "tarnbeck/c_api.h"
#include "tarnbeck/error.h"

namespace tarnbeck::bindings {

inline Error WrongThreadError() {
  return Error(TARNBECK_E_WRONG_THREAD,
               u"the object belongs to another thread: an object is used only on the thread that created it");
}

}  // namespace tarnbeck::bindings

#endif  // TARNBECK_BINDINGS_WRONG_THREAD_H_
