// What an edit form's save changes, for the change log and for telling a form opened on values that
// have changed since (another member of staff saved the record in between).
#ifndef TARNBECK_SITE_FIELD_CHANGES_H_
#define TARNBECK_SITE_FIELD_CHANGES_H_

#include <string>
#include <string_view>
#include <vector>

#include "site/page.h"

namespace tarnbeck::site {

// The fields of one record, each with its stored value and the value a save writes.
class FieldChanges {
 public:
  void Add(std::string_view label, std::u16string_view before, std::u16string_view after);
  // Whether any field's value changes.
  bool any() const;
  // "Label: value; Label: value" of the fields that change, before and after the save.
  std::string Before() const;
  std::string After() const;
  // A digest of every stored value (changed or not): the version of the record the form shows.
  std::string Version() const;

 private:
  struct Field {
    std::string label;
    std::u16string before;
    std::u16string after;
  };
  std::string Joined(bool after) const;
  std::vector<Field> fields_;
};

// The hidden field that carries the version a form was opened on.
std::string VersionField(const std::string& version);
// A one-time submission id field with a new id, for a second form on a page (a removal beside a
// save): a form sent back with its errors keeps the save's posted id, which the other must not share.
std::string FreshSubmissionField();
// The posted version ("" when none).
std::string PostedVersion(const PageRequest& page);

// Raised inside a save when the record is no longer the version its form was opened on: nothing is
// stored, and the page shows the form again with what was typed.
class StaleForm : public PageError {
 public:
  StaleForm() : PageError(409, "This record was changed by someone else after the form was opened.") {}
};

// The message shown above a form sent back after a StaleForm.
inline constexpr std::string_view kStaleMessage =
    "Someone else changed this record after you opened the form, so nothing was saved. What you typed is "
    "kept below; the record as it is now is shown on its page. Save again to replace their change.";

// Who the change log names for the request: the signed-in account, "-" when the site has none.
std::string ChangeAuthor(const PageRequest& page);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_FIELD_CHANGES_H_
