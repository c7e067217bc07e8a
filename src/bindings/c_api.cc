/*
 * Gives C callers handles and tagged variants with which to create objects, call their members and
 * walk their enumerators. A call that can fail runs its body in Guarded, which turns an exception
 * into a returned error number and keeps the details for the calling thread, so they must be read
 * on that thread before its next such call. Arguments are converted from C form to Variant, passed
 * to the object, and converted back where the member changed them. A C variant must go through
 * tarnbeck_variant_init before anything else here, because the setters and the calls that fill one
 * clear its old content first.
 */
#include "tarnbeck/c_api.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "bindings/c_variant.h"
#include "bindings/enumeration.h"
#include "bindings/handle_table.h"
#include "bindings/host_objects.h"
#include "frame/error_trap.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::bindings {
namespace {

struct LastError {
  int32_t number = 0;
  std::string source;
  std::string description;
};

// One record per thread: a failure on one thread never replaces the details another thread is
// about to read.
LastError& TheLastError() {
  thread_local LastError last;
  return last;
}

// The number is stored before the conversions, which can run out of memory. If one does, both
// texts are emptied, so the caller still gets the right number and never a new source beside an
// old description.
void Record(const Error& error) noexcept {
  LastError& last = TheLastError();
  last.number = error.number();
  try {
    last.source = ToUtf8(error.source());
    last.description = ToUtf8(error.description());
  } catch (...) {
    last.source.clear();
    last.description.clear();
  }
}

// Runs `body`, records its error (or none) for the thread and returns the error number.
template <typename Body>
int32_t Guarded(Body&& body) noexcept {
  // No exception may cross into C code. Success resets the record too, so the last error always
  // belongs to the latest guarded call and not to an earlier one.
  try {
    body();
    LastError& last = TheLastError();
    last.number = 0;
    last.source.clear();
    last.description.clear();
    return 0;
  } catch (const std::exception& exception) {
    Record(frame::AsError(exception));
  } catch (...) {
    // Reached only for a thrown object that does not derive from std::exception and so carries
    // nothing to translate.
    Record(Error(err::kInternal));
  }
  return TheLastError().number;
}

void RequireVariant(const void* variant) {
  if (variant == nullptr) {
    Raise(err::kInvalidArgument, u"the variant is null");
  }
}

// Names an argument for error texts, counting from 1: index 0 gives "argument 1".
std::u16string Position(size_t index) { return u"argument " + FromUtf8(std::to_string(index + 1)); }

// The kind arrives from C as a plain integer, so a value outside the three constants is possible
// and falls through the switch to the error.
CallKind KindOf(int32_t kind) {
  switch (kind) {
    case TARNBECK_METHOD:
      return CallKind::kMethod;
    case TARNBECK_PROPERTY_GET:
      return CallKind::kPropertyGet;
    case TARNBECK_PROPERTY_PUT:
      return CallKind::kPropertyPut;
  }
  Raise(err::kInvalidArgument, u"the call kind " + FromUtf8(std::to_string(kind)) + u" is none of method, get and put");
}

void Invoke(tarnbeck_object handle, const char* name, int32_t kind, tarnbeck_variant* args, size_t count,
            tarnbeck_variant* result) {
  // Cleared before any check, so a failed call does not leave the previous result behind. It also
  // comes before the arguments are read, so `result` must not point into `args`.
  if (result != nullptr) {
    ClearC(*result);
  }
  std::shared_ptr<Object> object = ObjectOfHandle(handle);
  if (!object) {
    Raise(err::kObjectNotSet, u"the object handle is 0 (Nothing)");
  }
  if (name == nullptr) {
    Raise(err::kInvalidArgument, u"the member name is null");
  }
  if (args == nullptr && count != 0) {
    Raise(err::kInvalidArgument, u"the argument array is null");
  }
  const CallKind call_kind = KindOf(kind);
  const std::u16string member = TextFromUtf8(name, std::strlen(name), u"the member name");
  std::vector<Variant> slots;
  slots.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    slots.push_back(VariantFromC(args[i], Position(i)));
  }
  // The member may change its arguments in `slots`; this copy is what they are compared with
  // afterwards. When the member raises, nothing is written back and the caller's array keeps its
  // values.
  const std::vector<Variant> before = slots;
  Variant value = object->Invoke(member, call_kind, slots);

