// GetWebText against a fresh database: the host's text dictionary, the web_text table, the default,
// "[/BLANK]", and the label mode with its automatic rows and marker decoration.
#include "frame/web_text.h"

#include <gtest/gtest.h>

#include "frame/module_state.h"
#include "support/database_test.h"
#include "support/query_rows.h"
#include "tarnbeck/error.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/text.h"

namespace tarnbeck::frame {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class WebTextTest : public testing::DatabaseTest {
 protected:
  // Seven rows go in, and several tests count them again to show that a lookup added nothing. The
  // text set is chosen by TextID, here 1; of these keys only Title has a row in set 2 as well.
  void SetUp() override {
    DatabaseTest::SetUp();
    db().Exec(R"sql(
      INSERT INTO web_text (web_text_area, web_text_label, text_id, web_text) VALUES
        ('General', 'Title', 1, '  Your title  '), ('General', 'Title', 2, 'Titre'),
        ('General', 'Blank', 1, '[/BLANK]'), ('General', 'Spaces', 1, '   '),
        ('General', 'Greeting', 1, 'Dear [/VAR]'), ('General', 'Both', 1, '[/VAR1] and [/VAR2]'),
        ('O''Brien', 'It''s', 1, 'quoted');
    )sql");
    CurrentModuleState().TextID = 1;
  }

  // A result that is not a string is recorded as a failure and replaced by an empty text, so that
  // string() is not called on a value of another kind.
  std::u16string Text(const std::u16string& area, const std::u16string& key, const std::u16string& fallback) {
    Variant v = GetWebText(area, key, fallback);
    EXPECT_TRUE(v.IsString());
    return v.IsString() ? v.string() : u"";
  }

  // Puts the settings into the host dictionary, so they are found there before the web_config
  // table is read. The unusual spelling in globalLablesIPAddress must stay as it is, since
  // dictionary keys are matched exactly.
  void LabelMode(bool ip_only = false, const std::u16string& ip = u"") {
    auto settings = std::make_shared<MemoryHostDictionary>();
    settings->Set(u"globalShowLabel", Variant(u"True"));
    settings->Set(u"globalLabelsMyIPOnly", Variant(ip_only));
    settings->Set(u"globalLablesIPAddress", Variant(ip));
    CurrentModuleState().WebConfigDictionary = settings;
  }

  // The condition is pasted into the statement as it stands, so callers double their own quotes.
  // Rows come in the order they were added, and a NULL column reads as the text "NULL".
  Rows TextRows(const std::string& where) {
    return db().Rows("SELECT web_text_label, web_text_area, text_id, web_text FROM web_text WHERE " + where +
                     " ORDER BY web_text_ref");
  }
};

TEST_F(WebTextTest, TextFromTheTableWithTheDefault) {
  struct Case {
    const char16_t* area;
    const char16_t* key;
    const char16_t* fallback;
    const char16_t* result;
  } cases[] = {
      {u"General", u"Title", u"Title:", u"Your title"},  // trimmed
      {u"general", u"TITLE", u"Title:", u"Your title"},  // the table compares without regard to case
      {u"General", u"Blank", u"Shown?", u""},
      {u"General", u"Spaces", u"Default", u"Default"},
      {u"General", u"Missing", u"Default", u"Default"},
      {u"General", u"Missing", u"", u""},
      {u"O'Brien", u"It's", u"", u"quoted"},
      {u"General", u"Greeting", u"", u"Dear [/VAR]"},  // markers are the host's to replace
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.area) + "/" + ToUtf8(c.key));
    EXPECT_EQ(Text(c.area, c.key, c.fallback), c.result);
  }
  // Set 2 has its own title. Set 3 has none, and the fallback is used rather than the title of
  // another set.
  CurrentModuleState().TextID = 2;
  EXPECT_EQ(Text(u"General", u"Title", u"Title:"), u"Titre");
  CurrentModuleState().TextID = 3;
  EXPECT_EQ(Text(u"General", u"Title", u"Title:"), u"Title:");
  EXPECT_EQ(db().Count("SELECT count(*) FROM web_text"), 7);  // outside label mode nothing is added
}

