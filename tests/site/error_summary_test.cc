// The site's error summary and the failed page it heads: whole texts, as the browser suite's axe run
// and screen readers read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/form_errors.h"
#include "site/html.h"

namespace tarnbeck::site {
namespace {

// Each case compares the entire returned string, so any change to an attribute, its order or a
// CRLF fails here. The empty list must give an empty string rather than an empty box. The Surname
// message keeps its colon: the summary prints messages as given, and the colon is dropped earlier,
// by FieldErrorsOf.
TEST(ErrorSummaryTest, WholeText) {
  struct Case {
    const char* name;
    std::vector<FieldError> errors;
    std::string html;
  };
  const std::vector<Case> cases = {
      {"no errors, no box", {}, ""},
      {"one error links to its field",
       {{"Surname", "Surname: is a mandatory field."}},
       "<div class=\"error-summary\" role=\"alert\" tabindex=\"-1\" id=\"error-summary\"><h2>There is a problem</h2>"
       "\r\n<ul>\r\n<li><a href=\"#Surname\">Surname: is a mandatory field.</a></li>\r\n</ul></div>\r\n"},
      {"in the order given; an error of no field is text",
       {{"DOB", "Enter the date of birth as dd-mmm-yyyy."}, {"", "Pick at least one recipient."}},
       "<div class=\"error-summary\" role=\"alert\" tabindex=\"-1\" id=\"error-summary\"><h2>There is a problem</h2>"
       "\r\n<ul>\r\n<li><a href=\"#DOB\">Enter the date of birth as dd-mmm-yyyy.</a></li>\r\n"
       "<li>Pick at least one recipient.</li>\r\n</ul></div>\r\n"},
      {"ids and messages escaped",
       {{"a\"><script>", "<b>Tom & 'Jo'</b>"}},
       "<div class=\"error-summary\" role=\"alert\" tabindex=\"-1\" id=\"error-summary\"><h2>There is a problem</h2>"
       "\r\n<ul>\r\n<li><a href=\"#a&quot;&gt;&lt;script&gt;\">&lt;b&gt;Tom &amp; &#39;Jo&#39;&lt;/b&gt;</a></li>\r\n"
       "</ul></div>\r\n"},
  };
  // EXPECT_EQ lets the loop carry on after a mismatch, and the trace puts the case's name in the
  // failure output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorSummaryHtml(c.errors), c.html);
  }
}

TEST(FailedPageTest, TitleSaysErrorAndFocusMovesToTheSummary) {
  // The body comes from the real builder so that the id the page's script looks up is the one the
  // summary carries.
  const std::string body = ErrorSummaryHtml({{"Town", "Town is a mandatory field."}});
  const std::string head =
      "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n";
  // Shared by both expected pages, and starts straight after the title's words so that only the
  // "Error: " prefix can differ before it. The heading stays "New &amp; member" with no prefix,
  // even on the failed page.
  const std::string navigation =
      " - tarnbeck</title>\r\n<link rel=\"stylesheet\" href=\"/common/site.css\">\r\n</head>\r\n<body>\r\n"
      "<nav><a href=\"/members/search\">Find a member</a> <a href=\"/members/new\" class=\"current\" "
      "aria-current=\"page\">New member</a> <a href=\"/organisations/search\">Organisations</a> "
      "<a href=\"/reports/\">Reports</a> <a href=\"/mailmerge/\">Mail merge</a></nav>\r\n<main>\r\n"
      "<h1>New &amp; member</h1>\r\n";
  // The title is escaped in both places it appears, while the body goes in as it stands, so
  // callers must pass finished HTML. The last argument adds just the title prefix and the focusing
  // script.
  EXPECT_EQ(Page("New & member", body, "/members/new", true),
            head + "<title>Error: New &amp; member" + navigation + body +
                "</main>\r\n<script>var summary = document.getElementById(\"error-summary\"); if (summary) { "
                "summary.focus(); }</script>\r\n</body>\r\n</html>\r\n");
  // Not failed: the page as it always was.
  EXPECT_EQ(Page("New & member", body, "/members/new"),
            head + "<title>New &amp; member" + navigation + body + "</main>\r\n</body>\r\n</html>\r\n");
}

TEST(FieldErrorsOfTest, EachMessageFindsItsField) {
  // The starts overlap on purpose: "Telephone Type is a mandatory field." begins with both "Tel"
  // and "Telephone Type", and must go to the longer. An empty start begins every message, so
  // "Unused" would catch those of no field if it were not passed over.
  const std::vector<MessageField> fields = {{"Add1", u"Address:"},
                                            {"Town", u"Town"},
                                            {"Telephone", u"Tel"},
                                            {"TelephoneType", u"Telephone Type"},
                                            {"Email", u"The e-mail address"},
                                            {"Unused", u""}};
  struct Case {
    std::u16string message;
    FieldError error;
  };
  // "Address:" has to be matched against the message as it came in, since the returned "Address is
  // a mandatory field." no longer begins with that start. Dropping the colon doesn't depend on a
  // match: the "Zoë:" message loses its colon with no field found. Matching is case-sensitive, so
  // "town" finds nothing. Messages go in as UTF-16 and come out as UTF-8, ë becoming the bytes c3
  // ab.
  const std::vector<Case> cases = {
      // The validator's message: the label's colon dropped before " is a mandatory field.".
      {u"Address: is a mandatory field.", {"Add1", "Address is a mandatory field."}},
      {u"Town is a mandatory field.", {"Town", "Town is a mandatory field."}},
      // The longest start wins.
      {u"Telephone Type is a mandatory field.", {"TelephoneType", "Telephone Type is a mandatory field."}},
      {u"Tel: is a mandatory field.", {"Telephone", "Tel is a mandatory field."}},
      {u"The e-mail address is not a valid one.", {"Email", "The e-mail address is not a valid one."}},
      // No field: listed without a link; an empty start matches nothing.
      {u"Pick at least one recipient.", {"", "Pick at least one recipient."}},
      {u"town is a mandatory field.", {"", "town is a mandatory field."}},
      {u"Zo\u00eb: is a mandatory field.", {"", "Zo\xc3\xab is a mandatory field."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message);
    const std::vector<FieldError> errors = FieldErrorsOf({c.message}, fields);
    // An assertion, not an expectation, because errors[0] below would read past the end of an
    // empty vector. A failure leaves the whole test, skipping the remaining cases.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].field_id, c.error.field_id);
    EXPECT_EQ(errors[0].message, c.error.message);
  }
  // The builders get those with a field, as text.
  const std::vector<forms::FieldMessage> marked =
      BuilderErrors(FieldErrorsOf({u"Pick one.", u"Town is a mandatory field."}, fields));
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].field_id, u"Town");
  EXPECT_EQ(marked[0].message, u"Town is a mandatory field.");
}

}  // namespace
}  // namespace tarnbeck::site
