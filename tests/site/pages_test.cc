// The pages over the demo association: what they show, and what their posts leave in the database.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "site/host_cache.h"
#include "site/site_fixture.h"
#include "site/staff_password.h"
#include "site/static_files.h"
#include "tarnbeck/convert.h"

namespace tarnbeck::site {
namespace {

// Requests pages from the site and compares what comes back, often a whole table of HTML, with
// exact text; after a post the tests also read the rows through db_. The fixture adds nothing of
// its own to SiteTest, and two free helpers, ResultNames and AddressPost, serve several tests.
// Most tests work on the demo rows as they stand, while some insert or change rows through db_
// first to reach a case the demo data lacks. Expected HTML keeps the site's CRLF line ends and
// escaped ampersands, so a change of layout or demo data shows up here as a failed comparison.
class PagesTest : public SiteTest {};

TEST_F(PagesTest, MemberPageShowsTheRecords) {
  auto page = Get("/members/view?id=1");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  EXPECT_EQ(Between(page->body, "<h1>", "</h1>"), "Mr Edwin James Marrable");
  // The two current links come first, then the closed one, although its link number, 2, is lower
  // than 3. A closed row has the word closed where the others have an edit link. The link and the
  // location are numbered apart: link 2 leads to location 7.
  EXPECT_EQ(
      Between(page->body, "<table class=\"list\" id=\"addresses\">\r\n", "</table>"),
      "<tr><th>Type</th><th>Differentiator</th><th>Address</th><th>Main</th><th>From</th><th>To</th>"
      "<th>Comments</th><th></th></tr>\r\n"
      "<tr class=\"current\" data-link=\"1\" data-location=\"1\"><td>Home address</td><td></td><td><b>Orchard "
      "Row, Ashby Carrow, FELLSHIRE</b><br>12 Orchard Row<br>Ashby Carrow<br>Fellshire<br>ZZ1 4AB<br>United "
      "Kingdom</td><td>yes</td><td>01/05/2019</td><td></td><td></td><td><a "
      "href=\"/address/edit?entity=INDIVIDUAL&amp;sys=1&amp;link=1\">Edit</a></td></tr>\r\n"
      "<tr class=\"current\" data-link=\"3\" data-location=\"3\"><td>Work address</td><td>Office</td><td><b>Quay "
      "Street, Kirkhallow, FELLSHIRE</b><br>Brackenridge Court<br>4 Quay "
      "Street<br>Kirkhallow<br>Fellshire<br>ZZ2 1HX<br>United "
      "Kingdom</td><td></td><td>01/03/2015</td><td></td><td></td><td><a "
      "href=\"/address/edit?entity=INDIVIDUAL&amp;sys=1&amp;link=3\">Edit</a></td></tr>\r\n"
      "<tr class=\"closed\" data-link=\"2\" data-location=\"7\"><td>Home address</td><td></td><td><b>Beacon "
      "Terrace, Ashby Carrow, FELLSHIRE</b><br>3 Beacon Terrace<br>Ashby Carrow<br>Fellshire<br>ZZ1 6CD<br>United "
      "Kingdom</td><td></td><td>01/01/2010</td><td>30/04/2019</td><td>Moved to Orchard "
      "Row.</td><td>closed</td></tr>\r\n");
  // Each current number and address with its edit link and, unless it is the main one, a button
  // that makes it so.
  const std::string token = Token();
  // Builds the button's form as the page should write it, with the session's token filled in
  // because it is not a fixed text. The owner is written in as person 1, so the helper suits this
  // page and no other member's.
  auto make_main = [&](const std::string& kind, const std::string& field, const std::string& ref) {
    return " <form method=\"post\" action=\"/" + kind + "/main\" class=\"inline\"><input type=\"hidden\" "
           "name=\"_token\" value=\"" + token + "\"><input type=\"hidden\" name=\"entity\" value=\"INDIVIDUAL\">"
           "<input type=\"hidden\" name=\"sys\" value=\"1\"><input type=\"hidden\" name=\"" + field +
           "\" value=\"" + ref + "\"><button type=\"submit\">Make main</button></form>";
  };
  // The telephone and the fax are both defaults, so the mark is not one per person. The mobile is
  // the one row without it, and therefore the one with a button.
  EXPECT_EQ(Between(page->body, "<table class=\"list\" id=\"telephones\">\r\n", "</table>"),
            "<tr><th>Type</th><th>Number</th><th>Ext</th><th>Default</th><th>Comments</th><th></th></tr>\r\n"
            "<tr data-telephone=\"1\"><td>Telephone</td><td>01632 960101</td><td></td><td>yes</td><td></td><td><a "
            "href=\"/telephones/edit?entity=INDIVIDUAL&amp;sys=1&amp;tel=1\">Edit</a></td></tr>\r\n"
            "<tr data-telephone=\"2\"><td>Mobile</td><td>07700 900101</td><td></td><td></td><td>Evenings "
            "only.</td><td><a href=\"/telephones/edit?entity=INDIVIDUAL&amp;sys=1&amp;tel=2\">Edit</a>" +
                make_main("telephones", "tel", "2") +
                "</td></tr>\r\n"
                "<tr data-telephone=\"3\"><td>Fax</td><td>01632 960102</td><td></td><td>yes</td><td></td><td><a "
                "href=\"/telephones/edit?entity=INDIVIDUAL&amp;sys=1&amp;tel=3\">Edit</a></td></tr>\r\n");
  // The single address is already the default, so its row has an edit link and no button.
  EXPECT_EQ(Between(page->body, "<table class=\"list\" id=\"emails\">\r\n", "</table>"),
            "<tr><th>Type</th><th>Address</th><th>Default</th><th></th></tr>\r\n"
            "<tr data-email=\"1\"><td>Personal e-mail</td><td>edwin.marrable@example.org</td><td>yes</td><td><a "
            "href=\"/emails/edit?entity=INDIVIDUAL&amp;sys=1&amp;email=1\">Edit</a></td></tr>\r\n");
  // The End link carries from=member here; the same link on an organisation's page does without
  // it.
  EXPECT_EQ(Between(page->body, "<table class=\"list\" id=\"organisations\">\r\n", "</table>"),
            "<tr><th>Organisation</th><th>Job title</th><th>Contact type</th><th>From</th><th>To</th><th>Main "
            "contact</th><th></th><th></th></tr>\r\n"
            "<tr><td><a href=\"/organisations/view?id=1\">Brackenridge Surveys Ltd</a></td><td>Senior "
            "Surveyor</td><td>Employee</td><td>01/03/2015</td><td></td><td>yes</td><td><a "
            "href=\"/contacts/view?contact=1\">Telephones and e-mails</a></td><td><a "
            "href=\"/contacts/end?contact=1&amp;from=member\">End</a></td></tr>\r\n");
}

// The membership part of a member's page: each account in the order of its number, or a line saying
// there is none (the person and the accounts are read together).
TEST_F(PagesTest, MemberPageListsEachAccountOnce) {
  // Account 40 is inserted before 30, so the expected order 2, 30, 40 cannot come from the order
  // of insertion. Account 40 has no invoice location and must show no invoice line; account 30
  // uses an address that is also person 1's.
  db_.Exec(
      "INSERT INTO member (member_ref, individual_ref, organisation_ref, account_name, invoice_location, "
      "receipt_location) VALUES (40, 2, NULL, 'Hollowell Family', NULL, NULL), (30, 2, NULL, 'T Hollowell "
      "(retired)', 1, 1)");
  // Leaves person 3 in place without an account, to reach the line that says there is none.
  db_.Exec("DELETE FROM member WHERE individual_ref = 3");
  struct Case {
    int id;
    std::string membership;
  };
  for (const Case& c : std::vector<Case>{
           {1,
            "<dl class=\"details\" id=\"account\">\r\n<dt>Member number</dt><dd>1</dd>\r\n<dt>Account "
            "name</dt><dd>Mr E Marrable</dd>\r\n<dt>Invoice address</dt><dd>Orchard Row, Ashby Carrow, "
            "FELLSHIRE</dd>\r\n</dl>\r\n"},
           {2,
            "<dl class=\"details\" id=\"account\">\r\n<dt>Member number</dt><dd>2</dd>\r\n<dt>Account "
            "name</dt><dd>Mrs T Hollowell BSc</dd>\r\n<dt>Invoice address</dt><dd>Mill Lane, Wendlebury Magna, "
            "MARSHIRE</dd>\r\n"
            "<dt>Member number</dt><dd>30</dd>\r\n<dt>Account name</dt><dd>T Hollowell (retired)</dd>\r\n"
            "<dt>Invoice address</dt><dd>Orchard Row, Ashby Carrow, FELLSHIRE</dd>\r\n<dt>Member "
            "number</dt><dd>40</dd>\r\n<dt>Account name</dt><dd>Hollowell Family</dd>\r\n</dl>\r\n"},
           {3, "<p>No member account.</p>\r\n"},
       }) {
    // Puts the person's number into the failure message, since the cases share the same
    // assertions.
    SCOPED_TRACE(c.id);
    auto page = Get("/members/view?id=" + std::to_string(c.id));
    // A failed ASSERT leaves the whole test, so the later cases do not run; a failed EXPECT lets
    // the loop go on.
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    // The cut runs up to the next heading, so an account listed twice, or one too many, makes the
    // text differ.
    EXPECT_EQ(Between(page->body, "<h2>Membership</h2>\r\n", "<h2>"), c.membership);
  }
}

// The labels of the site's own form fields, as the library's rows write theirs: sentence case, ending
// with a colon. (A tick box's label is its item's text, not a field's caption.)
TEST_F(PagesTest, TheSitesOwnFieldLabelsEndWithAColon) {
  // Collects the captions in page order, so a case checks their order and number as well as their
  // wording.
  auto labels = [](const std::string& body) {
    std::vector<std::string> out;
    // Matches a label whose one attribute is its for, and whose content is plain text; a label
    // with a class or with nested tags is passed over.
    std::regex label("<label for=\"[^\"]*\">([^<]*)</label>");
    // The iterator keeps positions in body and a pointer to the regex, so both must outlive the
    // loop.
    for (auto it = std::sregex_iterator(body.begin(), body.end(), label); it != std::sregex_iterator(); ++it) {
      out.push_back((*it)[1].str());
    }
    return out;
  };
  struct Case {
    std::string path;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases{
      {"/members/search",
       {"Surname begins with:", "Member number:", "Town begins with:", "Postcode begins with:", "E-mail:"}},
      {"/organisations/search",
       {"Name begins with:", "Member number:", "Town begins with:", "Postcode begins with:", "E-mail:"}},
      {"/mailmerge/", {"Status:", "Name or e-mail starts with:", "Subject:", "Group:", "Fields:", "Text:"}},
      {"/contacts/find?org=1", {"Surname, or its first letters:"}},
      {"/contacts/find-organisation?ind=1", {"Organisation name, or its first letters:"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto page = Get(c.path);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    EXPECT_EQ(labels(page->body), c.labels);
  }
  // The sign-in page is checked with a staff password set, so the site is stopped and started
  // again with new options. The comparisons above have to come first, because they fetch pages
  // without signing in.
  StopSite();
  SiteOptions options;
  // Parse takes the hashed form, not the password itself, so the plain text is hashed first.
  options.password = StaffPassword::Parse(HashStaffPassword("letmein", 1000));
  StartSite(options);
  auto sign_in = Get("/login");
  ASSERT_TRUE(sign_in);
  ASSERT_EQ(sign_in->status, 200);
  EXPECT_EQ(labels(sign_in->body), (std::vector<std::string>{"User name:", "Password:"}));
}

TEST_F(PagesTest, OrganisationPageListsItsContacts) {
  auto page = Get("/organisations/view?id=3");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  EXPECT_EQ(Between(page->body, "<h1>", "</h1>"), "Hollin Vale District Council");
  // Contact 4 ended in 2016: the row stays listed and still offers an address, but its last cell
  // is empty, as there is nothing left to end. Contact 5 is current and has the End link. The
  // names lead to the member pages by the person's number, the other links go by the contact's; in
  // these rows the two happen to be equal.
  EXPECT_EQ(Between(page->body, "<table class=\"list\" id=\"contacts\">\r\n", "</table>"),
            "<tr><th>Name</th><th>Job title</th><th>From</th><th>To</th><th>Main contact</th><th>Address</th>"
            "<th></th><th></th><th></th></tr>\r\n"
            "<tr><td><a href=\"/members/view?id=4\">Ms M Penhallow</a></td><td>Planning "
            "Officer</td><td>01/04/1990</td><td>31/07/2016</td><td></td><td></td><td><a "
            "href=\"/address/edit?entity=CONTACT&amp;sys=4&amp;link=0\">Add an address</a></td><td><a "
            "href=\"/contacts/view?contact=4\">Telephones and e-mails</a></td><td></td></tr>\r\n"
            "<tr><td><a href=\"/members/view?id=5\">Mr O Bracklow</a></td><td>Graduate "
            "Planner</td><td>04/09/2023</td><td></td><td>yes</td><td>Market Square, Hollin Vale, MARSHIRE</td><td><a "
            "href=\"/address/edit?entity=CONTACT&amp;sys=5&amp;link=3\">Edit the address</a></td><td><a "
            "href=\"/contacts/view?contact=5\">Telephones and e-mails</a></td><td><a "
            "href=\"/contacts/end?contact=5\">End</a></td></tr>\r\n");
}

// The names linked from the results table, each followed by "|".
std::string ResultNames(const std::string& body) {
  // Kept in a named string because the iterator below points into it; a temporary would be gone
  // before the loop read it. Cutting out the table first keeps member links elsewhere on the page
  // out of the answer.
  std::string table = Between(body, "<table class=\"list\" id=\"results\">", "</table>");
  // The question mark of the address is escaped, or the regex would read it as making the w before
  // it optional.
  std::regex link("<a href=\"/members/view\\?id=[0-9]+\">([^<]*)</a>");
  std::string names;
  for (auto it = std::sregex_iterator(table.begin(), table.end(), link); it != std::sregex_iterator(); ++it) {
    // The bar after each name, the last included, makes joined results unambiguous: two rows give
    // "A|B|", and no rows give an empty string.
    names += (*it)[1].str() + "|";
  }
  return names;
}

TEST_F(PagesTest, AContactAddedToAnOrganisation) {
  // The _submission value is fetched from the form for the same organisation and person as the
  // post names. The start date is typed with a month name, a form the site must accept.
  auto result = Post("/organisations/contact", {{"org", "2"},
                                               {"ind", "6"},
                                               {"job", "Surveyor"},
                                               {"type", "56"},
                                               {"start", "01-Mar-2024"},
                                               {"_submission", Submission("/contacts/new?org=2&ind=6")}});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 303) << result->body;
  EXPECT_EQ(result->get_header_value("Location"), "/organisations/view?id=2&saved=contact");
  // The display name is not posted: it is made from the person's own record, with the forename cut
  // to an initial.
  EXPECT_EQ(
      db_.Rows("SELECT job_title, type, display_name FROM contact WHERE organisation_ref = 2 AND individual_ref = 6"),
      (std::vector<std::vector<std::string>>{{"Surveyor", "56", "Miss E Treveal"}}));
  auto page = Get("/organisations/view?id=2");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<a href=\"/members/view?id=6\">Miss E Treveal</a></td><td>Surveyor</td>"),
            std::string::npos);
  // A member number that does not exist is answered with 400 and a message naming it, although
  // this post also lacks a start date, a type and a _submission value.
  result = Post("/organisations/contact", {{"org", "2"}, {"ind", "999"}, {"job", "Nobody"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 400);
  EXPECT_EQ(Between(result->body, "<p class=\"error\">", "</p>"), "There is no member 999.");
}

TEST_F(PagesTest, SearchFindsMembersByPrefixNumberTownPostcodeAndEmail) {
  struct Case {
    std::string query;
    std::string count;
    std::string names;
  };
  // Queries are percent-encoded as a browser sends them. Case and outer spaces are ignored, and
  // "zz14" finds ZZ1 4AB because spaces within a postcode do not count either. Several terms must
  // hold together: Bracklow gives two people, and adding number 103 leaves one. The last query
  // decodes to a quote followed by an OR condition, which has to be looked up as a surname and
  // find nobody, not change the SQL.
  const std::vector<Case> cases = {
      {"surname=marr", "1 member matches.", "Mr Edwin James Marrable|"},
      {"surname=MAR", "2 members match.", "Mr Edwin Marable|Mr Edwin James Marrable|"},  // sorted by name
      {"surname=%20Hollowell%20", "2 members match.", "Mrs Tamsin Hollowell BSc|Mrs Tamsin Hollowell|"},
      {"surname=Marr%25", "No member matches.", ""},  // a typed % is not a wildcard
      {"surname=Marr_ble", "No member matches.", ""},
      {"number=4", "1 member matches.", "Ms Maud Eliza Penhallow|"},
      {"number=7", "No member matches.", ""},  // an organisation's member number
      {"town=kirkhallow", "3 members match.", "Mr Oswin Bracklow|Mr Oswyn Bracklow|Mr Edwin James Marrable|"},
      {"postcode=zz14", "2 members match.", "Mr Edwin Marable|Mr Edwin James Marrable|"},  // a postcode alone
      {"postcode=ZZ14AB", "2 members match.", "Mr Edwin Marable|Mr Edwin James Marrable|"},
      {"postcode=ZZ1%206CD", "No member matches.", ""},  // only a past address there
      {"surname=Bracklow&postcode=ZZ2%204NW", "2 members match.", "Mr Oswin Bracklow|Mr Oswyn Bracklow|"},
      {"surname=Bracklow&town=Kirk&number=103", "1 member matches.", "Mr Oswyn Bracklow|"},
      {"email=NIA.coldridge%40example.net", "1 member matches.", "Dr Nia Coldridge PhD|"},
      {"surname=x%27%20OR%20%271%27%3D%271", "No member matches.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto page = Get("/members/search?" + c.query);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The count line has its own wording for none, one and several, so it is compared as text and
    // not as a number.
    EXPECT_EQ(Between(page->body, "<p id=\"count\">", "</p>"), c.count);
    EXPECT_EQ(ResultNames(page->body), c.names);
  }
  auto page = Get("/members/search?surname=mar");
  ASSERT_TRUE(page);
  EXPECT_EQ(Between(page->body, "<table class=\"list\" id=\"results\">\r\n", "</table>"),
            "<tr><th>Name</th><th>Member number</th><th>Status</th><th>Town</th><th>Postcode</th></tr>\r\n"
            "<tr><td><a href=\"/members/view?id=101\">Mr Edwin Marable</a></td><td>101</td><td>Current "
            "member</td><td>Ashby Carrow</td><td>ZZ1 4AB</td></tr>\r\n"
            "<tr><td><a href=\"/members/view?id=1\">Mr Edwin James Marrable</a></td><td>1</td><td>Current "
            "member</td><td>Ashby Carrow</td><td>ZZ1 4AB</td></tr>\r\n");
  // The order in use is plain bold text and the other one a link. Both that link and the CSV link
  // repeat the search terms, or following them would lose the search.
  EXPECT_EQ(Between(page->body, "<p>Sort by: ", "</p>"),
            "<b>name</b> | <a href=\"/members/search?surname=mar&amp;sort=number\" id=\"sort-number\">member "
            "number</a> | <a href=\"/members/search.csv?surname=mar\" id=\"csv\">Download as CSV</a>");
  page = Get("/members/search?surname=Bracklow&sort=number");
  ASSERT_TRUE(page);
  EXPECT_EQ(ResultNames(page->body), "Mr Oswin Bracklow|Mr Oswyn Bracklow|");
  // This search tells the two orders apart: by name the Bracklows precede Marrable, by number
  // Marrable, who is number 1, comes first. The Bracklow search above gives the same list either
  // way.
  page = Get("/members/search?town=kirkhallow&sort=number");
  ASSERT_TRUE(page);
  EXPECT_EQ(ResultNames(page->body), "Mr Edwin James Marrable|Mr Oswin Bracklow|Mr Oswyn Bracklow|");
  // Nothing asked: the form alone.
  page = Get("/members/search");
  ASSERT_TRUE(page);
  // A missing count paragraph shows that no search was run; an empty search must not list the
  // whole membership.
  EXPECT_EQ(page->body.find("id=\"count\""), std::string::npos);
}

TEST_F(PagesTest, SearchRefusesAMemberNumberThatIsNotOne) {
  // Covers letters, a sign, zero, digits followed by a letter, and 99999999999, which is all
  // digits but above 2147483647, the largest signed 32-bit number. They share one message.
  for (const char* number : {"abc", "-4", "0", "4x", "99999999999"}) {
    SCOPED_TRACE(number);
    auto page = Get(std::string("/members/search?surname=Mar&number=") + number);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 400);
    EXPECT_EQ(Between(page->body, "<ul class=\"messages\" id=\"messages\">\r\n", "</ul>"),
              "<li>Member number: enter digits only.</li>\r\n");
    // What was typed stays in the form.
    EXPECT_NE(page->body.find("name=\"number\" value=\"" + std::string(number) + "\""), std::string::npos);
    // The valid surname beside the bad number is kept too, so the user corrects one field and
    // sends the form again.
    EXPECT_NE(page->body.find("name=\"surname\" value=\"Mar\""), std::string::npos);
  }
}

TEST_F(PagesTest, SearchFindsPeopleWithoutAMembership) {
  // The person gets no member row and no address, and a NULL status, so the search must keep
  // people for whom the joined tables have nothing.
  db_.Exec(
      "INSERT INTO individual (individual_ref, individual_status, title, forenames, surname) VALUES "
      "(200, NULL, 'Ms', 'Wenna', 'Zennor')");
  auto page = Get("/members/search?surname=zen");
  ASSERT_TRUE(page);
  EXPECT_EQ(Between(page->body, "<p id=\"count\">", "</p>"), "1 member matches.");
  // The missing number is replaced by words and the row gets a class of its own, while status,
  // town and postcode stay empty cells.
  EXPECT_EQ(Between(page->body, "<table class=\"list\" id=\"results\">\r\n", "</table>"),
            "<tr><th>Name</th><th>Member number</th><th>Status</th><th>Town</th><th>Postcode</th></tr>\r\n"
            "<tr class=\"no-membership\"><td><a href=\"/members/view?id=200\">Ms Wenna Zennor</a></td><td>No "
            "membership</td><td></td><td></td><td></td></tr>\r\n");
}

TEST_F(PagesTest, SearchResultsComeInPagesOf25) {
  std::string values;
  for (int i = 1; i <= 30; ++i) {
    char forenames[8];
    // Two digits make the order by name equal the order by number: A02 sorts before A10, where A2
    // would sort after it. The text is three characters and a terminator, so it fits the buffer of
    // eight.
    std::snprintf(forenames, sizeof forenames, "A%02d", i);
    // The comma goes before a row when something precedes it, so the list has none at either end.
    // References run from 301 to 330, above those used by the other tests' expectations.
    values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(300 + i) + ", 51, '" + forenames +
              "', 'Pagefield')";
  }
  db_.Exec("INSERT INTO individual (individual_ref, individual_status, forenames, surname) VALUES " + values);
  auto page = Get("/members/search?surname=pagefield");
  ASSERT_TRUE(page);
  EXPECT_EQ(Between(page->body, "<p id=\"count\">", "</p>"), "30 members match; 1 to 25 shown.");
  std::string expected;
  // Pads by hand to match the inserted names: 9 becomes A09 and 10 becomes A10.
  for (int i = 1; i <= 25; ++i) expected += (i < 10 ? "A0" : "A") + std::to_string(i) + " Pagefield|";
  EXPECT_EQ(ResultNames(page->body), expected);
  // The first page has no link back. The link to the next one repeats the search, since the server
  // is told everything through the address.
  EXPECT_EQ(Between(page->body, "<nav class=\"pages\" aria-label=\"Result pages\" id=\"pages\">", "</nav>"),
            "Page 1 of 2 <a href=\"/members/search?surname=pagefield&amp;page=2\" rel=\"next\">Next</a>");
  for (const char* second : {"2", "9"}) {  // a page past the end shows the last
    SCOPED_TRACE(second);
    page = Get(std::string("/members/search?surname=pagefield&page=") + second);
    ASSERT_TRUE(page);
    // With 30 rows and 25 to a page, the second page holds 26 to 30. Asking for page 9 has to give
    // the same rows, the same count line and the same navigation as page 2.
    EXPECT_EQ(Between(page->body, "<p id=\"count\">", "</p>"), "30 members match; 26 to 30 shown.");
    EXPECT_EQ(ResultNames(page->body), "A26 Pagefield|A27 Pagefield|A28 Pagefield|A29 Pagefield|A30 Pagefield|");
    EXPECT_EQ(Between(page->body, "<nav class=\"pages\" aria-label=\"Result pages\" id=\"pages\">", "</nav>"),
              "<a href=\"/members/search?surname=pagefield&amp;page=1\" rel=\"prev\">Previous</a> Page 2 of 2");
  }
  page = Get("/members/search?surname=pagefield&sort=number&page=2");
  ASSERT_TRUE(page);
  // The chosen order must travel with the page links, or going back would show a page of a
  // differently sorted list.
  EXPECT_NE(page->body.find("href=\"/members/search?surname=pagefield&amp;sort=number&amp;page=1\""),
            std::string::npos);
}

TEST_F(PagesTest, SearchResultsAsCsv) {
  // The forename begins with an equals sign, which a spreadsheet would take for a formula, and the
  // surname holds a comma and quotes, which CSV has to quote.
  db_.Exec(
      "INSERT INTO individual (individual_ref, individual_status, forenames, surname) VALUES "
      "(201, 51, '=HYPERLINK(\"x\")', 'Marsh, \"Jr\"')");
  auto csv = Get("/members/search.csv?surname=mar");
  ASSERT_TRUE(csv);
  ASSERT_EQ(csv->status, 200);
  EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv->get_header_value("Content-Disposition"), "attachment; filename=\"members.csv\"");
  // An apostrophe before the equals sign makes a spreadsheet read the name as text. The field is
  // enclosed in quotes because of its comma and quotes, and the inner quotes are doubled. Person
  // 201 has a status but no member row, so the number column says so in words and the address
  // columns stay empty.
  EXPECT_EQ(csv->body,
            "Reference,Name,Member number,Status,Town,Postcode\r\n"
            "101,Mr Edwin Marable,101,Current member,Ashby Carrow,ZZ1 4AB\r\n"
            "1,Mr Edwin James Marrable,1,Current member,Ashby Carrow,ZZ1 4AB\r\n"
            "201,\"'=HYPERLINK(\"\"x\"\") Marsh, \"\"Jr\"\"\",No membership,Current member,,\r\n");
  // Without terms the page shows its form, but a download has no form to show, so the request is
  // refused.
  csv = Get("/members/search.csv");
  ASSERT_TRUE(csv);
  EXPECT_EQ(csv->status, 400);
}

TEST_F(PagesTest, OrganisationSearch) {
  struct Case {
    std::string query;
    std::string links;
  };
  // The number searched for is the member number, not the organisation's own: 9 finds organisation
  // 3. Names match from their beginning and without regard to case, so "fellgate map" finds the
  // Fellgate Mapping Partnership.
  const std::vector<Case> cases = {
      {"name=holl", "3:Hollin Vale District Council|"},
      {"name=fellgate%20map", "2:Fellgate Mapping Partnership|"},
      {"name=Brackenridge%20S", "1:Brackenridge Surveys Ltd|"},
      {"town=fellgate", "2:Fellgate Mapping Partnership|"},
      {"postcode=zz2", "1:Brackenridge Surveys Ltd|"},
      {"number=9", "3:Hollin Vale District Council|"},
      {"name=zzz", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto page = Get("/organisations/search?" + c.query);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    std::string table = Between(page->body, "<table class=\"list\" id=\"results\">", "</table>");
    // Captures the reference and the name, so a link with the right text that leads to another
    // organisation fails.
    std::regex link("<a href=\"/organisations/view\\?id=([0-9]+)\">([^<]*)</a>");
    std::string links;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), link); it != std::sregex_iterator(); ++it) {
      links += (*it)[1].str() + ":" + (*it)[2].str() + "|";
    }
    EXPECT_EQ(links, c.links);
  }
  auto page = Get("/organisations/search?name=fell");
  ASSERT_TRUE(page);
  EXPECT_EQ(
      Between(page->body, "<table class=\"list\" id=\"results\">\r\n", "</table>"),
      "<tr><th>Name</th><th>Member number</th><th>Status</th><th>Town</th><th>Postcode</th></tr>\r\n"
      "<tr><td><a href=\"/organisations/view?id=2\">Fellgate Mapping Partnership</a></td><td>8</td><td>Active</td>"
      "<td>Fellgate</td><td>ZZ5 2LP</td></tr>\r\n");
}

TEST_F(PagesTest, PagesCarryTheViewportAndTheStyle) {
  auto page = Get("/members/search");
  ASSERT_TRUE(page);
  // Compares the whole head, so an added, missing or reordered element is noticed, not just a lost
  // viewport line.
  EXPECT_EQ(Between(page->body, "<head>\r\n", "</head>"),
            "<meta charset=\"utf-8\">\r\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
            "<title>Find a member - tarnbeck</title>\r\n<link rel=\"stylesheet\" href=\"/common/site.css\">\r\n");
  auto css = Get("/common/site.css");
  ASSERT_TRUE(css);
  EXPECT_NE(css->body.find("@media (max-width: 40em) {"), std::string::npos);
  // The style sheet has bare line feeds, unlike the CRLF of the pages, and the searched text
  // depends on that.
  EXPECT_NE(css->body.find("@media print {\n  nav, form, nav.pages, #csv { display: none; }"), std::string::npos);
}

TEST_F(PagesTest, NavigationMarksTheCurrentPage) {
  struct Case {
    std::string path;
    std::string marked;  // the marked entry's anchor
  };
  // The aria-current attribute appears when the entry's own page is open. A record's page marks
  // the entry it belongs to by class alone, as that entry leads to the search and not to the page
  // shown.
  const std::vector<Case> cases = {
      {"/members/search", "<a href=\"/members/search\" class=\"current\" aria-current=\"page\">Find a member</a>"},
      {"/members/view?id=1", "<a href=\"/members/search\" class=\"current\">Find a member</a>"},
      {"/members/new", "<a href=\"/members/new\" class=\"current\" aria-current=\"page\">New member</a>"},
      {"/organisations/search",
       "<a href=\"/organisations/search\" class=\"current\" aria-current=\"page\">Organisations</a>"},
      {"/organisations/view?id=1", "<a href=\"/organisations/search\" class=\"current\">Organisations</a>"},
      {"/reports/", "<a href=\"/reports/\" class=\"current\" aria-current=\"page\">Reports</a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto page = Get(c.path);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    std::string nav = Between(page->body, "<nav>", "</nav>");
    EXPECT_NE(nav.find(c.marked), std::string::npos) << nav;
    // Searches again from one past the first mark to find a second. With no mark at all, npos + 1
    // wraps to 0 and this search finds nothing either; that case is caught by the expectation
    // above.
    size_t first = nav.find("class=\"current\"");
    EXPECT_EQ(nav.find("class=\"current\"", first + 1), std::string::npos) << "one entry marked";
  }
}

TEST_F(PagesTest, StaticFilesTheFormsReferTo) {
  // Runs over the site's own table, so a file added there is tested without a change here: path,
  // content type and body must come back as the table has them.
  for (const StaticFile& file : StaticFiles()) {
    SCOPED_TRACE(std::string(file.path));
    auto result = Get(std::string(file.path));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), file.content_type);
    EXPECT_EQ(result->body, file.body);
  }
  auto gif = Get("/custom/padlock.gif");
  ASSERT_TRUE(gif);
  // Checks the six bytes that open a GIF, so a body cut short at the start or replaced by a text
  // is noticed even if the table itself is wrong.
  EXPECT_EQ(gif->body.substr(0, 6), "GIF89a");
  auto script = Get("/common/paf.js");
  ASSERT_TRUE(script);
  // The opening bracket ends the name, so a function whose name merely begins the same way does
  // not count.
  for (const char* function : {"function openPafWindow(", "function getFormName(", "function prepareAddressForPaf(",
                               "function setAddressValuesForPaf(", "function clearAddressForPaf("}) {
    EXPECT_NE(script->body.find(function), std::string::npos) << function;
  }
}

