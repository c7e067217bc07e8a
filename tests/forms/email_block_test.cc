// AddressDropDownList and BuildEmail: the lookup select element, the e-mail block, their trapping
// and their LastError diagnostics.
#include <gtest/gtest.h>

#include <string>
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
  std::string List(std::initializer_list<std::pair<size_t, Variant>> given) {
    std::vector<Variant> args = Args(6, given);
    return Html(Call(u"AddressDropDownList", args));
  }
  std::string LastError() { return U8(ToText(Get(u"LastError"))); }
  long long personal_ = 0, web_ = 0, fax_ = 0, odd_ = 0;
};

TEST_F(LookupListTest, SelectAndQuery) {
  SysDebugOn();
  const std::string refs = N(personal_) + "," + N(web_);
  EXPECT_EQ(List({{0, S(refs.c_str())}, {1, L(web_)}, {2, S("EmailType")}, {3, Variant(false)}, {4, S("WWW")}}),
            Select("EmailType", {{N(personal_), "Personal e-mail"}}));
  EXPECT_EQ(LastError(),
            "Query:SELECT lookup_ref, lookup_full_desc FROM lookup WHERE lookup_ref IN (" + refs +
                ")  AND NOT  lookup_code LIKE 'WWW%' ORDER BY lookup_full_desc<br>Contains:WWW<br>Contains "
                "Bool:False");
  // Omitted: SelectID "LocType", DefaultID 0 (nothing selected), no filter.
  EXPECT_EQ(List({{0, S(refs.c_str())}}),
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
    const std::string html = List({{0, S(all.c_str())}, {2, S("T")}, {3, c.contains}, {4, S(c.prefix)}});
    std::vector<std::string> options = SelectOptions(html, "T");
    EXPECT_EQ(options, c.options);
  }
  SysDebugOn();
  List({{0, S(N(odd_).c_str())}, {3, Variant(true)}, {4, S("O'")}});
  EXPECT_NE(LastError().find(" AND  lookup_code LIKE 'O''%' ORDER BY"), std::string::npos);
}

// The list holds whole numbers only: spaces and empty items are passed over, anything else refused.
TEST_F(LookupListTest, ReferenceList) {
  EXPECT_EQ(SelectOptions(List({{0, S((" " + N(fax_) + " ,, " + N(web_) + ",").c_str())}, {2, S("X")}}), "X"),
            (std::vector<std::string>{N(fax_), N(web_)}));
  EXPECT_EQ(List({{0, S("")}}), "<Empty>");
  EXPECT_EQ(List({{0, S(" , ")}}), "<Empty>");
  EXPECT_EQ(List({{0, S("999,-4")}}), "<Empty>");
  for (const char* bad : {"1 OR 1=1", "1) --", "x", "1.5", "-", "12 13"}) {
    SCOPED_TRACE(bad);
    std::vector<Variant> args = Args(6, {{0, S(bad)}});
    EXPECT_EQ(ErrorNumberOf([&] { Call(u"AddressDropDownList", args); }), err::kTypeMismatch);
  }
  std::vector<Variant> args = Args(6, {{0, S("99999999999")}});
  EXPECT_EQ(ErrorNumberOf([&] { Call(u"AddressDropDownList", args); }), err::kOverflow);
}

TEST_F(LookupListTest, EncodingOfIdAndDescriptions) {
  const long long tag = AddLookup("TELT", "TAG", "<b>Bold</b> & co");
  AddText("Lookup", N(fax_), "<i>Fax</i>");
  EXPECT_EQ(List({{0, S((N(tag) + "," + N(fax_)).c_str())}, {2, S("a\"b")}}),
            "<select class=\"AnswerText\" id=\"a&quot;b\" name=\"a&quot;b\">\r\n\t<option value=\"" + N(tag) +
                "\">&lt;b&gt;Bold&lt;/b&gt; &amp; co</option>\r\n\t<option value=\"" + N(fax_) +
                "\"><i>Fax</i></option>\r\n</select>");
}

