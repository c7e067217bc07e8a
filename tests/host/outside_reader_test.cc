// The built program beside other programs on one database file: a clean end of `tarnbeck run`
// leaves the file alone holding every committed write (no -wal behind, a copy of the .db is whole),
// and a `tarnbeck run` whose connection string says Pooling=False, writing beside this process's
// pooled writes, takes nothing away from them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/database_check.h"
#include "data/database_init.h"
#include "data/pool.h"
#include "support/temp_dir.h"
#include "tarnbeck/text.h"

namespace tarnbeck::host {
namespace {

namespace fs = std::filesystem;

// The output of `command` run by the shell (its last newline dropped), or "exit N: OUTPUT".
std::string Output(const std::string& command) {
  std::fflush(nullptr);
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string text;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(status) + ": " + text;
  return text;
}

std::string Program() { return std::string(TARNBECK_BINARY_DIR) + "/tarnbeck"; }

// The stock shell's answer to `sql` on `path` (no library collation: the queries compare in binary).
std::string Shell(const std::string& path, const std::string& sql) {
  return Output("sqlite3 '" + path + "' \"" + sql + "\"");
}

// A page script that adds the person `surname` through `connection_string`.
std::string AddPersonScript(const std::string& connection_string, const std::string& surname) {
  return R"([{"new": "a", "progid": "tarnbeck.address"},
  {"call": "a.Connection", "args": [")" +
         connection_string + R"("]},
  {"call": "a.AddIndividual", "args": ["Mrs", "Rowena", ")" + surname +
         R"(", "", "1983-06-14", "", 51, "", "", "", "", 0, "", "", ""]}])";
}

std::string Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

const char* kCountPeople = "SELECT count(*) FROM individual NOT INDEXED WHERE surname COLLATE BINARY LIKE 'Probe%'";

// After `tarnbeck run` ends, no log is left beside the file and a copy of the .db alone holds the
// people it added.
TEST(OutsideReaderTest, ACleanEndLeavesTheFileWholeWithoutItsLog) {
  testing::TempDir dir;
  const std::string path = dir.File("members.db");
  data::CreateSqliteDatabase(path, true, false);
  const std::string cs = "Provider=SQLite;Data Source=" + path;
  for (int n = 1; n <= 3; ++n) {
    const std::string script = Write(dir.File("add.json"), AddPersonScript(cs, "Probe" + std::to_string(n)));
    const std::string printed = Output("'" + Program() + "' run '" + script + "'");
    EXPECT_NE(printed.find("\"error\": null}"), std::string::npos) << printed;
    EXPECT_FALSE(fs::exists(path + "-wal")) << "the log was left after run " << n;
  }
  const std::string copy = dir.File("copy.db");
  fs::copy_file(path, copy);
  EXPECT_EQ(Shell(copy, kCountPeople), "3");
  EXPECT_EQ(data::CheckSqliteDatabase(copy), std::vector<std::string>{"ok"});
}

// This process writes through pooled connections (a further session each time) while the program,
// with a Pooling=False connection, adds a person between the writes and the stock shell reads: every
// write of both is in the file while this process runs and after its sessions close.
TEST(OutsideReaderTest, APrivateConnectionRunBesideAPooledWriterLosesNothing) {
  testing::TempDir dir;
  const std::string path = dir.File("members.db");
  data::CreateSqliteDatabase(path, true, false);
  const std::u16string pooled = u"Provider=SQLite;Data Source=" + FromUtf8(path);
  std::vector<std::unique_ptr<data::Connection>> held;
  constexpr int kRounds = 4;
  for (int n = 1; n <= kRounds; ++n) {
    SCOPED_TRACE(n);
    {
      data::Connection connection;
      connection.Open(pooled);
      connection.Execute(u"INSERT INTO web_config (global_config, setting) VALUES ('probe-" +
                         FromUtf8(std::to_string(n)) + u"', 'probe')");
    }
    held.push_back(std::make_unique<data::Connection>());
    held.back()->Open(pooled);
    const std::string script = Write(
        dir.File("add.json"),
        AddPersonScript("Provider=SQLite;Data Source=" + path + ";Pooling=False", "Probe" + std::to_string(n)));
    const std::string printed = Output("'" + Program() + "' run '" + script + "'");
    EXPECT_NE(printed.find("\"error\": null}"), std::string::npos) << printed;
    EXPECT_EQ(Shell(path, "SELECT count(*) FROM web_config NOT INDEXED WHERE setting COLLATE BINARY = 'probe'"),
              std::to_string(n));
    EXPECT_EQ(Shell(path, kCountPeople), std::to_string(n));
  }
  held.clear();
  data::ClearSessionPool();
  EXPECT_FALSE(fs::exists(path + "-wal"));
  EXPECT_EQ(Shell(path, "SELECT count(*) FROM web_config NOT INDEXED WHERE setting COLLATE BINARY = 'probe'"),
            std::to_string(kRounds));
  EXPECT_EQ(Shell(path, kCountPeople), std::to_string(kRounds));
  EXPECT_EQ(data::CheckSqliteDatabase(path), std::vector<std::string>{"ok"});
}

}  // namespace
}  // namespace tarnbeck::host
