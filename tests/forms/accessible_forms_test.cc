// AccessibleForms: the setting, the builders' rows with it on (whole texts), and every builder's form
// read by an HTML5 parser: each field named, no id twice, every image with alt text, every reference
// to an id answered. With the setting off the builders' texts are the other tests of this folder.
#include <gtest/gtest.h>
#include <gumbo.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "contacts/forms/accessible.h"
#include "form_text.h"
#include "forms_fixture.h"
#include "tarnbeck/settings.h"

namespace tarnbeck::testing {
namespace {

using namespace form_text;  // NOLINT

// Runs the form builders with accessible markup switched on and checks the HTML they return. The
// fixture turns the process default on for each of its tests and off again afterwards, and its
// Build goes from named arguments through Call to the HTML text. Some tests compare that text
// whole against expected rows; the last one hands each form to Problems, which parses it and lists
// what is wrong. The setting and LabelText are tested without the fixture, so those tests must
// leave the process default off themselves.
class AccessibleFormsTest : public FormsTest {
 protected:
  // The base fixture is set up first and the default goes on last, so a derived SetUp that fails
  // early does not leave the default on. The default belongs to the process and not to the fixture
  // object.
  void SetUp() override {
    FormsTest::SetUp();
    forms::SetAccessibleFormsDefault(true);
  }
  // Undoes SetUp in reverse order. If the default stayed on, later tests in the same process that
  // expect the plain form texts would get labels and aria attributes instead.
  void TearDown() override {
    forms::SetAccessibleFormsDefault(false);
    FormsTest::TearDown();
  }
  // Call needs a named argument list because a builder may write results back into it. The list is
  // local here and goes out of scope on return, so a test that must read an argument afterwards
  // cannot use this helper.
  std::string Build(std::u16string_view member, std::initializer_list<std::pair<std::u16string_view, Variant>> given) {
    NamedArgs args(given);
    return Html(Call(member, args));
  }
};

// The setting given in the environment for the scope, then none again.
class SettingScope {
 public:
  // The third argument of setenv lets a new value replace an earlier one. ReloadSettings has to
  // follow the change, or the code under test could still work with the settings read before it.
  explicit SettingScope(const char* value) {
    setenv("TARNBECK_ACCESSIBLE_FORMS", value, 1);
    ReloadSettings();
  }
  // Removes the variable and does not bring back an earlier value. Scopes must therefore not be
  // nested: the end of the inner one would leave the outer one without its setting.
  ~SettingScope() {
    unsetenv("TARNBECK_ACCESSIBLE_FORMS");
    ReloadSettings();
  }
};

// A plain TEST with no fixture around it, so nothing resets the process default when it ends. Each
// change made to the default here is taken back by hand.
TEST(AccessibleFormsSettingTest, ValuesAndTheProcessDefault) {
  struct Case {
    const char* value;
    bool on;
  };
  // Case does not matter and blanks around the word are ignored: " Yes " and "ON" switch the forms
  // on just as "true" does.
  for (const Case& c : std::vector<Case>{{"1", true},
                                         {"true", true},
                                         {" Yes ", true},
                                         {"ON", true},
                                         {"0", false},
                                         {"False", false},
                                         {"no", false},
                                         {"off", false}}) {
    SCOPED_TRACE(c.value);
    // Declared inside the loop, so that the variable is removed again before the next value is
    // set.
    SettingScope setting(c.value);
    // The setting wins over the process default either way.
    forms::SetAccessibleFormsDefault(!c.on);
    // The default was just set to the opposite of the expected answer. For "0" the default is on
    // and the answer must still be off, so a setting that was ignored would show up here.
    EXPECT_EQ(forms::AccessibleForms(), c.on);
    forms::SetAccessibleFormsDefault(false);
  }
  // An empty value counts as bad and not as absent, and only outer blanks are trimmed, so "1 0" is
  // not read as 1.
  for (const char* bad : {"2", "maybe", "", "1 0"}) {
    SCOPED_TRACE(bad);
    SettingScope setting(bad);
    // The error comes when the setting is asked for. SettingScope is built outside ErrorNumberOf,
    // so a ReloadSettings that threw on the bad text would fail the test.
    EXPECT_EQ(ErrorNumberOf([] { forms::AccessibleForms(); }), err::kInvalidArgument);
  }
  // Not set: the process default, off unless a host turned it on.
  EXPECT_FALSE(forms::AccessibleForms());
  // From here no setting is present, so the answer has to follow the default as it changes.
  forms::SetAccessibleFormsDefault(true);
  EXPECT_TRUE(forms::AccessibleForms());
  // Needed because the default outlives this test and no TearDown puts it back.
  forms::SetAccessibleFormsDefault(false);
}

// LabelText turns a label, which is markup, into plain words that can stand inside a quoted
// attribute. Tags go, a non-breaking space entity becomes a blank, the ends are trimmed and a
// closing colon is dropped. In the second case the colon is followed by such an entity and still
// goes, so it is looked for after trimming. A label of nothing but the entity gives an empty text.
TEST(LabelTextTest, MarkupRemovedAndQuotesEncoded) {
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"Surname:", u"Surname"},
      {u"  Tel&nbsp;STD/Number:&nbsp;", u"Tel STD/Number"},
      {u"<img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\"> Email:", u"Email"},
      {u"<b>The \"main\"</b> one", u"The &quot;main&quot; one"},
      {u"&nbsp;", u""},
      {u"", u""},
  };
  // The trace takes a narrow string, hence the conversion; without it a failure would not tell
  // which label went wrong.
  for (const auto& [label, text] : cases) {
    SCOPED_TRACE(ToUtf8(label));
    EXPECT_EQ(forms::LabelText(label), text);
  }
}

