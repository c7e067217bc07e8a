// The report pages: a page's parameters saved into the report store, the render link whose check
// sums the render page verifies, and a new page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/site_fixture.h"

namespace tarnbeck::site {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class ReportPagesTest : public SiteTest {
 protected:
  // The render link of a page, with its entities decoded.
  std::string RenderLink(const std::string& page_path) {
    auto page = Get(page_path);
    if (!page) return {};
    std::string link = Between(page->body, "<a id=\"render\" href=\"", "\"");
    for (size_t at; (at = link.find("&amp;")) != std::string::npos;) link.replace(at, 5, "&");
    return link;
  }
  std::string StoredValue(const std::string& definition) {
    return db_
        .Scalar(
            "SELECT p.parameter_value FROM report_page_instance_parameter x JOIN report_parameter p ON "
            "p.report_parameter_ref = x.report_parameter_ref WHERE x.report_page_instance_ref = 1 AND "
            "x.report_parameter_definition_ref = " +
            definition)
        .value_or("(none)");
  }
};

TEST_F(ReportPagesTest, SavedParametersGoIntoTheStoreAndTheRenderLinkVerifies) {
  auto saved = Post("/reports/save", {{"report", "1"}, {"page", "1"}, {"p1", "Kirkhallow"}, {"p3", "True"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(saved->get_header_value("Location"), "/reports/page?report=1&page=1&saved=1");
  EXPECT_EQ(StoredValue("1"), "Kirkhallow");
  EXPECT_EQ(StoredValue("3"), "True");
  EXPECT_EQ(StoredValue("2"), "2018-01-01");  // not posted: unchanged

  const std::string link = RenderLink("/reports/page?report=1&page=1");
  ASSERT_EQ(link.rfind("/reports/render?pTown=Kirkhallow&PCheckSum1=", 0), 0u) << link;
  auto render = Get(link);
  ASSERT_TRUE(render);
  EXPECT_EQ(render->status, 200);
  EXPECT_EQ(Between(render->body, "<p class=\"note\" id=\"verdict\">", "</p>"),
            "Every check sum verifies (4 parameters).");
  EXPECT_NE(render->body.find("<tr><td>pTown</td><td>Kirkhallow</td></tr>"), std::string::npos);

  std::string forged = link;
  forged.replace(forged.find("Kirkhallow"), 10, "Fellgate");
  render = Get(forged);
  ASSERT_TRUE(render);
  EXPECT_EQ(render->status, 400);
  EXPECT_EQ(Between(render->body, "<ul class=\"messages\" id=\"verdict\">\r\n", "</ul>"),
            "<li>pTown: PCheckSum1 does not match the value of pTown</li>\r\n<li>the signature does not match the "
            "URL</li>\r\n");
}

TEST_F(ReportPagesTest, ValuesOfTheWrongTypeAreRefusedAndNothingIsSaved) {
  auto result =
      Post("/reports/save", {{"report", "1"}, {"page", "1"}, {"p1", "Fellgate"}, {"p2", "soon"}, {"p3", "maybe"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422);
  EXPECT_EQ(Between(result->body, "<ul class=\"messages\" id=\"messages\">\r\n", "</ul>"),
            "<li>Joined since must be a date.</li>\r\n<li>Include lapsed must be True or False.</li>\r\n");
  EXPECT_EQ(StoredValue("1"), "Ashby Carrow");
  auto missing = Get("/reports/page?report=1&page=3");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(Between(missing->body, "<p class=\"error\">", "</p>"), "The report has no page 3.");
}

TEST_F(ReportPagesTest, NewPageHoldsTheDefaults) {
  const long long before = db_.Count("SELECT count(*) FROM report_page_instance WHERE report_ref = 1");
  auto result = Post("/reports/new", {{"report", "1"}, {"name", "Fellgate's members"}});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 303);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM report_page_instance WHERE report_ref = 1"), before + 1);
  auto page = Get(result->get_header_value("Location"));
  ASSERT_TRUE(page);
  EXPECT_EQ(Between(page->body, "<h1>", "</h1>"), "Fellgate&#39;s members");
  EXPECT_NE(page->body.find("name=\"p1\" size=\"30\" value=\"Ashby Carrow\""), std::string::npos);
}

}  // namespace
}  // namespace tarnbeck::site
