// A member's, an organisation's or a contact's telephone and fax numbers: the library's BuildTelephone
// block to add or change one (InsertTelephoneNumber, UpdateTelephoneNumber), a button that makes one the
// owner's main number of its kind, and its removal, which ends the number's validity (kept as history,
// no longer listed). Each post is one transaction with its one-time submission id and a change-log line.
#include <string>
#include <vector>

#include "frame/general_sql.h"
#include "site/address_form.h"
#include "site/detail_owner.h"
#include "site/edit_pages.h"
#include "site/field_changes.h"
#include "site/form_checks.h"
#include "site/form_errors.h"
#include "site/form_rows.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "site/staff_accounts.h"
#include "site/submission.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

struct Number {
  int32_t type = 0;
  std::u16string std_code, number, extension, main, comments;
};

// The owner's current number `ref`. PageError 404 when it is not one (another owner's, a contact's
// for its person or organisation and the other way round, a removed one, or none).
Number StoredNumber(const DetailOwner& owner, int32_t ref) {
  std::vector<Row> rows = QueryRows(
      u"SELECT type, std_code, number, extension, main_number, comments FROM telephone WHERE telephone_ref = " +
      Decimal(ref) + u" AND " + owner.Rows(u"Contact_Ref") + u" AND (valid_to IS NULL OR valid_to > getdate())");
  if (rows.empty()) throw PageError(404, "That telephone number is not on record for " + owner.name + ".");
  const Row& row = rows[0];
  auto text = [&](std::u16string_view column) { return ToTextNullAsEmpty(row[column]); };
  return Number{row.Number(u"type"), text(u"std_code"),    text(u"number"),
                text(u"extension"),  text(u"main_number"), text(u"comments")};
}

Number PostedNumber(const PageRequest& page) {
  return Number{page.Number("TelType"),
                page.Text("TelephoneStd"),
                page.Text("Telephone"),
                page.Text("TelephoneExt"),
                page.Param("main") == "Y" ? u"Y" : u"N",
                page.Text("Comments")};
}

std::u16string TypeText(int32_t type) {
  if (type <= 0) return {};
  std::vector<Row> rows = QueryRows(u"SELECT lookup_full_desc FROM lookup WHERE lookup_ref = " + Decimal(type));
  return rows.empty() ? Decimal(type) : FromUtf8(rows[0].Text(u"lookup_full_desc"));
}

std::u16string Trimmed(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return std::u16string(text.substr(first, text.find_last_not_of(u' ') - first + 1));
}

// The fields as the change log and the form's version name them.
FieldChanges Changes(const Number& before, const Number& after) {
  FieldChanges changes;
  auto joined = [](const Number& n) { return Trimmed(Trimmed(n.std_code) + u" " + Trimmed(n.number)); };
  changes.Add("Type", TypeText(before.type), TypeText(after.type));
  changes.Add("Number", joined(before), joined(after));
  changes.Add("Extension", Trimmed(before.extension), Trimmed(after.extension));
  changes.Add("Main", before.main == u"Y" || before.main == u"y" ? u"yes" : u"no",
              after.main == u"Y" || after.main == u"y" ? u"yes" : u"no");
  changes.Add("Comments", before.comments, after.comments);
  return changes;
}

std::vector<FieldError> Check(const Number& number) {
  std::vector<FieldError> errors;
  if (Trimmed(number.number).empty()) {
    errors.push_back({"Telephone", "Enter the telephone number."});
  } else if (!IsTelephoneText(number.number)) {
    errors.push_back({"Telephone", "Enter the telephone number in digits; spaces, + and brackets may be used."});
  }
  if (!IsTelephoneText(number.std_code)) {
    errors.push_back({"TelephoneStd", "Enter the dialling code in digits; spaces, + and brackets may be used."});
  }
  if (!IsTelephoneText(number.extension, true)) {
    errors.push_back({"TelephoneExt", "Enter the extension in digits."});
  }
  if (number.type <= 0) errors.push_back({"TelType", "Choose the type of number."});
  return errors;
}

