// What every builder shares: the connection-string argument, and labels and settings from the host's
// dictionaries without the database.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms_fixture.h"

namespace tarnbeck::testing {
namespace {

using FormContextTest = FormsTest;

// The directory does not exist, so opening this database fails. Storing it therefore shows whether
// a call touches the database at all: one that does ends in an error, one that does not still
// succeeds.
constexpr const char16_t* kNowhere = u"Provider=SQLite;Data Source=/nonexistent/dir/none.db";

// A non-empty connection-string argument replaces the thread's stored one before anything is read,
// and stays for later calls that pass none.
TEST_F(FormContextTest, ConnectionStringArgumentStays) {
  // A copy, taken before the loop overwrites the stored string. It serves both as the argument to
  // pass and as the value expected to remain.
  const std::u16string real = frame::CurrentModuleState().ConnectionString;
  // A real row is needed because AddressDropDownList returns Empty when no reference matches,
  // which would fail the "<Empty>" check below.
  const long long type = AddLookup("TELT", "TEL", "Telephone");
  struct Case {
    const char16_t* member;
    // Kept as plain pairs because each case is called three times, with a new NamedArgs built for
    // each call.
    std::vector<std::pair<std::u16string_view, Variant>> given;
  };
  const Variant zero(int16_t{0});
  const std::vector<Case> cases = {
      {u"BuildAddress", {{u"detailsbitwise", zero}, {u"mandatorybitwise", zero}}},
      {u"BuildUser",
       {{u"detailsbitwise", zero}, {u"mandatorybitwise", zero}, {u"IsUpdate", Variant(false)}, {u"readOnly", S("")}}},
      {u"BuildGrabDetails", {{u"detailsbitwise", I(2)}, {u"emptybitwise", zero}}},
      {u"BuildCompany",
       {{u"detailsbitwise", zero}, {u"mandatorybitwise", zero}, {u"IsUpdate", Variant(false)}, {u"readOnly", S("")}}},
      {u"BuildTelephone", {{u"TelephoneRef", L(0)}, {u"IsNew", Variant(true)}, {u"AddType", L(type)}}},
      {u"BuildEmail", {}},
      {u"AddressDropDownList", {{u"AddressTypes", S(N(type).c_str())}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.member));
    // With an empty string the argument is left out entirely, not passed as empty text, so the
    // builder has to use the stored connection.
    const auto call = [&](const std::u16string& connection) {
      NamedArgs args;
      for (const auto& [name, value] : c.given) args.Set(name, value);
      if (!connection.empty()) args.Set(u"connectionString", Variant(connection));
      return Call(c.member, args);
    };
    // Must be set again for each case, since the previous one left the working string stored and
    // the failure expected next would not occur.
    frame::CurrentModuleState().ConnectionString = kNowhere;
    // Proves that this member needs the database with these arguments. Otherwise the success that
    // follows would say nothing about the connection argument.
    EXPECT_NE(ErrorNumberOf([&] { call(u""); }), 0);
    const std::string first = Html(call(real));
    EXPECT_NE(first, "<Empty>");
    EXPECT_EQ(frame::CurrentModuleState().ConnectionString, real);
    // No connection is passed this time, so equal output shows that the string kept from the call
    // before is really used.
    EXPECT_EQ(Html(call(u"")), first);
  }
}

// With every text and setting in the host's dictionaries, a form is built without the database.
TEST_F(FormContextTest, DictionariesOnly) {
  // Texts go into the page as markup, unlike field values: the bold tags of the title label come
  // out unchanged below.
  SetTexts({{u"GeneralTitle0", Variant(u"<b>Titel</b>:")},
            {u"GeneralSurname0", Variant(u"Nachname:")},
            {u"GeneralEmail0", Variant::Null()}});  // a null text: the default
  SetSettings(
      {{u"globalShowLabel", Variant(u"0")}, {u"globalEmailUpd", Variant(u"1")}, {u"globalTeleUpd", Variant(u"0")}});
  // Set only after both dictionaries are filled. From here a text or setting sought in the
  // database would hit the unusable connection.
  frame::CurrentModuleState().ConnectionString = kNowhere;
  std::u16string read_only, salutation;
  // Arguments go by position here, so a change to the parameter order of BuildUser can shift
  // neighbouring empty strings without a compile error.
  const Variant html =
      a.BuildUser(2, 2, true, read_only, u"Dr", u"", u"Weiß", u"", u"", u"x@example.com", u"", u"", u"", u"", u"", u"",
                  0, false, 0, u"", 0, u"", 0, u"", u"", false, u"", salutation, u"", 0, 0, 0, 0);
  // The surname value is encoded, with ß (U+00DF) written as its decimal code 223, and the null
  // e-mail text gives "Email:".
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
  // The type list holds a valid reference, so the hidden LocType checked below is due to the
  // negative default and not to an empty list.
  const long long type = AddLookup("LOCT", "HOME", "Home");
  NamedArgs args({{u"detailsbitwise", I(0)},
                  {u"mandatorybitwise", I(0)},
                  {u"sfDefaultAddrssType", L(-3)},
                  {u"sfAddressTypeList", S(N(type).c_str())},
                  {u"sfSysRef", L(-7)}});
  const std::string address = Html(Call(u"BuildAddress", args));
  EXPECT_NE(address.find("<input type=\"hidden\" id=\"LocType\" name=\"LocType\" value=\"-3\"> \r\n"),
            std::string::npos);
  EXPECT_NE(address.find("<input type=\"hidden\" id=\"SysRef\" name=\"SysRef\" value=\"-7\"> \r\n"), std::string::npos);
  args = NamedArgs({{u"TelephoneRef", L(-1)}});
  EXPECT_EQ(ErrorNumberOf([&] { Call(u"BuildTelephone", args); }), err::kSubscriptOutOfRange);
  // "-1,-2" passes the whole-number check that refuses "-" or "1.5", so the outcome is Empty
  // rather than a type mismatch.
  args = NamedArgs({{u"AddressTypes", S("-1,-2")}, {u"DefaultID", L(-1)}});
  EXPECT_TRUE(Call(u"AddressDropDownList", args).IsEmpty());
  args = NamedArgs({{u"detailsbitwise", I(4096)},
                    {u"mandatorybitwise", I(0)},
                    {u"IsUpdate", Variant(false)},
                    {u"readOnly", S("")},
                    {u"ParentRef", L(-2)},
                    {u"iHeadCount", L(-5)}});
  const std::string company = Html(Call(u"BuildCompany", args));
  // The fragment is matched literally, including the unquoted name attribute, so a change in
  // quoting fails here even if the number is right.
  EXPECT_NE(company.find("name=oHeadCount value=\"-5\">"), std::string::npos);
  EXPECT_NE(company.find("id=\"parentref\" name=\"parentref\" value=\"-2\">"), std::string::npos);
}

}  // namespace
}  // namespace tarnbeck::testing
