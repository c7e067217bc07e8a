#include "contacts/forms/diagnostics.h"

#include <algorithm>

#include "contacts/sql_pieces.h"
#include "frame/general_text.h"

namespace tarnbeck::forms {

std::u16string DiagnosticText(std::u16string_view text) {
  // HtmlEncode takes at most 32,767 characters; longer texts go through in pieces, never cut between
  // the two characters of an encoded no-break space (194, 160).
  constexpr size_t kPiece = 32767;
  std::u16string out;
  while (!text.empty()) {
    size_t length = std::min(kPiece, text.size());
    if (length < text.size() && text[length - 1] == u'\u00C2' && text[length] == u'\u00A0') --length;
    out += frame::HtmlEncode(std::u16string(text.substr(0, length)));
    text.remove_prefix(length);
  }
  return out;
}

std::u16string ErrorLine(const Error& error) {
  return Decimal(error.number()) + u": " + DiagnosticText(error.description()) + u"\r\n";
}

std::u16string_view TrueFalse(bool value) { return value ? u"True" : u"False"; }

}  // namespace tarnbeck::forms
