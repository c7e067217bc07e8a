// The demo statement from the society's template (examples/cpd_template.dotx), read back by two
// independent readers: python-docx, and LibreOffice (headless) converting it to text and to PDF.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/database_test.h"
#include "support/docx_fixture.h"
#include "tarnbeck/text.h"
#include "tarnbeck/word_doc.h"

namespace tarnbeck {
namespace {

// The whole string is compared, so a changed cell, an extra blank paragraph or a lost protection
// line fails the test. The address holds a backslash and an n where its lines break, which keeps
// it on one line of this listing. The course values add up to those of their periods, 7 + 15 = 22
// and 6 + 12 = 18, and together to the required 40; demo data that changes one of them must keep
// the others in step.
constexpr char kStatementText[] =
    "P:Kestrel Vale Society of Land Surveyors\n"
    "P:Continuing Professional Development Statement\n"
    "P:Mr Edwin James Marrable\n"
    "P:12 Orchard Row\\nAshby Carrow\\nFellshire\\nZZ1 4AB\\nUnited Kingdom\n"
    "P:Programme\n"
    "T:\n"
    "| *Programme* | Chartered Surveyor CPD Scheme |\n"
    "| *Unit* | Hours |\n"
    "| *Required* | 40 |\n"
    "| *Starts* | 01 Jan 2022 |\n"
    "| *Ends* | 31 Dec 2023 |\n"
    "| *Status* | In progress |\n"
    "| *Grade* | Merit |\n"
    "P:Periods and courses\n"
    "P:Each period of the programme, with the courses attended in it, in date order.\n"
    "P:\n"
    "P:\n"
    "T:\n"
    "| *Period Name:* | 2022 CPD year |\n"
    "| *Start:* | 01 Jan 2022 | *End:* | 31 Dec 2022 |\n"
    "| *Value:* | 22 | *Grade:* | Pass |\n"
    "P:\n"
    "T:\n"
    "| *Name* | *Value* | *Start* | *End* | *Description* |\n"
    "| Boundary law update - Technical knowledge | 7 | 14 Mar 2022 | 14 Mar 2022 | Half-day seminar on recent boundary cases |\n"
    "| Drone survey safety - Health and safety | 15 | 06 Jun 2022 | 07 Jun 2022 | Two-day practical course |\n"
    "P:\n"
    "T:\n"
    "| *Period Name:* | 2023 CPD year |\n"
    "| *Start:* | 01 Jan 2023 | *End:* | 31 Dec 2023 |\n"
    "| *Value:* | 18 | *Grade:* | Merit |\n"
    "P:\n"
    "T:\n"
    "| *Name* | *Value* | *Start* | *End* | *Description* |\n"
    "| Client care workshop - Professional practice | 6 | 20 Feb 2023 | 20 Feb 2023 | Workshop with role play |\n"
    "| GIS data quality | 12 | 01 May 2023 | 31 Jul 2023 | Online modules |\n"
    "P:\n"
    "protection: readOnly\n";

// A file that cannot be opened gives an empty string, so a missing result shows up in the caller's
// comparison. Binary mode leaves the bytes of a PDF as they are.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Generates the statement afresh for each test, in the directory of that test's database, and
// leaves its path in save_path_ for the readers.
class DemoStatementTest : public testing::DemoDatabaseTest {
 protected:
  void SetUp() override {
    // The base class goes first, because the path and the connection string below both come from
    // db().
    DemoDatabaseTest::SetUp();
    save_path_ = db().dir().File("cpd_statement.docx");
    WordDoc doc;
    doc.PutIndProgrammeRef(1);
    doc.PutWordTableFormat(4);
    // The conditions on main_location and valid_to pick the main address that is still open. The
    // query returns only its location_ref, while the expected statement shows the address written
    // out in lines.
    std::u16string sql =
        u"SELECT i.title + ' ' + i.forenames + ' ' + i.surname AS memberName, il.location_ref AS HomeAddress FROM "
        u"individual i, individual_loc il WHERE il.individual_ref = i.individual_ref AND il.main_location = 'Y' AND "
        u"il.valid_to IS NULL AND i.individual_ref = 1";
    doc.AddSqlBookMark(sql);
    std::u16string template_path = FromUtf8(TARNBECK_SOURCE_DIR "/examples/cpd_template.dotx");
    std::u16string save_path = FromUtf8(save_path_);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no reader is
    // started on a document that was not made.
    ASSERT_TRUE(doc.GenerateCPDDocument(template_path, save_path, db().ConnectionString(), uint8_t{3}))
        << ToUtf8(doc.GetErrDesc());
  }
  // Converts the statement with LibreOffice to `format` ("txt:Text", "pdf"); the path of the result.
  std::string Convert(const std::string& format, const std::string& extension) {
    const std::string out = db().dir().File("lo");
    // A profile of its own keeps this run apart from a LibreOffice the user has open, which would
    // otherwise hold the lock on the shared profile.
    const std::string command = "soffice -env:UserInstallation=file://" + db().dir().File("lo-profile") +
                                " --headless --convert-to " + format + " --outdir '" + out + "' '" + save_path_ +
                                "' >/dev/null 2>&1";
    // ASSERT_EQ cannot stand in a function that returns a value. After a failed conversion the
    // path is still returned, and reading it gives an empty text if no file was written.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // LibreOffice keeps the base name of its input and changes the extension, so this name must
    // follow the one chosen in SetUp.
    return out + "/cpd_statement." + extension;
  }

