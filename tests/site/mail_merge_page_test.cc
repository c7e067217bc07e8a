// The mail-merge page: its recipients (each current address once, filtered by status and by a name or
// address prefix, all shown ones selectable), the group's fields from the catalogue (with the editors'
// page text for one of them), the preview of subject and text merged per recipient, and the form
// sent back with its errors and everything typed and chosen.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "site/site_fixture.h"

namespace tarnbeck::site {
namespace {

// Drives the mail-merge page by whole requests and compares the HTML that comes back. A GET shows
// the form; a POST to the preview address names in its do field whether to filter, tick all shown,
// switch the group's fields or preview, and previews when that field is absent. The page's state
// travels in the form: chosen recipients are repeated to values holding e-mail row numbers, and
// Offered reads them back out of the returned list. Rows added to the demo data give the rules for
// who is a recipient something to leave out.
class MailMergePageTest : public SiteTest {
 protected:
  // Rows that are no recipients beside the demo's: an address that row 1 holds already (in other
  // letters), an ended address, and rows without an address.
  void AddRowsThatAreNoRecipients() {
    // Rows 13 and 14 are separate because SQL treats NULL and an empty string differently, and a
    // test for one lets the other through. Row 12 ended in 2020, so it is past whenever the test
    // runs.
    db_.Exec(
        "INSERT INTO email (email_ref, individual_ref, organisation_ref, contact_ref, type, email_address, main_email, "
        "valid_from, valid_to) VALUES (11, 2, NULL, NULL, 21, 'EDWIN.Marrable@example.org', 'N', NULL, NULL), "
        "(12, 3, NULL, NULL, 21, 'nia.old@example.net', 'N', NULL, '2020-01-01 00:00:00'), "
        "(13, 4, NULL, NULL, 21, NULL, 'N', NULL, NULL), (14, 4, NULL, NULL, 21, '', 'N', NULL, NULL)");
  }
  // The e-mail rows the recipient list offers, in its order, with a "*" after each ticked one.
  static std::vector<std::string> Offered(const std::string& body) {
    std::vector<std::string> refs;
    // The search is confined to the list, so nothing elsewhere on the page can be taken for a
    // recipient.
    const std::string list = Between(body, "<ul id=\"recipient-list\">\r\n", "</ul>");
    // The second group is optional and matches only directly after the value, where the page
    // writes the word checked for a ticked box.
    const std::regex box("name=\"to\" value=\"([0-9]+)\"( checked)?");
    for (auto at = std::sregex_iterator(list.begin(), list.end(), box); at != std::sregex_iterator(); ++at) {
      // Row 3 comes out as 3* when ticked and as 3 when not, so one comparison covers the choice
      // as well as the rows and their order.
      refs.push_back((*at)[1].str() + ((*at)[2].matched ? "*" : ""));
    }
    return refs;
  }
};

using Refs = std::vector<std::string>;

TEST_F(MailMergePageTest, RecipientsAreTheCurrentAddressesOfIndividualsEachOnce) {
  AddRowsThatAreNoRecipients();
  // An address whose end is still to come is current.
  db_.Exec(
      "INSERT INTO email (email_ref, individual_ref, organisation_ref, contact_ref, type, email_address, main_email, "
      "valid_from, valid_to) VALUES (15, 6, NULL, NULL, 21, 'elowen.treveal@example.org', 'Y', NULL, "
      "'2099-12-31 00:00:00')");
  auto page = Get("/mailmerge/");
  ASSERT_TRUE(page);
  // The body is printed on failure, since it holds the site's own message.
  ASSERT_EQ(page->status, 200) << page->body;
  // Web pages (rows 7, 10 and 103, whose text is an e-mail address), organisations' rows (8, 9),
  // addresses held by an earlier row (11, and 105 of the same person), an ended one (12) and none
  // (13, 14) are not offered.
  EXPECT_EQ(Between(page->body, "<fieldset id=\"recipients\">", "</fieldset>"),
            "<legend>Recipients</legend>\r\n<p><label for=\"status\">Status:</label> <select id=\"status\" "
            "name=\"status\"><option value=\"0\" selected>Everyone</option><option value=\"51\">Current member"
            "</option><option value=\"52\">Retired member</option><option value=\"53\">Student member</option>"
            "</select> <label for=\"search\">Name or e-mail starts with:</label> <input id=\"search\" name=\"search\" "
            "size=\"20\" value=\"\"> <button type=\"submit\" name=\"do\" value=\"find\" id=\"find\">Find</button> "
            "<button type=\"submit\" name=\"do\" value=\"all\" id=\"select-all\">Select all shown</button></p>\r\n"
            "<p id=\"recipient-count\">10 addresses match; 0 chosen.</p>\r\n<ul id=\"recipient-list\">\r\n"
            "<li><label><input type=\"checkbox\" name=\"to\" value=\"6\"> Mr Oswin Bracklow "
            "&lt;oswin.bracklow@example.org&gt;</label></li>\r\n"
            "<li><label><input type=\"checkbox\" name=\"to\" value=\"4\"> Dr Nia Coldridge "
            "&lt;nia.coldridge@example.net&gt;</label></li>\r\n"
            "<li><label><input type=\"checkbox\" name=\"to\" value=\"3\"> Mrs Tamsin Hollowell "
            "&lt;tamsin.hollowell@example.org&gt;</label></li>\r\n"
            "<li><label><input type=\"checkbox\" name=\"to\" value=\"102\"> Mrs Tamsin Hollowell "
            "&lt;tamsin.hollowell@example.com&gt;</label></li>\r\n"
            "<li><label><input type=\"checkbox\" name=\"to\" value=\"104\"> Mr Idris Kellaway "
            "&lt;idris.kellaway@example.net&gt;</label></li>\r\n"
            "<li><label><input type=\"checkbox\" name=\"to\" value=\"101\"> Mr Edwin Marable "
            "&lt;edwin.marable@example.org&gt;</label></li>\r\n"
            "<li><label><input type=\"checkbox\" name=\"to\" value=\"1\"> Mr Edwin James Marrable "
            "&lt;edwin.marrable@example.org&gt;</label></li>\r\n"
            "<li><label><input type=\"checkbox\" name=\"to\" value=\"2\"> Mr Edwin James Marrable "
            "&lt;e.marrable@brackenridge.example.com&gt;</label></li>\r\n"
            "<li><label><input type=\"checkbox\" name=\"to\" value=\"5\"> Ms Maud Eliza Penhallow "
            "&lt;maud.penhallow@example.org&gt;</label></li>\r\n"
            "<li><label><input type=\"checkbox\" name=\"to\" value=\"15\"> Miss Elowen Treveal "
            "&lt;elowen.treveal@example.org&gt;</label></li>\r\n"
            "</ul>\r\n");
}

TEST_F(MailMergePageTest, RecipientsFilteredByStatusAndByANameOrAddressPrefix) {
  struct Case {
    const char* status;
    const char* search;
    Refs offered;
  };
  // The three statuses split the nine rows without overlap: seven current, one retired, one
  // student. The search text may match surname, forenames or address, but the status must match as
  // well: marr under 52 finds nothing, because both Marrable rows have status 51. A percent sign
  // or underscore left as an SQL wildcard would match all nine rows.
  const Case cases[] = {
      {"0", "", {"6", "4", "3", "102", "104", "101", "1", "2", "5"}},
      {"51", "", {"4", "3", "102", "104", "101", "1", "2"}},
      {"52", "", {"5"}},
      {"53", "", {"6"}},
      {"0", "marr", {"1", "2"}},          // surname (not Marable)
      {"0", " MARR ", {"1", "2"}},        // letter case and spaces around ignored
      {"0", "Edwin", {"101", "1", "2"}},  // forenames
      {"0", "e.m", {"2"}},                // address
      {"0", "nia.", {"4"}},               // address, not "Nia" the forename only
      {"0", "ollow", {}},                 // a prefix, not a part
      {"51", "hol", {"3", "102"}},
      {"52", "marr", {}},
      {"0", "%", {}},  // a wildcard typed matches itself
      {"0", "_", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " \"" + c.search + "\"");
    // No subject, text or recipient is sent, and the answer is still 200: finding does not apply
    // the checks that a preview does.
    auto page = Post("/mailmerge/preview", {{"do", "find"}, {"status", c.status}, {"search", c.search}});
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200) << page->body;
    // The vectors are compared in order, so a filter must also keep the list's sorting.
    EXPECT_EQ(Offered(page->body), c.offered);
  }
}

TEST_F(MailMergePageTest, FindingAndSelectingAllKeepWhatWasTypedAndChosen) {
  // Chosen recipients stay chosen, and shown, when the filter no longer matches them.
  auto page = Post("/mailmerge/preview", {{"do", "find"},
                                          {"status", "52"},
                                          {"to", "1"},
                                          {"to", "3"},
                                          {"subject", "Renewal & <you>"},
                                          {"group", "2"},
                                          {"text", "Dear [KnownAs] </textarea>"}});
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200) << page->body;
  // Status 52 matches row 5 alone. Rows 3 and 1 appear because they were chosen, and all three
  // stand in the list's usual name order, not with the chosen ones first.
  EXPECT_EQ(Offered(page->body), (Refs{"3*", "1*", "5"}));
  // The two numbers are independent: the first counts what the filter matches, the second what is
  // ticked, and here no row is in both.
  EXPECT_EQ(Between(page->body, "<p id=\"recipient-count\">", "</p>"), "1 address matches; 2 chosen.");
  EXPECT_EQ(Between(page->body, "<label for=\"subject\">Subject:</label> ", "</p>"),
            "<input id=\"subject\" name=\"subject\" size=\"60\" value=\"Renewal &amp; &lt;you&gt;\">");
  // Typed text is escaped on its way back. Left raw, the closing tag in it would end the text area
  // early and spill the rest into the page.
  EXPECT_EQ(Between(page->body, "<textarea id=\"text\" name=\"text\" rows=\"8\" cols=\"70\">", "</textarea>"),
            "Dear [KnownAs] &lt;/textarea&gt;");
  EXPECT_NE(page->body.find("<option value=\"2\" selected>Events team</option>"), std::string::npos);
  // Subject, text and recipients are all present, yet finding must not run the merge.
  EXPECT_EQ(page->body.find("<h2>Preview</h2>"), std::string::npos);

