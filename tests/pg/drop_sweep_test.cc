// Writing members of address, a report save, and a mail merge of one recipient with the connection
// dropped at each of their statements in turn, on PostgreSQL through the ODBC provider.
//
// A member is run once cleanly, counting the statements it sends (every SQLExecute and SQLExecDirect
// of the data layer, and the commit that ends its write lock). Then, for each statement N, on a fresh
// copy of the same seeded database, the member runs again and the server ends the backend of its
// connection just before statement N (pg_terminate_backend from a superuser psql connection, waited
// for until the backend is gone). Each run must:
//  - fail with the data layer's connection error (its number, source and the driver's SQLSTATE), or
//    with the member's own report of a row its insert did not get (address.h: "... was not stored");
//  - leave the database as it was before the member: the member's write lock is one transaction on
//    this engine, which the server rolls back with the dropped connection, so nothing is half-written;
//  - be followed by a call on the same thread that works: the pool drops the dead session and opens a
//    new one, and the member then stores exactly what the clean run stored.
// A member that only reads (the merge) may instead give the clean run's result: a step whose first
// statement finds its connection gone runs it again once on a new one (odbc_session.cc). What a
// member does before the statements it is swept over (a report's load) is not counted.
//
// The counter is this file's own: it interposes the driver manager's entry points that send a
// statement (the data layer's calls resolve to these definitions when the program is linked; each
// passes on to unixODBC's through dlsym(RTLD_NEXT)), so the library needs no hook for it. Unarmed,
// they only pass the call on, so the other tests of this program are not affected. SQLAllocHandle is
// interposed too, to know each statement's connection: the cut ends that connection's backend
// (asked of it with pg_backend_pid() on a statement of the test's own), not the member's others.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "data/data_errors.h"
#include "data/pool.h"
#include "faults/address_seed.h"
#include "frame/module_state.h"
#include "pg/pg_cluster.h"
#include "support/database_test.h"
#include "support/error_of.h"
#include "tarnbeck/address.h"
#include "tarnbeck/error.h"
#include "tarnbeck/mail_merge.h"
#include "tarnbeck/report.h"
#include "tarnbeck/report_page_instance.h"
#include "tarnbeck/report_parameter.h"
#include "tarnbeck/report_parameter_set.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

// The statements of the calls in progress, and the cut to make among them.
struct StatementCounter {
  bool armed = false;
  int count = 0;
  int cut_at = 0;             // 1-based; 0: count only
  std::string database;       // whose backends are ended
  int backends_ended = 0;     // by the cut
  std::vector<std::string> texts;
  std::map<SQLHSTMT, std::string> prepared;  // statement handle -> its text
};

StatementCounter& Counter() {
  static StatementCounter counter;
  return counter;
}

// The statements of its scope are not counted (a member's preparation).
class Uncounted {
 public:
  Uncounted() : armed_(Counter().armed) { Counter().armed = false; }
  ~Uncounted() { Counter().armed = armed_; }
  Uncounted(const Uncounted&) = delete;
  Uncounted& operator=(const Uncounted&) = delete;

 private:
  bool armed_;
};

template <typename Fn>
Fn Next(const char* name) {
  void* next = dlsym(RTLD_NEXT, name);
  if (next == nullptr) std::abort();  // the program is linked with the driver manager
  return reinterpret_cast<Fn>(next);
}

using AllocHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
using ExecDirectFn = SQLRETURN (*)(SQLHSTMT, SQLCHAR*, SQLINTEGER);

// The connection of each statement handle the program allocated (any thread, armed or not: a kept
// prepared statement may have been allocated before the counter was armed).
std::mutex& HandlesMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<SQLHANDLE, SQLHDBC>& ConnectionOfStatement() {
  static std::map<SQLHANDLE, SQLHDBC> handles;
  return handles;
}
SQLHDBC ConnectionOf(SQLHSTMT statement) {
  std::lock_guard lock(HandlesMutex());
  auto it = ConnectionOfStatement().find(statement);
  return it == ConnectionOfStatement().end() ? nullptr : it->second;
}