TEST_F(PagesTest, PostcodeLookupOverTheAddressesOnRecord) {
  auto result = Get("/common/paf-lookup?postcode=zz2%201hx");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
  // Compared as one string, so the order of the keys, here alphabetical, matters. The building's
  // name, Brackenridge Court, appears in display but not in the address lines.
  EXPECT_EQ(result->body,
            "[{\"add1\":\"4 Quay Street\",\"add2\":\"\",\"add3\":\"\",\"country\":\"United Kingdom\",\"county\":"
            "\"Fellshire\",\"display\":\"Brackenridge Court, 4 Quay Street, Kirkhallow, ZZ2 1HX\",\"postcode\":\"ZZ2 "
            "1HX\",\"town\":\"Kirkhallow\"}]");
  // A single letter, a postcode nobody has and an overlong text give an empty array, so the
  // calling script can read the answer the same way in these cases.
  for (const char* query : {"postcode=Z", "postcode=QQ9", "postcode=ZZ1234567890"}) {
    SCOPED_TRACE(query);
    result = Get(std::string("/common/paf-lookup?") + query);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "[]");
  }
}

// Fields of an address form for a person. The link is that of the address to amend, or "0" for a
// new one. There is no main_loc, so a test that amends a main address has to add it, and no
// _token, which a test posting through its own client must add too.
httplib::Params AddressPost(const std::string& sys, const std::string& link, const std::string& add1,
                            const std::string& town, const std::string& postcode, const std::string& type) {
  return {{"EntityType", "INDIVIDUAL"}, {"SysRef", sys},        {"LocRef", link}, {"Add1", add1},   {"Town", town},
          {"County", "Fellshire"},      {"Postcode", postcode}, {"Cref", "44"},   {"LocType", type}};
}

