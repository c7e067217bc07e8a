// A typed C++ call of a form builder is one member call, as a call by name is (frame/text_cache.h):
// the texts and settings it reads from the database look at the database once (one PRAGMA
// data_version) however many there are, a second call answers them all from the cache, and a change
// by another connection or another process between two calls is in the next call's HTML.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "frame/text_cache.h"
#include "support/failing_vfs.h"
#include "support/shell_output.h"

namespace tarnbeck::testing {
namespace {

// Runs form builders through their typed C++ methods while a tracing SQLite VFS records the
// statements, and judges the text cache by what reached the database. SetUp must create the VFS
// before the fixture opens its connections, then store a few texts and a setting and empty the
// caches. Traced returns the statements of one call, and Looks and TextReads count the two kinds
// that matter. The first test compares a cold call with a warm one for each listed builder; the
// second changes a stored label between calls and compares the whole HTML.
class TypedCallScopeTest : public FormsTest {
 protected:
  // The skip returns before vfs_ is filled. TearDown still runs after a skip, and resetting the
  // empty optional there does nothing.
  void SetUp() override {
    if (OnServer()) {
      GTEST_SKIP() << "SQLite only: statements traced through a SQLite VFS; a server's texts are not cached";
    }
    vfs_.emplace();  // first: only connections opened while it lives are traced
    FormsTest::SetUp();
    SetTexts({});  // every text and setting from the database
    SetSettings({});
    db().Exec(
        "INSERT INTO web_text (web_text_ref, web_text_area, web_text_label, text_id, web_text) VALUES "
        "(901, 'General', 'Town', 0, 'Town (stored):'), (902, 'General', 'Surname', 0, 'Family name:'), "
        "(903, 'General', 'Email', 0, 'Mail:'), (904, 'General', 'Telephone', 0, 'Phone:')");
    db().Exec("INSERT INTO web_config (global_config, setting) VALUES ('globalEnablePaf', '0')");
    // Emptied after the rows are written, so that nothing read during set-up can answer for them.
    frame::ClearTextCaches();
  }
  void TearDown() override {
    vfs_.reset();
    FormsTest::TearDown();
  }

  // The statements `call` ran.
  std::vector<std::string> Traced(const std::function<void()>& call) {
    // Drops what set-up or an earlier call has recorded, so the list holds the statements of this
    // call alone.
    vfs_->ResetCounts();
    call();
    return vfs_->StatementTexts();
  }
  static long Looks(const std::vector<std::string>& texts) {
    return std::count(texts.begin(), texts.end(), "PRAGMA data_version");
  }
  // Matches on the table name anywhere in the statement, whatever its columns or conditions. A
  // statement naming both tables would count once.
  static long TextReads(const std::vector<std::string>& texts) {
    return std::count_if(texts.begin(), texts.end(), [](const std::string& sql) {
      return sql.find("FROM web_text") != std::string::npos || sql.find("FROM web_config") != std::string::npos;
    });
  }

  // The arguments are the same each time, and country_ref is a fresh local, so two results can
  // differ only through what is stored. The first mask is 4092 without 1024, that is 3068.
  std::string BuildAddressHtml() {
    std::u16string country_ref = u"44";
    return Html(a_.BuildAddress(4092 & ~1024, 4 | 64 | 512, u"12 Orchard Row", u"Home", u"12 Orchard Row", u"", u"",
                                u"Ashby Carrow", u"", u"ZZ1 4AB", u"", country_ref, 0, u"", u"Y", true, u"INDIVIDUAL",
                                1, 1, u"", u"", u""));
  }

