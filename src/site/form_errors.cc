/*
 * Ties the messages of a refused form to the fields they concern. Messages arrive as plain text,
 * so each is matched by its opening words against a table of fields. The resulting errors feed
 * both the summary at the top of the page and the marks in the library's rows, so the openings
 * must stay in step with the wording of the messages.
 */
#include "site/form_errors.h"

#include "frame/web_text.h"
#include "site/address_form.h"
#include "site/page.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {

std::vector<MessageField> SiteFormFields() {
  return {
      {"Forename", GeneralText(u"Forename", u"Forename(s):")},
      {"Surname", GeneralText(u"Surname", u"Surname:")},
      {"CompanyName", ToText(frame::GetWebText(u"Update", u"CompanyNameLabel", u"Company/Organisation Name:"))},
      {"DOB", u"The date of birth"},
      {"Email", u"The e-mail address"},
      {"TelephoneStd", u"The dialling code of the telephone number"},
      {"Telephone", u"The telephone number"},
      {"TelephoneExt", u"The extension of the telephone number"},
      {"FaxStd", u"The dialling code of the fax number"},
      {"Fax", u"The fax number"},
      {"FaxExt", u"The extension of the fax number"},
      {"Add1", GeneralText(u"Address1", u"Address:")},
      {"Town", GeneralText(u"Town", u"Town")},
      {"PostCode", GeneralText(u"PostCode", u"PostCode")},
      {"Cref", GeneralText(u"Country", u"Country")},
  };
}

std::vector<FieldError> FieldErrorsOf(const std::vector<std::u16string>& messages,
                                      const std::vector<MessageField>& fields) {
  static constexpr std::u16string_view kMandatory = u": is a mandatory field.";
  std::vector<FieldError> errors;
  for (const std::u16string& message : messages) {
    const MessageField* found = nullptr;
    for (const MessageField& field : fields) {
      // Every message starts with an empty text, so a field with an empty label is skipped.
      // Between starts of equal length the earlier field stays.
      if (!field.start.empty() && message.starts_with(field.start) &&
          (found == nullptr || field.start.size() > found->start.size())) {
        found = &field;
      }
    }
    std::u16string text = message;
    // Done on a copy and after matching, since a start such as "Surname:" includes the colon.
    // "Surname: is a mandatory field." has 30 characters and the ending 23, so the one at index 7
    // goes.
    if (text.ends_with(kMandatory)) text.erase(text.size() - kMandatory.size(), 1);
    errors.push_back({found ? found->field_id : std::string(), ToUtf8(text)});
  }
  return errors;
}

std::vector<forms::FieldMessage> BuilderErrors(const std::vector<FieldError>& errors) {
  std::vector<forms::FieldMessage> out;
  for (const FieldError& error : errors) {
    if (!error.field_id.empty()) out.push_back({FromUtf8(error.field_id), FromUtf8(error.message)});
  }
  return out;
}

std::string FailedFormSummary(PageRequest& page, const std::vector<FieldError>& errors) {
  if (errors.empty()) return {};
  page.set_failed();
  return ErrorSummaryHtml(errors);
}

}  // namespace tarnbeck::site