// The type a new number of `owner` starts with: a telephone of the owner's kind (a work one for an
// organisation and a contact).
int32_t DefaultType(const DetailOwner& owner) {
  std::vector<Row> rows = QueryRows(
      u"SELECT l.lookup_ref FROM lookup l JOIN lookup_type t ON t.lookup_type_ref = l.lookup_type_ref WHERE "
      u"t.lookup_type_code = 'TELT' AND l.lookup_code = " +
      std::u16string(owner.entity == u"INDIVIDUAL" ? u"'TEL'" : u"'TELW'"));
  return rows.empty() ? 0 : rows[0].Number(u"lookup_ref");
}

// Puts `value` into the text input `id` of the library's block, which fills a new block empty and an
// existing one with the stored number: a form sent back shows what was typed.
void FillField(std::string& block, const std::string& id, const std::u16string& value) {
  const size_t at = block.find("id=\"" + id + "\" name=\"" + id + "\"");
  if (at == std::string::npos) return;
  const size_t value_at = block.find("value=\"", at);
  if (value_at == std::string::npos) return;
  const size_t end = block.find('"', value_at + 7);
  if (end == std::string::npos) return;
  block.replace(value_at + 7, end - value_at - 7, Escape(value));
}

void ShowForm(PageRequest& page, const DetailOwner& owner, int32_t ref, const Number& shown, const std::string& version,
              const std::vector<FieldError>& errors) {
  // The library\'s rows mark the failed fields with their messages.
  const forms::FieldErrorScope marked(BuilderErrors(errors));
  // The library's block for the number: stored values for an existing one; a new one, or one sent back
  // with its errors, starts empty and the typed values are put into its fields.
  NamedArgs args{{u"TelephoneRef", Variant(ref)},
                 {u"IsNew", Variant(int16_t{ref == 0 ? int16_t{-1} : int16_t{0}})},
                 {u"AddType", Variant(shown.type)},
                 {u"IsMain", Variant(shown.main)},
                 {u"sfEmailTypeList", Variant(LookupList(u"TELT", true))},
                 {u"HTMLNameDifferentiator", Variant(std::u16string())},
                 {u"mainTurnOffTickBoxOption", Variant(false)}};
  std::string block = ToUtf8(ToText(CallByName(page.address(), u"BuildTelephone", CallKind::kMethod, args)));
  if (ref == 0 || !errors.empty()) {
    FillField(block, "TelephoneStd", shown.std_code);
    FillField(block, "Telephone", shown.number);
    FillField(block, "TelephoneExt", shown.extension);
  }
  std::string body = FailedFormSummary(page, errors);
  body += "<p>For <a href=\"" + owner.page + "\">" + Escape(owner.name) + "</a>.</p>\r\n";
  body += "<form method=\"post\" action=\"/telephones/save\" id=\"TelephoneForm\">\r\n" +
          TokenField(page.session().token) + SubmissionField(page) + VersionField(version) +
          "<input type=\"hidden\" name=\"entity\" value=\"" + ToUtf8(owner.entity) +
          "\"><input type=\"hidden\" name=\"sys\" value=\"" + std::to_string(owner.ref) +
          "\"><input type=\"hidden\" name=\"tel\" value=\"" + std::to_string(ref) + "\">\r\n" + block + "<table>\r\n" +
          TextRow("Comments", "Comments:", shown.comments, 2000, false, ErrorOf(errors, "Comments")) + "</table>\r\n" +
          "<p><button type=\"submit\" id=\"save\">Save the number</button></p>\r\n</form>\r\n";
  if (ref != 0) {
    body += "<form method=\"post\" action=\"/telephones/remove\" id=\"RemoveTelephone\">\r\n" +
            TokenField(page.session().token) + FreshSubmissionField() +
            "<input type=\"hidden\" name=\"entity\" value=\"" + ToUtf8(owner.entity) +
            "\"><input type=\"hidden\" name=\"sys\" value=\"" + std::to_string(owner.ref) +
            "\"><input type=\"hidden\" name=\"tel\" value=\"" + std::to_string(ref) +
            "\">\r\n<p><button type=\"submit\" id=\"remove\">Remove this number</button></p>\r\n</form>\r\n";
  }
  page.Html(ref == 0 ? "New telephone number" : "Edit a telephone number", body, errors.empty() ? 200 : 422);
}

DetailOwner PostedOwner(const PageRequest& page) { return DetailOwnerOf(page.Param("entity"), page.Number("sys")); }