// With SysDebug on, an error is trapped: the result as it stood, and LastError the error line and the
// diagnostic; with it off the error reaches the caller. OnErrorOnly keeps a successful call's
// LastError as it was.
TEST_F(LookupListTest, TrappingAndDiagnostics) {
  std::vector<Variant> args = Args(6, {{0, S("1,x")}, {4, S("<W>")}});
  EXPECT_EQ(ErrorNumberOf([&] { Call(u"AddressDropDownList", args); }), err::kTypeMismatch);
  SysDebugOn();
  args = Args(6, {{0, S("1,x")}, {4, S("<W>")}});
  EXPECT_TRUE(Call(u"AddressDropDownList", args).IsEmpty());
  const std::string error = LastError();
  EXPECT_EQ(error.substr(0, 4), "13: ");
  EXPECT_NE(error.find("\r\nQuery:SELECT lookup_ref, lookup_full_desc FROM lookup WHERE lookup_ref IN ("
                       "<br>Contains:&lt;W&gt;<br>Contains Bool:False"),
            std::string::npos)
      << error;
  // A query that fails in the engine.
  db().Exec("DROP TABLE lookup");
  args = Args(6, {{0, S("1")}});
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
  std::string Email(std::initializer_list<std::pair<size_t, Variant>> given) {
    std::vector<Variant> args = Args(9, given);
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
  const std::string html = Email({{0, S("a&b@example.com")}, {1, Variant(true)}, {3, L(web_)}, {4, S(list.c_str())}});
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
  EXPECT_EQ(Email({{0, S("a@example.com")}, {2, Variant(true)}, {3, L(web_)}}),
            AddressRow(std::string(kPadlock) + " Email:", " readonly", "a@example.com") +
                HiddenType("EmailType", N(web_)) +
                Lines({"<tr>", " <td class=\"Text\" align=left>Default Email:&nbsp;&nbsp;</td>",
                       " <td class=\"Text\" align=left>",
                       " <input type=\"checkbox\" id=\"main\" name=\"main\" value=\"Y\">", "   </td>", "</tr>"}));
  // The flags count only when they hold true.
  EXPECT_EQ(Email({{1, L(1)}, {2, L(1)}, {5, L(1)}}).find("readonly"), std::string::npos);
  // NoMain: only the hidden main "N", whatever Main says.
  EXPECT_EQ(Email({{1, Variant(true)}, {5, Variant(true)}}),
            AddressRow("Email:", "", "") + HiddenType("EmailType", "0") + Lines({" " + Hidden("main", "N")}));
}

TEST_F(EmailBlockTest, DiagnosticsAndTrapping) {
  SysDebugOn();
  // The connection string is not written into the report.
  Email({{0, S("<a>@example.com")},
         {1, Variant(true)},
         {3, L(7)},
         {4, S("1,2")},
         {6, Variant(true)},
         {7, S("W")},
         {8, Variant(frame::CurrentModuleState().ConnectionString)}});
  EXPECT_EQ(LastError(),
            Lines({"sfEmail: &lt;a&gt;@example.com", "Main: True", "ReadOnly: False", "sfEmailType: 7",
                   "sfEmailTypeList: 1,2", "NoMain: False", "sfContainsBoolean: True", "sfContainsLookupType: W"}));
  // A failing type list traps its own error and gives Empty, and the block goes on; with OnErrorOnly
  // on, the list's report stays in LastError.
  frame::CurrentModuleState().OnErrorOnly = true;
  db().Exec("DROP TABLE lookup");
  std::vector<Variant> args = Args(9, {{3, L(7)}, {4, S("1")}});
  EXPECT_NE(Html(Call(u"BuildEmail", args))
                .find(Lines({"   <td class=\"Text\">   </td>", "  </tr>", "<tr>"}) +
                      " <td class=\"Text\" align=left>Default Email:"),
            std::string::npos);
  EXPECT_NE(LastError().find("\r\nQuery:SELECT lookup_ref"), std::string::npos);
  // A failure of the block itself (a text too long to encode) stops it at its first row; the error line
  // comes before the argument list, whatever OnErrorOnly says.
  args = Args(9, {{0, Variant(std::u16string(40000, u'a'))}});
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
