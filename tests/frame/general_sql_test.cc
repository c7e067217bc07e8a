// The general module's SQL helpers against a fresh database: quoting, the connection-string rule,
// ExecuteSql, LookupValue/LookupText on every kind of first value, InsertAndGetIdentity (also from
// eight threads at once) and GetWebConfig with and without the host's setting dictionary.
#include "frame/general_sql.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "data/pool.h"
#include "frame/module_state.h"
#include "support/database_test.h"
#include "support/query_rows.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/text.h"

namespace tarnbeck::frame {
namespace {

using testing::Tagged;

// A host dictionary that records which of its operations were called.
class RecordingDictionary final : public HostDictionary {
 public:
  // Each operation appends its letter before it answers, so a test can compare the whole exchange
  // as one string: "CEI" is a count, then an existence check, then a read, and "CE" is a key
  // looked for and not found.
  int32_t Count() override {
    calls += "C";
    return static_cast<int32_t>(entries.size());
  }
  bool Exists(const std::u16string& key) override {
    calls += "E";
    return entries.count(key) != 0;
  }
  Variant Item(const std::u16string& key) override {
    calls += "I";
    // Uses find rather than operator[], which would insert the missing key. An insertion here
    // would change what the next Count returns and so which source GetWebConfig reads.
    auto it = entries.find(key);
    return it == entries.end() ? Variant() : it->second;
  }
  // Tests write entries directly, which adds nothing to the recorded calls.
  std::map<std::u16string, Variant> entries;
  std::string calls;
};

// Runs the callable and flattens a raised Error into "number source description", so that one
// string comparison covers its three parts. A callable that returns gives "no error", which
// matches none of the expected texts; an exception of another type passes through and fails the
// test. As the number comes first, a test may compare a prefix alone: "13 " with its trailing
// space cannot be mistaken for 130.
template <typename F>
std::string FailureOf(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return std::to_string(e.number()) + " " + ToUtf8(e.source()) + " " + ToUtf8(e.description());
  }
  return "no error";
}

class GeneralSqlTest : public testing::DatabaseTest {
 protected:
  // The base set-up runs first, because the inserts need its database. Row 1 of individual holds
  // the values that count as nothing (NULL, the empty string, spaces) beside one that only needs
  // trimming and a date at midnight. Row 2 holds tabs and a date with a time of day. The nine
  // web_config rows are counted again after the failing inserts below, so adding one here means
  // changing that number too.
  void SetUp() override {
    DatabaseTest::SetUp();
    db().Exec(R"sql(
      INSERT INTO individual (individual_ref, surname, forenames, known_as, salutation, date_of_birth, type) VALUES
        (1, NULL, '', '   ', ' x ', '1980-03-05 00:00:00', 12),
        (2, 'Baker', char(9) || 'tab' || char(9), 'Bo', NULL, '1999-12-31 23:59:58', NULL);
      INSERT INTO report_parameter (report_parameter_ref, parameter_user_defined, parameter_public) VALUES (1, 1, 0);
      INSERT INTO web_config (global_config, setting) VALUES
        ('globalNumber', ' 42 '), ('globalDate', '2024-01-31'), ('globalText', '  hello  '), ('globalBool', 'True'),
        ('globalZero', '0'), ('globalBlank', '   '), ('globalWord', 'maybe'), ('globalBig', '70000'),
        ('O''Neil', 'quoted');
    )sql");
  }
  std::u16string cs() { return db().ConnectionString(); }
};

// SqlQuote gives a Variant and SqlQuoted a plain string, hence the two ways of comparing. Quotes
// that are already doubled are doubled again: the three in ''a' become six, as the function takes
// its input as raw text and not as SQL that was prepared before.
TEST(SqlQuote, DoublesEverySingleQuote) {
  EXPECT_EQ(Tagged(SqlQuote(u"O'Neil")), "S:O''Neil");
  EXPECT_EQ(Tagged(SqlQuote(u"plain")), "S:plain");
  EXPECT_EQ(Tagged(SqlQuote(u"")), "S:");
  EXPECT_EQ(SqlQuoted(u"''a'"), u"''''a''");
  EXPECT_EQ(SqlQuoted(u"\u2019\"x\""), u"\u2019\"x\"");  // only the ASCII single quote
}

TEST_F(GeneralSqlTest, ConnectionStringRule) {
  // The stored string has to go first. With it in place an empty argument would fall back to it
  // and the call would succeed; with both empty there is nothing to connect to.
  CurrentModuleState().ConnectionString.clear();
  EXPECT_EQ(FailureOf([] { LookupValue(u"SELECT 1", u""); }),
            "-2147467259 tarnbeck.data The connection string is empty: no data source and no driver given.");
  // A non-empty argument is stored for this call and every later one.
  EXPECT_EQ(Tagged(LookupValue(u"SELECT surname FROM individual WHERE individual_ref = 2", cs())), "S:Baker");
  // The call above passed its string as an argument and it is now the module's current one, which
  // is why the next lookup can pass an empty string and still reach row 2.
  EXPECT_EQ(CurrentConnectionString(), cs());
  EXPECT_EQ(Tagged(LookupText(u"SELECT known_as FROM individual WHERE individual_ref = 2", u"")), "S:Bo");
  // A bad string given once stays in force (and fails) until replaced.
  EXPECT_EQ(FailureOf([] { ExecuteSql(u"SELECT 1", u"Provider=Other"); }),
            "3706 tarnbeck.data Provider cannot be found. It may not be properly installed. (Other)");
  // The string is stored even though opening with it failed, so the following call with an empty
  // argument meets the same bad provider and throws as well.
  EXPECT_EQ(CurrentConnectionString(), u"Provider=Other");
  EXPECT_THROW(LookupValue(u"SELECT 1", u""), Error);
}

TEST_F(GeneralSqlTest, ExecuteSqlRunsAndRaisesFailuresUnchanged) {
  Variant none;
  // The doubled quote belongs to the SQL literal; the stored name has a single one, as the next
  // line reads back.
  ExecuteSql(u"UPDATE individual SET surname = 'O''Brien' WHERE individual_ref = 2", u"");
  EXPECT_EQ(db().Scalar("SELECT surname FROM individual WHERE individual_ref = 2"), "O'Brien");
  ExecuteSql(u"SELECT * FROM individual", u"");  // rows are read and dropped
  EXPECT_EQ(FailureOf([] { ExecuteSql(u"UPDATE nosuch SET a = 1", u""); }),
            "-2147217900 tarnbeck.data.SQLite no such table: nosuch");
  // The set-up stored 'globalText'. The unique constraint compares without regard to case, so
  // 'GLOBALTEXT' collides with it.
  EXPECT_EQ(FailureOf([] { ExecuteSql(u"INSERT INTO web_config (global_config) VALUES ('GLOBALTEXT')", u""); }),
            "-2147217873 tarnbeck.data.SQLite UNIQUE constraint failed: web_config.global_config");
  // The calls run one after another, so each can take up the session that the one before gave
  // back, and one idle session is left. Had the last failing call kept its connection, none would
  // be idle.
  EXPECT_EQ(data::IdleSessionCount(cs()), 1u);  // the connection was closed after each failure
}

TEST_F(GeneralSqlTest, LookupValueAndLookupTextOfEveryKindOfFirstValue) {
  // The two helpers differ only when there is nothing to return: LookupValue gives the Boolean
  // False, LookupText an empty string. Otherwise both give text, even for numbers, bits and dates,
  // so 12 is expected as "S:12". Only spaces are trimmed, and a date at midnight loses its time
  // part.
  struct Case {
    const char16_t* sql;
    const char* value;  // LookupValue
    const char* text;   // LookupText
  } cases[] = {
      {u"SELECT surname FROM individual WHERE individual_ref = 99", "B:False", "S:"},   // no row
      {u"SELECT surname FROM individual WHERE individual_ref = 1", "B:False", "S:"},    // NULL
      {u"SELECT forenames FROM individual WHERE individual_ref = 1", "B:False", "S:"},  // ""
      {u"SELECT known_as FROM individual WHERE individual_ref = 1", "B:False", "S:"},   // spaces only
      {u"SELECT salutation FROM individual WHERE individual_ref = 1", "S:x", "S:x"},    // " x "
      {u"SELECT type FROM individual WHERE individual_ref = 1", "S:12", "S:12"},        // a number
      {u"SELECT count(*) FROM individual", "S:2", "S:2"},
      {u"SELECT 2.5", "S:2.5", "S:2.5"},
      {u"SELECT forenames FROM individual WHERE individual_ref = 2", "S:\ttab\t", "S:\ttab\t"},  // tabs stay
      {u"SELECT parameter_user_defined, 7 FROM report_parameter", "S:True", "S:True"},           // bit
      {u"SELECT parameter_public FROM report_parameter", "S:False", "S:False"},
      {u"SELECT date_of_birth FROM individual WHERE individual_ref = 1", "S:05/03/1980", "S:05/03/1980"},
      {u"SELECT date_of_birth FROM individual WHERE individual_ref = 2", "S:31/12/1999 23:59:58",
       "S:31/12/1999 23:59:58"},
      {u"SELECT surname FROM individual ORDER BY individual_ref DESC", "S:Baker", "S:Baker"},  // first row only
      {u"SET NOCOUNT ON\r\nUPDATE individual SET type = 13 WHERE individual_ref = 1\r\nSELECT type FROM individual "
       u"WHERE individual_ref = 1",
       "S:13", "S:13"},
  };
  // The cases share one database and their order matters: the last one sets type to 13 on row 1,
  // where an earlier case expects 12. Its batch runs twice, once for each helper, which is
  // harmless because the update writes the same value.
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.sql));
    EXPECT_EQ(Tagged(LookupValue(c.sql, u"")), c.value);
    EXPECT_EQ(Tagged(LookupText(c.sql, u"")), c.text);
  }
  EXPECT_EQ(FailureOf([] { LookupValue(u"SELECT nosuch FROM individual", u""); }),
            "-2147217900 tarnbeck.data.SQLite no such column: nosuch");
  // Plain SQLite would take 'x' as 0 and answer 1. The helpers have to raise a conversion error
  // instead of passing on that number.
  EXPECT_EQ(FailureOf([] { LookupText(u"SELECT 1 + 'x'", u""); }),
            "-2147217900 tarnbeck.data.SQLite Conversion failed when converting the varchar value 'x' to data type "
            "int.");
  EXPECT_EQ(data::IdleSessionCount(cs()), 1u);
}