// Covers how required and failed fields are marked. A required field gets aria-required, a failed
// one gets aria-invalid plus aria-describedby, which points to a span with the id of the field and
// "-error". Surname has both, and the order of the attributes is fixed: required, invalid,
// describedby.
TEST_F(AccessibleFormsTest, PersonalDetailsWithRequiredAndFailedFields) {
  // The reference returned by AddLookup is kept because it turns up again as the option value in
  // the expected select, and it is not a fixed number.
  const long long personal = AddLookup("EMLT", "EML", "Personal e-mail");
  const long long home = AddLookup("TELT", "TEL", "Telephone");
  // Messages are keyed by field name and hold while this object lives, so it has to exist before
  // Build runs. The message for TelephoneType contains angle brackets to show that message text is
  // encoded before it goes into the form.
  forms::FieldErrorScope errors({{u"Surname", u"Surname: is a mandatory field."},
                                 {u"Gender", u"Pick one."},
                                 {u"TelephoneType", u"A <type> is needed."}});
  // The masks are sums of row bits: 2 + 4 + 8 + 16 + 64 + 256 = 350 for the rows shown and 2 + 8 +
  // 16 = 26 for the required ones. Bit 2 stands in both, so the title is shown with a star; bit 4
  // is only in the first, so the forename is shown without one.
  const std::string html = Build(u"BuildUser", {{u"detailsbitwise", I(2 | 4 | 8 | 16 | 64 | 256)},
                                                {u"mandatorybitwise", I(2 | 8 | 16)},
                                                {u"IsUpdate", Variant(false)},
                                                {u"readOnly", S("")},
                                                {u"sfTitle", S("Mr")},
                                                {u"sfGender", S("M")},
                                                {u"sfEmailType", L(personal)},
                                                {u"sfEmailTypeList", S(N(personal).c_str())},
                                                {u"sfTelephoneType", L(home)},
                                                {u"sfTelephoneTypeList", S(N(home).c_str())}});
  // Starts with a blank because it is appended directly behind the last attribute of a start tag.
  const std::string required = " aria-required=\"true\"";
  // Rows must be joined in the order in which the builder writes them. The fax type comes last as
  // a hidden 0, since no fax type or list was given.
  const std::string expected =
      Row("*", "<label for=\"Title\">Title:</label>", Input("AnswerYesNo", "Title", 40, 4, "Mr", required)) +
      Row("&nbsp;", "<label for=\"Forename\">Forename(s):</label>", Input("AnswerText", "Forename", 40, 40, "")) +
      Row("*", "<label for=\"Surname\">Surname:</label>",
          Input("AnswerText", "Surname", 40, 40, "",
                required + " aria-invalid=\"true\" aria-describedby=\"Surname-error\"") +
              " <span class=\"field-error\" id=\"Surname-error\">Surname: is a mandatory field.</span>") +
      Row("&nbsp;", "<label for=\"DOB\">Date Of Birth:</label>",
          Input("AnswerMoney", "DOB", 11, 11, "") + " (dd-mmm-yyyy)") +
      // The radios: one group, named by the row's label, each radio an id of its own and a label.
      Row("*", "<span id=\"Gender-label\">Gender:</span>",
          "<span role=\"radiogroup\" aria-labelledby=\"Gender-label\" aria-required=\"true\" aria-invalid=\"true\" "
          "aria-describedby=\"Gender-error\"><input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender-M\" "
          "name=\"Gender\" value=\"M\" checked> <label for=\"Gender-M\">Male</label>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
          "<input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender-F\" name=\"Gender\" value=\"F\"> "
          "<label for=\"Gender-F\">Female</label></span> <span class=\"field-error\" id=\"Gender-error\">Pick "
          "one.</span>") +
      Row("   &nbsp;", "<label for=\"Email\">Email:</label>", Input("AnswerText", "Email", 200, 40, "")) +
      Row("   *", "<label for=\"EmailType\">Email Type</label>",
          "<select class=\"AnswerText\" id=\"EmailType\" name=\"EmailType\" aria-required=\"true\">\r\n\t<option "
          "value=\"" +
              N(personal) + "\" selected>Personal e-mail</option>\r\n</select>",
          "  </tr>") +
      // The number: its box named by the row's label, the extension by its own; only the number required.
      Lines(
          {"<tr>", "   <td class=\"Text\">*   </td>",
           "   <td class=\"Text\"><label for=\"Telephone\">Telephone:</label>&nbsp;&nbsp;   </td>",
           "   <td class=\"Text\">", "        <table border=0 cellpadding=0 cellspacing=0 width=100%>",
           "            <tr>",
           "                <td class=\"Text\" align=left><input class=\"AnswerDateTime\" type=\"text\" "
           "id=\"Telephone\" name=\"Telephone\" maxlength=18 size=40  value=\"\" aria-required=\"true\"></td>",
           "                <td class=\"Text\" align=center>&nbsp;<label for=\"TelephoneExt\">Ext:</label>&nbsp;</td>",
           "                <td class=\"Text\" align=right><input class=\"AnswerYesNo\" type=\"text\" "
           "id=\"TelephoneExt\" name=\"TelephoneExt\" maxlength=10 size=40  value=\"\"></td>",
           "            </tr>", "        </table>", "   </td>", "</tr>"}) +
      // The fixed star of a type row is no requirement; the message follows the select's end tag.
      Row("         *", "<label for=\"TelephoneType\">Telephone Type</label>",
          "<select class=\"AnswerText\" id=\"TelephoneType\" name=\"TelephoneType\" aria-invalid=\"true\" "
          "aria-describedby=\"TelephoneType-error\">\r\n\t<option value=\"" +
              N(home) +
              "\" selected>Telephone</option>\r\n</select> <span class=\"field-error\" "
              "id=\"TelephoneType-error\">A &lt;type&gt; is needed.</span>",
          "  </tr>") +
      HiddenType("FaxType", "0");
  // Compares the complete text, so a changed blank, line end or attribute order fails as well as a
  // missing attribute.
  EXPECT_EQ(html, expected);
}

