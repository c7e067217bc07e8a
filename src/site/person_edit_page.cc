// Editing a member's personal details: the library's BuildUser rows (title, forenames, surname,
// salutation, honours, date of birth, gender) with the site's rows for the known-as and label names,
// the previous surname, the status and the comments; saved as one transaction with the form's
// one-time submission id and a change-log line naming the fields that changed, before and after. A
// derived name (initials, known-as, salutation, label name) left empty, or left as it was derived
// from the stored name, is derived again by the library's name members from the name as saved.
#include <string>
#include <vector>

#include "frame/general_sql.h"
#include "site/address_form.h"
#include "site/edit_pages.h"
#include "site/field_changes.h"
#include "site/form_dates.h"
#include "site/form_errors.h"
#include "site/form_rows.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "site/sql_values.h"
#include "site/staff_accounts.h"
#include "site/submission.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

struct Person {
  std::u16string title, forenames, surname, honours, known_as, salutation, label_name, date_of_birth, gender;
  int32_t status = 0;
  std::u16string previous_surname, comments;
};

// The stored person (the date of birth as the form writes it). PageError 404 when there is none.
Person StoredPerson(int32_t id) {
  std::vector<Row> rows = QueryRows(
      u"SELECT title, forenames, surname, honours, known_as, salutation, label_name, date_of_birth, gender, "
      u"individual_status, previous_surname, comments FROM individual WHERE individual_ref = " +
      Decimal(id));
  if (rows.empty()) throw PageError(404, "There is no member " + std::to_string(id) + ".");
  const Row& row = rows[0];
  auto text = [&](std::u16string_view column) { return ToTextNullAsEmpty(row[column]); };
  return Person{text(u"title"),
                text(u"forenames"),
                text(u"surname"),
                text(u"honours"),
                text(u"known_as"),
                text(u"salutation"),
                text(u"label_name"),
                FormDateText(row[u"date_of_birth"]),
                text(u"gender"),
                row.Number(u"individual_status"),
                text(u"previous_surname"),
                text(u"comments")};
}

Person PostedPerson(const PageRequest& page) {
  return Person{page.Text("Title"),   page.Text("Forename"),   page.Text("Surname"),         page.Text("Honours"),
                page.Text("KnownAs"), page.Text("Salutation"), page.Text("LabelName"),       page.Text("DOB"),
                page.Text("Gender"),  page.Number("Status"),   page.Text("PreviousSurname"), page.Text("Comments")};
}

std::u16string StatusText(int32_t status) {
  if (status <= 0) return {};
  std::vector<Row> rows = QueryRows(u"SELECT lookup_full_desc FROM lookup WHERE lookup_ref = " + Decimal(status));
  return rows.empty() ? Decimal(status) : FromUtf8(rows[0].Text(u"lookup_full_desc"));
}

// The fields as the change log and the form's version name them.
FieldChanges Changes(const Person& before, const Person& after) {
  FieldChanges changes;
  changes.Add("Title", before.title, after.title);
  changes.Add("Forenames", before.forenames, after.forenames);
  changes.Add("Surname", before.surname, after.surname);
  changes.Add("Honours", before.honours, after.honours);
  changes.Add("Known as", before.known_as, after.known_as);
  changes.Add("Salutation", before.salutation, after.salutation);
  changes.Add("Label name", before.label_name, after.label_name);
  changes.Add("Date of birth", before.date_of_birth, after.date_of_birth);
  changes.Add("Gender", before.gender, after.gender);
  changes.Add("Status", StatusText(before.status), StatusText(after.status));
  changes.Add("Previous surname", before.previous_surname, after.previous_surname);
  changes.Add("Comments", before.comments, after.comments);
  return changes;
}

// The names the library derives from the name parts, as AddIndividual derives them: the known-as
// name from the forenames, the salutation and the label name from the first forename and its initial.
struct DerivedNames {
  std::u16string initials, known_as, salutation, label_name;
};

DerivedNames Derive(const std::shared_ptr<Object>& address, const Person& person) {
  DerivedNames names;
  NamedArgs forenames{{u"sInput", Variant(person.forenames)}};
  names.initials = person.forenames.empty() ? std::u16string()
                                            : ToText(CallByName(address, u"GetInitials", CallKind::kMethod, forenames));
  NamedArgs known{{u"Title", Variant(person.title)},
                  {u"Surname", Variant(person.surname)},
                  {u"Forenames", Variant(person.forenames)},
                  {u"Honour", Variant(person.honours)},
                  {u"Initials", Variant(names.initials)}};
  names.known_as = ToText(CallByName(address, u"GetKnownAsName", CallKind::kMethod, known));
  const std::u16string first = ToText(known[u"Forenames"]);  // reduced to its first word
  NamedArgs initial{{u"sInput", Variant(first)}};
  const std::u16string first_initial =
      first.empty() ? std::u16string() : ToText(CallByName(address, u"GetInitials", CallKind::kMethod, initial));
  auto name = [&](std::u16string_view member) {
    NamedArgs args{{u"Title", Variant(person.title)},
                   {u"Surname", Variant(person.surname)},
                   {u"Forenames", Variant(first)},
                   {u"Honour", Variant(person.honours)},
                   {u"Initials", Variant(first_initial)}};
    return ToText(CallByName(address, member, CallKind::kMethod, args));
  };
  names.salutation = name(u"GetSalutationName");
  names.label_name = name(u"GetLabelName");
  return names;
}

