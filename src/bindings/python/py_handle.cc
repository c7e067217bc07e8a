/*
 * Gives out the held object only when the calling thread's id equals the stored owner.
 */
#include "bindings/python/py_handle.h"

#include "bindings/wrong_thread.h"

namespace tarnbeck::python {

const std::shared_ptr<Object>& PyHandle::Use() const {
  if (owner != std::this_thread::get_id()) {
    throw bindings::WrongThreadError();
  }
  return object;
}

}  // namespace tarnbeck::python