// Covers two things that need a name from somewhere other than the usual row label: the second box
// of a split telephone number and the padlock image of a locked row.
TEST_F(AccessibleFormsTest, SeparateDiallingCodeAndLockedRows) {
  // With the value 1 the number is written as two boxes, TelephoneStd holding sfTelSTD and
  // Telephone holding sfTelNo. It has to be stored before Build, which makes the form.
  SetConfig("globalTelNoDisp", "1");
  // The lock mask uses the same bits as the row mask: bit 4 locks the forename. The mandatory mask
  // is 0, yet Surname is expected with its star and aria-required, because that row needs no bit
  // to be required.
  const std::string html = Build(u"BuildUser", {{u"detailsbitwise", I(4 | 16)},
                                                {u"mandatorybitwise", I(0)},
                                                {u"IsUpdate", Variant(false)},
                                                {u"readOnly", S("")},
                                                {u"readonlybitwise", I(4)},
                                                {u"sfForename", S("Ann")},
                                                {u"sfTelSTD", S("0113")},
                                                {u"sfTelNo", S("496 0000")}});
  // The padlock image takes the place of the star or blank, and the forename box gets readonly,
  // which unlike disabled still lets the browser send the value. A label can point to one field
  // only, so the row label goes to the dialling code and the number box gets aria-label instead.
  // Email and telephone type are hidden zeros because neither a type nor a list was given.
  const std::string expected =
      Row("<img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\" alt=\"Read only\">",
          "<label for=\"Forename\">Forename(s):</label>", Input("AnswerText", "Forename", 40, 40, "Ann", " readonly")) +
      Row("*", "<label for=\"Surname\">Surname:</label>",
          Input("AnswerText", "Surname", 40, 40, "", " aria-required=\"true\"")) +
      Row("   &nbsp;", "<label for=\"Email\">Email:</label>", Input("AnswerText", "Email", 200, 40, "")) +
      HiddenType("EmailType", "0") +
      Lines(
          {"<tr>", "   <td class=\"Text\">&nbsp;   </td>",
           "   <td class=\"Text\"><label for=\"TelephoneStd\">Tel STD/Number:</label>&nbsp;&nbsp;   </td>",
           "   <td class=\"Text\">", "        <table border=0 cellpadding=0 cellspacing=0 width=100%>",
           "            <tr>",
           "                <td class=\"Text\" align=left><input class=\"AnswerYesNo\" type=\"text\" "
           "id=\"TelephoneStd\" name=\"TelephoneStd\" maxlength=10 size=40  value=\"0113\"></td>",
           "                <td class=\"Text\" align=left><input class=\"AnswerDateTime\" type=\"text\" "
           "id=\"Telephone\" name=\"Telephone\" maxlength=18 size=40  value=\"496 0000\" aria-label=\"Number\"></td>",
           "                <td class=\"Text\" align=center>&nbsp;<label for=\"TelephoneExt\">Ext:</label>&nbsp;</td>",
           "                <td class=\"Text\" align=right><input class=\"AnswerYesNo\" type=\"text\" "
           "id=\"TelephoneExt\" name=\"TelephoneExt\" maxlength=10 size=40  value=\"\"></td>",
           "            </tr>", "        </table>", "   </td>", "</tr>"}) +
      HiddenType("TelephoneType", "0") + HiddenType("FaxType", "0");
  EXPECT_EQ(html, expected);
}