TEST_F(PagesTest, AmendmentOfASharedAddressMakesANewLocationAndClosesTheOldLink) {
  // Link 3 shares the firm's office and may not edit it.
  auto result = Post("/address/save", AddressPost("1", "3", "5 Quay Street", "Kirkhallow", "ZZ2 1HX", "2"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 303);
  EXPECT_EQ(result->get_header_value("Location"), "/members/view?id=1&saved=address");
  // The old link is kept and given an end date, so the person's past address stays on record;
  // nullopt here would mean that it is still open.
  EXPECT_NE(db_.Scalar("SELECT valid_to FROM individual_loc WHERE ind_loc_ref = 3"), std::nullopt);
  // Ordering by the link's number puts the new one last. It has type 2 as posted, and edit_link 1,
  // so its own copy may be edited in place next time, unlike the shared one it replaces.
  EXPECT_EQ(db_.Rows("SELECT l.address1, l.town, l.postcode, k.type, k.edit_link FROM individual_loc k JOIN location l "
                     "ON l.location_ref = k.location_ref WHERE k.individual_ref = 1 AND k.valid_to IS NULL ORDER BY "
                     "k.ind_loc_ref"),
            (std::vector<std::vector<std::string>>{{"Orchard Row", "Ashby Carrow", "ZZ1 4AB", "1", "1"},
                                                   {"5 Quay Street", "Kirkhallow", "ZZ2 1HX", "2", "1"}}));
  EXPECT_EQ(db_.Scalar("SELECT address1 FROM location WHERE location_ref = 3"), "Quay Street");  // the firm's row
  auto page = Get("/members/view?id=1&saved=address");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<p class=\"note\" id=\"notice\">The address was saved.</p>"), std::string::npos);
}

