// The CPD statement download: a .docx attachment of the member's programme, and no file left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "site/site_fixture.h"

namespace tarnbeck::site {
namespace {

// Fetches the statement over HTTP from the running site and checks the link to it, the response
// headers and both ways it can fail. LeftFiles counts the temporary documents, so that a download
// can be shown to clear up after itself.
class CpdStatementPageTest : public SiteTest {
 protected:
  static int LeftFiles() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
      if (entry.path().filename().string().rfind("tarnbeck-cpd-", 0) == 0) ++count;
    }
    return count;
  }
};

TEST_F(CpdStatementPageTest, MemberPageLinksTheStatementWhichDownloadsAsADocument) {
  auto member = Get("/members/view?id=1");
  ASSERT_TRUE(member);
  EXPECT_EQ(Between(member->body, "<ul id=\"cpd\">\r\n", "</ul>"),
            "<li>Chartered Surveyor CPD Scheme (01/01/2022 to 31/12/2023): <a href=\"/cpd/statement?programme=1\">"
            "download the statement</a></li>\r\n");
  // Compared as a difference, since files of other runs may already lie in the shared temporary
  // directory.
  const int before = LeftFiles();
  auto statement = Get("/cpd/statement?programme=1");
  ASSERT_TRUE(statement);
  ASSERT_EQ(statement->status, 200) << statement->body << log_.str();
  EXPECT_EQ(statement->get_header_value("Content-Type"),
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  EXPECT_EQ(statement->get_header_value("Content-Disposition"), "attachment; filename=\"cpd-statement-1.docx\"");
  EXPECT_EQ(statement->body.substr(0, 2), "PK");  // a zip package; its contents are read in the browser test
  EXPECT_EQ(LeftFiles(), before);
}

TEST_F(CpdStatementPageTest, UnknownProgrammeOrMissingTemplate) {
  auto missing = Get("/cpd/statement?programme=99");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(Between(missing->body, "<p class=\"error\">", "</p>"), "There is no CPD programme 99.");
  // The template is an option given at start, so the site is started again with a path where there
  // is no file.
  StopSite();
  SiteOptions options;
  options.cpd_template = db_.dir().File("absent.dotx");
  StartSite(options);
  auto failed = Get("/cpd/statement?programme=1");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  // The reader gets a 500 that does not name the file; the name goes to the log, where the next
  // line looks for it.
  EXPECT_EQ(failed->body.find("absent.dotx"), std::string::npos);
  EXPECT_NE(log_.str().find("absent.dotx is missing"), std::string::npos);
}

}  // namespace
}  // namespace tarnbeck::site