  // Every C form is made before any slot changes, so that running out of memory loses nothing.
  std::vector<std::pair<size_t, tarnbeck_variant>> written;
  try {
    for (size_t i = 0; i < count; ++i) {
      // Only changed arguments are replaced. If a member with three arguments changes the second,
      // `written` holds just index 1, and the other two C variants keep their strings and handles.
      if (!slots[i].SameAs(before[i])) {
        tarnbeck_variant fresh{};
        VariantToC(slots[i], fresh);
        written.emplace_back(i, fresh);
      }
    }
    if (result != nullptr) {
      VariantToC(value, *result);
    }
  } catch (...) {
    // The caller's arguments are still untouched here, so only the collected forms are given up.
    // What the member itself did is not undone.
    for (auto& [index, fresh] : written) {
      ClearC(fresh);
    }
    throw;
  }
  for (auto& [index, fresh] : written) {
    ClearC(args[index]);
    // A plain struct copy hands the new form's string or handle to the caller's variant, so
    // `fresh` must not be cleared afterwards.
    args[index] = fresh;
  }
}

void Next(tarnbeck_object handle, tarnbeck_variant* item, int32_t* more) {
  if (more != nullptr) {
    *more = 0;
  }
  // Both outputs are reset before the checks, so the end of the enumeration and an error both
  // leave `more` at 0; the returned number tells them apart. It becomes 1 only once the item has
  // been converted.
  if (item != nullptr) {
    ClearC(*item);
  }
  if (item == nullptr || more == nullptr) {
    Raise(err::kInvalidArgument, item == nullptr ? u"the place for the item is null" : u"the place for more is null");
  }
  std::shared_ptr<Object> object = ObjectOfHandle(handle);
  if (!object) {
    Raise(err::kObjectNotSet, u"the enumerator handle is 0 (Nothing)");
  }
  Variant next;
  if (!NextItem(*object, next)) {
    return;
  }
  VariantToC(next, *item);
  *more = 1;
}

}  // namespace
}  // namespace tarnbeck::bindings

using tarnbeck::Error;
using tarnbeck::Variant;
namespace bindings = tarnbeck::bindings;

