/*
 * Reads and edits paragraphs, runs and property elements of the tree directly, by their prefixed
 * names. Text on its way into a run is first split at tabs and line ends and then made fit for XML
 * piece by piece. New paragraphs and runs take copies of another's properties, so later edits to
 * either do not touch the other. OrderedChild and the three order lists at the end keep property
 * elements in schema sequence.
 */
#include "docengine/wordml.h"

#include <cstring>

#include "tarnbeck/text.h"

namespace tarnbeck::docengine::wordml {
namespace {

// Surrogates pass here one by one; pairing is left to the conversion in XmlText.
bool XmlAllows(char16_t c) { return c >= 0x20 ? (c != 0xFFFE && c != 0xFFFF) : (c == 0x09 || c == 0x0A || c == 0x0D); }

void AppendPiece(pugi::xml_node run, std::u16string_view piece) {
  if (piece.empty()) return;
  pugi::xml_node t = run.append_child("w:t");
  // Without this attribute readers may drop spaces at the ends of the piece.
  t.append_attribute("xml:space") = "preserve";
  t.text().set(XmlText(piece).c_str());
}

}  // namespace

bool IsNamed(pugi::xml_node node, const char* name) {
  // A null node is not an element and so matches no name.
  return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

bool IsBlock(pugi::xml_node node) { return IsNamed(node, "w:p") || IsNamed(node, "w:tbl"); }

pugi::xml_node NextBlock(pugi::xml_node node) {
  for (pugi::xml_node next = node.next_sibling(); next; next = next.next_sibling()) {
    if (IsBlock(next)) return next;
  }
  return {};
}

pugi::xml_node PreviousBlock(pugi::xml_node node) {
  for (pugi::xml_node previous = node.previous_sibling(); previous; previous = previous.previous_sibling()) {
    if (IsBlock(previous)) return previous;
  }
  return {};
}

std::string XmlText(std::u16string_view text) {
  std::u16string safe(text);
  for (char16_t& c : safe) {
    if (!XmlAllows(c)) c = u'\uFFFD';
  }
  return ToUtf8(safe);  // unpaired surrogates become U+FFFD there
}

void AppendRunText(pugi::xml_node run, std::u16string_view text) {
  size_t start = 0;
  // The text a, CR LF, b, tab, c gives w:t, w:br, w:t, w:tab, w:t: the piece before a separator is
  // written first, and the LF of a pair is skipped so that it makes no second break.
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n' && c != u'\t') continue;
    AppendPiece(run, text.substr(start, i - start));
    if (c == u'\t') {
      run.append_child("w:tab");
    } else {
      run.append_child("w:br");
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    }
    start = i + 1;
  }
  AppendPiece(run, text.substr(start));
}

pugi::xml_node InsertRun(pugi::xml_node paragraph, pugi::xml_node before, pugi::xml_node format_from) {
  pugi::xml_node run = before ? paragraph.insert_child_before("w:r", before) : paragraph.append_child("w:r");
  if (format_from) {
    // The run is still empty, so the copy becomes its first child, as the schema requires; text
    // has to be added afterwards.
    if (pugi::xml_node properties = format_from.child("w:rPr")) run.append_copy(properties);
  }
  return run;
}

namespace {

void CopyParagraphProperties(pugi::xml_node from, pugi::xml_node to) {
  if (!from) return;
  pugi::xml_node properties = from.child("w:pPr");
  if (!properties) return;
  pugi::xml_node copy = to.prepend_copy(properties);
  // A w:sectPr in a paragraph ends a section there, so a copied one would split the document at
  // the new paragraph.
  copy.remove_child("w:sectPr");
}

}  // namespace

pugi::xml_node NewParagraphBefore(pugi::xml_node before, pugi::xml_node format_from) {
  pugi::xml_node paragraph = before.parent().insert_child_before("w:p", before);
  CopyParagraphProperties(format_from, paragraph);
  return paragraph;
}

pugi::xml_node NewParagraphAfter(pugi::xml_node after, pugi::xml_node format_from) {
  pugi::xml_node paragraph = after.parent().insert_child_after("w:p", after);
  CopyParagraphProperties(format_from, paragraph);
  return paragraph;
}

pugi::xml_node FirstContent(pugi::xml_node paragraph) {
  pugi::xml_node first = paragraph.first_child();
  while (first && (first.type() != pugi::node_element || IsNamed(first, "w:pPr"))) first = first.next_sibling();
  return first;
}

size_t TextLength(pugi::xml_node node) {
  size_t length = 0;
  for (pugi::xml_node child : node.children()) {
    if (IsNamed(child, "w:t")) {
      for (const char* p = child.text().get(); *p != '\0'; ++p) {
        // UTF-8 continuation bytes have the top bits 10 and are not counted, so an accented letter
        // stored in two bytes adds 1.
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++length;
      }
    } else if (IsNamed(child, "w:tab")) {
      ++length;
    } else if (child.type() == pugi::node_element) {
      length += TextLength(child);
    }
  }
  return length;
}

pugi::xml_node OrderedChild(pugi::xml_node parent, std::string_view name,
                            std::initializer_list<std::string_view> order) {
  const std::string wanted(name);
  if (pugi::xml_node existing = parent.child(wanted.c_str())) return existing;
  // A name's rank is its index in `order`. Adding w:gridSpan (2) to cell properties that hold
  // w:tcW (1) and w:shd (6) puts it before w:shd. A child not listed ranks past the end, so listed
  // names go ahead of it.
  size_t rank = 0;
  for (std::string_view entry : order) {
    if (entry == name) break;
    ++rank;
  }
  for (pugi::xml_node child : parent.children()) {
    if (child.type() != pugi::node_element) continue;
    size_t child_rank = 0;
    for (std::string_view entry : order) {
      if (entry == child.name()) break;
      ++child_rank;
    }
    if (child_rank > rank) return parent.insert_child_before(wanted.c_str(), child);
  }
  return parent.append_child(wanted.c_str());
}

// Position in these lists is what OrderedChild compares, so a name moved or left out changes where
// new elements land.
const std::initializer_list<std::string_view> kRunPropertyOrder = {
    "w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps", "w:strike", "w:dstrike",
    "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden",
    "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz", "w:szCs", "w:highlight", "w:u", "w:effect",
    "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout",
    "w:specVanish", "w:oMath"};
const std::initializer_list<std::string_view> kCellPropertyOrder = {
    "w:cnfStyle", "w:tcW", "w:gridSpan", "w:hMerge", "w:vMerge", "w:tcBorders", "w:shd", "w:noWrap",
    "w:tcMar", "w:textDirection", "w:tcFitText", "w:vAlign", "w:hideMark"};
const std::initializer_list<std::string_view> kTablePropertyOrder = {
    "w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:bidiVisual", "w:tblStyleRowBandSize", "w:tblStyleColBandSize",
    "w:tblW", "w:jc", "w:tblCellSpacing", "w:tblInd", "w:tblBorders", "w:shd", "w:tblLayout", "w:tblCellMar",
    "w:tblLook"};

}  // namespace tarnbeck::docengine::wordml