TEST_F(AccessibleFormsTest, AddressLinesTickAndComments) {
  forms::FieldErrorScope errors(std::vector<forms::FieldMessage>{{u"Comm", u"Too long."}});
  // The mandatory mask is 0, but Add1 is still expected with a star, aria-required and its entry
  // in AddValidate: the first address line is required whatever the mask says.
  const std::string html = Build(u"BuildAddress", {{u"detailsbitwise", I(16 | 32 | 2048)},
                                                   {u"mandatorybitwise", I(0)},
                                                   {u"sfAdd1", S("1 High St")},
                                                   {u"sfShowMain", Variant(true)},
                                                   {u"sfMain", S("Y")},
                                                   {u"sfEntityType", S("INDIVIDUAL")},
                                                   {u"sfSysRef", L(7)}});
  // Rows that are not shown leave hidden fields behind, such as DisplayName, so that their values
  // still travel with the form. The main location row has plain text and no label element, because
  // it holds an image and a hidden input and no field that a label could name.
  const std::string expected =
      Hidden("DisplayName", "") + Hidden("Differentiator", "") +
      Lines({"<tr>", "   <td class=\"Text\">*</td>",
             "   <td class=\"Text\"><label for=\"Add1\">Address:</label>&nbsp;&nbsp;   </td>",
             "   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Add1\" name=\"Add1\" maxlength=40 "
             "size=40 value=\"1 High St\" aria-required=\"true\">   </td>",
             "  </tr>"}) +
      // Lines 2 and 3 have no label text: each field is named by aria-label.
      Row("&nbsp;", "", Input("AnswerText", "Add2", 40, 40, "", " aria-label=\"Address line 2\""), "  </tr>") +
      Row("&nbsp;", "", Input("AnswerText", "Add3", 40, 40, "", " aria-label=\"Address line 3\""), "  </tr>") +
      Lines({Hidden("LocType", "0") + " "}) +
      // The tick image carries its meaning as alt text.
      Row("         ", "Main Location:",
          Lines(
              {"     <img src=\"../custom/tickbox_on.gif\" border=0 alt=\"Yes\">", "     " + Hidden("main_loc", "Y")}),
          "  </tr>") +
      Lines({"<tr>", "   <td class=\"Text\">&nbsp;   </td>",
             "   <td class=\"Text\" valign=\"top\"><label for=\"Comm\">Comments:</label>&nbsp;&nbsp;   </td>",
             "   <td class=\"Text\">",
             "       <textarea rows=\"4\" class=\"AnswerText\" id=\"Comm\" name=\"Comm\" aria-invalid=\"true\" "
             "aria-describedby=\"Comm-error\"></textarea> <span class=\"field-error\" id=\"Comm-error\">Too "
             "long.</span>",
             "   </td>", "</tr>"}) +
      Lines({Hidden("EntityType", "INDIVIDUAL") + " ", Hidden("SysRef", "7") + " ", Hidden("LocRef", "0") + " ",
             Hidden("AddValidate", "Add1,Address:|") + " "});
  EXPECT_EQ(html, expected);
}

