// `tarnbeck serve --db VALUE`: VALUE a file path or a connection string, both serving the same
// database; a value the data layer cannot use refused at start with its error number and message,
// a password in it never shown.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli.h"
#include "site/host_cache.h"
#include "site/site.h"
#include "support/serve_process.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// Refusals run inside the test process through Serve, where the exact error text is at hand.
// Values that do start a server go to a ServeProcess instead, because it can be stopped by a
// signal.
class ServeDbTest : public ::testing::Test {
 protected:
  ServeDbTest() : db_(testing::WithDemo::kYes) {}

  // `tarnbeck serve ARGS` in this process: its exit code and what it wrote on standard error.
  std::pair<int, std::string> Serve(const std::vector<std::string>& args) {
    // The template is supplied here so that a refusal is about the database value under test. The
    // caller's arguments follow it.
    std::vector<std::string> command = {"serve", "--cpd-template", TARNBECK_SOURCE_DIR "/examples/cpd_template.dotx"};
    command.insert(command.end(), args.begin(), args.end());
    std::istringstream in;
    std::ostringstream out, err;
    const int status = host::RunCli(command, in, out, err);
    // A refusal belongs on standard error; standard output has to stay empty.
    EXPECT_EQ(out.str(), "");
    return {status, err.str()};
  }

  testing::TestDatabase db_;
  testing::TempDir logs_;
};

// An equals sign is what marks a value as a connection string, and such a value comes back
// unchanged, whatever its provider. A value without one is taken as a path and wrapped, with
// quotes added when it holds a semicolon.
TEST(DatabaseConnectionStringTest, APathBecomesTheEmbeddedStringAConnectionStringStaysAsGiven) {
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {"/tmp/a.db", u"Provider=SQLite;Data Source=/tmp/a.db"},
      {"/tmp/a;b.db", u"Provider=SQLite;Data Source=\"/tmp/a;b.db\""},
      {"Provider=SQLite;Data Source=/tmp/a.db;Busy Timeout=200",
       u"Provider=SQLite;Data Source=/tmp/a.db;Busy Timeout=200"},
      {"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;Database=members;Uid=site;Pwd=x",
       u"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;Database=members;Uid=site;Pwd=x"},
      {"DSN=members", u"DSN=members"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(DatabaseConnectionString(value), expected);
  }
}

// The file is reported only when the provider is SQLite. In the PostgreSQL case a Data Source key
// is present, yet the result is empty, because a server's database is no local file to look for.
// Key and provider names match in either case, DataSource works without its space, and surrounding
// quotes are removed.
TEST(DatabaseConnectionStringTest, TheFileIsAskedOfTheConnectionString) {
  const std::vector<std::pair<std::u16string, std::optional<std::string>>> cases = {
      {u"Provider=SQLite;Data Source=/tmp/a.db", "/tmp/a.db"},
      {u"Provider=SQLite;Data Source=\"/tmp/a;b.db\"", "/tmp/a;b.db"},
      {u"provider=sqlite;DataSource=/tmp/c.db;Pooling=False", "/tmp/c.db"},
      {u"Driver={PostgreSQL Unicode};Server=127.0.0.1;Data Source=/tmp/not-a-file.db", std::nullopt},
      {u"DSN=members", std::nullopt},
  };
  for (const auto& [text, file] : cases) {
    SCOPED_TRACE(ToUtf8(text));
    EXPECT_EQ(DatabaseFileOf(text), file);
  }
}

