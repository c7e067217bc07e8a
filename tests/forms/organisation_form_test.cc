// BuildCompany: the organisation form, its locking rule, the parent, type, status and head count rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_text.h"
#include "forms_fixture.h"

namespace tarnbeck::testing {
namespace {

using namespace form_text;  // NOLINT

// Checks the HTML that BuildCompany returns against rows put together from the form_text helpers.
// A test fills a vector with one slot per argument, sends it through Call, then compares the whole
// form or searches it for one row; both are exact, down to spaces and CR LF. The vector matters
// after the call too, because the read-only word is written back into its slot. Lookups and
// settings must be added before the build that needs them, and a setting made halfway through a
// test also applies to the builds after it.
constexpr size_t kArgs = 32;
// Positions in BuildCompany's argument list, counted from 0, so the order is the calling contract:
// kHeadCount is 31, the last slot of kArgs = 32. An enumerator inserted or moved here shifts those
// after it and sends values to the wrong arguments.
enum Slot : size_t {
  kDetails,
  kMandatory,
  kIsUpdate,
  kReadOnly,
  kCompanyName,
  kEmail,
  kTelSTD,
  kTelNo,
  kTelExt,
  kFaxSTD,
  kFaxNo,
  kFaxExt,
  kReadonlyBits,
  kOverride,
  kEmailType,
  kEmailTypeList,
  kTelType,
  kTelTypeList,
  kFaxType,
  kFaxTypeList,
  kCustom,
  kParentName,
  kParentRef,
  kOrgType,
  kOrgTypeList,
  kOrgTypeRef,
  kOrgSts,
  kOrgStsList,
  kOrgStsRef,
  kConnection,
  kShowParent,
  kHeadCount
};
// Marker of a locked row in the lower layout. Eight spaces stand before the image, while the upper
// rows take kPadlock bare and the parent row puts three spaces before it; with exact comparison
// the three are not interchangeable.
const std::string kLowerPadlock = std::string("        ") + kPadlock;

class OrganisationFormTest : public FormsTest {
 protected:
  // Slots outside `given` and the four defaults stay Missing, which is an input under test as
  // well: a missing parent reference comes out as 0, and a missing type list locks the type.
  std::vector<Variant> Base(std::initializer_list<std::pair<size_t, Variant>> given) {
    std::vector<Variant> args =
        Args(kArgs, {{kDetails, I(0)}, {kMandatory, I(0)}, {kIsUpdate, Variant(false)}, {kReadOnly, S("")}});
    // Runs after the defaults so that a given slot replaces its default. at() throws for a slot of
    // 32 or more instead of writing past the end.
    for (const auto& [slot, value] : given) args.at(slot) = value;
    return args;
  }
  // Takes the vector by reference so that a test can read the written-back arguments from it after
  // the call.
  std::string Build(std::vector<Variant>& args) { return Html(Call(u"BuildCompany", args)); }
  // For checks that need only the HTML: the vector is local, so anything written back is lost.
  std::string Build(std::initializer_list<std::pair<size_t, Variant>> given) {
    std::vector<Variant> args = Base(given);
    return Build(args);
  }
  // A row of the lower, one-piece-to-a-line layout.
  static std::string LowerRow(const std::string& marker, const std::string& label, const std::string& input) {
    // `input` is inserted without a line end. A text input therefore has to bring its own CR LF,
    // while a select ends directly before the four spaces of the closing cell.
    return Lines({"<tr>", "    <td class=\"Text\">", marker, "    </td>", "    <td class=\"Text\">",
                  label + "&nbsp;&nbsp;", "    </td>", "    <td class=\"Text\">"}) +
           input + Lines({"    </td>", "</tr>"});
  }
  static std::string ParentRef(const std::string& value) {
    return "   <input type=\"hidden\" id=\"parentref\" name=\"parentref\" value=\"" + value + "\">\r\n";
  }
};

TEST_F(OrganisationFormTest, NewOrganisationWithEveryRow) {
  // The two types are listed as Limited company, Charity but expected as Charity, Limited company:
  // the options do not follow the order of the id list.
  const long long ltd = AddLookup("ORGT", "LTD", "Limited company");
  const long long charity = AddLookup("ORGT", "CHAR", "Charity");
  const long long active = AddLookup("ORGS", "ACT", "Active");
  // Detail bit 2 shows the type, 16 the telephone, 32 the fax, 64 the parent (together with
  // kShowParent), 2048 the status and 4096 the head count. Bit 8 takes something away: the fax
  // extension "8" given below must not appear. Read-only bit 4 locks the status.
  std::vector<Variant> args = Base({{kDetails, I(2 | 8 | 16 | 32 | 64 | 2048 | 4096)},
                                    {kMandatory, I(128 | 256 | 2 | 64)},
                                    {kReadonlyBits, I(4)},
                                    {kCompanyName, S("Acme <Ltd>")},
                                    {kTelSTD, S("0113")},
                                    {kTelNo, S("496 0000")},
                                    {kTelExt, S("7")},
                                    {kFaxNo, S("496 0001")},
                                    {kFaxExt, S("8")},
                                    {kParentName, S("Acme \"Group\"")},
                                    {kParentRef, L(9)},
                                    {kOrgType, S("Limited company")},
                                    {kOrgTypeList, S((N(ltd) + "," + N(charity)).c_str())},
                                    {kOrgTypeRef, L(ltd)},
                                    {kOrgSts, S("Active")},
                                    {kOrgStsList, S(N(active).c_str())},
                                    {kOrgStsRef, L(active)},
                                    {kShowParent, L(1)},
                                    {kHeadCount, L(42)}});
  // The name and e-mail rows need no detail bit, and without type lists the three types are
  // carried as hidden fields holding 0. STD code and number are joined by a space, 0113 and 496
  // 0000 giving 0113 496 0000; the fax has no STD code and gets no leading space.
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
  // Stays empty although the parent and status inputs are read-only: a lock on those rows does not
  // reach this argument.
  EXPECT_EQ(args[kReadOnly].string(), u"");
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
    // What kReadOnly must hold after the call. Only the locked e-mail cases expect the word, with
    // its leading space.
    const char16_t* read_only_back;
  };
  // Letter case matters: name and number rows are locked with this lower-case word, the e-mail
  // input with " ReadOnly", the same text that is written back.
  const std::string lock = " readonly";
  // With mandatory and read-only both 128, an empty name stays open under a star, so a required
  // value can still be entered. Drop the mandatory bit, or fill in Acme, and the padlock appears.
  // The e-mail cases do the same with bit 256.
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
    std::vector<Variant> args = Base({{kMandatory, I(c.mandatory)},
                                      {kReadonlyBits, I(c.readonly)},
                                      {kCompanyName, S(c.company)},
                                      {kEmail, S(c.email)}});
    const std::string html = Build(args);
    EXPECT_NE(html.find(c.row), std::string::npos) << html;
    EXPECT_EQ(args[kReadOnly].string(), c.read_only_back);
  }
  // Numbers: locked when filled or not mandatory; every input of a locked row carries " readonly".
  EXPECT_NE(Build({{kDetails, I(16)}, {kMandatory, I(16)}, {kReadonlyBits, I(16)}})
                .find(NumberRow("*", "Telephone:", {.number = ""})),
            std::string::npos);
  // From here the STD code has its own input and the label reads STD/Number. The telephone check
  // above expects the combined box, so it has to come first.
  SetConfig("globalTelNoDisp", "1");
  EXPECT_NE(
      Build({{kDetails, I(32)}, {kMandatory, I(32)}, {kReadonlyBits, I(32)}, {kFaxSTD, S("01")}, {kFaxNo, S("2")}})
          .find(NumberRow(kPadlock, "Fax STD/Number:",
                          {.kind = "Fax", .separate = true, .std_code = "01", .number = "2", .attribute = lock})),
      std::string::npos);
}

