// Object: anything the late-bound interface can call by name. Every public class of the library, the
// host's dictionaries and the page-script host's own objects are Objects.
//
// Thread rules: an object is used only on the thread that created it; nothing in it is locked.
// Ownership: objects are held by std::shared_ptr; a Variant of kind Object shares ownership.
#ifndef TARNBECK_OBJECT_H_
#define TARNBECK_OBJECT_H_

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tarnbeck/export.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

// How a member is called: as a method, as a property read or as a property assignment.
enum class CallKind { kMethod, kPropertyGet, kPropertyPut };

class TARNBECK_EXPORT Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object();

  // Calls the member `name` (matched without regard to case). `args` are the caller's by-reference
  // argument slots in order: a member may write a new value into a slot, and writes only the
  // arguments it changed. A Missing slot stands for an omitted optional argument. A property put
  // takes the new value as its last argument. An empty `name` calls the class's default member
  // (438 when the class has none).
  // Errors: 438 when no member has that name for that kind of call, 450 for a wrong argument count,
  // 449 for an omitted required argument, 13 for an argument that does not convert, and whatever
  // the member itself raises.
  virtual Variant Invoke(std::u16string_view name, CallKind kind, std::span<Variant> args) = 0;

  // The class name ("address", "Dictionary").
  virtual std::u16string_view ClassName() const = 0;
};

}  // namespace tarnbeck

#endif  // TARNBECK_OBJECT_H_