  // Select all ticks every match and keeps the earlier choice.
  page = Post("/mailmerge/preview", {{"do", "all"}, {"status", "51"}, {"search", ""}, {"to", "6"}});
  ASSERT_TRUE(page);
  // Row 6 has status 53 and falls outside the filter, so its tick can only come from the earlier
  // choice. With the seven matches of status 51 that makes the eight chosen counted below.
  EXPECT_EQ(Offered(page->body), (Refs{"6*", "4*", "3*", "102*", "104*", "101*", "1*", "2*"}));
  EXPECT_EQ(Between(page->body, "<p id=\"recipient-count\">", "</p>"), "7 addresses match; 8 chosen.");
}

TEST_F(MailMergePageTest, AnotherGroupShowsItsFieldsAndKeepsTheText) {
  auto page = Get("/mailmerge/?group=2");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  // The label for KnownAs keeps its italic markup, because it is page text from the catalogue;
  // what a user types is escaped instead.
  EXPECT_EQ(Between(page->body, "<select id=\"MergeFields\" size=\"6\">", "</select>"),
            "<option value=\"[KnownAs]\">First name <i>(as known)</i></option><option value=\"[MemberNo]\">Membership "
            "number</option><option value=\"[Salutation]\">Salutation</option>");
  // Switching the group sends text and a choice but no subject, and is answered with 200, so this
  // button does not validate either.
  page = Post("/mailmerge/preview", {{"do", "fields"}, {"group", "3"}, {"text", "Hello [Title]"}, {"to", "4"}});
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  // The fields are sorted by the label shown and not by the bracketed name: Postcode stands
  // between Forenames and InvoiceTown because its label is Invoice postcode.
  EXPECT_EQ(Between(page->body, "<select id=\"MergeFields\" size=\"6\">", "</select>"),
            "<option value=\"[AccountName]\">Account name</option><option value=\"[Forenames]\">Forenames</option>"
            "<option value=\"[Postcode]\">Invoice postcode</option><option value=\"[InvoiceTown]\">Invoice town"
            "</option><option value=\"[KnownAs]\">First name <i>(as known)</i></option><option "
            "value=\"[LabelName]\">Label name</option><option value=\"[Email]\">Main e-mail address</option>"
            "<option value=\"[MemberNo]\">Membership number</option><option value=\"[Salutation]\">Salutation"
            "</option><option value=\"[Surname]\">Surname</option><option value=\"[Title]\">Title</option><option "
            "value=\"[Honours]\">Title &amp; honours</option>");
  EXPECT_EQ(Between(page->body, "<textarea id=\"text\" name=\"text\" rows=\"8\" cols=\"70\">", "</textarea>"),
            "Hello [Title]");
  // Neither status nor search was sent, so the list falls back to everyone with no prefix, and row
  // 4 stays ticked.
  EXPECT_EQ(Offered(page->body), (Refs{"6", "4*", "3", "102", "104", "101", "1", "2", "5"}));
}

