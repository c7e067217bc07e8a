// What the site's forms check before they save: telephone numbers by their characters and dates by
// the form the page asks for; a refused value comes back in the form beside its message, and nothing
// is stored.
#include "site/form_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/forms/accessible.h"
#include "site/site_fixture.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// Tests the character check for telephone text by direct calls, then posts complete new-member and
// new-organisation forms and compares the answer, its error list and the database. The fixture
// switches accessible forms on for the length of a test, and its helper builds a member form in
// which just the date and the telephone parts vary. A refusal must be a 422 that leaves the row
// counts as they were; a save must be a 303 whose new row is read back by its highest key.
TEST(IsTelephoneTextTest, DigitsSpacesPlusAndBrackets) {
  struct Case {
    std::u16string text;
    bool number;     // as a dialling code or number
    // Expected result with the second argument true. Plus signs and brackets are then refused, but
    // spaces still pass, as the first row and the row of three spaces show.
    bool extension;  // digits only
  };
  const std::vector<Case> cases = {
      {u"01632 960777", true, true},
      {u"+44 (0)1632 960777", true, false},
      {u"(01632)", true, false},
      {u"", true, true},  // left empty: the mandatory check's business
      {u"   ", true, true},
      {u"abc", false, false},
      {u"0161-496-0000", false, false},
      {u"+", false, false},  // no digit
      {u"()", false, false},
      {u"12\u0663", false, false},  // a digit of another script
      {u"12x", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(IsTelephoneText(c.text), c.number);
    EXPECT_EQ(IsTelephoneText(c.text, true), c.extension);
  }
}

class FormChecksTest : public SiteTest {
 protected:
  // The default is set by a free function, not on the fixture's own site object, so it outlives a
  // test unless TearDown puts it back.
  void SetUp() override {
    SiteTest::SetUp();
    forms::SetAccessibleFormsDefault(true);  // as the demo site serves its forms
  }
  void TearDown() override {
    // Writes false outright instead of restoring a remembered value, so tests that follow start
    // with accessible forms off whatever came before.
    forms::SetAccessibleFormsDefault(false);
    SiteTest::TearDown();
  }
  // All fields but the three arguments are fixed, so a refusal can be put down to an argument.
  // Each call asks for a new submission id; with a reused one, a second post would be answered
  // with the member already made.
  httplib::Params Member(const std::string& dob, const std::string& std_code, const std::string& number) {
    return {{"_submission", Submission("/members/new")},
            {"Title", "Ms"},
            {"Forename", "Ada"},
            {"Surname", "Quillon"},
            {"DOB", dob},
            {"Status", "51"},
            {"EmailType", "21"},
            {"TelephoneStd", std_code},
            {"Telephone", number},
            {"TelephoneType", "11"},
            {"Add1", "7 Heron Way"},
            {"Town", "Fellgate"},
            {"Postcode", "ZZ5 3QQ"},
            {"Cref", "44"},
            {"LocType", "1"},
            {"confirm", "1"}};  // past the duplicate check: the same person is posted again
  }
  // One sum is enough to show that a refused post added nothing: a person without a telephone, or
  // a telephone without a person, would raise it too.
  long long Stored() {
    return db_.Count("SELECT count(*) FROM individual") + db_.Count("SELECT count(*) FROM telephone");
  }
};

TEST_F(FormChecksTest, ANewMembersDateOfBirthInTheFormThePageAsksFor) {
  struct Case {
    std::string dob;
    std::string stored;  // "" when refused
  };
  const std::vector<Case> cases = {
      {"02-Mar-1990", "1990-03-02 00:00:00"},
      {"2-mar-1990", "1990-03-02 00:00:00"},
      {"02/03/1990", "1990-03-02 00:00:00"},  // the regional short form
      {"1990-03-02", ""},
      {"02-Mar-90", ""},
      {"31-Feb-1990", ""},
      {"02 Mar 1990", ""},
      {"March 2, 1990", ""},
      {"2/3", ""},
  };
  // Three of the nine cases carry a stored date. The total at the end fails if the table loses its
  // accepted rows and the loop tests refusals alone.
  int saved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dob);
    // Counted afresh in each round, because the accepted cases before it have added rows.
    const long long before = Stored();
    // Both telephone parts are blank, and the accepted dates still save that way, so a refusal in
    // this loop is about the date alone.
    auto result = Post("/members/new", Member(c.dob, "", ""));
    // Without a response there is nothing to dereference; ASSERT leaves the test here, where
    // EXPECT would run on into the lines below.
    ASSERT_TRUE(result);
    if (c.stored.empty()) {
      EXPECT_EQ(result->status, 422);
      EXPECT_EQ(Between(result->body, "<h2>There is a problem</h2>\r\n<ul>\r\n", "</ul>"),
                "<li><a href=\"#DOB\">The date of birth is not a date (dd-mmm-yyyy).</a></li>\r\n");
      EXPECT_EQ(Stored(), before);
    } else {
      ASSERT_EQ(result->status, 303) << result->body;
      ++saved;
      // The highest key is the member just saved. For 02/03/1990 the day is read first, so 2 March
      // is stored and not 3 February, with midnight as the time.
      EXPECT_EQ(db_.Rows("SELECT date_of_birth FROM individual WHERE individual_ref = (SELECT max(individual_ref) "
                         "FROM individual)"),
                (std::vector<std::vector<std::string>>{{c.stored}}));
    }
  }
  EXPECT_EQ(saved, 3);
}

