// BuildGrabDetails: the short form of missing details; every shown row mandatory and editable, rows
// left out once their value is known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_text.h"
#include "forms_fixture.h"

namespace tarnbeck::testing {
namespace {

using namespace form_text;  // NOLINT

// Checks the HTML of BuildGrabDetails by calling it with a full positional argument list and
// comparing either the whole text or the fields found in it. Two pairs of bit masks drive the
// form: kDetails and kDetails1 ask for rows, while kEmpty and kEmpty1 hold a requested row back
// once its value is known. Build starts with the first pair at zero and lays the test's own slots
// over that, so a test states just the arguments it is about.
constexpr size_t kArgs = 26;
// The enumerators are argument positions counted from zero: kEmpty1 is 25, so the 26 of them fill
// kArgs exactly. Inserting or moving one shifts the arguments after it in the call.
enum Slot : size_t {
  kDetails,
  kEmpty,
  kTitle,
  kForename,
  kSurname,
  kDOB,
  kGender,
  kEmail,
  kTelSTD,
  kTelNo,
  kTelExt,
  kFaxSTD,
  kFaxNo,
  kFaxExt,
  kNINumber,
  kEmailType,
  kEmailTypeList,
  kTelType,
  kTelTypeList,
  kFaxType,
  kFaxTypeList,
  kConnection,
  kSalutation,
  kHonours,
  kDetails1,
  kEmpty1
};
// The nine spaces count, because the expected HTML is compared character by character. The Email
// Type row has three and spells out its own marker.
constexpr const char* kStar = "         *";

class QuickDetailsTest : public FormsTest {
 protected:
  // The given values are written after the zero masks, so a test can replace those as well. A slot
  // beyond the list makes at() throw instead of writing outside the vector.
  std::string Build(std::initializer_list<std::pair<size_t, Variant>> given) {
    std::vector<Variant> args = Args(kArgs, {{kDetails, I(0)}, {kEmpty, I(0)}});
    for (const auto& [slot, value] : given) args.at(slot) = value;
    return Html(Call(u"BuildGrabDetails", args));
  }
};

TEST_F(QuickDetailsTest, EveryRow) {
  // The type lists and the expected options are built from the references returned here, so the
  // test does not depend on particular numbers.
  const long long personal = AddLookup("EMLT", "EML", "Personal e-mail");
  const long long web = AddLookup("EMLT", "WWW", "Web site");
  const long long fax = AddLookup("TELT", "FAX", "Fax");
  // Settings that the update forms read play no part here.
  SetConfig("globalEmailUpd", "0");
  SetConfig("globalTeleUpd", "0");
  // The bits add up to 2558, one for each of the nine rows of the first pair. kEmpty stays 0, so
  // rows appear although their values are filled. kTelTypeList is not given, which is why the
  // telephone type is expected as a hidden field while the fax type, which has a list, becomes a
  // select.
  const std::string html = Build({{kDetails, I(2 | 4 | 8 | 16 | 32 | 64 | 128 | 256 | 2048)},
                                  {kTitle, S("Ms")},
                                  {kForename, S("Jo")},
                                  {kSurname, S("Bloggs & Co")},
                                  {kDOB, S("1-Feb-1980")},
                                  {kGender, S("F")},
                                  {kEmail, S("jo@example.com")},
                                  {kTelSTD, S(" ")},
                                  {kTelNo, S("555")},
                                  {kFaxSTD, S("01")},
                                  {kFaxNo, S("2")},
                                  {kFaxExt, S("9")},
                                  {kNINumber, S("QQ1")},
                                  {kEmailType, L(web)},
                                  {kEmailTypeList, S((N(personal) + "," + N(web)).c_str())},
                                  {kTelType, L(fax)},
                                  {kFaxType, L(fax)},
                                  {kFaxTypeList, S(N(fax).c_str())},
                                  {kSalutation, S("Dear Jo")},
                                  {kHonours, S("MBE")},
                                  {kDetails1, I(2 | 4)}});
  // Rows follow the form's order, not the argument order: salutation and honours, asked for by the
  // second mask, stand between surname and date of birth, and the NI number comes before the
  // telephone.
  const std::string expected =
      Row(kStar, "Title:", Input("AnswerYesNo", "Title", 40, 4, "Ms")) +
      Row(kStar, "Forename(s):", Input("AnswerText", "Forename", 40, 40, "Jo")) +
      Row(kStar, "Surname:", Input("AnswerText", "Surname", 40, 40, "Bloggs &amp; Co")) +
      Row(kStar, "Salutation:", Input("AnswerText", "salutation", 40, 40, "Dear Jo")) +
      Row(kStar, "Honours:", Input("AnswerText", "Honours", 40, 40, "MBE")) +
      Row(kStar, "Date Of Birth:", Input("AnswerMoney", "DOB", 10, 10, "1-Feb-1980") + " (dd-mmm-yyyy)") +
      Row(kStar, "Gender:",
          "<input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender\" name=\"Gender\" value=\"M\"> "
          "Male&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender\" "
          "name=\"Gender\" value=\"F\" checked> Female") +
      Row(kStar, "Email:", Input("AnswerText", "Email", 200, 40, "jo@example.com")) +
      // The selected web address type is itself left out of the list.
      Row("   *", "Email Type", Select("EmailType", {{N(personal), "Personal e-mail"}}), "  </tr>") +
      Row(kStar, "NI Number:", Input("AnswerText", "NINumber", 10, 10, "QQ1")) +
      // Dialling code of spaces: the combined text is trimmed.
      NumberRow(kStar, "Telephone:", {.number = "555"}) + HiddenType("TelephoneType", N(fax)) +
      NumberRow(kStar, "Fax:", {.kind = "Fax", .number = "01 2", .extension = "9"}) +
      Row(kStar, "Fax Type", Select("FaxType", {{N(fax), "Fax", true}}), "  </tr>");
  EXPECT_EQ(html, expected);
  EXPECT_EQ(html.find("readonly"), std::string::npos);
  // Fields are listed in page order as kind and name. Gender appears twice because its two radio
  // buttons share one name.
  EXPECT_EQ(FormFields(html),
            (std::vector<std::string>{"text Title", "text Forename", "text Surname", "text salutation", "text Honours",
                                      "text DOB", "radio Gender", "radio Gender", "text Email", "select EmailType",
                                      "text NINumber", "text Telephone", "text TelephoneExt", "hidden TelephoneType",
                                      "text Fax", "text FaxExt", "select FaxType"}));
}

// A row whose bit is in both masks is shown only while its value is empty, or the text of a false
// look-up ("false" in any case; for the fax number exactly "FALSE").
TEST_F(QuickDetailsTest, ShownOnlyWhileEmpty) {
  struct Case {
    size_t slot;
    // Set in the details mask and, for the first check, in the empty mask too.
    int16_t bit;
    bool alternate;  // salutation and honours use the second pair of masks
    const char* value;
    bool shown;
    // The first field expected when the row is shown; a number row is followed by further fields,
    // so only the first is compared.
    const char* field;
  };
  // The two mask pairs number their bits separately: 2 is the title in the first pair and the
  // salutation in the second. "False" hides the fax row but "FaLsE" keeps the title row, since
  // only the fax comparison depends on case.
  const Case cases[] = {
      {kTitle, 2, false, "", true, "text Title"},
      {kTitle, 2, false, "false", true, "text Title"},
      {kTitle, 2, false, "FaLsE", true, "text Title"},
      {kTitle, 2, false, "Mr", false, "text Title"},
      {kSurname, 256, false, "Lee", false, "text Surname"},
      {kSurname, 256, false, "", true, "text Surname"},
      {kNINumber, 2048, false, "QQ1", false, "text NINumber"},
      {kFaxNo, 32, false, "", true, "text Fax"},
      {kFaxNo, 32, false, "FALSE", true, "text Fax"},
      {kFaxNo, 32, false, "False", false, "text Fax"},
      {kSalutation, 2, true, "false", true, "text salutation"},
      {kSalutation, 2, true, "Dear Jo", false, "text salutation"},
      {kHonours, 4, true, "", true, "text Honours"},
      {kHonours, 4, true, "OBE", false, "text Honours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot) + " " + c.value);
    const size_t details = c.alternate ? kDetails1 : kDetails;
    const size_t empty = c.alternate ? kEmpty1 : kEmpty;
    // Just one bit is set, so the form holds at most the row under test.
    const std::vector<std::string> fields =
        FormFields(Build({{details, I(c.bit)}, {empty, I(c.bit)}, {c.slot, S(c.value)}}));
    // The emptiness test has to come first, because a suppressed row leaves no fields and
    // fields[0] would then read past the end.
    EXPECT_EQ(!fields.empty() && fields[0] == c.field, c.shown);
    // Only the details bit: shown whatever the value.
    EXPECT_EQ(FormFields(Build({{details, I(c.bit)}, {c.slot, S(c.value)}})).at(0), c.field);
  }
}

// A suppressed e-mail or number row takes its type field with it; a shown one carries it hidden
// without a list.
TEST_F(QuickDetailsTest, TypesGoWithTheirRows) {
  // All three values are known, so all three rows go. The e-mail and telephone types are given,
  // yet no hidden field may remain for them.
  EXPECT_EQ(FormFields(Build({{kDetails, I(128 | 16 | 32)},
                              {kEmpty, I(128 | 16 | 32)},
                              {kEmail, S("a@example.com")},
                              {kTelNo, S("1")},
                              {kFaxNo, S("2")},
                              {kEmailType, L(3)},
                              {kTelType, L(4)}})),
            std::vector<std::string>{});
  // With no empty mask the rows appear even though neither an address nor a number is given. Types
  // 3 and 4 come without lists, so they travel hidden, each straight after its own row's fields.
  EXPECT_EQ(FormFields(Build({{kDetails, I(128 | 16)}, {kEmailType, L(3)}, {kTelType, L(4)}})),
            (std::vector<std::string>{"text Email", "hidden EmailType", "text Telephone", "text TelephoneExt",
                                      "hidden TelephoneType"}));
}

}  // namespace
}  // namespace tarnbeck::testing