TEST_F(WebTextTest, TextFromTheHostDictionary) {
  auto texts = std::make_shared<MemoryHostDictionary>();
  // The dictionary key is the area, the key and the text set joined without separators: General,
  // Title and 1 make "GeneralTitle1". Unlike a value from the table, the host's text is not
  // trimmed.
  texts->Set(u"GeneralTitle1", Variant(u"  From host  "));
  texts->Set(u"GeneralNull1", Variant::Null());
  texts->Set(u"GeneralBlank1", Variant(u"[/BLANK]"));
  texts->Set(u"GeneralEmpty1", Variant(u""));
  CurrentModuleState().ShowTextDictionary = texts;
  EXPECT_EQ(Text(u"General", u"Title", u"x"), u"  From host  ");  // as stored
  // Null and the empty text count as missing and give the default. "[/BLANK]" is the way to ask
  // for an empty text on purpose, and it wins over the default.
  EXPECT_EQ(Text(u"General", u"Null", u"Default"), u"Default");
  EXPECT_EQ(Text(u"General", u"Blank", u"Default"), u"");
  EXPECT_EQ(Text(u"General", u"Empty", u"Default"), u"Default");
  // Keys are exact: another letter case is not in the dictionary, so the table answers.
  EXPECT_EQ(Text(u"general", u"Title", u"x"), u"Your title");
  EXPECT_EQ(Text(u"General", u"Greeting", u"x"), u"Dear [/VAR]");
  // The key carries the text set.
  CurrentModuleState().TextID = 2;
  // With set 2 the key becomes "GeneralTitle2", which the dictionary does not hold, so the table
  // answers.
  EXPECT_EQ(Text(u"General", u"Title", u"x"), u"Titre");
}

TEST_F(WebTextTest, EmptyDictionaryIsNotAsked) {
  auto texts = std::make_shared<MemoryHostDictionary>();
  CurrentModuleState().ShowTextDictionary = texts;
  // The settings get a dictionary of their own, so the lookups counted below are those made for
  // the text alone.
  CurrentModuleState().WebConfigDictionary = std::make_shared<MemoryHostDictionary>();
  EXPECT_EQ(Text(u"General", u"Title", u"x"), u"Your title");
  EXPECT_EQ(texts->lookups(), 1);  // Count only
}

TEST_F(WebTextTest, NoDictionarySuppliedReadsTheDatabase) {
  ASSERT_EQ(CurrentModuleState().ShowTextDictionary, nullptr);
  EXPECT_EQ(Text(u"General", u"Title", u"x"), u"Your title");
  EXPECT_NE(CurrentModuleState().ShowTextDictionary, nullptr);
}

TEST_F(WebTextTest, LabelModeAddsTheMissingKeyOnce) {
  LabelMode();
  EXPECT_EQ(Text(u"General", u"NewKey", u"Title:"), u"(General/NewKey)Title:");
  // The new row has a NULL text, so it still counts as missing: the second call shows the default
  // again, but finds the row and adds no other.
  EXPECT_EQ(TextRows("web_text_label = 'NewKey'"), (Rows{{"NewKey", "General", "1", "NULL"}}));
  EXPECT_EQ(Text(u"General", u"NewKey", u"Title:"), u"(General/NewKey)Title:");
  EXPECT_EQ(TextRows("web_text_label = 'NewKey'").size(), 1u);
  // A key present in another text set is not added again.
  CurrentModuleState().TextID = 5;
  // Title has rows in sets 1 and 2 but none in 5. The default is shown, and the count stays at 2
  // because the check for an existing key ignores the text set.
  EXPECT_EQ(Text(u"General", u"Title", u"Title:"), u"(General/Title)Title:");
  EXPECT_EQ(db().Count("SELECT count(*) FROM web_text WHERE web_text_label = 'Title'"), 2);
  // Quotes in the area and key are doubled in every statement.
  EXPECT_EQ(Text(u"Mr O'Neil", u"Can't", u"d"), u"(Mr O'Neil/Can't)d");
  // TextID is still 5 at this point, yet the row is added with text_id 1: automatic rows go into
  // set 1 whichever set is current.
  EXPECT_EQ(TextRows("web_text_area = 'Mr O''Neil'"), (Rows{{"Can't", "Mr O'Neil", "1", "NULL"}}));
}

