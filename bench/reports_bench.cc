// The report store's two costs: ReportRenderURL for a page instance of 20 parameters (5 of them
// dates), beside the 35 check sums that URL takes alone (the MD5 share); and one cycle of a report
// page (load a report of 20 definitions with its saved page instance, change two values, save),
// beside the same 88 procedure calls made raw through the data layer.
//
//   TARNBECK_BENCH_DIR=/dev/shm build/bench/reports_bench --benchmark_min_time=1 --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_database.h"
#include "data/connection.h"
#include "frame/module_state.h"
#include "reports/report_store.h"
#include "reports/url_value.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/report.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

// Times the report classes on databases that each benchmark builds for itself. BenchDatabase seeds
// one report with one page instance, and its destructor removes the files. One pair of benchmarks
// sets up a report before the loop and then times either the whole render URL or just the check
// sums of its values. The other pair times a full load, change and save, once through the classes
// and once as raw procedure calls; the raw version has to follow the classes call for call, or the
// comparison no longer holds.
constexpr int kParameters = 20;
// The SQL in BenchDatabase writes the report and page instance refs as literal 1s, so these two
// constants cannot be changed without changing that text.
constexpr int kPageInstance = 1;
constexpr int kReport = 1;
// Both URL benchmarks use this key, so that the check sums timed alone are computed with the same
// key as those in the URL.
constexpr char16_t kKey[] = u"bench-hash-key";

// Callers count from 1, so the dates are parameters 4, 8, 12, 16 and 20.
bool IsDate(int i) { return i % 4 == 0; }  // 5 of the 20

// A membership database (bench_database.h) with report 1: 20 definitions (every fourth a date)
// and page instance 1 with a stored value for each.
class BenchDatabase {
 public:
  BenchDatabase() : path_(bench::NewDatabase("reports", "bench.db", false)) {
    std::string sql =
        "BEGIN; INSERT INTO report (report_ref, report_name, report_file_name_old, report_file_name_new, "
        "report_status, asp_file_name_new, context_user) VALUES (1, 'Bench', 'o', 'n', 1, '/reports/render', 'b');"
        "INSERT INTO report_page_instance (report_page_instance_ref, report_ref, page_name, page_report_ref, "
        "page_report_status, context_user) VALUES (1, 1, 'Page', 1, 1, 'b');";
    for (int i = 1; i <= kParameters; ++i) {
      std::string n = std::to_string(i);
      // The code 6 has to read back as rpdtDate. Otherwise BM_ReportRenderURL_CheckSumsAlone would
      // collect fewer than 35 texts and report an error.
      std::string type = IsDate(i) ? "6" : "3";
      // i % 9 + 1 lies between 1 and 9, so the 0 put before it gives a two-digit day: parameter 4
      // gets 05/03/2024 and parameter 12 gets 04/03/2024.
      std::string day = std::to_string(i % 9 + 1);  // appended, not prefixed: GCC 12 -Wrestrict misfires on "0" + ...
      // The other values contain spaces and an ampersand, which have to be escaped in a URL.
      std::string value = IsDate(i) ? std::string("0").append(day).append("/03/2024") : "Value & text " + n;
      // One number n serves as the ref of the definition, of the stored parameter and of both
      // sides of the link between them, so parameter 2 is ref 2 throughout.
      sql += "INSERT INTO report_parameter_definition (report_parameter_definition_ref, report_ref, parameter_name, "
             "parameter_pass_name, parameter_default_value, parameter_value_type, parameter_order, "
             "parameter_prompt) VALUES (" +
             n + ", 1, 'Name " + n + "', 'p" + n + "', 'default', " + type + ", " + n + ", 'Prompt');";
      sql += "INSERT INTO report_parameter (report_parameter_ref, parameter_name, parameter_value, parameter_prompt, "
             "parameter_user_defined, parameter_value_type, parameter_context_ref, parameter_public) VALUES (" +
             n + ", 'Name " + n + "', '" + value + "', 'Prompt', 0, " + type + ", 'b', 1);";
      sql += "INSERT INTO report_page_instance_parameter (report_page_instance_ref, report_parameter_definition_ref, "
             "report_parameter_ref, user_context) VALUES (1, " +
             n + ", " + n + ", 'b');";
    }
    sql += "COMMIT;";
    sqlite3* db = bench::OpenRaw(path_);
    bench::Exec(db, sql);
    sqlite3_close(db);
  }
  // Deletes the whole directory that holds the file, with everything in it. The path must
  // therefore lie in a directory used by this object alone.
  ~BenchDatabase() { std::filesystem::remove_all(std::filesystem::path(path_).parent_path()); }
  std::u16string ConnectionString() const { return u"Provider=SQLite;Data Source=" + FromUtf8(path_); }

 private:
  std::string path_;
};