TEST_F(OrganisationFormTest, ParentTypeStatusAndHeadCount) {
  // Serves below as a status too: the status list accepts the id of an ORGT lookup, so its options
  // follow the ids given.
  const long long ltd = AddLookup("ORGT", "LTD", "Limited company");
  // Only exactly 1 shows the parent row; the parentref field is always written.
  for (const Variant& show : {L(-1), Variant(true), L(2), Variant::Missing()}) {
    // The search text has no quote after the equals sign, so it matches the visible input's
    // id=parent but not the hidden field's id="parentref".
    EXPECT_EQ(Build({{kDetails, I(64)}, {kShowParent, show}, {kParentRef, L(5)}}).find("id=parent"), std::string::npos);
  }
  EXPECT_NE(Build({{kDetails, I(0)}, {kParentRef, L(5)}}).find(ParentRef("5")), std::string::npos);
  EXPECT_NE(Build({}).find(ParentRef("0")), std::string::npos);

  // An empty type list locks the type, even without its read-only bit; the word readonly is carried.
  EXPECT_NE(Build({{kDetails, I(2)}, {kMandatory, I(2)}, {kOrgType, S("Ltd & Co")}, {kReadOnly, S("readonly")}})
                .find(LowerRow(kLowerPadlock, "Type",
                               "<input type=\"text\" class=\"AnswerText\" readonly id=otype name=otype ReadOnly "
                               "value=\"Ltd &amp; Co\">\r\n")),
            std::string::npos);
  // Here a list is given and the read-only bit does the locking. The read-only argument is empty,
  // so nothing stands between name=otype and value, where the check above has ReadOnly.
  EXPECT_NE(Build({{kDetails, I(2)}, {kReadonlyBits, I(2)}, {kOrgType, S("Ltd")}, {kOrgTypeList, S(N(ltd).c_str())}})
                .find("readonly id=otype name=otype value=\"Ltd\">"),
            std::string::npos);
  // A type list that matches no lookup leaves the input cell empty.
  EXPECT_NE(Build({{kDetails, I(2)}, {kOrgTypeList, S("999")}}).find(LowerRow("&nbsp;", "Type", "")),
            std::string::npos);

  // The status is shown by bit 2048, marked and locked by bit 4.
  EXPECT_NE(Build({{kDetails, I(2048)}, {kMandatory, I(4)}, {kOrgStsList, S(N(ltd).c_str())}, {kOrgStsRef, L(ltd)}})
                .find(LowerRow("*", "Status", Select("OrgStatus", {{N(ltd), "Limited company", true}}))),
            std::string::npos);
  // Bit 4 belongs to the status in the mandatory and read-only masks, but as a detail bit it does
  // not show the row.
  EXPECT_EQ(Build({{kDetails, I(4)}, {kMandatory, I(4)}}).find("Status"), std::string::npos);

  // Head count 0 is written as "0"; bit 1024 locks it.
  EXPECT_NE(Build({{kDetails, I(4096)}, {kReadonlyBits, I(1024)}})
                .find(LowerRow(kLowerPadlock, "Head Count",
                               "<input type=\"text\" class=\"AnswerText\" id=oHeadCount  readonly name=oHeadCount "
                               "value=\"0\">\r\n")),
            std::string::npos);
}