TEST_F(ServeDbTest, APathAndAConnectionStringBothServeTheDatabase) {
  // All three name the same file. The last puts the provider at the end in lower case and quotes
  // the path, so neither key order nor spelling may matter.
  const std::vector<std::string> values = {
      db_.path(),
      "Provider=SQLite;Data Source=" + db_.path(),
      "Data Source=\"" + db_.path() + "\";Busy Timeout=5000;provider=sqlite",
  };
  // Counts on across the servers, giving each saved address its own number. If one of them wrote
  // elsewhere, the final query would show which address is missing.
  int saved = 0;
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    testing::ServeProcess server(value, logs_.File("serve.log"));
    ASSERT_GT(server.port(), 0) << server.first_line();
    // The start line repeats the value as it was given, not the connection string made from it.
    EXPECT_EQ(server.first_line(),
              "tarnbeck serve: http://127.0.0.1:" + std::to_string(server.port()) + "/ (" + value + ")\n");
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(30);
    auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->body, "ok\n");
    auto member = client.Get("/members/view?id=1");
    ASSERT_TRUE(member);
    EXPECT_EQ(member->status, 200);
    EXPECT_NE(member->body.find("<h1>Mr Edwin James Marrable</h1>"), std::string::npos);
    // A save goes into the same file.
    auto form = client.Get("/address/edit?entity=INDIVIDUAL&sys=6&link=0");
    ASSERT_TRUE(form);
    // This client keeps no cookies, so the test carries the session itself. Set-Cookie holds
    // attributes after the first semicolon, and only the name and value before it are sent back.
    const std::string header = form->get_header_value("Set-Cookie");
    std::smatch token;
    ASSERT_TRUE(std::regex_search(form->body, token, std::regex("name=\"_token\" value=\"([0-9a-f]+)\"")));
    // The token is tied to the session, so cookie and token must come from the same form answer;
    // mixing two answers would end in 403 instead of the redirect.
    auto post = client.Post("/address/save", {{"Cookie", header.substr(0, header.find(';'))}},
                            httplib::Params{{"_token", token[1]},
                                            {"EntityType", "INDIVIDUAL"},
                                            {"SysRef", "6"},
                                            {"LocRef", "0"},
                                            {"Add1", std::to_string(++saved) + " Source Lane"},
                                            {"Town", "Fellgate"},
                                            {"Postcode", "ZZ5 1AA"},
                                            {"LocType", "1"}});
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 303);
    EXPECT_EQ(server.Stop(), 0);
  }
  // The rows are read through the test's own database object, which shows that the saves reached
  // that file. The order is by text, which suits single digits: with ten values, "10" would sort
  // before "2".
  EXPECT_EQ(db_.Rows("SELECT l.address1 FROM location l JOIN individual_loc k ON k.location_ref = l.location_ref "
                     "WHERE k.individual_ref = 6 AND l.address1 LIKE '% Source Lane' ORDER BY l.address1"),
            (std::vector<std::vector<std::string>>{{"1 Source Lane"}, {"2 Source Lane"}, {"3 Source Lane"}}));
}

TEST_F(ServeDbTest, AValueTheDataLayerCannotUseIsRefusedAtStart) {
  struct Refusal {
    std::string db;
    int status;
    std::string err;
  };
  // SQLite creates a missing file when it opens one by default, so a refusal that came too late
  // would leave an empty database at this path. The check at the end looks for that.
  const std::string absent = logs_.File("absent.db");
  // Exit status 2 marks a value refused before serving. Where a message quotes the whole
  // connection string, the password is replaced by ****. Where the string could not be read, the
  // message gives the reason and the error number instead, such as the misspelt key Provdier. An
  // empty value is treated like a missing option.
  const std::vector<Refusal> refusals = {
      {"Provider=Nope;Data Source=" + absent, 2,
       "tarnbeck serve: the database connection string cannot be used: Provider cannot be found. It may not be "
       "properly installed. (Nope) (error 3706)\n"},
      {"Provdier=SQLite;Data Source=" + absent, 2,
       "tarnbeck serve: the database connection string cannot be used: Provider cannot be found. It may not be "
       "properly installed. (no Provider, Driver or DSN key; unknown key: Provdier) (error 3706)\n"},
      {"Provider=SQLite;Data Source=\"" + absent, 2,
       "tarnbeck serve: the database connection string cannot be used: Arguments are of the wrong type, are out of "
       "acceptable range, or are in conflict with one another. (unterminated quoted value in connection string) "
       "(error 3001)\n"},
      {"Provider=SQLite;Pwd=hunter2", 2,
       "tarnbeck serve: the database connection string names no Data Source (add Data Source=PATH)\n"},
      {"Provider=SQLite;Data Source=" + absent + ";Pwd=hunter2", 2,
       "tarnbeck serve: no database file at " + absent +
           " (`tarnbeck db init PATH --demo` makes one); it is the Data Source of Provider=SQLite;Data Source=" +
           absent + ";Pwd=****\n"},
      {absent, 2, "tarnbeck serve: no database file at " + absent + " (`tarnbeck db init PATH --demo` makes one)\n"},
      // A file name holding '=' reads as a connection string; the message names the key it made of it.
      {logs_.File("a=b.db"), 2,
       "tarnbeck serve: the database connection string cannot be used: Provider cannot be found. It may not be "
       "properly installed. (no Provider, Driver or DSN key; unknown key: " +
           logs_.File("a") + ") (error 3706)\n"},
      {"", 2, "tarnbeck serve: --db PATH or --db CONNECTION-STRING is required\n"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.db);
    auto [status, err] = Serve({"--db", r.db, "--port", "0"});
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(err, r.err);
  }
  // Nothing was made where a refused value pointed.
  EXPECT_FALSE(std::filesystem::exists(absent));
}

