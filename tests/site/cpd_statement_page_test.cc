// The CPD statement download: a .docx attachment of the member's programme, and no file left behind;
// where `tarnbeck serve` looks for the template, and its refusal of a named one it cannot read. (The
// installed tree's own template is tested by tests/bindings/install/serve_installed_test.sh.)
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "site/cpd_template.h"
#include "site/site_fixture.h"

namespace tarnbeck::site {
namespace {

// LeftFiles counts the statement files in the temporary directory. That directory is shared with
// other programs and earlier runs, so a test compares the counts before and after a download
// instead of expecting none.
class CpdStatementPageTest : public SiteTest {
 protected:
  static int LeftFiles() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
      // rfind with position 0 can match only at the start of the name, so this is a prefix test; a
      // name with the prefix further on is not counted.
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
  const int before = LeftFiles();
  auto statement = Get("/cpd/statement?programme=1");
  ASSERT_TRUE(statement);
  // A failure prints the page and the site's log, since the page alone need not give the cause.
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
  // The template is an option of the site's start, so the running site is stopped and started
  // again with a path at which no file was made.
  StopSite();
  SiteOptions options;
  options.cpd_template = db_.dir().File("absent.dotx");
  StartSite(options);
  auto failed = Get("/cpd/statement?programme=1");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  // The visitor's page must not give away the file name; the log line checked next has it for the
  // operator.
  EXPECT_EQ(failed->body.find("absent.dotx"), std::string::npos);
  EXPECT_NE(log_.str().find("absent.dotx is missing"), std::string::npos);
}

TEST(CpdTemplatePlacesTest, InstalledTreeFirstThenTheSourceTreeOfABuild) {
  struct Case {
    const char* program;
    std::vector<std::filesystem::path> places;
  };
  const Case cases[] = {
      {"/opt/tarnbeck/bin/tarnbeck",
       {"/opt/tarnbeck/share/tarnbeck/cpd_template.dotx", "/opt/tarnbeck/examples/cpd_template.dotx"}},
      {"/home/kit/src/tarnbeck/build/tarnbeck",
       {"/home/kit/src/tarnbeck/share/tarnbeck/cpd_template.dotx",
        "/home/kit/src/tarnbeck/examples/cpd_template.dotx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // Both places are reckoned from the directory above the program's own: for
    // /opt/tarnbeck/bin/tarnbeck that is /opt/tarnbeck. A build directory follows the same rule,
    // which leads to the source tree.
    EXPECT_EQ(DefaultCpdTemplatePlaces(c.program), c.places);
  }
}

// The built `tarnbeck serve`'s exit status and what it printed (124 when it was still serving after
// 60 seconds).
std::pair<int, std::string> Serve(const std::string& arguments) {
  // The arguments pass through a shell, so callers must quote paths. Port 0 lets the system pick a
  // free one, and 2>&1 brings error messages into the same text.
  FILE* pipe =
      ::popen(("timeout 60 " TARNBECK_BINARY_DIR "/tarnbeck serve --port 0 " + arguments + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[4096];
  // The output is read to its end before pclose waits; otherwise a program with more to say than
  // the pipe holds would block for good.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  const int status = ::pclose(pipe);
  // A shell ended by a signal has no exit status, and -1 cannot be mistaken for one.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(CpdTemplateOptionTest, ANamedTemplateThatCannotBeReadIsRefusedAtStart) {
  testing::TestDatabase db(testing::WithDemo::kYes);
  // A directory of this name exists and can even be opened for reading on Linux, so only an
  // attempt to read it brings out errno 21.
  std::filesystem::create_directory(db.dir().File("folder.dotx"));
  const std::pair<std::string, std::string> cases[] = {
      {db.dir().File("absent.dotx"), "No such file or directory (errno 2)"},
      {db.dir().File("folder.dotx"), "Is a directory (errno 21)"},
      {db.dir().File("absent/cpd.dotx"), "No such file or directory (errno 2)"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    auto [status, out] = Serve("--db '" + db.path() + "' --cpd-template '" + path + "'");
    EXPECT_EQ(status, 2);
    // The whole output is compared, so the refusal must be the only thing printed, with no sign of
    // serving before it.
    EXPECT_EQ(out, "tarnbeck serve: --cpd-template " + path + ": " + reason + "\n");
  }
}

}  // namespace
}  // namespace tarnbeck::site
