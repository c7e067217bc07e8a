#include "docengine/document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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
    WriteTemplate(template_path_, DocumentXml(body), kind, with_settings);
    return Document::FromTemplate(template_path_);
  }
  // Saves `document` and reads it back with python-docx.
  std::string SaveAndRead(Document& document) {
    document.SaveAs(saved_path_);
    return ReadWithPythonDocx(saved_path_);
  }

  TempDir dir_;
  std::string template_path_ = dir_.File("letter.dotx");
  std::string saved_path_ = dir_.File("out.docx");
};

TEST_F(DocumentTest, BookmarksAreFoundWithoutRegardToCaseAndFilledAsText) {
  auto document = Open(Paragraph("Dear ") + Paragraph("old", "Name", 1) + Paragraph("", "Empty", 2));
  EXPECT_TRUE(document->BookmarkExists(u"name"));
  EXPECT_TRUE(document->BookmarkExists(u"EMPTY"));
  EXPECT_FALSE(document->BookmarkExists(u"Other"));
  document->SetBookmarkText(u"NAME", u"A & B <c>\r\nline two\tend");
  document->SetBookmarkText(u"Empty", u"x\x01y");
  EXPECT_EQ(SaveAndRead(*document), "P:Dear \nP:A & B <c>\\nline two\\tend\nP:x\uFFFDy\n");
}

}  // namespace
}  // namespace tarnbeck::docengine
