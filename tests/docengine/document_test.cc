/*
 * Builds small Word templates in a temporary folder, opens them with Document::FromTemplate, and
 * checks which are refused, what bookmarks and protection do, and what a save leaves on disk.
 * Usable templates mostly come from WriteTemplate, while WriteZip sets each part by hand where a
 * package has to be malformed or unusual. Results are read back with python-docx, so the saved
 * file is judged by another implementation of the format. Refusals are checked by error number and
 * by a piece of the description, because many of them share one number.
 */
#include "docengine/document.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <zip.h>

#include "support/docx_fixture.h"
#include "support/error_of.h"
#include "support/temp_dir.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::docengine {
namespace {

using testing::DocumentXml;
using testing::Paragraph;
using testing::ReadWithPythonDocx;
using testing::TempDir;
using testing::TemplateKind;
using testing::WriteTemplate;

class DocumentTest : public ::testing::Test {
 protected:
  std::unique_ptr<Document> Open(const std::string& body, TemplateKind kind = TemplateKind::kDotx,
                                 bool with_settings = true) {
    // Each call writes over the same template file, so a test that opens several documents
    // replaces the template every time.
    WriteTemplate(template_path_, DocumentXml(body), kind, with_settings);
    return Document::FromTemplate(template_path_);
  }
  // Saves `document` and reads it back with python-docx.
  std::string SaveAndRead(Document& document) {
    document.SaveAs(saved_path_);
    // The text read back has a line "P:" for each paragraph, "T:" before the rows of a table, and
    // a line "protection:" only when the document is protected. A break or tab inside a paragraph
    // shows as a backslash and a letter, which keeps it apart from the end of a paragraph.
    return ReadWithPythonDocx(saved_path_);
  }

