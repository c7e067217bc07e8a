/*
 * Fills Word templates with a member's CPD statement and compares the saved document, read back as
 * lines of text, with what is expected. The fixture writes a template next to the demo database; a
 * test then sets a programme key, registers SQL statements, or does both, and has the document
 * generated and saved. Most failures come back as false with a number and a description kept in
 * the object, while a few calls raise an error instead. Since a WordDoc keeps its statements and
 * programme key from one document to the next, tests that need a clean start make their own. The
 * address tests at the end need no document, only a database.
 */
#include "tarnbeck/word_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/database_test.h"
#include "support/docx_fixture.h"
#include "support/error_of.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

using testing::DocumentXml;
using testing::Paragraph;
using testing::ReadWithPythonDocx;
using testing::WriteTemplate;

// A statement template: every bookmark the statement fills, each in a paragraph of its own, the
// statement's bookmark last (the statement's steps move down from it).
std::string StatementBody() {
  // The heading and the ten bookmarked paragraphs make eleven lines in the text read back.
  // StatementPart and the expected texts count on this order, so a bookmark added here shifts
  // them.
  std::string body = Paragraph("CPD statement");
  // Word ties the start and the end of a bookmark together by its id, so each gets a number of its
  // own, here 1 to 10.
  int id = 1;
  for (const char* name : {"memberName", "HomeAddress", "programmeName", "programmeValue", "programmeUnit",
                           "programmeStart", "programmeEnd", "programmeStatus", "programmeGrade", "CPDStatement"}) {
    body += Paragraph("", name, id++);
  }
  return body;
}

// Holds one WordDoc, the paths it reads and saves, and helpers that add programme data. The demo's
// programmes 1 and 2 are ready for use; programme 3 exists only after NewProgramme.
class WordDocTest : public testing::DemoDatabaseTest {
 protected:
  // The base class comes first because the paths lie in the folder of the database it creates. The
  // template is written anew for each test, so one replaced by UseTemplate does not reach the next
  // test.
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    template_path_ = FromUtf8(File("statement.dotx"));
    save_path_ = FromUtf8(File("statement.docx"));
    WriteTemplate(ToUtf8(template_path_), DocumentXml(StatementBody()));
  }
  std::string File(const std::string& name) { return db().dir().File(name); }
  // An empty protect saves the document without protection. The result is true only when the
  // statement was written too, so a false result does not by itself mean that nothing was saved.
  bool Generate(std::optional<uint8_t> protect = std::nullopt) {
    return doc_.GenerateCPDDocument(template_path_, save_path_, db().ConnectionString(), protect);
  }
  // Each paragraph is a line starting with "P:", and a table is "T:" followed by a line for each
  // row. A line break inside a paragraph is shown as a backslash and an n, so an address still
  // takes one line.
  std::string Saved() { return ReadWithPythonDocx(ToUtf8(save_path_)); }
  void UseTemplate(const std::string& body) { WriteTemplate(ToUtf8(template_path_), DocumentXml(body)); }
  // The names in the test's folder (the database, the template and what the calls left).
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(db().dir().path())) {
      const std::string name = entry.path().filename();
      // SQLite keeps its log and shared memory in files with these endings, which come and go with
      // the connections. Counting them would make the comparison before and after a failed call
      // depend on timing.
      if (!name.ends_with("-wal") && !name.ends_with("-shm")) names.push_back(name);
    }
    // A directory iterator gives its entries in no fixed order, and the lists are compared element
    // by element.
    std::sort(names.begin(), names.end());
    return names;
  }
  // A programme of the demo's member 6 (ind_prog_ref 3) with periods and courses added by the test.
  void NewProgramme() {
    // Must run before AddPeriod, whose rows refer to programme 3. The programme starts without
    // periods or courses and without a grade.
    db().Exec("INSERT INTO ind_programme (ind_prog_ref, individual_ref, programme_ref, value, start_date, end_date, "
              "status, grade_ref) VALUES (3, 6, 1, '5', '2024-01-01 00:00:00', '2024-12-31 00:00:00', 71, NULL)");
    doc_.PutIndProgrammeRef(3);
  }
  void AddPeriod(int ind_period_ref, int period_ref, const std::string& description, const std::string& start) {
    // The description is used only when the period key is new; for a key that is already there the
    // existing row stays as it is. The text goes into the SQL unescaped, so it must not hold an
    // apostrophe.
    db().Exec("INSERT INTO cpd_period (period_ref, programme_ref, description) SELECT " + std::to_string(period_ref) +
              ", 1, '" + description + "' WHERE NOT EXISTS (SELECT 1 FROM cpd_period WHERE period_ref = " +
              std::to_string(period_ref) + ")");
    db().Exec("INSERT INTO ind_period (ind_period_ref, ind_prog_ref, period_ref, value, start_date, end_date, "
              "grade_ref) VALUES (" + std::to_string(ind_period_ref) + ", 3, " + std::to_string(period_ref) +
              ", '1', '" + start + " 00:00:00', '" + start + " 00:00:00', 3)");
  }
  void AddCourse(int ind_period_ref, int course_ref, const std::string& detail, const std::string& start) {
    // The course's own key is left to the database, so a test that needs it looks the row up by
    // its detail text. Start and end are the same day.
    db().Exec("INSERT INTO ind_cpd (ind_period_ref, course_ref, value, detail, start_date, end_date) VALUES (" +
              std::to_string(ind_period_ref) + ", " + std::to_string(course_ref) + ", '2', '" + detail + "', '" +
              start + " 00:00:00', '" + start + " 00:00:00')");
  }

  WordDoc doc_;
  std::u16string template_path_;
  std::u16string save_path_;
};

