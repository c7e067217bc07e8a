/*
 * Builds small Word packages as zip archives of XML parts, and reads documents back as text
 * through a Python script. A test joins paragraphs into a body, wraps it as a main part and passes
 * that to the writer, which adds the content types and relationships to match. Text goes into the
 * XML as it is given, so callers must pass strings that are already escaped.
 */
#include "support/docx_fixture.h"

#include <zip.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tarnbeck::testing {
namespace {

// This ends in the middle of an attribute: WriteTemplate adds the rest of the type, which depends
// on the kind of file, and then the closing tag.
constexpr char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.)";
// Kept apart so that a package written without settings does not declare a part it lacks.
constexpr char kSettingsOverride[] =
    R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)";

constexpr char kPackageRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// The target is relative to the folder of word/document.xml, so it means word/settings.xml. rId1
// can be used again because ids need to be unique only within one relationships part.
constexpr char kDocumentRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)"
    R"(</Relationships>)";

constexpr char kSettings[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:zoom w:percent="100"/><w:defaultTabStop w:val="720"/></w:settings>)";

void Add(zip_t* archive, const char* name, const std::string& bytes) {
  // libzip copies nothing until zip_close: the buffer is freed by it.
  char* copy = static_cast<char*>(malloc(bytes.size() + 1));
  std::copy(bytes.begin(), bytes.end(), copy);
  // The last argument gives the buffer to libzip, which releases it with free(), so it has to come
  // from malloc. The length leaves out the spare byte, which only keeps an empty part from asking
  // for zero bytes.
  zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
  if (source == nullptr || zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) {
    throw std::runtime_error(std::string("cannot add ") + name);
  }
}

}  // namespace

std::string DocumentXml(const std::string& body) {
  // The section properties must be the last child of the body, so they follow the caller's
  // content. Sizes are in twentieths of a point: a margin of 1440 is one inch.
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>)" +
         body +
         R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"
         R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/>)"
         R"(</w:sectPr></w:body></w:document>)";
}

void WriteTemplate(const std::string& path, const std::string& document_xml, TemplateKind kind, bool with_settings) {
  int error = 0;
  // ZIP_TRUNCATE discards the entries of a file already at this path, so no old part is left in
  // the new package.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create " + path);
  std::string types = kContentTypes;
  // Only kind decides this, not the extension of path. For kDotx the type ends in
  // wordprocessingml.template.main+xml.
  types += kind == TemplateKind::kDotx ? "template.main+xml\"/>" : "document.main+xml\"/>";
  if (with_settings) types += kSettingsOverride;
  types += "</Types>";
  Add(archive, "[Content_Types].xml", types);
  Add(archive, "_rels/.rels", kPackageRels);
  Add(archive, "word/document.xml", document_xml);
  if (with_settings) {
    Add(archive, "word/_rels/document.xml.rels", kDocumentRels);
    Add(archive, "word/settings.xml", kSettings);
  }
  // The archive is written at this point, so an unwritable target may show only now.
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path);
}

std::string Paragraph(const std::string& text, const std::string& bookmark, int id) {
  // Without xml:space="preserve" a reader may drop spaces at the ends of the text.
  const std::string run = text.empty() ? std::string() : "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
  if (bookmark.empty()) return "<w:p>" + run + "</w:p>";
  const std::string ident = std::to_string(id);
  // The start and end marks are paired by id, so several bookmarks in one document need different
  // ids.
  return "<w:p><w:bookmarkStart w:id=\"" + ident + "\" w:name=\"" + bookmark + "\"/>" + run + "<w:bookmarkEnd w:id=\"" +
         ident + "\"/></w:p>";
}

std::string ReadWithPythonDocx(const std::string& path) {
  // Standard error is joined to the output, so what Python or the shell complains of comes back in
  // the returned text.
  const std::string command = "/usr/bin/python3 " TARNBECK_SOURCE_DIR "/tests/support/read_docx.py '" + path + "' 2>&1";
  // The deleter closes the pipe even if appending throws. It also drops the exit status, so a
  // failed script is known only by its text.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run python-docx");
  std::string out;
  std::array<char, 4096> buffer;
  size_t read;
  while ((read = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), read);
  return out;
}

}  // namespace tarnbeck::testing