// A derived name as saved: the one typed, unless it is empty or is the name derived from the stored
// name parts (left as it was), when it is derived from the name parts as saved.
std::u16string Kept(const std::u16string& typed, const std::u16string& derived_before,
                    const std::u16string& derived_after) {
  return typed.empty() || typed == derived_before ? derived_after : typed;
}

std::string PersonRows(const std::shared_ptr<Object>& address, const Person& person,
                       const std::vector<FieldError>& errors) {
  // Title, forenames, gender and date of birth shown; forenames mandatory (the surname always is);
  // the salutation and honours rows through the alternate masks. No e-mail or telephone rows: those
  // are edited on pages of their own.
  constexpr int16_t kDetails = 2 | 4 | 8 | 64;
  constexpr int16_t kMandatory = 4;
  constexpr int16_t kAlternate = 1024 | 2048;
  // A salutation left empty is shown as the library would derive it (BuildUser's own derivation
  // doubles its quotes for SQL).
  std::u16string salutation = person.salutation.empty() ? Derive(address, person).salutation : person.salutation;
  NamedArgs args{{u"detailsbitwise", Variant(kDetails)},
                 {u"mandatorybitwise", Variant(kMandatory)},
                 {u"IsUpdate", Variant(true)},
                 {u"readOnly", Variant(std::u16string())},
                 {u"sfTitle", Variant(person.title)},
                 {u"sfForename", Variant(person.forenames)},
                 {u"sfSurname", Variant(person.surname)},
                 {u"sfDOB", Variant(person.date_of_birth)},
                 {u"sfGender", Variant(person.gender)},
                 {u"sfCustom", Variant(true)},
                 {u"sSalutation", Variant(salutation)},
                 {u"sHonours", Variant(person.honours)},
                 {u"iAlternateViewBitwise", Variant(kAlternate)}};
  std::string out = ToUtf8(ToText(CallByName(address, u"BuildUser", CallKind::kMethod, args)));
  out += TextRow("KnownAs", "Known as:", person.known_as, 100, false, ErrorOf(errors, "KnownAs"));
  out += TextRow("LabelName", "Label name:", person.label_name, 150, false, ErrorOf(errors, "LabelName"));
  out += TextRow("PreviousSurname", "Previous surname:", person.previous_surname, 100, false,
                 ErrorOf(errors, "PreviousSurname"));
  out += SelectRow("Status", "Status:", LookupOptions(u"INDS", person.status, true));
  out += TextRow("Comments", "Comments:", person.comments, 2000, false, ErrorOf(errors, "Comments"));
  return out;
}

std::string FullName(const Person& person) {
  std::string name;
  for (const std::u16string* part : {&person.title, &person.forenames, &person.surname, &person.honours}) {
    if (part->empty()) continue;
    if (!name.empty()) name += ' ';
    name += ToUtf8(*part);
  }
  return name;
}

void ShowForm(PageRequest& page, int32_t id, const Person& shown, const std::string& name, const std::string& version,
              const std::vector<FieldError>& errors) {
  // The library\'s rows mark the failed fields with their messages.
  const forms::FieldErrorScope marked(BuilderErrors(errors));
  std::string body = FailedFormSummary(page, errors);
  body += "<p>For <a href=\"/members/view?id=" + std::to_string(id) + "\">" + Escape(name) + "</a>.</p>\r\n";
  body += "<form method=\"post\" action=\"/members/edit\" id=\"PersonForm\">\r\n" + TokenField(page.session().token) +
          SubmissionField(page) + VersionField(version) + "<input type=\"hidden\" name=\"id\" value=\"" +
          std::to_string(id) + "\">\r\n<table>\r\n" + PersonRows(page.address(), shown, errors) + "</table>\r\n";
  body += "<p><button type=\"submit\" id=\"save\">Save the details</button></p>\r\n</form>\r\n";
  page.Html("Edit personal details", body, errors.empty() ? 200 : 422);
}

void EditPerson(PageRequest& page) {
  const int32_t id = page.Number("id");
  const Person stored = StoredPerson(id);
  ShowForm(page, id, stored, FullName(stored), Changes(stored, stored).Version(), {});
}

