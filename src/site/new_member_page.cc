// A new member: the personal details, address, telephone and e-mail in one form; the mandatory
// fields checked, then the duplicate searches (same surname and the same postcode or e-mail address),
// then AddIndividual, AmmendLocation and the telephone and e-mail inserts, as one transaction with
// the form's one-time submission id.
#include <string>
#include <vector>

#include "data/iso_timestamp.h"
#include "frame/general_sql.h"
#include "frame/general_text.h"
#include "platform/decimal.h"
#include "site/address_form.h"
#include "site/duplicate_search.h"
#include "site/field_changes.h"
#include "site/form_checks.h"
#include "site/form_dates.h"
#include "site/form_errors.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "site/staff_accounts.h"
#include "site/submission.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// The form's personal details in the state they were posted, so that a refused form can be shown
// again with what was typed. The date of birth therefore stays a text here and is parsed
// separately when saving. PostedPerson fills the ten texts by position, so their order here and
// there must change together.
struct PersonValues {
  std::u16string title, forenames, surname, honours, gender, date_of_birth, email, std_code, number, extension;
  int32_t status = 0;
  int32_t email_type = 0;
  int32_t telephone_type = 0;
};

PersonValues PostedPerson(const PageRequest& page) {
  PersonValues person{page.Text("Title"),     page.Text("Forename"),    page.Text("Surname"), page.Text("Honours"),
                      page.Text("Gender"),    page.Text("DOB"),         page.Text("Email"),   page.Text("TelephoneStd"),
                      page.Text("Telephone"), page.Text("TelephoneExt")};
  // The three numbers are set by name after the texts. The 21 and 11 given here are the types
  // NewMember preselects on an empty form; keep the two places in step.
  person.status = page.Number("Status");
  person.email_type = page.Number("EmailType", 21);
  person.telephone_type = page.Number("TelephoneType", 11);
  return person;
}

// One table row with a drop-down. The name serves as element id, label target and posted field
// name at once. Only the label is escaped: the name and the options go in as they are, so callers
// pass a fixed name and finished option HTML.
std::string Select(std::string_view name, std::u16string_view label, const std::string& options) {
  return "<tr><td class=\"Text\">&nbsp;</td><td class=\"Text\"><label for=\"" + std::string(name) + "\">" +
         Escape(label) + "</label></td><td class=\"Text\"><select class=\"AnswerText\" id=\"" + std::string(name) +
         "\" name=\"" + std::string(name) + "\">" + options + "</select></td></tr>\r\n";
}

// The library's personal-details rows of a new-member form (title, forenames, surname, honours, date
// of birth, gender, e-mail and telephone with their types; forenames mandatory, surname always),
// then the member's status.
std::string PersonRows(const std::shared_ptr<Object>& address, const PersonValues& person) {
  // The flags are separate bits joined into one int16 (together 350). The mandatory bit 4 is also
  // one of the detail bits.
  constexpr int16_t kDetails = 2 | 4 | 8 | 16 | 64 | 256;
  constexpr int16_t kMandatory = 4;
  // This bit is not joined into kDetails: it travels in its own argument near the end of the list.
  constexpr int16_t kHonours = 2048;
  std::u16string email_types = LookupList(u"EMLT");
  std::u16string telephone_types = LookupList(u"TELT");
  // BuildUser is called by name with 33 values matched by position, so the compiler cannot notice
  // a wrong order. Adding or dropping one in the middle shifts each value after it. Date of birth
  // comes before gender here; AddIndividual takes them the other way round.
  std::vector<Variant> args{Variant(kDetails),
                            Variant(kMandatory),
                            Variant(false),
                            Variant(std::u16string()),
                            Variant(person.title),
                            Variant(person.forenames),
                            Variant(person.surname),
                            Variant(person.date_of_birth),
                            Variant(person.gender),
                            Variant(person.email),
                            Variant(person.std_code),
                            Variant(person.number),
                            Variant(person.extension),
                            Variant(std::u16string()),
                            Variant(std::u16string()),
                            Variant(std::u16string()),
                            Variant(int16_t{0}),
                            Variant(true),
                            Variant(person.email_type),
                            Variant(email_types),
                            Variant(person.telephone_type),
                            Variant(telephone_types),
                            Variant(int32_t{0}),
                            Variant(std::u16string()),
                            Variant(std::u16string()),
                            Variant(false),
                            Variant(std::u16string()),
                            Variant(std::u16string()),
                            Variant(person.honours),
                            Variant(int16_t{0}),
                            Variant(kHonours),
                            Variant(int16_t{0}),
                            Variant(int16_t{0})};
  std::string out = ToUtf8(ToText(Call(address, u"BuildUser", args)));
  out += Select("Status", u"Status:", LookupOptions(u"INDS", person.status, true));
  return out;
}