// The email block has its own small table row layout without a star column. Since Main is not
// given, the form offers a check box whose id, main, is what the label's for attribute must match.
// A missing type and list give the hidden EmailType of 0.
TEST_F(AccessibleFormsTest, DefaultFlagOfTheEmailBlock) {
  // Not the default: the tick box is a check box tied to its label.
  EXPECT_EQ(
      Build(u"BuildEmail", {{u"sfEmail", S("a@example.com")}}),
      Lines({"<tr>", "   <td class=\"Text\"><label for=\"Email\">Email:</label>&nbsp;&nbsp;   </td>",
             "   <td class=\"Text\">" + Input("AnswerText", "Email", 200, 40, "a@example.com") + "   </td>", "</tr>"}) +
          HiddenType("EmailType", "0") +
          Lines({"<tr>", " <td class=\"Text\" align=left><label for=\"main\">Default Email:</label>&nbsp;&nbsp;</td>",
                 " <td class=\"Text\" align=left>", " <input type=\"checkbox\" id=\"main\" name=\"main\" value=\"Y\">",
                 "   </td>", "</tr>"}));
}

// --- Every builder's form as an HTML5 parser reads it -------------------------------------------------

std::string Attribute(const GumboElement& element, const char* name) {
  // Gumbo gives null for an attribute that is not there. It is turned into an empty string here,
  // so callers that must tell absent from empty have to use HasAttribute.
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute == nullptr ? std::string() : std::string(attribute->value);
}

// Asks for presence alone. The image check depends on this: an empty alt is valid HTML for a
// decorative image and must not be reported.
bool HasAttribute(const GumboElement& element, const char* name) {
  return gumbo_get_attribute(&element.attributes, name) != nullptr;
}

// Walks the tree depth first, parent before children, which is document order. What is collected
// through it therefore comes in the order of the markup.
void Visit(const GumboNode* node, const std::function<void(const GumboElement&)>& visit) {
  // The node data is a union, and v.element may be read only for an element. Text, blanks and
  // comments stop the walk here, and they have no children to lose.
  if (node->type != GUMBO_NODE_ELEMENT) return;
  visit(node->v.element);
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) Visit(static_cast<const GumboNode*>(children.data[i]), visit);
}

