// The new-organisation form: what one post stores, the check for an organisation of the same name
// before it, the messages for missing fields; and a contact's address reached from its organisation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/site_fixture.h"

namespace tarnbeck::site {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Posts the form over HTTP and then reads the tables through db_, so a test checks the answer and
// the stored rows together. Form builds a complete, valid post; a test bends it by adding or
// erasing a field before handing it to the fixture's Post. Expected values rest on the demo rows,
// such as organisations 1 and 3 and contacts 4 and 5, so a change to that data changes them here
// too. Where a post is refused, counts taken before and after show that no row was left behind.
class NewOrganisationTest : public SiteTest {
 protected:
  // Submission is asked again on every call, so two posts in one test do not share a Params
  // object. Params is a multimap: emplace adds a second value beside an existing one, so a field
  // has to be erased before it can be missing or replaced.
  httplib::Params Form(const std::string& name, const std::string& email) {
    // TradingAs and FaxExt are empty on purpose: the storing test expects the first to take the
    // company name and the second to become NULL.
    return {{"_submission", Submission("/organisations/new")},
            {"CompanyName", name},      {"TradingAs", ""},          {"Email", email},
            {"EmailType", "22"},        {"TelephoneStd", "01632"},  {"Telephone", "960500"},
            {"TelephoneExt", "12"},     {"TelephoneType", "15"},    {"FaxStd", "01632"},
            {"Fax", "960501"},          {"FaxExt", ""},             {"FaxType", "14"},
            {"OrgType", "34"},          {"OrgStatus", "36"},        {"parentref", "0"},
            {"Add1", "3 Tannery Yard"}, {"Town", "Fellgate"},       {"County", "Fellshire"},
            {"Postcode", "ZZ6 2TY"},    {"Cref", "44"},             {"LocType", "2"}};
  }
};

TEST_F(NewOrganisationTest, TheFormHoldsTheLibraryRowsInsideItsForm) {
  auto page = Get("/members/search");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<a href=\"/organisations/new\" id=\"new-organisation\">New organisation</a>"),
            std::string::npos);
  page = Get("/organisations/new");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  // The opening mark stops short of the tag's closing bracket, so further attributes on the form
  // do not disturb the cut. A field placed outside the form would not be posted and fails the
  // search below.
  const std::string form = Between(page->body, "<form method=\"post\" action=\"/organisations/new\"", "</form>");
  // The closing quote belongs to the searched text: without it TelephoneStd would satisfy the
  // search for Telephone.
  for (const char* field : {"name=\"_token\"", "name=\"CompanyName\"", "name=\"Email\"", "name=\"EmailType\"",
                            "name=\"TelephoneStd\"", "name=\"Telephone\"", "name=\"FaxType\"", "name=\"OrgType\"",
                            "name=\"OrgStatus\"", "name=\"TradingAs\"", "name=\"Add1\"", "name=\"Postcode\"",
                            "name=\"EntityType\" value=\"ORGANISATION\""}) {
    EXPECT_NE(form.find(field), std::string::npos) << field;
  }
}