TEST_F(PagesTest, AmendmentOfAHomeAddressUpdatesInPlace) {
  // The form of a main address sends its main mark back in a hidden field.
  httplib::Params post = AddressPost("1", "1", "Orchard Row", "Ashby Carrow", "ZZ1 4AC", "1");
  // Without this field the save would not be the same as sending the page's own form back, and the
  // check of main_location below would test something else.
  post.emplace("main_loc", "Y");
  auto result = Post("/address/save", post);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 303);
  EXPECT_EQ(db_.Scalar("SELECT postcode FROM location WHERE location_ref = 1"), "ZZ1 4AC");
  // Person 1 had three links before the save. Still having three, with link 1 still open, shows
  // that the amendment went into the existing location and made no new link.
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual_loc WHERE individual_ref = 1"), 3);
  EXPECT_EQ(db_.Scalar("SELECT valid_to FROM individual_loc WHERE ind_loc_ref = 1"), std::nullopt);
  EXPECT_EQ(db_.Scalar("SELECT main_location FROM individual_loc WHERE ind_loc_ref = 1"), "Y");
  // The same form again changes nothing.
  result = Post("/address/save", post);
  ASSERT_TRUE(result);
  // The redirect's saved value tells the two outcomes apart: address when something was written,
  // unchanged when the posted values equal the stored ones.
  EXPECT_EQ(result->get_header_value("Location"), "/members/view?id=1&saved=unchanged");
}

