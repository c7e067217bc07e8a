/*
 * Builds the literal in one pass, copying ordinary characters and replacing those that could end
 * the string or the script element.
 */
#include "contacts/forms/script_literal.h"

namespace tarnbeck::forms {
namespace {

void AppendHexEscape(std::u16string& out, char16_t c, bool wide) {
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  out += wide ? u"\\u" : u"\\x";
  // Takes four bits at a time, highest first: "<" (0x3C) gives 3, then C, so \x3C. The short form
  // holds two digits, so it suits only characters below 0x100.
  for (int shift = wide ? 12 : 4; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 0xF];
}

}  // namespace

std::u16string ScriptStringLiteral(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  out += u'\'';
  for (const char16_t c : text) {
    switch (c) {
      case u'\'':
        out += u"\\'";
        break;
      case u'\\':
        out += u"\\\\";
        break;
      case u'\r':
        out += u"\\r";
        break;
      case u'\n':
        out += u"\\n";
        break;
      case u'<':
        AppendHexEscape(out, c, false);
        break;
      case u'\u2028':
      case u'\u2029':
        AppendHexEscape(out, c, true);
        break;
      default:
        // Carriage return and line feed were handled above; a tab, for instance, becomes \x09.
        if (c < 0x20 || c == 0x7F) {
          AppendHexEscape(out, c, false);
        } else {
          out += c;
        }
    }
  }
  out += u'\'';
  return out;
}

}  // namespace tarnbeck::forms