TEST_F(MailMergePageTest, PreviewMergesSubjectAndTextOncePerAddress) {
  AddRowsThatAreNoRecipients();
  // Row 3 twice, and row 11 (row 1's address again, never offered): each address is merged once.
  auto result = Post("/mailmerge/preview", {{"do", "preview"},
                                            {"group", "1"},
                                            {"subject", "Renewal for [Salutation]"},
                                            {"text", "Dear [Salutation] <b>[KnownAs]</b>, no. [MemberNo]"},
                                            {"to", "3"},
                                            {"to", "1"},
                                            {"to", "3"},
                                            {"to", "11"}});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200) << result->body;
  // Four values were posted and two blocks come back: the second 3 is a repeat, and 11, a valid
  // number that is no recipient, is dropped without an error. Fields are filled in the subject as
  // well as the text, so Salutation gives Mrs Hollowell and KnownAs gives Tamsin. The number after
  // no. is the membership number: e-mail row 3 belongs to member 2. The bold tags typed in the
  // text are shown as characters, and the size of the select follows the number of recipients.
  EXPECT_EQ(Between(result->body, "<h2>Preview</h2>\r\n", "<script>"),
            "<p><label for=\"To\">To:</label> <select id=\"To\" size=\"2\"><option>Tamsin Hollowell "
            "(tamsin.hollowell@example.org)</option><option>Edwin James Marrable (edwin.marrable@example.org)</option>"
            "</select></p>\r\n"
            "<div class=\"merged\" data-email=\"3\"><h3>tamsin.hollowell@example.org</h3>\r\n"
            "<p class=\"subject\">Subject: Renewal for Mrs Hollowell</p>\r\n"
            "<pre>Dear Mrs Hollowell &lt;b&gt;Tamsin&lt;/b&gt;, no. 2</pre></div>\r\n"
            "<div class=\"merged\" data-email=\"1\"><h3>edwin.marrable@example.org</h3>\r\n"
            "<p class=\"subject\">Subject: Renewal for Mr Marrable</p>\r\n"
            "<pre>Dear Mr Marrable &lt;b&gt;Edwin&lt;/b&gt;, no. 1</pre></div>\r\n");
  // The choice comes back in the form.
  EXPECT_EQ(Offered(result->body), (Refs{"6", "4", "3*", "102", "104", "101", "1*", "2", "5"}));
  // A post without a button's name is a preview too.
  result = Post("/mailmerge/preview", {{"group", "1"}, {"subject", "S"}, {"text", "[KnownAs]"}, {"to", "4"}});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200) << result->body;
  // One recipient with a one-digit row number is listed too.
  EXPECT_EQ(Between(result->body, "<h2>Preview</h2>\r\n", "<div"),
            "<p><label for=\"To\">To:</label> <select id=\"To\" size=\"1\"><option>Nia Coldridge "
            "(nia.coldridge@example.net)</option></select></p>\r\n");
  // The cut runs from inside the subject paragraph to the end of the block, so the plain subject
  // and the merged text are checked in one go.
  EXPECT_EQ(Between(result->body, "<p class=\"subject\">", "</div>"), "Subject: S</p>\r\n<pre>Nia</pre>");
}

