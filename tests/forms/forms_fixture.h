// FormsTest: a fresh membership database with an address object (the contact-record fixture), the
// host's text and setting dictionaries, and a reading of a builder's HTML by a real HTML parser.
#ifndef TARNBECK_TESTS_FORMS_FORMS_FIXTURE_H_
#define TARNBECK_TESTS_FORMS_FORMS_FIXTURE_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contacts/contacts_fixture.h"
#include "frame/module_state.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/host_dictionary.h"

namespace tarnbeck::testing {

// The form fields of `html` written into a table inside a form, as an HTML5 parser reads them, in
// document order: "TYPE NAME" for inputs (type as written, "text" when none), "select NAME",
// "textarea NAME".
std::vector<std::string> FormFields(const std::string& html);

// The option values of the select element named `name` in `html`, "VALUE" or "VALUE selected".
std::vector<std::string> SelectOptions(const std::string& html, const std::string& name);

class FormsTest : public ContactsTest {
 protected:
  // The host's dictionaries, filled; keys of texts are area + key + text set ("GeneralTitle0").
  void SetTexts(const std::vector<std::pair<std::u16string, Variant>>& entries) {
    auto dictionary = std::make_shared<MemoryHostDictionary>();
    for (const auto& [key, value] : entries) dictionary->Set(key, value);
    frame::CurrentModuleState().ShowTextDictionary = dictionary;
  }
  void SetSettings(const std::vector<std::pair<std::u16string, Variant>>& entries) {
    auto dictionary = std::make_shared<MemoryHostDictionary>();
    for (const auto& [key, value] : entries) dictionary->Set(key, value);
    frame::CurrentModuleState().WebConfigDictionary = dictionary;
  }
  void AddText(const std::string& area, const std::string& key, const std::string& text) {
    db().Exec("INSERT INTO web_text (web_text_area, web_text_label, text_id, web_text) VALUES ('" + area + "', '" +
              key + "', 0, '" + text + "')");
  }
  static std::string Html(const Variant& result) { return result.IsEmpty() ? "<Empty>" : ToUtf8(ToText(result)); }
  static Variant S(const char* text) { return Variant(FromUtf8(text)); }
  static Variant I(int16_t value) { return Variant(value); }
  static Variant L(long long value) { return Variant(static_cast<int32_t>(value)); }
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_FORMS_FORMS_FIXTURE_H_
