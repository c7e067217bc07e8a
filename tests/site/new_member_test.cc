// The new-member form: what one post stores, the duplicate check before it, and the messages for
// missing fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/site_fixture.h"

namespace tarnbeck::site {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class NewMemberTest : public SiteTest {
 protected:
  // A complete form that would be saved as it stands; the parameters are the parts that the
  // duplicate check and the field checks look at. Tests break one thing at a time by erasing or
  // adding fields.
  httplib::Params Form(const std::string& surname, const std::string& postcode, const std::string& email) {
    return {{"_submission", Submission("/members/new")},
            {"Title", "Ms"},
            {"Forename", "Ada Mary"},
            {"Surname", surname},
            {"Gender", "F"},
            {"DOB", "02-Mar-1990"},
            {"Status", "51"},
            {"Email", email},
            {"EmailType", "21"},
            {"TelephoneStd", "01632"},
            {"Telephone", "960777"},
            {"TelephoneType", "11"},
            {"Add1", "7 Heron Way"},
            {"Town", "Fellgate"},
            {"County", "Fellshire"},
            {"Postcode", postcode},
            {"Cref", "44"},
            {"LocType", "1"}};
  }
};

TEST_F(NewMemberTest, OnePostStoresThePersonAddressTelephoneAndEmail) {
  auto result = Post("/members/new", Form("Quillon", "ZZ5 3QQ", "ada.quillon@example.org"));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 303) << result->body;
  const std::string location = result->get_header_value("Location");
  // The new reference is known only from the redirect. Building the whole Location from it again
  // shows that nothing else is in there, and the next check that it is the newest person.
  const std::string id = Between(location, "id=", "&");
  EXPECT_EQ(location, "/members/view?id=" + id + "&saved=member");
  EXPECT_EQ(id, std::to_string(db_.Count("SELECT max(individual_ref) FROM individual")));
  // The date typed as 02-Mar-1990 is stored as 1990-03-02 with a time of midnight.
  EXPECT_EQ(db_.Rows("SELECT title, forenames, surname, gender, date_of_birth, individual_status FROM individual WHERE "
                     "individual_ref = " +
                     id),
            (Rows{{"Ms", "Ada Mary", "Quillon", "F", "1990-03-02 00:00:00", "51"}}));
  EXPECT_EQ(db_.Count("SELECT count(*) FROM member WHERE individual_ref = " + id), 1);
  // The form sends no country, so "United Kingdom" is filled in by the site. The address,
  // telephone and e-mail are each marked as the main one.
  EXPECT_EQ(db_.Rows("SELECT l.address1, l.town, l.postcode, l.country, k.main_location, k.type FROM individual_loc k "
                     "JOIN location l ON l.location_ref = k.location_ref WHERE k.individual_ref = " +
                     id),
            (Rows{{"7 Heron Way", "Fellgate", "ZZ5 3QQ", "United Kingdom", "Y", "1"}}));
  EXPECT_EQ(db_.Rows("SELECT type, std_code, number, main_number FROM telephone WHERE individual_ref = " + id),
            (Rows{{"11", "01632", "960777", "Y"}}));
  EXPECT_EQ(db_.Rows("SELECT type, email_address, main_email FROM email WHERE individual_ref = " + id),
            (Rows{{"21", "ada.quillon@example.org", "Y"}}));
  // Following the redirect proves that the stored rows can be shown: "saved=member" brings up the
  // notice, and the area code and number, stored apart, appear joined.
  auto page = Get(location);
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<p class=\"note\" id=\"notice\">The new member was saved.</p>"), std::string::npos);
  EXPECT_NE(page->body.find("\"><td>Telephone</td><td>01632 960777</td>"), std::string::npos);
}