void BM_ReportRenderURL_20Parameters5Dates(benchmark::State& state) {
  // Declared before the report and so destroyed after it, which means the files are removed only
  // once the report is gone.
  BenchDatabase db;
  Report report;
  // Loading happens here, outside the loop, so the timing covers building the URL and not reading
  // the parameters.
  report.SetupReportToRender(kReport, kPageInstance, db.ConnectionString());
  for (auto _ : state) {
    benchmark::DoNotOptimize(report.ReportRenderURL(kKey));
  }
}
BENCHMARK(BM_ReportRenderURL_20Parameters5Dates)->Unit(benchmark::kMicrosecond);

// The check sums of that URL alone: each value once (its repeated sum is the same text) and day,
// month and year of each date.
void BM_ReportRenderURL_CheckSumsAlone(benchmark::State& state) {
  BenchDatabase db;
  Report report;
  report.SetupReportToRender(kReport, kPageInstance, db.ConnectionString());
  std::vector<std::u16string> texts;
  // The set belongs to the report's current page instance, so the reference is good only while
  // report lives.
  const ReportParameterSet& set = *report.CurrentPageInstance()->GetParameterSet();
  // Positions count from 1, hence the start at 1 and the inclusive upper bound.
  for (int16_t i = 1; i <= set.GetParameterCount(); ++i) {
    const ReportParameter& parameter = *set.parameters().At(i);
    std::u16string value = ToText(parameter.GetParameterValue());
    texts.push_back(value);
    if (parameter.GetParameterDataType() == rpdtDate) {
      Date date = ToDate(Variant(value));
      DateParts parts = SplitDate(date);
      // The parts are written without leading zeros: 05/03/2024 adds 5, 3 and 2024 to the full
      // text already stored.
      for (int part : {parts.day, parts.month, parts.year}) texts.push_back(FromUtf8(std::to_string(part)));
    }
  }
  // 15 plain values give one text each and 5 dates give four each: 15 + 20 = 35.
  if (texts.size() != 35) state.SkipWithError("the page instance is not the 20 parameters with 5 dates");
  for (auto _ : state) {
    for (const std::u16string& text : texts) benchmark::DoNotOptimize(reports::CheckSum(text, kKey));
  }
}
BENCHMARK(BM_ReportRenderURL_CheckSumsAlone)->Unit(benchmark::kMicrosecond);

// One host page's cycle: load, change two values, save.
void BM_ReportCycle_Classes(benchmark::State& state) {
  BenchDatabase db;
  // LoadReport is not handed a connection string, unlike SetupReportToRender, so the module state
  // must hold it before the loop starts.
  frame::CurrentModuleState().ConnectionString = db.ConnectionString();
  int round = 0;
  for (auto _ : state) {
    // A new object for each iteration, so that every cycle loads from the database and includes
    // construction and destruction.
    Report report;
    report.LoadReport(kReport, u"bench");
    ReportParameterSet& set = *report.PageInstanceItem(Variant(int16_t{1}))->GetParameterSet();
    // The counter makes the text differ in each round, so every save writes a new value. Parameter
    // 4 below is a date and therefore gets a date text.
    set.Item(Variant(u"2"))->PutParameterValue(Variant(FromUtf8("changed " + std::to_string(++round))));
    set.Item(Variant(u"4"))->PutParameterValue(Variant(u"07/04/2024"));
    report.SaveReport();
  }
}
BENCHMARK(BM_ReportCycle_Classes)->Unit(benchmark::kMicrosecond);

