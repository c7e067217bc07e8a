// The command line: its commands run in process, and the built program on the bundled example.
#include "host/cli.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "host/cli_run.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::host {
namespace {

namespace fs = std::filesystem;

// A file in a directory of its own, removed with it.
class TempFile {
 public:
  // The file is named script.json whatever it holds. Several tests pass "" and use the object only
  // for its directory, placing their databases beside the script through dir().
  explicit TempFile(const std::string& contents) {
    std::string pattern = (fs::temp_directory_path() / "tarnbeck-cli-XXXXXX").string();
    // mkdtemp overwrites the six X's in place with a unique suffix and creates the directory, so
    // it needs the mutable buffer of pattern rather than a constant string.
    dir_ = mkdtemp(pattern.data());
    path_ = (fs::path(dir_) / "script.json").string();
    // The stream is a temporary, destroyed at the end of this statement. The bytes are therefore
    // flushed and the file closed before a test hands the path to a command.
    std::ofstream(path_, std::ios::binary) << contents;
  }
  // Removal is recursive, so files that a test adds beside the script, such as members.db, go too.
  // Paths from path() and dir() must not be used after the object is gone.
  ~TempFile() { fs::remove_all(dir_); }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string path_;
};

// Cli() runs inside the test process, so the module state would otherwise carry over from one test
// to the next. The reset is per test: several Cli() calls within one test still share that state.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { frame::CurrentModuleState() = frame::ModuleState{}; }
  void TearDown() override { frame::CurrentModuleState() = frame::ModuleState{}; }
};

// The first step succeeds and the second asks for a member that does not exist, so one run covers
// both kinds of result line.
constexpr const char* kScript = R"([{"new": "a", "progid": "tarnbeck.address"}, {"get": "a.Missing"}])";
// Each step prints one JSON object on a line of its own, the last included. The file test and the
// standard input test compare against this same text, so both ways in must give identical output.
constexpr const char* kScriptOutput =
    R"({"step": 1, "result": {"type": "Object", "value": "address"}, "args": [], "error": null})"
    "\n"
    R"({"step": 2, "result": {"type": "Empty"}, "args": [], "error": {"number": 438, "source": "tarnbeck", "description": "Object doesn't support this property or method: address.Missing"}})"
    "\n";

TEST_F(CliTest, Version) {
  CliRun run = Cli({"--version"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, std::string("tarnbeck ") + TARNBECK_VERSION + "\n");
  EXPECT_EQ(run.err, "");
}

// Step 2 ends with error 438, yet the exit code is 0 and standard error stays empty: without
// --strict a step's error is reported only in its output line.
TEST_F(CliTest, RunsAScriptFileWhateverItsStepsDid) {
  TempFile script(kScript);
  CliRun run = Cli({"run", script.path()});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, kScriptOutput);
  EXPECT_EQ(run.err, "");
}

// The argument "-" selects standard input, which Cli() supplies from its second parameter.
TEST_F(CliTest, RunsAScriptFromStandardInput) {
  CliRun run = Cli({"run", "-"}, kScript);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, kScriptOutput);
  EXPECT_EQ(run.err, "");
}