TEST_F(NewMemberTest, ALikelyDuplicateIsShownBeforeSaving) {
  const long long before = db_.Count("SELECT count(*) FROM individual");
  // Same surname as member 1, at one of his postcodes (spaces ignored).
  auto result = Post("/members/new", Form("Marrable", "zz1 4ab", ""));
  ASSERT_TRUE(result);
  // A 200 instead of the 303 of a save: the form comes back with the likely match and a hidden
  // "confirm" field. Posting that field, as done further down, saves the person despite the match.
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(Between(result->body, "<ul>\r\n", "</ul>"),
            "<li><a href=\"/members/view?id=1\">Mr Edwin James Marrable</a></li>\r\n");
  EXPECT_NE(result->body.find("<input type=\"hidden\" name=\"confirm\" value=\"1\">"), std::string::npos);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual"), before);
  // By e-mail address too.
  result = Post("/members/new", Form("Marrable", "ZZ9 9AA", "edwin.marrable@example.org"));
  ASSERT_TRUE(result);
  EXPECT_NE(result->body.find("id=\"duplicates\""), std::string::npos);

  httplib::Params confirmed = Form("Marrable", "zz1 4ab", "");
  confirmed.emplace("confirm", "1");
  result = Post("/members/new", confirmed);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 303);
  // Exactly one more than at the start, so neither of the two unconfirmed posts stored anyone.
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual"), before + 1);
}

TEST_F(NewMemberTest, MissingAndBadFieldsAreReportedAndNothingIsStored) {
  // The sum covers both tables, so a person stored without an address, or an address without a
  // person, would show.
  const long long before = db_.Count("SELECT count(*) FROM individual") + db_.Count("SELECT count(*) FROM location");
  httplib::Params form = Form("", "ZZ5 3QQ", "not-an-address");
  form.erase("Town");
  // Params is a multimap: emplace adds a second DOB beside the first, so the old one has to be
  // erased before the new one goes in.
  form.erase("DOB");
  // The text is shaped like a date, but February has no 31st day, so the check has to know the
  // calendar.
  form.emplace("DOB", "31/02/1990");
  auto result = Post("/members/new", form);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422);
  // The summary at the top, each message a link to its field; the page's title says it failed.
  EXPECT_EQ(Between(result->body, "<h2>There is a problem</h2>\r\n<ul>\r\n", "</ul>"),
            "<li><a href=\"#Surname\">Surname is a mandatory field.</a></li>\r\n"
            "<li><a href=\"#DOB\">The date of birth is not a date (dd-mmm-yyyy).</a></li>\r\n"
            "<li><a href=\"#Email\">The e-mail address is not a valid one.</a></li>\r\n"
            "<li><a href=\"#Town\">Town is a mandatory field.</a></li>\r\n");
  EXPECT_NE(result->body.find("<title>Error: New member - tarnbeck</title>"), std::string::npos);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual") + db_.Count("SELECT count(*) FROM location"), before);
}

TEST_F(NewMemberTest, TheTelephoneExtensionIsStoredAndKeptWhenTheSaveFails) {
  httplib::Params form = Form("Quillon", "ZZ5 3QQ", "");
  form.emplace("TelephoneExt", "2041");
  // The failing form is a copy without Town, so the full form can be posted afterwards. Both carry
  // the same "_submission" value, which a refused save must not use up.
  httplib::Params failed = form;
  failed.erase("Town");
  auto result = Post("/members/new", failed);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422);
  // The typed extension must come back in its field, or the user would have to enter it again.
  EXPECT_NE(result->body.find("name=\"TelephoneExt\" maxlength=10 size=40  value=\"2041\""), std::string::npos)
      << result->body;

  result = Post("/members/new", form);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 303) << result->body;
  const std::string id = Between(result->get_header_value("Location"), "id=", "&");
  EXPECT_EQ(db_.Rows("SELECT std_code, number, extension FROM telephone WHERE individual_ref = " + id),
            (Rows{{"01632", "960777", "2041"}}));
}

}  // namespace
}  // namespace tarnbeck::site
