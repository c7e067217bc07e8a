#include "tarnbeck/word_doc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/database_test.h"
#include "support/docx_fixture.h"
#include "support/error_of.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

using testing::DocumentXml;
using testing::Paragraph;
using testing::ReadWithPythonDocx;
using testing::WriteTemplate;

// A statement template: every bookmark the statement fills, each in a paragraph of its own.
std::string StatementBody() {
  std::string body = Paragraph("CPD statement");
  int id = 1;
  for (const char* name : {"memberName", "HomeAddress", "programmeName", "programmeValue", "programmeUnit",
                           "programmeStart", "programmeEnd", "programmeStatus", "programmeGrade", "CPDStatement"}) {
    body += Paragraph("", name, id++);
  }
  return body + Paragraph("End of statement");
}

class WordDocTest : public testing::DemoDatabaseTest {
 protected:
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    template_path_ = FromUtf8(File("statement.dotx"));
    save_path_ = FromUtf8(File("statement.docx"));
    WriteTemplate(ToUtf8(template_path_), DocumentXml(StatementBody()));
  }
  std::string File(const std::string& name) { return db().dir().File(name); }

  WordDoc doc_;
  std::u16string template_path_;
  std::u16string save_path_;
};

TEST_F(WordDocTest, DemoStatement) {
  doc_.PutIndProgrammeRef(1);
  std::u16string sql = u"SELECT forenames + ' ' + surname AS memberName, 1 AS HomeAddress FROM individual WHERE individual_ref = 1";
  doc_.AddSqlBookMark(sql);
  ASSERT_TRUE(doc_.GenerateCPDDocument(template_path_, save_path_, db().ConnectionString(), std::nullopt))
      << ToUtf8(doc_.GetErrNo()) << " " << ToUtf8(doc_.GetErrDesc());
  EXPECT_EQ(ReadWithPythonDocx(ToUtf8(save_path_)),
            "P:CPD statement\n"
            "P:Edwin James Marrable\n"
            "P:12 Orchard Row\\nAshby Carrow\\nFellshire\\nZZ1 4AB\\nUnited Kingdom\n"
            "P:Chartered Surveyor CPD Scheme\nP:40\nP:Hours\nP:01 Jan 2022\nP:31 Dec 2023\nP:In progress\nP:Merit\n"
            "P:\nP:\n"
            "T:\n"
            "| *Period Name:* | 2022 CPD year |\n"
            "| *Start:* | 01 Jan 2022 | *End:* | 31 Dec 2022 |\n"
            "| *Value:* | 22 | *Grade:* | Pass |\n"
            "P:\n"
            "T:\n"
            "| Name | Value | Start | End | Description |\n"
            "| Boundary law update - Technical knowledge | 7 | 14 Mar 2022 | 14 Mar 2022 | Half-day seminar on recent boundary cases |\n"
            "| Drone survey safety - Health and safety | 15 | 06 Jun 2022 | 07 Jun 2022 | Two-day practical course |\n"
            "P:\n"
            "T:\n"
            "| *Period Name:* | 2023 CPD year |\n"
            "| *Start:* | 01 Jan 2023 | *End:* | 31 Dec 2023 |\n"
            "| *Value:* | 18 | *Grade:* | Merit |\n"
            "P:\n"
            "T:\n"
            "| Name | Value | Start | End | Description |\n"
            "| Client care workshop - Professional practice | 6 | 20 Feb 2023 | 20 Feb 2023 | Workshop with role play |\n"
            "| GIS data quality | 12 | 01 May 2023 | 31 Jul 2023 | Online modules |\n"
            "P:\n"
            "P:End of statement\n");
}

}  // namespace
}  // namespace tarnbeck