std::vector<FieldError> Check(const Person& person, Date& date_of_birth) {
  std::vector<FieldError> errors;
  auto blank = [](const std::u16string& text) { return text.find_first_not_of(u' ') == std::u16string::npos; };
  if (blank(person.forenames)) errors.push_back({"Forename", "Enter the forenames."});
  if (blank(person.surname)) errors.push_back({"Surname", "Enter the surname."});
  if (!person.date_of_birth.empty() && !ParseFormDate(person.date_of_birth, date_of_birth)) {
    errors.push_back({"DOB", "Enter the date of birth as a date such as 14-Jul-1982."});
  }
  if (!person.gender.empty() && person.gender != u"M" && person.gender != u"F") {
    errors.push_back({"Gender", "Choose Male or Female, or neither."});
  }
  return errors;
}

void SavePerson(PageRequest& page) {
  const int32_t id = page.Number("id");
  const Person typed = PostedPerson(page);
  const Person stored = StoredPerson(id);
  Date date_of_birth{};
  if (std::vector<FieldError> errors = Check(typed, date_of_birth); !errors.empty()) {
    ShowForm(page, id, typed, FullName(stored), PostedVersion(page), errors);
    return;
  }
  const std::string submission = PostedSubmission(page);
  bool changed = false;
  try {
    SaveOnce(submission, u"person-edit", [&] {
      // Read again under the write lock: the version and the change log's "before" are what is stored.
      const Person before = StoredPerson(id);
      if (Changes(before, before).Version() != PostedVersion(page)) throw StaleForm();
      const DerivedNames derived_before = Derive(page.address(), before);
      Person after = typed;
      if (!after.date_of_birth.empty()) after.date_of_birth = FormDateText(Variant(StoredDate(date_of_birth)));
      const DerivedNames derived_after = Derive(page.address(), after);
      after.known_as = Kept(typed.known_as, derived_before.known_as, derived_after.known_as);
      after.salutation = Kept(typed.salutation, derived_before.salutation, derived_after.salutation);
      after.label_name = Kept(typed.label_name, derived_before.label_name, derived_after.label_name);
      const FieldChanges changes = Changes(before, after);
      changed = changes.any();
      if (!changed) return id;
      std::u16string sql = u"UPDATE individual SET individual_status = ";
      sql += RefOrNull(after.status);
      auto set = [&sql](std::u16string_view column, const std::u16string& value) {
        sql += u", ";
        sql += column;
        sql += u" = ";
        sql += TextOrNull(value);
      };
      set(u"title", after.title);
      set(u"forenames", after.forenames);
      set(u"initials", derived_after.initials);
      set(u"surname", after.surname);
      set(u"honours", after.honours);
      set(u"known_as", after.known_as);
      set(u"salutation", after.salutation);
      set(u"label_name", after.label_name);
      set(u"date_of_birth", after.date_of_birth.empty() ? std::u16string() : StoredDate(date_of_birth));
      set(u"gender", after.gender);
      set(u"previous_surname", after.previous_surname);
      set(u"comments", after.comments);
      sql += u" WHERE individual_ref = ";
      sql += Decimal(id);
      frame::ExecuteSql(sql, std::u16string());
      FieldChanges logged = changes;
      if (after.label_name != before.label_name && !before.label_name.empty()) {
        // The member's account name and the person's contact display names were made from the label
        // name (AddIndividual, AddContact): those that still are it follow it.
        auto follow = [&](std::u16string_view table, std::u16string_view column, std::string_view label) {
          std::u16string where = u" WHERE individual_ref = ";
          where += Decimal(id);
          where += u" AND ";
          where += column;
          where += u" = ";
          where += TextOrNull(before.label_name);
          std::u16string count = u"SELECT COUNT(*) AS n FROM ";
          count += table;
          if (QueryRows(count + where)[0].Number(u"n") == 0) return;
          std::u16string update = u"UPDATE ";
          update += table;
          update += u" SET ";
          update += column;
          update += u" = ";
          update += TextOrNull(after.label_name);
          frame::ExecuteSql(update + where, std::u16string());
          logged.Add(label, before.label_name, after.label_name);
        };
        follow(u"member", u"account_name", "Account name");
        follow(u"contact", u"display_name", "Contact display name");
      }
      RecordChange(ChangeAuthor(page), u"INDIVIDUAL", id, "details changed", logged.Before(), logged.After());
      return id;
    });
  } catch (const StaleForm&) {
    const Person now = StoredPerson(id);
    ShowForm(page, id, typed, FullName(now), Changes(now, now).Version(), {{"", std::string(kStaleMessage)}});
    page.response().status = 409;
    return;
  }
  page.Redirect("/members/view?id=" + std::to_string(id) + (changed ? "&saved=details" : "&saved=unchanged"));
}

}  // namespace

void AddPersonEditPages(Routes& routes) {
  routes.Get("/members/edit", EditPerson);
  routes.Post("/members/edit", SavePerson);
}

}  // namespace tarnbeck::site
