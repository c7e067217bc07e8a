// Values written into the script blocks of the forms.
#ifndef TARNBECK_CONTACTS_FORMS_SCRIPT_LITERAL_H_
#define TARNBECK_CONTACTS_FORMS_SCRIPT_LITERAL_H_

#include <string>
#include <string_view>

namespace tarnbeck::forms {

// `text` as a single-quoted JavaScript string literal inside an HTML script element: quotes,
// backslashes, control characters and line separators are escaped, and so is every "<", so that
// neither the literal nor the element can end early ("</script>", "<!--"). Other characters stay, so
// an ordinary text reads as it is between the quotes.
std::u16string ScriptStringLiteral(std::u16string_view text);

}  // namespace tarnbeck::forms

#endif  // TARNBECK_CONTACTS_FORMS_SCRIPT_LITERAL_H_
