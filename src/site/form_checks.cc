/*
 * Checks telephone text character by character and gives one message for each refused part, worded
 * so that FieldErrorsOf can match its start to a field.
 */
#include "site/form_checks.h"

namespace tarnbeck::site {

bool IsTelephoneText(std::u16string_view text, bool digits_only) {
  bool digit = false;
  bool blank = true;
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      digit = true;
    } else if (c != u' ' && (digits_only || (c != u'+' && c != u'(' && c != u')'))) {
      return false;
    }
    // Stays true while spaces are all that was seen: an empty text passes as blank, "+44 (0)20"
    // passes by its digits, and "()" fails because it has neither.
    blank = blank && c == u' ';
  }
  return digit || blank;
}

std::vector<std::u16string> TelephoneMessages(std::u16string_view kind, std::u16string_view std_code,
                                              std::u16string_view number, std::u16string_view extension) {
  std::vector<std::u16string> messages;
  const std::u16string what(kind);
  if (!IsTelephoneText(std_code)) {
    messages.push_back(u"The dialling code of the " + what + u" may hold only digits, spaces, + and brackets.");
  }
  if (!IsTelephoneText(number)) {
    messages.push_back(u"The " + what + u" may hold only digits, spaces, + and brackets.");
  }
  if (!IsTelephoneText(extension, true)) {
    messages.push_back(u"The extension of the " + what + u" may hold only digits.");
  }
  return messages;
}

}  // namespace tarnbeck::site