// What a screen reader or an accessibility checker would report of `html` placed in a form's table:
// an id written twice, a field with no accessible name, an image without alt, a reference to no id.
std::vector<std::string> Problems(const std::string& html) {
  // The builders return bare table rows. An HTML5 parser ignores tr and td tags outside a table,
  // so without this frame the tree would not have the structure a browser builds from the real
  // page.
  const std::string page = "<!DOCTYPE html><html><body><form><table>" + html + "</table></form></body></html>";
  // The tree refers back to the text it was parsed from, so page must stay alive and unchanged for
  // as long as output is used.
  GumboOutput* output = gumbo_parse(page.c_str());
  std::map<std::string, int> ids;
  std::set<std::string> label_targets;
  // Pointers into the parse tree, valid only until the tree is destroyed at the end of this
  // function.
  std::vector<const GumboElement*> fields;
  std::vector<std::pair<std::string, std::string>> references;  // attribute, id
  std::vector<std::string> problems;
  // This pass mostly collects. Ids, references and names can be judged only once the whole tree
  // has been seen, because a label usually stands before the field it points to.
  Visit(output->root, [&](const GumboElement& element) {
    if (HasAttribute(element, "id")) ++ids[Attribute(element, "id")];
    if (element.tag == GUMBO_TAG_LABEL) label_targets.insert(Attribute(element, "for"));
    if (element.tag == GUMBO_TAG_IMG && !HasAttribute(element, "alt")) problems.push_back("img without alt");
    // The whole attribute value is taken as one id. A list of several ids separated by blanks
    // would be looked up as a single name and reported.
    for (const char* reference : {"for", "aria-labelledby", "aria-describedby"}) {
      if (HasAttribute(element, reference)) references.emplace_back(reference, Attribute(element, reference));
    }
    // Hidden inputs are not presented to the user, and a button takes its name from its value, so
    // neither needs a label. Gumbo keeps the case of attribute values, which is why both spellings
    // of button are tested. An input with no type is a text box and counts as a field.
    const std::string type = Attribute(element, "type");
    if ((element.tag == GUMBO_TAG_INPUT && type != "hidden" && type != "button" && type != "Button") ||
        element.tag == GUMBO_TAG_SELECT || element.tag == GUMBO_TAG_TEXTAREA) {
      fields.push_back(&element);
    }
  });
  // A duplicate id makes label and aria references ambiguous. An id written twice gives one entry
  // with its count, not one entry for each copy.
  for (const auto& [id, count] : ids) {
    if (count > 1) problems.push_back("id " + id + " written " + std::to_string(count) + " times");
  }
  // Catches, for example, an aria-describedby of "Surname-error" when no message span with that id
  // was written.
  for (const auto& [attribute, id] : references) {
    if (!ids.contains(id)) problems.push_back(attribute + " names no element: " + id);
  }
  for (const GumboElement* field : fields) {
    // The presence of aria-labelledby is enough at this point, because the loop above has already
    // reported it if its id does not exist. An empty aria-label gives no name and does not count.
    const bool named = label_targets.contains(Attribute(*field, "id")) || !Attribute(*field, "aria-label").empty() ||
                       HasAttribute(*field, "aria-labelledby");
    if (!named) problems.push_back("field without a name: " + Attribute(*field, "name"));
  }
  // Must come after the last use of fields, whose elements live in this tree. The problems are
  // copied strings and outlive it.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return problems;
}