// The server process of `connection`, asked on a statement of its own (0 when it cannot say).
int BackendOf(SQLHDBC connection) {
  static auto alloc = Next<AllocHandleFn>("SQLAllocHandle");
  static auto exec = Next<ExecDirectFn>("SQLExecDirect");
  SQLHSTMT statement = nullptr;
  if (connection == nullptr || !SQL_SUCCEEDED(alloc(SQL_HANDLE_STMT, connection, &statement))) return 0;
  SQLINTEGER pid = 0;
  SQLCHAR text[] = "SELECT pg_backend_pid()";
  if (!SQL_SUCCEEDED(exec(statement, text, SQL_NTS)) || !SQL_SUCCEEDED(SQLFetch(statement)) ||
      !SQL_SUCCEEDED(SQLGetData(statement, 1, SQL_C_SLONG, &pid, 0, nullptr))) {
    pid = 0;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  return pid;
}

// Called just before a statement (or the commit) reaches the driver on `connection`.
void BeforeStatement(const std::string& text, SQLHDBC connection) {
  StatementCounter& c = Counter();
  if (!c.armed) return;
  c.texts.push_back(text);
  if (++c.count != c.cut_at) return;
  // The backend of the statement's own connection goes (the member's other pooled connections, if
  // any, stay), and pg_terminate_backend waits (up to 10 s) until it has exited.
  const int pid = BackendOf(connection);
  if (pid == 0) return;
  PgRows ended = RunAsSuperuser("postgres", "SELECT count(*) FILTER (WHERE pg_terminate_backend(pid, 10000)) FROM "
                                            "pg_stat_activity WHERE datname = '" +
                                                c.database + "' AND pid = " + std::to_string(pid));
  c.backends_ended = ended.empty() ? 0 : std::stoi(ended[0][0]);
}

}  // namespace
}  // namespace tarnbeck::testing

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  static auto next = tarnbeck::testing::Next<tarnbeck::testing::AllocHandleFn>("SQLAllocHandle");
  SQLRETURN rc = next(type, input, output);
  if (type == SQL_HANDLE_STMT && SQL_SUCCEEDED(rc)) {
    std::lock_guard lock(tarnbeck::testing::HandlesMutex());
    tarnbeck::testing::ConnectionOfStatement()[*output] = input;
  }
  return rc;
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
  static auto next = tarnbeck::testing::Next<SQLRETURN (*)(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLPrepare");
  tarnbeck::testing::StatementCounter& c = tarnbeck::testing::Counter();
  if (c.armed) {
    c.prepared[statement] = length == SQL_NTS ? std::string(reinterpret_cast<const char*>(text))
                                              : std::string(reinterpret_cast<const char*>(text), length);
  }
  return next(statement, text, length);
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT statement) {
  static auto next = tarnbeck::testing::Next<SQLRETURN (*)(SQLHSTMT)>("SQLExecute");
  tarnbeck::testing::StatementCounter& c = tarnbeck::testing::Counter();
  if (c.armed) {
    auto it = c.prepared.find(statement);
    tarnbeck::testing::BeforeStatement(it == c.prepared.end() ? std::string("(prepared earlier)") : it->second,
                                       tarnbeck::testing::ConnectionOf(statement));
  }
  return next(statement);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
  static auto next = tarnbeck::testing::Next<SQLRETURN (*)(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLExecDirect");
  if (tarnbeck::testing::Counter().armed) {
    tarnbeck::testing::BeforeStatement(length == SQL_NTS ? std::string(reinterpret_cast<const char*>(text))
                                                         : std::string(reinterpret_cast<const char*>(text), length),
                                       tarnbeck::testing::ConnectionOf(statement));
  }
  return next(statement, text, length);
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
  static auto next = tarnbeck::testing::Next<SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT)>("SQLEndTran");
  if (completion == SQL_COMMIT) {
    tarnbeck::testing::BeforeStatement("COMMIT", type == SQL_HANDLE_DBC ? static_cast<SQLHDBC>(handle) : nullptr);
  }
  return next(type, handle, completion);
}

}  // extern "C"

namespace tarnbeck::testing {
namespace {

using ::testing::HasSubstr;

// The address fault sweep's rows, then each identity's sequence moved past the keys they give.
constexpr char kSequencesPastTheSeed[] = R"sql(
DO $$
DECLARE
  r record;
BEGIN
  FOR r IN SELECT table_name, column_name FROM information_schema.columns
           WHERE table_schema = 'public' AND is_identity = 'YES' LOOP
    EXECUTE format('SELECT setval(pg_get_serial_sequence(%L, %L), max(%I)) FROM %I HAVING max(%I) IS NOT NULL',
                   quote_ident(r.table_name), r.column_name, r.column_name, r.table_name, r.column_name);
  END LOOP;
END
$$;
)sql";

// Every row of every table of the library, as text; times written as "<time>" (the clean run and a
// later one stamp their rows at different moments).
std::string Contents(const std::string& database) {
  PgRows rows = RunAsSuperuser(
      database,
      "SELECT table_name, query_to_xml(format('SELECT * FROM %I t ORDER BY t::text', table_name), true, false, '') "
      "FROM information_schema.tables WHERE table_schema = 'public' AND table_type = 'BASE TABLE' ORDER BY 1");
  std::string out;
  for (const auto& row : rows) out += row[0] + ":\n" + row[1] + "\n";
  static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?)");
  return std::regex_replace(out, time, "<time>");
}

