// Report against the embedded store: loading, the current page instance, new page instances and the
// save of a report with all its pages.
#include <gtest/gtest.h>

#include <cstdio>

#include "report_fixture.h"
#include "data/database_init.h"
#include "support/query_rows.h"
#include "tarnbeck/enumerator.h"
#include "tarnbeck/report.h"

namespace tarnbeck::testing {
namespace {

// Drives Report by member name, through New, Call, Get and Put, against a seeded store. A load
// fills the report's properties, its page instances with their parameter sets, and its original
// parameters; a save writes the report and its pages back. The tests compare the object's state
// with the rows read through db(). Calls share the connection string in the module state, while a
// report connection must not remain there between calls. A second fixture loads the demo
// database's reports through the class itself.
class ReportTest : public ReportStoreTest {
 protected:
  void SetUp() override {
    ReportStoreTest::SetUp();
    Seed();
  }
  // Kept apart from SetUp because BadStoreRowsFailTheLoad seeds again for each case. Page 3 has a
  // stored value only for definition 22 ("9" over the default "3") and page 4 has none, so both
  // stored values and defaults are seen. The highest page instance ref and the highest page report
  // ref are both 4.
  void Seed() {
    AddReport(7, "Member's list", "/render.asp", 1);
    AddDefinition(21, 7, "Town", "pTown", "Leeds", 3, 1);
    AddDefinition(22, 7, "Grade", "pGrade", "3", 1, 2);
    AddPageInstance(3, 7, "First", 2);
    AddPageInstance(4, 7, "Second", 4);
    AddStoredValue(3, 22, 5, "Grade", "9", 1);
  }
  // With the empty default context the report takes "Unknown" as its user.
  std::shared_ptr<Object> Loaded(std::u16string context = u"") {
    std::shared_ptr<Object> report = New(u"Report");
    Call(report, u"LoadReport", {Variant(int16_t{7}), Variant(std::move(context))});
    return report;
  }
};

TEST_F(ReportTest, LoadReadsPropertiesPagesAndDefinitions) {
  std::shared_ptr<Object> report = Loaded();
  EXPECT_EQ(Shown(Get(report, u"Report_REF")), "Integer:7");
  EXPECT_EQ(Shown(Get(report, u"ReportName")), "String:Member's list");
  EXPECT_EQ(Shown(Get(report, u"ReportFileNameOld")), "String:old.rpt");
  EXPECT_EQ(Shown(Get(report, u"ReportFileNameNew")), "String:new.rpt");
  EXPECT_EQ(Shown(Get(report, u"ReportStatus")), "Long:1");
  EXPECT_EQ(Shown(Get(report, u"ReportUserContext")), "String:Unknown");
  EXPECT_EQ(Shown(Get(report, u"PageInstanceCount")), "Integer:2");
  EXPECT_EQ(Shown(Get(report, u"OriginalParameterCount")), "Integer:2");

  // Every page instance and parameter is loaded for "Unknown".
  std::shared_ptr<Object> first = Call(report, u"PageInstanceItem", {Variant(u"3")}).object();
  EXPECT_EQ(Shown(Get(first, u"ReportPageUserContext")), "String:Unknown");
  EXPECT_EQ(Shown(Get(first, u"PageName")), "String:First");
  std::shared_ptr<Object> set = Get(first, u"ParameterSet").object();
  // Two parameters although the store has one value for this page: the set has an entry for each
  // definition, and Town falls back on its default.
  EXPECT_EQ(Shown(Get(set, u"ParameterCount")), "Integer:2");
  std::shared_ptr<Object> grade = Call(set, u"Item", {Variant(u"22")}).object();
  EXPECT_EQ(Shown(Get(grade, u"ParameterValue")), "String:9");
  EXPECT_EQ(Shown(Get(grade, u"ParameterUserContext")), "String:Unknown");

  // The default member is PageInstanceItem; NewEnum walks the pages in order.
  EXPECT_EQ(Call(report, u"", {Variant(int16_t{2})}).object(),
            Call(report, u"PageInstanceItem", {Variant(u"4")}).object());
  auto pages = std::dynamic_pointer_cast<Enumerator>(Get(report, u"NewEnum").object());
  ASSERT_TRUE(pages);
  std::vector<int16_t> refs;
  // Next fills the variant and returns false past the last page, which ends the loop.
  for (Variant page; pages->Next(page);) refs.push_back(Get(page.object(), u"ReportPageInstanceRef").integer());
  EXPECT_EQ(refs, (std::vector<int16_t>{3, 4}));

  // An integer picks by position from 1 and a string by ref, so 1 and "21" give the same object.
  std::shared_ptr<Object> town = Call(report, u"OriginalParameterItem", {Variant(int16_t{1})}).object();
  EXPECT_EQ(Call(report, u"OriginalParameterItem", {Variant(u"21")}).object(), town);
  EXPECT_EQ(Shown(Get(town, u"ParameterPassName")), "String:pTown");
  EXPECT_EQ(Shown(Get(town, u"ParameterDefaultValue")), "String:Leeds");
  EXPECT_EQ(Shown(Get(town, u"ParameterValueType")), "Long:3");
  EXPECT_EQ(Shown(Get(town, u"ReportRef")), "Integer:7");
  EXPECT_EQ(ErrorNumberOf([&] { Call(report, u"OriginalParameterItem", {Variant(int16_t{3})}); }),
            err::kSubscriptOutOfRange);

  // No current page instance after a plain load.
  EXPECT_EQ(ErrorNumberOf([&] { Call(report, u"CurrentPageInstance"); }), err::kInvalidArgument);

  // Loaded again for another report, only that one is there.
  AddReport(8, "Other");
  // The same object is used again: the two pages and two definitions of report 7 must be gone, not
  // added to.
  Call(report, u"LoadReport", {Variant(int16_t{8}), Variant(u"bob")});
  EXPECT_EQ(Shown(Get(report, u"PageInstanceCount")), "Integer:0");
  EXPECT_EQ(Shown(Get(report, u"OriginalParameterCount")), "Integer:0");
  EXPECT_EQ(Shown(Get(report, u"ReportUserContext")), "String:bob");
}

TEST_F(ReportTest, NewAndUnknownReports) {
  std::shared_ptr<Object> report = New(u"Report");
  EXPECT_EQ(Shown(Get(report, u"ReportStatus")), "Long:0");
  EXPECT_EQ(Shown(Get(report, u"PageInstanceCount")), "Integer:0");
  // Before the first load there is no set of original parameters at all, so asking for its count
  // is an error, while the page count is simply 0.
  EXPECT_EQ(ErrorNumberOf([&] { Get(report, u"OriginalParameterCount"); }), err::kObjectNotSet);
  EXPECT_EQ(ErrorNumberOf([&] { Call(report, u"OriginalParameterItem", {Variant(int16_t{1})}); }), err::kObjectNotSet);
  EXPECT_EQ(ErrorNumberOf([&] { Call(report, u"ReportRenderURL", {Variant(u"k")}); }), err::kInvalidArgument);

  EXPECT_EQ(ErrorNumberOf([&] { Call(report, u"LoadReport", {Variant(int16_t{99})}); }), 3021);
  // The failed load is not undone. The object shows the requested 99 as its ref and its status,
  // and the original parameters now exist but are empty, so their count no longer fails.
  EXPECT_EQ(Shown(Get(report, u"ReportStatus")), "Long:99");
  EXPECT_EQ(Shown(Get(report, u"Report_REF")), "Integer:99");
  EXPECT_EQ(Shown(Get(report, u"OriginalParameterCount")), "Integer:0");
}

TEST_F(ReportTest, SetupReportToRenderMakesThePageCurrent) {
  std::shared_ptr<Object> report = New(u"Report");
  Call(report, u"SetupReportToRender", {Variant(int16_t{7}), Variant(int16_t{3})});
  EXPECT_EQ(Shown(Get(report, u"ReportUserContext")), "String:Unknown");
  EXPECT_EQ(Shown(Get(Call(report, u"CurrentPageInstance").object(), u"ReportPageInstanceRef")), "Integer:3");
  // A page of no page instance of this report.
  AddReport(8, "Other");
  AddPageInstance(5, 8, "Theirs", 1);
  // Page instance 5 exists, but under report 8. The earlier choice of page 3 must not survive this
  // call, so there is no current page afterwards.
  Call(report, u"SetupReportToRender", {Variant(int16_t{7}), Variant(int16_t{5})});
  EXPECT_EQ(ErrorNumberOf([&] { Call(report, u"CurrentPageInstance"); }), err::kInvalidArgument);
}

TEST_F(ReportTest, ConnectionStringArgumentStaysForTheThread) {
  const std::u16string ours = frame::CurrentModuleState().ConnectionString;
  // Points the module state at a file that does not exist, so the load can only succeed through
  // the string passed as its third argument. That argument also puts the working string back for
  // later calls.
  frame::CurrentModuleState().ConnectionString = u"Provider=SQLite;Data Source=/nonexistent/none.db";
  std::shared_ptr<Object> report = New(u"Report");
  Call(report, u"LoadReport", {Variant(int16_t{7}), Variant(u""), Variant(ours)});
  EXPECT_EQ(frame::CurrentModuleState().ConnectionString, ours);
  EXPECT_EQ(Shown(Get(report, u"PageInstanceCount")), "Integer:2");
}

TEST_F(ReportTest, CreateNewPageInstanceNumbersPastTheHighestAndSavesEverything) {
  std::shared_ptr<Object> report = New(u"Report");
  Call(report, u"CreateNewPageInstance", {Variant(int16_t{7}), Variant(u"Jo's page"), Variant(u"jo")});
  EXPECT_EQ(Shown(Get(report, u"PageInstanceCount")), "Integer:3");
  std::shared_ptr<Object> current = Call(report, u"CurrentPageInstance").object();
  // Two separate numbers that happen to agree: the page instance ref is the one the store gave to
  // the new row, and the page report ref is the highest in use, 4, plus one.
  EXPECT_EQ(Shown(Get(current, u"ReportPageInstanceRef")), "Integer:5");
  EXPECT_EQ(Shown(Get(current, u"PageReportRef")), "Integer:5");
  EXPECT_EQ(Shown(Get(current, u"PageName")), "String:Jo's page");
  // The old pages also carry "jo", because creating a page saves the whole report under the new
  // user.
  EXPECT_EQ(db().Rows("SELECT report_page_instance_ref, page_name, page_report_ref, context_user FROM "
                      "report_page_instance ORDER BY 1"),
            (Rows{{"3", "First", "2", "jo"}, {"4", "Second", "4", "jo"}, {"5", "Jo''s page", "5", "jo"}}));
  EXPECT_EQ(db().Rows("SELECT report_name, context_user FROM report"), (Rows{{"Member''s list", "jo"}}));
  // Every page's parameters are stored: the new page holds the definitions' defaults.
  EXPECT_EQ(db().Rows("SELECT x.report_page_instance_ref, x.report_parameter_definition_ref, p.parameter_value "
                      "FROM report_page_instance_parameter x JOIN report_parameter p USING (report_parameter_ref) "
                      "ORDER BY 1, 2"),
            (Rows{{"3", "21", "Leeds"},
                  {"3", "22", "9"},
                  {"4", "21", "Leeds"},
                  {"4", "22", "3"},
                  {"5", "21", "Leeds"},
                  {"5", "22", "3"}}));
  // Three pages with two definitions each. The value seeded for page 3 is one of the six, so it
  // was updated; stored again beside its old row it would make seven.
  EXPECT_EQ(db().Count("SELECT count(*) FROM report_parameter"), 6);

  // A report with no page instance yet gets page report ref 1.
  AddReport(8, "Empty");
  AddDefinition(31, 8, "Only", "pOnly", "x", 3, 1);
  // The highest page report ref of a report without pages is 0, so the first page gets 1. With no
  // user passed, "Unknown" is stored as well.
  Call(report, u"CreateNewPageInstance", {Variant(int16_t{8}), Variant(u"New")});
  EXPECT_EQ(Shown(Get(Call(report, u"CurrentPageInstance").object(), u"PageReportRef")), "Integer:1");
  EXPECT_EQ(Shown(Get(report, u"ReportUserContext")), "String:Unknown");
  EXPECT_EQ(db().Rows("SELECT page_name, page_report_ref, context_user FROM report_page_instance WHERE report_ref = 8"),
            (Rows{{"New", "1", "Unknown"}}));
}

TEST_F(ReportTest, SaveKeepsTheStoredNameAndRefusesUnstorableTexts) {
  std::shared_ptr<Object> report = Loaded(u"ann");
  Call(report, u"SaveReport");
  EXPECT_EQ(db().Rows("SELECT report_name, report_status, context_user FROM report"),
            (Rows{{"Member''s list", "1", "ann"}}));
  // Loads the name as the first save left it. The second save must not change that text again, so
  // the same row is expected with only the status different.
  report = Loaded(u"ann");
  EXPECT_EQ(Shown(Get(report, u"ReportName")), "String:Member''s list");
  Put(report, u"ReportStatus", Variant(static_cast<int32_t>(2)));
  Call(report, u"SaveReport");
  EXPECT_EQ(db().Rows("SELECT report_name, report_status, context_user FROM report"),
            (Rows{{"Member''s list", "2", "ann"}}));

  // A page that cannot be stored: nothing is written, the report row included.
  Put(report, u"ReportStatus", Variant(static_cast<int32_t>(3)));
  // Position 2 is page instance 4, and 300 characters are more than the save accepts. The status 3
  // set above must not reach the store either, so the texts have to be checked before the first
  // write.
  Put(Call(report, u"PageInstanceItem", {Variant(int16_t{2})}).object(), u"PageName",
      Variant(std::u16string(300, u'p')));
  EXPECT_EQ(ErrorNumberOf([&] { Call(report, u"SaveReport"); }), err::kInvalidArgument);
  EXPECT_EQ(db().Rows("SELECT report_status FROM report"), (Rows{{"2"}}));
  EXPECT_EQ(db().Rows("SELECT page_name FROM report_page_instance ORDER BY 1"), (Rows{{"First"}, {"Second"}}));
}

TEST_F(ReportTest, BadStoreRowsFailTheLoad) {
  struct Case {
    const char* what;
    const char* sql;
    int32_t error;
  };
  // Each case spoils one value that the load needs. 40000 is past 32767, the highest 16-bit
  // integer, so it overflows instead of wrapping to a negative ref.
  const Case cases[] = {
      {"a null render page", "UPDATE report SET asp_file_name_new = NULL", err::kInvalidUseOfNull},
      {"a page instance ref beyond 16 bits", "UPDATE report_page_instance SET report_page_instance_ref = 40000 "
                                             "WHERE report_page_instance_ref = 4",
       err::kOverflow},
      {"a null definition order", "UPDATE report_parameter_definition SET parameter_order = NULL WHERE "
                                  "report_parameter_definition_ref = 22",
       err::kInvalidUseOfNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows spoiled by the previous case are still there, so the tables are emptied before
    // seeding the same refs again.
    db().Exec(
        "DELETE FROM report; DELETE FROM report_parameter_definition; DELETE FROM report_page_instance; "
        "DELETE FROM report_parameter; DELETE FROM report_page_instance_parameter");
    Seed();
    db().Exec(c.sql);
    std::shared_ptr<Object> report = New(u"Report");
    EXPECT_EQ(ErrorNumberOf([&] { Call(report, u"LoadReport", {Variant(int16_t{7})}); }), c.error);
  }
}

TEST_F(ReportTest, NoConnectionOutlivesACallAndAReplacedFileIsNotWritten) {
  std::shared_ptr<Object> report = Loaded(u"ann");
  EXPECT_EQ(frame::CurrentModuleState().ReportConnection, nullptr);

  // Another database moved over the path between two calls, as a restore from outside would.
  const std::string replacement = db().path() + ".replacement";
  data::CreateSqliteDatabase(replacement, false, true);
  // Without pooling, no connection to the replacement stays open under its old name once the file
  // is moved.
  const std::u16string at_replacement = u"Provider=SQLite;Data Source=" + FromUtf8(replacement) + u";Pooling=False";
  QueryRows(u"INSERT INTO report (report_ref, report_name, report_status) VALUES (7, 'Restored', 1)", at_replacement);
  // The rename puts the new file at the path in one step. A connection still open from the load
  // would go on using the old file, which no longer has a name.
  ASSERT_EQ(std::rename(replacement.c_str(), db().path().c_str()), 0);
  // SQLite finds these side files by the database's name, so those of the old database would
  // otherwise be taken for the new one's.
  std::remove((db().path() + "-wal").c_str());
  std::remove((db().path() + "-shm").c_str());

  Call(report, u"SaveReport");
  EXPECT_EQ(frame::CurrentModuleState().ReportConnection, nullptr);
  const std::u16string at_path = db().ConnectionString() + u";Pooling=False";
  // The row at the path was "Restored" before the save. Finding the saved name and user there
  // shows that SaveReport opened the path afresh; a write to the old file would have left
  // "Restored" in place.
  EXPECT_EQ(QueryRows(u"SELECT report_name, context_user FROM report", at_path),
            (Rows{{"S:Member''s list", "S:ann"}}));
}


// Every report of the demo association loads with its saved pages, and builds its render URL.
class DemoReportsTest : public DemoDatabaseTest {};

TEST_F(DemoReportsTest, EveryDemoReportLoads) {
  struct Case {
    int16_t report;
    int16_t pages;
    int16_t definitions;
  };
  const Case cases[] = {{1, 2, 4}, {2, 1, 1}, {3, 1, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    Report report;
    report.LoadReport(c.report, u"demo");
    EXPECT_EQ(report.GetPageInstanceCount(), c.pages);
    EXPECT_EQ(report.GetOriginalParameterCount(), c.definitions);
    for (const std::shared_ptr<ReportPageInstance>& page : report.page_instances()) {
      // rfind from position 0 can only match at the start, so this checks that the URL begins with
      // the render path.
      EXPECT_EQ(report.ReportRenderURL(u"k", page->GetReportPageInstanceRef()).rfind(u"/reports/render?", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace tarnbeck::testing