// Serves three cases: the empty form (no messages, no duplicates), a refused form (messages only)
// and a likely duplicate (the list only). The person's values go back into the fields each time,
// so nothing has to be typed again.
void ShowForm(PageRequest& page, const PersonValues& person, const AddressValues& address,
              const std::vector<std::u16string>& messages, const std::string& duplicates) {
  // The scope object lives until the function returns, so the rows built as arguments of the next
  // call are built while the field errors are in force. It has to be declared before that call.
  const forms::FieldErrorScope marked(BuilderErrors(FieldErrorsOf(messages, SiteFormFields())));
  ShowNewRecordForm(page, "New member", "/members/new", "NewMember", "Personal details",
                    PersonRows(page.address(), person), AddressRows(page.address(), address, u"INDIVIDUAL", 0, 0),
                    "member", messages, duplicates);
}

// The members the two duplicate searches of a join find: the same surname at the same postcode, and
// the same surname with the same e-mail address.
std::vector<FoundMember> Duplicates(const PersonValues& person, const AddressValues& address) {
  std::vector<FoundMember> out;
  // Merges one search into the result, keeping the order of finding and dropping a member already
  // there by member_ref. If the first search finds 5 and 8 and the second 8 and 9, the list is 5,
  // 8, 9.
  auto add = [&](const DuplicateResult& found) {
    for (const FoundMember& member : found.members) {
      bool seen = false;
      for (const FoundMember& known : out) seen = seen || known.member_ref == member.member_ref;
      if (!seen) out.push_back(member);
    }
  };
  add(FindMembers({{u"individual.surname", person.surname}, {u"location.postcode", address.postcode}}));
  // Without an e-mail address there is nothing for the second search to match on, so only the
  // postcode search runs.
  if (!person.email.empty()) {
    add(FindMembers({{u"individual.surname", person.surname}, {u"email.email_address", person.email}}));
  }
  return out;
}

// Builds the box even for an empty list, so the caller checks for that first. The link carries
// individual_ref, the reference the view page is opened with after saving too, and not the
// member_ref used for merging.
std::string DuplicateList(const std::vector<FoundMember>& members) {
  std::string out =
      "<div id=\"duplicates\"><p>These members may be the same person. Open one of them, or save the new member "
      "anyway.</p>\r\n<ul>\r\n";
  for (const FoundMember& member : members) {
    out += "<li><a href=\"/members/view?id=" + std::to_string(member.individual_ref) + "\">" + Escape(member.name) +
           "</a></li>\r\n";
  }
  return out + "</ul></div>\r\n";
}

