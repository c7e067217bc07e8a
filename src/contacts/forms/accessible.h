// AccessibleForms: the opt-in markup under which the form builders of address meet the web's
// conventions for forms. Off, every builder writes its rows byte for byte as it always has; on:
//   - a row's label is <label for="ID"> of the first field of its input cell (a radio group's label is
//     <span id="NAME-label">, which the group's role="radiogroup" names with aria-labelledby);
//   - a further field of a cell without a name of its own (aria-label, or a <label for> in the cell)
//     gets aria-label, the row's label as text; a row without label text (address lines 2 and 3)
//     gives its field aria-label of a name from a table instead of a label;
//   - the fields of a row marked mandatory (its marker holds "*", other than the fixed nine-space star
//     of type rows and the quick details form) carry aria-required="true", except
//     one with a label of its own in the cell (the extension of a telephone number);
//   - a field named by the thread's field errors (FieldErrorScope) carries aria-invalid="true" and
//     aria-describedby="ID-error", and its message follows it in <span class="field-error"
//     id="ID-error">;
//   - images carry alt text, and no id is written twice (the gender radios are Gender-M, Gender-F).
// A field is an <input> (not hidden, button or submit), <select> or <textarea> with an id.
//
// Thread rules: the setting is read through the settings cache (any thread); the field errors are
// the calling thread's own.
#ifndef TARNBECK_CONTACTS_FORMS_ACCESSIBLE_H_
#define TARNBECK_CONTACTS_FORMS_ACCESSIBLE_H_

#include <string>
#include <string_view>
#include <vector>

namespace tarnbeck::forms {

// The setting AccessibleForms: 1, true, yes or on; 0, false, no or off (any case); when it is not set,
// the process default (SetAccessibleFormsDefault, off unless a host turned it on). Error 5 naming the
// setting for any other value.
bool AccessibleForms();
// What AccessibleForms answers when the setting is not set. A host calls it before it serves.
void SetAccessibleFormsDefault(bool on);

// A field's error: the field's id and the message (text, encoded where it is written).
struct FieldMessage {
  std::u16string field_id;
  std::u16string message;
};

// The field errors the builders mark on this thread while the scope lives (the previous ones again
// after it). Only read when AccessibleForms is on.
class FieldErrorScope {
 public:
  explicit FieldErrorScope(std::vector<FieldMessage> errors);
  ~FieldErrorScope();
  FieldErrorScope(const FieldErrorScope&) = delete;
  FieldErrorScope& operator=(const FieldErrorScope&) = delete;

 private:
  std::vector<FieldMessage> previous_;
};

// The contents of a row's marker, label and input cells.
struct RowCells {
  std::u16string_view marker;
  std::u16string_view label;
  std::u16string_view input;
};
// `cells` made accessible (see above); images without alt text get it: the padlock "Read only", the
// tick "Yes", any other "". The answer's views are the calling thread's buffers, valid until its next
// call (one pass over the cells, no allocation once the buffers have grown). REQUIRES:
// AccessibleForms(); `cells` are not views of an earlier answer.
RowCells AccessibleCells(RowCells cells);

// The label text of `label` (markup removed, &nbsp; as a space, trimmed, without a final colon), safe
// in a quoted attribute.
std::u16string LabelText(std::u16string_view label);

}  // namespace tarnbeck::forms

#endif  // TARNBECK_CONTACTS_FORMS_ACCESSIBLE_H_