TEST_F(PagesTest, EmptyMandatoryFieldsShowTheMessagesAndWriteNothing) {
  // Person 6 would get a new location from this post if the check let it through, so the number of
  // locations is enough to show that it did not.
  const long long before = db_.Count("SELECT count(*) FROM location");
  httplib::Params post = AddressPost("6", "0", "", "", "ZZ5 1AA", "1");
  // A validator sent back by the browser is not the one the check uses.
  post.emplace("AddValidate", "");
  auto result = Post("/address/save", post);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422);
  // The postcode is filled in and brings no message. The links point to the field ids, in the
  // order of the form.
  EXPECT_EQ(Between(result->body, "<h2>There is a problem</h2>\r\n<ul>\r\n", "</ul>"),
            "<li><a href=\"#Add1\">Address is a mandatory field.</a></li>\r\n"
            "<li><a href=\"#Town\">Town is a mandatory field.</a></li>\r\n");
  // The form comes back with what was typed.
  EXPECT_NE(result->body.find("id=\"PostCode\" name=\"Postcode\" maxlength=15 size=40 value=\"ZZ5 1AA\""),
            std::string::npos);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM location"), before);
}

TEST_F(PagesTest, EditFormCarriesTheStoredValues) {
  // Link 3 is person 1's work address, which has a differentiator, so that field can be seen to be
  // filled as well. The hidden EntityType, SysRef and LocRef are what a save needs to find the
  // same link again.
  auto page = Get("/address/edit?entity=INDIVIDUAL&sys=1&link=3");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  // The library's form, with the stored values and the owner's hidden fields.
  for (const char* piece : {
           "id=\"Differentiator\" name=\"Differentiator\" maxlength=40 size=40 value=\"Office\"",
           "id=\"Add1\" name=\"Add1\" maxlength=40 size=40 value=\"Quay Street\"",
           "id=\"PostCode\" name=\"Postcode\" maxlength=15 size=40 value=\"ZZ2 1HX\"",
           "<option value=\"44\" selected>United Kingdom</option>",
           "<option value=\"2\" selected>Work address</option>",
           "<input type=\"hidden\" id=\"EntityType\" name=\"EntityType\" value=\"INDIVIDUAL\">",
           "<input type=\"hidden\" id=\"SysRef\" name=\"SysRef\" value=\"1\">",
           "<input type=\"hidden\" id=\"LocRef\" name=\"LocRef\" value=\"3\">",
           "<input type=\"hidden\" id=\"AddValidate\" name=\"AddValidate\" "
           "value=\"Add1,Address:|Town,Town:|Postcode,Postcode:|\">",
           "<script src=\"../common/paf.js\"></script>",
       }) {
    // Prints the missing piece, as the loop has no trace of its own.
    EXPECT_NE(page->body.find(piece), std::string::npos) << piece;
  }
}

