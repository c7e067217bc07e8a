// BuildTelephone: the table of one telephone or fax number, new or stored, with its default flag and
// type, or their hidden fields.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "form_text.h"
#include "forms_fixture.h"

namespace tarnbeck::testing {
namespace {

using namespace form_text;  // NOLINT

class TelephoneBlockTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    voice_ = AddLookup("TELT", "TEL", "Telephone");
    mobile_ = AddLookup("TELT", "MOB", "Mobile");
    person_ = AddPerson();
  }
  long long AddNumber(long long type, const std::string& std_code, const std::string& number,
                      const std::string& extension, const std::string& main) {
    const auto text = [](const std::string& value) { return value.empty() ? std::string("NULL") : "'" + value + "'"; };
    db().Exec("INSERT INTO telephone (individual_ref, type, std_code, number, extension, main_number) VALUES (" +
              N(person_) + ", " + N(type) + ", " + text(std_code) + ", " + text(number) + ", " + text(extension) +
              ", " + text(main) + ")");
    return db().Count("SELECT max(telephone_ref) FROM telephone");
  }
  std::string Build(std::initializer_list<std::pair<std::u16string_view, Variant>> given) {
    NamedArgs args = NamedArgs(given);
    return Html(Call(u"BuildTelephone", args));
  }
  // The number row: combined mode joins the nested table to the cell's own lines.
  static std::string NumberRow(const std::string& label, const NumberCell& cell) {
    std::string table = NumberTable(cell);
    if (cell.separate)
      return Lines({"<tr>", "   <td class=\"Text\">" + label + "&nbsp;&nbsp;   </td>", "   <td class=\"Text\">"}) +
             table + Lines({"   </td>", "</tr>"});
    table.resize(table.size() - 2);  // "        </table>" without its line end
    return Lines({"<tr>", "   <td class=\"Text\">" + label + "&nbsp;&nbsp;   </td>"}) + "   <td class=\"Text\">" +
           table + Lines({"   </td>", "</tr>"});
  }
  long long voice_ = 0, mobile_ = 0, person_ = 0;
};

TEST_F(TelephoneBlockTest, NewNumberWithTickBoxAndType) {
  const std::string html = Build({{u"TelephoneRef", L(0)},
                                  {u"IsNew", Variant(true)},
                                  {u"AddType", L(mobile_)},
                                  {u"IsMain", S("Y")},
                                  {u"sfEmailTypeList", S((N(voice_) + "," + N(mobile_)).c_str())},
                                  {u"HTMLNameDifferentiator", S("2")}});
  const std::string expected =
      "<table>\r\n" + NumberRow("Telephone:", {.number = "", .suffix = "2"}) +
      Lines({"<tr>", "<td class=\"Text\" align=left>Default Number:&nbsp;&nbsp;</td>",
             " <td class=\"Text\" align=left>", " <img src=\"../custom/tickbox_on.gif\" border=0>",
             " " + Hidden("main", "Y"), " </td>", "<tr>", "   <td class=\"Text\">Telephone Type&nbsp;&nbsp;   </td>",
             "   <td class=\"Text\">" + Select("TelType", {{N(mobile_), "Mobile", true}, {N(voice_), "Telephone"}}) +
                 "   </td>",
             "  </tr>", "</tr>", "</table>"});
  EXPECT_EQ(html, expected);
  // With the suffix on the number fields only; main and TelType keep their names.
  EXPECT_EQ(FormFields(html),
            (std::vector<std::string>{"text Telephone2", "text TelephoneExt2", "hidden main", "select TelType"}));
}

