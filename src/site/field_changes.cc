/*
 * Compares a record's fields before and after a save and turns them into text for the change log
 * and for the form's hidden version. Callers add the fields in a fixed order, then ask for the log
 * text, which covers the differing fields, or for the digest, which covers the before values
 * whether they differ or not.
 */
#include "site/field_changes.h"

#include "platform/md5.h"
#include "site/html.h"
#include "site/staff_password.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {

void FieldChanges::Add(std::string_view label, std::u16string_view before, std::u16string_view after) {
  fields_.push_back({std::string(label), std::u16string(before), std::u16string(after)});
}

bool FieldChanges::any() const {
  for (const Field& field : fields_) {
    if (field.before != field.after) return true;
  }
  return false;
}

// Both sides skip the same unchanged fields, so Before and After line up label by label.
std::string FieldChanges::Joined(bool after) const {
  std::string out;
  for (const Field& field : fields_) {
    if (field.before == field.after) continue;
    if (!out.empty()) out += "; ";
    out += field.label + ": " + ToUtf8(after ? field.after : field.before);
  }
  return out;
}

std::string FieldChanges::Before() const { return Joined(false); }
std::string FieldChanges::After() const { return Joined(true); }

std::string FieldChanges::Version() const {
  // Each value with its length first, so that no two different records give one text.
  std::u16string text;
  // The values ab and c give 2:ab;1:c; while a and bc give 1:a;2:bc;. Labels are left out, but the
  // order of the fields counts.
  for (const Field& field : fields_) {
    text += FromUtf8(std::to_string(field.before.size())) + u":" + field.before + u";";
  }
  // The digest takes low bytes: the UTF-8 form keeps every character apart.
  std::string utf8 = ToUtf8(text);
  return ToUtf8(platform::Md5ToHex(platform::Md5Bytes(utf8.data(), utf8.size())));
}

std::string VersionField(const std::string& version) {
  return "<input type=\"hidden\" name=\"_version\" value=\"" + Escape(version) + "\">";
}

std::string FreshSubmissionField() {
  return "<input type=\"hidden\" name=\"_submission\" value=\"" + RandomHex(16) + "\">";
}

std::string PostedVersion(const PageRequest& page) { return page.Param("_version"); }

std::string ChangeAuthor(const PageRequest& page) {
  return page.session().user.empty() ? std::string("-") : page.session().user;
}

}  // namespace tarnbeck::site
