// AddressDropDownList and BuildEmail: the lookup select element, the e-mail block, their trapping
// and their LastError diagnostics.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "form_text.h"
#include "forms_fixture.h"

namespace tarnbeck::testing {
namespace {

using namespace form_text;  // NOLINT

class LookupListTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    personal_ = AddLookup("EMLT", "EML", "Personal e-mail");
    web_ = AddLookup("EMLT", "WWW", "Web site");
    fax_ = AddLookup("TELT", "FAX", "Fax");
    odd_ = AddLookup("TELT", "O''X", "Odd''s");
  }
  std::string List(std::initializer_list<std::pair<std::u16string_view, Variant>> given) {
    NamedArgs args(given);
    return Html(Call(u"AddressDropDownList", args));
  }
  std::string LastError() { return U8(ToText(Get(u"LastError"))); }
  long long personal_ = 0, web_ = 0, fax_ = 0, odd_ = 0;
};

TEST_F(LookupListTest, SelectAndQuery) {
  SysDebugOn();
  const std::string refs = N(personal_) + "," + N(web_);
  EXPECT_EQ(List({{u"AddressTypes", S(refs.c_str())},
                  {u"DefaultID", L(web_)},
                  {u"SelectID", S("EmailType")},
                  {u"ContainsBoolean", Variant(false)},
                  {u"ContainsLookupType", S("WWW")}}),
            Select("EmailType", {{N(personal_), "Personal e-mail"}}));
  EXPECT_EQ(LastError(),
            "Query:SELECT lookup_ref, lookup_full_desc FROM lookup WHERE lookup_ref IN (" + refs +
                ")  AND NOT  lookup_code LIKE 'WWW%' ORDER BY lookup_full_desc<br>Contains:WWW<br>Contains "
                "Bool:False");
  // Omitted: SelectID "LocType", DefaultID 0 (nothing selected), no filter.
  EXPECT_EQ(List({{u"AddressTypes", S(refs.c_str())}}),
            Select("LocType", {{N(personal_), "Personal e-mail"}, {N(web_), "Web site"}}));
  EXPECT_EQ(LastError(), "Query:SELECT lookup_ref, lookup_full_desc FROM lookup WHERE lookup_ref IN (" + refs +
                             ")  ORDER BY lookup_full_desc<br>Contains:<br>Contains Bool:False");
}

TEST_F(LookupListTest, CodeFilter) {
  const std::string all = N(personal_) + "," + N(web_) + "," + N(fax_) + "," + N(odd_);
  struct Case {
    Variant contains;
    const char* prefix;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {Variant(true), "FAX", {N(fax_)}},
      {L(2), "fax", {N(fax_)}},                                        // any non-zero value; case as the engine's
      {Variant(false), "FAX", {N(odd_), N(personal_), N(web_)}},       // by description
      {Variant(true), "", {N(fax_), N(odd_), N(personal_), N(web_)}},  // no prefix: no filter
      {Variant(true), "O'", {N(odd_)}},                                // the quote doubled in the pattern
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    const std::string html = List({{u"AddressTypes", S(all.c_str())},
                                   {u"SelectID", S("T")},
                                   {u"ContainsBoolean", c.contains},
                                   {u"ContainsLookupType", S(c.prefix)}});
    std::vector<std::string> options = SelectOptions(html, "T");
    EXPECT_EQ(options, c.options);
  }
  SysDebugOn();
  List({{u"AddressTypes", S(N(odd_).c_str())}, {u"ContainsBoolean", Variant(true)}, {u"ContainsLookupType", S("O'")}});
  EXPECT_NE(LastError().find(" AND  lookup_code LIKE 'O''%' ORDER BY"), std::string::npos);
}

// The list holds whole numbers only: spaces and empty items are passed over, anything else refused.
TEST_F(LookupListTest, ReferenceList) {
  EXPECT_EQ(
      SelectOptions(
          List({{u"AddressTypes", S((" " + N(fax_) + " ,, " + N(web_) + ",").c_str())}, {u"SelectID", S("X")}}), "X"),
      (std::vector<std::string>{N(fax_), N(web_)}));
  EXPECT_EQ(List({{u"AddressTypes", S("")}}), "<Empty>");
  EXPECT_EQ(List({{u"AddressTypes", S(" , ")}}), "<Empty>");
  EXPECT_EQ(List({{u"AddressTypes", S("999,-4")}}), "<Empty>");
  for (const char* bad : {"1 OR 1=1", "1) --", "x", "1.5", "-", "12 13"}) {
    SCOPED_TRACE(bad);
    NamedArgs args({{u"AddressTypes", S(bad)}});
    EXPECT_EQ(ErrorNumberOf([&] { Call(u"AddressDropDownList", args); }), err::kTypeMismatch);
  }
  NamedArgs args({{u"AddressTypes", S("99999999999")}});
  EXPECT_EQ(ErrorNumberOf([&] { Call(u"AddressDropDownList", args); }), err::kOverflow);
}