  std::string save_path_;
};

TEST_F(DemoStatementTest, PythonDocxReadsEveryBookmarkAndTable) {
  EXPECT_EQ(testing::ReadWithPythonDocx(save_path_), kStatementText);
}

TEST_F(DemoStatementTest, LibreOfficeConvertsItToTextAndToPdf) {
  // The shell's command -v fails when soffice is not on the PATH; the test is then skipped, not
  // failed.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice is not installed";
  // The text export writes each paragraph, and each table cell, on a line of its own.
  const std::string text = ReadFile(Convert("txt:Text", "txt"));
  // Each piece joins neighbouring cells with line breaks, so it matches only when those cells
  // follow one another with nothing between them. This checks the order of the columns as well as
  // the texts.
  const std::vector<std::string> in_order = {
      "Mr Edwin James Marrable", "12 Orchard Row\nAshby Carrow\nFellshire\nZZ1 4AB\nUnited Kingdom",
      "Programme\nChartered Surveyor CPD Scheme\nUnit\nHours\nRequired\n40\nStarts\n01 Jan 2022\nEnds\n31 Dec 2023\n"
      "Status\nIn progress\nGrade\nMerit",
      "Period Name:\n2022 CPD year\nStart:\n01 Jan 2022\nEnd:\n31 Dec 2022\nValue:\n22\nGrade:\nPass",
      "Name\nValue\nStart\nEnd\nDescription\n"
      "Boundary law update - Technical knowledge\n7\n14 Mar 2022\n14 Mar 2022\nHalf-day seminar on recent boundary cases\n"
      "Drone survey safety - Health and safety\n15\n06 Jun 2022\n07 Jun 2022\nTwo-day practical course",
      "Period Name:\n2023 CPD year\nStart:\n01 Jan 2023\nEnd:\n31 Dec 2023\nValue:\n18\nGrade:\nMerit",
      "Name\nValue\nStart\nEnd\nDescription\n"
      "Client care workshop - Professional practice\n6\n20 Feb 2023\n20 Feb 2023\nWorkshop with role play\n"
      "GIS data quality\n12\n01 May 2023\n31 Jul 2023\nOnline modules"};
  std::string normalised = text;
  // With carriage returns removed, an export with CRLF line ends matches the same pieces.
  std::erase(normalised, '\r');
  size_t at = 0;
  for (const std::string& piece : in_order) {
    const size_t found = normalised.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece << "\nin:\n" << normalised;
    // The next search starts behind this match, so the pieces must appear in document order and
    // cannot overlap.
    at = found + piece.size();
  }
  const std::string pdf = Convert("pdf", "pdf");
  // A missing PDF reads as empty and fails here, since substr at position 0 is valid on an empty
  // string.
  EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
  const std::string pdf_text = db().dir().File("statement.txt");
  // Only a missing soffice skips this test; a missing pdftotext fails it.
  ASSERT_EQ(std::system(("pdftotext '" + pdf + "' '" + pdf_text + "'").c_str()), 0);
  const std::string printed = ReadFile(pdf_text);
  at = 0;
  // These pieces are short because the printed layout may wrap a longer cell text over several
  // lines.
  for (const char* piece : {"Mr Edwin James Marrable", "2022 CPD year", "Boundary law update", "Drone survey safety",
                            "2023 CPD year", "Client care workshop", "GIS data quality"}) {
    const size_t found = printed.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\nin:\n" << printed;
    // Staying at the start of the match is enough here: the pieces all differ and none is the
    // beginning of another, so the next one must still come later.
    at = found;
  }
}

}  // namespace
}  // namespace tarnbeck
