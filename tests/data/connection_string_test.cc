// Connection strings: how keys and values are read, and that no value can add or change an attribute.
#include "data/connection_string.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

// Runs tables of connection strings through ConnectionString::Parse. Accepted texts are checked by
// the provider chosen, the text kept and the values that Get finds; refused texts by the number
// and the full description of the Error thrown. Each row stands alone, and its text is put in the
// trace so that a failure names the row.
struct Expect {
  std::u16string key;
  std::optional<std::u16string> value;  // nullopt: the key is absent
};

TEST(ConnectionStringTest, KeysAndValues) {
  struct Case {
    std::u16string text;
    ProviderKind provider;
    std::vector<Expect> expect;
  };
  // Keys match in any letter case, and blanks around keys and values are dropped. Double quotes
  // are stripped from a value, while braces stay part of it. In
  // pwd={x}};Trusted_Connection=yes;z={} the "}}" is a literal, so the value runs on to the single
  // '}' before ";uid", and neither Trusted_Connection nor z becomes a key. In {}}}}} the five
  // closing braces are two literal pairs and the one that ends the value.
  const Case cases[] = {
      {u"Provider=SQLite;Data Source=/srv/site.db", ProviderKind::kSqlite,
       {{u"data source", u"/srv/site.db"}, {u"PROVIDER", u"SQLite"}}},
      {u" Provider = SQLite ; Data Source = a b.db ;", ProviderKind::kSqlite, {{u"Data Source", u"a b.db"}}},
      {u"Provider=SQLite;Data Source=\"x;y.db\"", ProviderKind::kSqlite, {{u"Data Source", u"x;y.db"}}},
      {u"Driver={SQL Server};server=db1;uid=web;pwd=s3cret;database=members;", ProviderKind::kOdbc,
       {{u"Driver", u"{SQL Server}"}, {u"pwd", u"s3cret"}, {u"database", u"members"}}},
      // A braced value holds ';' and '='; "}}" is one '}' and does not end it.
      {u"Driver=SQL Server;pwd={a;b=c};uid=web", ProviderKind::kOdbc, {{u"pwd", u"{a;b=c}"}, {u"uid", u"web"}}},
      {u"Driver=SQL Server;pwd={x}};Trusted_Connection=yes;z={};uid=web", ProviderKind::kOdbc,
       {{u"pwd", u"{x}};Trusted_Connection=yes;z={}"}, {u"Trusted_Connection", std::nullopt}, {u"z", std::nullopt},
        {u"uid", u"web"}}},
      {u"DSN=members;pwd={}}}}}", ProviderKind::kOdbc, {{u"pwd", u"{}}}}}"}}},
      // Of a key given twice the later value is read.
      {u"Provider=SQLite;Data Source=a.db;Data Source=b.db", ProviderKind::kSqlite, {{u"Data Source", u"b.db"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    ConnectionString parsed = ConnectionString::Parse(c.text);
    EXPECT_EQ(parsed.provider(), c.provider);
    // The text comes back exactly as given, outer blanks and trailing ';' included.
    EXPECT_EQ(parsed.text(), c.text);
    for (const Expect& e : c.expect) {
      SCOPED_TRACE(ToUtf8(e.key));
      // An expected nullopt matches only an absent key; an empty value would fail here.
      EXPECT_EQ(parsed.Get(e.key), e.value);
    }
  }
}

TEST(ConnectionStringTest, RefusedTexts) {
  struct Case {
    std::u16string text;
    int32_t number;
    std::u16string description;
  };
  const std::u16string malformed =
      u"Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another. ";
  // Blank segments count as nothing, so " ; ;" is refused just as "" is. {a}} is unterminated
  // because its two braces make one literal '}', leaving none to close the value. Unknown keys are
  // listed in the order they appear in the text, and the bracketed detail is left out when there
  // are none.
  const Case cases[] = {
      {u"", -2147467259, u"The connection string is empty: no data source and no driver given."},
      {u" ; ;", -2147467259, u"The connection string is empty: no data source and no driver given."},
      {u"Provider=SQLite;junk", 3001, malformed + u"(malformed connection string)"},
      {u"=x;Provider=SQLite", 3001, malformed + u"(malformed connection string)"},
      {u"Driver=SQL Server;pwd={abc", 3001, malformed + u"(unterminated quoted value in connection string)"},
      {u"Driver=SQL Server;pwd={a}}", 3001, malformed + u"(unterminated quoted value in connection string)"},
      {u"Driver=SQL Server;pwd={a}b;uid=x", 3001, malformed + u"(text after a quoted value in connection string)"},
      {u"Provider=Other;Data Source=x", 3706, u"Provider cannot be found. It may not be properly installed. (Other)"},
      // A misspelt key is named; the keys of the embedded engine are not.
      {u"Provdier=SQLite;Data Source=x", 3706,
       u"Provider cannot be found. It may not be properly installed. (no Provider, Driver or DSN key; unknown key: "
       u"Provdier)"},
      {u"data source=x;Provdier=SQLite;Busy Timeout=5;Drvier=SQL Server", 3706,
       u"Provider cannot be found. It may not be properly installed. (no Provider, Driver or DSN key; unknown keys: "
       u"Provdier, Drvier)"},
      {u"Data Source=x;Pooling=False", 3706, u"Provider cannot be found. It may not be properly installed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    try {
      ConnectionString::Parse(c.text);
      // Reached only when Parse accepts the text; without it such a row would pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), c.number);
      EXPECT_EQ(error.description(), c.description);
    }
  }
}

}  // namespace
}  // namespace tarnbeck::data
