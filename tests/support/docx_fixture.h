// Documents for the document-engine tests: templates written from a body of WordprocessingML, and
// python-docx (an independent reader) to read saved documents back as text.
#ifndef TARNBECK_TESTS_SUPPORT_DOCX_FIXTURE_H_
#define TARNBECK_TESTS_SUPPORT_DOCX_FIXTURE_H_

#include <string>

namespace tarnbeck::testing {

enum class TemplateKind { kDotx, kDocx };

// The WordprocessingML main part of a document whose body is `body` (paragraphs and tables, the
// section properties added after them).
std::string DocumentXml(const std::string& body);

// Writes a package at `path` holding `document_xml` as its main part, with content types, package
// relationships and a settings part (unless `with_settings` is false).
void WriteTemplate(const std::string& path, const std::string& document_xml, TemplateKind kind = TemplateKind::kDotx,
                   bool with_settings = true);

// A paragraph holding `text` in one run, a bookmark around the run (an empty one when `text` is
// empty) when `bookmark` is not empty.
std::string Paragraph(const std::string& text, const std::string& bookmark = {}, int id = 0);

// The document at `path` as python-docx reads it, one line per body block: "P:" and the paragraph's
// text (line breaks as "\n", tabs as "\t"), or "T:" and one line per row "| cell | cell |"; bold runs
// are marked with asterisks. A protection setting adds a last line "protection: EDIT". An error
// of the reader is returned as "ERROR: ...".
std::string ReadWithPythonDocx(const std::string& path);

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_SUPPORT_DOCX_FIXTURE_H_
