// The errors of a form sent back with messages, as its summary links them to their fields and the
// library's rows mark them (AccessibleForms). A message names its field by the text it starts with:
// the library's validator writes "LABEL is a mandatory field." with the label of the field's row, the
// pages "The e-mail address is not a valid one.".
#ifndef TARNBECK_SITE_FORM_ERRORS_H_
#define TARNBECK_SITE_FORM_ERRORS_H_

#include <string>
#include <vector>

#include "contacts/forms/accessible.h"
#include "site/html.h"

namespace tarnbeck::site {

class PageRequest;

// A field of the site's forms (its input's id) and the text its messages start with.
struct MessageField {
  std::string field_id;
  std::u16string start;
};

// The fields of the site's new-record and address forms, the labels read from the site's texts as
// the rows show them.
std::vector<MessageField> SiteFormFields();

// Each message (UTF-16, as the library and the pages write them) as an error of the field whose start
// it begins with, the longest start winning; an error of no field ("") when none matches. A label's
// colon before " is a mandatory field." is dropped ("Surname: is ..." reads "Surname is ...").
std::vector<FieldError> FieldErrorsOf(const std::vector<std::u16string>& messages,
                                      const std::vector<MessageField>& fields);

// `errors` as the builders mark them (forms::FieldErrorScope).
std::vector<forms::FieldMessage> BuilderErrors(const std::vector<FieldError>& errors);

// The error summary of `errors` at the top of a form sent back, the page marked failed; "" and the
// page left as it is when there are none.
std::string FailedFormSummary(PageRequest& page, const std::vector<FieldError>& errors);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_FORM_ERRORS_H_