// This string is well formed, so it passes the checks that give status 2 and fails only on
// opening, with status 1. The driver library cannot be loaded, so no server is needed on the port.
TEST_F(ServeDbTest, AnEngineThatCannotBeReachedFailsAtStartWithItsOwnMessage) {
  auto [status, err] =
      Serve({"--db", "Driver={No Such Driver Here};Server=127.0.0.1;Port=1;Uid=site;Pwd=hunter2", "--port", "0"});
  EXPECT_EQ(status, 1);
  // One line, with the driver manager's own words and the platform's error number.
  EXPECT_EQ(err.rfind("tarnbeck serve: ", 0), 0u) << err;
  // The first newline is also the last character, which proves that the message is a single line.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  // The wording is that of unixODBC, so this expectation depends on that driver manager being the
  // one in use.
  EXPECT_NE(
      err.find("[unixODBC][Driver Manager]Can't open lib 'No Such Driver Here' : file not found (SQLSTATE 01000)"),
      std::string::npos)
      << err;
  EXPECT_NE(err.find("-2147467259"), std::string::npos) << err;
  EXPECT_EQ(err.find("hunter2"), std::string::npos) << err;
}

// With no file to look at (an engine on a server), the texts are read again at every check interval,
// so a change made by another process is seen without one.
TEST_F(ServeDbTest, HostCacheWithoutAFileReadsAgainAtEachInterval) {
  // Read from the database instead of being written out here, so the test keeps working when the
  // demo text changes.
  const std::string stored =
      db_.Rows(
             "SELECT web_text FROM web_text WHERE web_text_area = 'General' AND web_text_label = 'Town' AND "
             "text_id = 1")
          .at(0)
          .at(0);
  // No file is given, so there is nothing whose change could be noticed, and an interval of zero
  // makes the texts due again at each call of Current.
  HostCache cache(SqliteConnectionString(db_.path()), std::nullopt, std::chrono::milliseconds(0));
  cache.Load();
  EXPECT_EQ(ToUtf8(ToTextNullAsEmpty(cache.Current().text->Item(u"GeneralTown1"))), stored);
  // Load was the first read and Current the second. An extra call of Current anywhere in this test
  // would shift the counts.
  EXPECT_EQ(cache.loads(), 2);
  db_.Exec(
      "UPDATE web_text SET web_text = 'Town or village' WHERE web_text_area = 'General' AND web_text_label = 'Town' "
      "AND text_id = 1");
  // The update went through another connection and the cache was not told of it. The new text
  // arrives because this call reads again, making the third load.
  EXPECT_EQ(ToTextNullAsEmpty(cache.Current().text->Item(u"GeneralTown1")), u"Town or village");
  EXPECT_EQ(cache.loads(), 3);
}

}  // namespace
}  // namespace tarnbeck::site
