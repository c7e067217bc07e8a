// BuildEmailText on the embedded database: a 4 KB e-mail text holding 10 distinct tokens of the
// newsletter group, merged for 1,000 recipients of the demo association (the demo's rows plus 1,000
// generated members, each with an e-mail row), one MailMerge object for the whole mailing as the
// staff page keeps it. Beside it the same statements sent straight through sqlite3 on one open
// connection with the same replacements in a UTF-8 text, two ways: prepared, stepped and finalized
// each time with the values written in (Sqlite), and prepared once with the values bound
// (SqlitePrepared, the least a raw program can spend statement by statement), and that again with
// each recipient's statements in one read transaction (SqlitePreparedOneRead), as the library reads
// them (mail_merge_text.cc). The ratios of the library to each are printed at the end.
//
//   build/bench/messaging_bench --benchmark_min_time=2 --benchmark_repetitions=5
//
// The database goes to a temporary directory under TARNBECK_BENCH_DIR (default /tmp). Each reported
// iteration is one recipient.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_database.h"
#include "bench_ratio.h"
#include "frame/module_state.h"
#include "messaging/mail_merge_pass.h"
#include "tarnbeck/mail_merge.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

using bench::Exec;

constexpr int kRecipients = 1000;
constexpr int kFirstEmail = 1001;  // the generated e-mail rows: kFirstEmail .. kFirstEmail + kRecipients - 1
constexpr int32_t kNewsletter = 3;

// The first column of the first row of `sql` as text; `found` false for no row or a null.
std::string Step(sqlite3* db, const std::string& sql, bool* found = nullptr) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
  }
  std::string value;
  const bool row = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL;
  if (row) value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  if (found != nullptr) *found = row;
  return value;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

const std::string& MailingDatabase() {
  static const std::string path = [] {
    std::string file = bench::NewDatabase("messaging", "demo.db", true);
    sqlite3* db = bench::OpenRaw(file);
    Exec(db, "BEGIN");
    for (int i = 0; i < kRecipients; ++i) {
      const std::string n = std::to_string(1000 + i);
      const std::string e = std::to_string(kFirstEmail + i);
      Exec(db,
           "INSERT INTO individual (individual_ref, title, forenames, surname, known_as, salutation, label_name) "
           "VALUES (" +
               n + ", 'Ms', 'Reader', 'Member" + n + "', 'Reader', 'Ms Member" + n + "', 'Ms R Member" + n +
               "');"
               "INSERT INTO location (location_ref, address1, town, postcode) VALUES (" +
               n + ", '" + n + " Long Road', 'Fellgate', 'ZZ9 " + std::to_string(i % 10) +
               "AA');"
               "INSERT INTO member (member_ref, individual_ref, account_name, invoice_location, receipt_location) "
               "VALUES (" +
               n + ", " + n + ", 'Ms R Member" + n + "', " + n + ", " + n +
               ");"
               "INSERT INTO email (email_ref, individual_ref, type, email_address, main_email) VALUES (" +
               e + ", " + n + ", 21, 'reader" + n + "@example.org', 'Y')");
    }
    Exec(db, "COMMIT");
    sqlite3_close(db);
    return file;
  }();
  return path;
}

// About 4 KB: ten distinct tokens of the newsletter group, some of them more than once.
std::u16string Letter() {
  std::u16string text =
      u"Dear [Salutation],\r\n\r\n[Title] [Forenames] [Surname] (known to us as [KnownAs]), membership number "
      u"[MemberNo], account [AccountName].\r\n";
  const std::u16string paragraph =
      u"The society's autumn programme opens with field days across the fells; members in [InvoiceTown] and "
      u"around postcode [Postcode] will find the nearest session listed overleaf. Please bring this letter, "
      u"addressed to [LabelName], to the registration desk.\r\n";
  while (text.size() < 4000) text += paragraph;
  return text + u"\r\nYours, the membership office ([MemberNo])\r\n";
}

void BM_MergeLetter_Library(benchmark::State& state) {
  frame::CurrentModuleState().ConnectionString = u"Provider=SQLite;Data Source=" + FromUtf8(MailingDatabase());
  const std::u16string letter = Letter();
  MailMerge mm;
  int i = 0;
  for (auto _ : state) {
    std::u16string body = letter;
    const int32_t email = kFirstEmail + (i++ % kRecipients);
    if (mm.BuildEmailText(body, email, kNewsletter, true, u"").empty()) state.SkipWithError("merge failed");
    benchmark::DoNotOptimize(body);
  }
  state.counters["letter_chars"] = static_cast<double>(letter.size());
}

void BM_MergeLetter_Sqlite(benchmark::State& state) {
  sqlite3* db = bench::OpenRaw(MailingDatabase());
  const std::string letter = ToUtf8(Letter());
  int i = 0;
  for (auto _ : state) {
    std::string body = letter;
    const std::string email = std::to_string(kFirstEmail + (i++ % kRecipients));
    const std::string individual = Step(db, "SELECT ifnull(individual_ref,0) FROM email WHERE email_ref= " + email);
    const std::string member = Step(db, "SELECT member_ref FROM member WHERE individual_ref = " + individual);
    // The group's statements, as LoadSqlFields reads them.
    std::vector<std::pair<std::string, std::string>> fields;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT m.merge_field , m.merge_sql FROM web_mailmerge m JOIN web_mailmerge_permission p ON "
                       "p.web_mailmerge_ref = m.web_mailmerge_ref AND web_mailmerge_group_ref = 3 ORDER BY "
                       "m.merge_description",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      fields.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                          reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    }
    sqlite3_finalize(stmt);
    for (auto& [token, statement] : fields) {
      if (body.find(token) == std::string::npos) continue;
      ReplaceAll(statement, "[/MEM]", member);
      bool found = false;
      const std::string value = Step(db, statement, &found);
      if (!found) state.SkipWithError("a value is missing");
      ReplaceAll(body, token, value);
    }
    benchmark::DoNotOptimize(body);
  }
  sqlite3_close(db);
}

