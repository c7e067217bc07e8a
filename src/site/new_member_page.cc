// A new member: the personal details, address, telephone and e-mail in one form; the mandatory
// fields checked, then the duplicate searches (same surname and the same postcode or e-mail address),
// then AddIndividual, AmmendLocation and the telephone and e-mail inserts.
#include <string>
#include <vector>

#include "data/iso_timestamp.h"
#include "frame/general_sql.h"
#include "frame/general_text.h"
#include "site/address_form.h"
#include "site/duplicate_search.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

std::u16string Decimal(int32_t number) { return FromUtf8(std::to_string(number)); }

struct PersonValues {
  std::u16string title, forenames, surname, honours, gender, date_of_birth, email, std_code, number;
  int32_t status = 0;
  int32_t email_type = 0;
  int32_t telephone_type = 0;
};

PersonValues PostedPerson(const PageRequest& page) {
  return PersonValues{
      page.Text("Title"),  page.Text("Forenames"), page.Text("Surname"),         page.Text("Honours"),
      page.Text("Gender"), page.Text("DOB"),       page.Text("Email"),           page.Text("STD"),
      page.Text("Number"), page.Number("Status"),  page.Number("EmailType", 21), page.Number("TeleType", 11)};
}

std::string Input(std::string_view name, std::u16string_view label, const std::u16string& value, bool mandatory,
                  std::string_view size = "40") {
  return "<tr><td class=\"Text\">" + std::string(mandatory ? "*" : "&nbsp;") + "</td><td class=\"Text\"><label for=\"" +
         std::string(name) + "\">" + Escape(label) +
         "</label></td><td class=\"Text\"><input class=\"AnswerText\" "
         "type=\"text\" id=\"" +
         std::string(name) + "\" name=\"" + std::string(name) + "\" size=" + std::string(size) + " value=\"" +
         Escape(value) + "\"></td></tr>\r\n";
}

std::string Select(std::string_view name, std::u16string_view label, const std::string& options) {
  return "<tr><td class=\"Text\">&nbsp;</td><td class=\"Text\"><label for=\"" + std::string(name) + "\">" +
         Escape(label) + "</label></td><td class=\"Text\"><select class=\"AnswerText\" id=\"" + std::string(name) +
         "\" name=\"" + std::string(name) + "\">" + options + "</select></td></tr>\r\n";
}

std::string PersonRows(const PersonValues& person) {
  std::string genders;
  for (const auto& [value, text] : {std::pair<const char16_t*, std::u16string>{u"", u""},
                                    {u"M", Label(u"GenderMale", u"Male")},
                                    {u"F", Label(u"GenderFemale", u"Female")}}) {
    genders += "<option value=\"" + Escape(std::u16string_view(value)) + "\"" +
               (person.gender == value ? " selected" : "") + ">" + Escape(text) + "</option>";
  }
  std::string out;
  out += Input("Title", Label(u"Title", u"Title:"), person.title, false, "10");
  out += Input("Forenames", Label(u"Forename", u"Forename(s):"), person.forenames, true);
  out += Input("Surname", Label(u"Surname", u"Surname:"), person.surname, true);
  out += Input("Honours", Label(u"Honours", u"Honours:"), person.honours, false, "10");
  out += Select("Gender", Label(u"Gender", u"Gender:"), genders);
  out += Input("DOB", Label(u"DOB", u"Date Of Birth:") + u" (dd/mm/yyyy)", person.date_of_birth, false, "12");
  out += Select("Status", u"Status:", LookupOptions(u"INDS", person.status, true));
  out += Input("Email", Label(u"Email", u"Email:"), person.email, false);
  out += Select("EmailType", Label(u"EmailType", u"Email Type"), LookupOptions(u"EMLT", person.email_type, false));
  out += Input("STD", u"Dialling code:", person.std_code, false, "8");
  out += Input("Number", u"Telephone:", person.number, false, "20");
  out += Select("TeleType", Label(u"TelephoneType", u"Telephone Type"),
                LookupOptions(u"TELT", person.telephone_type, false));
  return out;
}

void ShowForm(PageRequest& page, const PersonValues& person, const AddressValues& address,
              const std::vector<std::u16string>& messages, const std::string& duplicates) {
  std::string body = MessageList(messages) + duplicates;
  body += "<form method=\"post\" action=\"/members/new\" id=\"NewMember\" name=\"NewMember\">\r\n" +
          TokenField(page.session().token) + "\r\n<h2>Personal details</h2>\r\n<table>\r\n" + PersonRows(person) +
          "</table>\r\n<h2>Address</h2>\r\n<table>\r\n" + AddressRows(page.address(), address, u"INDIVIDUAL", 0, 0) +
          "</table>\r\n";
  if (!duplicates.empty()) {
    body += "<input type=\"hidden\" name=\"confirm\" value=\"1\">\r\n";
    body += "<p><button type=\"submit\" id=\"save\">Save as a new member anyway</button></p>\r\n</form>\r\n";
  } else {
    body += "<p><button type=\"submit\" id=\"save\">Save the new member</button></p>\r\n</form>\r\n";
  }
  body += "<script src=\"../common/paf.js\"></script>\r\n";
  page.Html("New member", body);
}