TEST_F(GeneralSqlTest, InsertAndGetIdentity) {
  // The table is empty at the start, so the identities are expected to be exactly 1 and 2.
  Variant first = InsertAndGetIdentity(
      u"INSERT INTO web_text (web_text_area, web_text_label, text_id) VALUES ('a', "
      u"'b', 1)",
      u"");
  Variant second = InsertAndGetIdentity(
      u"INSERT INTO web_text (web_text_area, web_text_label, text_id) VALUES ('a', "
      u"'c', 1)",
      u"");
  EXPECT_EQ(Tagged(first), "L:1");
  EXPECT_EQ(Tagged(second), "L:2");
  EXPECT_EQ(db().Rows("SELECT web_text_ref, web_text_label FROM web_text ORDER BY 1"),
            (std::vector<std::vector<std::string>>{{"1", "b"}, {"2", "c"}}));
  // A failing insert gives false, changes nothing, and its connection is closed.
  EXPECT_EQ(Tagged(InsertAndGetIdentity(u"INSERT INTO web_config (global_config) VALUES ('globalText')", u"")),
            "B:False");
  // A missing table here, a duplicate key above and a failed conversion below are different
  // faults, yet the caller sees the same False for each. This is unlike ExecuteSql, which raises
  // the engine's error.
  EXPECT_EQ(Tagged(InsertAndGetIdentity(u"INSERT INTO nosuch VALUES (1)", u"")), "B:False");
  EXPECT_EQ(Tagged(InsertAndGetIdentity(u"INSERT INTO web_text (web_text_ref) VALUES ('x' + 1)", u"")), "B:False");
  // Two rows are the two successful inserts, and nine are those from the set-up, so none of the
  // three failures left a row behind.
  EXPECT_EQ(db().Count("SELECT count(*) FROM web_text"), 2);
  EXPECT_EQ(db().Count("SELECT count(*) FROM web_config"), 9);
  EXPECT_EQ(data::IdleSessionCount(cs()), 1u);
  // Callers take the identity as a 32-bit integer: a failure reads as 0.
  EXPECT_EQ(ToInt32(Variant(false)), 0);
  // A bad connection string is raised.
  EXPECT_EQ(FailureOf([] { InsertAndGetIdentity(u"INSERT INTO web_text (text_id) VALUES (1)", u"Provider=SQLite"); }),
            "3001 tarnbeck.data Arguments are of the wrong type, are out of acceptable range, or are in conflict with "
            "one another. (the connection string names no Data Source)");
}

