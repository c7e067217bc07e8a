// BuildCompany: the organisation form, its locking rule, the parent, type, status and head count rows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "form_text.h"
#include "forms_fixture.h"

namespace tarnbeck::testing {
namespace {

using namespace form_text;  // NOLINT

// Calls BuildCompany with named arguments and compares the HTML it returns with text pieced
// together by the form_text helpers. Base fills in quiet defaults, the Build overloads run the
// builder, and each test checks either the whole form or the presence of one exact row. Arguments
// passed as an lvalue are read again after the call, because the builder writes readOnly back
// through them. Lookups and settings must be in the database before the Build that relies on them.
// The padlock constant here carries eight leading spaces, since LowerRow puts the marker on a line
// of its own.
const std::string kLowerPadlock = std::string("        ") + kPadlock;

class OrganisationFormTest : public FormsTest {
 protected:
  // Entries in `given` are set after the defaults, so a test's own detailsbitwise replaces the 0.
  // With no arguments given, the form is that of a new record with no optional row asked for and
  // no mandatory mark.
  NamedArgs Base(std::initializer_list<std::pair<std::u16string_view, Variant>> given) {
    NamedArgs args = NamedArgs(
        {{u"detailsbitwise", I(0)}, {u"mandatorybitwise", I(0)}, {u"IsUpdate", Variant(false)}, {u"readOnly", S("")}});
    for (const auto& [name, value] : given) args.Set(name, value);
    return args;
  }
  // Takes the arguments by reference so that the caller can read what the builder wrote back. Html
  // turns an Empty result into "<Empty>", so an Empty result can't pass for an empty form.
  std::string Build(NamedArgs& args) { return Html(Call(u"BuildCompany", args)); }
  // For tests that look at the HTML alone: the argument set is a local, and whatever the builder
  // writes back to it is lost.
  std::string Build(std::initializer_list<std::pair<std::u16string_view, Variant>> given) {
    NamedArgs args = Base(given);
    return Build(args);
  }
  // A row of the lower, one-piece-to-a-line layout.
  static std::string LowerRow(const std::string& marker, const std::string& label, const std::string& input) {
    // The input is appended outside Lines, so it must bring its own CR LF. The text inputs below
    // end in "\r\n", while Select ends at "</select>" and the closing "    </td>" follows on the
    // same line. An empty input leaves the cell opener and closer on successive lines.
    return Lines({"<tr>", "    <td class=\"Text\">", marker, "    </td>", "    <td class=\"Text\">",
                  label + "&nbsp;&nbsp;", "    </td>", "    <td class=\"Text\">"}) +
           input + Lines({"    </td>", "</tr>"});
  }
  // The three leading spaces and the CR LF belong to the expected text. The id is quoted here but
  // not in the visible parent input, and the search for id=parent further down depends on that
  // difference.
  static std::string ParentRef(const std::string& value) {
    return "   <input type=\"hidden\" id=\"parentref\" name=\"parentref\" value=\"" + value + "\">\r\n";
  }
};

// Whole-form comparison, so row order and white space count too. The details bits ask for type
// (2), telephone (16), fax (32), parent (64), status (2048) and head count (4096), with 8 dropping
// the fax extension although sfFaxExt is given. Bits mean different things per argument: 64 in
// detailsbitwise goes with the parent row, whereas in mandatorybitwise it accounts for the star on
// Head Count.
TEST_F(OrganisationFormTest, NewOrganisationWithEveryRow) {
  const long long ltd = AddLookup("ORGT", "LTD", "Limited company");
  const long long charity = AddLookup("ORGT", "CHAR", "Charity");
  const long long active = AddLookup("ORGS", "ACT", "Active");
  NamedArgs args = Base({{u"detailsbitwise", I(2 | 8 | 16 | 32 | 64 | 2048 | 4096)},
                         {u"mandatorybitwise", I(128 | 256 | 2 | 64)},
                         {u"readonlybitwise", I(4)},
                         {u"sfCompanyName", S("Acme <Ltd>")},
                         {u"sfTelSTD", S("0113")},
                         {u"sfTelNo", S("496 0000")},
                         {u"sfTelExt", S("7")},
                         {u"sfFaxNo", S("496 0001")},
                         {u"sfFaxExt", S("8")},
                         {u"sfParentName", S("Acme \"Group\"")},
                         {u"ParentRef", L(9)},
                         {u"sfOrgType", S("Limited company")},
                         {u"sfOrgTypeList", S((N(ltd) + "," + N(charity)).c_str())},
                         {u"sfOrgTypeRef", L(ltd)},
                         {u"sfOrgSts", S("Active")},
                         {u"sfOrgStsList", S(N(active).c_str())},
                         {u"sfOrgStsRef", L(active)},
                         {u"showParent", L(1)},
                         {u"iHeadCount", L(42)}});
  // The combined number is the STD code, a space and the number: "0113" and "496 0000" give "0113
  // 496 0000", while the fax, having no code, gets no leading space. Options come out
  // alphabetically, Charity before Limited company, although the list names them the other way
  // round. Status is locked by read-only bit 4, so its text is shown in a plain input and its list
  // is not offered.
  const std::string expected =
      Row("*", "Company/Organisation Name:", Input("AnswerText", "CompanyName", 40, 40, "Acme &lt;Ltd&gt;")) +
      Row("*", "Email:", Input("AnswerText", "Email", 200, 40, "")) + HiddenType("EmailType", "0") +
      NumberRow("&nbsp;", "Telephone:", {.number = "0113 496 0000", .extension = "7"}) +
      HiddenType("TelephoneType", "0") +
      // Bit 8: the fax row without its extension cells.
      NumberRow("&nbsp;", "Fax:", {.kind = "Fax", .number = "496 0001", .extension = nullptr}) +
      HiddenType("FaxType", "0") +
      Lines({"<tr>", "   <td class=\"Text\">", std::string("   ") + kPadlock, "   </td>", "   <td class=\"Text\">",
             "Parent&nbsp;&nbsp;", "   </td>", "   <td class=\"Text\">",
             "   <input type=\"text\" readonly class=\"AnswerText\" id=parent name=parent value=\"Acme "
             "&quot;Group&quot;\">",
             "   </td>", "  </tr>"}) +
      ParentRef("9") +
      LowerRow("*", "Type", Select("OrgType", {{N(charity), "Charity"}, {N(ltd), "Limited company", true}})) +
      LowerRow(kLowerPadlock, "Status",
               "<input type=\"text\" class=\"AnswerText\" readonly id=osts name=osts value=\"Active\">\r\n") +
      LowerRow("*", "Head Count",
               "<input type=\"text\" class=\"AnswerText\" id=oHeadCount  name=oHeadCount value=\"42\">\r\n");
  EXPECT_EQ(Build(args), expected);
  // The locked status row leaves readOnly untouched; in the locking cases below it is the e-mail
  // row's lock that changes it.
  EXPECT_EQ(args[u"readOnly"].string(), u"");
  // Hidden inputs stand between table rows, outside any cell, so a real parser is asked whether
  // they survive as form fields and in which order. It reads `expected`, so the check holds for
  // the form only together with the equality above.
  EXPECT_EQ(
      FormFields(expected),
      (std::vector<std::string>{"text CompanyName", "text Email", "hidden EmailType", "text Telephone",
                                "text TelephoneExt", "hidden TelephoneType", "text Fax", "hidden FaxType",
                                "text parent", "hidden parentref", "select OrgType", "text osts", "text oHeadCount"}));
}

// Each row is locked by its read-only bit, unless it is mandatory and its own value still empty.
TEST_F(OrganisationFormTest, LockingRule) {
  struct Case {
    const char* name;
    int16_t mandatory, readonly;
    const char* company;
    const char* email;
    std::string row;
    // What the readOnly argument must hold after the call. A locked name leaves it empty; a locked
    // e-mail sets it to " ReadOnly".
    const char16_t* read_only_back;
  };
  // Starts with a space because Input appends the attribute straight after the closing quote of
  // the value.
  const std::string lock = " readonly";
  // With bit 128 set in both masks, an empty name stays editable with a star, but "Acme" gets the
  // padlock. With the mandatory bit cleared, even the empty name is locked. The e-mail cases
  // follow the same rule on bit 256, with the attribute spelt " ReadOnly".
  const Case cases[] = {
      {"new name, mandatory", 128, 128, "", "",
       Row("*", "Company/Organisation Name:", Input("AnswerText", "CompanyName", 40, 40, "")), u""},
      {"new name, not mandatory", 0, 128, "", "",
       Row(kPadlock, "Company/Organisation Name:", Input("AnswerText", "CompanyName", 40, 40, "", lock)), u""},
      {"named", 128, 128, "Acme", "",
       Row(kPadlock, "Company/Organisation Name:", Input("AnswerText", "CompanyName", 40, 40, "Acme", lock)), u""},
      // The e-mail's exception tests the e-mail itself: a mandatory address still empty can be entered.
      {"named, e-mail empty and mandatory", 256, 256, "Acme", "",
       Row("*", "Email:", Input("AnswerText", "Email", 200, 40, "")), u""},
      {"named, e-mail filled", 256, 256, "Acme", "a@example.com",
       Row(kPadlock, "Email:", Input("AnswerText", "Email", 200, 40, "a@example.com", " ReadOnly")), u" ReadOnly"},
      {"e-mail empty, not mandatory", 0, 256, "", "",
       Row(kPadlock, "Email:", Input("AnswerText", "Email", 200, 40, "", " ReadOnly")), u" ReadOnly"},
      {"e-mail editable", 0, 0, "", "", Row("&nbsp;", "Email:", Input("AnswerText", "Email", 200, 40, "")), u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // detailsbitwise stays 0 in these cases: the name and e-mail rows are written without any
    // details bit. The set is built afresh for each case so that a written-back readOnly can't
    // leak into the next.
    NamedArgs args = Base({{u"mandatorybitwise", I(c.mandatory)},
                           {u"readonlybitwise", I(c.readonly)},
                           {u"sfCompanyName", S(c.company)},
                           {u"sfEmail", S(c.email)}});
    const std::string html = Build(args);
    // Looks for the complete row, marker and closer included, and ignores the rest of the form.
    EXPECT_NE(html.find(c.row), std::string::npos) << html;
    EXPECT_EQ(args[u"readOnly"].string(), c.read_only_back);
  }
  // Numbers: locked when filled or not mandatory; every input of a locked row carries " readonly".
  EXPECT_NE(Build({{u"detailsbitwise", I(16)}, {u"mandatorybitwise", I(16)}, {u"readonlybitwise", I(16)}})
                .find(NumberRow("*", "Telephone:", {.number = ""})),
            std::string::npos);
  // Switches to separate STD and number boxes, so it must come after the telephone check above,
  // which expects the combined box.
  SetConfig("globalTelNoDisp", "1");
  EXPECT_NE(Build({{u"detailsbitwise", I(32)},
                   {u"mandatorybitwise", I(32)},
                   {u"readonlybitwise", I(32)},
                   {u"sfFaxSTD", S("01")},
                   {u"sfFaxNo", S("2")}})
                .find(NumberRow(kPadlock, "Fax STD/Number:",
                                {.kind = "Fax", .separate = true, .std_code = "01", .number = "2", .attribute = lock})),
            std::string::npos);
}

TEST_F(OrganisationFormTest, ParentTypeStatusAndHeadCount) {
  // This one lookup also serves as the status further down: an ORGT reference in sfOrgStsList is
  // still offered as an OrgStatus option.
  const long long ltd = AddLookup("ORGT", "LTD", "Limited company");
  // Only exactly 1 shows the parent row; the parentref field is always written.
  for (const Variant& show : {L(-1), Variant(true), L(2), Variant::Missing()}) {
    // Unquoted id=parent matches just the visible input, not the hidden id="parentref", which is
    // present in these forms as well.
    EXPECT_EQ(Build({{u"detailsbitwise", I(64)}, {u"showParent", show}, {u"ParentRef", L(5)}}).find("id=parent"),
              std::string::npos);
  }
  EXPECT_NE(Build({{u"detailsbitwise", I(0)}, {u"ParentRef", L(5)}}).find(ParentRef("5")), std::string::npos);
  // With no ParentRef argument the hidden field falls back to 0.
  EXPECT_NE(Build({}).find(ParentRef("0")), std::string::npos);

  // An empty type list locks the type, even without its read-only bit; the word readonly is carried.
  EXPECT_NE(Build({{u"detailsbitwise", I(2)},
                   {u"mandatorybitwise", I(2)},
                   {u"sfOrgType", S("Ltd & Co")},
                   {u"readOnly", S("readonly")}})
                .find(LowerRow(kLowerPadlock, "Type",
                               "<input type=\"text\" class=\"AnswerText\" readonly id=otype name=otype ReadOnly "
                               "value=\"Ltd &amp; Co\">\r\n")),
            std::string::npos);
  // Locked by read-only bit 2 although the list has a match. readOnly is empty this time, so
  // nothing stands between name=otype and value, where the case above has the extra ReadOnly.
  EXPECT_NE(Build({{u"detailsbitwise", I(2)},
                   {u"readonlybitwise", I(2)},
                   {u"sfOrgType", S("Ltd")},
                   {u"sfOrgTypeList", S(N(ltd).c_str())}})
                .find("readonly id=otype name=otype value=\"Ltd\">"),
            std::string::npos);
  // A type list that matches no lookup leaves the input cell empty.
  EXPECT_NE(Build({{u"detailsbitwise", I(2)}, {u"sfOrgTypeList", S("999")}}).find(LowerRow("&nbsp;", "Type", "")),
            std::string::npos);

  // The status is shown by bit 2048, marked and locked by bit 4.
  EXPECT_NE(Build({{u"detailsbitwise", I(2048)},
                   {u"mandatorybitwise", I(4)},
                   {u"sfOrgStsList", S(N(ltd).c_str())},
                   {u"sfOrgStsRef", L(ltd)}})
                .find(LowerRow("*", "Status", Select("OrgStatus", {{N(ltd), "Limited company", true}}))),
            std::string::npos);
  // Bit 4 in detailsbitwise does not bring up the status row, even with the matching mandatory bit
  // set.
  EXPECT_EQ(Build({{u"detailsbitwise", I(4)}, {u"mandatorybitwise", I(4)}}).find("Status"), std::string::npos);

  // Head count 0 is written as "0"; bit 1024 locks it.
  EXPECT_NE(Build({{u"detailsbitwise", I(4096)}, {u"readonlybitwise", I(1024)}})
                .find(LowerRow(kLowerPadlock, "Head Count",
                               "<input type=\"text\" class=\"AnswerText\" id=oHeadCount  readonly name=oHeadCount "
                               "value=\"0\">\r\n")),
            std::string::npos);
}

// The telephone is expected without extension cells under 16 | 512, whereas the locking test
// expects them under 16 alone. Both type rows carry a star although mandatorybitwise is 0.
TEST_F(OrganisationFormTest, TelephoneWithoutExtensionAndTypes) {
  const long long voice = AddLookup("TELT", "TEL", "Telephone");
  // A WWW code is chosen on purpose: the personal form drops such types from its e-mail list, and
  // this form must keep them.
  const long long mail = AddLookup("EMLT", "WWW", "Web site");
  const std::string html = Build({{u"detailsbitwise", I(16 | 512)},
                                  {u"sfTelNo", S("1")},
                                  {u"sfTelephoneType", L(voice)},
                                  {u"sfTelephoneTypeList", S(N(voice).c_str())},
                                  {u"sfEmailType", L(mail)},
                                  {u"sfEmailTypeList", S(N(mail).c_str())}});
  // No code filter on the e-mail types here.
  EXPECT_NE(html.find(Row("         *", "Email Type", Select("EmailType", {{N(mail), "Web site", true}}), "  </tr>")),
            std::string::npos);
  // The two rows are searched for as one string, so the type row must follow the telephone row
  // directly, with no hidden TelephoneType in between.
  EXPECT_NE(html.find(NumberRow("&nbsp;", "Telephone:", {.number = "1", .extension = nullptr}) +
                      Row("         *", "Telephone Type", Select("TelephoneType", {{N(voice), "Telephone", true}}),
                          "  </tr>")),
            std::string::npos)
      << html;
}

}  // namespace
}  // namespace tarnbeck::testing
