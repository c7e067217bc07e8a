// The built program beside other programs on one database file: a clean end of `tarnbeck run`
// leaves the file alone holding every committed write (no -wal behind, a copy of the .db is whole);
// a `tarnbeck run` whose connection string says Pooling=False, writing beside this process's pooled
// writes, takes nothing away from them; and `tarnbeck serve` keeps every address it answered 303 for
// while the stock shell, Python and a Pooling=False run open the file between the posts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/database_check.h"
#include "data/database_init.h"
#include "data/pool.h"
#include "support/serve_process.h"
#include "support/shell_output.h"
#include "support/temp_dir.h"
#include "tarnbeck/text.h"

namespace tarnbeck::host {
namespace {

using testing::ShellOutput;
using testing::StockPython;

namespace fs = std::filesystem;

std::string Program() { return std::string(TARNBECK_BINARY_DIR) + "/tarnbeck"; }

// The stock shell's answer to `sql` on `path` (no library collation: the queries compare in binary).
std::string Shell(const std::string& path, const std::string& sql) {
  return ShellOutput("sqlite3 '" + path + "' \"" + sql + "\"", true);
}

// A page script that adds the person `surname` through `connection_string`.
std::string AddPersonScript(const std::string& connection_string, const std::string& surname) {
  return R"([{"new": "a", "progid": "tarnbeck.address"},
  {"call": "a.Connection", "args": [")" +
         connection_string + R"("]},
  {"call": "a.AddIndividual", "args": ["Mrs", "Rowena", ")" +
         surname + R"(", "", "1983-06-14", "", 51, "", "", "", "", 0, "", "", ""]}])";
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
    const std::string printed = ShellOutput("'" + Program() + "' run '" + script + "'", true);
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
    const std::string script =
        Write(dir.File("add.json"),
              AddPersonScript("Provider=SQLite;Data Source=" + path + ";Pooling=False", "Probe" + std::to_string(n)));
    const std::string printed = ShellOutput("'" + Program() + "' run '" + script + "'", true);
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

TEST(OutsideReaderTest, TheSiteKeepsEveryPostItAnsweredWhileOtherProgramsOpenTheFile) {
  testing::TempDir dir;
  const std::string path = dir.File("members.db");
  data::CreateSqliteDatabase(path, true, false);
  testing::ServeProcess server(path);
  ASSERT_GT(server.port(), 0);
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(30);
  auto form = client.Get("/address/edit?entity=INDIVIDUAL&sys=1&link=0");
  ASSERT_TRUE(form);
  const std::string set_cookie = form->get_header_value("Set-Cookie");
  const httplib::Headers cookie{{"Cookie", set_cookie.substr(0, set_cookie.find(';'))}};
  std::smatch token;
  ASSERT_TRUE(std::regex_search(form->body, token, std::regex("name=\"_token\" value=\"([0-9a-f]+)\"")));
  const std::string count_addresses =
      "SELECT count(*) FROM location NOT INDEXED WHERE address1 COLLATE BINARY LIKE '% Probe Street'";
  const std::string python = std::string(StockPython()) +
                             " -c 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                             "print(c.execute(sys.argv[2]).fetchone()[0]); c.close()' '" +
                             path + "' \"" + count_addresses + "\"";
  constexpr int kPosts = 8;
  int answered = 0;
  for (int n = 1; n <= kPosts; ++n) {
    SCOPED_TRACE(n);
    httplib::Params post{{"EntityType", "INDIVIDUAL"},
                         {"SysRef", "1"},
                         {"LocRef", "0"},
                         {"Add1", std::to_string(n) + " Probe Street"},
                         {"Town", "Kirkhallow"},
                         {"County", "Fellshire"},
                         {"Postcode", "ZZ2 1HX"},
                         {"Cref", "44"},
                         {"LocType", "2"},
                         {"_token", token[1]}};
    auto result = client.Post("/address/save", cookie, post);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 303) << result->body;
    if (result->status == 303) ++answered;
    // Pages read while the post's sessions are pooled, so that the site holds more than one.
    EXPECT_TRUE(client.Get("/members/view?id=1", cookie));
    switch (n % 3) {
      case 0:
        EXPECT_EQ(Shell(path, count_addresses), std::to_string(answered));
        break;
      case 1:
        EXPECT_EQ(ShellOutput(python, true), std::to_string(answered));
        break;
      default: {
        const std::string script = Write(
            dir.File("add.json"),
            AddPersonScript("Provider=SQLite;Data Source=" + path + ";Pooling=False", "Probe" + std::to_string(n)));
        const std::string printed = ShellOutput("'" + Program() + "' run '" + script + "'", true);
        EXPECT_NE(printed.find("\"error\": null}"), std::string::npos) << printed;
        EXPECT_EQ(Shell(path, count_addresses), std::to_string(answered));
      }
    }
  }
  EXPECT_EQ(answered, kPosts);
  server.Stop();
  EXPECT_EQ(Shell(path, count_addresses), std::to_string(answered));
  EXPECT_EQ(Shell(path, kCountPeople), std::to_string(kPosts / 3 + (kPosts % 3 == 2 ? 1 : 0)));
  EXPECT_EQ(data::CheckSqliteDatabase(path), std::vector<std::string>{"ok"});
}

}  // namespace
}  // namespace tarnbeck::host