TEST_F(WordDocTest, DemoStatement) {
  doc_.PutIndProgrammeRef(1);
  // The column names choose the bookmarks. HomeAddress is not written as the value 1: because its
  // name holds "Address", the 1 is taken as a location key and the address of that location is
  // written.
  std::u16string sql = u"SELECT forenames + ' ' + surname AS memberName, 1 AS HomeAddress FROM individual WHERE individual_ref = 1";
  doc_.AddSqlBookMark(sql);
  ASSERT_TRUE(doc_.GenerateCPDDocument(template_path_, save_path_, db().ConnectionString(), std::nullopt))
      << ToUtf8(doc_.GetErrNo()) << " " << ToUtf8(doc_.GetErrDesc());
  // The lines after the heading follow the template's bookmarks. Then each period gives a table of
  // its own and a table of its courses. A course name gets " - " and its source when it has one;
  // "GIS data quality" in the 2023 period has none and stands alone.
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
            "P:\n");
}


// What the statement wrote at the bookmark: the saved document without the ten paragraphs of the
// template before the bookmark's.
std::string StatementPart(const std::string& saved) {
  // Steps over ten line ends, those of the heading and the nine bookmarks before CPDStatement.
  // What is returned starts with that bookmark's own paragraph, which is empty, hence the "P:" at
  // the start of each expected text.
  size_t at = 0;
  for (int line = 0; line < 10 && at != std::string::npos; ++line) at = saved.find('\n', at) + 1;
  return saved.substr(at);
}

TEST_F(WordDocTest, LateBoundCallWithOmittedArgumentsSavesAnUnprotectedDocument) {
  auto doc = CreateObject(u"tarnbeck.WordDoc");
  std::vector<Variant> put{Variant(int32_t{2})};
  CallByName(doc, u"IndProgrammeRef", CallKind::kPropertyPut, put);
  // The fourth argument, the protection, is left out as a late-bound caller may do. A protection
  // line in the text read back would break the exact comparison below.
  std::vector<Variant> args{Variant(template_path_), Variant(save_path_), Variant(db().ConnectionString())};
  EXPECT_TRUE(CallByName(doc, u"GenerateCPDDocument", CallKind::kMethod, args).boolean());
  std::vector<Variant> none;
  EXPECT_EQ(CallByName(doc, u"ErrNo", CallKind::kPropertyGet, none).string(), u"");
  EXPECT_EQ(StatementPart(Saved()),
            "P:\nP:\n"
            "T:\n"
            "| *Period Name:* | Year one |\n"
            "| *Start:* | 01 Sep 2023 | *End:* | 31 Aug 2024 |\n"
            "| *Value:* | 20 | *Grade:* | Pass |\n"
            "P:\n"
            "T:\n"
            "| Name | Value | Start | End | Description |\n"
            "| GIS data quality - Technical knowledge | 20 | 02 Oct 2023 | 29 Mar 2024 | Online modules and assessed project |\n"
            "P:\n");
}

