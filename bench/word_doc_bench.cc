// The CPD statement: 5 periods of 20 courses each, from a template of about 50 KB, built and saved by
// WordDoc.GenerateCPDDocument on the embedded database; beside it, as the anchor, the same document
// built with python-docx from the same data and template in the same run
// (bench/cpd_statement_python_docx.py, timed inside Python without its start-up).
//
//   build/bench/word_doc_bench --benchmark_min_time=2 --benchmark_repetitions=5
//
// Files go to a temporary directory under TARNBECK_BENCH_DIR (default /tmp; /dev/shm leaves out the
// disk's syncs).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_database.h"
#include "docengine/package.h"
#include "tarnbeck/text.h"
#include "tarnbeck/word_doc.h"

namespace tarnbeck {
namespace {

// Period p covers the year 2020 + p, so five periods end in 2024, the end year written into the
// ind_programme row in Files(); another count needs that date changed as well.
constexpr int kPeriods = 5;
// Course c is dated 10 + c March, so 20 courses run from the 10th to the 29th; a count above 22
// would produce a day past the 31st.
constexpr int kCoursesPerPeriod = 20;
constexpr size_t kTemplateBytes = 50 * 1024;

using bench::Exec;

// Text and bookmark name go into the XML unescaped, so neither may hold "<", "&" or a double
// quote. Empty text leaves out the run, and without a bookmark the id is ignored. The start and
// end marks must carry the same id, since that is what pairs them.
std::string Paragraph(const std::string& text, const std::string& bookmark = {}, int id = 0) {
  std::string run = text.empty() ? std::string() : "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
  if (bookmark.empty()) return "<w:p>" + run + "</w:p>";
  const std::string n = std::to_string(id);
  return "<w:p><w:bookmarkStart w:id=\"" + n + "\" w:name=\"" + bookmark + "\"/>" + run + "<w:bookmarkEnd w:id=\"" + n +
         "\"/></w:p>";
}

// The template as a package of `kind` ("template" or "document"), of filler text until it holds
// kTemplateBytes, with the statement's bookmarks.
std::string Template(const std::string& kind) {
  std::string bookmarks;
  // Ids must be unique within the document: the eight names take 1 to 8, which leaves 9 for
  // CPDStatement at the end of the body.
  int id = 1;
  for (const char* name : {"memberName", "programmeName", "programmeValue", "programmeUnit", "programmeStart",
                           "programmeEnd", "programmeStatus", "programmeGrade"}) {
    bookmarks += Paragraph("", name, id++);
  }
  static const char* const kWords[] = {"member", "survey", "boundary", "practice", "society", "course", "period",
                                       "statement", "professional", "development", "record", "hours", "points",
                                       "council", "standard", "guidance", "client", "review", "annual", "scheme"};
  // A fixed seed gives the same words on every run, so sizes and timings stay comparable. The
  // unsigned arithmetic wraps at 2^32 by definition.
  uint32_t seed = 12345;
  std::string filler;
  // The archive's size is known only once it is built, so each pass adds 50 paragraphs to the
  // filler and rebuilds the whole package. The result therefore usually ends somewhat above
  // kTemplateBytes.
  for (;;) {
    for (int p = 0; p < 50; ++p) {
      std::string text;
      for (int w = 0; w < 14; ++w) {
        // The word comes from the upper 16 bits because the low bits of such a generator repeat
        // quickly. The first step gives 3554416254; shifted right by 16 that is 54236, and modulo
        // 20 it is 16, "client".
        seed = seed * 1103515245 + 12345;
        text += std::string(kWords[(seed >> 16) % 20]) + (w == 13 ? "." : " ");
      }
      filler += Paragraph(text);
    }
    docengine::Package package;
    package.Put("[Content_Types].xml",
                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.wordprocessingml." + kind + ".main+xml\"/></Types>");
    package.Put("_rels/.rels",
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    package.Put("word/document.xml",
                "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                    Paragraph("CPD statement") + bookmarks + filler + Paragraph("", "CPDStatement", id) +
                    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                    "w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr></w:body></w:document>");
    std::string bytes = package.Archive();
    if (bytes.size() >= kTemplateBytes) return bytes;
  }
}

struct Fixture {
  std::string dir;
  std::string database;
  std::string dotx;
  std::string docx;
};

// Builds the database and both templates on the first call and returns the same paths afterwards,
// so the rows with fixed keys are inserted once per process.
const Fixture& Files() {
  static const Fixture fixture = [] {
    const std::string database = bench::NewDatabase("cpd", "cpd.db", true);
    const std::string dir = std::filesystem::path(database).parent_path().string();
    Fixture f{dir, database, dir + "/statement.dotx", dir + "/statement.docx"};
    sqlite3* db = bench::OpenRaw(f.database);
    // One transaction around all the inserts avoids a commit, and its disk sync, for every row.
    Exec(db, "BEGIN");
    Exec(db, "INSERT INTO ind_programme (ind_prog_ref, individual_ref, programme_ref, value, start_date, end_date, "
             "status, grade_ref) VALUES (100, 1, 1, '100', '2020-01-01 00:00:00', '2024-12-31 00:00:00', 71, 2)");
    for (int p = 0; p < kPeriods; ++p) {
      const std::string year = std::to_string(2020 + p);
      // The keys 100 to 104 serve as both period_ref and ind_period_ref, which lets the course
      // rows below reuse the same string.
      const std::string period = std::to_string(100 + p);
      Exec(db, "INSERT INTO cpd_period (period_ref, programme_ref, description) VALUES (" + period + ", 1, '" + year +
                   " CPD year')");
      Exec(db, "INSERT INTO ind_period (ind_period_ref, ind_prog_ref, period_ref, value, start_date, end_date, "
               "grade_ref) VALUES (" + period + ", 100, " + period + ", '20', '" + year + "-01-01 00:00:00', '" + year +
               "-12-31 00:00:00', 1)");
      // For c = 5 in the first period this gives course_ref 2, value 6 and the date 2020-03-15.
      for (int c = 0; c < kCoursesPerPeriod; ++c) {
        const std::string day = std::to_string(10 + c);
        Exec(db, "INSERT INTO ind_cpd (ind_period_ref, course_ref, value, detail, start_date, end_date) VALUES (" +
                     period + ", " + std::to_string(1 + c % 4) + ", '" + std::to_string(c + 1) + "', 'Course detail " +
                     day + "', '" + year + "-03-" + day + " 00:00:00', '" + year + "-03-" + day + " 00:00:00')");
        // Even values of c get a source row, 10 of the 20 in a period. It must directly follow the
        // ind_cpd insert, because last_insert_rowid() refers to the connection's latest insert.
        if (c % 2 == 0) {
          Exec(db, "INSERT INTO cpd_source (ind_cpd_ref, object_ref) VALUES (last_insert_rowid(), 1)");
        }
      }
    }
    Exec(db, "COMMIT");
    sqlite3_close(db);
    std::ofstream(f.dotx, std::ios::binary) << Template("template");
    std::ofstream(f.docx, std::ios::binary) << Template("document");
    static std::string made = f.dir;  // outlives the fixture, which is destroyed before this runs
    // Exit handlers and static destructors run in reverse order, so `made`, constructed before
    // this registration, still exists when the handler reads it.
    std::atexit([] { std::filesystem::remove_all(made); });
    return f;
  }();
  return fixture;
}

// Needs a WordDoc that has been through PrepareStatement. The path and connection string
// conversions happen here, so they count towards the measured time.
bool GenerateOnce(WordDoc& doc, const std::string& out) {
  std::u16string template_path = FromUtf8(Files().dotx);
  std::u16string save_path = FromUtf8(out);
  return doc.GenerateCPDDocument(template_path, save_path, u"Provider=SQLite;Data Source=" + FromUtf8(Files().database),
                                 std::nullopt);
}

// 100 is the ind_prog_ref inserted by Files(), and the column alias memberName matches a bookmark
// name in the template. One call per WordDoc is enough for repeated GenerateOnce calls.
void PrepareStatement(WordDoc& doc) {
  doc.PutIndProgrammeRef(100);
  std::u16string sql = u"SELECT surname AS memberName FROM individual WHERE individual_ref = 1";
  doc.AddSqlBookMark(sql);
}

void BM_CpdStatement_Library(benchmark::State& state) {
  WordDoc doc;
  PrepareStatement(doc);
  // Calling Files() here keeps the fixture's construction out of the timed loop.
  const std::string out = Files().dir + "/library.docx";
  for (auto _ : state) {
    if (!GenerateOnce(doc, out)) state.SkipWithError(("GenerateCPDDocument failed: " + ToUtf8(doc.GetErrDesc())).c_str());
  }
  state.counters["template_bytes"] = static_cast<double>(std::filesystem::file_size(Files().dotx));
  state.counters["document_bytes"] = static_cast<double>(std::filesystem::file_size(out));
}
BENCHMARK(BM_CpdStatement_Library)->Unit(benchmark::kMillisecond);

// python-docx building the same document, and the library's time measured beside it: ms per
// document of each and their ratio.
void BM_CpdStatement_PythonDocxAnchor(benchmark::State& state) {
  // The script is looked up beside this source file, so the source tree must be present at run
  // time.
  const std::string script = (std::filesystem::path(__FILE__).parent_path() / "cpd_statement_python_docx.py").string();
  constexpr int kRuns = 20;
  for (auto _ : state) {
    const std::string command = "/usr/bin/python3 '" + script + "' '" + Files().docx + "' '" + Files().database + "' '" +
                                Files().dir + "/python.docx' " + std::to_string(kRuns) + " 100";
    // pclose runs on every way out of the iteration, including the early return, and waits for the
    // script to end.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::array<char, 64> line{};
    if (!pipe || fgets(line.data(), line.size(), pipe.get()) == nullptr) {
      state.SkipWithError("python-docx did not run");
      return;
    }
    const double python_ms = std::atof(line.data());
    WordDoc doc;
  PrepareStatement(doc);
    GenerateOnce(doc, Files().dir + "/library.docx");  // warm-up, as the script has
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) GenerateOnce(doc, Files().dir + "/library.docx");
    const double library_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRuns;
    // Manual time is given in seconds, hence the division. The benchmark's reported time is thus
    // python-docx's, while the library's appears only in the counters.
    state.SetIterationTime(python_ms / 1000);
    state.counters["python_docx_ms"] = python_ms;
    state.counters["library_ms"] = library_ms;
    // Above 1 the library is faster: 60 ms against 20 ms gives 3.
    state.counters["python_over_library"] = python_ms / library_ms;
  }
}
// One iteration is enough, as it already averages kRuns documents for the library and passes the
// same count to the script.
BENCHMARK(BM_CpdStatement_PythonDocxAnchor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnbeck

BENCHMARK_MAIN();
