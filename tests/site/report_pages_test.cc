// The report pages: each parameter type with its input, a page's parameters saved into the report
// store (read back from the database), the render button that renders what the form shows, a failed
// save that comes back with what was typed and stores nothing, and a new page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/site_fixture.h"

namespace tarnbeck::site {
namespace {

// Drives the report pages over HTTP, compares the returned HTML with exact text, and reads the
// database directly, so that both what the user is shown and what is stored get checked. Form
// fields are named "p" plus the parameter's definition number, so p2 in a post and
// StoredValue("2") mean the same parameter. An accepted post answers 303 with a Location to
// follow, a refused one answers 422 with the form again. Tests of a refusal read the stored state
// before posting and compare it afterwards.
class ReportPagesTest : public SiteTest {
 protected:
  // The stored value of `definition` on page instance `page`.
  std::string StoredValue(const std::string& definition, const std::string& page = "1") {
    // "(none)" marks a missing row, so it cannot be mistaken for a parameter stored as empty text.
    // Both arguments are joined into the SQL as they stand and must be plain numbers.
    return db_
        .Scalar(
            "SELECT p.parameter_value FROM report_page_instance_parameter x JOIN report_parameter p ON "
            "p.report_parameter_ref = x.report_parameter_ref WHERE x.report_page_instance_ref = " +
            page + " AND x.report_parameter_definition_ref = " + definition)
        .value_or("(none)");
  }
  // Every stored value of every page, to show that a refused save changed none of them.
  std::vector<std::vector<std::string>> AllStoredValues() {
    // The ORDER BY matters: two snapshots are compared with ==, and without it the database may
    // return the same rows in a different order.
    return db_.Rows(
        "SELECT x.report_page_instance_ref, x.report_parameter_definition_ref, p.parameter_value FROM "
        "report_page_instance_parameter x JOIN report_parameter p ON p.report_parameter_ref = x.report_parameter_ref "
        "ORDER BY 1, 2");
  }
  // A GET of `target` exactly as a browser follows a link it was given (the client would otherwise
  // decode and encode it again, "%2D" becoming "-").
  httplib::Result GetAsIs(const std::string& target) {
    auto client = Client();
    // The render link carries check sums and a signature over its text, so it has to arrive at the
    // server character for character.
    client.set_url_encode(false);
    return client.Get(target.c_str(), {{"Cookie", cookie_}});
  }
  static std::string Table(const std::string& body) {
    // The line break belongs to the start marker, so the result begins directly with the first
    // row.
    return Between(body, "<table class=\"list\" id=\"parameters\">\r\n", "</table>");
  }
};

// The first row of what Table returns; expectations of a whole table start with it.
const std::string kHeader = "<tr><th>Parameter</th><th>Prompt</th><th>Value</th></tr>\r\n";

// Compares the complete table in one piece, so the order of the rows, the input chosen for each
// type and the escaping of quotes and ampersands are all fixed by one expectation.
TEST_F(ReportPagesTest, EachTypeHasItsInput) {
  // Report 3 has a parameter of every type: number, date and time, text, Boolean, currency, date, and
  // texts with quotes; page 4 holds stored values for three of them, listed after the defaults.
  auto page = Get("/reports/page?report=3&page=4");
  // The result is empty when no response came back, so this must stop the test before page-> is
  // used. The later tests do the same.
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200) << page->body;
  EXPECT_EQ(Table(page->body),
            kHeader +
                "<tr><td>Grade</td><td><label for=\"p5\">Membership grade number</label></td><td><input "
                "inputmode=\"decimal\" id=\"p5\" name=\"p5\" size=\"30\" value=\"3\"></td></tr>\r\n"
                "<tr><td>Reminder sent</td><td><label for=\"p6\">Reminder sent at</label></td><td><input "
                "type=\"datetime-local\" step=\"1\" id=\"p6\" name=\"p6\" size=\"30\" value=\"2024-02-20T09:30\">"
                "</td></tr>\r\n"
                "<tr><td>Minimum fee</td><td><label for=\"p9\">Lowest fee owed</label></td><td><input "
                "inputmode=\"decimal\" id=\"p9\" name=\"p9\" size=\"30\" value=\"25.50\"></td></tr>\r\n"
                "<tr><td>Notes</td><td><label for=\"p11\">Note for the member&#39;s letter</label></td><td><input "
                "id=\"p11\" name=\"p11\" size=\"30\" value=\"O&#39;Brien &amp; Sons\"></td></tr>\r\n"
                "<tr><td>Filter</td><td><label for=\"p12\">Extra condition</label></td><td><input id=\"p12\" "
                "name=\"p12\" size=\"30\" value=\"town = &#39;Kirkhallow&#39;\"></td></tr>\r\n"
                "<tr><td>Region</td><td><label for=\"p7\">Region to list</label></td><td><input id=\"p7\" "
                "name=\"p7\" size=\"30\" value=\"Ashby Carrow\"></td></tr>\r\n"
                "<tr><td>Members only</td><td><label for=\"p8\">Members only?</label></td><td><select id=\"p8\" "
                "name=\"p8\"><option value=\"True\">Yes</option><option value=\"False\" selected>No</option>"
                "</select></td></tr>\r\n"
                "<tr><td>Renewal date</td><td><label for=\"p10\">Renewals due by</label></td><td><input "
                "type=\"date\" id=\"p10\" name=\"p10\" size=\"30\" value=\"2024-04-01\"></td></tr>\r\n");
  // The render button is part of the form, after the save button that Enter presses.
  EXPECT_EQ(Between(page->body, "</table>\r\n", "</form>"),
            "<p><button type=\"submit\" id=\"save\">Save the parameters</button> <button type=\"submit\" "
            "name=\"then\" value=\"render\" id=\"render\">Save and render the report</button></p>\r\n");
  // Rendering must not be a plain link: following one would leave behind whatever had been typed
  // into the form but not yet saved.
  EXPECT_EQ(page->body.find("<a id=\"render\""), std::string::npos);
}

TEST_F(ReportPagesTest, ABooleanThatIsNeitherYesNorNoStaysChosenUntilChanged) {
  // Row 3 is the one page 1 uses for definition 3, as StoredValue("3") shows further down.
  db_.Exec("UPDATE report_parameter SET parameter_value = 'maybe' WHERE report_parameter_ref = 3");
  auto page = Get("/reports/page?report=1&page=1");
  ASSERT_TRUE(page);
  // The odd value gets an option of its own, selected. Without it a browser would preselect the
  // first option, Yes, and saving some other field would silently turn "maybe" into True.
  EXPECT_EQ(Between(page->body, "<label for=\"p3\">Include lapsed members?</label></td><td>", "</td>"),
            "<select id=\"p3\" name=\"p3\"><option value=\"maybe\" selected>maybe</option><option "
            "value=\"True\">Yes</option><option value=\"False\">No</option></select>");
  // Saved as shown (another field changed): the value stays as it is.
  auto saved = Post("/reports/save", {{"report", "1"}, {"page", "1"}, {"p1", "Fellgate"}, {"p3", "maybe"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  // The changed town proves that the save really ran, so the "maybe" checked next survived a save
  // and was not merely left alone by a refused one.
  EXPECT_EQ(StoredValue("1"), "Fellgate");
  EXPECT_EQ(StoredValue("3"), "maybe");
  saved = Post("/reports/save", {{"report", "1"}, {"page", "1"}, {"p3", "True"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(StoredValue("3"), "True");
}

TEST_F(ReportPagesTest, SaveStoresTheValuesAndStaysOnThePage) {
  auto saved = Post("/reports/save", {{"report", "1"}, {"page", "1"}, {"p1", "Kirkhallow"}, {"p3", "True"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  // Post hands back the redirect itself, not the page behind it, so the address can be checked
  // here and followed by hand below. The saved=1 in it is what brings up the notice.
  EXPECT_EQ(saved->get_header_value("Location"), "/reports/page?report=1&page=1&saved=1");
  EXPECT_EQ(StoredValue("1"), "Kirkhallow");
  EXPECT_EQ(StoredValue("3"), "True");
  EXPECT_EQ(StoredValue("2"), "2018-01-01");  // not posted: unchanged
  auto page = Get(saved->get_header_value("Location"));
  ASSERT_TRUE(page);
  EXPECT_EQ(Between(page->body, "</h1>\r\n", "<p>Report:"),
            "<p class=\"note\" id=\"notice\">The parameters were saved.</p>\r\n");
  EXPECT_NE(page->body.find("<input id=\"p1\" name=\"p1\" size=\"30\" value=\"Kirkhallow\">"), std::string::npos);
}

TEST_F(ReportPagesTest, SaveAndRenderRendersTheValuesOnTheForm) {
  // then=render is the name and value of the render button, so this body is what a browser sends
  // when that button is pressed. p3 is left out, and the report below still gets its stored value,
  // False.
  const std::string link = PostedLocation("/reports/save", "report=1&page=1&p1=Kirkhallow&p2=2020-06-30&then=render");
  EXPECT_EQ(StoredValue("1"), "Kirkhallow");
  EXPECT_EQ(StoredValue("2"), "2020-06-30");
  // rfind with position 0 looks at the start of the text only, which makes this a test for a
  // prefix. The rest of the link, from the check sum on, is not compared as text.
  ASSERT_EQ(link.rfind("/reports/render?pTown=Kirkhallow&PCheckSum1=", 0), 0u) << link;
  auto render = GetAsIs(link);
  ASSERT_TRUE(render);
  EXPECT_EQ(render->status, 200) << link << "\n" << render->body;
  EXPECT_EQ(Between(render->body, "<p class=\"note\" id=\"verdict\">", "</p>"),
            "Every check sum verifies (4 parameters).");
  // One date field reaches the report both whole and in parts: 2020-06-30 gives pSince as typed,
  // pSinceD 30, pSinceM 6 without a leading zero, and pSinceY 2020.
  for (const char* row : {"<tr><td>pTown</td><td>Kirkhallow</td></tr>", "<tr><td>pSince</td><td>2020-06-30</td></tr>",
                          "<tr><td>pSinceD</td><td>30</td></tr>", "<tr><td>pSinceM</td><td>6</td></tr>",
                          "<tr><td>pSinceY</td><td>2020</td></tr>", "<tr><td>pLapsed</td><td>False</td></tr>"}) {
    EXPECT_NE(render->body.find(row), std::string::npos) << row;
  }

  std::string forged = link;
  // Replaces the 10 letters of "Kirkhallow" and leaves the check sums and the signature as they
  // were. Both must then fail: the check sum of pTown, and the signature over the whole URL.
  forged.replace(forged.find("Kirkhallow"), 10, "Fellgate");
  render = GetAsIs(forged);
  ASSERT_TRUE(render);
  EXPECT_EQ(render->status, 400);
  EXPECT_EQ(Between(render->body, "<ul class=\"messages\" id=\"verdict\">\r\n", "</ul>"),
            "<li>pTown: PCheckSum1 does not match the value of pTown</li>\r\n<li>the signature does not match the "
            "URL</li>\r\n");
}

TEST_F(ReportPagesTest, AFailedSaveShowsWhatWasTypedBesideItsErrorsAndStoresNothing) {
  // A save is all or nothing: p1 is acceptable here and p2 and p3 are not, so even the town must
  // stay as it was. The snapshot covers the other pages too.
  const auto before = AllStoredValues();
  auto result = Post(
      "/reports/save",
      {{"report", "1"}, {"page", "1"}, {"p1", "Fellgate <b>"}, {"p2", "soon"}, {"p3", "maybe"}, {"then", "render"}});
  ASSERT_TRUE(result);
  // The post also asks for then=render, but a refused save answers with the form and does not go
  // on to the report.
  EXPECT_EQ(result->status, 422);
  EXPECT_EQ(Between(result->body, "<title>", "</title>"), "Error: Ashby Carrow members - tarnbeck");
  // Each message links to the id of its field, so the summary and the inputs in the table must
  // agree on p2 and p3.
  EXPECT_EQ(Between(result->body, "<h1>Ashby Carrow members</h1>\r\n", "<p>Report:"),
            "<div class=\"error-summary\" role=\"alert\" tabindex=\"-1\" id=\"error-summary\"><h2>There is a "
            "problem</h2>\r\n<ul>\r\n<li><a href=\"#p2\">Joined since must be a date.</a></li>\r\n<li><a "
            "href=\"#p3\">Include lapsed must be Yes or No.</a></li>\r\n</ul></div>\r\n");
  // The typed values come back escaped, "<b>" as text. The date turns into a plain text input,
  // since a date input cannot hold "soon". "maybe" is refused here because it is not what is
  // stored, unlike in the test where it was. Sort order was not posted and shows the value it has.
  EXPECT_EQ(Table(result->body),
            kHeader +
                "<tr><td>Town</td><td><label for=\"p1\">Town to list</label></td><td><input id=\"p1\" name=\"p1\" "
                "size=\"30\" value=\"Fellgate &lt;b&gt;\"></td></tr>\r\n"
                "<tr><td>Joined since</td><td><label for=\"p2\">Members who joined on or after</label></td><td><input "
                "id=\"p2\" name=\"p2\" aria-invalid=\"true\" aria-describedby=\"p2-error\" size=\"30\" "
                "value=\"soon\"> <span class=\"field-error\" id=\"p2-error\">Error: Joined since must be a date."
                "</span></td></tr>\r\n"
                "<tr><td>Include lapsed</td><td><label for=\"p3\">Include lapsed members?</label></td><td><select "
                "id=\"p3\" name=\"p3\" aria-invalid=\"true\" aria-describedby=\"p3-error\"><option value=\"maybe\" "
                "selected>maybe</option><option value=\"True\">Yes</option><option value=\"False\">No</option>"
                "</select> <span class=\"field-error\" id=\"p3-error\">Error: Include lapsed must be Yes or No.</span>"
                "</td></tr>\r\n"
                "<tr><td>Sort order</td><td><label for=\"p0\">Sort by</label></td><td><input id=\"p0\" name=\"p0\" "
                "size=\"30\" value=\"Surname\"></td></tr>\r\n");
  EXPECT_EQ(AllStoredValues(), before);

  // A text longer than the store keeps (each ' stored twice) is refused the same way.
  std::string quoted;
  // 85 times a' is 170 characters as typed, but 85 * 3 = 255 once each quote is doubled, which is
  // exactly the limit. The added "b" makes 256 and is refused.
  for (int i = 0; i < 85; ++i) quoted += "a'";
  result = Post("/reports/save", {{"report", "1"}, {"page", "1"}, {"p1", quoted + "b"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422);
  EXPECT_EQ(Between(result->body, "<li><a href=\"#p1\">", "</a>"),
            "Town is too long: at most 255 characters, each &#39; counting as two.");
  std::string shown;
  for (int i = 0; i < 85; ++i) shown += "a&#39;";
  EXPECT_NE(result->body.find("<input id=\"p1\" name=\"p1\" aria-invalid=\"true\" aria-describedby=\"p1-error\" "
                              "size=\"30\" value=\"" +
                              shown + "b\">"),
            std::string::npos);
  EXPECT_EQ(AllStoredValues(), before);
  // Without the "b" the text takes exactly 255 characters and must be accepted, which pins the
  // limit from the other side.
  result = Post("/reports/save", {{"report", "1"}, {"page", "1"}, {"p1", quoted}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 303) << result->body;
  // The column itself holds the doubled quotes, so reading it directly gives a'' where the user
  // typed a'.
  std::string stored;
  for (int i = 0; i < 85; ++i) stored += "a''";
  EXPECT_EQ(StoredValue("1"), stored);
}

// Posts one field alone per case, so a refusal can only come from the value under test.
TEST_F(ReportPagesTest, DatesAreCheckedAgainstTheirTypeAndStoredInOneForm) {
  struct Case {
    const char* definition;  // 2: a date (page 1); 6: a date and time (page 4)
    const char* typed;
    const char* stored;  // "" when refused
  };
  // Slashed dates are read day first: 05/03/2021 is 5 March. Surrounding spaces are dropped.
  // 2021-02-29 is refused because 2021 is no leap year. For a date and time, missing seconds
  // become :00 and a date alone becomes midnight, but a time alone lacks its date and is refused.
  const Case cases[] = {
      {"2", "2021-03-05", "2021-03-05"},
      {"2", "05/03/2021", "2021-03-05"},  // the regional short date of a browser without date inputs
      {"2", " 2021-03-05 ", "2021-03-05"},
      {"2", "2021-02-29", ""},
      {"2", "10:30", ""},
      {"2", "2021-03-05T10:30", ""},  // a time on a date
      {"2", "", ""},
      {"6", "2024-02-21T08:05", "2024-02-21T08:05:00"},
      {"6", "2024-02-21T08:05:09", "2024-02-21T08:05:09"},
      {"6", "21/02/2024 08:05", "2024-02-21T08:05:00"},
      {"6", "2024-02-21", "2024-02-21T00:00:00"},
      {"6", "08:05", ""},
      {"6", "tomorrow", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.definition) + " typed \"" + c.typed + "\"");
    // Only definitions 2 and 6 are told apart, and the report, the page and the expected message
    // all follow from this; a case for another definition would need its own branch.
    const bool date = std::string(c.definition) == "2";
    const std::string page = date ? "1" : "4";
    // Read anew for each case, because the cases share one database and an accepted one leaves its
    // value behind for the next.
    const std::string before = StoredValue(c.definition, page);
    auto result = Post("/reports/save",
                       {{"report", date ? "1" : "3"}, {"page", page}, {std::string("p") + c.definition, c.typed}});
    ASSERT_TRUE(result);
    if (*c.stored == '\0') {
      EXPECT_EQ(result->status, 422);
      EXPECT_EQ(Between(result->body, "<li><a href=\"#p" + std::string(c.definition) + "\">", "</a>"),
                date ? "Joined since must be a date." : "Reminder sent must be a date and time.");
      EXPECT_EQ(StoredValue(c.definition, page), before);
    } else {
      EXPECT_EQ(result->status, 303) << result->body;
      EXPECT_EQ(StoredValue(c.definition, page), c.stored);
    }
  }
}

TEST_F(ReportPagesTest, ADateStoredInAnotherFormIsShownInTheInputsFormAndKeptWhenSentUnchanged) {
  // Day first again: 01/02/2016 is 1 February, so the date input below must show 2016-02-01.
  db_.Exec("UPDATE report_parameter SET parameter_value = '01/02/2016' WHERE report_parameter_ref = 2");
  auto page = Get("/reports/page?report=1&page=1");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<input type=\"date\" id=\"p2\" name=\"p2\" size=\"30\" value=\"2016-02-01\">"),
            std::string::npos);
  auto saved = Post("/reports/save", {{"report", "1"}, {"page", "1"}, {"p1", "Fellgate"}, {"p2", "2016-02-01"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(StoredValue("1"), "Fellgate");
  // What was sent is the date as the page showed it, not the text in the store. It counts as
  // unchanged, so the stored form is not rewritten to 2016-02-01, although the town was saved by
  // the same post.
  EXPECT_EQ(StoredValue("2"), "01/02/2016");
  // A stored text that is no date is shown as it is, in a text input (a date input would send it back
  // empty), and kept while it is sent back unchanged.
  db_.Exec("UPDATE report_parameter SET parameter_value = 'start of term' WHERE report_parameter_ref = 2");
  page = Get("/reports/page?report=1&page=1");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<input id=\"p2\" name=\"p2\" size=\"30\" value=\"start of term\">"), std::string::npos);
  // A text that is no date passes here only because it is already stored; as a new value, "soon"
  // is refused in the test of failed saves.
  saved = Post("/reports/save", {{"report", "1"}, {"page", "1"}, {"p1", "Kirkhallow"}, {"p2", "start of term"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(StoredValue("1"), "Kirkhallow");
  EXPECT_EQ(StoredValue("2"), "start of term");
}

TEST_F(ReportPagesTest, UnknownPageIsNotFound) {
  auto missing = Get("/reports/page?report=1&page=3");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(Between(missing->body, "<p class=\"error\">", "</p>"), "The report has no page 3.");
}

TEST_F(ReportPagesTest, NewPageHoldsTheDefaults) {
  // Counted first, so that the test depends on the growth by one and not on how many pages the
  // test data holds.
  const long long before = db_.Count("SELECT count(*) FROM report_page_instance WHERE report_ref = 1");
  auto result = Post("/reports/new", {{"report", "1"}, {"name", "Fellgate's members"}});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 303);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM report_page_instance WHERE report_ref = 1"), before + 1);
  auto page = Get(result->get_header_value("Location"));
  ASSERT_TRUE(page);
  // The name is shown with a single quote, escaped for HTML, even though the store keeps quotes
  // doubled.
  EXPECT_EQ(Between(page->body, "<h1>", "</h1>"), "Fellgate&#39;s members");
  EXPECT_NE(page->body.find("name=\"p1\" size=\"30\" value=\"Ashby Carrow\""), std::string::npos);
}

TEST_F(ReportPagesTest, ARefusedNewPageComesBackWithItsNameAndCreatesNothing) {
  // Counts the pages of all reports, so a page created under the wrong report would be noticed
  // too.
  const long long before = db_.Count("SELECT count(*) FROM report_page_instance");
  std::string quoted;
  for (int i = 0; i < 85; ++i) quoted += "a'";
  std::string shown;
  for (int i = 0; i < 85; ++i) shown += "a&#39;";
  // The store keeps 255 characters of a name, each ' written twice: 85 "a'" fit, one more letter not.
  auto result = Post("/reports/new", {{"report", "2"}, {"name", quoted + "b"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422);
  EXPECT_EQ(Between(result->body, "<title>", "</title>"), "Error: Reports - tarnbeck");
  // The error summary stands before the first report's heading. Its link leads to name2, the input
  // of the report that was posted.
  EXPECT_EQ(Between(result->body, "<h1>Reports</h1>\r\n", "<h2>Members by town</h2>"),
            "<div class=\"error-summary\" role=\"alert\" tabindex=\"-1\" id=\"error-summary\"><h2>There is a "
            "problem</h2>\r\n<ul>\r\n<li><a href=\"#name2\">A page name is at most 255 characters long, each &#39; "
            "counting as two.</a></li>\r\n</ul></div>\r\n");
  // The reports page has one form per report. They share the field name "name", but ids must be
  // unique within a page, so the report number is added: name2 for the label, the error link and
  // the error text.
  EXPECT_NE(result->body.find("<label for=\"name2\">New page</label> <input id=\"name2\" name=\"name\" size=\"30\" "
                              "value=\"" +
                              shown +
                              "b\" aria-invalid=\"true\" aria-describedby=\"name2-error\"> <button "
                              "type=\"submit\">Create</button> <span class=\"field-error\" id=\"name2-error\">Error: A "
                              "page name is at most 255 characters long, each &#39; counting as two.</span></form>"),
            std::string::npos);
  // The other reports' forms are as they always are.
  EXPECT_NE(result->body.find("<label for=\"name1\">New page</label> <input id=\"name1\" name=\"name\" size=\"30\" "
                              "value=\"\"> <button type=\"submit\">Create</button></form>"),
            std::string::npos);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM report_page_instance"), before);

  // An empty name is refused as well, with its own message, and likewise adds no row.
  result = Post("/reports/new", {{"report", "2"}, {"name", ""}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422);
  EXPECT_EQ(Between(result->body, "<li><a href=\"#name2\">", "</a>"), "A new page needs a name.");
  EXPECT_EQ(db_.Count("SELECT count(*) FROM report_page_instance"), before);

  // The same 85 pairs without the extra letter fill the 255 characters exactly, so this one is
  // created.
  result = Post("/reports/new", {{"report", "2"}, {"name", quoted}});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 303) << result->body;
  std::string stored;
  for (int i = 0; i < 85; ++i) stored += "a''";
  // The highest number belongs to the page just created, and its name is stored with each quote
  // doubled.
  EXPECT_EQ(db_.Scalar("SELECT page_name FROM report_page_instance ORDER BY report_page_instance_ref DESC LIMIT 1"),
            stored);
}

}  // namespace
}  // namespace tarnbeck::site