// The members the two duplicate searches of a join find: the same surname at the same postcode, and
// the same surname with the same e-mail address.
std::vector<FoundMember> Duplicates(const PersonValues& person, const AddressValues& address) {
  std::vector<FoundMember> out;
  auto add = [&](const DuplicateResult& found) {
    for (const FoundMember& member : found.members) {
      bool seen = false;
      for (const FoundMember& known : out) seen = seen || known.member_ref == member.member_ref;
      if (!seen) out.push_back(member);
    }
  };
  add(FindMembers({{u"individual.surname", person.surname}, {u"location.postcode", address.postcode}}));
  if (!person.email.empty()) {
    add(FindMembers({{u"individual.surname", person.surname}, {u"email.email_address", person.email}}));
  }
  return out;
}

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

void NewMember(PageRequest& page) {
  AddressValues address;
  address.type = 1;
  address.main = u"Y";
  address.country_ref = 44;
  ShowForm(page, PersonValues{.email_type = 21, .telephone_type = 11}, address, {}, {});
}

void SaveNewMember(PageRequest& page) {
  PersonValues person = PostedPerson(page);
  AddressValues address = PostedAddress(page);
  address.main = u"Y";  // a new member's first address is the main one
  std::vector<std::u16string> messages;
  if (person.forenames.empty()) messages.push_back(Label(u"Forename", u"Forename(s):") + u" is a mandatory field.");
  if (person.surname.empty()) messages.push_back(Label(u"Surname", u"Surname:") + u" is a mandatory field.");
  Date date{};
  if (!person.date_of_birth.empty() && !ParseDate(person.date_of_birth, date)) {
    messages.push_back(u"The date of birth is not a date (dd/mm/yyyy).");
  }
  if (!person.email.empty() && !frame::IsValidEmail(person.email)) {
    messages.push_back(u"The e-mail address is not a valid one.");
  }
  std::vector<std::u16string> address_messages;
  int32_t link_ref = 0;
  if (SaveAddress(page.address(), u"INDIVIDUAL", 0, link_ref, address, true, address_messages) == -1) {
    messages.insert(messages.end(), address_messages.begin(), address_messages.end());
  }
  if (!messages.empty()) {
    ShowForm(page, person, address, messages, {});
    page.response().status = 422;
    return;
  }
  if (page.Param("confirm") != "1") {
    std::vector<FoundMember> duplicates = Duplicates(person, address);
    if (!duplicates.empty()) {
      ShowForm(page, person, address, {}, DuplicateList(duplicates));
      return;
    }
  }
  // The embedded engine keeps dates as ISO texts.
  std::u16string date_of_birth =
      person.date_of_birth.empty() ? std::u16string() : FromUtf8(data::FormatIsoTimestamp(date));
  std::vector<Variant> args{Variant(person.title),     Variant(person.forenames), Variant(person.surname),
                            Variant(person.gender),    Variant(date_of_birth),    Variant(person.honours),
                            Variant(person.status),    Variant(std::u16string()), Variant(std::u16string()),
                            Variant(std::u16string()), Variant(std::u16string()), Variant(int32_t{0}),
                            Variant(std::u16string()), Variant(std::u16string()), Variant(std::u16string())};
  const int32_t individual = ToInt32(Call(page.address(), u"AddIndividual", args));
  if (individual <= 0) {
    throw std::runtime_error("AddIndividual stored no row: " + ToUtf8(ToText(GetProperty(page.address(), u"LastSql"))));
  }
  link_ref = 0;
  if (SaveAddress(page.address(), u"INDIVIDUAL", individual, link_ref, address, false, messages) <= 0) {
    throw std::runtime_error("AmmendLocation stored no address for the new member " + std::to_string(individual));
  }
  if (!person.number.empty()) {
    std::u16string stored = ToText(Call(
        page.address(), u"InsertTelephoneNumber",
        {Variant(person.telephone_type), Variant(individual), Variant(int32_t{0}), Variant(person.std_code),
         Variant(person.number), Variant(std::u16string()), Variant(std::u16string(u"Y")), Variant(std::u16string()),
         Variant(std::u16string()), Variant(std::u16string()), Variant(std::u16string()), Variant(int32_t{0})}));
    if (stored == u"False") {
      throw std::runtime_error("the telephone number of the new member " + std::to_string(individual) +
                               " was not stored");
    }
  }
  if (!person.email.empty()) {
    frame::ExecuteSql(u"INSERT INTO email (individual_ref, type, email_address, main_email) VALUES (" +
                          Decimal(individual) + u", " + Decimal(person.email_type) + u", " + Quoted(person.email) +
                          u", 'Y')",
                      std::u16string());
  }
  page.Redirect("/members/view?id=" + std::to_string(individual) + "&saved=member");
}

}  // namespace

void AddNewMemberPages(Routes& routes) {
  routes.Get("/members/new", NewMember);
  routes.Post("/members/new", SaveNewMember);
}

}  // namespace tarnbeck::site