TEST_F(WebTextTest, LabelModeDecoratesTheMarkers) {
  LabelMode();
  // Each marker gets its name in lower-case italics before it and is underlined itself. A note for
  // each marker follows after the whole text, in the order in which the markers appear.
  EXPECT_EQ(Text(u"General", u"Greeting", u""),
            u"(General/Greeting)Dear <i>(var)</i><u>[/VAR]</u><br><b><i> VAR available</i></b>");
  EXPECT_EQ(Text(u"General", u"Both", u""),
            u"(General/Both)<i>(var1)</i><u>[/VAR1]</u> and <i>(var2)</i><u>[/VAR2]</u><br><b><i> VAR1 "
            u"available</i></b><br><b><i> VAR2 available</i></b>");
  // A deliberately blank text stays blank in label mode too: only the label is shown, not the
  // default.
  EXPECT_EQ(Text(u"General", u"Blank", u"Default"), u"(General/Blank)");
  EXPECT_EQ(Text(u"General", u"Title", u""), u"(General/Title)Your title");
  EXPECT_EQ(db().Count("SELECT count(*) FROM web_text"), 7);  // every key was there
}

TEST_F(WebTextTest, LabelModeForOneAddressOnly) {
  // Both the setting and the caller's address carry spaces around them, so a match shows that they
  // are trimmed before they are compared.
  LabelMode(true, u" 10.0.0.7 ");
  CurrentModuleState().RemoteHostIP = u"10.0.0.7  ";
  EXPECT_EQ(Text(u"General", u"Title", u""), u"(General/Title)Your title");
  CurrentModuleState().RemoteHostIP = u"10.0.0.8";
  EXPECT_EQ(Text(u"General", u"Title", u""), u"Your title");
}

TEST_F(WebTextTest, LabelModeSettingsFromTheTable) {
  // No dictionary is supplied here, so the settings come from the table, where "-1" counts as True
  // just like the word.
  db().Exec(
      "INSERT INTO web_config (global_config, setting) VALUES ('globalShowLabel', '-1'), "
      "('globalLabelsMyIPOnly', 'False')");
  EXPECT_EQ(Text(u"General", u"Title", u""), u"(General/Title)Your title");
}

TEST_F(WebTextTest, FailuresAreRaised) {
  // "sometimes" cannot be read as a Boolean, so the lookup of the setting fails with a type
  // mismatch, and GetWebText lets it through instead of falling back to the default.
  db().Exec("INSERT INTO web_config (global_config, setting) VALUES ('globalShowLabel', 'sometimes')");
  try {
    GetWebText(u"General", u"Title", u"");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 13);
  }
  // No such file exists in the test's directory. The open has to fail rather than create an empty
  // database there, and the error names the engine as its source.
  CurrentModuleState().ConnectionString = u"Provider=SQLite;Data Source=" + FromUtf8(db().dir().File("gone.db"));
  CurrentModuleState().WebConfigDictionary = std::make_shared<MemoryHostDictionary>();
  try {
    GetWebText(u"General", u"Title", u"");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), -2147467259);
    EXPECT_EQ(e.source(), u"tarnbeck.data.SQLite");
  }
}

}  // namespace
}  // namespace tarnbeck::frame