TEST_F(GeneralSqlTest, EightThreadsInsertingAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kInserts = 500;
  const std::u16string connection_string = cs();
  // The outer vector gets its full size before a thread starts and is not resized afterwards. Each
  // thread appends only to its own element, so no lock is needed.
  std::vector<std::vector<int32_t>> identities(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference, which holds because the threads are joined before those locals go out of scope.
    threads.emplace_back([&, t] {
      ModuleState& state = CurrentModuleState();  // each thread has its own
      // Must be set inside the thread: the string that the fixture's thread uses is not seen here,
      // and the inserts below pass an empty argument that relies on it.
      state.ConnectionString = connection_string;
      for (int i = 0; i < kInserts; ++i) {
        std::u16string sql = u"INSERT INTO web_text (web_text_area, web_text_label, text_id) VALUES ('t" +
                             FromUtf8(std::to_string(t)) + u"', '" + FromUtf8(std::to_string(i)) + u"', 1)";
        // A failed insert gives False, which converts to 0, so it shows up in the check that each
        // identity is greater than 0.
        identities[t].push_back(ToInt32(InsertAndGetIdentity(sql, u"")));
      }
    });
  }
  // The lists may be read only after the joins; until then the threads are still appending to
  // them.
  for (std::thread& t : threads) t.join();
  std::set<int32_t> distinct;
  for (const auto& list : identities) {
    for (int32_t id : list) {
      EXPECT_GT(id, 0);
      distinct.insert(id);
    }
  }
  // Eight threads with 500 inserts each make 4000 identities. The same identity handed to two
  // callers would make the set smaller.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kInserts));
  EXPECT_EQ(db().Count("SELECT count(*) FROM web_text"), kThreads * kInserts);
  EXPECT_EQ(db().Count("SELECT count(*) FROM (SELECT DISTINCT web_text_area, web_text_label FROM web_text)"),
            kThreads * kInserts);
  // Each returned identity is the row that thread inserted.
  for (int t = 0; t < kThreads; ++t) {
    // Samples the first, middle and last insert of each thread: 0, 250 and 499. An identity taken
    // from another thread's insert would lead to a row with a different area or label.
    for (int i : {0, kInserts / 2, kInserts - 1}) {
      EXPECT_EQ(db().Scalar("SELECT web_text_area || '/' || web_text_label FROM web_text WHERE web_text_ref = " +
                            std::to_string(identities[t][i])),
                "t" + std::to_string(t) + "/" + std::to_string(i));
    }
  }
}

