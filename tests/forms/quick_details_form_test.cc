// BuildGrabDetails: the short form of missing details; every shown row mandatory and editable, rows
// left out once their value is known.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "form_text.h"
#include "forms_fixture.h"

namespace tarnbeck::testing {
namespace {

using namespace form_text;  // NOLINT

// Calls the form builder by name with bit masks and field values, and compares the HTML that comes
// back with rows put together by the form_text helpers. Build starts the first pair of masks at
// zero, so a test names just the bits and values it is about. The first test pins the whole text
// of a form with many rows; the other two look at the list of fields, to show when a row and its
// type field go away. The leading spaces of the star constant count, because the whole-form
// comparison is exact.
constexpr const char* kStar = "         *";

class QuickDetailsTest : public FormsTest {
 protected:
  // The two masks are set to 0 first and the given values after them, so a given mask takes the
  // place of its default. Where emptybitwise is not given it stays 0, and a filled value hides no
  // row. The second pair, detailsbitwise1 and emptybitwise1, gets no default here.
  std::string Build(std::initializer_list<std::pair<std::u16string_view, Variant>> given) {
    NamedArgs args = NamedArgs({{u"detailsbitwise", I(0)}, {u"emptybitwise", I(0)}});
    for (const auto& [name, value] : given) args.Set(name, value);
    return Html(Call(u"BuildGrabDetails", args));
  }
};

TEST_F(QuickDetailsTest, EveryRow) {
  // The references are known only once the lookups are added, so the expected HTML is built from
  // these variables and not from fixed numbers.
  const long long personal = AddLookup("EMLT", "EML", "Personal e-mail");
  const long long web = AddLookup("EMLT", "WWW", "Web site");
  const long long fax = AddLookup("TELT", "FAX", "Fax");
  // Settings that the update forms read play no part here.
  SetConfig("globalEmailUpd", "0");
  SetConfig("globalTeleUpd", "0");
  // The first mask adds up to 2558 and detailsbitwise1 to 6, which brings in Salutation and
  // Honours. emptybitwise stays 0, so the rows appear although their values are filled. The e-mail
  // and fax types come with a list and become drop-downs; the telephone type has none and travels
  // hidden.
  const std::string html = Build({{u"detailsbitwise", I(2 | 4 | 8 | 16 | 32 | 64 | 128 | 256 | 2048)},
                                  {u"sfTitle", S("Ms")},
                                  {u"sfForename", S("Jo")},
                                  {u"sfSurname", S("Bloggs & Co")},
                                  {u"sfDOB", S("1-Feb-1980")},
                                  {u"sfGender", S("F")},
                                  {u"sfEmail", S("jo@example.com")},
                                  {u"sfTelSTD", S(" ")},
                                  {u"sfTelNo", S("555")},
                                  {u"sfFaxSTD", S("01")},
                                  {u"sfFaxNo", S("2")},
                                  {u"sfFaxExt", S("9")},
                                  {u"sfNINumber", S("QQ1")},
                                  {u"sfEmailType", L(web)},
                                  {u"sfEmailTypeList", S((N(personal) + "," + N(web)).c_str())},
                                  {u"sfTelephoneType", L(fax)},
                                  {u"sfFaxType", L(fax)},
                                  {u"sfFaxTypeList", S(N(fax).c_str())},
                                  {u"sfSalutation", S("Dear Jo")},
                                  {u"sfHonours", S("MBE")},
                                  {u"detailsbitwise1", I(2 | 4)}});
  // Rows stand in the order of the form, not of the arguments: Salutation and Honours come between
  // Surname and Date Of Birth. The fax code "01" and number "2" are joined by a space to "01 2".
  // The selected fax type stays in its list and is marked, unlike the selected web address type.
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
  // The search covers the whole text, so no value given above may contain this word itself.
  EXPECT_EQ(html.find("readonly"), std::string::npos);
  // Each entry is the kind and name of a field, in document order. Gender is listed twice because
  // its two radio buttons share one name, and TelephoneExt is there although no extension was
  // given.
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
    std::u16string_view slot;
    // Goes into both masks of the pair. A bit has its meaning only within its pair: 2 is the title
    // in the first and the salutation in the second.
    int16_t bit;
    bool alternate;  // salutation and honours use the second pair of masks
    const char* value;
    // Expected when the bit is in both masks; with the details bit alone the row must appear in
    // every case.
    bool shown;
    const char* field;
  };
  // Mixed case tells the two rules apart: "FaLsE" leaves the title row standing, but "False"
  // counts as a fax number and hides its row.
  const Case cases[] = {
      {u"sfTitle", 2, false, "", true, "text Title"},
      {u"sfTitle", 2, false, "false", true, "text Title"},
      {u"sfTitle", 2, false, "FaLsE", true, "text Title"},
      {u"sfTitle", 2, false, "Mr", false, "text Title"},
      {u"sfSurname", 256, false, "Lee", false, "text Surname"},
      {u"sfSurname", 256, false, "", true, "text Surname"},
      {u"sfNINumber", 2048, false, "QQ1", false, "text NINumber"},
      {u"sfFaxNo", 32, false, "", true, "text Fax"},
      {u"sfFaxNo", 32, false, "FALSE", true, "text Fax"},
      {u"sfFaxNo", 32, false, "False", false, "text Fax"},
      {u"sfSalutation", 2, true, "false", true, "text salutation"},
      {u"sfSalutation", 2, true, "Dear Jo", false, "text salutation"},
      {u"sfHonours", 4, true, "", true, "text Honours"},
      {u"sfHonours", 4, true, "OBE", false, "text Honours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(std::u16string(c.slot)) + " " + c.value);
    // For the second pair of masks the first pair keeps the zeros from Build, so no row of the
    // first pair can come before the one under test.
    const std::u16string_view details = c.alternate ? u"detailsbitwise1" : u"detailsbitwise";
    const std::u16string_view empty = c.alternate ? u"emptybitwise1" : u"emptybitwise";
    const std::vector<std::string> fields =
        FormFields(Build({{details, I(c.bit)}, {empty, I(c.bit)}, {c.slot, S(c.value)}}));
    // A hidden row leaves the list empty, so that is tested before fields[0] is read. Only the
    // first entry is compared, because a fax row also brings its extension field. For the fax
    // value "False" the left side is false, as shown is; for "" the first entry is "text Fax" and
    // both are true.
    EXPECT_EQ(!fields.empty() && fields[0] == c.field, c.shown);
    // Only the details bit: shown whatever the value.
    EXPECT_EQ(FormFields(Build({{details, I(c.bit)}, {c.slot, S(c.value)}})).at(0), c.field);
  }
}

// A suppressed e-mail or number row takes its type field with it; a shown one carries it hidden
// without a list.
TEST_F(QuickDetailsTest, TypesGoWithTheirRows) {
  // All three rows have a known value, so none is left. The types 3 and 4 are still passed in, and
  // the empty list proves that neither survives as a hidden field.
  EXPECT_EQ(FormFields(Build({{u"detailsbitwise", I(128 | 16 | 32)},
                              {u"emptybitwise", I(128 | 16 | 32)},
                              {u"sfEmail", S("a@example.com")},
                              {u"sfTelNo", S("1")},
                              {u"sfFaxNo", S("2")},
                              {u"sfEmailType", L(3)},
                              {u"sfTelephoneType", L(4)}})),
            std::vector<std::string>{});
  EXPECT_EQ(FormFields(Build({{u"detailsbitwise", I(128 | 16)}, {u"sfEmailType", L(3)}, {u"sfTelephoneType", L(4)}})),
            (std::vector<std::string>{"text Email", "hidden EmailType", "text Telephone", "text TelephoneExt",
                                      "hidden TelephoneType"}));
}

}  // namespace
}  // namespace tarnbeck::testing
