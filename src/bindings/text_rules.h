// What the bindings accept as text from a host: no NUL inside (no member takes one, and a NUL would
// cut short the SQL that members build from their arguments).
#ifndef TARNBECK_BINDINGS_TEXT_RULES_H_
#define TARNBECK_BINDINGS_TEXT_RULES_H_

#include <string>
#include <string_view>

#include "tarnbeck/error.h"

namespace tarnbeck::bindings {

// Errors: 5 when `text` holds U+0000; `what` names it in the message ("argument 2").
inline void RequireNoNulText(std::u16string_view text, std::u16string_view what) {
  if (text.find(u'\0') != std::u16string_view::npos) {
    Raise(err::kInvalidArgument, std::u16string(what) + u" holds a NUL character (U+0000)");
  }
}

}  // namespace tarnbeck::bindings

#endif  // TARNBECK_BINDINGS_TEXT_RULES_H_