void EditNumber(PageRequest& page) {
  const DetailOwner owner = PostedOwner(page);
  const int32_t ref = page.Number("tel");
  if (ref == 0) {
    // The owner's first number of its kind becomes its main one.
    const bool has_main = !QueryRows(u"SELECT telephone_ref FROM telephone WHERE " + owner.Rows(u"Contact_Ref") +
                                     u" AND main_number = 'Y' AND (valid_to IS NULL OR valid_to > getdate())")
                               .empty();
    Number fresh{DefaultType(owner), {}, {}, {}, has_main ? u"N" : u"Y", {}};
    ShowForm(page, owner, 0, fresh, {}, {});
    return;
  }
  const Number stored = StoredNumber(owner, ref);
  ShowForm(page, owner, ref, stored, Changes(stored, stored).Version(), {});
}

// The owner's numbers of the kind of `type` (fax or voice) other than `ref` lose their main mark. The
// library's own reset picks the numbers by the individual or the organisation column alone, which takes
// in an organisation's contacts' numbers with its own (and the organisation's with a contact's): the site
// resets the owner's own numbers here and never gives the library an owner when a number becomes main.
void ClearOtherMain(const DetailOwner& owner, int32_t ref, int32_t type) {
  const bool fax =
      !QueryRows(u"SELECT lookup_ref FROM lookup WHERE lookup_ref = " + Decimal(type) + u" AND lookup_code like 'FAX%'")
           .empty();
  std::u16string sql = u"UPDATE telephone SET main_number = 'N' WHERE ";
  sql.append(owner.Rows(u"Contact_Ref"))
      .append(u" AND telephone_ref <> ")
      .append(Decimal(ref))
      .append(
          u" AND main_number = 'Y' AND type IN (SELECT lookup_ref FROM lookup INNER JOIN lookup_type ON "
          u"lookup_type.lookup_type_ref = lookup.lookup_type_ref WHERE ")
      .append(fax ? u"" : u"NOT ")
      .append(u"lookup_code like 'FAX%' AND lookup_type.lookup_type_code = 'TELT')");
  frame::ExecuteSql(sql, std::u16string());
}

// UpdateTelephoneNumber on the owner's number `ref`: "Blank" and -1 leave a column as it is, the owner
// columns always. A number made main ("Y") first takes the mark from the owner's others of its kind.
void Update(PageRequest& page, const DetailOwner& owner, int32_t ref, int32_t type, const std::u16string& std_code,
            const std::u16string& number, const std::u16string& extension, const std::u16string& main,
            const std::u16string& valid_to, const std::u16string& comments) {
  if (main == u"Y") ClearOtherMain(owner, ref, type > 0 ? type : StoredNumber(owner, ref).type);
  NamedArgs args{{u"TelephoneRef", Variant(ref)},
                 {u"TeleType", Variant(type)},
                 {u"individualRef", Variant(int32_t{-1})},
                 {u"organisationRef", Variant(int32_t{-1})},
                 {u"STD", Variant(std_code)},
                 {u"Number", Variant(number)},
                 {u"Extension", Variant(extension)},
                 {u"Main", Variant(main)},
                 {u"ValidFrom", Variant(std::u16string(u"Blank"))},
                 {u"ValidTo", Variant(valid_to)},
                 {u"Comments", Variant(comments)}};
  CallByName(page.address(), u"UpdateTelephoneNumber", CallKind::kMethod, args);
}