  // Must stay declared before the two paths: members are initialised in the order of declaration,
  // and both paths ask this one for their folder.
  TempDir dir_;
  std::string template_path_ = dir_.File("letter.dotx");
  std::string saved_path_ = dir_.File("out.docx");
};

TEST_F(DocumentTest, BookmarksAreFoundWithoutRegardToCaseAndFilledAsText) {
  auto document = Open(Paragraph("Dear ") + Paragraph("old", "Name", 1) + Paragraph("", "Empty", 2));
  EXPECT_TRUE(document->BookmarkExists(u"name"));
  EXPECT_TRUE(document->BookmarkExists(u"EMPTY"));
  EXPECT_FALSE(document->BookmarkExists(u"Other"));
  // The markup characters must come back as text, the pair \r\n must become one line break rather
  // than two, and the tab must stay a tab.
  document->SetBookmarkText(u"NAME", u"A & B <c>\r\nline two\tend");
  document->SetBookmarkText(u"Empty", u"x\x01y");
  // The control character U+0001 is not allowed in XML 1.0, not even escaped, so U+FFFD stands in
  // its place. Written as it is, it would make the whole part unreadable.
  EXPECT_EQ(SaveAndRead(*document), "P:Dear \nP:A & B <c>\\nline two\\tend\nP:x\uFFFDy\n");
}

// A template made of `parts` (name, bytes) as a zip archive.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  int error = 0;
  // ZIP_TRUNCATE drops what an existing archive held, so the path of an earlier template can be
  // used again without its old parts staying in.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : parts) {
    // The last argument, 0, leaves the bytes with the caller. libzip reads them only when the
    // archive is closed, so `parts` has to live until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  // The file is written here and not before, so a test may open the template only after this call
  // has succeeded.
  ASSERT_EQ(zip_close(archive), 0);
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk when a
// caller goes on to resize the file.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The smallest package relationships that lead to a main part: they name word/document.xml whether
// or not the archive holds it, which the case of the missing part uses.
constexpr char kRels[] =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";
// `main_type` is the content type of the main part without its "application/vnd." beginning. The
// Override for that one part takes precedence over the Default for the extension xml.
std::string Types(const std::string& main_type) {
  return R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/word/document.xml" ContentType="application/vnd.)" + main_type + R"("/></Types>)";
}
const std::string kDocumentType = "openxmlformats-officedocument.wordprocessingml.document.main+xml";

// Most cases share kInvalidArgument, so the piece of text is what proves that the intended check
// refused the template and not another one.
TEST_F(DocumentTest, TemplatesThatAreNoDocumentAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> write;
    int32_t number;
    const char* says;
  };
  const Case cases[] = {
      {"missing", [](const std::string&) {}, err::kFileNotFound, "does not exist"},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, err::kPathFileAccess, "is a folder"},
      {"text file", [](const std::string& p) { WriteFile(p, "Dear member,\n"); }, err::kInvalidArgument,
       "it is no zip archive"},
      {"cut zip", [](const std::string& p) {
         WriteTemplate(p, DocumentXml(Paragraph("x")));
         std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
       }, err::kInvalidArgument, "it is no zip archive"},  // its directory at the end is gone
      {"zip of other files", [](const std::string& p) { WriteZip(p, {{"notes.txt", "hello"}}); }, err::kInvalidArgument,
       "it has no package relationships"},
      {"no main part named", [](const std::string& p) {
         // The relationships part is there but empty, which sets this case apart from the one
         // before it, where the part itself is missing.
         WriteZip(p, {{"[Content_Types].xml", Types(kDocumentType)},
                      {"_rels/.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)"}});
       }, err::kInvalidArgument, "it names no main document part"},
      {"no word/document.xml", [](const std::string& p) {
         WriteZip(p, {{"[Content_Types].xml", Types(kDocumentType)}, {"_rels/.rels", kRels}});
       }, err::kInvalidArgument, "its main document part word/document.xml is missing"},
      {"macro-enabled", [](const std::string& p) {
         WriteZip(p, {{"[Content_Types].xml", Types("ms-word.document.macroEnabled.main+xml")},
                      {"_rels/.rels", kRels}, {"word/document.xml", DocumentXml("")}});
       }, err::kInvalidArgument, "not a document or template without macros"},
      {"broken XML", [](const std::string& p) {
         WriteZip(p, {{"[Content_Types].xml", Types(kDocumentType)}, {"_rels/.rels", kRels},
                      {"word/document.xml", "<w:document><w:body>"}});
       }, err::kInvalidArgument, "its part word/document.xml is not well-formed XML"},
      {"spreadsheet XML", [](const std::string& p) {
         // Well-formed XML under the content type of a Word document: the declared type alone must
         // not be enough.
         WriteZip(p, {{"[Content_Types].xml", Types(kDocumentType)}, {"_rels/.rels", kRels},
                      {"word/document.xml", "<worksheet><sheetData/></worksheet>"}});
       }, err::kInvalidArgument, "holds no WordprocessingML body"},
      {"duplicate bookmarks", [](const std::string& p) {
         // Bookmarks are looked up without regard to letter case, so "Name" and "name" would both
         // answer to one name.
         WriteTemplate(p, DocumentXml(Paragraph("a", "Name", 1) + Paragraph("b", "name", 2)));
       }, err::kInvalidArgument, "two bookmarks are named 'name'"},
      {"a part named with ../", [](const std::string& p) {
         // The rest of the package is valid and nothing refers to the extra part, yet its name
         // alone refuses the template: "word/.." is already the root, and the second ".." climbs
         // above it.
         WriteZip(p, {{"[Content_Types].xml", Types(kDocumentType)}, {"_rels/.rels", kRels},
                      {"word/document.xml", DocumentXml("")}, {"word/../../evil.xml", "<x/>"}});
       }, err::kInvalidArgument, "the part word/../../evil.xml is named outside the package"},
      {"a part named from the root", [](const std::string& p) {
         WriteZip(p, {{"[Content_Types].xml", Types(kDocumentType)}, {"_rels/.rels", kRels},
                      {"word/document.xml", DocumentXml("")}, {"/etc/evil.xml", "<x/>"}});
       }, err::kInvalidArgument, "the part /etc/evil.xml is named outside the package"},
      {"3 parts of 50 MB inflated", [](const std::string& p) {
         // Each part is below 128 MB, but together they make 150 MB. Blanks compress so well that
         // the archive stays far below the 16 MB limit on the file. It has no word/document.xml
         // either, so the sizes must be added up before the main part is looked for.
         const std::string big(size_t{50} << 20, ' ');
         WriteZip(p, {{"[Content_Types].xml", Types(kDocumentType)}, {"_rels/.rels", kRels},
                      {"word/a.xml", big}, {"word/b.xml", big}, {"word/c.xml", big}});
       }, err::kInvalidArgument, "its parts are larger than 128 MB together"},
      {"50 MB", [](const std::string& p) {
         // Two bytes stretched to 50 MB are no zip archive, but the size is the reason expected,
         // so the file's length has to be checked before the archive is opened.
         WriteFile(p, "PK");
         std::filesystem::resize_file(p, size_t{50} << 20);
       }, err::kInvalidArgument, "is larger than 16 MB"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets a path of its own, as one of them leaves a folder there and the first needs
    // a path where nothing exists.
    const std::string path = dir_.File("case" + std::to_string(++index) + ".dotx");
    c.write(path);
    const auto error = testing::ErrorOf([&] { Document::FromTemplate(path); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), c.number);
    EXPECT_NE(ToUtf8(error->description()).find(c.says), std::string::npos) << ToUtf8(error->description());
    EXPECT_NE(ToUtf8(error->description()).find(path), std::string::npos) << ToUtf8(error->description());
  }
}