TEST_F(PagesTest, ConcurrentPostsAreAllStored) {
  // The site is started and the session set up on this thread, so the workers have nothing to
  // initialise and just read the shared values.
  StartSite();
  const std::string token = Token();
  // Copied after the token was asked for, so that cookie and token belong to the same session; the
  // posts below send both.
  const std::string cookie = cookie_;
  constexpr int kThreads = 8;
  constexpr int kPosts = 10;
  std::atomic<int> stored{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes it while earlier threads
    // run. The rest is captured by reference and stays alive until the joins.
    threads.emplace_back([&, t] {
      // A client per thread gives each its own connection, so the posts really reach the server
      // side by side.
      auto client = Client();
      for (int i = 0; i < kPosts; ++i) {
        // The house number is unique across threads: thread 7 uses 700 to 709, and ten posts never
        // reach the next hundred. LocRef 0 makes each post a new address for person 6.
        httplib::Params post =
            AddressPost("6", "0", std::to_string(t * 100 + i) + " Load Street", "Fellgate", "ZZ5 9ZZ", "3");
        // These posts go through the thread's client and not the fixture's Post, so token and
        // cookie are added by hand.
        post.emplace("_token", token);
        auto result = client.Post("/address/save", {{"Cookie", cookie}}, post);
        // A lost connection gives an empty result and is simply not counted; the total after the
        // joins then falls short.
        if (result && result->status == 303) ++stored;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Eight threads with ten posts make 80. The redirects, the locations and the links are counted
  // separately, so a save that was confirmed but lost, or a location left without its link, shows
  // in one of the three.
  EXPECT_EQ(stored, kThreads * kPosts);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM location WHERE address1 LIKE '% Load Street'"), kThreads * kPosts);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual_loc k JOIN location l ON l.location_ref = k.location_ref "
                      "WHERE k.individual_ref = 6 AND l.address1 LIKE '% Load Street'"),
            kThreads * kPosts);
}

TEST_F(PagesTest, PageTextsAreReloadedWhenTheDatabaseChanges) {
  // Works on the cache directly, without a site. The interval of zero makes it look at the
  // database file on every use, so the test needs no waiting.
  HostCache cache(SqliteConnectionString(db_.path()), db_.path(), std::chrono::milliseconds(0));
  cache.Load();
  EXPECT_EQ(ToTextNullAsEmpty(cache.Current().text->Item(u"GeneralTown1")), u"Town:");
  EXPECT_EQ(ToTextNullAsEmpty(cache.Current().config->Item(u"globalNewUpdate")), u"3");
  // Two reads after Load leave the counter at 1, which shows that looking at the file is not the
  // same as reading the texts again.
  EXPECT_EQ(cache.loads(), 1);  // unchanged: not read again
  db_.Exec("UPDATE web_text SET web_text = 'Town or village' WHERE web_text_label = 'Town' AND text_id = 1");
  // The key ends in the label and the text_id of the changed row, Town and 1. The new text must
  // come with the first use after the update, and with one further load.
  EXPECT_EQ(ToTextNullAsEmpty(cache.Current().text->Item(u"GeneralTown1")), u"Town or village");
  EXPECT_EQ(cache.loads(), 2);
}

TEST_F(PagesTest, FormLabelsComeFromThePageTexts) {
  // Started before the update, so it is a running site that has to notice the change, not one that
  // reads the new text at its start.
  StartSite();
  db_.Exec("UPDATE web_text SET web_text = 'Street and number:' WHERE web_text_label = 'Address1' AND text_id = 1");
  // The site checks the file at most once a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  auto page = Get("/address/edit?entity=INDIVIDUAL&sys=1&link=1");
  ASSERT_TRUE(page);
  // The label takes its text from the table, but the spaces after it belong to the form's own
  // markup and stay as they were.
  EXPECT_NE(page->body.find("<td class=\"Text\">Street and number:&nbsp;&nbsp;   </td>"), std::string::npos);
}

}  // namespace
}  // namespace tarnbeck::site
