// BuildUser: the personal details form, its locks, its update-form visibility and its written-back
// arguments.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "form_text.h"
#include "forms_fixture.h"

namespace tarnbeck::testing {
namespace {

using namespace form_text;  // NOLINT

// Exercises BuildUser, the personal details form, by comparing its HTML with expected rows and by
// reading back the arguments it changes. SetUp stores two e-mail and two telephone lookups whose
// references the tests pass in as types and type lists. Base and Build work on an argument set
// that stays with the caller when a test needs readOnly or sSalutation after the call. Settings
// and profile entries are written to the database before the Build they should affect. Full
// comparisons cover layout and order, row searches cover locking, and FormFields covers which
// fields are present.
class PersonalFormTest : public FormsTest {
 protected:
  // The base fixture must run first, since AddLookup writes to the database it prepares.
  void SetUp() override {
    FormsTest::SetUp();
    personal_ = AddLookup("EMLT", "EML", "Personal e-mail");
    // The code WWW, not the text, is what keeps this type out of the form's e-mail type list.
    web_ = AddLookup("EMLT", "WWW", "Web site");
    home_ = AddLookup("TELT", "TEL", "Telephone");
    fax_ = AddLookup("TELT", "FAX", "Fax");
  }
  // A new record's form unless `given` says otherwise.
  NamedArgs Base(std::initializer_list<std::pair<std::u16string_view, Variant>> given) {
    // IsUpdate is false here, so the update settings for e-mail and telephone don't come into play
    // unless a test turns it on.
    NamedArgs args = NamedArgs(
        {{u"detailsbitwise", I(0)}, {u"mandatorybitwise", I(0)}, {u"IsUpdate", Variant(false)}, {u"readOnly", S("")}});
    for (const auto& [name, value] : given) args.Set(name, value);
    return args;
  }
  // The set must be an lvalue: BuildUser normalises readOnly in it and may fill in sSalutation.
  std::string Build(NamedArgs& args) { return Html(Call(u"BuildUser", args)); }
  // Used where the HTML is the whole result; the temporary argument set, with anything written
  // back, ends with the call.
  std::string Build(std::initializer_list<std::pair<std::u16string_view, Variant>> given) {
    NamedArgs args = Base(given);
    return Build(args);
  }
  // Lookup references, passed as numbers for the chosen type and as comma-separated text, through
  // N, for the lists.
  long long personal_ = 0, web_ = 0, home_ = 0, fax_ = 0;
};

// Title, e-mail and telephone get their stars from mandatory bits 2, 256 and 16. Honours gets its
// star from 2048 in the separate iAlternateMandBitwise, and iAlternateViewBitwise shows salutation
// (1024) and honours (2048). The surname has no details bit of its own here.
TEST_F(PersonalFormTest, NewRecordWithEveryRow) {
  NamedArgs args = Base({{u"detailsbitwise", I(2 | 4 | 8 | 16 | 32 | 64 | 256 | 512)},
                         {u"mandatorybitwise", I(2 | 16 | 256)},
                         {u"sfTitle", S("Mr")},
                         {u"sfForename", S("Sean")},
                         {u"sfSurname", S("O'Hara")},
                         {u"sfDOB", S("01-Jan-1970")},
                         {u"sfGender", S("M")},
                         {u"sfEmail", S("sean@example.com")},
                         {u"sfTelSTD", S("01234")},
                         {u"sfTelNo", S("567890")},
                         {u"sfTelExt", S("12")},
                         {u"sfEmailType", L(personal_)},
                         {u"sfEmailTypeList", S((N(personal_) + "," + N(web_)).c_str())},
                         {u"sfTelephoneType", L(home_)},
                         {u"sfTelephoneTypeList", S((N(home_) + "," + N(fax_)).c_str())},
                         {u"sfFaxTypeList", S(N(fax_).c_str())},
                         {u"sfNINumber", S("AB123456C")},
                         {u"sSalutation", S("")},
                         {u"iAlternateMandBitwise", I(2048)},
                         {u"iAlternateViewBitwise", I(1024 | 2048)}});
  // The salutation is passed empty and comes out as title plus surname, "Mr O'Hara". Of the two
  // e-mail types listed, the WWW one is missing from the select. The fax has a type list but no
  // sfFaxType, and a hidden FaxType of 0 is expected.
  const std::string expected =
      Row("*", "Title:", Input("AnswerYesNo", "Title", 40, 4, "Mr")) +
      Row("&nbsp;", "Forename(s):", Input("AnswerText", "Forename", 40, 40, "Sean")) +
      Row("*", "Surname:", Input("AnswerText", "Surname", 40, 40, "O'Hara")) +
      Row("&nbsp;", "Salutation:", Input("AnswerText", "Salutation", 40, 40, "Mr O'Hara")) +
      Row("*", "Honours:", Input("AnswerText", "Honours", 40, 40, "")) +
      Row("&nbsp;", "Date Of Birth:", Input("AnswerMoney", "DOB", 11, 11, "01-Jan-1970") + " (dd-mmm-yyyy)") +
      Row("&nbsp;", "Gender:",
          "<input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender\" name=\"Gender\" value=\"M\" checked> "
          "Male&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender\" "
          "name=\"Gender\" value=\"F\"> Female") +
      Row("   *", "Email:", Input("AnswerText", "Email", 200, 40, "sean@example.com")) +
      Row("   *", "Email Type", Select("EmailType", {{N(personal_), "Personal e-mail", true}}), "  </tr>") +
      Row("&nbsp;", "NI Number:", Input("AnswerText", "NINumber", 40, 40, "AB123456C")) +
      NumberRow("*", "Telephone:", {.number = "01234 567890", .extension = "12"}) +
      Row("         *", "Telephone Type", Select("TelephoneType", {{N(fax_), "Fax"}, {N(home_), "Telephone", true}}),
          "  </tr>") +
      NumberRow("&nbsp;", "Fax:", {.kind = "Fax"}) + HiddenType("FaxType", "0");
  EXPECT_EQ(Build(args), expected);
  // The salutation was computed and is returned as shown: the apostrophe is not doubled.
  EXPECT_EQ(args[u"sSalutation"].string(), u"Mr O'Hara");
  // Nothing is locked in this form, so the empty readOnly comes back empty.
  EXPECT_EQ(args[u"readOnly"].string(), u"");
  // Gender appears twice because its two radio inputs share one name.
  EXPECT_EQ(FormFields(expected),
            (std::vector<std::string>{"text Title", "text Forename", "text Surname", "text Salutation", "text Honours",
                                      "text DOB", "radio Gender", "radio Gender", "text Email", "select EmailType",
                                      "text NINumber", "text Telephone", "text TelephoneExt", "select TelephoneType",
                                      "text Fax", "text FaxExt", "hidden FaxType"}));
}

TEST_F(PersonalFormTest, SeparateNumberBoxes) {
  // Set before Build so that the form has STD boxes; without it the code and number would share
  // one box, as in the test above.
  SetConfig("globalTelNoDisp", "1");
  // sfCustom without bit 256: no e-mail block.
  const std::string html = Build({{u"detailsbitwise", I(16 | 32)},
                                  {u"sfCustom", Variant(true)},
                                  {u"sfTelSTD", S("01234")},
                                  {u"sfTelNo", S("567 890")},
                                  {u"sfFaxSTD", S("<1>")},
                                  {u"sfFaxNo", S("2")},
                                  {u"sfFaxExt", S("3")}});
  // The number keeps its inner space, "567 890", and the code stays in its own box. Angle brackets
  // in the fax code are escaped. The surname row is there, starred, with neither a details bit nor
  // a mandatory bit asking for it.
  const std::string expected =
      Row("*", "Surname:", Input("AnswerText", "Surname", 40, 40, "")) +
      NumberRow("&nbsp;", "Tel STD/Number:", {.separate = true, .std_code = "01234", .number = "567 890"}) +
      HiddenType("TelephoneType", "0") +
      NumberRow("&nbsp;", "Fax STD/Number:",
                {.kind = "Fax", .separate = true, .std_code = "&lt;1&gt;", .number = "2", .extension = "3"}) +
      HiddenType("FaxType", "0");
  EXPECT_EQ(html, expected);
  // The Std fields come before their numbers, and each type is carried as a hidden field after its
  // own row.
  EXPECT_EQ(FormFields(html), (std::vector<std::string>{"text Surname", "text TelephoneStd", "text Telephone",
                                                        "text TelephoneExt", "hidden TelephoneType", "text FaxStd",
                                                        "text Fax", "text FaxExt", "hidden FaxType"}));
}

// A filled row whose read-only bit is set is locked (padlock, " readonly", never the star); an empty
// one stays editable and shows its mandatory marker.
TEST_F(PersonalFormTest, LockedRows) {
  // -1 sets every bit of the 16-bit masks, so whether a row is locked depends on its value alone.
  // Override keeps the e-mail and telephone blocks on this update form without any update setting.
  // Unlike the organisation form, an empty field here stays open whether or not it is mandatory.
  // Bit 32 is left out, so there is no fax row.
  NamedArgs args = Base({{u"detailsbitwise", I(2 | 4 | 8 | 16 | 64 | 256 | 512)},
                         {u"mandatorybitwise", I(-1)},
                         {u"IsUpdate", Variant(true)},
                         {u"Override", Variant(true)},
                         {u"readonlybitwise", I(-1)},
                         {u"sfTitle", S("Mr")},
                         {u"sfSurname", S("Smith")},
                         {u"sfGender", S("F")},
                         {u"sfEmail", S("a@example.com")},
                         {u"sfTelNo", S("1")},
                         {u"sfDOB", S("")},
                         {u"sfNINumber", S("")}});
  const std::string html = Build(args);
  const std::string lock = " readonly";
  // Forename, date of birth and NI number are empty and so keep the star; the filled rows show the
  // padlock although their mandatory bits are set too.
  for (const std::string& row : {
           Row(kPadlock, "Title:", Input("AnswerYesNo", "Title", 40, 4, "Mr", lock)),
           Row("*", "Forename(s):", Input("AnswerText", "Forename", 40, 40, "")),
           Row(kPadlock, "Surname:", Input("AnswerText", "Surname", 40, 40, "Smith", lock)),
           Row("*", "Date Of Birth:", Input("AnswerMoney", "DOB", 11, 11, "") + " (dd-mmm-yyyy)"),
           Row(kPadlock, "Gender:",
               "Female<input class=\"AnswerCheckbox\" type=\"hidden\" id=\"Gender\" name=\"Gender\" value=\"F\">"),
           // The e-mail input carries the written-back readOnly, not the row attribute.
           Row(kPadlock, "Email:", Input("AnswerText", "Email", 200, 40, "a@example.com", " ReadOnly")),
           Row("*", "NI Number:", Input("AnswerText", "NINumber", 40, 40, "")),
           NumberRow(kPadlock, "Telephone:", {.number = "1", .attribute = lock}),
       }) {
    // On failure the message shows both the row and the whole form, since the loop has no trace of
    // its own.
    EXPECT_NE(html.find(row), std::string::npos) << row << "\nin\n" << html;
  }
  // Written back by the locked e-mail row; the argument went in empty.
  EXPECT_EQ(args[u"readOnly"].string(), u" ReadOnly");

  // A locked gender other than exactly M or F leaves the cell empty; editable, no radio is checked.
  for (const char* gender : {"m", "X"}) {
    SCOPED_TRACE(gender);
    // "m" counts as filled, so the row is locked, yet it matches neither letter and no text or
    // hidden Gender field is written.
    EXPECT_NE(Build({{u"detailsbitwise", I(8)}, {u"readonlybitwise", I(8)}, {u"sfGender", S(gender)}})
                  .find(Row(kPadlock, "Gender:", "")),
              std::string::npos);
    // With the read-only bit off the radios are written, but the comparison is case-sensitive: "m"
    // does not check Male.
    EXPECT_EQ(Build({{u"detailsbitwise", I(8)}, {u"sfGender", S(gender)}}).find("checked"), std::string::npos);
  }
  // The surname is locked by bit 128 only.
  EXPECT_NE(Build({{u"readonlybitwise", I(127)}, {u"sfSurname", S("Smith")}})
                .find(Row("*", "Surname:", Input("AnswerText", "Surname", 40, 40, "Smith"))),
            std::string::npos);
}

TEST_F(PersonalFormTest, SalutationAndHonours) {
  struct Case {
    const char* name;
    std::string honours;  // "" or the value
    // Passed as iAlternateROBitwise and iEditableIfEmptybitwise; bit 2048 stands for honours in
    // both.
    int16_t alt_readonly, editable_if_empty;
    std::string expected_row;
  };
  // Honours with read-only bit 2048 is locked even when empty, unlike the ordinary rows. Setting
  // 2048 in the editable-if-empty mask as well opens the empty row, but "OBE" stays locked under
  // the same two bits.
  const Case cases[] = {
      {"plain", "", 0, 0, Row("&nbsp;", "Honours:", Input("AnswerText", "Honours", 40, 40, ""))},
      {"locked", "OBE", 2048, 0, Row(kPadlock, "Honours:", Input("AnswerText", "Honours", 40, 40, "OBE", " readonly"))},
      {"locked though empty", "", 2048, 0,
       Row(kPadlock, "Honours:", Input("AnswerText", "Honours", 40, 40, "", " readonly"))},
      {"editable while empty", "", 2048, 2048, Row("&nbsp;", "Honours:", Input("AnswerText", "Honours", 40, 40, ""))},
      {"filled, editable-if-empty does not apply", "OBE", 2048, 2048,
       Row(kPadlock, "Honours:", Input("AnswerText", "Honours", 40, 40, "OBE", " readonly"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string html = Build({{u"sfForename", S("Ann")},
                                    {u"sHonours", S(c.honours.c_str())},
                                    {u"iAlternateViewBitwise", I(2048)},
                                    {u"iAlternateROBitwise", I(c.alt_readonly)},
                                    {u"iEditableIfEmptybitwise", I(c.editable_if_empty)}});
    EXPECT_NE(html.find(c.expected_row), std::string::npos) << html;
  }
  // A given salutation is shown and left alone; it is locked while there is a forename.
  NamedArgs args = Base({{u"sfForename", S("Ann")},
                         {u"sfSurname", S("Lee")},
                         {u"sSalutation", S("Dear Ann")},
                         {u"iAlternateViewBitwise", I(1024)},
                         {u"iAlternateROBitwise", I(1024)},
                         {u"iAlternateMandBitwise", I(1024)}});
  EXPECT_NE(Build(args).find(
                Row(kPadlock, "Salutation:", Input("AnswerText", "Salutation", 40, 40, "Dear Ann", " readonly"))),
            std::string::npos);
  EXPECT_EQ(args[u"sSalutation"].string(), u"Dear Ann");
  // Not shown: not computed, not written back.
  args = Base({{u"sfSurname", S("Lee")}, {u"sSalutation", S("")}});
  // The HTML is dropped on purpose; what matters is the argument afterwards.
  Build(args);
  EXPECT_EQ(args[u"sSalutation"].string(), u"");
  // The site's template.
  db().Exec(
      "INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'Salutation', "
      "'<Title> <Initials> <Surname>')");
  // Must follow the profile insert, whose template replaces the title and surname pattern.
  // "mary-jane" yields the initials "M-J", capitalised with the hyphen kept, so the result is "Dr
  // M-J D'Arcy".
  args = Base({{u"sfTitle", S("Dr")},
               {u"sfForename", S("mary-jane")},
               {u"sfSurname", S("D'Arcy")},
               {u"sSalutation", S("")},
               {u"iAlternateViewBitwise", I(1024)}});
  // The ">" straight after the value also shows that the input carries no read-only attribute.
  EXPECT_NE(Build(args).find("value=\"Dr M-J D'Arcy\">"), std::string::npos);
  EXPECT_EQ(args[u"sSalutation"].string(), u"Dr M-J D'Arcy");
}

TEST_F(PersonalFormTest, ReadOnlyArgumentNormalised) {
  struct Case {
    const char* given;
    // Does double duty: the value expected in readOnly afterwards and the attribute expected on
    // the e-mail input.
    const char16_t* back;
  };
  // Outer blanks and letter case are ignored, so " ReadOnly " and "READONLY" both become "
  // ReadOnly" with one leading space. "read only", with a blank inside, is not recognised and is
  // cleared like any other text.
  for (const Case& c : {Case{" ReadOnly ", u" ReadOnly"}, Case{"READONLY", u" ReadOnly"},
                        Case{"readonly", u" ReadOnly"}, Case{"read only", u""}, Case{"x", u""}, Case{"", u""}}) {
    SCOPED_TRACE(c.given);
    // No read-only bits are passed, so any lock on the e-mail must come from the word itself.
    NamedArgs args = Base({{u"readOnly", S(c.given)}, {u"sfEmail", S("a@example.com")}});
    const std::string html = Build(args);
    EXPECT_EQ(args[u"readOnly"].string(), c.back);
    // The word locks the e-mail input without a padlock.
    EXPECT_NE(html.find(Row("   &nbsp;", "Email:", Input("AnswerText", "Email", 200, 40, "a@example.com", U8(c.back)))),
              std::string::npos)
        << html;
  }
}

// Which of the e-mail and telephone blocks an update form shows.
TEST_F(PersonalFormTest, UpdateFormVisibility) {
  struct Case {
    const char* name;
    bool update, override_settings, custom;
    // Stored as globalEmailUpd and globalTeleUpd, one for each block.
    const char* email_setting;
    const char* tele_setting;
    int16_t details;
    // Whether each block is expected at all; the details bits then decide which telephone inputs
    // it holds.
    bool email, telephone;
  };
  // The two settings matter for updates alone: a new record shows both blocks with "0". On an
  // update "1" shows a block, while "0" and "2" hide it, even with bits 16 and 256 set. Override
  // shows both despite "0". For a new record sfCustom hides the e-mail unless bit 256 is set, and
  // leaves the telephone alone.
  const Case cases[] = {
      {"new record", false, false, false, "0", "0", 16, true, true},
      {"new record, custom without bit 256", false, false, true, "1", "1", 16, false, true},
      {"new record, custom with bit 256", false, false, true, "0", "0", 256, true, true},
      {"update, settings 0", true, false, false, "0", "0", 16 | 256, false, false},
      {"update, settings 1", true, false, false, "1", "1", 16, true, true},
      {"update, settings 2", true, false, false, "2", "2", 16, false, false},
      {"update, e-mail only", true, false, false, "1", "0", 16, true, false},
      {"update, override", true, true, false, "0", "0", 16, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's settings so that just the two written next apply.
    db().Exec("DELETE FROM web_config");
    SetConfig("globalEmailUpd", c.email_setting);
    SetConfig("globalTeleUpd", c.tele_setting);
    const std::vector<std::string> fields = FormFields(Build({{u"detailsbitwise", I(c.details)},
                                                              {u"IsUpdate", Variant(c.update)},
                                                              {u"Override", Variant(c.override_settings)},
                                                              {u"sfCustom", Variant(c.custom)}}));
    // The surname is on the form in all the cases, so it starts the expected list.
    std::vector<std::string> expected = {"text Surname"};
    if (c.email) expected.insert(expected.end(), {"text Email", "hidden EmailType"});
    if (c.telephone) {
      // Bit 16 governs the telephone inputs, not the block. With 256 alone no number box is
      // expected, yet both hidden type fields are.
      if (c.details & 16) expected.insert(expected.end(), {"text Telephone", "text TelephoneExt"});
      // FaxType goes with the telephone block even though bit 32 is not set in any of the cases.
      expected.insert(expected.end(), {"hidden TelephoneType", "hidden FaxType"});
    }
    EXPECT_EQ(fields, expected);
  }
}

// The e-mail type list leaves out the codes that begin with WWW.
TEST_F(PersonalFormTest, EmailTypesWithoutWebAddresses) {
  // Lower case with a trailing digit, to show that the match ignores case and tests the beginning
  // of the code.
  const long long social = AddLookup("EMLT", "www2", "Social page");
  const std::string html = Build(
      {{u"sfEmailType", L(web_)}, {u"sfEmailTypeList", S((N(personal_) + "," + N(web_) + "," + N(social)).c_str())}});
  // The record's current type is the WWW one, which is left out of the list, so the remaining
  // option must come without "selected".
  EXPECT_EQ(SelectOptions(html, "EmailType"), (std::vector<std::string>{N(personal_)}));
}

}  // namespace
}  // namespace tarnbeck::testing
