// The Python module's hold on a library object: the object and the thread that created it. Every
// Python wrapper of an object (tarnbeck.Object and the per-class types) is a PyHandle.
#ifndef TARNBECK_BINDINGS_PYTHON_PY_HANDLE_H_
#define TARNBECK_BINDINGS_PYTHON_PY_HANDLE_H_

#include <memory>
#include <thread>

#include "tarnbeck/object.h"

namespace tarnbeck::python {

struct PyHandle {
  std::shared_ptr<Object> object;
  std::thread::id owner = std::this_thread::get_id();

  // The object, for a call on this thread. Errors: the wrong-thread error from another thread.
  const std::shared_ptr<Object>& Use() const;
};

}  // namespace tarnbeck::python

#endif  // TARNBECK_BINDINGS_PYTHON_PY_HANDLE_H_