// Builds the forms with as many rows as their arguments allow and expects Problems to find
// nothing. Unlike the whole-text tests above, it does not depend on the exact markup, so it also
// covers combinations for which no expected text is written.
TEST_F(AccessibleFormsTest, EveryBuilderNamesEachFieldOnce) {
  const long long personal = AddLookup("EMLT", "EML", "Personal e-mail");
  const long long home = AddLookup("TELT", "TEL", "Telephone");
  const long long fax = AddLookup("TELT", "FAX", "Fax");
  const long long location = AddLookup("LOCT", "HOME", "Home");
  const long long ltd = AddLookup("ORGT", "LTD", "Limited company");
  // Without a country in the lookup table BuildAddress leaves out the country select, and that
  // field would go unchecked.
  AddLookup("CTRY", "UK", "United Kingdom");
  const Variant emails = S(N(personal).c_str());
  // A type list is one string of references separated by commas, here the home and fax types.
  const Variant numbers = S((N(home) + "," + N(fax)).c_str());
  // Failed fields add message spans and aria-describedby, so ids and references made only for
  // errors are checked too. The scope covers both passes of the loop.
  forms::FieldErrorScope errors({{u"Surname", u"Needed."}, {u"Gender", u"Needed."}, {u"Cref", u"Needed."}});
  for (const char* mode : {"1", "0"}) {  // dialling code and number (the default), or one box for both
    if (mode[0] == '0') SetConfig("globalTelNoDisp", mode);
    // The forms are built anew in each pass, so that a changed configuration reaches them. A mask
    // of -1 has all bits set, which asks for every row; the same value as readonlybitwise locks
    // the rows of the second user form.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"BuildUser", Build(u"BuildUser", {{u"detailsbitwise", I(-1)},
                                           {u"mandatorybitwise", I(-1)},
                                           {u"IsUpdate", Variant(false)},
                                           {u"readOnly", S("")},
                                           {u"sfGender", S("F")},
                                           {u"sfEmailType", L(personal)},
                                           {u"sfEmailTypeList", emails},
                                           {u"sfTelephoneType", L(home)},
                                           {u"sfTelephoneTypeList", numbers},
                                           {u"sfFaxType", L(fax)},
                                           {u"sfFaxTypeList", numbers},
                                           {u"iAlternateViewBitwise", I(1024 | 2048)}})},
        {"BuildUser locked", Build(u"BuildUser", {{u"detailsbitwise", I(-1)},
                                                  {u"mandatorybitwise", I(0)},
                                                  {u"IsUpdate", Variant(true)},
                                                  {u"readOnly", S("")},
                                                  {u"readonlybitwise", I(-1)},
                                                  {u"Override", Variant(true)},
                                                  {u"sfTitle", S("Dr")},
                                                  {u"sfForename", S("Ann")},
                                                  {u"sfSurname", S("Lee")},
                                                  {u"sfGender", S("F")},
                                                  {u"sfEmail", S("a@example.com")},
                                                  {u"sfTelNo", S("496 0000")}})},
        {"BuildAddress", Build(u"BuildAddress", {{u"detailsbitwise", I(-1)},
                                                 {u"mandatorybitwise", I(-1)},
                                                 {u"sfAdd1", S("1 High St")},
                                                 {u"sfDefaultAddrssType", L(location)},
                                                 {u"sfAddressTypeList", S(N(location).c_str())},
                                                 {u"sfShowMain", Variant(true)},
                                                 {u"sfMain", S("N")},
                                                 {u"sfEntityType", S("INDIVIDUAL")},
                                                 {u"sfSysRef", L(7)}})},
        {"BuildCompany", Build(u"BuildCompany", {{u"detailsbitwise", I(-1)},
                                                 {u"mandatorybitwise", I(-1)},
                                                 {u"IsUpdate", Variant(false)},
                                                 {u"readOnly", S("")},
                                                 {u"sfOrgTypeList", S(N(ltd).c_str())},
                                                 {u"sfOrgTypeRef", L(ltd)},
                                                 {u"sfTelephoneTypeList", numbers},
                                                 {u"sfTelephoneType", L(home)}})},
        {"BuildGrabDetails", Build(u"BuildGrabDetails", {{u"detailsbitwise", I(-1)},
                                                         {u"emptybitwise", I(0)},
                                                         {u"sfEmailTypeList", emails},
                                                         {u"sfTelephoneTypeList", numbers}})},
        {"BuildTelephone", Build(u"BuildTelephone", {{u"TelephoneRef", L(0)},
                                                     {u"IsNew", Variant(true)},
                                                     {u"AddType", L(home)},
                                                     {u"IsMain", S("N")},
                                                     {u"sfEmailTypeList", numbers},
                                                     {u"HTMLNameDifferentiator", S("2")}})},
        {"BuildTelephone main", Build(u"BuildTelephone", {{u"TelephoneRef", L(0)},
                                                          {u"IsNew", Variant(true)},
                                                          {u"AddType", L(home)},
                                                          {u"IsMain", S("Y")},
                                                          {u"sfEmailTypeList", numbers}})},
        {"BuildEmail", Build(u"BuildEmail", {{u"sfEmail", S("a@example.com")},
                                             {u"Main", Variant(true)},
                                             {u"sfEmailType", L(personal)},
                                             {u"sfEmailTypeList", emails}})},
        {"BuildEmail locked", Build(u"BuildEmail", {{u"sfEmail", S("a@example.com")}, {u"readOnly", Variant(true)}})},
    };
    for (const auto& [name, html] : forms) {
      SCOPED_TRACE(name + " in number mode " + mode);
      // An empty text would have no problems and pass the next check, so the form must first be
      // seen to contain a field.
      EXPECT_NE(html.find("<input"), std::string::npos);
      // Compared with an empty list and not tested for emptiness, so that a failure prints the
      // problems found.
      EXPECT_EQ(Problems(html), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace tarnbeck::testing
