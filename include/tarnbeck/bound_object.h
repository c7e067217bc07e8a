// BoundObject: the base of the library's public classes. It answers Invoke from the class's declared
// member table (src/frame/binder.h): one table per class, names matched without regard to case by a
// hashed lookup, each argument converted to the member's typed parameter.
#ifndef TARNBECK_BOUND_OBJECT_H_
#define TARNBECK_BOUND_OBJECT_H_

#include "tarnbeck/export.h"
#include "tarnbeck/object.h"

namespace tarnbeck {

namespace frame {
class MemberTable;
}  // namespace frame

class TARNBECK_EXPORT BoundObject : public Object {
 public:
  Variant Invoke(std::u16string_view name, CallKind kind, std::span<Variant> args) final;
  std::u16string_view ClassName() const final;

  // The class's member table, built once per class.
  virtual const frame::MemberTable& Members() const = 0;
};

}  // namespace tarnbeck

#endif  // TARNBECK_BOUND_OBJECT_H_