TEST_F(LookupListTest, EncodingOfIdAndDescriptions) {
  const long long tag = AddLookup("TELT", "TAG", "<b>Bold</b> & co");
  AddText("Lookup", N(fax_), "<i>Fax</i>");
  EXPECT_EQ(List({{u"AddressTypes", S((N(tag) + "," + N(fax_)).c_str())}, {u"SelectID", S("a\"b")}}),
            "<select class=\"AnswerText\" id=\"a&quot;b\" name=\"a&quot;b\">\r\n\t<option value=\"" + N(tag) +
                "\">&lt;b&gt;Bold&lt;/b&gt; &amp; co</option>\r\n\t<option value=\"" + N(fax_) +
                "\"><i>Fax</i></option>\r\n</select>");
}

// With SysDebug on, an error is trapped: the result as it stood, and LastError the error line and the
// diagnostic; with it off the error reaches the caller. OnErrorOnly keeps a successful call's
// LastError as it was.
TEST_F(LookupListTest, TrappingAndDiagnostics) {
  NamedArgs args({{u"AddressTypes", S("1,x")}, {u"ContainsLookupType", S("<W>")}});
  EXPECT_EQ(ErrorNumberOf([&] { Call(u"AddressDropDownList", args); }), err::kTypeMismatch);
  SysDebugOn();
  args = NamedArgs({{u"AddressTypes", S("1,x")}, {u"ContainsLookupType", S("<W>")}});
  EXPECT_TRUE(Call(u"AddressDropDownList", args).IsEmpty());
  const std::string error = LastError();
  EXPECT_EQ(error.substr(0, 4), "13: ");
  EXPECT_NE(error.find("\r\nQuery:SELECT lookup_ref, lookup_full_desc FROM lookup WHERE lookup_ref IN ("
                       "<br>Contains:&lt;W&gt;<br>Contains Bool:False"),
            std::string::npos)
      << error;
  // A query that fails in the engine.
  db().Exec("DROP TABLE lookup");
  args = NamedArgs({{u"AddressTypes", S("1")}});
  EXPECT_TRUE(Call(u"AddressDropDownList", args).IsEmpty());
  EXPECT_NE(LastError().find("Query:SELECT lookup_ref, lookup_full_desc FROM lookup WHERE lookup_ref IN (1)  ORDER"),
            std::string::npos);

  frame::CurrentModuleState().OnErrorOnly = true;
  address own;
  own.PutLastError(u"kept");
  own.AddressDropDownList(u"", 0, u"LocType", false, u"", u"");
  EXPECT_EQ(own.GetLastError(), u"kept");
}

class EmailBlockTest : public LookupListTest {
 protected:
  std::string Email(std::initializer_list<std::pair<std::u16string_view, Variant>> given) {
    NamedArgs args(given);
    return Html(Call(u"BuildEmail", args));
  }
  static std::string AddressRow(const std::string& label, const std::string& attribute, const std::string& value) {
    return Lines({"<tr>", "   <td class=\"Text\">" + label + "&nbsp;&nbsp;   </td>",
                  "   <td class=\"Text\">" + Input("AnswerText", "Email", 200, 40, value, attribute) + "   </td>",
                  "</tr>"});
  }
};

