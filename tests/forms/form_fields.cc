// The HTML5 parser's reading of a form (gumbo).
#include <gumbo.h>

#include <functional>
#include <string>
#include <vector>

#include "forms_fixture.h"

namespace tarnbeck::testing {
namespace {

// A missing attribute and an empty one both come back as an empty string, so a caller that must
// tell them apart has to ask gumbo itself.
std::string Attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute == nullptr ? std::string() : std::string(attribute->value);
}

// Every element under the form element, in document order.
void Visit(const GumboNode* node, const std::function<void(const GumboElement&)>& visit) {
  if (node->type != GUMBO_NODE_ELEMENT) return;
  visit(node->v.element);
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) Visit(static_cast<const GumboNode*>(children.data[i]), visit);
}

template <typename F>
void InForm(const std::string& html, F&& visit) {
  // The parser drops row and cell tags that stand outside a table, so the fragment needs this
  // wrapper. A select placed directly in the table is moved ahead of it but stays within the form,
  // which is why the walk starts at the form.
  const std::string page = "<!DOCTYPE html><html><body><form><table>" + html + "</table></form></body></html>";
  GumboOutput* output = gumbo_parse(page.c_str());
  const GumboNode* form = nullptr;
  std::function<void(const GumboNode*)> find = [&](const GumboNode* node) {
    // Once a form is found, the remaining siblings return here, so the first in document order
    // wins.
    if (node->type != GUMBO_NODE_ELEMENT || form != nullptr) return;
    if (node->v.element.tag == GUMBO_TAG_FORM) {
      form = node;
      return;
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) find(static_cast<const GumboNode*>(children.data[i]));
  };
  find(output->root);
  // The visitor must copy what it keeps, since the nodes and their strings die with the output
  // below.
  if (form != nullptr) Visit(form, visit);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

}  // namespace

std::vector<std::string> FormFields(const std::string& html) {
  std::vector<std::string> fields;
  InForm(html, [&](const GumboElement& element) {
    if (element.tag == GUMBO_TAG_INPUT) {
      std::string type = Attribute(element, "type");
      // An input without a type is a text field in HTML, so name="Email" alone gives "text Email".
      fields.push_back((type.empty() ? "text" : type) + " " + Attribute(element, "name"));
    } else if (element.tag == GUMBO_TAG_SELECT) {
      fields.push_back("select " + Attribute(element, "name"));
    } else if (element.tag == GUMBO_TAG_TEXTAREA) {
      fields.push_back("textarea " + Attribute(element, "name"));
    }
  });
  return fields;
}

std::vector<std::string> SelectOptions(const std::string& html, const std::string& name) {
  std::vector<std::string> options;
  InForm(html, [&](const GumboElement& element) {
    if (element.tag != GUMBO_TAG_SELECT || Attribute(element, "name") != name) return;
    for (unsigned i = 0; i < element.children.length; ++i) {
      const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
      // Whitespace between options arrives as separate non-element nodes and is skipped.
      if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != GUMBO_TAG_OPTION) continue;
      // The mere presence of the attribute selects, whatever its value: option 7 becomes "7
      // selected".
      const bool selected = gumbo_get_attribute(&child->v.element.attributes, "selected") != nullptr;
      options.push_back(Attribute(child->v.element, "value") + (selected ? " selected" : ""));
    }
  });
  return options;
}

}  // namespace tarnbeck::testing
