// `tarnbeck db backup` and `db restore` with other programs on the files: a python3 sqlite3 process
// writing while the copy runs, a process holding the target while it is restored, the stock `sqlite3`
// shell reading afterwards, `tarnbeck serve` answering while the CLI restores under it; the errors, each leaving the
// files as they were; progress on a terminal. The fixture reads the files back through connections it opens and closes
// per query, so this process holds no connection while the commands run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/database_backup.h"
#include "data/database_init.h"
#include "host/db_command.h"
#include "support/serve_process.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace tarnbeck::host {
namespace {

namespace fs = std::filesystem;

// A child process with its standard input and output on pipes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~Child() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Sends `line` and gives the child's answer line ("" at its end).
  std::string Ask(const std::string& line) {
    std::fputs((line + "\n").c_str(), to_);
    std::fflush(to_);
    return ReadLine();
  }
  std::string ReadLine() {
    std::string line;
    for (int c; (c = std::fgetc(from_)) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
  }
  // Closes its input and waits for it; its exit status.
  int Wait() {
    std::fclose(to_);
    to_ = nullptr;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// python3's sqlite3 on the file: "count" answers the rows of probe, "insert N" inserts one (its own
// transaction) and answers "ok".
const char kHolder[] = R"(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
for line in sys.stdin:
    word = line.split()
    if word[0] == 'count':
        print(db.execute('SELECT count(*) FROM probe').fetchone()[0], flush=True)
    elif word[0] == 'insert':
        db.execute('INSERT INTO probe(n) VALUES (?)', (int(word[1]),))
        print('ok', flush=True)
)";

// python3's sqlite3 inserting 1, 2, ... N into probe, each in its own transaction, printing each
// number once it is committed.
const char kWriter[] = R"(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
db.execute('PRAGMA synchronous=NORMAL')
for n in range(1, int(sys.argv[2]) + 1):
    db.execute('INSERT INTO probe(n) VALUES (?)', (n,))
    print(n, flush=True)
)";

class DbBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data::CreateSqliteDatabase(live_, /*demo=*/true, false);
    Exec(live_, "CREATE TABLE probe(n INTEGER PRIMARY KEY)");
  }

  // Runs `sql` on a connection of its own, closed at once.
  static void Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    testing::UseLibraryFunctions(db);
    sqlite3_busy_timeout(db, 10000);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text << " in " << sql;
  }

  // The first column of every row of `sql`, read on a connection of its own.
  static std::vector<std::string> Column(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> values;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      ADD_FAILURE() << "cannot open " << path;
      return values;
    }
    testing::UseLibraryFunctions(db);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return values;
  }
  static long long Count(const std::string& path, const std::string& table) {
    return std::stoll(Column(path, "SELECT count(*) FROM " + table).at(0));
  }

  // What `db check` says of `path`.
  static std::string Check(const std::string& path) {
    std::ostringstream out, err;
    RunDbCheck(path, out, err);
    return out.str() + err.str();
  }

  // The names in the test's folder.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) names.insert(entry.path().filename().string());
    return names;
  }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempDir dir_;
  const std::string live_ = dir_.File("members.db");
};