TEST_F(MailMergePageTest, APreviewWithoutRecipientOrSubjectComesBackWithItsErrors) {
  // The subject is two spaces, which counts as empty, and no recipient is sent, so both checks
  // fail in the same post.
  auto result = Post("/mailmerge/preview",
                     {{"do", "preview"}, {"group", "1"}, {"subject", "  "}, {"text", "Hello"}, {"search", "mar"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422);
  EXPECT_EQ(Between(result->body, "<title>", "</title>"), "Error: Mail merge - tarnbeck");
  // Both errors are reported together and in page order. Their links point at the ids of the
  // recipients field set and the subject input, so those ids must not change without the links.
  EXPECT_EQ(Between(result->body, "<h1>Mail merge</h1>\r\n", "<form"),
            "<div class=\"error-summary\" role=\"alert\" tabindex=\"-1\" id=\"error-summary\"><h2>There is a "
            "problem</h2>\r\n<ul>\r\n<li><a href=\"#recipients\">Pick at least one recipient.</a></li>\r\n<li><a "
            "href=\"#subject\">Enter a subject line.</a></li>\r\n</ul></div>\r\n");
  // The field set holds the id the summary links to and names the message that describes it, so
  // the error is tied to the whole group and not to one box.
  EXPECT_NE(result->body.find("<fieldset id=\"recipients\" aria-describedby=\"recipients-error\">"
                              "<legend>Recipients</legend>"),
            std::string::npos);
  // The search text still filters a refused preview: mar matches Marable and both Marrable rows,
  // which makes three.
  EXPECT_EQ(Between(result->body, "Select all shown</button></p>\r\n", "<ul id=\"recipient-list\">"),
            "<p class=\"field-error\" id=\"recipients-error\">Error: Pick at least one recipient.</p>\r\n"
            "<p id=\"recipient-count\">3 addresses match; 0 chosen.</p>\r\n");
  // The two spaces come back as typed; they are ignored for the check but not trimmed in the form.
  EXPECT_EQ(Between(result->body, "<label for=\"subject\">Subject:</label> ", "</p>"),
            "<input id=\"subject\" name=\"subject\" size=\"60\" value=\"  \" aria-invalid=\"true\" "
            "aria-describedby=\"subject-error\"> <span class=\"field-error\" id=\"subject-error\">Error: Enter a "
            "subject line.</span>");
  EXPECT_EQ(Between(result->body, "<textarea id=\"text\" name=\"text\" rows=\"8\" cols=\"70\">", "</textarea>"),
            "Hello");
  // One failed check is enough to hold back the whole preview, although the text itself was fine.
  EXPECT_EQ(result->body.find("<h2>Preview</h2>"), std::string::npos);
}

TEST_F(MailMergePageTest, RecipientsAreRowNumbers) {
  // An expression, a sign, a fraction and a number beyond 32 bits. The first begins with a valid
  // digit, so reading just the leading number would let it through as row 1.
  for (const char* to : {"1 OR 1=1", "-1", "1.5", "9999999999"}) {
    SCOPED_TRACE(to);
    auto result = Post("/mailmerge/preview", {{"group", "1"}, {"subject", "S"}, {"text", "Hello"}, {"to", to}});
    ASSERT_TRUE(result);
    // A malformed value refuses the whole request, unlike a well-formed number that is no
    // recipient, which the preview passes over.
    EXPECT_EQ(result->status, 400);
    EXPECT_EQ(Between(result->body, "<p class=\"error\">", "</p>"), "A recipient must be an e-mail row number.");
  }
}

}  // namespace
}  // namespace tarnbeck::site
