// Conversions between the C interface's tarnbeck_variant and the library's Variant.
#ifndef TARNBECK_BINDINGS_C_VARIANT_H_
#define TARNBECK_BINDINGS_C_VARIANT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "tarnbeck/c_api.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::bindings {

// The text of `size` bytes of UTF-8 at `data`; `what` names it in the error.
// Errors: 5 for null data with a non-zero size, for malformed UTF-8 and for a NUL inside.
std::u16string TextFromUtf8(const char* data, size_t size, std::u16string_view what);

// The Variant a C variant stands for; `what` names it in errors ("argument 2").
// Errors: 5 for a kind that is not a tarnbeck_kind and for malformed text, 91 and the wrong-thread
// error for its object handle.
Variant VariantFromC(const tarnbeck_variant& value, std::u16string_view what);

// The C form of `value`: its text copied into new memory, its object under a new handle.
// REQUIRES: `out` holds nothing (initialised or cleared). Errors: 7 when out of memory.
void VariantToC(const Variant& value, tarnbeck_variant& out);

// Frees the text and releases the handle of `value`, leaving it Empty. A handle that cannot be
// released (another thread's) is left to its thread.
void ClearC(tarnbeck_variant& value) noexcept;

}  // namespace tarnbeck::bindings

#endif  // TARNBECK_BINDINGS_C_VARIANT_H_