TEST_F(EmailBlockTest, AddressTypeAndDefault) {
  const std::string list = N(personal_) + "," + N(web_);
  const std::string html = Email({{u"sfEmail", S("a&b@example.com")},
                                  {u"Main", Variant(true)},
                                  {u"sfEmailType", L(web_)},
                                  {u"sfEmailTypeList", S(list.c_str())}});
  const std::string expected =
      AddressRow("Email:", "", "a&amp;b@example.com") +
      Lines({"<tr>", "   <td class=\"Text\">Email Type&nbsp;&nbsp;   </td>",
             "   <td class=\"Text\">" +
                 Select("EmailType", {{N(personal_), "Personal e-mail"}, {N(web_), "Web site", true}}) + "   </td>",
             "  </tr>", "<tr>", " <td class=\"Text\" align=left>Default Email:&nbsp;&nbsp;</td>",
             " <td class=\"Text\" align=left>", " <img src=\"../custom/tickbox_on.gif\" border=0>",
             " " + Hidden("main", "Y"), "   </td>", "</tr>"});
  EXPECT_EQ(html, expected);
  EXPECT_EQ(FormFields(html), (std::vector<std::string>{"text Email", "select EmailType", "hidden main"}));

  // Locked (readOnly exactly true), no list, not the default.
  EXPECT_EQ(Email({{u"sfEmail", S("a@example.com")}, {u"readOnly", Variant(true)}, {u"sfEmailType", L(web_)}}),
            AddressRow(std::string(kPadlock) + " Email:", " readonly", "a@example.com") +
                HiddenType("EmailType", N(web_)) +
                Lines({"<tr>", " <td class=\"Text\" align=left>Default Email:&nbsp;&nbsp;</td>",
                       " <td class=\"Text\" align=left>",
                       " <input type=\"checkbox\" id=\"main\" name=\"main\" value=\"Y\">", "   </td>", "</tr>"}));
  // The flags count only when they hold true.
  EXPECT_EQ(Email({{u"Main", L(1)}, {u"readOnly", L(1)}, {u"NoMain", L(1)}}).find("readonly"), std::string::npos);
  // NoMain: only the hidden main "N", whatever Main says.
  EXPECT_EQ(Email({{u"Main", Variant(true)}, {u"NoMain", Variant(true)}}),
            AddressRow("Email:", "", "") + HiddenType("EmailType", "0") + Lines({" " + Hidden("main", "N")}));
}

TEST_F(EmailBlockTest, DiagnosticsAndTrapping) {
  SysDebugOn();
  // The connection string is not written into the report.
  Email({{u"sfEmail", S("<a>@example.com")},
         {u"Main", Variant(true)},
         {u"sfEmailType", L(7)},
         {u"sfEmailTypeList", S("1,2")},
         {u"sfContainsBoolean", Variant(true)},
         {u"sfContainsLookupType", S("W")},
         {u"connectionString", Variant(frame::CurrentModuleState().ConnectionString)}});
  EXPECT_EQ(LastError(),
            Lines({"sfEmail: &lt;a&gt;@example.com", "Main: True", "ReadOnly: False", "sfEmailType: 7",
                   "sfEmailTypeList: 1,2", "NoMain: False", "sfContainsBoolean: True", "sfContainsLookupType: W"}));
  // A failing type list traps its own error and gives Empty, and the block goes on; with OnErrorOnly
  // on, the list's report stays in LastError.
  frame::CurrentModuleState().OnErrorOnly = true;
  db().Exec("DROP TABLE lookup");
  NamedArgs args({{u"sfEmailType", L(7)}, {u"sfEmailTypeList", S("1")}});
  EXPECT_NE(Html(Call(u"BuildEmail", args))
                .find(Lines({"   <td class=\"Text\">   </td>", "  </tr>", "<tr>"}) +
                      " <td class=\"Text\" align=left>Default Email:"),
            std::string::npos);
  EXPECT_NE(LastError().find("\r\nQuery:SELECT lookup_ref"), std::string::npos);
  // A failure of the block itself (a text too long to encode) stops it at its first row; the error line
  // comes before the argument list, whatever OnErrorOnly says.
  args = NamedArgs({{u"sfEmail", Variant(std::u16string(40000, u'a'))}});
  EXPECT_EQ(Html(Call(u"BuildEmail", args)), "");
  EXPECT_EQ(LastError().substr(0, 3), "6: ");
  EXPECT_NE(LastError().find("\r\nsfEmail: aaaa"), std::string::npos);
  EXPECT_NE(LastError().find("\r\nMain: False\r\nReadOnly: False\r\nsfEmailType: 0\r\n"), std::string::npos);
  // Off: the error reaches the caller.
  frame::CurrentModuleState().SysDebug = false;
  EXPECT_EQ(ErrorNumberOf([&] { Call(u"BuildEmail", args); }), err::kOverflow);
}

}  // namespace
}  // namespace tarnbeck::testing
