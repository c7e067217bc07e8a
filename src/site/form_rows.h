// The site's own rows in the edit forms, laid out as the library's builders lay theirs (a marker
// cell, a label cell, an input cell), each label tied to its input.
#ifndef TARNBECK_SITE_FORM_ROWS_H_
#define TARNBECK_SITE_FORM_ROWS_H_

#include <string>
#include <string_view>

#include "site/html.h"

namespace tarnbeck::site {

// A text input `id` (also its name) holding `value` (escaped); `mandatory` writes the "*" marker.
inline std::string TextRow(std::string_view id, std::string_view label, std::u16string_view value, int maxlength,
                           bool mandatory = false) {
  return "<tr><td class=\"Text\">" + std::string(mandatory ? "*" : "&nbsp;") + "</td><td class=\"Text\"><label for=\"" +
         std::string(id) + "\">" + Escape(label) + "</label></td><td class=\"Text\"><input class=\"AnswerText\" " +
         "type=\"text\" id=\"" + std::string(id) + "\" name=\"" + std::string(id) +
         "\" maxlength=" + std::to_string(maxlength) + " size=40 value=\"" + Escape(value) + "\"></td></tr>\r\n";
}

// A select `id` (also its name) of `options` (markup).
inline std::string SelectRow(std::string_view id, std::string_view label, const std::string& options) {
  return "<tr><td class=\"Text\">&nbsp;</td><td class=\"Text\"><label for=\"" + std::string(id) + "\">" +
         Escape(label) + "</label></td><td class=\"Text\"><select class=\"AnswerText\" id=\"" + std::string(id) +
         "\" name=\"" + std::string(id) + "\">" + options + "</select></td></tr>\r\n";
}

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_FORM_ROWS_H_