  std::optional<FailingVfs> vfs_;
  address a_;
};

TEST_F(TypedCallScopeTest, EachBuilderLooksAtTheDatabaseOncePerCall) {
  struct Case {
    const char* name;
    std::function<void(address&)> call;
  };
  // The arguments switch on enough rows for each builder to read more than one text or setting,
  // which the cold check below relies on. Strings such as read_only and country_ref are locals of
  // the lambda, so the cold and the warm call start from the same values.
  const Case cases[] = {
      {"BuildAddress",
       [](address& a) {
         std::u16string country_ref;
         a.BuildAddress(4092, 4 | 64 | 512, u"1 High St", u"", u"1 High St", u"", u"", u"Leeds", u"", u"LS1 1AA", u"",
                        country_ref, 0, u"", u"Y", true, u"INDIVIDUAL", 1, 1, u"", u"", u"");
       }},
      {"BuildUser",
       [](address& a) {
         std::u16string read_only, salutation;
         a.BuildUser(894, 2 | 16 | 256, true, read_only, u"Mr", u"Edwin", u"Marrable", u"12-Apr-1968", u"M",
                     u"edwin@example.com", u"01632", u"960001", u"", u"", u"", u"", 128, false, 0, u"", 0, u"", 0, u"",
                     u"ZZ123456A", false, u"", salutation, u"", 0, 0, 0, 0);
       }},
      {"BuildCompany",
       [](address& a) {
         std::u16string read_only;
         a.BuildCompany(2 | 16 | 32 | 64 | 2048 | 4096, 128 | 2, true, read_only, u"Brackenridge Surveys Ltd",
                        u"office@example.com", u"01632", u"960100", u"", u"", u"", u"", 0, false, 0, u"", 0, u"", 0,
                        u"", false, u"", 0, u"Limited company", u"", 31, u"Active", u"", 36, u"", 1, 42);
       }},
      {"BuildGrabDetails",
       [](address& a) {
         a.BuildGrabDetails(2 | 4 | 8 | 16 | 32 | 64 | 128 | 256 | 2048, 0, u"Mrs", u"Tamsin", u"Hollowell", u"", u"F",
                            u"", u"", u"", u"", u"", u"", u"", u"", 0, u"", 0, u"", 0, u"", u"", u"Mrs Hollowell",
                            u"BSc", 2 | 4, 0);
       }},
      {"BuildTelephone", [](address& a) { a.BuildTelephone(0, -1, 0, u"", u"", u"", u"1", false); }},
      {"BuildEmail", [](address& a) { a.BuildEmail(u"edwin@example.com", -1, 0, 0, u"", 0, false, u"", u""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for each case, because builders may share labels and an earlier case would otherwise
    // have warmed the cache for this one.
    frame::ClearTextCaches();
    const std::vector<std::string> cold = Traced([&] { c.call(a_); });
    EXPECT_EQ(Looks(cold), 1);
    // With a single read, one look per read and one look per call would give the same count, and
    // the check above would prove nothing.
    EXPECT_GT(TextReads(cold), 1) << "the case reads several texts or settings";
    const std::vector<std::string> warm = Traced([&] { c.call(a_); });
    // The look is not saved on a warm call: data_version is how SQLite tells a connection that
    // another one has committed, so without it a stale answer could not be noticed.
    EXPECT_EQ(Looks(warm), 1);
    EXPECT_EQ(TextReads(warm), 0) << "answered from the cache";
  }
}

TEST_F(TypedCallScopeTest, AChangeBetweenTwoCallsIsInTheNextCall) {
  struct Writer {
    const char* name;
    // The shell writer puts the SQL between double quotes on a command line, so a statement added
    // here must hold no double quote, dollar sign or backtick.
    std::function<void(const std::string& sql)> run;
  } writers[] = {
      {"another connection of the process", [&](const std::string& sql) { db().Exec(sql); }},
      {"the sqlite3 shell",
       [&](const std::string& sql) { EXPECT_EQ(ShellOutput("sqlite3 '" + db().path() + "' \"" + sql + "\""), ""); }},
  };
  // This call also fills the cache, so the calls in the loop have an old answer they could wrongly
  // give.
  const std::string before = BuildAddressHtml();
  // If the stored label were absent, the replacement below would change nothing and the comparison
  // could pass without testing anything.
  EXPECT_NE(before.find("Town (stored):"), std::string::npos) << before;
  int n = 0;
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    // Each writer gets its own label, "Town 1:" and then "Town 2:", so the second cannot pass on
    // the change made by the first.
    const std::string label = "Town " + std::to_string(++n) + ":";
    writer.run("UPDATE web_text SET web_text = '" + label + "' WHERE web_text_ref = 901");
    // The label as it stands in the row and in the validator field.
    std::string expected = before;
    // 14 is the length of "Town (stored):". The new label never contains the old one, so searching
    // on from the same place ends once each occurrence is replaced.
    for (size_t at = expected.find("Town (stored):"); at != std::string::npos; at = expected.find("Town (stored):", at)) {
      expected.replace(at, 14, label);
    }
    const std::string html = BuildAddressHtml();
    // Equality of the whole text also shows that nothing but the label has changed.
    EXPECT_EQ(html, expected);
  }
}

}  // namespace
}  // namespace tarnbeck::testing
