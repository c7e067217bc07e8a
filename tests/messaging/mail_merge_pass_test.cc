// The one-pass merge of tokens (messaging/mail_merge_pass.h) against the merge it stands for: each
// token in turn replaced everywhere in the text as it then stands. Tricky field texts through
// BuildEmailText with the host's statements, and random tokens, values and texts over a small
// alphabet (where tokens overlap, values make later tokens and empty values join their neighbours)
// against that model.
#include "messaging/mail_merge_pass.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "messaging/mail_merge_fixture.h"
#include "platform/replace_all.h"

namespace tarnbeck::testing {
namespace {

using MailMergePassTest = MailMergeTest;

// The merge as the tokens' turns define it.
std::u16string Model(std::u16string text, const std::vector<std::pair<std::u16string, std::u16string>>& fields) {
  for (const auto& [token, value] : fields) {
    if (token.empty() || text.find(token) == std::u16string::npos) continue;
    text = platform::ReplaceAll(text, token, value);
  }
  return text;
}

std::u16string Merged(std::u16string_view text, const std::vector<std::pair<std::u16string, std::u16string>>& fields) {
  std::vector<std::u16string> tokens;
  for (const auto& field : fields) tokens.push_back(field.first);
  messaging::TokenMerge merge(text, tokens);
  for (size_t k = 0; k < fields.size(); ++k) {
    if (merge.Occurs(k)) merge.Replace(k, fields[k].second);
  }
  return merge.Text();
}

TEST_F(MailMergePassTest, TrickyFieldTextsMergeAsTokenAfterToken) {
  struct Field {
    std::u16string token, statement;
  };
  struct Case {
    const char* what;
    std::vector<Field> fields;  // in list order
    std::u16string body, merged;
  } cases[] = {
      {"adjacent occurrences", {{u"[A]", u"SELECT 'x'"}, {u"[B]", u"SELECT 'y'"}}, u"[A][B][A]", u"xyx"},
      {"a value that is a later token", {{u"[A]", u"SELECT '[B]'"}, {u"[B]", u"SELECT 'b'"}}, u"[A] [B]", u"b b"},
      {"a value that joins its neighbours into a later token",
       {{u"[A]", u"SELECT 'B'"}, {u"[B]", u"SELECT 'done'"}},
       u"[[A]]",
       u"done"},
      {"an empty value that joins its neighbours",
       {{u"[A]", u"SELECT 1 WHERE 1 = 0"}, {u"[Title]", u"SELECT 'Dr'"}},
       u"[Ti[A]tle] [A]",
       u"Dr "},
      {"two values that make a later token together",
       {{u"[A]", u"SELECT '['"}, {u"[B]", u"SELECT 'C]'"}, {u"[C]", u"SELECT 'see'"}},
       u"[A][B]",
       u"see"},
      {"a value holding an earlier token", {{u"[A]", u"SELECT 'a'"}, {u"[B]", u"SELECT '[A]'"}}, u"[B] [A]", u"[A] a"},
      {"a value holding its own token", {{u"[A]", u"SELECT '[A][A]'"}}, u"[A].", u"[A][A]."},
      {"overlapping tokens", {{u"[A]", u"SELECT 'x'"}, {u"A]]", u"SELECT 'y'"}}, u"[A]] A]]", u"x] y"},
      {"a token that begins another",
       {{u"[Name]", u"SELECT 'Ann'"}, {u"[Name]s", u"SELECT 'no'"}},
       u"[Name]s",
       u"Anns"},
      {"a token overlapping itself", {{u"aa", u"SELECT 'b'"}}, u"aaa aaaa", u"ba bb"},
      {"a value that is a later token's middle",
       {{u"[X]", u"SELECT 'itl'"}, {u"[Title]", u"SELECT 'Dr'"}},
       u"[T[X]e]",
       u"Dr"},
      {"a token that is not in the text until a value brings it",
       {{u"[A]", u"SELECT 'Dear [Salutation]'"}, {u"[Salutation]", u"SELECT 'Sir'"}},
       u"[A],",
       u"Dear Sir,"},
      {"plain values between brackets",
       {{u"[A]", u"SELECT 'Marrable'"}, {u"[B]", u"SELECT 'Edwin'"}},
       u"[[A]] ([B]) [B[A]]",
       u"[Marrable] (Edwin) [BMarrable]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MailMerge fresh;
    for (const Field& f : c.fields) fresh.addSqlField(Variant(f.statement), Variant(f.token));
    std::u16string body = c.body;
    EXPECT_EQ(fresh.BuildEmailText(body, 1, 99, false, u""), c.merged);
    EXPECT_EQ(body, c.merged);
  }
}

TEST_F(MailMergePassTest, EncodedValuesAndKeysOfTheSameTextMergeInTurn) {
  // The value as encoded for HTML is what a later token is looked for in.
  MailMerge html;
  html.addSqlField(Variant(u"SELECT 'Fell & Gate'"), Variant(u"[Company]"));
  html.addSqlField(Variant(u"SELECT 'AND'"), Variant(u"amp;"));
  std::u16string body = u"<p>[Company]</p>";
  EXPECT_EQ(html.BuildEmailText(body, 1, 99, true, u""), u"<p>Fell &AND Gate</p>");

  // The number 5 and the text "5" are two keys with one token text: the second finds nothing left.
  MailMerge keys;
  keys.addSqlField(Variant(u"SELECT 'five'"), Variant(int32_t{5}));
  keys.addSqlField(Variant(u"SELECT 'FIVE'"), Variant(u"5"));
  body = u"5 and 5";
  EXPECT_EQ(keys.BuildEmailText(body, 1, 99, true, u""), u"five and five");
}

TEST_F(MailMergePassTest, AFailureAfterAValueMadeALaterTokenKeepsWhatWasMerged) {
  SysDebugOn();
  mm.addSqlField(Variant(u"SELECT '[Bad] [C]'"), Variant(u"[A]"));
  mm.addSqlField(Variant(u"SELECT 'c'"), Variant(u"[C]"));
  mm.addSqlField(Variant(u"SELECT nosuch FROM nowhere"), Variant(u"[Bad]"));
  mm.addSqlField(Variant(u"SELECT 'z'"), Variant(u"[Z]"));
  std::u16string body = u"[A] [Z]";
  EXPECT_EQ(Merge(body, 1, 99), u"");
  EXPECT_EQ(body, u"[Bad] c [Z]");
  // On the server a statement that runs once goes straight to it (not prepared): the driver's
  // message says so.
  EXPECT_EQ(mm.GetLastError(), OnServer() ? u"-2147217900: ERROR: relation \"nowhere\" does not exist;\n"
                                            u"Error while executing the query (SQLSTATE 42P01)"
                                          : u"-2147217900: no such table: nowhere");
}

TEST(TokenMergeTest, RandomTokensValuesAndTextsMergeAsTheModelDoes) {
  std::mt19937 random(20261231);
  const std::u16string alphabet = u"[]ab";
  auto text_of = [&](size_t max_length) {
    std::u16string text;
    const size_t length = random() % (max_length + 1);
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::pair<std::u16string, std::u16string>> fields;
    const size_t count = 1 + random() % 4;
    for (size_t k = 0; k < count; ++k) fields.emplace_back(text_of(3), text_of(3));
    const std::u16string text = text_of(14);
    const std::u16string expected = Model(text, fields);
    const std::u16string merged = Merged(text, fields);
    if (merged != expected) {
      std::string trace = "text \"" + ToUtf8(text) + "\"";
      for (const auto& [token, value] : fields) trace += ", \"" + ToUtf8(token) + "\" -> \"" + ToUtf8(value) + "\"";
      ADD_FAILURE() << trace << ": \"" << ToUtf8(merged) << "\", not \"" << ToUtf8(expected) << "\"";
      return;
    }
  }
}

}  // namespace
}  // namespace tarnbeck::testing