TEST_F(DocumentTest, BookmarksThatCannotTakeTextAreRefusedAndTheDocumentStaysWhole) {
  const std::string across_paragraphs =
      R"(<w:p><w:bookmarkStart w:id="1" w:name="Across"/><w:r><w:t>one</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:t>two</w:t></w:r><w:bookmarkEnd w:id="1"/></w:p>)";
  const std::string across_cells =
      R"(<w:tbl><w:tr><w:tc><w:p><w:bookmarkStart w:id="2" w:name="Cells"/><w:r><w:t>a</w:t></w:r></w:p></w:tc>)"
      R"(<w:tc><w:p><w:r><w:t>b</w:t></w:r><w:bookmarkEnd w:id="2"/></w:p></w:tc></w:tr></w:tbl>)";
  // The outer bookmark is refused because replacing its content would remove the inner one. The
  // inner one holds only a run and can be filled.
  const std::string nested =
      R"(<w:p><w:bookmarkStart w:id="3" w:name="Outer"/><w:r><w:t>x</w:t></w:r><w:bookmarkStart w:id="4" w:name="Inner"/>)"
      R"(<w:r><w:t>y</w:t></w:r><w:bookmarkEnd w:id="4"/><w:bookmarkEnd w:id="3"/></w:p>)";
  const std::string unended = R"(<w:p><w:bookmarkStart w:id="5" w:name="Open"/><w:r><w:t>z</w:t></w:r></w:p>)";
  auto document = Open(across_paragraphs + across_cells + nested + unended);
  const struct {
    const char16_t* name;
    // A name that is not in the document gets 5941, a bookmark that is there but cannot be used
    // gets kInvalidArgument.
    int32_t number;
    const char* says;
  } cases[] = {
      {u"Across", err::kInvalidArgument, "the bookmark 'Across' spans paragraphs or table cells"},
      {u"Cells", err::kInvalidArgument, "the bookmark 'Cells' spans paragraphs or table cells"},
      {u"Outer", err::kInvalidArgument, "the bookmark 'Outer' holds another bookmark"},
      {u"Open", err::kInvalidArgument, "the bookmark 'Open' has no end"},
      {u"Missing", 5941, "there is no bookmark 'Missing'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    // Filling and selecting must refuse the same bookmarks with the same number and reason.
    for (const auto& call : std::vector<std::function<void()>>{[&] { document->SetBookmarkText(c.name, u"new"); },
                                                               [&] { document->SelectBookmark(c.name); }}) {
      const auto error = testing::ErrorOf(call);
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->number(), c.number);
      EXPECT_NE(ToUtf8(error->description()).find(c.says), std::string::npos) << ToUtf8(error->description());
    }
  }
  // The inner one of a nested pair takes text.
  document->SetBookmarkText(u"Inner", u"Y");
  // After ten refused calls the original texts are all still there, and the only change is the
  // inner bookmark's "y", now "Y".
  EXPECT_EQ(SaveAndRead(*document),
            "P:one\nP:two\nT:\n| a | b |\nP:xY\nP:z\n");
}