TEST_F(TelephoneBlockTest, StoredNumberWithoutTickBox) {
  SetConfig("globalTelNoDisp", "1");
  const long long ref = AddNumber(voice_, "0113", "496 0000", "12", "N");
  const std::string html = Build({{u"TelephoneRef", L(ref)},
                                  {u"AddType", L(voice_)},
                                  {u"HTMLNameDifferentiator", S("_b")},
                                  {u"mainTurnOffTickBoxOption", L(1)}});
  // The hidden main field carries the number's own flag: saving the form keeps a second number second.
  const std::string expected =
      "<table>\r\n" +
      NumberRow("Tel STD/Number:",
                {.separate = true, .std_code = "0113", .number = "496 0000", .extension = "12", .suffix = "_b"}) +
      Lines({Hidden("main_b", "N"), Hidden("TelType_b", N(voice_)) + " ", "</table>"});
  EXPECT_EQ(html, expected);
  EXPECT_EQ(FormFields(html), (std::vector<std::string>{"text TelephoneStd_b", "text Telephone_b",
                                                        "text TelephoneExt_b", "hidden main_b", "hidden TelType_b"}));
  const long long main = AddNumber(voice_, "", "1", "", "y");
  EXPECT_NE(Build({{u"TelephoneRef", L(main)}, {u"mainTurnOffTickBoxOption", Variant(true)}})
                .find(Hidden("main", "Y") + "\r\n"),
            std::string::npos);
  // A new number takes IsMain.
  EXPECT_NE(Build({{u"TelephoneRef", L(0)},
                   {u"IsNew", Variant(true)},
                   {u"IsMain", S("N")},
                   {u"mainTurnOffTickBoxOption", Variant(true)}})
                .find(Hidden("main", "N") + "\r\n"),
            std::string::npos);
}

TEST_F(TelephoneBlockTest, StoredNumberCombined) {
  const long long ref = AddNumber(voice_, "", "496 0000", "", "Y");
  // IsNew counts only when it is true: 1 is a stored number.
  const std::string html = Build({{u"TelephoneRef", L(ref)}, {u"IsNew", L(1)}, {u"IsMain", S("N")}});
  EXPECT_NE(html.find(NumberRow("Telephone:", {.number = "496 0000"})), std::string::npos) << html;
  // Its stored flag, not IsMain, decides the tick; no list: the type travels hidden.
  EXPECT_NE(html.find(" <img src=\"../custom/tickbox_on.gif\" border=0>\r\n"), std::string::npos);
  EXPECT_NE(html.find(HiddenType("TelType", "0") + "</tr>\r\n</table>\r\n"), std::string::npos);
}

// The block is labelled as a fax when the type's code begins with FAX in any case.
TEST_F(TelephoneBlockTest, FaxLabel) {
  struct Case {
    const char* code;
    const char* label;
  };
  for (const Case& c :
       {Case{"FAX", "Fax:"}, Case{"fax1", "Fax:"}, Case{"FA", "Telephone:"}, Case{"TEL", "Telephone:"}}) {
    SCOPED_TRACE(c.code);
    const long long type = AddLookup("TELT", c.code, c.code);
    const std::string label = std::string("   <td class=\"Text\">") + c.label + "&nbsp;&nbsp;   </td>\r\n";
    EXPECT_NE(Build({{u"TelephoneRef", L(0)}, {u"IsNew", Variant(true)}, {u"AddType", L(type)}}).find(label),
              std::string::npos);
    const long long stored = AddNumber(type, "", "1", "", "");
    const std::string html = Build({{u"TelephoneRef", L(stored)}, {u"AddType", L(voice_)}});
    EXPECT_NE(html.find(label), std::string::npos);
    // Fax numbers keep the telephone field names.
    EXPECT_NE(html.find("id=\"Telephone\" name=\"Telephone\""), std::string::npos);
  }
  // A type that names no lookup is a telephone.
  EXPECT_NE(Build({{u"TelephoneRef", L(0)}, {u"IsNew", Variant(true)}, {u"AddType", L(999)}}).find("Telephone:"),
            std::string::npos);
}

TEST_F(TelephoneBlockTest, Errors) {
  // A stored number that does not exist: subscript out of range, no HTML.
  EXPECT_EQ(ErrorNumberOf([&] { Build({{u"TelephoneRef", L(999)}}); }), err::kSubscriptOutOfRange);
  // A suffix is encoded into the ids and names.
  EXPECT_NE(Build({{u"TelephoneRef", L(0)}, {u"IsNew", Variant(true)}, {u"HTMLNameDifferentiator", S("\"><b>")}})
                .find("id=\"Telephone&quot;&gt;&lt;b&gt;\""),
            std::string::npos);
  NamedArgs args = NamedArgs({{u"TelephoneRef", S("1 OR 1=1")}});
  EXPECT_EQ(ErrorNumberOf([&] { Call(u"BuildTelephone", args); }), err::kTypeMismatch);
}

}  // namespace
}  // namespace tarnbeck::testing