// An unreadable script shares kExitUsage with a malformed command line, so the exact message in
// each case is what tells the causes apart. Standard output must stay empty, even for a script
// whose first element was complete.
TEST_F(CliTest, AScriptThatCannotBeReadExitsWithTwo) {
  // This is valid JSON of the wrong shape, an object where an array is required. Its directory
  // also serves the last two cases, as the place of an absent file and as a path that is not a
  // file.
  TempFile object(R"({"new": "a"})");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  };
  // For "[1," the parser has consumed three characters and meets the end of input at column 4.
  // Element 1 was complete by then, hence "after step 1". The directory case gets a read error
  // where the absent file gets an open error.
  const Case cases[] = {
      {{"run", "-"},
       R"({"steps": []})",
       "tarnbeck run: standard input: the page script must be a JSON array of steps, not an object\n"},
      {{"run", object.path()},
       "",
       "tarnbeck run: " + object.path() + ": the page script must be a JSON array of steps, not an object\n"},
      {{"run", "-"},
       "[1,",
       "tarnbeck run: standard input: the page script is not valid JSON: parse error at line 1, column 4: syntax "
       "error while parsing value - unexpected end of input; expected '[', '{', or a literal (after step 1)\n"},
      {{"run", object.dir() + "/absent.json"},
       "",
       "tarnbeck run: cannot open " + object.dir() + "/absent.json: No such file or directory\n"},
      {{"run", object.dir()}, "", "tarnbeck run: " + object.dir() + ": the page script could not be read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    CliRun run = Cli(c.args, c.input);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
  // In order: no command, an unknown command, no script, one script too many, an unknown option, a
  // group without its command, and a command without its path.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"walk"}, {"run"}, {"run", "a.json", "b.json"}, {"run", "--fast", "a.json"}, {"db"}, {"db", "init"},
  };
  for (const auto& args : cases) {
    // PrintToString also copes with the empty argument list, on which args.back() would be
    // undefined.
    SCOPED_TRACE(testing::PrintToString(args));
    CliRun run = Cli(args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
  // The loop only requires some message; this pins the full wording of one, including the hint
  // line that follows it.
  EXPECT_EQ(Cli({"run"}).err, "SCRIPT is required\nRun with --help for more information.\n");
}

// Help that was asked for is a success: it goes to standard output with code 0, unlike the usage
// errors. Only key words are searched for, so the layout and descriptions can change freely.
TEST_F(CliTest, HelpListsTheCommands) {
  CliRun run = Cli({"--help"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("run"), std::string::npos);
  EXPECT_NE(run.out.find("db"), std::string::npos);
  EXPECT_NE(run.out.find("--version"), std::string::npos);
  CliRun run_help = Cli({"run", "--help"});
  EXPECT_EQ(run_help.code, 0);
  EXPECT_NE(run_help.out.find("SCRIPT"), std::string::npos);
}

// The bundled example, run by the built program as a user would.
TEST(CliProgramTest, RunsTheContextExample) {
  const char* binary_dir = TARNBECK_BINARY_DIR;
  const std::string program = std::string(binary_dir) + "/tarnbeck";
  // Stopping here names the target to build; otherwise the shell's "not found" text would turn up
  // as a confusing difference in the output.
  ASSERT_TRUE(fs::exists(program)) << program << " is not built (ninja tarnbeck_cli)";
  const std::string example = std::string(TARNBECK_SOURCE_DIR) + "/examples/context.json";

  // The quotes keep a path with spaces as one shell word. Standard error is merged into the pipe,
  // so an unexpected diagnostic becomes an extra line and fails the comparison below.
  std::string command = "'" + program + "' run '" + example + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> lines;
  std::string line;
  // fgetc returns an int so that EOF stays distinct from a 0xFF byte; storing it in a char would
  // lose that difference.
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  // pclose waits for the child and returns a wait status, not an exit code, hence the WIFEXITED
  // and WEXITSTATUS steps. The pipe has been read to its end first, so the child cannot be blocked
  // on a full pipe.
  int status = pclose(pipe);
  // Text left over here would be a last line without its newline.
  EXPECT_EQ(line, "");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Steps 11 to 15 show a value being read back: empty at first, then "an old report" after step
  // 12 passes it, then empty again after step 14. Step 27 fails with error 438, but step 28 still
  // runs and the program still exits with 0.
  const std::vector<std::string> expected = {
      R"({"step": 1, "result": {"type": "Object", "value": "Dictionary"}, "args": [], "error": null})",
      R"({"step": 2, "result": {"type": "Object", "value": "Dictionary"}, "args": [], "error": null})",
      R"({"step": 3, "result": {"type": "Object", "value": "address"}, "args": [], "error": null})",
      R"({"step": 4, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "Provider=SQLite;Data Source=demo.db"}], "error": null})",
      R"({"step": 5, "result": {"type": "Empty"}, "args": [{"type": "Boolean", "value": true}], "error": null})",
      R"({"step": 6, "result": {"type": "Empty"}, "args": [{"type": "Boolean", "value": false}], "error": null})",
      R"({"step": 7, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "192.0.2.10"}], "error": null})",
      R"({"step": 8, "result": {"type": "Empty"}, "args": [{"type": "Long", "value": 1}], "error": null})",
      R"({"step": 9, "result": {"type": "Empty"}, "args": [{"type": "Object", "value": "Dictionary"}], "error": null})",
      R"({"step": 10, "result": {"type": "Empty"}, "args": [{"type": "Object", "value": "Dictionary"}], "error": null})",
      R"({"step": 11, "result": {"type": "String", "value": ""}, "args": [], "error": null})",
      R"({"step": 12, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "an old report"}], "error": null})",
      R"({"step": 13, "result": {"type": "String", "value": "an old report"}, "args": [], "error": null})",
      R"({"step": 14, "result": {"type": "Empty"}, "args": [{"type": "String", "value": ""}], "error": null})",
      R"({"step": 15, "result": {"type": "String", "value": ""}, "args": [], "error": null})",
      R"({"step": 16, "result": {"type": "Object", "value": "MailMerge"}, "args": [], "error": null})",
      R"({"step": 17, "result": {"type": "Empty"}, "args": [{"type": "Boolean", "value": false}], "error": null})",
      R"({"step": 18, "result": {"type": "Empty"}, "args": [{"type": "Boolean", "value": true}], "error": null})",
      R"({"step": 19, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "192.0.2.10"}], "error": null})",
      R"({"step": 20, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "Provider=SQLite;Data Source=demo.db"}], "error": null})",
      R"({"step": 21, "result": {"type": "Empty"}, "args": [{"type": "Long", "value": 2}], "error": null})",
      R"({"step": 22, "result": {"type": "Boolean", "value": true}, "args": [], "error": null})",
      R"({"step": 23, "result": {"type": "Empty"}, "args": [{"type": "Boolean", "value": false}], "error": null})",
      R"({"step": 24, "result": {"type": "Boolean", "value": false}, "args": [], "error": null})",
      R"({"step": 25, "result": {"type": "Boolean", "value": true}, "args": [], "error": null})",
      R"({"step": 26, "result": {"type": "String", "value": ""}, "args": [], "error": null})",
      R"({"step": 27, "result": {"type": "Empty"}, "args": [{"type": "Object", "value": "Dictionary"}], "error": {"number": 438, "source": "tarnbeck", "description": "Object doesn't support this property or method: MailMerge.appDictShowText"}})",
      R"({"step": 28, "result": {"type": "String", "value": ""}, "args": [], "error": null})",
  };
  EXPECT_EQ(lines, expected);
}

// Unlike the in-process version test, this goes through the built program. Standard error is not
// redirected, so it would not appear in the compared text.
TEST(CliProgramTest, PrintsItsVersion) {
  const char* binary_dir = TARNBECK_BINARY_DIR;
  std::string command = "'" + std::string(binary_dir) + "/tarnbeck' --version";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[128] = {};
  // At most 127 bytes are read, and the string below is built from the returned size rather than
  // from a terminator.
  size_t size = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  // A wait status of 0 means the child exited normally with code 0, so it needs no decoding.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(std::string(buffer, size), std::string("tarnbeck ") + TARNBECK_VERSION + "\n");
}

}  // namespace
}  // namespace tarnbeck::host

namespace tarnbeck::host {
namespace {

// db init makes a database the library opens, refuses to replace one unless forced, and says why
// it failed.
TEST(CliDbInitTest, CreatesRefusesAndReplaces) {
  TempFile place("");
  const std::string path = place.dir() + "/members.db";
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  // The order matters, since all steps act on the same path: the first creates the file, the
  // second finds it there and is refused with code 1, and the third replaces it. Without the first
  // step the refusal would not occur.
  const Step steps[] = {
      {{"db", "init", path, "--demo"}, 0, "created " + path + " (with the demo association)\n", ""},
      {{"db", "init", path},
       1,
       "",
       "tarnbeck db init: cannot create " + path + ": the file already exists (use --force to replace it) (error 58)\n"},
      {{"db", "init", path, "--force"}, 0, "created " + path + "\n", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.args.size());
    CliRun run = Cli(step.args);
    EXPECT_EQ(run.code, step.code);
    EXPECT_EQ(run.out, step.out);
    EXPECT_EQ(run.err, step.err);
  }
  // The forced file is the bare schema: the tables are there, the demo's individuals are not.
  EXPECT_TRUE(frame::LookupText(u"SELECT count(*) FROM individual", u"Provider=SQLite;Data Source=" + FromUtf8(path))
                  .SameAs(Variant(u"0")));
}

// db check runs the integrity check with the library's collation: a sound file is "ok"; a file that
// cannot be checked is an error with its number.
TEST(CliDbCheckTest, ReportsASoundFileAndRefusesWhatIsNoDatabase) {
  // The script file itself plays the part of the file that is no database, while the real database
  // is made beside it.
  TempFile place("not a database, but long enough to have a header of sorts");
  const std::string path = place.dir() + "/members.db";
  const std::string missing = place.dir() + "/missing.db";
  ASSERT_EQ(Cli({"db", "init", path, "--demo"}).code, 0);
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  // These cases are independent of each other. Both failures exit with 1, not kExitUsage, because
  // the command line was well formed, and both carry SQLite's own reason inside the message.
  const Step steps[] = {
      {{"db", "check", path}, 0, path + ": ok\n", ""},
      {{"db", "check", missing},
       1,
       "",
       "tarnbeck db check: cannot check " + missing +
           ": there is no such file (give the path of an existing database, made by `tarnbeck db init`) (error "
           "-2147467259: unable to open database file (" +
           missing + "))\n"},
      {{"db", "check", place.path()},
       1,
       "",
       "tarnbeck db check: cannot check " + place.path() +
           ": it is not a membership database, or it cannot be opened (error -2147467259: file is not a database)\n"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.args.back());
    CliRun run = Cli(step.args);
    EXPECT_EQ(run.code, step.code);
    EXPECT_EQ(run.out, step.out);
    EXPECT_EQ(run.err, step.err);
  }
}

// A file whose index of organisation names was built in another order (by a tool with a collation
// of the same name that orders by the bytes, backwards): each finding, then the count, exit 1.
TEST(CliDbCheckTest, ListsWhatTheCheckFinds) {
  TempFile place("");
  const std::string path = place.dir() + "/members.db";
  ASSERT_EQ(Cli({"db", "init", path, "--demo"}).code, 0);
  // This second connection stands in for the other tool. A collation belongs to the connection it
  // is registered on, so the one that db check uses is unaffected.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // The lambda captures nothing, so it converts to the plain function pointer that SQLite expects.
  // SQLite passes lengths because the strings need not be NUL-terminated. Negating the result
  // reverses the order: "A" against "B" compares below zero, becomes positive, and so "A" sorts
  // after "B".
  sqlite3_create_collation(other, "TB_NOCASE", SQLITE_UTF8, nullptr,
                           [](void*, int n1, const void* a, int n2, const void* b) {
                             return -std::string_view(static_cast<const char*>(a), n1)
                                         .compare(std::string_view(static_cast<const char*>(b), n2));
                           });
  // REINDEX rebuilds the index with this connection's collation and leaves the table rows alone.
  // The entries are all present afterwards, but stored in an order the library does not expect.
  ASSERT_EQ(sqlite3_exec(other, "REINDEX ix_organisation_company_name", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  CliRun run = Cli({"db", "check", path});
  EXPECT_EQ(run.code, 1);
  // A row counts as missing when a search in the library's order does not reach its entry, even
  // though the entry exists. The row numbers depend on the demo's organisations, so changing that
  // data can change this text. Findings go to standard output and the closing count to standard
  // error.
  EXPECT_EQ(run.out,
            "row 1 missing from index ix_organisation_company_name\n"
            "row 3 missing from index ix_organisation_company_name\n");
  EXPECT_EQ(run.err,
            "tarnbeck db check: " + path + ": 2 problems found (restore it from a backup with `tarnbeck db restore`)\n");
}

}  // namespace
}  // namespace tarnbeck::host

namespace tarnbeck::host {
namespace {

// The new-member example, as scripts/demo runs it: the built program in a directory holding a fresh
// demo database. Every step succeeds and the member's rows are in the database afterwards.
TEST(CliProgramTest, RunsTheNewMemberExampleOnAFreshDemoDatabase) {
  TempFile place("");
  const std::string program = std::string(TARNBECK_BINARY_DIR) + "/tarnbeck";
  ASSERT_TRUE(fs::exists(program)) << program << " is not built (ninja tarnbeck_cli)";
  // The database is made in process, but under the name demo.db in the directory where the program
  // will be started.
  ASSERT_EQ(Cli({"db", "init", place.dir() + "/demo.db", "--demo"}).code, 0);
  const std::string example = std::string(TARNBECK_SOURCE_DIR) + "/examples/new_member.json";
  // The cd affects only the shell that popen starts, not this process, and && prevents a run in
  // the wrong directory if it fails. The program and example paths are used after the cd, so both
  // directory macros must hold absolute paths.
  const std::string command = "cd '" + place.dir() + "' && '" + program + "' run '" + example + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> lines;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The exit status says nothing about the steps, since a run without --strict exits with 0 even
  // when one fails. Fixing the count first also keeps the loop below from passing on empty output.
  ASSERT_EQ(lines.size(), 18u);
  for (const std::string& printed : lines) {
    SCOPED_TRACE(printed);
    // The error is the last field of a result line, so checking the ending is enough. A diagnostic
    // merged in from standard error would fail here as well.
    EXPECT_TRUE(std::string_view(printed).ends_with(", \"error\": null}"));
  }
  // This is a plain TEST without the CliTest fixture, so it resets the shared state itself, here
  // before the lookups and again at the end.
  frame::CurrentModuleState() = frame::ModuleState{};
  const std::u16string cs = u"Provider=SQLite;Data Source=" + FromUtf8(place.dir()) + u"/demo.db";
  // Results are converted to UTF-8 text, so a failed comparison prints both values legibly; counts
  // are therefore compared as "1", not as a number.
  auto text = [&](const char16_t* sql) { return ToUtf8(ToText(frame::LookupText(sql, cs))); };
  EXPECT_EQ(text(u"SELECT count(*) FROM individual WHERE surname = 'Ashcombe'"), "1");
  EXPECT_EQ(text(u"SELECT count(*) FROM organisation WHERE company_name = 'Ashcombe Land Surveys Ltd'"), "1");
  // The join shows that the contact row is tied to the new individual, which a count of contact
  // alone would not.
  EXPECT_EQ(text(u"SELECT count(*) FROM contact c JOIN individual i ON i.individual_ref = c.individual_ref "
                 u"WHERE i.surname = 'Ashcombe'"),
            "1");
  // The replacing amendment closed one link and left one open.
  EXPECT_EQ(text(u"SELECT count(*) FROM individual_loc l JOIN individual i ON i.individual_ref = l.individual_ref "
                 u"WHERE i.surname = 'Ashcombe' AND l.valid_to IS NULL"),
            "1");
  // The reset comes before place is destroyed, so the state from these lookups is dropped while
  // the database file still exists.
  frame::CurrentModuleState() = frame::ModuleState{};
}

}  // namespace
}  // namespace tarnbeck::host
