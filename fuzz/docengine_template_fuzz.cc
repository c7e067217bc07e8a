// Fuzz entry point for templates: the first byte chooses whether the rest is a whole package (a zip
// file's bytes) or the main document part of an otherwise sound package. Built by scripts/fuzz.
// Checks: no crash; a refused template raises an Error; an accepted one takes text in its bookmark
// "b" (when it can), becomes a table there, saves, and the saved document opens again with the
// bookmark still in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "docengine/document.h"
#include "docengine/package.h"
#include "docengine/selection.h"
#include "support/scratch_dir.h"
#include "tarnbeck/error.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Package(const std::string& document_xml) {
  tarnbeck::docengine::Package package;
  package.Put("[Content_Types].xml",
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/></Types>");
  package.Put("_rels/.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  package.Put("word/document.xml", document_xml);
  return package.Archive();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& dir = tarnbeck::fuzzing::ScratchDir("docx-fuzz");
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string template_path = dir + "/in.dotx";
  const std::string saved_path = dir + "/out.docx";
  std::ofstream(template_path, std::ios::binary | std::ios::trunc) << ((data[0] & 1) ? input : Package(input));

  std::unique_ptr<tarnbeck::docengine::Document> document;
  try {
    document = tarnbeck::docengine::Document::FromTemplate(template_path);
  } catch (const tarnbeck::Error&) {
    return 0;  // refused, with a reason
  }
  const bool has_bookmark = document->BookmarkExists(u"b");
  bool filled = false;
  if (has_bookmark) {
    try {
      document->SetBookmarkText(u"b", u"x|y\r\n<&>\x01");
      document->SelectBookmark(u"b");
      auto& selection = document->selection();
      selection.EndOf(tarnbeck::docengine::kUnitLine);
      selection.InsertAfter(u"a|b\r\nc|d");
      selection.ConvertToTable(u'|').AutoFormat(data[0] >> 1);
      filled = true;
    } catch (const tarnbeck::Error&) {
      // a bookmark that cannot take text, or a selection that cannot become a table
    }
  }
  try {
    document->Protect(data[0] & 3);
    document->SaveAs(saved_path);
  } catch (const tarnbeck::Error&) {
    return 0;
  }
  auto again = tarnbeck::docengine::Document::FromTemplate(saved_path);  // must open: raises nothing
  Check(!filled || again->BookmarkExists(u"b"));
  return 0;
}
