// Small helpers over the WordprocessingML tree (pugixml nodes with the usual "w:" prefix): blocks of
// the body, runs of text, paragraph properties. Internal to the document engine.
#ifndef TARNBECK_DOCENGINE_WORDML_H_
#define TARNBECK_DOCENGINE_WORDML_H_

#include <pugixml.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnbeck::docengine::wordml {

inline constexpr char kMainNamespace[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Whether `node` is an element named `name` ("w:p").
bool IsNamed(pugi::xml_node node, const char* name);
// Whether `node` is a paragraph or a table: the blocks of a body or a cell.
bool IsBlock(pugi::xml_node node);
// The next and previous block beside `node` (skipping body-level bookmarks and the like), or null.
pugi::xml_node NextBlock(pugi::xml_node node);
pugi::xml_node PreviousBlock(pugi::xml_node node);

// `text` as UTF-8 that XML may hold: characters XML forbids (control characters other than tab and
// line ends, U+FFFE, U+FFFF, unpaired surrogates) become U+FFFD.
std::string XmlText(std::u16string_view text);

// Appends `text` to the run `run`: w:t pieces (spaces kept), a tab as w:tab, and each line end
// (CR LF, CR or LF) as w:br.
void AppendRunText(pugi::xml_node run, std::u16string_view text);

// A new run inserted before `before` in `paragraph` (appended when `before` is null), with a copy of
// the run properties of `format_from` (a run, or null for none).
pugi::xml_node InsertRun(pugi::xml_node paragraph, pugi::xml_node before, pugi::xml_node format_from);

// A new empty paragraph inserted before `before` (or after `after`) whose properties copy those of
// `format_from` (a paragraph or null) without a section break.
pugi::xml_node NewParagraphBefore(pugi::xml_node before, pugi::xml_node format_from);
pugi::xml_node NewParagraphAfter(pugi::xml_node after, pugi::xml_node format_from);

// The first child of `paragraph` after its properties (null when it has no content).
pugi::xml_node FirstContent(pugi::xml_node paragraph);

// The number of characters of visible text under `node` (w:t text in code points, tabs as one).
size_t TextLength(pugi::xml_node node);

// The child `name` of `parent`; when missing it is made and put where the schema's sequence `order`
// (the names of the children in their required order) wants it.
pugi::xml_node OrderedChild(pugi::xml_node parent, std::string_view name, std::initializer_list<std::string_view> order);

// The required order of the children of run, cell and table properties.
extern const std::initializer_list<std::string_view> kRunPropertyOrder;
extern const std::initializer_list<std::string_view> kCellPropertyOrder;
extern const std::initializer_list<std::string_view> kTablePropertyOrder;

}  // namespace tarnbeck::docengine::wordml

#endif  // TARNBECK_DOCENGINE_WORDML_H_