// The statements that put each sequence back where it is now (a rolled-back transaction does not
// give back the values it took, and the call after the cut must hand out the clean run's keys).
std::string SequenceRestore(const std::string& database) {
  PgRows rows = RunAsSuperuser(database,
                               "SELECT format('SELECT setval(%L, %s, %L);', format('%I.%I', schemaname, sequencename), "
                               "coalesce(last_value, start_value), last_value IS NOT NULL) FROM pg_sequences");
  std::string out;
  for (const auto& row : rows) out += row[0] + "\n";
  return out;
}

// A database of its own copied from `template_name`, dropped at the end.
class CopiedDatabase {
 public:
  CopiedDatabase(const std::string& template_name, const std::string& name) : name_(name) {
    RunAsSuperuser("postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    RunAsSuperuser("postgres",
                   "CREATE DATABASE " + name_ + " TEMPLATE " + template_name + " OWNER " + PgCluster::Get().user);
  }
  ~CopiedDatabase() {
    data::ClearSessionPool();
    try {
      RunAsSuperuser("postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping " << name_ << ": " << e.what();
    }
  }
  const std::string& name() const { return name_; }
  std::u16string ConnectionString() const { return FromUtf8(PgCluster::Get().ConnectionString(name_)); }

 private:
  std::string name_;
};

// A member, called on a new object; gives its result and what it wrote back, as text.
struct MemberCase {
  const char* name;
  std::function<std::string(const std::u16string& connection_string)> call;
  bool demo = false;    // on the demo association (else the address fault sweep's rows)
  bool writes = true;   // in one write lock, committed as it ends
};

// Report 3 of the demo loaded (not counted), page 4's name and each of its values set to `text`, then
// saved: the page's parameter rows are replaced and its new values inserted in one transaction.
std::string SaveReport3(const std::u16string& cs, const std::u16string& text) {
  ResetModuleState();
  frame::CurrentModuleState().ConnectionString = cs;
  Report report;
  {
    Uncounted preparation;
    report.LoadReport(3, u"demo", std::u16string());
    std::shared_ptr<ReportPageInstance> page = report.PageInstanceItem(Variant(u"4"));
    page->PutPageName(text);
    for (const std::shared_ptr<ReportParameter>& parameter : page->GetParameterSet()->parameters()) {
      parameter->PutParameterValue(Variant(text));
    }
  }
  report.SaveReport();
  return "saved";
}

std::string N(int32_t v) { return std::to_string(v); }

const MemberCase kCases[] = {
    {"AmmendLocationReplacesIndividualAddress",
     [](const std::u16string& cs) {
       address a;
       int32_t ent_loc_ref = 7;
       std::u16string display, country, main = u"Y";
       bool invoice = false;
       int32_t result = a.AmmendLocation(u"INDIVIDUAL", 1, ent_loc_ref, display, u"", u"9 Far Rd", u"", u"", u"Leeds",
                                         u"", u"", country, 0, main, 3, u"Add1,Address:|", false, invoice, 0, 0, 0, 0,
                                         u"", cs);
       return "result " + N(result) + ", link " + N(ent_loc_ref) + ", display " + ToUtf8(display) + ", main " +
              ToUtf8(main) + ", invoice " + N(invoice) + ", LastError " + ToUtf8(a.GetLastError());
     }},
    {"AmmendLocationNewIndividualAddress",
     [](const std::u16string& cs) {
       address a;
       int32_t ent_loc_ref = 0;
       std::u16string display, country, main = u"N";
       bool invoice = false;
       int32_t result = a.AmmendLocation(u"individual", 2, ent_loc_ref, display, u"Home", u"4 Side St", u"", u"",
                                         u"Hull", u"", u"hu1 1aa", country, 10, main, 3, u"Add1,Address:|Town,Town|",
                                         false, invoice, 0, 1, 1, 0, u"", cs);
       return "result " + N(result) + ", link " + N(ent_loc_ref) + ", display " + ToUtf8(display) + ", country " +
              ToUtf8(country) + ", main " + ToUtf8(main) + ", invoice " + N(invoice) + ", LastError " +
              ToUtf8(a.GetLastError());
     }},
    {"InsertIndividualAddress",
     [](const std::u16string& cs) {
       address a;
       std::u16string display, country, main = u"Y";
       uint8_t edit_link = 1;
       bool invoice = false;
       int32_t result = a.InsertIndividualAddress(1, display, u"Home", u"2 Low Rd", u"", u"", u"York", u"", u"yo1 1aa",
                                                  country, 10, 3, 0, int16_t{0}, main, edit_link, invoice, u"note", cs);
       return "result " + N(result) + ", display " + ToUtf8(display) + ", country " + ToUtf8(country) + ", main " +
              ToUtf8(main) + ", edit link " + N(edit_link) + ", invoice " + N(invoice) + ", LastError " +
              ToUtf8(a.GetLastError());
     }},
    {"SaveReport", [](const std::u16string& cs) { return SaveReport3(cs, u"Dropped save"); }, true},
    {"MailMergeOfOneRecipient",
     [](const std::u16string& cs) {
       ResetModuleState();
       MailMerge merge;
       std::u16string body = u"Dear [Surname] ([KnownAs]), member [MemberNo]";
       std::u16string result = merge.BuildEmailText(body, 1, 1, false, cs);
       return "result " + ToUtf8(result) + ", body " + ToUtf8(body) + ", LastError " + ToUtf8(merge.GetLastError());
     },
     true, false},
};

class DropSweepTest : public ::testing::TestWithParam<MemberCase> {};

TEST_P(DropSweepTest, TheConnectionDroppedBeforeEachStatement) {
  const MemberCase& member = GetParam();
  const auto started = std::chrono::steady_clock::now();
  PgDatabase seeded;
  seeded.Load(member.demo);
  if (!member.demo) seeded.Exec(std::string(kAddressSeed) + kSequencesPastTheSeed);
  StatementCounter& counter = Counter();
  auto arm = [&](const std::string& database, int cut_at) {
    counter = StatementCounter{};
    counter.armed = true;
    counter.database = database;
    counter.cut_at = cut_at;
  };

  // The clean run: its statements, its outcome and what it stored.
  const std::string copies = "tb_drop_" + std::to_string(getpid()) + "_";  // names within 63 bytes
  CopiedDatabase clean_db(seeded.name(), copies + "c");
  const std::string seeded_contents = Contents(clean_db.name());
  arm(clean_db.name(), 0);
  const std::string clean = member.call(clean_db.ConnectionString());
  counter.armed = false;
  const std::vector<std::string> clean_texts = counter.texts;
  const std::string stored = Contents(clean_db.name());
  ASSERT_FALSE(clean_texts.empty());
  if (member.writes) {
    ASSERT_NE(stored, seeded_contents) << "the clean run wrote nothing: " << clean;
    EXPECT_EQ(clean_texts.back(), "COMMIT");  // one transaction, committed as the member ends
  } else {
    ASSERT_EQ(stored, seeded_contents) << "a reading member wrote";
  }

  for (int n = 1; n <= static_cast<int>(clean_texts.size()); ++n) {
    SCOPED_TRACE("connection dropped before statement " + std::to_string(n) + ": " + clean_texts[n - 1]);
    CopiedDatabase db(seeded.name(), copies + std::to_string(n));
    const std::string restore = SequenceRestore(db.name());
    arm(db.name(), n);
    std::string outcome;
    std::optional<Error> error = ErrorOf([&] { outcome = member.call(db.ConnectionString()); });
    counter.armed = false;
    EXPECT_EQ(counter.backends_ended, 1);
    // The statements up to the cut are the clean run's.
    ASSERT_GE(counter.texts.size(), static_cast<size_t>(n));
    EXPECT_EQ(std::vector<std::string>(counter.texts.begin(), counter.texts.begin() + n),
              std::vector<std::string>(clean_texts.begin(), clean_texts.begin() + n));
    if (error && ToUtf8(error->source()) == "tarnbeck.address") {
      // The member's own report of a location or link row its insert did not get (address.h).
      EXPECT_EQ(error->number(), data::dberr::kCommandFailed);
      EXPECT_THAT(ToUtf8(error->description()), HasSubstr(" was not stored"));
    } else if (error) {
      EXPECT_EQ(error->number(), data::dberr::kConnectionFailed) << ToUtf8(error->description());
      EXPECT_EQ(ToUtf8(error->source()), ToUtf8(data::kOdbcSource));
      EXPECT_THAT(ToUtf8(error->description()), HasSubstr("(SQLSTATE "));
    } else if (member.writes) {
      ADD_FAILURE() << "the call returned after its connection was dropped: " << outcome;
    } else {
      EXPECT_EQ(outcome, clean) << "a read run again on a new connection";
    }
    EXPECT_EQ(Contents(db.name()), seeded_contents) << "the dropped call left writes behind";

    // The next call on this thread opens a new connection and stores what the clean run stored.
    RunAsSuperuser(db.name(), restore);
    EXPECT_EQ(member.call(db.ConnectionString()), clean);
    EXPECT_EQ(Contents(db.name()), stored);
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() / 1000.0;
  RecordProperty("statements", static_cast<int>(clean_texts.size()));
  std::printf("%s: %zu statements swept in %.1f s\n", member.name, clean_texts.size(), seconds);
}

INSTANTIATE_TEST_SUITE_P(WritingMembers, DropSweepTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MemberCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnbeck::testing