TEST_F(FormChecksTest, ANewMembersTelephoneNumberIsRefusedBesideItsField) {
  const long long before = Stored();
  // The date is left empty and draws no message, so it is optional. The code has a bracket in
  // mid-number and passes, which leaves the number as the single fault.
  auto result = Post("/members/new", Member("", "01(632)", "abc"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422);
  EXPECT_EQ(
      Between(result->body, "<h2>There is a problem</h2>\r\n<ul>\r\n", "</ul>"),
      "<li><a href=\"#Telephone\">The telephone number may hold only digits, spaces, + and brackets.</a></li>\r\n");
  // What was typed comes back in the field, marked, with its message beside it.
  EXPECT_NE(result->body.find("id=\"Telephone\" name=\"Telephone\" maxlength=18 size=40  value=\"abc\" "
                              "aria-label=\"Number\" aria-invalid=\"true\" aria-describedby=\"Telephone-error\"> "
                              "<span class=\"field-error\" id=\"Telephone-error\">The telephone number may hold only "
                              "digits, spaces, + and brackets.</span></td>"),
            std::string::npos)
      << result->body;
  // The dialling code passed: not marked.
  EXPECT_NE(
      result->body.find("id=\"TelephoneStd\" name=\"TelephoneStd\" maxlength=10 size=40  value=\"01(632)\"></td>"),
      std::string::npos);
  EXPECT_EQ(Stored(), before);

  // Digits, spaces, + and brackets are a number.
  result = Post("/members/new", Member("", "+44 (0)1632", "960 777"));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 303) << result->body;
  // Both parts are stored as typed: the plus, the brackets and the inner space of 960 777 are
  // kept, not normalised to bare digits.
  EXPECT_EQ(db_.Rows("SELECT std_code, number FROM telephone WHERE telephone_ref = (SELECT max(telephone_ref) FROM "
                     "telephone)"),
            (std::vector<std::vector<std::string>>{{"+44 (0)1632", "960 777"}}));
}

TEST_F(FormChecksTest, ANewOrganisationsNumbersAreChecked) {
  const long long before = db_.Count("SELECT count(*) FROM organisation") + db_.Count("SELECT count(*) FROM telephone");
  // Two of the four number fields are wrong, each in its own way: the extension has a letter after
  // its digits, and the fax is words.
  httplib::Params form = {{"_submission", Submission("/organisations/new")},
                          {"CompanyName", "Heron Surveys"},
                          {"TelephoneStd", "01632"},
                          {"Telephone", "960777"},
                          {"TelephoneExt", "12a"},
                          {"Fax", "fax me"},
                          {"Add1", "7 Heron Way"},
                          {"Town", "Fellgate"},
                          {"Postcode", "ZZ5 3QQ"},
                          {"Cref", "44"},
                          {"LocType", "1"}};
  auto result = Post("/organisations/new", form);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422);
  // Both faults are listed in one answer, each linked to its field. The extension's message allows
  // digits only, while the fax follows the wider rule for numbers.
  EXPECT_EQ(Between(result->body, "<h2>There is a problem</h2>\r\n<ul>\r\n", "</ul>"),
            "<li><a href=\"#TelephoneExt\">The extension of the telephone number may hold only digits.</a></li>\r\n"
            "<li><a href=\"#Fax\">The fax number may hold only digits, spaces, + and brackets.</a></li>\r\n");
  EXPECT_EQ(db_.Count("SELECT count(*) FROM organisation") + db_.Count("SELECT count(*) FROM telephone"), before);
}

}  // namespace
}  // namespace tarnbeck::site
