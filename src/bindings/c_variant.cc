/*
 * Carries values over the C boundary in both directions. Inbound, text is checked and widened to
 * UTF-16, and an object handle is looked up in the calling thread's table; the C value is only
 * read and keeps what it owned. Outbound, text goes into malloc memory and an object gets a handle
 * of its own, and both belong to the C value until ClearC gives them up. ClearC goes by the kind
 * alone, so kind and payload have to change together.
 */
#include "bindings/c_variant.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "bindings/handle_table.h"
#include "bindings/text_rules.h"
#include "platform/decimal.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::bindings {

std::u16string TextFromUtf8(const char* data, size_t size, std::u16string_view what) {
  // Null data with size 0 passes and gives an empty text.
  if (data == nullptr && size != 0) {
    Raise(err::kInvalidArgument, std::u16string(what) + u" has no text but a size of " + Decimal(size));
  }
  std::u16string text;
  if (size != 0 && !TryFromUtf8(std::string_view(data, size), text)) {
    Raise(err::kInvalidArgument, std::u16string(what) + u" is not well-formed UTF-8");
  }
  RequireNoNulText(text, what);
  return text;
}

Variant VariantFromC(const tarnbeck_variant& value, std::u16string_view what) {
  switch (value.kind) {
    case TARNBECK_EMPTY:
      return Variant();
    case TARNBECK_NULL:
      return Variant::Null();
    case TARNBECK_BOOLEAN:
      // Any non-zero value counts as true and is stored as -1, so a 1 that comes in goes back out
      // as -1.
      return Variant(value.value.boolean != 0);
    case TARNBECK_BYTE:
      return Variant(value.value.byte);
    case TARNBECK_INTEGER:
      return Variant(value.value.integer);
    case TARNBECK_LONG:
      return Variant(value.value.long_value);
    case TARNBECK_DOUBLE:
      return Variant(value.value.number);
    case TARNBECK_DATE:
      return Variant(Date{value.value.number});
    case TARNBECK_STRING:
      return Variant(TextFromUtf8(value.value.string.data, value.value.string.size, what));
    case TARNBECK_OBJECT:
      // Handle 0 yields an empty pointer, so the result is Nothing, of kind Object, and not Empty.
      return Variant(ObjectOfHandle(value.value.object));
    case TARNBECK_MISSING:
      return Variant::Missing();
    default:
      Raise(err::kInvalidArgument, std::u16string(what) + u" holds no known kind (" + Decimal(value.kind) + u")");
  }
}

void VariantToC(const Variant& value, tarnbeck_variant& out) {
  switch (value.type()) {
    case VarType::kEmpty:
      out.kind = TARNBECK_EMPTY;
      out.value.number = 0;
      return;
    case VarType::kNull:
      out.kind = TARNBECK_NULL;
      out.value.number = 0;
      return;
    case VarType::kBoolean:
      out.kind = TARNBECK_BOOLEAN;
      out.value.boolean = value.boolean() ? -1 : 0;
      return;
    case VarType::kByte:
      out.kind = TARNBECK_BYTE;
      out.value.byte = value.byte();
      return;
    case VarType::kInteger:
      out.kind = TARNBECK_INTEGER;
      out.value.integer = value.integer();
      return;
    case VarType::kLong:
      out.kind = TARNBECK_LONG;
      out.value.long_value = value.long_value();
      return;
    case VarType::kDouble:
      out.kind = TARNBECK_DOUBLE;
      out.value.number = value.double_value();
      return;
    case VarType::kDate:
      out.kind = TARNBECK_DATE;
      out.value.number = value.date().serial;
      return;
    case VarType::kString: {
      std::string utf8 = ToUtf8(value.string());
      // Pairs with the free in ClearC. The extra byte holds the terminating NUL, which size leaves
      // out: "Town" takes 5 bytes and reports 4. It also keeps the request above zero bytes for an
      // empty text.
      char* data = static_cast<char*>(std::malloc(utf8.size() + 1));
      if (data == nullptr) {
        throw std::bad_alloc();
      }
      std::memcpy(data, utf8.c_str(), utf8.size() + 1);
      // Set only after the steps that can throw, so a failed conversion leaves `out` as it was,
      // with nothing for ClearC to free.
      out.kind = TARNBECK_STRING;
      out.value.string.data = data;
      out.value.string.size = utf8.size();
      return;
    }
    case VarType::kObject:
      // AddHandle can raise, so it runs before the kind is set. Nothing becomes handle 0, still of
      // kind Object.
      out.value.object = AddHandle(value.object());
      out.kind = TARNBECK_OBJECT;
      return;
    case VarType::kMissing:
      out.kind = TARNBECK_MISSING;
      out.value.number = 0;
      return;
  }
}

void ClearC(tarnbeck_variant& value) noexcept {
  if (value.kind == TARNBECK_STRING) {
    std::free(value.value.string.data);
  } else if (value.kind == TARNBECK_OBJECT) {
    try {
      ReleaseHandle(value.value.object);
    } catch (...) {
      // Another thread's handle, or one already released: nothing of this thread to give up.
    }
  }
  // Being Empty from here on, the value can be cleared again without a second free or release.
  value.kind = TARNBECK_EMPTY;
  value.value.number = 0;
}

}  // namespace tarnbeck::bindings