TEST_F(WordDocTest, WithoutTheStatementBookmarkTheDocumentIsSavedAndTheResultIsFalse) {
  // The template leaves out CPDStatement and puts programmeName before memberName, so the saved
  // text shows which of the two was filled: the registered statement's, not the programme's.
  UseTemplate(Paragraph("", "programmeName", 1) + Paragraph("", "memberName", 2));
  doc_.PutIndProgrammeRef(1);
  std::u16string sql = u"SELECT surname AS memberName FROM individual WHERE individual_ref = 1";
  doc_.AddSqlBookMark(sql);
  // False together with an empty ErrNo means that the document was saved without a statement. A
  // caller that treats each false as a failed save would be wrong here.
  EXPECT_FALSE(Generate());
  EXPECT_EQ(doc_.GetErrNo(), u"");
  EXPECT_EQ(Saved(), "P:\nP:Marrable\n");  // the programme's bookmarks are not filled
}

TEST_F(WordDocTest, WithoutAProgrammeOnlyTheRegisteredStatementsFillBookmarks) {
  // Both zero and a negative key mean that there is no programme. The call still succeeds, and the
  // seven programme bookmarks and the statement's stay empty.
  for (int32_t programme : {0, -4}) {
    SCOPED_TRACE(programme);
    WordDoc doc;
    doc.PutIndProgrammeRef(programme);
    // A statement without rows changes nothing; a column without a bookmark is skipped; an address
    // column (named with "Address", in that case) holds a location key.
    for (std::u16string sql : {u"SELECT 'x' AS memberName, 'y' AS programmeName FROM individual WHERE 1 = 0",
                               u"SELECT ' Edwin ' AS memberName, 'z' AS NoSuchBookmark, ' 2' AS HomeAddress",
                              }) {
      // Values are trimmed: ' Edwin ' is written as "Edwin", and ' 2' is still read as location
      // key 2.
      doc.AddSqlBookMark(sql);
    }
    ASSERT_TRUE(doc.GenerateCPDDocument(template_path_, save_path_, db().ConnectionString(), std::nullopt))
        << ToUtf8(doc.GetErrDesc());
    EXPECT_EQ(Saved(),
              "P:CPD statement\nP:Edwin\n"
              "P:Kiln House Mill Lane\\nLower Wendle\\nWendlebury Magna\\nMarshire\\nZZ3 7QD\\nUnited Kingdom\n"
              "P:\nP:\nP:\nP:\nP:\nP:\nP:\nP:\n");
  }
  // Bookmark names are matched without regard to case, the "Address" in a column's name with regard
  // to it: homeaddress is an ordinary value.
  WordDoc doc;
  std::u16string sql = u"SELECT ' 3 ' AS homeaddress";
  doc.AddSqlBookMark(sql);
  ASSERT_TRUE(doc.GenerateCPDDocument(template_path_, save_path_, db().ConnectionString(), std::nullopt));
  // The 25 characters cover the heading, the empty memberName and the whole address line. "P:3"
  // shows the trimmed value itself; had the column been taken for an address, the text of location
  // 3 would stand there.
  EXPECT_EQ(Saved().substr(0, 25), "P:CPD statement\nP:\nP:3\nP:");
}

TEST_F(WordDocTest, AProgrammeWithoutCoursesGetsTheHeadingRowOnly) {
  NewProgramme();
  ASSERT_TRUE(Generate()) << ToUtf8(doc_.GetErrDesc());
  // The statement is written even when the programme has no periods: one table with its heading
  // row, and no period table.
  EXPECT_EQ(StatementPart(Saved()), "P:\nP:\nT:\n| Name | Value | Start | End | Description |\nP:\n");
}