extern "C" {

int32_t tarnbeck_create(const char* identifier, tarnbeck_object* out) {
  return bindings::Guarded([&] {
    if (out == nullptr) {
      tarnbeck::Raise(tarnbeck::err::kInvalidArgument, u"the place for the handle is null");
    }
    *out = 0;
    if (identifier == nullptr) {
      tarnbeck::Raise(tarnbeck::err::kInvalidArgument, u"the identifier is null");
    }
    std::u16string id = bindings::TextFromUtf8(identifier, std::strlen(identifier), u"the identifier");
    *out = bindings::AddHandle(bindings::CreateHostObject(id));
  });
}

int32_t tarnbeck_release(tarnbeck_object object) {
  return bindings::Guarded([&] { bindings::ReleaseHandle(object); });
}

int32_t tarnbeck_invoke(tarnbeck_object object, const char* name, int32_t kind, tarnbeck_variant* args, size_t count,
                        tarnbeck_variant* result) {
  return bindings::Guarded([&] { bindings::Invoke(object, name, kind, args, count, result); });
}

int32_t tarnbeck_next(tarnbeck_object enumerator, tarnbeck_variant* item, int32_t* more) {
  return bindings::Guarded([&] { bindings::Next(enumerator, item, more); });
}

int32_t tarnbeck_class_name(tarnbeck_object object, tarnbeck_variant* out) {
  return bindings::Guarded([&] {
    bindings::RequireVariant(out);
    bindings::ClearC(*out);
    std::shared_ptr<tarnbeck::Object> target = bindings::ObjectOfHandle(object);
    if (!target) {
      tarnbeck::Raise(tarnbeck::err::kObjectNotSet, u"the object handle is 0 (Nothing)");
    }
    bindings::VariantToC(Variant(target->ClassName()), *out);
  });
}

// The three readers bypass Guarded, since it would reset the record they report.
int32_t tarnbeck_last_error_number(void) { return bindings::TheLastError().number; }
// The pointer refers to the thread's own record and holds until that thread's next guarded call,
// so a caller that needs the text longer must copy it. The description follows the same rule.
const char* tarnbeck_last_error_source(void) { return bindings::TheLastError().source.c_str(); }
const char* tarnbeck_last_error_description(void) { return bindings::TheLastError().description.c_str(); }

// For storage with undefined content: it overwrites without clearing, so on a variant that holds a
// string or handle it would lose that content. Use tarnbeck_variant_clear there.
void tarnbeck_variant_init(tarnbeck_variant* variant) {
  if (variant != nullptr) {
    variant->kind = TARNBECK_EMPTY;
    variant->value.number = 0;
  }
}

void tarnbeck_variant_clear(tarnbeck_variant* variant) {
  if (variant != nullptr) {
    bindings::ClearC(*variant);
  }
}

// The plain setters cannot fail: the value goes into the variant as it is.
#define TARNBECK_PLAIN_SETTER(function, type, kind_value, field, expression) \
  void function(tarnbeck_variant* variant, type value) {                     \
    if (variant != nullptr) {                                                \
      bindings::ClearC(*variant);                                            \
      variant->kind = kind_value;                                            \
      variant->value.field = expression;                                     \
    }                                                                        \
  }
// C has no fixed value for true, so any nonzero input becomes the platform's -1: 5 is stored as
// -1, 0 as 0.
TARNBECK_PLAIN_SETTER(tarnbeck_variant_set_boolean, int, TARNBECK_BOOLEAN, boolean,
                      static_cast<int16_t>(value != 0 ? -1 : 0))
TARNBECK_PLAIN_SETTER(tarnbeck_variant_set_byte, uint8_t, TARNBECK_BYTE, byte, value)
TARNBECK_PLAIN_SETTER(tarnbeck_variant_set_integer, int16_t, TARNBECK_INTEGER, integer, value)
TARNBECK_PLAIN_SETTER(tarnbeck_variant_set_long, int32_t, TARNBECK_LONG, long_value, value)
TARNBECK_PLAIN_SETTER(tarnbeck_variant_set_double, double, TARNBECK_DOUBLE, number, value)
TARNBECK_PLAIN_SETTER(tarnbeck_variant_set_date, double, TARNBECK_DATE, number, value)
#undef TARNBECK_PLAIN_SETTER

void tarnbeck_variant_set_null(tarnbeck_variant* variant) {
  if (variant != nullptr) {
    bindings::ClearC(*variant);
    variant->kind = TARNBECK_NULL;
  }
}

void tarnbeck_variant_set_missing(tarnbeck_variant* variant) {
  if (variant != nullptr) {
    bindings::ClearC(*variant);
    variant->kind = TARNBECK_MISSING;
  }
}

int32_t tarnbeck_variant_set_string(tarnbeck_variant* variant, const char* text, size_t size) {
  return bindings::Guarded([&] {
    bindings::RequireVariant(variant);
    // Checked and copied before the variant is cleared: `text` may be the variant's own.
    try {
      // Called only for its check; the converted text is dropped, and the variant receives the
      // caller's UTF-8 bytes as they are.
      bindings::TextFromUtf8(text, size, u"the text");
    } catch (...) {
      bindings::ClearC(*variant);
      throw;
    }
    // One byte more than `size` for the terminator, which the stored size leaves out: "abc" takes
    // 4 bytes and has size 3.
    char* data = static_cast<char*>(std::malloc(size + 1));
    if (data == nullptr) {
      bindings::ClearC(*variant);
      throw std::bad_alloc();
    }
    // memcpy requires valid pointers even for zero bytes, so an empty text skips it.
    if (size != 0) {
      std::memcpy(data, text, size);
    }
    data[size] = '\0';
    bindings::ClearC(*variant);
    variant->kind = TARNBECK_STRING;
    variant->value.string.data = data;
    variant->value.string.size = size;
  });
}

int32_t tarnbeck_variant_set_object(tarnbeck_variant* variant, tarnbeck_object object) {
  return bindings::Guarded([&] {
    bindings::RequireVariant(variant);
    // The new handle is made before the variant is cleared: `object` may be the variant's own.
    tarnbeck_variant fresh{};
    try {
      // Handle 0 is not refused here, unlike in a member call: a reference to no object is a value
      // of its own, the platform's Nothing.
      bindings::VariantToC(Variant(bindings::ObjectOfHandle(object)), fresh);
    } catch (...) {
      bindings::ClearC(*variant);
      throw;
    }
    bindings::ClearC(*variant);
    *variant = fresh;
  });
}

int32_t tarnbeck_variant_to_text(const tarnbeck_variant* variant, tarnbeck_variant* out) {
  return bindings::Guarded([&] {
    bindings::RequireVariant(variant);
    bindings::RequireVariant(out);
    // The text is complete before `out` is cleared, so `out` may be the same variant as the input,
    // and a value that cannot be converted leaves `out` as it was.
    std::u16string text = tarnbeck::ToText(bindings::VariantFromC(*variant, u"the variant"));
    tarnbeck_variant fresh{};
    bindings::VariantToC(Variant(std::move(text)), fresh);
    bindings::ClearC(*out);
    *out = fresh;
  });
}

}  // extern "C"