TEST_F(NewOrganisationTest, OnePostStoresTheOrganisationAddressNumbersAndEmail) {
  auto result = Post("/organisations/new", Form("Tannery Yard Architects", "office@tannery.example.org"));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 303) << result->body;
  const std::string location = result->get_header_value("Location");
  // The reference comes out of the redirect, and the whole address is then rebuilt from it, so
  // extra or reordered parameters fail the comparison.
  const std::string id = Between(location, "id=", "&");
  EXPECT_EQ(location, "/organisations/view?id=" + id + "&saved=organisation");
  EXPECT_EQ(id, std::to_string(db_.Count("SELECT max(organisation_ref) FROM organisation")));
  // One posted name fills three columns: the empty TradingAs falls back to CompanyName, and
  // label_name gets the same text.
  EXPECT_EQ(db_.Rows("SELECT company_name, trading_as, label_name, type, status FROM organisation WHERE "
                     "organisation_ref = " +
                     id),
            (Rows{{"Tannery Yard Architects", "Tannery Yard Architects", "Tannery Yard Architects", "34", "36"}}));
  // The post has no account field; the membership row is made along with the organisation and
  // takes its name.
  EXPECT_EQ(db_.Rows("SELECT account_name FROM member WHERE organisation_ref = " + id),
            (Rows{{"Tannery Yard Architects"}}));
  // Cref 44 reads back as United Kingdom through the location, and LocType 2 as the link's type.
  // The address is marked main although the form sent no such mark.
  EXPECT_EQ(db_.Rows("SELECT l.address1, l.town, l.postcode, l.country, k.main_location, k.type FROM "
                     "organisation_loc k JOIN location l ON l.location_ref = k.location_ref WHERE k.organisation_ref = " +
                     id),
            (Rows{{"3 Tannery Yard", "Fellgate", "ZZ6 2TY", "United Kingdom", "Y", "2"}}));
  // Ordering by telephone_ref puts the telephone before the fax, as they were stored. Both carry
  // Y, so the main mark is not limited to one number per organisation. Rows writes a NULL as the
  // text NULL.
  EXPECT_EQ(db_.Rows("SELECT type, std_code, number, extension, main_number FROM telephone WHERE organisation_ref = " +
                     id + " ORDER BY telephone_ref"),
            (Rows{{"15", "01632", "960500", "12", "Y"}, {"14", "01632", "960501", "NULL", "Y"}}));
  EXPECT_EQ(db_.Rows("SELECT type, email_address, main_email FROM email WHERE organisation_ref = " + id),
            (Rows{{"22", "office@tannery.example.org", "Y"}}));
  auto page = Get(location);
  ASSERT_TRUE(page);
  EXPECT_EQ(Between(page->body, "<h1>", "</h1>"), "Tannery Yard Architects");
  EXPECT_NE(page->body.find("<p class=\"note\" id=\"notice\">The new organisation was saved.</p>"),
            std::string::npos);
}

TEST_F(NewOrganisationTest, AnOrganisationOfTheSameNameIsShownBeforeSaving) {
  // Taken before the first post, this count serves twice: it must be unchanged after the warning
  // and one higher after the confirmed save.
  const long long before = db_.Count("SELECT count(*) FROM organisation");
  // Organisation 1's name, in another case and with spaces around it.
  auto result = Post("/organisations/new", Form("  brackenridge surveys ltd ", ""));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(Between(result->body, "<div id=\"duplicates\">", "</div>"),
            "<p>These organisations have the same name. Open one of them, or save the new organisation "
            "anyway.</p>\r\n<ul>\r\n<li><a href=\"/organisations/view?id=1\">Brackenridge Surveys Ltd</a></li>\r\n"
            "</ul>");
  // The hidden field is how the warning page lets the user go on: sent back with the form, it
  // skips the check for the same name.
  EXPECT_NE(result->body.find("<input type=\"hidden\" name=\"confirm\" value=\"1\">"), std::string::npos);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM organisation"), before);

  httplib::Params confirmed = Form("Brackenridge Surveys Ltd", "");
  confirmed.emplace("confirm", "1");
  result = Post("/organisations/new", confirmed);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 303);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM organisation"), before + 1);
  // Uses the count as a reference, which fits while references run from 1 without gaps: with 3
  // organisations the new one is 4. An empty Email leaves no row in the email table.
  EXPECT_EQ(db_.Count("SELECT count(*) FROM email WHERE organisation_ref = " + std::to_string(before + 1)), 0);
}

