// Report.ReportRenderURL against hand-worked URLs (check sums from OpenSSL's MD5), and the optional
// keyed signature.
#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdlib>

#include "report_fixture.h"
#include "tarnbeck/regional.h"
#include "tarnbeck/render_url_check.h"
#include "tarnbeck/settings.h"

namespace tarnbeck::testing {
namespace {

// Sum and RenderUrlTest::Url both take this key by default, so expected sums and rendered URLs
// agree unless a test passes another key, and then it must pass the same one to both.
constexpr char16_t kKey[] = u"s3cret";

// The check sum of `value` followed by the key, every character by its low byte.
std::string Sum(const std::u16string& value, const std::u16string& key = kKey) {
  // The low byte is not the code page byte: the euro sign U+20AC adds 0xAC here, although the URL
  // carries it as %80.
  std::string bytes;
  for (char16_t c : value + key) bytes += static_cast<char>(c & 0xFF);
  return Md5Oracle(bytes);
}

// One report parameter as a test describes it. `pass` is the name the parameter has in the URL;
// the definition's own name is made up by ReportOf.
struct Definition {
  std::string pass;
  std::string default_value;  // as stored (quotes doubled); "NULL" for a stored Null value
  // In these tests 3 is plain text, and 2 and 6 are the date types that add day, month and year
  // parts.
  int type;
};

class RenderUrlTest : public ReportStoreTest {
 protected:
  // gtest runs this after a failed assertion too, so a style or setting changed by one test does
  // not reach the next. The variables are unset before the reload, since a reload done first would
  // read them again.
  void TearDown() override {
    ClearRegionalStyleOverride();
    ::unsetenv("TARNBECK_RENDER_URL_SIGNING_KEY");
    ::unsetenv("TARNBECK_RENDER_URL_LIFETIME");
    ReloadSettings();
    ReportStoreTest::TearDown();
  }
  // Report 1 ("/reports/render.asp") with one definition per entry and page instance 3 whose values
  // are the definitions' defaults; loaded with SetupReportToRender(1, 3).
  std::shared_ptr<Object> ReportOf(const std::vector<Definition>& definitions) {
    AddReport(1, "R", "/reports/render.asp");
    AddPageInstance(3, 1, "Page", 1);
    // The names follow from this number: the first definition is Name21, the second Name22. Tests
    // that add user-defined overrides or stored values rely on it.
    int ref = 21;
    int order = 1;
    // A Null cannot be given as a default, so such an entry gets an empty default and a stored row
    // for page instance 3. As a result, the text "NULL" itself cannot be tested as a default.
    for (const Definition& d : definitions) {
      if (d.default_value == "NULL") {
        AddDefinition(ref, 1, "Name" + std::to_string(ref), d.pass, "", d.type, order);
        AddStoredValue(3, ref, 100 + ref, "Name", "NULL", d.type);
      } else {
        AddDefinition(ref, 1, "Name" + std::to_string(ref), d.pass, d.default_value, d.type, order);
      }
      ++ref;
      ++order;
    }
    std::shared_ptr<Object> report = New(u"Report");
    // This makes page instance 3 the current one. Url and Page depend on it, because neither names
    // a page instance.
    Call(report, u"SetupReportToRender", {Variant(int16_t{1}), Variant(int16_t{3})});
    return report;
  }
  static std::string Url(const std::shared_ptr<Object>& report, const std::u16string& key = kKey) {
    return ToUtf8(Call(report, u"ReportRenderURL", {Variant(key)}).string());
  }
  static std::shared_ptr<Object> Page(const std::shared_ptr<Object>& report) {
    return Call(report, u"CurrentPageInstance").object();
  }
};

std::string S(const std::u16string& text) { return Sum(text); }

TEST_F(RenderUrlTest, NoParameters) {
  std::shared_ptr<Object> report = ReportOf({});
  // The "&" before ParamCount is written even when no parameter comes before it, hence "?&".
  EXPECT_EQ(Url(report), "/reports/render.asp?&ParamCount=0");
}

TEST_F(RenderUrlTest, PlainTextValueHasItsSumTwice) {
  std::shared_ptr<Object> report = ReportOf({{"pTown", "North East", 3}});
  EXPECT_EQ(Url(report), "/reports/render.asp?pTown=North+East&PCheckSum1=" + S(u"North East") +
                             "&PCheckSum1=" + S(u"North East") + "&ParamCount=1");
  // The key goes after the value, with nothing between; an empty key is allowed.
  EXPECT_EQ(Url(report, u""), "/reports/render.asp?pTown=North+East&PCheckSum1=" + Sum(u"North East", u"") +
                                  "&PCheckSum1=" + Sum(u"North East", u"") + "&ParamCount=1");
}

TEST_F(RenderUrlTest, ValuesAreEncodedCharacterByCharacterAndSummedAsTheyAre) {
  struct Case {
    std::string stored;   // the definition's default as stored
    std::u16string value; // the value as the getter shows it
    std::string encoded;
    // U+4E2D would add its low byte 0x2D to the sum, but the receiver sees only "?", which is
    // 0x3F. Only a sum of the text as sent can be checked at the other end.
    std::u16string summed = {};  // what the check sum is of, when not `value`
  };
  // Some literals are split after an escape because a hexadecimal escape takes in every
  // hexadecimal digit that follows: "\xAC5" would be read as one escape, not as a byte and the
  // digit 5.
  const Case cases[] = {
      {"a&b=c", u"a&b=c", "a%26b%3Dc"},
      {"Caf\xC3\xA9 cr\xC3\xA8me", u"Caf\u00e9 cr\u00e8me", "Caf%E9+cr%E8me"},
      {"-._~", u"-._~", "%2D%2E%5F%7E"},
      {"O''Brien", u"O'Brien", "O%27Brien"},
      {"tab\there", u"tab\there", "tab%09here"},
      {"\xE2\x82\xAC" "5", u"\u20ac5", "%805"},
      {"100% + 1/2?", u"100% + 1/2?", "100%25+%2B+1%2F2%3F"},
      {"\xC3\xBF\xC2\xA0", u"\u00ff\u00a0", "%FF%A0"},
      {"  padded  ", u"padded", "padded"},
      // Beyond the code page: sent as its stand-in "?" and summed as sent, so that the URL verifies.
      {"\xE4\xB8\xAD", u"\u4e2d", "%3F", u"?"},
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA", u"\u0141\u00f3d\u017a", "%3F%F3d%3F", u"?\u00f3d?"},
      {"", u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // ReportOf inserts the same ids each time, so the rows of the previous case have to go first.
    db().Exec("DELETE FROM report; DELETE FROM report_parameter_definition; DELETE FROM report_page_instance");
    std::shared_ptr<Object> report = ReportOf({{"p", c.stored, 3}});
    const std::u16string& summed = c.summed.empty() ? c.value : c.summed;
    const std::string url = Url(report);
    EXPECT_EQ(url, "/reports/render.asp?p=" + c.encoded + "&PCheckSum1=" + S(summed) + "&PCheckSum1=" + S(summed) +
                       "&ParamCount=1");
    // The round trip: the checker, given the same key, has to get from the encoded bytes back to
    // the text that was summed, for instance from %80 to the character whose low byte is 0xAC.
    EXPECT_TRUE(CheckRenderUrl(FromUtf8(url), kKey).valid) << url;
  }
}

TEST_F(RenderUrlTest, DateTypesCarryDayMonthAndYear) {
  // The parts are numbers without leading zeros, each with its own sum: 05/03/2024 gives D=5, M=3,
  // Y=2024. The type alone does not decide: pText holds the same date as text and gets no parts,
  // and pBad has a date type but names no real day, so it is sent like text.
  std::shared_ptr<Object> report = ReportOf({{"pDue", "05/03/2024", 6},
                                             {"pSent", "2024-12-25T09:30:00", 2},
                                             {"pText", "05/03/2024", 3},
                                             {"pBad", "31/02/2024", 6}});
  const std::string due = S(u"05/03/2024");
  const std::string sent = S(u"2024-12-25T09:30:00");
  EXPECT_EQ(Url(report), "/reports/render.asp?pDue=05%2F03%2F2024&PCheckSum1=" + due + "&pDueD=5&PCheckSum1D=" +
                             S(u"5") + "&pDueM=3&PCheckSum1M=" + S(u"3") + "&pDueY=2024&PCheckSum1Y=" + S(u"2024") +
                             "&PCheckSumDateCheck1=Y&PCheckSum1=" + due +
                             "&pSent=2024%2D12%2D25T09%3A30%3A00&PCheckSum2=" + sent + "&pSentD=25&PCheckSum2D=" +
                             S(u"25") + "&pSentM=12&PCheckSum2M=" + S(u"12") + "&pSentY=2024&PCheckSum2Y=" +
                             S(u"2024") + "&PCheckSumDateCheck2=Y&PCheckSum2=" + sent +
                             "&pText=05%2F03%2F2024&PCheckSum3=" + due + "&PCheckSum3=" + due +
                             "&pBad=31%2F02%2F2024&PCheckSum4=" + S(u"31/02/2024") + "&PCheckSum4=" +
                             S(u"31/02/2024") + "&ParamCount=4");
}

TEST_F(RenderUrlTest, DatesInTheUsRegionalForm) {
  // With the month first, 3/5/2024 is 5 March, so D=5 and M=3. Read day first, the two would
  // change places, which is what this test would catch.
  SetRegionalStyleOverride(RegionalStyle::kUS);
  std::shared_ptr<Object> report = ReportOf({{"pDue", "3/5/2024", 6}});
  const std::string due = S(u"3/5/2024");
  EXPECT_EQ(Url(report), "/reports/render.asp?pDue=3%2F5%2F2024&PCheckSum1=" + due + "&pDueD=5&PCheckSum1D=" +
                             S(u"5") + "&pDueM=3&PCheckSum1M=" + S(u"3") + "&pDueY=2024&PCheckSum1Y=" + S(u"2024") +
                             "&PCheckSumDateCheck1=Y&PCheckSum1=" + due + "&ParamCount=1");
}

TEST_F(RenderUrlTest, OverridesSendTheirValueWithOneSum) {
  std::shared_ptr<Object> report = ReportOf({{"pTown", "North East", 3}, {"pDue", "05/03/2024", 6}});
  std::shared_ptr<Object> page = Page(report);
  // Temporary: keyed by the parameter's value, in any letter case.
  Call(page, u"AddTempParameter", {Variant(u"NORTH EAST"), Variant(u"Hull")});
  // User-defined: keyed by the definition name.
  Call(page, u"AddUserDefinedParameter", {Variant(u"name22"), Variant(u"1/4/2025")});
  // A stored value has its sum repeated at the end of its group; an overridden one does not. The
  // date parts come from the override, so 1/4/2025 gives D=1 and M=4.
  EXPECT_EQ(Url(report), "/reports/render.asp?pTown=Hull&PCheckSum1=" + S(u"Hull") + "&pDue=1%2F4%2F2025&PCheckSum2=" +
                             S(u"1/4/2025") + "&pDueD=1&PCheckSum2D=" + S(u"1") + "&pDueM=4&PCheckSum2M=" + S(u"4") +
                             "&pDueY=2025&PCheckSum2Y=" + S(u"2025") + "&PCheckSumDateCheck2=Y&ParamCount=2");
  // A temporary pair wins over a user-defined one.
  Call(page, u"AddUserDefinedParameter", {Variant(u"Name21"), Variant(u"York")});
  // The key is still the stored value 05/03/2024, not the user-defined 1/4/2025 that the last URL
  // showed. "soon" is no date, so the parameter loses its date parts despite its type.
  Call(page, u"AddTempParameter", {Variant(u"05/03/2024"), Variant(u"soon")});
  EXPECT_EQ(Url(report), "/reports/render.asp?pTown=Hull&PCheckSum1=" + S(u"Hull") + "&pDue=soon&PCheckSum2=" +
                             S(u"soon") + "&ParamCount=2");
  // The call changes nothing.
  EXPECT_EQ(Call(page, u"CheckInstanceTempParameterExists", {Variant(u"north east")}).boolean(), true);
  // The parameter keeps its stored value although the URL carried Hull.
  EXPECT_EQ(Get(Call(Get(page, u"ParameterSet").object(), u"Item", {Variant(int16_t{1})}).object(), u"ParameterValue")
                .string(),
            u"North East");
}

TEST_F(RenderUrlTest, NullMarkerLeavesOnlyTheSumOfTheEmptyValue) {
  std::shared_ptr<Object> report = ReportOf({{"pA", "[/NULL]", 3}, {"pB", "x", 3}, {"pC", "[/NULL]", 6}});
  // The marker drops the name and value but not the "&" that would follow them, which gives "?&"
  // at the start and "&&" after pB. The remaining sum is that of the key alone, and it is not
  // repeated. pC shows that a date type adds no parts here.
  EXPECT_EQ(Url(report), "/reports/render.asp?&PCheckSum1=" + S(u"") + "&pB=x&PCheckSum2=" + S(u"x") +
                             "&PCheckSum2=" + S(u"x") + "&&PCheckSum3=" + S(u"") + "&ParamCount=3");
  // Compared exactly: another letter case is a value like any other.
  db().Exec("DELETE FROM report; DELETE FROM report_parameter_definition; DELETE FROM report_page_instance");
  report = ReportOf({{"pA", "[/null]", 3}});
  EXPECT_EQ(Url(report), "/reports/render.asp?pA=%5B%2Fnull%5D&PCheckSum1=" + S(u"[/null]") + "&PCheckSum1=" +
                             S(u"[/null]") + "&ParamCount=1");
}

TEST_F(RenderUrlTest, WhichPageInstance) {
  std::shared_ptr<Object> report = ReportOf({{"p", "v", 3}});
  AddPageInstance(4, 1, "Other", 2);
  // Page instance 4 has its own value "w" for definition 21, while page instance 3 falls back on
  // the default "v", so the URL tells which of them was rendered.
  AddStoredValue(4, 21, 50, "Name", "w", 3);
  Call(report, u"SetupReportToRender", {Variant(int16_t{1}), Variant(int16_t{4})});
  const std::string of_4 =
      "/reports/render.asp?p=w&PCheckSum1=" + S(u"w") + "&PCheckSum1=" + S(u"w") + "&ParamCount=1";
  const std::string of_3 =
      "/reports/render.asp?p=v&PCheckSum1=" + S(u"v") + "&PCheckSum1=" + S(u"v") + "&ParamCount=1";
  EXPECT_EQ(Url(report), of_4);
  // A page instance of 0 means the current one, the same as leaving the argument out. An explicit
  // 3 is used even though 4 is current.
  EXPECT_EQ(ToUtf8(Call(report, u"ReportRenderURL", {Variant(kKey), Variant(int16_t{0})}).string()), of_4);
  EXPECT_EQ(ToUtf8(Call(report, u"ReportRenderURL", {Variant(kKey), Variant(int16_t{3})}).string()), of_3);
  EXPECT_EQ(ErrorNumberOf([&] { Call(report, u"ReportRenderURL", {Variant(kKey), Variant(int16_t{9})}); }),
            err::kInvalidArgument);
  // A plain load has no current page instance.
  Call(report, u"LoadReport", {Variant(int16_t{1})});
  EXPECT_EQ(ErrorNumberOf([&] { Url(report); }), err::kInvalidArgument);
}

TEST_F(RenderUrlTest, NullStoredValueFails) {
  std::shared_ptr<Object> report = ReportOf({{"pA", "a", 3}, {"pB", "NULL", 3}});
  // One Null among the parameters fails the whole call; no partial URL is returned for pA.
  EXPECT_EQ(ErrorNumberOf([&] { Url(report); }), err::kInvalidUseOfNull);
}

TEST_F(RenderUrlTest, SigningKeySettingAddsExpiryAndSignature) {
  ::setenv("TARNBECK_RENDER_URL_SIGNING_KEY", "sign-me", 1);
  ::setenv("TARNBECK_RENDER_URL_LIFETIME", "600", 1);
  // The variables are set before this call so that the reload picks them up.
  ReloadSettings();
  std::shared_ptr<Object> report = ReportOf({{"pTown", "North East", 3}});
  const std::string plain = "/reports/render.asp?pTown=North+East&PCheckSum1=" + S(u"North East") + "&PCheckSum1=" +
                            S(u"North East") + "&ParamCount=1";
  // The library's clock: std::time reads a coarser one, which can still show the second before.
  const auto unix_now = [] {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  };
  // The call reads the clock somewhere between the two readings, so the expiry is checked against
  // a range. An exact comparison would fail whenever a second ticks over during the call.
  const long long before = unix_now();
  const std::string url = Url(report);
  const long long after = unix_now();
  // The offsets below count from the end of `plain`, so the test stops here if the URL does not
  // start with it.
  ASSERT_EQ(url.rfind(plain + "&Expires=", 0), 0u) << url;
  const size_t signature_at = url.find("&Signature=");
  ASSERT_NE(signature_at, std::string::npos);
  // 9 is the length of "&Expires=".
  const long long expires = std::stoll(url.substr(plain.size() + 9, signature_at - plain.size() - 9));
  EXPECT_GE(expires, before + 600);
  EXPECT_LE(expires, after + 600);
  // The signature covers everything before "&Signature=", the path and the expiry included, so
  // changing the expiry invalidates it.
  const std::string covered = url.substr(0, signature_at);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // 7 is the length of "sign-me". SHA-256 gives 32 bytes, which become 64 lower-case digits, high
  // half of each byte first.
  HMAC(EVP_sha256(), "sign-me", 7, reinterpret_cast<const unsigned char*>(covered.data()), covered.size(), mac, &size);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    static const char* digits = "0123456789abcdef";
    hex += digits[mac[i] >> 4];
    hex += digits[mac[i] & 15];
  }
  // 11 is the length of "&Signature=". The comparison runs to the end of the URL, so nothing may
  // follow the signature.
  EXPECT_EQ(url.substr(signature_at + 11), hex);

  // A lifetime out of range is refused, without showing the key.
  for (const char* bad : {"0", "-1", "1.5", "soon", "31536001"}) {
    SCOPED_TRACE(bad);
    ::setenv("TARNBECK_RENDER_URL_LIFETIME", bad, 1);
    ReloadSettings();
    std::optional<Error> error = ErrorOf([&] { Url(report); });
    // The error is dereferenced below, so a call that did not fail has to end the test here.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number(), err::kInvalidArgument);
    EXPECT_EQ(error->description().find(u"sign-me"), std::u16string::npos);
  }
  // An empty key is no key: the URL is as without the setting.
  ::setenv("TARNBECK_RENDER_URL_SIGNING_KEY", "", 1);
  ReloadSettings();
  // The lifetime is still the refused 31536001 from the last round, so this also shows that a bad
  // lifetime raises no error while there is no signing key.
  EXPECT_EQ(Url(report), plain);
}

}  // namespace
}  // namespace tarnbeck::testing