// The new member as the change log records it: the name, then each detail given.
std::string NewRecordText(const PersonValues& person, const AddressValues& address) {
  FieldChanges fields;
  std::u16string name;
  // The space is added only once something stands before it, so an empty part leaves no gap:
  // "Mrs", "Ann", "Lee" and no honours give "Mrs Ann Lee".
  for (const std::u16string* part : {&person.title, &person.forenames, &person.surname, &person.honours}) {
    if (!part->empty()) name += (name.empty() ? u"" : u" ") + *part;
  }
  // The same joining with commas: if only add1, town and postcode are given, the text has two
  // commas and no blank parts.
  std::u16string where;
  for (const std::u16string* part :
       {&address.add1, &address.add2, &address.add3, &address.town, &address.county, &address.postcode}) {
    if (!part->empty()) where += (where.empty() ? u"" : u", ") + *part;
  }
  // With a code but no number this would be the code and a trailing space, which is why the
  // Telephone entry below tests the number again and records an empty text instead. The extension
  // is not part of the entry.
  std::u16string telephone = person.std_code.empty() ? person.number : person.std_code + u" " + person.number;
  fields.Add("Name", u"", name);
  fields.Add("Date of birth", u"", person.date_of_birth);
  fields.Add("Gender", u"", person.gender);
  fields.Add("Address", u"", where);
  fields.Add("Telephone", u"", person.number.empty() ? u"" : telephone);
  fields.Add("E-mail", u"", person.email);
  // Each old value above is empty because the record is new, so only the "after" side is wanted;
  // SaveNewMember passes an empty text as the "before" side.
  return fields.After();
}

// Shows the form with its starting choices. The address type and country are fixed references
// here, whereas the new organisation page finds its own by lookup code.
void NewMember(PageRequest& page) {
  AddressValues address;
  address.type = 1;
  address.main = u"Y";
  address.country_ref = 44;
  ShowForm(page, PersonValues{.email_type = 21, .telephone_type = 11}, address, {}, {});
}

