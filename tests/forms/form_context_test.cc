// What every builder shares: the connection-string argument, and labels and settings from the host's
// dictionaries without the database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms_fixture.h"

namespace tarnbeck::testing {
namespace {

using FormContextTest = FormsTest;

constexpr const char16_t* kNowhere = u"Provider=SQLite;Data Source=/nonexistent/dir/none.db";

// A non-empty connection-string argument replaces the thread's stored one before anything is read,
// and stays for later calls that pass none.
TEST_F(FormContextTest, ConnectionStringArgumentStays) {
  const std::u16string real = frame::CurrentModuleState().ConnectionString;
  const long long type = AddLookup("TELT", "TEL", "Telephone");
  struct Case {
    const char16_t* member;
    size_t count;
    std::vector<std::pair<size_t, Variant>> given;
    size_t position;
  };
  const Variant zero(int16_t{0});
  const std::vector<Case> cases = {
      {u"BuildAddress", 22, {{0, zero}, {1, zero}}, 21},
      {u"BuildUser", 33, {{0, zero}, {1, zero}, {2, Variant(false)}, {3, S("")}}, 26},
      {u"BuildGrabDetails", 26, {{0, I(2)}, {1, zero}}, 21},
      {u"BuildCompany", 32, {{0, zero}, {1, zero}, {2, Variant(false)}, {3, S("")}}, 29},
      {u"BuildTelephone", 8, {{0, L(0)}, {1, Variant(true)}, {2, L(type)}}, 5},
      {u"BuildEmail", 9, {}, 8},
      {u"AddressDropDownList", 6, {{0, S(N(type).c_str())}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.member));
    const auto call = [&](const std::u16string& connection) {
      std::vector<Variant> args(c.count, Variant::Missing());
      for (const auto& [slot, value] : c.given) args[slot] = value;
      if (!connection.empty()) args[c.position] = Variant(connection);
      return Call(c.member, args);
    };
    frame::CurrentModuleState().ConnectionString = kNowhere;
    EXPECT_NE(ErrorNumberOf([&] { call(u""); }), 0);
    const std::string first = Html(call(real));
    EXPECT_NE(first, "<Empty>");
    EXPECT_EQ(frame::CurrentModuleState().ConnectionString, real);
    EXPECT_EQ(Html(call(u"")), first);
  }
}

// With every text and setting in the host's dictionaries, a form is built without the database.
TEST_F(FormContextTest, DictionariesOnly) {
  SetTexts({{u"GeneralTitle0", Variant(u"<b>Titel</b>:")},
            {u"GeneralSurname0", Variant(u"Nachname:")},
            {u"GeneralEmail0", Variant::Null()}});  // a null text: the default
  SetSettings(
      {{u"globalShowLabel", Variant(u"0")}, {u"globalEmailUpd", Variant(u"1")}, {u"globalTeleUpd", Variant(u"0")}});
  frame::CurrentModuleState().ConnectionString = kNowhere;
  std::u16string read_only, salutation;
  const Variant html =
      a.BuildUser(2, 2, true, read_only, u"Dr", u"", u"Weiß", u"", u"", u"x@example.com", u"", u"", u"", u"", u"", u"",
                  0, false, 0, u"", 0, u"", 0, u"", u"", false, u"", salutation, u"", 0, 0, 0, 0);
  EXPECT_EQ(ToUtf8(ToText(html)),
            "<tr>\r\n   <td class=\"Text\">*   </td>\r\n   <td class=\"Text\"><b>Titel</b>:&nbsp;&nbsp;   </td>\r\n"
            "   <td class=\"Text\"><input class=\"AnswerYesNo\" type=\"text\" id=\"Title\" name=\"Title\" maxlength=40 "
            "size=4 value=\"Dr\">   </td>\r\n</tr>\r\n"
            "<tr>\r\n   <td class=\"Text\">*   </td>\r\n   <td class=\"Text\">Nachname:&nbsp;&nbsp;   </td>\r\n"
            "   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Surname\" name=\"Surname\" "
            "maxlength=40 size=40 value=\"Wei&#223;\">   </td>\r\n</tr>\r\n"
            "<tr>\r\n   <td class=\"Text\">   &nbsp;   </td>\r\n   <td class=\"Text\">Email:&nbsp;&nbsp;   </td>\r\n"
            "   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Email\" name=\"Email\" maxlength=200 "
            "size=40 value=\"x@example.com\">   </td>\r\n</tr>\r\n"
            "<input type=\"hidden\" id=\"EmailType\" name=\"EmailType\" value=\"0\"> \r\n");
}

// Negative numbers are written as they are, never a crash: a type below 1 travels hidden, a stored
// number that cannot exist is a subscript error, a reference list of negatives matches nothing.
TEST_F(FormContextTest, NegativeNumbers) {
  const long long type = AddLookup("LOCT", "HOME", "Home");
  std::vector<Variant> args = Args(22, {{0, I(0)}, {1, I(0)}, {12, L(-3)}, {13, S(N(type).c_str())}, {17, L(-7)}});
  const std::string address = Html(Call(u"BuildAddress", args));
  EXPECT_NE(address.find("<input type=\"hidden\" id=\"LocType\" name=\"LocType\" value=\"-3\"> \r\n"),
            std::string::npos);
  EXPECT_NE(address.find("<input type=\"hidden\" id=\"SysRef\" name=\"SysRef\" value=\"-7\"> \r\n"), std::string::npos);
  args = Args(8, {{0, L(-1)}});
  EXPECT_EQ(ErrorNumberOf([&] { Call(u"BuildTelephone", args); }), err::kSubscriptOutOfRange);
  args = Args(6, {{0, S("-1,-2")}, {1, L(-1)}});
  EXPECT_TRUE(Call(u"AddressDropDownList", args).IsEmpty());
  args = Args(32, {{0, I(4096)}, {1, I(0)}, {2, Variant(false)}, {3, S("")}, {22, L(-2)}, {31, L(-5)}});
  const std::string company = Html(Call(u"BuildCompany", args));
  EXPECT_NE(company.find("name=oHeadCount value=\"-5\">"), std::string::npos);
  EXPECT_NE(company.find("id=\"parentref\" name=\"parentref\" value=\"-2\">"), std::string::npos);
}

}  // namespace
}  // namespace tarnbeck::testing
