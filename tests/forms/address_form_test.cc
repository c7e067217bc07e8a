// BuildAddress: the rows of the address form, the validator field, the country list, the postcode
// look-up and its script block.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "form_text.h"
#include "forms_fixture.h"

namespace tarnbeck::testing {
namespace {

using form_text::Hidden;
using form_text::Lines;

// Calls BuildAddress through the fixture with named arguments and compares the returned HTML with
// rows put together from small helpers. The accessible setting is not switched on here, so the
// expected rows carry plain label text. Most tests go through Build or BuildHtml and check the
// full text, a slice of it or a fragment; country and settings tests first write to the lookup and
// configuration tables, which the builder consults on the call. The last tests cover the postcode
// script and arguments that must be refused.
class AddressFormTest : public FormsTest {
 protected:
  // Takes the arguments by reference, because BuildAddress writes the chosen country back to
  // sfCountryRef and some tests read it there after the call.
  Variant Build(NamedArgs& args) { return Call(u"BuildAddress", args); }
  // For tests that need only the HTML. The arguments are local, so whatever the builder wrote back
  // to them is lost.
  std::string BuildHtml(std::initializer_list<std::pair<std::u16string_view, Variant>> given) {
    NamedArgs args = NamedArgs(given);
    return Html(Build(args));
  }
  // The four hidden fields that end each address form, in their fixed order. The validator text is
  // a run of entries made of field name, comma, label and a closing bar, as in "Add1,Address:|".
  // Each field is followed by one blank before the line end, which the whole-text comparisons
  // count.
  static std::string Closing(const std::string& sys, const std::string& loc, const std::string& validator,
                             const std::string& entity = "INDIVIDUAL") {
    return Lines({Hidden("EntityType", entity) + " ", Hidden("SysRef", sys) + " ", Hidden("LocRef", loc) + " ",
                  Hidden("AddValidate", validator) + " "});
  }
  // The first address line is shown and starred whatever the masks are, so it has a helper of its
  // own. Its star cell has no blanks before the end tag, unlike the cells of the other rows. The
  // value is inserted as it is, so a caller would have to pass it already encoded.
  static std::string Add1Row(const std::string& value) {
    return Lines({"<tr>", "   <td class=\"Text\">*</td>", "   <td class=\"Text\">Address:&nbsp;&nbsp;   </td>",
                  "   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Add1\" name=\"Add1\" "
                  "maxlength=40 size=40 value=\"" +
                      value + "\">   </td>",
                  "  </tr>"});
  }
};

TEST_F(AddressFormTest, NothingShownCarriesTheHiddenFallbacks) {
  NamedArgs args = NamedArgs({{u"detailsbitwise", I(0)},
                              {u"mandatorybitwise", I(0)},
                              {u"sfDisplayName", S("1 High St, Leeds")},
                              {u"sfAdd1", S("1 High St")},
                              {u"sfAdd2", S("Flat 2")},
                              {u"sfTown", S("Leeds")},
                              {u"sfPostcode", S("LS1 1AA")},
                              {u"sfShowMain", Variant(false)},
                              {u"sfEntityType", S("INDIVIDUAL")},
                              {u"sfSysRef", L(7)}});
  // Arguments that are not given show their defaults here: no address type gives LocType 0, no
  // sfMain gives main_loc Y, and no sfLocRef gives 0.
  const std::string expected = Hidden("DisplayName", "1 High St, Leeds") + Hidden("Differentiator", "") +
                               Add1Row("1 High St") + Hidden("Add2", "Flat 2") + Hidden("Add3", "") +
                               Lines({Hidden("LocType", "0") + " ", "     " + Hidden("main_loc", "Y")}) +
                               Closing("7", "0", "Add1,Address:|");
  // Build is called inside the comparison, so args holds what the builder wrote back only from the
  // next statement on.
  EXPECT_EQ(Html(Build(args)), expected);
  // Town and postcode, not shown, leave no field at all; sfCountryRef is only touched by the list.
  EXPECT_TRUE(args[u"sfCountryRef"].IsMissing());
  // Reads the fields from the expected text, which was just found equal to the built one. It
  // spells out in short form which fields are sent and in what order.
  EXPECT_EQ(FormFields(expected),
            (std::vector<std::string>{"hidden DisplayName", "hidden Differentiator", "text Add1", "hidden Add2",
                                      "hidden Add3", "hidden LocType", "hidden main_loc", "hidden EntityType",
                                      "hidden SysRef", "hidden LocRef", "hidden AddValidate"}));
}

TEST_F(AddressFormTest, EveryRowShown) {
  // The United Kingdom is added before France on purpose: the expected list has France first, so
  // the order comes from the descriptions and not from the order of entry.
  const long long uk = AddLookup("CTRY", "UK", "United Kingdom");
  const long long france = AddLookup("CTRY", "FR", "France");
  const long long home = AddLookup("LOCT", "HOME", "Home address");
  const long long work = AddLookup("LOCT", "WORK", "Work address");
  // The row mask 4092 is the sum of the bits from 4 to 2048. The mandatory mask is 4 + 64 + 512 =
  // 580, which stars the display name, town and postcode and also puts these three into the
  // validator.
  NamedArgs args = NamedArgs({{u"detailsbitwise", I(4092)},
                              {u"mandatorybitwise", I(4 | 64 | 512)},
                              {u"sfDisplayName", S("1 High St, Leeds")},
                              {u"sfDifferentiator", S("Home")},
                              {u"sfAdd1", S("1 High St")},
                              {u"sfAdd2", S("Flat 2")},
                              {u"sfTown", S("Leeds")},
                              {u"sfCounty", S("West Yorks")},
                              {u"sfPostcode", S("LS1 1AA")},
                              {u"sfCountry", S("United Kingdom")},
                              {u"sfCountryRef", S("")},
                              {u"sfDefaultAddrssType", L(home)},
                              {u"sfAddressTypeList", S((N(home) + "," + N(work)).c_str())},
                              {u"sfMain", S("N")},
                              {u"sfEntityType", S("INDIVIDUAL")},
                              {u"sfSysRef", L(7)},
                              {u"sfLocRef", L(3)},
                              {u"sfComments", S("Side door")}});
  // The common shape of a text row. The marker is followed by three blanks and the row ends with
  // an indented end tag, both of which count in the comparison.
  const auto text_row = [](const std::string& marker, const std::string& label, const std::string& input) {
    return Lines({"<tr>", "   <td class=\"Text\">" + marker + "   </td>",
                  "   <td class=\"Text\">" + label + "&nbsp;&nbsp;   </td>",
                  "   <td class=\"Text\">" + input + "   </td>", "  </tr>"});
  };
  // Id and name are separate parameters because the postcode field differs in case: its id is
  // PostCode and its name Postcode. The validator entry uses the name.
  const auto input = [](const std::string& css, const std::string& id, const std::string& name, int length,
                        const std::string& value) {
    return "<input class=\"" + css + "\" type=\"text\" id=\"" + id + "\" name=\"" + name +
           "\" maxlength=" + std::to_string(length) + " size=40 value=\"" + value + "\">";
  };
  // Country appears twice, once as free text and once as the Cref select. The location type has a
  // star in its row but no entry in the validator, since that star is fixed and does not come from
  // the mandatory mask. With sfMain N the main location is an empty check box and not a tick
  // image. The first country follows the "[Not Specified]" option on the same line; later ones
  // start a new line.
  const std::string expected =
      text_row("*", "Display Name:",
               "<input class=\"AnswerText\" type=\"text\" id=\"DisplayName\" name=\"DisplayName\" maxlength=40 "
               "size=40 value=\"1 High St, Leeds\" ReadOnly>") +
      text_row("&nbsp;", "Differentiator:", input("AnswerText", "Differentiator", "Differentiator", 40, "Home")) +
      Add1Row("1 High St") + text_row("&nbsp;", "", input("AnswerText", "Add2", "Add2", 40, "Flat 2")) +
      text_row("&nbsp;", "", input("AnswerText", "Add3", "Add3", 40, "")) +
      text_row("*", "Town", input("AnswerText", "Town", "Town", 40, "Leeds")) +
      text_row("&nbsp;", "County", input("AnswerText", "County", "County", 40, "West Yorks")) +
      text_row("*", "PostCode", input("AnswerMoney", "PostCode", "Postcode", 15, "LS1 1AA")) +
      text_row("&nbsp;", "Country", input("AnswerText", "Country", "Country", 40, "United Kingdom")) +
      Lines({"<tr>", "   <td class=\"Text\">&nbsp;   </td>", "   <td class=\"Text\">Country&nbsp;&nbsp;   </td>",
             "   <td class=\"Text\">     <select name=\"Cref\" id=\"Cref\" class=\"AnswerText\"><option "
             "value=\"-1\">[Not Specified]</option><option value=\"" +
                 N(france) + "\">France</option>",
             "<option value=\"" + N(uk) + "\" selected>United Kingdom</option>", "     </select>   </td>", "  </tr>"}) +
      Lines({"<tr>", "   <td class=\"Text\">         *   </td>",
             "   <td class=\"Text\">Location Type&nbsp;&nbsp;   </td>",
             "   <td class=\"Text\"><select class=\"AnswerText\" id=\"LocType\" name=\"LocType\">",
             "\t<option value=\"" + N(home) + "\" selected>Home address</option>",
             "\t<option value=\"" + N(work) + "\">Work address</option>", "</select>   </td>", "  </tr>"}) +
      Lines({"<tr>", "   <td class=\"Text\">            </td>",
             "   <td class=\"Text\">Main Location:&nbsp;&nbsp;   </td>",
             "   <td class=\"Text\">     <input type=\"checkbox\" class=\"AnswerCheckBox\" id=\"main_loc\" "
             "name=\"main_loc\" value=\"Y\">",
             "   </td>", "  </tr>"}) +
      Lines({"<tr>", "   <td class=\"Text\">&nbsp;   </td>",
             "   <td class=\"Text\" valign=\"top\">Comments:&nbsp;&nbsp;   </td>", "   <td class=\"Text\">",
             "       <textarea rows=\"4\" class=\"AnswerText\" id=\"Comm\" name=\"Comm\">Side door</textarea>",
             "   </td>", "</tr>"}) +
      Closing("7", "3", "DisplayName,Display Name:|Add1,Address:|Town,Town|Postcode,PostCode|");
  EXPECT_EQ(Html(Build(args)), expected);
  // The UK country was preselected and is returned to the caller.
  EXPECT_EQ(args[u"sfCountryRef"].string(), U16(N(uk)));
  // Cref is a select and is sent along with the text field Country, so the receiver gets both the
  // reference and the typed name.
  EXPECT_EQ(FormFields(expected),
            (std::vector<std::string>{"text DisplayName", "text Differentiator", "text Add1", "text Add2", "text Add3",
                                      "text Town", "text County", "text Postcode", "text Country", "select Cref",
                                      "select LocType", "checkbox main_loc", "textarea Comm", "hidden EntityType",
                                      "hidden SysRef", "hidden LocRef", "hidden AddValidate"}));
  // SelectOptions marks the chosen option by adding " selected" to its value, so this checks both
  // the order and the single selection.
  EXPECT_EQ(SelectOptions(expected, "Cref"), (std::vector<std::string>{"-1", N(france), N(uk) + " selected"}));
}

// The country list: mandatory or not, the preselected country, expired and missing countries.
TEST_F(AddressFormTest, CountryList) {
  // The references are kept because options are compared by value; the descriptions decide the
  // order, so Ireland comes before the United Kingdom.
  const long long uk = AddLookup("CTRY", "UK", "United Kingdom");
  const long long ireland = AddLookup("CTRY", "IE", "Ireland");
  const long long gone = AddLookup("CTRY", "CS", "Czechoslovakia");
  // A validity that ended in the past takes the country out of the list. None of the expected
  // lists below contains it.
  db().Exec("UPDATE lookup SET valid_to = '1992-12-31 23:59:59' WHERE lookup_ref = " + N(gone));
  // Builds a form with only the country row, bit 1024, and returns the options of the select. The
  // validator text comes back through the pointer, which must not be null.
  const auto cref = [&](int16_t mandatory, const char* country_ref, std::string* validator) {
    NamedArgs args = NamedArgs({{u"detailsbitwise", I(1024)},
                                {u"mandatorybitwise", I(mandatory)},
                                {u"sfCountryRef", S(country_ref)},
                                {u"sfShowMain", Variant(false)}});
    const std::string html = Html(Build(args));
    // The searched text is 20 characters long, so at + 20 is the first character of the value. The
    // value ends at the next quote, which is reliable because a quote inside it would have been
    // encoded.
    const size_t at = html.find("AddValidate\" value=\"");
    *validator = html.substr(at + 20, html.find('"', at + 20) - at - 20);
    return SelectOptions(html, "Cref");
  };
  std::string validator;
  // Mandatory: no "[Not Specified]" option, and a Cref entry in the validator.
  EXPECT_EQ(cref(1024, "", &validator), (std::vector<std::string>{N(ireland), N(uk) + " selected"}));
  // Cref is the name of the select, and it gets its entry only because bit 1024 is also in the
  // mandatory mask.
  EXPECT_EQ(validator, "Add1,Address:|Cref,Country|");
  // A reference given by the caller wins over the preselected United Kingdom. The row is optional
  // here, so the list starts with -1, the value of "[Not Specified]".
  EXPECT_EQ(cref(0, U8(U16(N(ireland))).c_str(), &validator),
            (std::vector<std::string>{"-1", N(ireland) + " selected", N(uk)}));
  // The list is shown but not required, so only the first address line remains in the validator.
  EXPECT_EQ(validator, "Add1,Address:|");
  // Compared as exact text.
  EXPECT_EQ(cref(0, (" " + N(ireland)).c_str(), &validator), (std::vector<std::string>{"-1", N(ireland), N(uk)}));

  // Without a UK lookup nothing is preselected and the caller's empty reference stays empty.
  db().Exec("DELETE FROM lookup WHERE lookup_ref = " + N(uk));
  // Built by hand and not through cref, because the test has to read sfCountryRef after the call.
  NamedArgs args = NamedArgs({{u"detailsbitwise", I(1024)},
                              {u"mandatorybitwise", I(0)},
                              {u"sfCountryRef", S("")},
                              {u"sfShowMain", Variant(false)}});
  EXPECT_EQ(SelectOptions(Html(Build(args)), "Cref"), (std::vector<std::string>{"-1", N(ireland)}));
  // The builder changes the reference only when it preselects a country, so the caller can tell
  // that nothing was chosen.
  EXPECT_EQ(args[u"sfCountryRef"].string(), u"");

  // No country at all: no row, not even its validator entry.
  db().Exec("DELETE FROM lookup");
  const std::string html =
      BuildHtml({{u"detailsbitwise", I(1024)}, {u"mandatorybitwise", I(1024)}, {u"sfShowMain", Variant(false)}});
  // The name must be missing from the whole text. A validator entry without its field would demand
  // a value that the user has no way to enter.
  EXPECT_EQ(html.find("Cref"), std::string::npos);
}

// Only the exact value 1 opens the display name for editing. A missing setting, 0 and even 2 keep
// it locked.
TEST_F(AddressFormTest, DisplayNameLockedUnlessTheSettingIsOne) {
  struct Case {
    const char* setting;  // nullptr: none stored
    const char* attribute;
  };
  for (const Case& c : {Case{nullptr, " ReadOnly"}, Case{"0", " ReadOnly"}, Case{"2", " ReadOnly"}, Case{"1", ""}}) {
    SCOPED_TRACE(c.setting == nullptr ? "none" : c.setting);
    // Empties the table in each round, so that the first case really has no setting and later ones
    // hold only their own.
    db().Exec("DELETE FROM web_config");
    if (c.setting != nullptr) SetConfig("globalDisplayAsReadOnly", c.setting);
    const std::string html =
        BuildHtml({{u"detailsbitwise", I(4)}, {u"mandatorybitwise", I(0)}, {u"sfDisplayName", S("Home")}});
    // The closing bracket is part of the searched text. For the value 1 it must follow the quote
    // directly, so a locked box cannot match by accident.
    EXPECT_NE(html.find("value=\"Home\"" + std::string(c.attribute) + ">"), std::string::npos) << html;
  }
}

// Two arguments decide the main location: sfShowMain whether the row appears, and sfMain its
// value. A shown Y in either case gives the tick image; a row that is not shown gives just a
// hidden field with the value passed on.
TEST_F(AddressFormTest, MainLocationFlag) {
  struct Case {
    Variant main;
    bool show;
    std::string expected;
  };
  // The image itself sends nothing, so the hidden main_loc beside it carries the Y.
  const std::string tick = Lines({"<tr>", "   <td class=\"Text\">            </td>",
                                  "   <td class=\"Text\">Main Location:&nbsp;&nbsp;   </td>",
                                  "   <td class=\"Text\">     <img src=\"../custom/tickbox_on.gif\" border=0>",
                                  "     " + Hidden("main_loc", "Y"), "   </td>", "  </tr>"});
  const Case cases[] = {
      {Variant::Missing(), true, tick},  // omitted: "Y"
      {S("y"), true, tick},
      {S("N"), false, Lines({"     " + Hidden("main_loc", "N")})},
      {S("a\"b"), false, Lines({"     " + Hidden("main_loc", "a&quot;b")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    NamedArgs args = NamedArgs({{u"detailsbitwise", I(0)},
                                {u"mandatorybitwise", I(0)},
                                {u"sfMain", c.main},
                                {u"sfShowMain", Variant(c.show)}});
    const std::string html = Html(Build(args));
    // Cuts out the part between the LocType and EntityType fields, where the main location stands.
    // The 3 is the blank, carriage return and line feed that follow the LocType field.
    const size_t from = html.find(Hidden("LocType", "0") + " \r\n") + Hidden("LocType", "0").size() + 3;
    EXPECT_EQ(html.substr(from, html.find("<input type=\"hidden\" id=\"EntityType\"") - from), c.expected);
  }
}

// Values are encoded wherever they are placed; label texts are markup and stay as stored.
TEST_F(AddressFormTest, ValuesEncodedLabelsAsStored) {
  // Replaces the label of the first address line with one that holds both a tag and a bare
  // ampersand, the two things that tell encoded from unencoded output.
  AddText("General", "Address1", "<b>Street</b> & no.");
  const std::string html = BuildHtml({{u"detailsbitwise", I(2048)},
                                      {u"mandatorybitwise", I(0)},
                                      {u"sfAdd1", S("\"A&B\" <x>")},
                                      {u"sfComments", S("</textarea><script>")},
                                      {u"sfEntityType", S("<ORG>")},
                                      {u"sfShowMain", Variant(false)}});
  // In the table cell the stored label is placed as markup, so the tag stays a tag.
  EXPECT_NE(html.find("<td class=\"Text\"><b>Street</b> & no.&nbsp;&nbsp;   </td>"), std::string::npos);
  EXPECT_NE(html.find("value=\"&quot;A&amp;B&quot; &lt;x&gt;\">"), std::string::npos);
  // Without the encoding the comment would close the text area early and the rest of it would
  // become part of the page.
  EXPECT_NE(html.find(">&lt;/textarea&gt;&lt;script&gt;</textarea>"), std::string::npos);
  EXPECT_NE(html.find(Hidden("EntityType", "&lt;ORG&gt;")), std::string::npos);
  // The same label is encoded here because it now stands inside an attribute value. The browser
  // decodes it again, so the validator script still sees the label as stored.
  EXPECT_NE(html.find(Hidden("AddValidate", "Add1,&lt;b&gt;Street&lt;/b&gt; &amp; no.|")), std::string::npos);
}

// A lookup description is data: encoded as the default of the option text. A stored option text is
// markup like every label.
TEST_F(AddressFormTest, CountryDescriptionsEncodedStoredTextsNot) {
  // Needs characters that encoding changes, and a description that sorts before the United
  // Kingdom, since the check below expects the two options next to each other in that order.
  const long long odd = AddLookup("CTRY", "XX", "Isles <of> Tom & Jerry");
  const long long uk = AddLookup("CTRY", "UK", "United Kingdom");
  // A text stored for a lookup is keyed by its reference and replaces the description in the
  // option.
  AddText("Lookup", N(uk), "<i>UK</i>");
  // The reference "0" is not empty, so the United Kingdom is not preselected, and it matches no
  // country, so neither option is marked as selected.
  const std::string html =
      BuildHtml({{u"detailsbitwise", I(1024)}, {u"mandatorybitwise", I(1024)}, {u"sfCountryRef", S("0")}});
  EXPECT_NE(html.find("<option value=\"" + N(odd) +
                      "\">Isles &lt;of&gt; Tom &amp; Jerry</option>\r\n"
                      "<option value=\"" +
                      N(uk) + "\"><i>UK</i></option>\r\n"),
            std::string::npos)
      << html;
}

// The script block line by line, including the JavaScript comments, which are part of the output.
// The null entry marks the place of the one line that changes from form to form.
const char* const kScriptBody[] = {
    "<script onerror=\"null\" language=\"JavaScript\">",
    nullptr,  // the prefix line
    "",
    "       //get the form object",
    "        myForm=getFormName(prefix);",
    "",
    "        //prepare the address information",
    "        prepareAddressForPaf('', myForm);",
    "",
    "       //setAddressValuesForPaf(prefix, myForm, '', '', '7 Example Lane', '', '', 'Examplebury', "
    "'Exampleshire', 'ZZ9 9ZZ', 'Germany');",
    "       //clearAddressForPaf(prefix, myForm);",
    "</script>",
};

// Puts the given line in place of the null entry and ends each line, the last one too, with
// carriage return and line feed.
std::string Script(const std::string& prefix_line) {
  std::string out;
  for (const char* line : kScriptBody) out += (line == nullptr ? prefix_line : std::string(line)) + "\r\n";
  return out;
}

// The row with the button stands before the first field and the script after the last one. The
// include is written by the first build of an object only, while the script with the prefix is
// written each time, as each form has its own.
TEST_F(AddressFormTest, PostcodeLookupRowAndScriptOncePerObject) {
  SetConfig("globalEnablePaf", "True");
  const std::string paf_row = Lines(
      {"<tr>", "   <td class=\"Text\" colspan=3>",
       "Please enter the house number into address line 1 and the postcode and click 'find address'.",
       "<div align=center><input class=\"AnswerButton\" id=\"PafButton\" name=\"PafButton\" value=\"Find Address\" "
       "type=\"Button\" onclick=\"javascript: openPafWindow(this);\"></div>",
       "   </td>", "  </tr>"});
  const std::string include =
      "<script src=\"../common/paf.js\" language=\"JavaScript\" type=\"text/javascript\"></script>\r\n";
  // No system reference, location or entity type is passed, so the closing fields hold 0, 0 and an
  // empty text.
  const std::string body = Hidden("DisplayName", "") + Hidden("Differentiator", "") + Add1Row("") + Hidden("Add2", "") +
                           Hidden("Add3", "") + Lines({Hidden("LocType", "0") + " "}) +
                           Lines({"     " + Hidden("main_loc", "Y")}) + Closing("0", "0", "Add1,Address:|", "");
  // Both calls go to the fixture's own object. That makes their order matter: only the first one
  // may bring the include.
  const auto build = [&](const char* prefix) {
    return BuildHtml({{u"detailsbitwise", I(0)},
                      {u"mandatorybitwise", I(0)},
                      {u"sfShowMain", Variant(false)},
                      {u"sfPafPrefix", S(prefix)}});
  };
  EXPECT_EQ(build("frm1_"), paf_row + body + include + Script("        prefix = 'frm1_';"));
  EXPECT_EQ(build("frm2_"), paf_row + body + Script("        prefix = 'frm2_';"));
  // A new object writes the include again.
  address other;
  // The country reference is both input and output of the method, so the call needs a variable and
  // cannot take a literal.
  std::u16string country_ref;
  // Calls the method directly with its arguments by position, because the fixture's Call would use
  // the object that has already written the include.
  const std::string first = Html(other.BuildAddress(0, 0, u"", u"", u"", u"", u"", u"", u"", u"", u"", country_ref, 0,
                                                    u"", u"Y", false, u"", 0, 0, u"x", u"", u""));
  EXPECT_NE(first.find(include), std::string::npos);
}

// The prefix is a JavaScript string literal that cannot end early, whatever it holds.
TEST_F(AddressFormTest, PafPrefixCannotEndTheScript) {
  // The value 1 switches the look-up on just as "True" does in the test above; without it there
  // would be no script to check.
  SetConfig("globalEnablePaf", "1");
  struct Case {
    const char* prefix;
    const char* line;
  };
  // Each case holds something that could break the literal. A quote and a backslash get a
  // backslash in front; a lone backslash at the end would otherwise swallow the closing quote.
  // Line ends become \r and \n, since a literal may not span lines. The left angle bracket becomes
  // \x3C, because the HTML parser ends a script at its end tag even inside a JavaScript string.
  const Case cases[] = {
      {"", "        prefix = '';"},
      {"addr_2-x", "        prefix = 'addr_2-x';"},
      {"a'b", "        prefix = 'a\\'b';"},
      {"a\\", "        prefix = 'a\\\\';"},
      {"x\r\ny", "        prefix = 'x\\r\\ny';"},
      {"</script><script>alert(1)</script>", "        prefix = '\\x3C/script>\\x3Cscript>alert(1)\\x3C/script>';"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    const std::string html = BuildHtml({{u"detailsbitwise", I(0)},
                                        {u"mandatorybitwise", I(0)},
                                        {u"sfShowMain", Variant(false)},
                                        {u"sfPafPrefix", S(c.prefix)}});
    // Searches for the complete block, so the lines after the prefix must follow unchanged.
    EXPECT_NE(html.find(Script(c.line)), std::string::npos) << html;
  }
}

// Bad input: a clear error, or the output of every row for a mask with unused bits.
TEST_F(AddressFormTest, BadInput) {
  // A text of 40000 characters is refused with an overflow error and is not cut to fit.
  NamedArgs args = NamedArgs(
      {{u"detailsbitwise", I(0)}, {u"mandatorybitwise", I(0)}, {u"sfAdd1", Variant(std::u16string(40000, u'x'))}});
  EXPECT_EQ(ErrorNumberOf([&] { Build(args); }), err::kOverflow);
  // Null is an error, while an empty Variant is accepted for the same argument further down. The
  // two must not be treated alike.
  args = NamedArgs({{u"detailsbitwise", I(0)}, {u"mandatorybitwise", I(0)}, {u"sfAdd1", Variant::Null()}});
  EXPECT_EQ(ErrorNumberOf([&] { Build(args); }), err::kInvalidUseOfNull);
  // The whole text has to be a number. The leading 7 is not picked out of it, and the call ends
  // with a type mismatch.
  args =
      NamedArgs({{u"detailsbitwise", I(0)}, {u"mandatorybitwise", I(0)}, {u"sfSysRef", S("7; DROP TABLE location")}});
  EXPECT_EQ(ErrorNumberOf([&] { Build(args); }), err::kTypeMismatch);
  args = NamedArgs(
      {{u"detailsbitwise", I(0)}, {u"mandatorybitwise", I(0)}, {u"sfAdd1", Variant()}, {u"sfEntityType", S("ALIEN")}});
  // The entity type is not compared with a list of known ones; an unknown word is passed on to the
  // form as it is.
  EXPECT_NE(Html(Build(args)).find(Hidden("EntityType", "ALIEN")), std::string::npos);
  // All bits, the unused ones included: every row, all mandatory.
  const std::string all =
      BuildHtml({{u"detailsbitwise", I(-1)}, {u"mandatorybitwise", I(-1)}, {u"sfShowMain", Variant(false)}});
  EXPECT_NE(all.find(Hidden("AddValidate",
                            "DisplayName,Display Name:|Differentiator,Differentiator:|Add1,Address:|"
                            "Add2,|Add3,|Town,Town|County,County|Postcode,PostCode|Country,Country|"
                            "Comm,Comments:|") +
                     " \r\n"),
            std::string::npos)
      << all;
}

}  // namespace
}  // namespace tarnbeck::testing