TEST_F(GeneralSqlTest, GetWebConfigFromTheTable) {
  // The kind selects the type of the result: 1 a number, 2 a date, 3 text, 4 a Boolean. With kind
  // 0 a table value comes back as its trimmed text. A missing name starts out as False and is then
  // converted, which gives 0, the zero date 00:00:00, an empty text or False; kind 9 leaves the
  // False as it is.
  struct Case {
    const char16_t* name;
    int16_t kind;
    const char* result;
  } cases[] = {
      {u"globalNumber", 1, "I:42"},
      {u"globalNumber", 3, "S:42"},
      {u"globalNumber", 0, "S:42"},
      {u"globalDate", 2, "T:31/01/2024"},
      {u"globalText", 3, "S:hello"},
      {u"globalBool", 4, "B:True"},
      {u"globalZero", 4, "B:False"},
      {u"globalNumber", 4, "B:True"},
      {u"O'Neil", 3, "S:quoted"},
      {u"GLOBALTEXT", 3, "S:hello"},  // names compare without regard to case
      // missing or blank: false, converted
      {u"globalMissing", 1, "I:0"},
      {u"globalMissing", 2, "T:00:00:00"},
      {u"globalMissing", 3, "S:"},
      {u"globalMissing", 4, "B:False"},
      {u"globalMissing", 9, "B:False"},
      {u"globalBlank", 3, "S:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name) + " kind " + std::to_string(c.kind));
    EXPECT_EQ(Tagged(GetWebConfig(c.name, c.kind)), c.result);
  }
  // Error 13 is a type mismatch: "maybe" is neither a Boolean nor a number. Error 6 is an
  // overflow: 70000 is above 32767, the largest value of the 16-bit result that kind 1 gives.
  EXPECT_EQ(FailureOf([] { GetWebConfig(u"globalWord", 4); }).substr(0, 3), "13 ");
  EXPECT_EQ(FailureOf([] { GetWebConfig(u"globalWord", 1); }).substr(0, 3), "13 ");
  EXPECT_EQ(FailureOf([] { GetWebConfig(u"globalBig", 1); }).substr(0, 2), "6 ");
}

TEST_F(GeneralSqlTest, GetWebConfigFromTheHostDictionary) {
  // The test keeps its own handle on the dictionary, so it can read the recorded calls and add
  // entries after the module state has taken it.
  auto dictionary = std::make_shared<RecordingDictionary>();
  CurrentModuleState().WebConfigDictionary = dictionary;
  // An empty dictionary is counted, never asked: the table answers.
  EXPECT_EQ(Tagged(GetWebConfig(u"globalText", 3)), "S:hello");
  EXPECT_EQ(dictionary->calls, "C");

  dictionary->entries[u"globalText"] = Variant(u" from host ");
  dictionary->entries[u"globalNull"] = Variant::Null();
  dictionary->entries[u"globalNumber"] = Variant(int32_t{7});
  // Clears the letters of the earlier lookup, so that the next comparison covers a single call.
  dictionary->calls.clear();
  EXPECT_EQ(Tagged(GetWebConfig(u"globalText", 3)), "S: from host ");  // as stored
  EXPECT_EQ(dictionary->calls, "CEI");
  EXPECT_EQ(Tagged(GetWebConfig(u"globalText", 0)), "S: from host ");
  // Kind 0 hands back the host's value in its own type, a Long, while kind 1 converts the same 7
  // to an Integer.
  EXPECT_EQ(Tagged(GetWebConfig(u"globalNumber", 0)), "L:7");
  EXPECT_EQ(Tagged(GetWebConfig(u"globalNumber", 1)), "I:7");
  // Null reads as empty text under kinds 3 and 0. There is no number in it, so kind 1 raises a
  // type mismatch rather than giving 0, unlike a name that is missing altogether.
  EXPECT_EQ(Tagged(GetWebConfig(u"globalNull", 3)), "S:");
  EXPECT_EQ(Tagged(GetWebConfig(u"globalNull", 0)), "S:");
  EXPECT_EQ(FailureOf([] { GetWebConfig(u"globalNull", 1); }).substr(0, 3), "13 ");
  // A non-empty dictionary without the name: the table is read.
  dictionary->calls.clear();
  EXPECT_EQ(Tagged(GetWebConfig(u"globalBool", 4)), "B:True");
  // Count and Exists were asked but not Item: the value is fetched only once the name is known to
  // be there.
  EXPECT_EQ(dictionary->calls, "CE");
}

TEST_F(GeneralSqlTest, NoDictionarySuppliedCreatesAnEmptyOne) {
  ASSERT_EQ(CurrentModuleState().WebConfigDictionary, nullptr);
  EXPECT_EQ(Tagged(GetWebConfig(u"globalNumber", 1)), "I:42");
  ASSERT_NE(CurrentModuleState().WebConfigDictionary, nullptr);
  // The created dictionary is empty, so later calls go on being answered by the table.
  EXPECT_EQ(CurrentModuleState().WebConfigDictionary->Count(), 0);
}

}  // namespace
}  // namespace tarnbeck::frame
