// The LastError diagnostics of BuildEmail and AddressDropDownList. They are HTML-ready texts that
// the host writes into a page, so every value they carry (posted arguments, a query holding a posted
// prefix, an error's description) is HTML-encoded; values without markup characters read as they are.
#ifndef TARNBECK_CONTACTS_FORMS_DIAGNOSTICS_H_
#define TARNBECK_CONTACTS_FORMS_DIAGNOSTICS_H_

#include <string>
#include <string_view>

#include "tarnbeck/error.h"

namespace tarnbeck::forms {

// `text` HTML-encoded. Never fails, whatever the length: it is written while an error is reported.
std::u16string DiagnosticText(std::u16string_view text);

// "{number}: {description}" CR LF, the description encoded.
std::u16string ErrorLine(const Error& error);

// "True" or "False".
std::u16string_view TrueFalse(bool value);

}  // namespace tarnbeck::forms

#endif  // TARNBECK_CONTACTS_FORMS_DIAGNOSTICS_H_