TEST_F(WordDocTest, PeriodsInDateOrderEachWithItsCoursesAndKeysOfAnySize) {
  NewProgramme();
  // Period key 0 is where the statement's last key starts: it gets no period table of its own.
  AddPeriod(10, 0, "Induction", "2024-01-02");
  AddCourse(10, 1, "First course", "2024-01-03");
  // The key 40000 does not fit a signed 16-bit number, whose largest value is 32767, so it shows
  // that keys are held in a wider type. The description holds characters that must be escaped in
  // the document's XML and come back unchanged.
  AddPeriod(11, 40000, "Spring <term> & more", "2024-03-01");
  // This course starts later than the one added after it, so the expected order can only come from
  // sorting by start date. XML 1.0 does not allow the character 1 in a document, and the saved
  // text has U+FFFD in its place.
  AddCourse(11, 3, "Late\x01 one", "2024-04-01");
  AddCourse(11, 2, "Early one", "2024-03-02");
  // Gives a source to one course only, so that the table shows a name with the " - Professional
  // practice" ending next to one without.
  db().Exec("INSERT INTO cpd_source (ind_cpd_ref, object_ref) SELECT ind_CPD_ref, 2 FROM ind_cpd WHERE detail = 'Early one'");
  ASSERT_TRUE(Generate()) << ToUtf8(doc_.GetErrDesc());
  EXPECT_EQ(StatementPart(Saved()),
            "P:\nP:\nT:\n"
            "| Name | Value | Start | End | Description |\n"
            "| Boundary law update | 2 | 03 Jan 2024 | 03 Jan 2024 | First course |\n"
            "P:\n"
            "T:\n"
            "| *Period Name:* | Spring <term> & more |\n"
            "| *Start:* | 01 Mar 2024 | *End:* | 01 Mar 2024 |\n"
            "| *Value:* | 1 | *Grade:* | Distinction |\n"
            "P:\n"
            "T:\n"
            "| Name | Value | Start | End | Description |\n"
            "| Drone survey safety - Professional practice | 2 | 02 Mar 2024 | 02 Mar 2024 | Early one |\n"
            "| Client care workshop | 2 | 01 Apr 2024 | 01 Apr 2024 | Late\uFFFD one |\n"
            "P:\n");
}

TEST_F(WordDocTest, ANegativeTableFormatIsTakenAsZeroAndStoredSo) {
  doc_.PutIndProgrammeRef(2);
  doc_.PutWordTableFormat(-3);
  ASSERT_TRUE(Generate());
  // The correction is written back to the property, so a caller that reads it after the call finds
  // 0 and not the -3 it set.
  EXPECT_EQ(doc_.GetWordTableFormat(), 0);
  EXPECT_NE(Saved().find("| Name | Value | Start | End | Description |"), std::string::npos);
  doc_.PutWordTableFormat(3);
  ASSERT_TRUE(Generate());
  EXPECT_NE(Saved().find("| *Name* | *Value* | *Start* | *End* | *Description* |"), std::string::npos);
}

TEST_F(WordDocTest, ProtectionWhenAsked) {
  doc_.PutIndProgrammeRef(2);
  // The number 2 gives protection for forms. The call after it passes none and saves to the same
  // path: the file is replaced, and the protection is not carried over from the earlier call.
  ASSERT_TRUE(Generate(2));
  EXPECT_NE(Saved().find("\nprotection: forms\n"), std::string::npos);
  ASSERT_TRUE(Generate());
  EXPECT_EQ(Saved().find("protection"), std::string::npos);
  // A type the engine does not have fails the call before the save.
  std::filesystem::remove(ToUtf8(save_path_));
  EXPECT_FALSE(Generate(9));
  EXPECT_EQ(doc_.GetErrNo(), u"5");
  EXPECT_FALSE(std::filesystem::exists(ToUtf8(save_path_)));
}

