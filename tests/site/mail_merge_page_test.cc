// The mail-merge page: the group's fields from the catalogue (with the editors' page text for one of
// them), and the preview merged per recipient.
#include <gtest/gtest.h>

#include <string>

#include "site/site_fixture.h"

namespace tarnbeck::site {
namespace {

// Requests the mail-merge page and posts its preview form, comparing the HTML that comes back. The
// group decides which fields are offered, and the posted text is merged once for each chosen
// recipient.
class MailMergePageTest : public SiteTest {};

TEST_F(MailMergePageTest, FieldsOfTheChosenGroup) {
  auto page = Get("/mailmerge/?group=2");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  // The label of KnownAs keeps its markup, so the page text is put out as HTML and not escaped.
  EXPECT_EQ(Between(page->body, "<select id=\"MergeFields\" size=\"6\">", "</select>"),
            "<option value=\"[KnownAs]\">First name <i>(as known)</i></option><option value=\"[MemberNo]\">Membership "
            "number</option><option value=\"[Salutation]\">Salutation</option>");
}

TEST_F(MailMergePageTest, PreviewMergesEachRecipient) {
  // "to" is posted twice, 3 before 1, and the preview keeps that order. The tags typed around
  // [KnownAs] must come out escaped, unlike the field labels.
  auto result =
      Post("/mailmerge/preview",
           {{"group", "1"}, {"text", "Dear [Salutation] <b>[KnownAs]</b>, no. [MemberNo]"}, {"to", "3"}, {"to", "1"}});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200);
  EXPECT_EQ(Between(result->body, "<h2>Preview</h2>\r\n", "<script>"),
            "<p><select id=\"To\" size=\"2\"><option>Tamsin Hollowell (tamsin.hollowell@example.org)</option><option>"
            "Edwin James Marrable (edwin.marrable@example.org)</option></select></p>\r\n"
            "<div class=\"merged\" data-email=\"3\"><h3>tamsin.hollowell@example.org</h3>\r\n"
            "<pre>Dear Mrs Hollowell &lt;b&gt;Tamsin&lt;/b&gt;, no. 2</pre></div>\r\n"
            "<div class=\"merged\" data-email=\"1\"><h3>edwin.marrable@example.org</h3>\r\n"
            "<pre>Dear Mr Marrable &lt;b&gt;Edwin&lt;/b&gt;, no. 1</pre></div>\r\n");
  // The text and the choice come back in the form.
  EXPECT_NE(result->body.find("<input type=\"checkbox\" name=\"to\" value=\"3\" checked>"), std::string::npos);
}

TEST_F(MailMergePageTest, PreviewNeedsARecipientAndRowNumbers) {
  auto result = Post("/mailmerge/preview", {{"group", "1"}, {"text", "Hello"}});
  ASSERT_TRUE(result);
  EXPECT_NE(result->body.find("<p id=\"nobody\">Pick at least one recipient.</p>"), std::string::npos);
  // The value begins with a digit but is not a number as a whole, so it is refused with 400
  // instead of being read as recipient 1. Picking nobody, above, only brings a message on the
  // page.
  result = Post("/mailmerge/preview", {{"group", "1"}, {"text", "Hello"}, {"to", "1 OR 1=1"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 400);
  EXPECT_EQ(Between(result->body, "<p class=\"error\">", "</p>"), "A recipient must be an e-mail row number.");
}

}  // namespace
}  // namespace tarnbeck::site