// A writer process commits row after row while the copy is taken: the copy holds every row committed
// before it began and is one snapshot (1..M with no gap), and passes `db check`. On a write-ahead log
// the copy reads one snapshot beside the writer; on a rollback journal the writer's commits restart
// the copy until it is taken in one step.
TEST_F(DbBackupTest, ABackupTakenWhileAnotherProcessWritesHoldsEveryEarlierCommit) {
  // Some 16 MiB of other rows, so the copy takes several steps while the writer commits.
  Exec(live_,
       "CREATE TABLE ballast(b); WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < 2000) "
       "INSERT INTO ballast SELECT randomblob(8000) FROM i");
  for (const char* mode : {"wal", "delete"}) {
    SCOPED_TRACE(mode);
    Exec(live_, std::string("DELETE FROM probe; PRAGMA journal_mode=") + mode);
    const std::string copy = dir_.File(std::string("copy-") + mode + ".db");
    Child writer({"python3", "-c", kWriter, live_, "1500"});
    long long committed = 0;
    while (committed < 300) committed = std::stoll(writer.ReadLine());
    std::set<std::string> before = Names();
    std::ostringstream out, err;
    ASSERT_EQ(RunDbBackup(live_, copy, false, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    // Only the copy is new: no temporary file, log or index is left beside it.
    std::set<std::string> names = Names();
    for (const char* sidecar : {"members.db-wal", "members.db-shm", "members.db-journal"}) {
      names.erase(sidecar);
      before.erase(sidecar);
    }
    before.insert(copy.substr(copy.rfind('/') + 1));
    EXPECT_EQ(names, before);
    std::string line;
    long long last = committed;
    while (!(line = writer.ReadLine()).empty()) last = std::stoll(line);
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_EQ(last, 1500);

    const long long rows = Count(copy, "probe");
    EXPECT_GE(rows, committed);
    EXPECT_EQ(Column(copy, "SELECT ifnull(max(n), 0) FROM probe"), std::vector<std::string>{std::to_string(rows)})
        << "the copy is not one snapshot";
    EXPECT_EQ(Count(copy, "ballast"), 2000);
    EXPECT_EQ(Count(copy, "individual"), Count(live_, "individual"));
    EXPECT_EQ(Check(copy), copy + ": ok\n");
    EXPECT_EQ(Check(live_), live_ + ": ok\n");
    const std::string pages = Column(copy, "PRAGMA page_count").at(0);
    EXPECT_EQ(out.str(), "backed up " + live_ + " to " + copy + " (" + pages + " pages, checked)\n");
  }
}

// A process holds the target open (and writes to it) while a backup is restored into it: its next read
// sees the restored rows, as does a new reader (the stock shell); its writes go on; `db check` ok.
TEST_F(DbBackupTest, ARestoreIsSeenByTheProcessesThatHoldTheTarget) {
  Exec(live_,
       "WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < 5) INSERT INTO probe SELECT n FROM i");
  const std::string backup = dir_.File("backup.db");
  std::ostringstream out, err;
  ASSERT_EQ(RunDbBackup(live_, backup, false, out, err), 0) << err.str();
  const long long individuals = Count(live_, "individual");

  Child holder({"python3", "-c", kHolder, live_});
  for (int n = 6; n <= 20; ++n) ASSERT_EQ(holder.Ask("insert " + std::to_string(n)), "ok");
  Exec(live_, "DELETE FROM email");
  ASSERT_EQ(holder.Ask("count"), "20");

  out.str("");
  ASSERT_EQ(RunDbRestore(backup, live_, out, err), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  const std::string pages = Column(backup, "PRAGMA page_count").at(0);
  EXPECT_EQ(out.str(), "restored " + live_ + " from " + backup + " (" + pages + " pages, checked)\n");

  EXPECT_EQ(holder.Ask("count"), "5");
  EXPECT_EQ(holder.Ask("insert 6"), "ok");
  EXPECT_EQ(holder.Ask("count"), "6");
  Child shell({"sqlite3", live_, "SELECT group_concat(n) FROM (SELECT n FROM probe ORDER BY n)"});
  EXPECT_EQ(shell.ReadLine(), "1,2,3,4,5,6");
  EXPECT_EQ(shell.Wait(), 0);
  EXPECT_EQ(Count(live_, "individual"), individuals);
  EXPECT_EQ(Count(live_, "email"), Count(backup, "email"));
  EXPECT_GT(Count(live_, "email"), 0);
  EXPECT_EQ(Check(live_), live_ + ": ok\n");
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(Check(live_), live_ + ": ok\n");
}


// The site runs while the CLI restores a backup into its database: the pages show the restored
// addresses at once, its next post is kept, and the file is sound after it stops.
TEST_F(DbBackupTest, ASiteThatRunsServesTheRestoredRows) {
  const std::string backup = dir_.File("backup.db");
  std::ostringstream out, err;
  ASSERT_EQ(RunDbBackup(live_, backup, false, out, err), 0) << err.str();
  testing::ServeProcess server(live_);
  ASSERT_GT(server.port(), 0);
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(30);
  auto form = client.Get("/address/edit?entity=INDIVIDUAL&sys=1&link=0");
  ASSERT_TRUE(form);
  const std::string set_cookie = form->get_header_value("Set-Cookie");
  const httplib::Headers cookie{{"Cookie", set_cookie.substr(0, set_cookie.find(';'))}};
  std::smatch token;
  ASSERT_TRUE(std::regex_search(form->body, token, std::regex("name=\"_token\" value=\"([0-9a-f]+)\"")));
  auto post = [&](const std::string& street) {
    httplib::Params fields{{"EntityType", "INDIVIDUAL"},
                           {"SysRef", "1"},
                           {"LocRef", "0"},
                           {"Add1", street},
                           {"Town", "Kirkhallow"},
                           {"County", "Fellshire"},
                           {"Postcode", "ZZ2 1HX"},
                           {"Cref", "44"},
                           {"LocType", "2"},
                           {"_token", token[1]}};
    auto result = client.Post("/address/save", cookie, fields);
    return result ? result->status : -1;
  };
  auto page = [&] {
    auto result = client.Get("/members/view?id=1", cookie);
    return result ? result->body : std::string();
  };
  ASSERT_EQ(post("1 Before Street"), 303);
  ASSERT_NE(page().find("1 Before Street"), std::string::npos);

  const std::string program = std::string(TARNBECK_BINARY_DIR) + "/tarnbeck";
  const std::string restore =
      "'" + program + "' db restore '" + backup + "' '" + live_ + "' > '" + dir_.File("restore.out") + "' 2>&1";
  ASSERT_EQ(std::system(restore.c_str()), 0) << Contents(dir_.File("restore.out"));
  EXPECT_EQ(page().find("1 Before Street"), std::string::npos) << "the site still shows a row the backup lacks";
  EXPECT_EQ(post("2 After Street"), 303);
  EXPECT_NE(page().find("2 After Street"), std::string::npos);
  EXPECT_EQ(server.Stop(), 0);

  EXPECT_EQ(Count(live_, "location"), Count(backup, "location") + 1);
  EXPECT_EQ(Column(live_, "SELECT count(*) FROM location WHERE address1 = '2 After Street'"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(Column(live_, "SELECT count(*) FROM location WHERE address1 = '1 Before Street'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(Check(live_), live_ + ": ok\n");
}

// Restoring to a path with no database makes it as a backup is made.
TEST_F(DbBackupTest, ARestoreToANewNameMakesTheFile) {
  const std::string backup = dir_.File("backup.db");
  std::ostringstream out, err;
  ASSERT_EQ(RunDbBackup(live_, backup, false, out, err), 0) << err.str();
  const std::string fresh = dir_.File("fresh.db");
  ASSERT_EQ(RunDbRestore(backup, fresh, out, err), 0) << err.str();
  EXPECT_EQ(Count(fresh, "individual"), Count(live_, "individual"));
  EXPECT_EQ(Check(fresh), fresh + ": ok\n");
}

struct Refusal {
  const char* name;
  // Makes the files of the case in `dir` and gives the command line after "db".
  std::vector<std::string> (*arrange)(const std::string& dir, const std::string& live);
  const char* message;  // $D is the test's folder
};

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A plain SQLite file that is no membership database.
void ForeignDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE notes(t TEXT)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

const Refusal kRefusals[] = {
    {"missing source",
     [](const std::string& d, const std::string&) -> std::vector<std::string> {
       return {"backup", d + "/none.db", d + "/copy.db"};
     },
     "tarnbeck db backup: cannot back up $D/none.db: there is no such file (name the database to copy) (error 53)\n"},
    {"foreign source",
     [](const std::string& d, const std::string&) -> std::vector<std::string> {
       WriteFile(d + "/notes.txt", "these are not the members\n");
       return {"backup", d + "/notes.txt", d + "/copy.db"};
     },
     "tarnbeck db backup: cannot back up $D/notes.txt: file is not a database (name a membership database made by "
     "`tarnbeck db init`) (error -2147467259)\n"},
    {"missing folder",
     [](const std::string& d, const std::string& live) -> std::vector<std::string> {
       return {"backup", live, d + "/no/copy.db"};
     },
     "tarnbeck db backup: cannot create $D/no/copy.db: the folder $D/no does not exist (create it, or name a file in "
     "a folder that exists) (error 76)\n"},
    {"existing destination",
     [](const std::string& d, const std::string& live) -> std::vector<std::string> {
       WriteFile(d + "/copy.db", "an older copy");
       return {"backup", live, d + "/copy.db"};
     },
     "tarnbeck db backup: cannot create $D/copy.db: the file already exists (use --force to replace it, or name a new "
     "file) (error 58)\n"},
    {"destination in use",
     [](const std::string& d, const std::string& live) -> std::vector<std::string> {
       WriteFile(d + "/copy.db", "an older copy");
       WriteFile(d + "/copy.db-wal", "its log");
       return {"backup", live, d + "/copy.db", "--force"};
     },
     "tarnbeck db backup: cannot replace $D/copy.db: $D/copy.db-wal is beside it, so a program may have it open "
     "(stop it, or use `tarnbeck db restore` to put a copy into a database in use) (error 75)\n"},
    {"onto itself",
     [](const std::string&, const std::string& live) -> std::vector<std::string> {
       return {"backup", live, live, "--force"};
     },
     "tarnbeck db backup: cannot back up $D/members.db onto itself: name a new file for the copy (error 5)\n"},
    {"missing backup",
     [](const std::string& d, const std::string& live) -> std::vector<std::string> {
       return {"restore", d + "/none.db", live};
     },
     "tarnbeck db restore: cannot restore from $D/none.db: there is no such file (name a backup made by `tarnbeck db "
     "backup`) (error 53)\n"},
    {"foreign backup",
     [](const std::string& d, const std::string& live) -> std::vector<std::string> {
       WriteFile(d + "/notes.txt", "these are not the members\n");
       return {"restore", d + "/notes.txt", live};
     },
     "tarnbeck db restore: cannot restore from $D/notes.txt: file is not a database (name a backup made by `tarnbeck "
     "db backup`) (error -2147467259)\n"},
    {"backup of another program",
     [](const std::string& d, const std::string& live) -> std::vector<std::string> {
       ForeignDatabase(d + "/other.db");
       return {"restore", d + "/other.db", live};
     },
     nullptr},
    {"another program's database as the target",
     [](const std::string& d, const std::string& live) -> std::vector<std::string> {
       ForeignDatabase(d + "/other.db");
       return {"restore", live, d + "/other.db"};
     },
     "tarnbeck db restore: cannot restore into $D/other.db: it holds none of the membership tables, so it is not "
     "the site's database (name the live database, or a new file) (error -2147217900)\n"},
    {"a database server's string",
     [](const std::string& d, const std::string&) -> std::vector<std::string> {
       return {"backup", "Driver={PostgreSQL Unicode};Server=db1;Uid=web;Pwd=s3cret", d + "/copy.db"};
     },
     "tarnbeck db backup: Driver={PostgreSQL Unicode};Server=db1;Uid=web;Pwd=**** names a database server; backup "
     "and restore work on embedded database files (give a path, or Provider=SQLite;Data Source=PATH); a server's "
     "database is copied with its own tools (PostgreSQL: pg_dump and pg_restore, or pg_basebackup, docs/deploy.md) "
     "(error 53)\n"},
    {"backup into a missing folder",
     [](const std::string& d, const std::string& live) -> std::
                                                           vector<std::string> {
                                                             return {"restore", live, d + "/no/members.db"};
                                                           },
     "tarnbeck db restore: cannot create $D/no/members.db: the folder $D/no does not exist (create it, or name a file "
     "in a folder that exists) (error 76)\n"},
    {"stale log at a new name",
     [](const std::string& d, const std::string& live) -> std::
                                                           vector<std::string> {
                                                             WriteFile(d + "/gone.db-wal",
                                                                       "the log of a file moved away");
                                                             return {"restore", live, d + "/gone.db"};
                                                           },
     "tarnbeck db restore: cannot replace $D/gone.db: $D/gone.db-wal is beside it, so a program may have it open "
     "(stop the programs that use it, or move the -wal and -shm away with the file) (error 75)\n"},
};

// The files of `dir` with a hash of their bytes; the live database's log and index, which any reader
// of it may leave, are left out.
std::map<std::string, size_t> Files(const std::string& dir) {
  std::map<std::string, size_t> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "members.db-wal" || name == "members.db-shm") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[name] = std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return files;
}

std::string Replaced(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("$D")) != std::string::npos;) text.replace(at, 2, dir);
  return text;
}

// Every refusal names the file and what to do, keeps the number, and changes no file.
TEST_F(DbBackupTest, RefusalsNameTheFileAndChangeNothing) {
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    testing::TempDir dir;
    const std::string live = dir.File("members.db");
    data::CreateSqliteDatabase(live, true, false);
    std::vector<std::string> args = refusal.arrange(dir.path(), live);
    const std::map<std::string, size_t> before = Files(dir.path());
    std::ostringstream out, err;
    const int code = args[0] == "backup" ? RunDbBackup(args[1], args[2], args.size() > 3, out, err)
                                         : RunDbRestore(args[1], args[2], out, err);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out.str(), "");
    if (refusal.message != nullptr) {
      EXPECT_EQ(err.str(), Replaced(refusal.message, dir.path()));
    } else {
      EXPECT_EQ(err.str(), "tarnbeck db restore: cannot restore from " + dir.path() +
                               "/other.db: it is not a membership database (it lacks the tables " +
                               "app_profile, contact, contact_loc and 30 more; name a backup made by `tarnbeck db "
                               "backup`) (error -2147217900)\n");
    }
    EXPECT_EQ(Files(dir.path()), before);
  }
}

// A damaged backup is refused before the target is touched.
TEST_F(DbBackupTest, ADamagedBackupIsRefused) {
  const std::string backup = dir_.File("backup.db");
  std::ostringstream out, err;
  ASSERT_EQ(RunDbBackup(live_, backup, false, out, err), 0) << err.str();
  // An index whose entries are not its column's values: the integrity check's finding.
  Exec(backup,
       "CREATE TABLE pair(a, b); CREATE INDEX pair_a ON pair(a); INSERT INTO pair VALUES (1, 2), (3, 4); "
       "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX pair_a ON pair(b)' "
       "WHERE name = 'pair_a'");
  const std::string target = Contents(live_);
  err.str("");
  EXPECT_EQ(RunDbRestore(backup, live_, out, err), 1);
  EXPECT_EQ(err.str().rfind("tarnbeck db restore: cannot restore from " + backup + ": the integrity check found ", 0),
            0)
      << err.str();
  EXPECT_EQ(Contents(live_), target);
}

// On a terminal a large copy shows its pages as it goes; into a pipe it prints nothing but its line.
TEST_F(DbBackupTest, ProgressShowsOnATerminalOnly) {
  const std::string program = std::string(TARNBECK_BINARY_DIR) + "/tarnbeck";
  ASSERT_TRUE(fs::exists(program)) << program << " is not built (ninja tarnbeck_cli)";
  Exec(live_,
       "CREATE TABLE ballast(b); WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < 2500) "
       "INSERT INTO ballast SELECT randomblob(8000) FROM i");
  const std::string pages = Column(live_, "PRAGMA page_count").at(0);
  const std::string log = dir_.File("terminal.log");
  // `script` runs the command on a pseudo-terminal and keeps what it showed.
  const std::string command = "script -qec \"'" + program + "' db backup '" + live_ + "' '" + dir_.File("t.db") +
                              "'\" '" + log + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string shown = Contents(log);
  EXPECT_NE(shown.find("backing up " + live_ + ": 100% (" + pages + " of " + pages + " pages), checking"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\r\033[Kbacked up " + live_), std::string::npos) << "the progress line is not cleared";

  const std::string piped = "'" + program + "' db backup '" + live_ + "' '" + dir_.File("p.db") + "' 2>'" +
                            dir_.File("err.txt") + "' >'" + dir_.File("out.txt") + "'";
  ASSERT_EQ(std::system(piped.c_str()), 0);
  EXPECT_EQ(Contents(dir_.File("err.txt")), "");
  EXPECT_EQ(Contents(dir_.File("out.txt")),
            "backed up " + live_ + " to " + dir_.File("p.db") + " (" + pages + " pages, checked)\n");
}

}  // namespace
}  // namespace tarnbeck::host