// Works in a fixed order: read, check, look for an earlier post of the same form, look for
// duplicates, store. Each early return comes before SaveOnce, so a form that is shown again has
// stored nothing.
void SaveNewMember(PageRequest& page) {
  PersonValues person = PostedPerson(page);
  AddressValues address = PostedAddress(page);
  address.main = std::u16string(1, u'Y');  // a new member's first address is the main one
  std::vector<std::u16string> messages;
  // The checks collect their messages instead of stopping at the first, so that the user sees
  // everything to be corrected in one go.
  if (person.forenames.empty()) {
    messages.push_back(GeneralText(u"Forename", u"Forename(s):") + u" is a mandatory field.");
  }
  if (person.surname.empty()) messages.push_back(GeneralText(u"Surname", u"Surname:") + u" is a mandatory field.");
  // Filled only when a date of birth was given. The saving step below reads it under the same
  // condition, and by then a text that failed to parse has already sent the form back.
  Date date{};
  if (!person.date_of_birth.empty() && !ParseFormDate(person.date_of_birth, date)) {
    messages.push_back(u"The date of birth is not a date (dd-mmm-yyyy).");
  }
  if (!person.email.empty() && !frame::IsValidEmail(person.email)) {
    messages.push_back(u"The e-mail address is not a valid one.");
  }
  for (std::u16string& message :
       TelephoneMessages(u"telephone number", person.std_code, person.number, person.extension)) {
    messages.push_back(std::move(message));
  }
  std::vector<std::u16string> address_messages;
  int32_t link_ref = 0;
  // A trial run before any member exists: the owner is 0 and the flag is true, and -1 means the
  // address was refused with its reasons in address_messages. The real call inside SaveOnce passes
  // the new reference and false.
  if (SaveAddress(page.address(), u"INDIVIDUAL", 0, link_ref, address, true, address_messages) == -1) {
    messages.insert(messages.end(), address_messages.begin(), address_messages.end());
  }
  // The refused form goes out with status 422, so the answer is not taken for a success. The
  // duplicate searches are not reached with faulty values.
  if (!messages.empty()) {
    ShowForm(page, person, address, messages, {});
    page.response().status = 422;
    return;
  }
  // The same form sent again (a second click): where the first post's record is, before the
  // duplicate check would list that record as a likely duplicate of itself.
  const std::string submission = PostedSubmission(page);
  // A positive result is the reference of the record the first post stored. The kind "member" must
  // be the same text as in SaveOnce below, since the two calls share the submission id.
  if (const int32_t spent = SpentSubmission(submission, u"member"); spent > 0) {
    page.Redirect("/members/view?id=" + std::to_string(spent) + "&saved=member");
    return;
  }
  // The searches run unless the form was posted with confirm=1, the user's choice to save anyway.
  // A hit is a question and not an error, so the form is shown without messages and without the
  // 422 status.
  if (page.Param("confirm") != "1") {
    std::vector<FoundMember> duplicates = Duplicates(person, address);
    if (!duplicates.empty()) {
      ShowForm(page, person, address, {}, DuplicateList(duplicates));
      return;
    }
  }
  // The person, the address, the telephone and the e-mail are one transaction with the submission
  // id: all of them or nothing, and one member however often the form is sent.
  const int32_t individual = SaveOnce(submission, u"member", [&] {
    // The embedded engine keeps dates as ISO texts.
    std::u16string date_of_birth =
        person.date_of_birth.empty() ? std::u16string() : FromUtf8(data::FormatIsoTimestamp(date));
    // Fifteen values matched by position, with gender before date of birth and honours after them.
    // The date goes in as the ISO text made above, not as typed, and stays empty when none was
    // given.
    std::vector<Variant> args{Variant(person.title),     Variant(person.forenames), Variant(person.surname),
                              Variant(person.gender),    Variant(date_of_birth),    Variant(person.honours),
                              Variant(person.status),    Variant(std::u16string()), Variant(std::u16string()),
                              Variant(std::u16string()), Variant(std::u16string()), Variant(int32_t{0}),
                              Variant(std::u16string()), Variant(std::u16string()), Variant(std::u16string())};
    const int32_t individual = ToInt32(Call(page.address(), u"AddIndividual", args));
    // A reference of 0 or less means there is no row to attach the rest to. The exception leaves
    // the SaveOnce block, so neither a partial member nor a spent submission id remains.
    if (individual <= 0) {
      throw std::runtime_error("AddIndividual stored no row: " +
                               ToUtf8(ToText(GetProperty(page.address(), u"LastSql"))));
    }
    int32_t link_ref = 0;
    // Stricter than the trial run, which looked for -1 alone: here 0 is a failure as well, because
    // a member must not be stored without an address.
    if (SaveAddress(page.address(), u"INDIVIDUAL", individual, link_ref, address, false, messages) <= 0) {
      throw std::runtime_error("AmmendLocation stored no address for the new member " + std::to_string(individual));
    }
    // No number means no telephone row, even if a code or extension was typed. In the argument
    // list the individual comes second and the organisation third, which is 0 for a member.
    if (!person.number.empty()) {
      std::u16string stored = ToText(Call(
          page.address(), u"InsertTelephoneNumber",
          {Variant(person.telephone_type), Variant(individual), Variant(int32_t{0}), Variant(person.std_code),
           Variant(person.number), Variant(person.extension), Variant(std::u16string(u"Y")), Variant(std::u16string()),
           Variant(std::u16string()), Variant(std::u16string()), Variant(std::u16string()), Variant(int32_t{0})}));
      // The call reports failure as the text "False" and not by an exception, so it has to be
      // turned into one here to undo the member and address already written.
      if (stored == u"False") {
        throw std::runtime_error("the telephone number of the new member " + std::to_string(individual) +
                                 " was not stored");
      }
    }
    if (!person.email.empty()) {
      // The three values fill the question marks in order: owner, type, address. The address is
      // marked as the main one because it is the member's first.
      frame::ExecuteSql(
          SqlWithValues(u"INSERT INTO email (individual_ref, type, email_address, main_email) VALUES (?, ?, ?, 'Y')",
                        {individual, person.email_type, person.email}),
          std::u16string());
    }
    // Written inside the same transaction, so the log has an entry exactly when the member was
    // stored.
    RecordChange(ChangeAuthor(page), u"INDIVIDUAL", individual, "member added", "", NewRecordText(person, address));
    return individual;
  });
  page.Redirect("/members/view?id=" + std::to_string(individual) + "&saved=member");
}

}  // namespace

// Both handlers share one path, which is also the one ShowForm gives to ShowNewRecordForm; change
// all three together.
void AddNewMemberPages(Routes& routes) {
  routes.Get("/members/new", NewMember);
  routes.Post("/members/new", SaveNewMember);
}

}  // namespace tarnbeck::site