void SaveNumber(PageRequest& page) {
  const DetailOwner owner = PostedOwner(page);
  const int32_t ref = page.Number("tel");
  const Number typed = PostedNumber(page);
  if (ref != 0) StoredNumber(owner, ref);  // refused before anything when it is not the owner's
  if (std::vector<FieldError> errors = Check(typed); !errors.empty()) {
    ShowForm(page, owner, ref, typed, PostedVersion(page), errors);
    return;
  }
  const std::string submission = PostedSubmission(page);
  bool changed = true;
  try {
    SaveOnce(submission, u"telephone", [&]() -> int32_t {
      if (ref == 0) {
        // A contact's number carries the contact link and its organisation, as the stored ones do. It is
        // stored not main and then made main, so that the library resets no owner's numbers itself.
        NamedArgs args{{u"TeleType", Variant(typed.type)},
                       {u"individualRef", Variant(owner.contact() ? int32_t{0} : owner.individual_ref)},
                       {u"organisationRef", Variant(owner.organisation_ref)},
                       {u"STD", Variant(typed.std_code)},
                       {u"Number", Variant(typed.number)},
                       {u"Extension", Variant(typed.extension)},
                       {u"Main", Variant(std::u16string(u"N"))},
                       {u"ValidFrom", Variant(std::u16string(u"getdate()"))},
                       {u"Comments", Variant(typed.comments)},
                       {u"contactRef", Variant(owner.contact() ? owner.ref : int32_t{0})}};
        const std::u16string stored =
            ToText(CallByName(page.address(), u"InsertTelephoneNumber", CallKind::kMethod, args));
        if (stored == u"False" || stored == u"-1") {
          throw std::runtime_error("InsertTelephoneNumber stored no row: " +
                                   ToUtf8(ToText(GetProperty(page.address(), u"LastSql"))));
        }
        if (typed.main == u"Y") {
          Update(page, owner, ToInt32(Variant(stored)), typed.type, u"Blank", u"Blank", u"Blank", u"Y", u"Blank",
                 u"Blank");
        }
        const FieldChanges changes = Changes(Number{}, typed);
        RecordChange(ChangeAuthor(page), owner.entity, owner.ref, "telephone added", "", changes.After());
        return owner.ref;
      }
      const Number before = StoredNumber(owner, ref);
      if (Changes(before, before).Version() != PostedVersion(page)) throw StaleForm();
      Number after = typed;
      // A main number stays main (its box is a tick image with a hidden "Y"); an unticked box on a number
      // that is not main leaves it so.
      const FieldChanges changes = Changes(before, after);
      changed = changes.any();
      if (!changed) return owner.ref;
      Update(page, owner, ref, after.type, after.std_code, after.number, after.extension, after.main, u"Blank",
             after.comments);
      RecordChange(ChangeAuthor(page), owner.entity, owner.ref, "telephone changed", changes.Before(), changes.After());
      return owner.ref;
    });
  } catch (const StaleForm&) {
    const Number now = StoredNumber(owner, ref);
    ShowForm(page, owner, ref, typed, Changes(now, now).Version(), {{"", std::string(kStaleMessage)}});
    page.response().status = 409;
    return;
  }
  page.Redirect(owner.page + (changed ? "&saved=telephone" : "&saved=unchanged"));
}

// The owner's number made its main one of its kind (voice or fax), or removed.
void MakeMain(PageRequest& page) {
  const DetailOwner owner = PostedOwner(page);
  const int32_t ref = page.Number("tel");
  StoredNumber(owner, ref);
  // Making a number main twice is making it main once: the post needs no one-time id.
  try {
    WholeOrNothing([&] {
      const Number before = StoredNumber(owner, ref);
      Number after = before;
      after.main = u"Y";
      const FieldChanges changes = Changes(before, after);
      if (!changes.any()) return;
      Update(page, owner, ref, before.type, u"Blank", u"Blank", u"Blank", u"Y", u"Blank", u"Blank");
      RecordChange(ChangeAuthor(page), owner.entity, owner.ref, "telephone made main",
                   Changes(Number{}, before).After(), Changes(Number{}, after).After());
      return;
    });
  } catch (const PageError&) {
    throw;
  } catch (const std::exception& error) {
    throw NothingStored(error.what());
  }
  page.Redirect(owner.page + "&saved=telephone");
}

void RemoveNumber(PageRequest& page) {
  const DetailOwner owner = PostedOwner(page);
  const int32_t ref = page.Number("tel");
  const std::string submission = PostedSubmission(page);
  if (SpentSubmission(submission, u"telephone-remove") == 0) StoredNumber(owner, ref);
  SaveOnce(submission, u"telephone-remove", [&] {
    const Number before = StoredNumber(owner, ref);
    // Its validity ends now: the row stays as the owner's history.
    Update(page, owner, ref, -1, u"Blank", u"Blank", u"Blank", u"N", u"getdate()", u"Blank");
    RecordChange(ChangeAuthor(page), owner.entity, owner.ref, "telephone removed", Changes(Number{}, before).After(),
                 "");
    return owner.ref;
  });
  page.Redirect(owner.page + "&saved=telephone-removed");
}

}  // namespace

void AddTelephonePages(Routes& routes) {
  routes.Get("/telephones/edit", EditNumber);
  routes.Post("/telephones/save", SaveNumber);
  routes.Post("/telephones/main", MakeMain);
  routes.Post("/telephones/remove", RemoveNumber);
}

}  // namespace tarnbeck::site