// The same procedure calls with the same parameters, made raw on one connection per step as the
// classes do, reading the same columns; no objects, no checks, no conversions of the classes.
void BM_ReportCycle_RawProcedures(benchmark::State& state) {
  BenchDatabase db;
  const std::u16string cs = db.ConnectionString();
  using reports::BooleanIn;
  using reports::IntegerIn;
  using reports::OpenRows;
  using reports::Procedure;
  using reports::VarCharIn;
  // Carries what the load reads over to the save, which writes all of it back along with the two
  // changed values.
  struct Row {
    int32_t definition;
    int32_t ref;
    Variant value;
    std::u16string name;
    std::u16string prompt;
    bool user_defined;
    int32_t type;
    bool is_public;
  };
  int round = 0;
  for (auto _ : state) {
    // Starts empty in each iteration; kept outside the loop it would grow by 20 rows a round, and
    // the save would repeat the old ones.
    std::vector<Row> rows;
    {
      data::Connection report;
      report.Open(cs);
      data::Command props = Procedure(report, u"usp_getReportPropsFromReportRef", {IntegerIn(u"ReportRef", kReport)});
      auto r = OpenRows(props);
      benchmark::DoNotOptimize(r->Value(u"ReportName"));
      r->Close();
      data::Command pages = Procedure(report, u"usp_getReportPageInstsRefFromReportRef", {IntegerIn(u"ReportRef", kReport)});
      r = OpenRows(pages);
      // Only one page instance is seeded, so this body runs once. The load makes 46 calls in all:
      // 6 single ones and 40 through definition_of.
      for (; !r->Eof(); r->MoveNext()) {
        data::Connection page;
        page.Open(cs);
        data::Command row = Procedure(page, u"usp_getReportPageInstanceFromRptPgInstanceRef",
                                      {IntegerIn(u"PageInstanceRef", ToInt32(r->Value(u"ReportPageInstance_Ref")))});
        auto p = OpenRows(row);
        benchmark::DoNotOptimize(p->Value(u"PageName"));
        p->Close();
        data::Connection shared;
        shared.Open(cs);
        // Called once for each definition ref and once more for each stored parameter, 2 x 20
        // calls. It runs on the shared connection while the outer rows are still open there, and
        // closes its own rows before returning.
        auto definition_of = [&](int32_t ref) {
          data::Command d = Procedure(shared, u"usp_getReportDefParamPropsFromReportDefRef",
                                      {IntegerIn(u"ParameterDefinitionRef", ref)});
          auto dr = OpenRows(d);
          benchmark::DoNotOptimize(dr->Value(u"ParameterPassName"));
          dr->Close();
        };
        data::Command definitions =
            Procedure(shared, u"usp_getReportDefRefsFromReportRef", {IntegerIn(u"ReportRef", kReport)});
        auto d = OpenRows(definitions);
        for (; !d->Eof(); d->MoveNext()) definition_of(ToInt32(d->Value(u"ReportParameterDefinition_REF")));
        d->Close();
        data::Command stored = Procedure(shared, u"usp_getReportParameterPropsFromPageInstanceRef",
                                         {IntegerIn(u"PageInstanceRef", kPageInstance)});
        auto s = OpenRows(stored);
        for (; !s->Eof(); s->MoveNext()) {
          // The value stays a Variant until the save turns it into text; the other columns are
          // converted here, to the types their parameters need later.
          Row row_value{ToInt32(s->Value(u"ReportParameterDefinition_REF")), ToInt32(s->Value(u"reportparameter_REF")),
                        s->Value(u"rpparametervalue"), ToText(s->Value(u"rpParametername")),
                        ToText(s->Value(u"ParameterPrompt")), ToBool(s->Value(u"rpParameterUserDefined")),
                        ToInt32(s->Value(u"rpparameterValueType")), ToBool(s->Value(u"parameterpublic"))};
          definition_of(row_value.definition);
          rows.push_back(std::move(row_value));
        }
        s->Close();
        shared.Close();
        page.Close();
      }
      r->Close();
      data::Command definitions = Procedure(report, u"usp_getReportDefParamPropsFromReportRef", {IntegerIn(u"ReportRef", kReport)});
      r = OpenRows(definitions);
      for (; !r->Eof(); r->MoveNext()) benchmark::DoNotOptimize(r->Value(u"parameterpassname"));
      r->Close();
      report.Close();
    }
    // Indexes 1 and 3 are the second and fourth stored rows, the counterparts of items 2 and 4 in
    // BM_ReportCycle_Classes. At least four rows must have been read.
    rows[1].value = Variant(FromUtf8("changed " + std::to_string(++round)));
    rows[3].value = Variant(u"07/04/2024");
    {
      // The save opens connections of its own; those of the load were closed at the end of the
      // block above.
      data::Connection report;
      report.Open(cs);
      Procedure(report, u"usp_updateReport", {IntegerIn(u"ReportRef", kReport), VarCharIn(u"ReportName", u"Bench"),
                                              IntegerIn(u"ReportStatus", 1), VarCharIn(u"ContextUser", u"bench")})
          .Execute();
      data::Connection page;
      page.Open(cs);
      Procedure(page, u"usp_updateReportPageInstance",
                {IntegerIn(u"ReportPageInstanceRef", kPageInstance), VarCharIn(u"PageName", u"Page"),
                 IntegerIn(u"PageReportRef", 1), IntegerIn(u"PageReportStatus", 1), VarCharIn(u"ContextUser", u"bench")})
          .Execute();
      data::Connection set;
      set.Open(cs);
      for (const Row& row : rows) {
        // Two calls per row, the parameter and then its link to the page instance. With the two
        // updates above that makes 42, and 88 together with the load.
        data::Command update = Procedure(
            set, u"usp_updateReportParameter",
            {IntegerIn(u"ParameterRef", row.ref), VarCharIn(u"ParameterName", row.name),
             VarCharIn(u"ParameterValue", ToText(row.value)), VarCharIn(u"ParameterPrompt", row.prompt),
             BooleanIn(u"ParameterUserDefined", row.user_defined), IntegerIn(u"ParameterValueType", row.type),
             VarCharIn(u"ParameterContextRef", u"bench"), BooleanIn(u"ParameterPublic", row.is_public)});
        update.Execute();
        Procedure(set, u"usp_updateXrefReportParamTable",
                  {IntegerIn(u"ReportPageInstanceRef", kPageInstance), IntegerIn(u"ReportParameterDefRef", row.definition),
                   IntegerIn(u"ReportParameterRef", row.ref), VarCharIn(u"UserContext", u"bench")})
            .Execute();
      }
      set.Close();
      page.Close();
      report.Close();
    }
  }
}
BENCHMARK(BM_ReportCycle_RawProcedures)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarnbeck

BENCHMARK_MAIN();
