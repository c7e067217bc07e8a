// MailMerge's option lists as a browser reads them (the gumbo HTML5 parser): data with markup
// characters stays one option, with the value and text it was given.
#include <gumbo.h>

#include <string>
#include <utility>
#include <vector>

#include "messaging/mail_merge_fixture.h"

namespace tarnbeck::testing {
namespace {

// The defaulted equality lets a test compare whole lists in one expectation, so a missing, extra
// or reordered option fails as surely as a changed text.
struct Option {
  std::string value, text;
  bool operator==(const Option&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Option& option) {
  return out << "{value=\"" << option.value << "\" text=\"" << option.text << "\"}";
}

// Walks the subtree in document order and joins its text, so an element that slipped in unencoded
// would lose its tags here and no longer match the expected text.
void CollectText(const GumboNode* node, std::string& text) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
    text += node->v.text.text;
  } else if (node->type == GUMBO_NODE_ELEMENT) {
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) CollectText(static_cast<const GumboNode*>(children.data[i]), text);
  }
}

// An option ends the descent: what lies below it counts as its text. An option without a value
// attribute is recorded as "(none)", which keeps it distinct from one with an empty value.
void CollectOptions(const GumboNode* node, std::vector<Option>& options) {
  if (node->type != GUMBO_NODE_ELEMENT) return;
  if (node->v.element.tag == GUMBO_TAG_OPTION) {
    const GumboAttribute* value = gumbo_get_attribute(&node->v.element.attributes, "value");
    Option option{value == nullptr ? "(none)" : value->value, ""};
    CollectText(node, option.text);
    options.push_back(std::move(option));
    return;
  }
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    CollectOptions(static_cast<const GumboNode*>(children.data[i]), options);
  }
}

// The options of `html` inside a select element of a page, as the parser builds them.
std::vector<Option> OptionsOf(const std::u16string& html) {
  // The select matters, because the HTML5 rules treat tags inside one specially; a stray closing
  // tag in the data would end the list early.
  const std::string page = "<!DOCTYPE html><html><body><select>" + ToUtf8(html) + "</select><p>after</p></body></html>";
  GumboOutput* output = gumbo_parse(page.c_str());
  std::vector<Option> options;
  CollectOptions(output->root, options);
  // The options hold copies of the text by now, so they outlive the tree freed here.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return options;
}

using MailMergeHtmlTest = MailMergeTest;

TEST_F(MailMergeHtmlTest, FieldsWithMarkupCharactersStayOneOptionEach) {
  const std::pair<std::u16string, std::u16string> fields[] = {
      {u"\"><script>alert(1)</script>", u"</option></select><p>escaped"},
      {u"[A'B]", u"Tom & \"Jerry\" <b>bold</b>"},
      {u"&amp;", u"&lt;already encoded&gt;"},
      {u"[Caf\u00e9]", u"Caf\u00e9 \u20ac"},
  };
  // The description is the first argument and the field the second, while the parsed option has
  // the field as its value and the description as its text.
  for (const auto& [field, description] : fields) mm.addMergeField(Variant(description), Variant(field));
  std::vector<Option> expected;
  for (const auto& [field, description] : fields) expected.push_back({ToUtf8(field), ToUtf8(description)});
  EXPECT_EQ(OptionsOf(mm.ReturnMergeOptionsList()), expected);
}

TEST_F(MailMergeHtmlTest, APageTextKeepsItsMarkupWithinItsOption) {
  frame::CurrentModuleState().TextID = 1;
  mm.GetMergeFields(2, true, u"");
  EXPECT_EQ(OptionsOf(mm.ReturnMergeOptionsList()),
            (std::vector<Option>{{"[KnownAs]", "First name (as known)"},
                                 {"[MemberNo]", "Membership number"},
                                 {"[Salutation]", "Salutation"}}));
}

// The listing sorts on surname, or company name where there is none. '</option>' comes before
// '<b>Marrable' because '/' sorts before 'b', so row 8 precedes row 1 although the references were
// given as "1,8".
TEST_F(MailMergeHtmlTest, RecipientsWithMarkupCharactersStayOneOptionEach) {
  db().Exec(
      "UPDATE organisation SET company_name = '</option><option>Fake' WHERE organisation_ref = 2;"
      "UPDATE individual SET forenames = 'Tom & \"Jerry\"', surname = '<b>Marrable' WHERE individual_ref = 1;");
  EXPECT_EQ(OptionsOf(mm.GetEmailAddresses(u"1,8", u"")),
            (std::vector<Option>{{"(none)", "</option><option>Fake (office@fellgate.example.com)"},
                                 {"(none)", "Tom & \"Jerry\" <b>Marrable (edwin.marrable@example.org)"}}));
}

}  // namespace
}  // namespace tarnbeck::testing