TEST_F(OrganisationFormTest, TelephoneWithoutExtensionAndTypes) {
  const long long voice = AddLookup("TELT", "TEL", "Telephone");
  const long long mail = AddLookup("EMLT", "WWW", "Web site");
  // Detail bit 512 removes the telephone's extension cells, as 8 does for the fax. A type list
  // turns the hidden type field into a select row, with nine spaces before the star and an
  // indented closer.
  const std::string html = Build({{kDetails, I(16 | 512)},
                                  {kTelNo, S("1")},
                                  {kTelType, L(voice)},
                                  {kTelTypeList, S(N(voice).c_str())},
                                  {kEmailType, L(mail)},
                                  {kEmailTypeList, S(N(mail).c_str())}});
  // No code filter on the e-mail types here.
  EXPECT_NE(html.find(Row("         *", "Email Type", Select("EmailType", {{N(mail), "Web site", true}}), "  </tr>")),
            std::string::npos);
  // One joined string, so the type row has to follow the telephone row directly.
  EXPECT_NE(html.find(NumberRow("&nbsp;", "Telephone:", {.number = "1", .extension = nullptr}) +
                      Row("         *", "Telephone Type", Select("TelephoneType", {{N(voice), "Telephone", true}}),
                          "  </tr>")),
            std::string::npos)
      << html;
}

}  // namespace
}  // namespace tarnbeck::testing
