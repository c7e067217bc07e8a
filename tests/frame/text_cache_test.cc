// The cache of GetWebText's and GetWebConfig's reads against a fresh database: a change by another
// connection or another process is seen on the next member call, a commit of the library's own
// connections at once (within the call), a write under the write lock before it is committed, and
// each database keeps its own answers.
#include "frame/text_cache.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/write_lock.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "frame/web_text.h"
#include "support/database_test.h"
#include "support/shell_output.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::frame {
namespace {

using testing::ShellOutput;

class TextCacheTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    db().Exec(
        "INSERT INTO web_text (web_text_ref, web_text_area, web_text_label, text_id, web_text) VALUES "
        "(901, 'General', 'Title', 1, 'Title:'), (902, 'MailMerge', '[Surname]', 1, 'Family name');"
        "INSERT INTO web_config (web_config_ref, global_config, setting) VALUES (901, 'globalPageSize', '20')");
    CurrentModuleState().TextID = 1;
  }

  static std::u16string Title() { return ToText(GetWebText(u"General", u"Title", u"default")); }
  static std::u16string PageSize() { return ToText(GetWebConfig(u"globalPageSize", 3)); }
  // The statements another writer runs: no text column is compared, so a stock reader needs no
  // collation of the library's.
  static std::string Change(int n) {
    return "UPDATE web_text SET web_text = 'Title " + std::to_string(n) +
           ":' WHERE web_text_ref = 901; UPDATE web_config SET setting = '" + std::to_string(n) +
           "' WHERE web_config_ref = 901";
  }
};

TEST_F(TextCacheTest, AChangeByAnotherConnectionOrProcessIsSeenOnTheNextCall) {
  struct Writer {
    const char* name;
    std::function<void(const std::string& sql)> run;
  } writers[] = {
      {"another connection of the process", [&](const std::string& sql) { db().Exec(sql); }},
      {"the sqlite3 shell",
       [&](const std::string& sql) { EXPECT_EQ(ShellOutput("sqlite3 '" + db().path() + "' \"" + sql + "\""), ""); }},
      {"python3's sqlite3",
       [&](const std::string& sql) {
         EXPECT_EQ(ShellOutput("python3 -c 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                          "c.executescript(sys.argv[2]); c.close()' '" +
                          db().path() + "' \"" + sql + "\""),
                   "");
       }},
  };
  {
    MemberCallScope call;
    EXPECT_EQ(Title(), u"Title:");
    EXPECT_EQ(PageSize(), u"20");
  }
  int n = 0;
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    ++n;
    writer.run(Change(n));
    {
      MemberCallScope call;
      EXPECT_EQ(Title(), u"Title " + FromUtf8(std::to_string(n)) + u":");
      EXPECT_EQ(PageSize(), FromUtf8(std::to_string(n)));
      EXPECT_EQ(Title(), u"Title " + FromUtf8(std::to_string(n)) + u":") << "answered from the cache";
    }
    // Outside any call each answer looks first (a text read is a call of its own).
    writer.run(Change(n + 100));
    EXPECT_EQ(PageSize(), FromUtf8(std::to_string(n + 100)));
    EXPECT_EQ(Title(), u"Title " + FromUtf8(std::to_string(n + 100)) + u":");
    writer.run(Change(n + 200));
    EXPECT_EQ(Title(), u"Title " + FromUtf8(std::to_string(n + 200)) + u":");
  }
}

TEST_F(TextCacheTest, TheLibrarysOwnCommitIsSeenWithinTheCall) {
  MemberCallScope call;
  EXPECT_EQ(Title(), u"Title:");
  EXPECT_EQ(PageSize(), u"20");
  ExecuteSql(u"UPDATE web_text SET web_text = 'Own:' WHERE web_text_ref = 901", u"");
  EXPECT_EQ(Title(), u"Own:");
  ExecuteSql(u"UPDATE web_config SET setting = '50' WHERE web_config_ref = 901", u"");
  EXPECT_EQ(PageSize(), u"50");
}

// The label mode adds a row for a label the table lacks, and must find that row the second time.
TEST_F(TextCacheTest, TheLabelModeAddsOneRowForALabelReadTwiceInACall) {
  db().Exec("INSERT INTO web_config (global_config, setting) VALUES ('globalShowLabel', 'True')");
  for (const bool in_call : {true, false}) {
    SCOPED_TRACE(in_call ? "within one call" : "outside any call");
    const std::u16string label = in_call ? u"NewLabel" : u"OtherLabel";
    std::optional<MemberCallScope> call;
    if (in_call) call.emplace();
    EXPECT_EQ(ToText(GetWebText(u"General", label, u"New:")), u"(General/" + label + u")New:");
    EXPECT_EQ(ToText(GetWebText(u"General", label, u"New:")), u"(General/" + label + u")New:");
    EXPECT_EQ(db().Count("SELECT count(*) FROM web_text WHERE web_text_label = '" + ToUtf8(label) + "'"), 1);
  }
}

TEST_F(TextCacheTest, AWriteUnderTheWriteLockIsReadBeforeItIsCommitted) {
  MemberCallScope call;
  EXPECT_EQ(Title(), u"Title:");
  {
    data::WriteLockScope lock;
    ExecuteSql(u"UPDATE web_text SET web_text = 'Locked:' WHERE web_text_ref = 901", u"");
    EXPECT_EQ(Title(), u"Locked:");
  }
  EXPECT_EQ(Title(), u"Locked:");
  EXPECT_EQ(db().Scalar("SELECT web_text FROM web_text WHERE web_text_ref = 901"), "Locked:");
}

TEST_F(TextCacheTest, EachDatabaseKeepsItsOwnAnswers) {
  testing::TestDatabase other;
  other.Exec(
      "INSERT INTO web_text (web_text_area, web_text_label, text_id, web_text) VALUES ('General', 'Title', 1, "
      "'Other:')");
  const std::u16string mine = CurrentModuleState().ConnectionString;
  MemberCallScope call;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CurrentModuleState().ConnectionString = mine;
    EXPECT_EQ(Title(), u"Title:");
    CurrentModuleState().ConnectionString = other.ConnectionString();
    EXPECT_EQ(Title(), u"Other:");
    EXPECT_EQ(PageSize(), u"") << "no such setting there";
  }
  CurrentModuleState().ConnectionString = mine;
}

}  // namespace
}  // namespace tarnbeck::frame