TEST_F(WordDocTest, AddSqlBookMarkKeepsElevenStatements) {
  // The statements are numbered 0 to 10 and all fill memberName, each writing over the one before.
  // The "P:10" expected below therefore shows that all the slots are run in the order they were
  // added.
  for (int i = 0; i < WordDoc::kSqlSlots; ++i) {
    std::u16string sql = u"SELECT '" + FromUtf8(std::to_string(i)) + u"' AS memberName";
    doc_.AddSqlBookMark(sql);
  }
  std::u16string twelfth = u"SELECT 'twelfth' AS memberName";
  // AddSqlBookMark raises its error to the caller, unlike GenerateCPDDocument, which returns
  // false. The refused statement is not stored, as the last value written is still 10.
  EXPECT_EQ(testing::ErrorNumberOf([&] { doc_.AddSqlBookMark(twelfth); }), err::kSubscriptOutOfRange);
  ASSERT_TRUE(Generate());
  EXPECT_NE(Saved().find("P:10\n"), std::string::npos);  // the last one stored ran last
  // The statements stay for the next document.
  ASSERT_TRUE(Generate());
  EXPECT_NE(Saved().find("P:10\n"), std::string::npos);
}

TEST_F(WordDocTest, FailuresGiveFalseWithTheirNumberAndLeaveNothingOnDisk) {
  // The list is taken while only the set-up's files are there. Each failed call must bring the
  // folder back to it, with neither an output document nor a working file left behind.
  const std::vector<std::string> before = Files();
  const struct {
    const char* what;
    // Gets the WordDoc and copies of both paths by reference, so a case can change any of them
    // before the call without touching the fixture's own.
    std::function<void(WordDoc&, std::u16string&, std::u16string&)> arrange;
    const char16_t* number;
  } cases[] = {
      {"no template", [](WordDoc&, std::u16string& t, std::u16string&) { t += u".missing"; }, u"53"},
      {"not a zip", [this](WordDoc&, std::u16string& t, std::u16string&) {
         t = FromUtf8(File("notes.txt"));
         std::ofstream(File("notes.txt")) << "not a document";
       }, u"5"},
      {"bad statement", [](WordDoc& doc, std::u16string&, std::u16string&) {
         std::u16string sql = u"SELECT nothing FROM no_such_table";
         doc.AddSqlBookMark(sql);
       }, nullptr},
      {"address column not a key", [](WordDoc& doc, std::u16string&, std::u16string&) {
         std::u16string sql = u"SELECT 'High Street' AS HomeAddress";
         doc.AddSqlBookMark(sql);
       }, u"13"},
      {"null address key", [](WordDoc& doc, std::u16string&, std::u16string&) {
         std::u16string sql = u"SELECT NULL AS HomeAddress";
         doc.AddSqlBookMark(sql);
       }, u"94"},
      {"bookmark across paragraphs", [this](WordDoc& doc, std::u16string&, std::u16string&) {
         // The bookmark starts in one paragraph and ends in the next. A value cannot be put in
         // such a bookmark, and the call fails with 5 instead of saving.
         UseTemplate(R"(<w:p><w:bookmarkStart w:id="1" w:name="memberName"/><w:r><w:t>a</w:t></w:r></w:p>)"
                     R"(<w:p><w:bookmarkEnd w:id="1"/></w:p>)");
         std::u16string sql = u"SELECT 'x' AS memberName";
         doc.AddSqlBookMark(sql);
       }, u"5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WordDoc doc;
    doc.PutIndProgrammeRef(1);
    std::u16string template_path = template_path_;
    std::u16string save_path = save_path_;
    c.arrange(doc, template_path, save_path);
    EXPECT_FALSE(doc.GenerateCPDDocument(template_path, save_path, db().ConnectionString(), std::nullopt));
    // A null number stands for the failing statement, whose number is not fixed here; for it only
    // the general checks below apply.
    if (c.number != nullptr) {
      EXPECT_EQ(doc.GetErrNo(), c.number);
    }
    EXPECT_NE(doc.GetErrNo(), u"");
    EXPECT_NE(doc.GetErrDesc(), u"");
    std::vector<std::string> now = Files();
    // The case that is not a zip file writes notes.txt itself, so it is taken out before the lists
    // are compared. It stays in the folder for the later cases too.
    now.erase(std::remove(now.begin(), now.end(), "notes.txt"), now.end());
    EXPECT_EQ(now, before);
    // Puts the full template back, since a case may have replaced it.
    UseTemplate(StatementBody());
  }
  // A database that cannot be reached.
  WordDoc doc;
  doc.PutIndProgrammeRef(1);
  EXPECT_FALSE(doc.GenerateCPDDocument(template_path_, save_path_,
                                       u"Provider=SQLite;Data Source=" + FromUtf8(File("none.db")), std::nullopt));
  EXPECT_NE(doc.GetErrDesc(), u"");
  EXPECT_FALSE(std::filesystem::exists(ToUtf8(save_path_)));
}

TEST_F(WordDocTest, AFailedSaveIsLoggedKeptInErrNoAndTheObjectWorksOnAfterwards) {
  doc_.PutIndProgrammeRef(2);
  // The folders in this path do not exist, so everything up to the save succeeds and the save
  // itself fails, with number 75.
  std::u16string target = FromUtf8(File("no/such/folder/statement.docx"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(doc_.GenerateCPDDocument(template_path_, target, db().ConnectionString(), std::nullopt));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(doc_.GetErrNo(), u"75");
  const std::string description = ToUtf8(doc_.GetErrDesc());
  EXPECT_EQ(description, "Path/File access error: the document cannot be saved as '" + ToUtf8(target) +
                             "': No such file or directory");
  // A failure is reported twice, in the object and as one line on standard error holding the
  // number and the same description.
  EXPECT_EQ(log, "Word Error: 75: " + description + "\n");
  // The document was released: ClearOptions on its own has none to save.
  std::optional<uint8_t> no_protection;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(doc_.ClearOptions(save_path_, no_protection));
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(doc_.GetErrNo(), u"91");
  // The object is usable again without any reset. It still has programme 2, whose "Year one"
  // period appears in the saved text.
  EXPECT_TRUE(Generate());
  EXPECT_NE(Saved().find("Year one"), std::string::npos);
}

TEST_F(WordDocTest, TheStepsCanBeCalledOneByOne) {
  // SetOptions opens the template, AddBookmarkField fills one bookmark in it, and ClearOptions
  // saves the document and releases it. The order matters: once it is released, filling a bookmark
  // raises an error.
  ASSERT_TRUE(doc_.SetOptions(template_path_));
  std::u16string name = u"memberName";
  std::u16string value = u"A <b>bold</b> & \"quoted\" name";
  EXPECT_TRUE(doc_.AddBookmarkField(name, value));
  std::u16string missing = u"noSuchBookmark";
  // A name without a bookmark gives false and leaves the document open, so the save below still
  // works.
  EXPECT_FALSE(doc_.AddBookmarkField(missing, value));
  std::optional<uint8_t> read_only = 3;
  EXPECT_TRUE(doc_.ClearOptions(save_path_, read_only));
  // The 50 characters are the heading line (16), the value's line (32) and the next "P:". The
  // value comes back with its angle brackets, ampersand and quotes as plain text, not as markup.
  EXPECT_EQ(Saved().substr(0, 50), "P:CPD statement\nP:A <b>bold</b> & \"quoted\" name\nP:");
  EXPECT_NE(Saved().find("protection: readOnly"), std::string::npos);
  // Without an open document.
  EXPECT_EQ(testing::ErrorNumberOf([&] { doc_.AddBookmarkField(name, value); }), err::kObjectNotSet);
}

TEST_F(WordDocTest, TenThousandCourses) {
  NewProgramme();
  AddPeriod(10, 1, "Big year", "2024-01-01");
  // A day for each hundred courses, in each engine's date arithmetic.
  const std::string day = testing::OnServer() ? "TIMESTAMP '2024-01-01' + (i / 100) * INTERVAL '1 day'"
                                              : "datetime('2024-01-01', '+' || (i / 100) || ' days')";
  db().Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
            "INSERT INTO ind_cpd (ind_period_ref, course_ref, value, detail, start_date, end_date) "
            "SELECT 10, 1, i, 'course ' || i, " + day + ", " + day + " FROM n");
  ASSERT_TRUE(Generate()) << ToUtf8(doc_.GetErrDesc());
  const std::string saved = Saved();
  // Counted line by line: 10 before the statement's bookmark, 2 empty paragraphs, the period
  // table's "T:" and its 3 rows, an empty paragraph, the course table's "T:" and heading, 10000
  // courses and a last paragraph, 10020 in all.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 10 + 2 + 1 + 3 + 1 + 1 + 1 + 10000 + 1) << saved.substr(0, 2000);
  EXPECT_NE(saved.find("| Boundary law update | 1 | 01 Jan 2024 | 01 Jan 2024 | course 1 |\n"
                       "| Boundary law update | 2 | 01 Jan 2024 | 01 Jan 2024 | course 2 |\n"),
            std::string::npos);
}

// Uses the base without the demo data, because the cases count on their own rows getting the
// location keys 1, 2, 3 and so on.
class ReturnAddressTest : public testing::DatabaseTest {};

TEST_F(ReturnAddressTest, ColumnsPresentJoinedByTheDelimiter) {
  // Building number, building name and address1 are joined by blanks, and the delimiter starts
  // after address1. Without an address1 the blank is used up to the next part, as in "7 The Mill
  // Ely". Parts that are NULL or blank are skipped with their separator, and the others are
  // trimmed.
  const struct {
    const char* values;  // building_number, building_name, address1, address2, address3, town, county, postcode, country
    const char16_t* delimiter;
    const char16_t* text;
  } cases[] = {
      {"'12', 'Rose Cottage', 'High Street', NULL, NULL, 'Ely', NULL, NULL, NULL", u", ", u"12 Rose Cottage High Street, Ely"},
      {"NULL, 'Rose Cottage', NULL, NULL, NULL, NULL, NULL, NULL, NULL", u", ", u"Rose Cottage"},
      {"'', ' ', '', NULL, NULL, '', NULL, '', NULL", u", ", u""},
      {"NULL, NULL, '  Mill Lane', ' Lower Wendle', NULL, 'Fellgate', 'Fellshire', 'ZZ5 2LP', 'United Kingdom'", u"\r\n",
       u"Mill Lane\r\nLower Wendle\r\nFellgate\r\nFellshire\r\nZZ5 2LP\r\nUnited Kingdom"},
      // A building number without address1 is kept apart from what follows.
      {"'7', NULL, NULL, 'Station Road', NULL, 'Ely', NULL, NULL, NULL", u", ", u"7 Station Road, Ely"},
      {"'7', 'The Mill', NULL, NULL, NULL, 'Ely', NULL, NULL, NULL", u", ", u"7 The Mill Ely"},
      {"NULL, NULL, 'High Street', NULL, NULL, 'Ely', NULL, NULL, NULL", u"", u"High StreetEly"},
  };
  int32_t key = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    db().Exec(std::string("INSERT INTO location (display_name, building_number, building_name, address1, address2, "
                          "address3, town, county, postcode, country) VALUES ('unused', ") + c.values + ")");
    // Follows the key the database gives the row just inserted, so a case that fails to insert
    // would shift all the later ones.
    ++key;
    WordDoc doc;
    std::u16string delimiter = c.delimiter;
    EXPECT_EQ(doc.ReturnAddress(key, delimiter, db().ConnectionString()).string(), c.text);
    // The connection string passed to the call is kept in the object and serves later calls that
    // pass none, as the last one in this test does with the string it stored itself.
    EXPECT_EQ(doc.GetDNSConnectionString(), db().ConnectionString());
  }
  WordDoc doc;
  doc.PutDNSConnectionString(db().ConnectionString());
  int32_t none = 999;
  std::u16string delimiter = u", ";
  // A key without a row gives an empty text, the same as a location whose parts are all blank, and
  // not an error.
  EXPECT_EQ(doc.ReturnAddress(none, delimiter, std::nullopt).string(), u"");
}

}  // namespace
}  // namespace tarnbeck
