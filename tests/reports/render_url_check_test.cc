// CheckRenderUrl: it accepts every URL the library builds and names the parameter of a changed one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "report_fixture.h"
#include "tarnbeck/render_url_check.h"
#include "tarnbeck/settings.h"

namespace tarnbeck::testing {
namespace {

// The same key builds the URLs in Url() and checks them. A different one makes the sums disagree.
constexpr char16_t kKey[] = u"s3cret";

// "position pass: description" for each fault, so that a test sees which parameter was named.
std::vector<std::string> Faults(const RenderUrlVerdict& verdict) {
  // A fault of the URL as a whole has position 0 and no name, so it reads "0 : the URL expired",
  // with the space before the colon kept.
  std::vector<std::string> faults;
  for (const RenderUrlFault& fault : verdict.faults) {
    faults.push_back(std::to_string(fault.position) + " " + ToUtf8(fault.pass_name) + ": " +
                     ToUtf8(fault.description));
  }
  return faults;
}

// Changes the first occurrence only. If the text is not there the test is marked as failed and the
// URL comes back unchanged, so a tampering case cannot pass unnoticed when the URL format changes.
std::u16string Replaced(std::u16string text, std::u16string_view from, std::u16string_view to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::u16string::npos) << ToUtf8(from);
  if (at != std::u16string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each test starts with report 1 loaded for page instance 3, with four parameters: a text, a date,
// a text that needs encoding, and the null marker.
class RenderUrlCheckTest : public ReportStoreTest {
 protected:
  void SetUp() override {
    // The base class must run first, since the rows below go into its database.
    ReportStoreTest::SetUp();
    AddReport(1, "R", "/reports/render.asp");
    // The arguments are definition ref, report ref, name, pass name, default value, value type and
    // order.
    AddDefinition(21, 1, "Town", "pTown", "North East", 3, 1);
    AddDefinition(22, 1, "Due", "pDue", "05/03/2024", 6, 2);
    AddDefinition(23, 1, "Notes", "pNotes", "a&b=c caf\xC3\xA9", 3, 3);
    AddDefinition(24, 1, "Gone", "pGone", "[/NULL]", 3, 4);
    AddPageInstance(3, 1, "Page", 1);
    report_ = New(u"Report");
    // This comes after all the rows are in place, because it loads the report and page instance
    // that Url() works from.
    Call(report_, u"SetupReportToRender", {Variant(int16_t{1}), Variant(int16_t{3})});
  }
  void TearDown() override {
    ::unsetenv("TARNBECK_RENDER_URL_SIGNING_KEY");
    // Settings are read again after the variable is removed, so that a signing key does not carry
    // over into the next test.
    ReloadSettings();
    ReportStoreTest::TearDown();
  }
  std::u16string Url() { return Call(report_, u"ReportRenderURL", {Variant(kKey)}).string(); }
  std::shared_ptr<Object> report_;
};

TEST_F(RenderUrlCheckTest, AcceptsWhatTheLibraryBuilds) {
  RenderUrlVerdict verdict = CheckRenderUrl(Url(), kKey);
  EXPECT_TRUE(verdict.valid) << ::testing::PrintToString(Faults(verdict));
  // The parameter holding the null marker is counted too, though its name and value are not in the
  // URL.
  EXPECT_EQ(verdict.parameter_count, 4);
  EXPECT_FALSE(verdict.is_signed);

  // With overrides (one sum per entry), and with the marker first.
  std::shared_ptr<Object> page = Call(report_, u"CurrentPageInstance").object();
  // A temporary override is found by the parameter's present value in any letter case, a
  // user-defined one by the definition name.
  Call(page, u"AddTempParameter", {Variant(u"north east"), Variant(u"Hull & York")});
  Call(page, u"AddUserDefinedParameter", {Variant(u"Due"), Variant(u"31/12/2025")});
  verdict = CheckRenderUrl(Url(), kKey);
  EXPECT_TRUE(verdict.valid) << ::testing::PrintToString(Faults(verdict));

  // Order 0 puts definition 24, the null marker, before the others. The report has to be set up
  // again for the new order to take effect.
  db().Exec("UPDATE report_parameter_definition SET parameter_order = 0 WHERE report_parameter_definition_ref = 24");
  Call(report_, u"SetupReportToRender", {Variant(int16_t{1}), Variant(int16_t{3})});
  // The marker leaves only its sum, so the query starts with "&" directly after the "?".
  ASSERT_EQ(Url().find(u"/reports/render.asp?&PCheckSum1="), 0u);
  verdict = CheckRenderUrl(Url(), kKey);
  EXPECT_TRUE(verdict.valid) << ::testing::PrintToString(Faults(verdict));

  EXPECT_TRUE(CheckRenderUrl(u"/r?&ParamCount=0", kKey).valid);
}

TEST_F(RenderUrlCheckTest, NamesTheParameterThatWasChanged) {
  const std::u16string url = Url();
  struct Case {
    const char* what;
    std::u16string tampered;
    std::vector<std::string> faults;
  };
  // One change can break several rules. A day changed from 5 to 6 no longer fits its own sum, nor
  // the date 05/03/2024. A 0 put before the first PCheckSum2 makes that sum wrong and also
  // different from its repeat. The faults must come in the listed order.
  const Case cases[] = {
      {"a value", Replaced(url, u"pTown=North+East", u"pTown=South+East"),
       {"1 pTown: PCheckSum1 does not match the value of pTown"}},
      {"an encoded value", Replaced(url, u"a%26b%3Dc", u"a%26b%3Dd"),
       {"3 pNotes: PCheckSum3 does not match the value of pNotes"}},
      {"a day", Replaced(url, u"pDueD=5", u"pDueD=6"),
       {"2 pDue: PCheckSum2D does not match pDueD", "2 pDue: the day, month and year of pDue do not match its value"}},
      {"the first of the two sums", Replaced(url, u"&PCheckSum2=", u"&PCheckSum2=0"),
       {"2 pDue: PCheckSum2 does not match the value of pDue", "2 pDue: the repeated PCheckSum2 differs from the first"}},
      {"the count", Replaced(url, u"ParamCount=4", u"ParamCount=3"),
       {"0 : ParamCount is 3 but the URL carries 4 parameters"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderUrlVerdict verdict = CheckRenderUrl(c.tampered, kKey);
    EXPECT_FALSE(verdict.valid);
    EXPECT_EQ(Faults(verdict), c.faults);
  }
  // Another key: every sum is wrong.
  RenderUrlVerdict verdict = CheckRenderUrl(url, u"other");
  EXPECT_FALSE(verdict.valid);
  // Each of the four parameters has at least one sum made with the key, so at least four faults
  // are expected. The exact number depends on repeated sums and date parts.
  EXPECT_GE(verdict.faults.size(), 4u);
}

TEST_F(RenderUrlCheckTest, MalformedUrlsAreFaultsNotErrors) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"/r", "0 : malformed: the URL has no \"?\""},
      {u"/r?p=1&PCheckSum1=x", "0 : malformed: the URL has no ParamCount"},
      {u"/r?p=%G1&PCheckSum1=x&ParamCount=1", "0 : malformed: the value of p is not URL-encoded"},
      {u"/r?p=1&ParamCount=1", "0 : malformed: parameter 1 (p) has no PCheckSum1"},
      {u"/r?&ParamCount=0&x=1", "0 : malformed: pairs follow ParamCount"},
  };
  for (const auto& [url, fault] : cases) {
    SCOPED_TRACE(ToUtf8(url));
    RenderUrlVerdict verdict = CheckRenderUrl(url, kKey);
    EXPECT_FALSE(verdict.valid);
    ASSERT_FALSE(verdict.faults.empty());
    // Only the last fault is compared, so a case may report others before it, such as the made-up
    // sum "x" not matching.
    EXPECT_EQ(Faults(verdict).back(), fault);
  }
}

TEST_F(RenderUrlCheckTest, SignedUrls) {
  ::setenv("TARNBECK_RENDER_URL_SIGNING_KEY", "sign-me", 1);
  // The variable has an effect only once the settings are read again, so this must precede the
  // building of the URL.
  ReloadSettings();
  const std::u16string url = Url();
  RenderUrlVerdict verdict = CheckRenderUrl(url, kKey);
  EXPECT_TRUE(verdict.valid) << ::testing::PrintToString(Faults(verdict));
  EXPECT_TRUE(verdict.is_signed);
  // The key can also be passed in the options instead of coming from the settings.
  EXPECT_TRUE(CheckRenderUrl(url, kKey, {.signing_key = u"sign-me", .now = std::nullopt}).valid);

  const size_t expires_at = url.find(u"&Expires=");
  // "&Expires=" is 9 characters long, so the digits begin 9 after its start and run up to
  // "&Signature=".
  const int64_t expires = std::stoll(ToUtf8(url.substr(expires_at + 9, url.find(u"&Signature=") - expires_at - 9)));
  // The expiry second itself is still valid: one second later the URL is refused, at exactly that
  // time it is accepted. Passing the time in keeps the test independent of the clock.
  EXPECT_EQ(Faults(CheckRenderUrl(url, kKey, {.signing_key = std::nullopt, .now = expires + 1})),
            (std::vector<std::string>{"0 : the URL expired"}));
  EXPECT_TRUE(CheckRenderUrl(url, kKey, {.signing_key = std::nullopt, .now = expires}).valid);
  EXPECT_EQ(Faults(CheckRenderUrl(url, kKey, {.signing_key = u"other", .now = std::nullopt})),
            (std::vector<std::string>{"0 : the signature does not match the URL"}));
  // A later expiry written in: the sums still match, the signature does not.
  std::u16string later = Replaced(url, u"&Expires=", u"&Expires=9");
  // The 9 becomes the leading digit of the expiry, which moves it far into the future, so the
  // signature is the only thing left to fail.
  EXPECT_EQ(Faults(CheckRenderUrl(later, kKey)), (std::vector<std::string>{"0 : the signature does not match the URL"}));
  // With the signing key in force an unsigned URL is refused.
  EXPECT_EQ(Faults(CheckRenderUrl(url.substr(0, expires_at), kKey)),
            (std::vector<std::string>{"0 : the URL carries no signature"}));

  ::unsetenv("TARNBECK_RENDER_URL_SIGNING_KEY");
  // From here on no key is in force. A signed URL then cannot be checked and is refused, while the
  // same URL cut before "&Expires=" is a valid unsigned one.
  ReloadSettings();
  EXPECT_EQ(Faults(CheckRenderUrl(url, kKey)),
            (std::vector<std::string>{"0 : the URL is signed, but no signing key was given to check it"}));
  EXPECT_TRUE(CheckRenderUrl(url.substr(0, expires_at), kKey).valid);
}

}  // namespace
}  // namespace tarnbeck::testing