TEST_F(DocumentTest, TemplateBecomesADocumentAndProtectionIsWrittenToTheSettings) {
  // Both kinds of template are tried with and without a settings part. Without one, the save has
  // to add the part for the protection to be found on reading.
  const struct {
    TemplateKind kind;
    bool with_settings;
    int32_t type;
    const char* edit;
  } cases[] = {
      {TemplateKind::kDotx, true, kAllowOnlyRevisions, "trackedChanges"},
      {TemplateKind::kDocx, true, kAllowOnlyComments, "comments"},
      {TemplateKind::kDotx, false, kAllowOnlyFormFields, "forms"},
      {TemplateKind::kDocx, false, kAllowOnlyReading, "readOnly"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    auto document = Open(Paragraph("text"), c.kind, c.with_settings);
    document->Protect(c.type);
    EXPECT_EQ(SaveAndRead(*document), std::string("P:text\nprotection: ") + c.edit + "\n");
  }
  // A template whose main part takes its type from the Default of its extension.
  WriteZip(template_path_,
           {{"[Content_Types].xml",
             R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
             R"(<Default Extension="XML" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"/>)"
             R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/></Types>)"},
            {"_rels/.rels", kRels},
            {"word/document.xml", DocumentXml(Paragraph("by default"))}});
  // This package has no Override, and its Default is spelled "XML" while the part ends in ".xml",
  // so extensions have to match without regard to case. The type found that way is the template's
  // and must still become the document's.
  EXPECT_EQ(SaveAndRead(*Document::FromTemplate(template_path_)), "P:by default\n");

  auto document = Open(Paragraph("text"));
  // Values outside the known protection types raise an error, and the save below shows that the
  // refused calls left no protection behind.
  EXPECT_EQ(testing::ErrorNumberOf([&] { document->Protect(4); }), err::kInvalidArgument);
  EXPECT_EQ(testing::ErrorNumberOf([&] { document->Protect(-1); }), err::kInvalidArgument);
  EXPECT_EQ(SaveAndRead(*document), "P:text\n");  // unprotected, and a document (not a template)
}

TEST_F(DocumentTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  auto document = Open(Paragraph("new"));
  WriteFile(saved_path_, "old");
  const std::string locked = dir_.File("locked");
  std::filesystem::create_directory(locked);
  // Without write permission the folder can be entered and listed, but no file can be created in
  // it.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Three ways to fail: the folder does not exist, the target is itself a folder, and the folder
  // takes no new file.
  for (const std::string& target : {dir_.File("no/such/folder/out.docx"), dir_.path(), locked + "/out.docx"}) {
    SCOPED_TRACE(target);
    if (target == locked + "/out.docx" && ::geteuid() == 0) continue;  // root writes anywhere
    const auto error = testing::ErrorOf([&] { document->SaveAs(target); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), err::kPathFileAccess);
    EXPECT_NE(ToUtf8(error->description()).find("the document cannot be saved as '" + target + "'"), std::string::npos)
        << ToUtf8(error->description());
  }
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before the comparison. A
  // temporary file left in this folder would show up as a fourth name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"letter.dotx", "locked", "out.docx"}));
  std::ifstream in(saved_path_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  // Saved over the old file, completely.
  document->SaveAs(saved_path_);
  // The same document object is used again after the failed saves, so a failure must not spoil it
  // for a later attempt.
  EXPECT_EQ(ReadWithPythonDocx(saved_path_), "P:new\n");
}

}  // namespace
}  // namespace tarnbeck::docengine