// A statement prepared once; Run binds `value` to every parameter and gives the first column of
// the first row (`found` false for no row or a null).
class Prepared {
 public:
  Prepared(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
    }
  }
  ~Prepared() { sqlite3_finalize(stmt_); }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  std::string Run(int64_t value, bool* found = nullptr) {
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt_); ++i) sqlite3_bind_int64(stmt_, i, value);
    std::string text;
    const bool row = sqlite3_step(stmt_) == SQLITE_ROW && sqlite3_column_type(stmt_, 0) != SQLITE_NULL;
    if (row) text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, 0));
    sqlite3_reset(stmt_);
    if (found != nullptr) *found = row;
    return text;
  }
  sqlite3_stmt* stmt() { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// `one_read`: each recipient's statements in one read transaction, as the library reads them.
void MergePrepared(benchmark::State& state, bool one_read) {
  sqlite3* db = bench::OpenRaw(MailingDatabase());
  const std::string letter = ToUtf8(Letter());
  Prepared individual_of(db, "SELECT ifnull(individual_ref,0) FROM email WHERE email_ref= ?");
  Prepared member_of(db, "SELECT member_ref FROM member WHERE individual_ref = ?");
  Prepared group_fields(db,
                        "SELECT m.merge_field , m.merge_sql FROM web_mailmerge m JOIN web_mailmerge_permission p ON "
                        "p.web_mailmerge_ref = m.web_mailmerge_ref AND web_mailmerge_group_ref = 3 ORDER BY "
                        "m.merge_description");
  // Each field's statement, prepared once with the member as its parameter.
  std::vector<std::pair<std::string, std::unique_ptr<Prepared>>> fields;
  while (sqlite3_step(group_fields.stmt()) == SQLITE_ROW) {
    std::string statement = reinterpret_cast<const char*>(sqlite3_column_text(group_fields.stmt(), 1));
    ReplaceAll(statement, "[/MEM]", "?");
    fields.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(group_fields.stmt(), 0)),
                        std::make_unique<Prepared>(db, statement));
  }
  sqlite3_reset(group_fields.stmt());
  int i = 0;
  for (auto _ : state) {
    std::string body = letter;
    if (one_read) Exec(db, "BEGIN");
    const int64_t email = kFirstEmail + (i++ % kRecipients);
    const int64_t member = std::stoll(member_of.Run(std::stoll(individual_of.Run(email))));
    // The group's statements are read for every recipient, as LoadSqlFields reads them.
    while (sqlite3_step(group_fields.stmt()) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(group_fields.stmt(), 0));
      benchmark::DoNotOptimize(sqlite3_column_text(group_fields.stmt(), 1));
    }
    sqlite3_reset(group_fields.stmt());
    for (auto& [token, statement] : fields) {
      if (body.find(token) == std::string::npos) continue;
      bool found = false;
      const std::string value = statement->Run(member, &found);
      if (!found) state.SkipWithError("a value is missing");
      ReplaceAll(body, token, value);
    }
    if (one_read) Exec(db, "COMMIT");
    benchmark::DoNotOptimize(body);
  }
  fields.clear();
  sqlite3_close(db);
}

void BM_MergeLetter_SqlitePrepared(benchmark::State& state) { MergePrepared(state, false); }
void BM_MergeLetter_SqlitePreparedOneRead(benchmark::State& state) { MergePrepared(state, true); }

// The one scan of the letter for the newsletter group's twelve tokens (messaging/mail_merge_pass.h),
// without any statement.
void BM_TokenMerge_Scan(benchmark::State& state) {
  const std::u16string letter = Letter();
  const std::vector<std::u16string> tokens{u"[AccountName]", u"[Forenames]", u"[Postcode]",   u"[InvoiceTown]",
                                           u"[KnownAs]",     u"[LabelName]", u"[Email]",      u"[MemberNo]",
                                           u"[Salutation]",  u"[Surname]",   u"[Title]",      u"[Honours]"};
  for (auto _ : state) {
    messaging::TokenMerge merge(letter, tokens);
    benchmark::DoNotOptimize(merge.Occurs(0));
  }
}

BENCHMARK(BM_MergeLetter_Library)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TokenMerge_Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeLetter_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeLetter_SqlitePrepared)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeLetter_SqlitePreparedOneRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarnbeck

int main(int argc, char** argv) {
  return tarnbeck::bench::RunWithRatios(argc, argv,
                                        {{"BM_MergeLetter_Library", "BM_MergeLetter_Sqlite", 1.15},
                                         {"BM_MergeLetter_Library", "BM_MergeLetter_SqlitePrepared", 0},
                                         {"BM_MergeLetter_Library", "BM_MergeLetter_SqlitePreparedOneRead", 0}});
}
