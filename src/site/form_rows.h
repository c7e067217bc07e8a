// The site's own rows in the edit forms, laid out as the library's builders lay theirs (a marker
// cell, a label cell, an input cell), each label tied to its input; a mandatory field carries
// aria-required, a failed one aria-invalid and its message beside it, as the builders' rows do under
// AccessibleForms.
#ifndef TARNBECK_SITE_FORM_ROWS_H_
#define TARNBECK_SITE_FORM_ROWS_H_

#include <string>
#include <string_view>
#include <vector>

#include "site/html.h"

namespace tarnbeck::site {

// The message of the first of `errors` that names the field `id`, "" when none does.
inline std::string ErrorOf(const std::vector<FieldError>& errors, std::string_view id) {
  for (const FieldError& error : errors) {
    if (error.field_id == id) return error.message;
  }
  return {};
}

// The attributes of a field `id` that is `mandatory` or has failed with `error`, and the message that
// follows it.
inline std::string FieldState(std::string_view id, bool mandatory, std::string_view error) {
  std::string out = mandatory ? " aria-required=\"true\"" : "";
  if (!error.empty()) out += " aria-invalid=\"true\" aria-describedby=\"" + std::string(id) + "-error\"";
  return out;
}
inline std::string FieldMessage(std::string_view id, std::string_view error) {
  if (error.empty()) return {};
  return "<span class=\"field-error\" id=\"" + std::string(id) + "-error\">" + Escape(error) + "</span>";
}

// A text input `id` (also its name) holding `value` (escaped); `mandatory` writes the "*" marker.
inline std::string TextRow(std::string_view id, std::string_view label, std::u16string_view value, int maxlength,
                           bool mandatory = false, std::string_view error = {}) {
  return "<tr><td class=\"Text\">" + std::string(mandatory ? "*" : "&nbsp;") +
         "</td><td class=\"Text\"><label for=\"" + std::string(id) + "\">" + Escape(label) +
         "</label></td><td class=\"Text\"><input class=\"AnswerText\" " + "type=\"text\" id=\"" + std::string(id) +
         "\" name=\"" + std::string(id) + "\" maxlength=" + std::to_string(maxlength) + " size=40 value=\"" +
         Escape(value) + "\"" + FieldState(id, mandatory, error) + ">" + FieldMessage(id, error) + "</td></tr>\r\n";
}

// A select `id` (also its name) of `options` (markup).
inline std::string SelectRow(std::string_view id, std::string_view label, const std::string& options,
                             std::string_view error = {}) {
  return "<tr><td class=\"Text\">&nbsp;</td><td class=\"Text\"><label for=\"" + std::string(id) + "\">" +
         Escape(label) + "</label></td><td class=\"Text\"><select class=\"AnswerText\" id=\"" + std::string(id) +
         "\" name=\"" + std::string(id) + "\"" + FieldState(id, false, error) + ">" + options + "</select>" +
         FieldMessage(id, error) + "</td></tr>\r\n";
}

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_FORM_ROWS_H_