TEST_F(NewOrganisationTest, MissingAndBadFieldsAreReportedAndNothingIsStored) {
  // Adds up four tables, so a row left in one of them by a half-finished save raises the sum.
  auto stored = [&] {
    return db_.Count("SELECT count(*) FROM organisation") + db_.Count("SELECT count(*) FROM location") +
           db_.Count("SELECT count(*) FROM telephone") + db_.Count("SELECT count(*) FROM member");
  };
  const long long before = stored();
  // A name of three spaces must count as empty, while the e-mail address is present but malformed,
  // which gives a different message.
  httplib::Params form = Form("   ", "not-an-address");
  // Town is left out of the post altogether, and is reported just as an empty mandatory field is.
  form.erase("Town");
  auto result = Post("/organisations/new", form);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422);
  EXPECT_EQ(Between(result->body, "<h2>There is a problem</h2>\r\n<ul>\r\n", "</ul>"),
            "<li><a href=\"#CompanyName\">Organisation name is a mandatory field.</a></li>\r\n"
            "<li><a href=\"#Email\">The e-mail address is not a valid one.</a></li>\r\n"
            "<li><a href=\"#Town\">Town is a mandatory field.</a></li>\r\n");
  // The posted values are kept in the form.
  EXPECT_NE(result->body.find("value=\"not-an-address\""), std::string::npos);
  EXPECT_EQ(stored(), before);
  // Without the session's token nothing is stored either.
  result = Post("/organisations/new", Form("Tokenless Ltd", ""), false);
  ASSERT_TRUE(result);
  // The last argument of Post, false, leaves the token out. The form is otherwise acceptable, so
  // the refusal comes from the missing token.
  EXPECT_EQ(result->status, 403);
  EXPECT_EQ(stored(), before);
}

TEST_F(NewOrganisationTest, AContactsAddressIsEditedFromItsOrganisation) {
  auto page = Get("/organisations/view?id=3");
  ASSERT_TRUE(page);
  const std::string contacts = Between(page->body, "<table class=\"list\" id=\"contacts\">\r\n", "</table>");
  // Contact 5 has a current address (link 3); contact 4 none.
  EXPECT_NE(contacts.find("<a href=\"/address/edit?entity=CONTACT&amp;sys=5&amp;link=3\">Edit the address</a>"),
            std::string::npos)
      << contacts;
  EXPECT_NE(contacts.find("<a href=\"/address/edit?entity=CONTACT&amp;sys=4&amp;link=0\">Add an address</a>"),
            std::string::npos)
      << contacts;
  // The page writes the ampersands as entities inside its links; the request uses them plain.
  auto form = Get("/address/edit?entity=CONTACT&sys=5&link=3");
  ASSERT_TRUE(form);
  ASSERT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("<a href=\"/organisations/view?id=3\">Mr O Bracklow</a>"), std::string::npos);

  // LocRef 0 asks for a new address instead of amending a link. The post names the contact but not
  // the organisation, so the redirect to organisation 3 has to be worked out from contact 4.
  auto result = Post("/address/save", {{"EntityType", "CONTACT"},
                                       {"SysRef", "4"},
                                       {"LocRef", "0"},
                                       {"Add1", "9 Mill Lane"},
                                       {"Town", "Hollin Vale"},
                                       {"Postcode", "ZZ7 1ML"},
                                       {"Cref", "44"},
                                       {"LocType", "2"},
                                       {"main_loc", "Y"}});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 303) << result->body;
  EXPECT_EQ(result->get_header_value("Location"), "/organisations/view?id=3&saved=address");
  EXPECT_EQ(db_.Rows("SELECT l.address1, l.town, l.postcode, k.main_location FROM contact_loc k JOIN location l ON "
                     "l.location_ref = k.location_ref WHERE k.contact_ref = 4"),
            (Rows{{"9 Mill Lane", "Hollin Vale", "ZZ7 1ML", "Y"}}));
  page = Get("/organisations/view?id=3");
  ASSERT_TRUE(page);
  // The highest cont_loc_ref is that of the link just saved. The page must now offer it for
  // editing, where it offered link 0 for adding before.
  const std::string link = std::to_string(db_.Count("SELECT max(cont_loc_ref) FROM contact_loc"));
  EXPECT_NE(page->body.find("<a href=\"/address/edit?entity=CONTACT&amp;sys=4&amp;link=" + link +
                            "\">Edit the address</a>"),
            std::string::npos);
}

}  // namespace
}  // namespace tarnbeck::site
