// The connection string: ordinary values as they are, values that could add or override attributes
// in braces, the password deciphered on request and written back, and the late-bound interface.
#include "tarnbeck/oledb.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "crypto/cipher_key.h"
#include "crypto/late_bound.h"
#include "support/odbc_grammar.h"
#include "tarnbeck/decrypt.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

using testing::CallMethod;
using testing::ErrorNumberOf;

using Attributes = testing::OdbcAttributes;
using testing::ParseOdbc;

using OleDBTest = testing::CipherKeyTest;

// The expected strings are written out in full, so the order of the attributes, the closing ';'
// and the key kept for an empty value ("uid=;") are all fixed here. A password such as
// "p=w}!@*?()[]" goes in bare, because a '}' matters to a reader only inside a value that opened
// with '{'.
TEST_F(OleDBTest, OrdinaryValuesAsTheyAre) {
  struct Case {
    std::u16string server, user, password, database, expected;
  } cases[] = {
      {u"srv", u"usr", u"pw", u"db", u"Driver=SQL Server;server=srv;uid=usr;pwd=pw;database=db;"},
      {u"", u"", u"", u"", u"Driver=SQL Server;server=;uid=;pwd=;database=;"},
      {u"10.0.0.5,1433", u"sa", u"", u"members",
       u"Driver=SQL Server;server=10.0.0.5,1433;uid=sa;pwd=;database=members;"},
      // '=', '}', spaces and other punctuation cannot end an attribute: left alone.
      {u"host\\inst", u"web user", u"p=w}!@*?()[]", u"d b",
       u"Driver=SQL Server;server=host\\inst;uid=web user;pwd=p=w}!@*?()[];database=d b;"},
      {u"s\u00E9rveur", u"\u20AC", u"x", u"y", u"Driver=SQL Server;server=s\u00E9rveur;uid=\u20AC;pwd=x;database=y;"},
      // Quotes, a lone '}', and spaces at either end are not quoted or trimmed.
      {u"\"srv\"", u"'sa'", u"}", u" d ", u"Driver=SQL Server;server=\"srv\";uid='sa';pwd=};database= d ;"},
      {u"srv", u"usr", u"\"a\"b'c", u"db", u"Driver=SQL Server;server=srv;uid=usr;pwd=\"a\"b'c;database=db;"},
  };
  OleDB oledb;
  // Each case is copied, so a password written back by the call would not alter the table.
  for (Case c : cases) {
    SCOPED_TRACE(ToUtf8(c.expected));
    // fAssembleString takes the password by reference and can write to it. The value is kept here
    // to check that, with the last argument false, the variable is left alone.
    const std::u16string password = c.password;
    Variant result = oledb.fAssembleString(c.server, c.user, c.password, c.database, false);
    ASSERT_TRUE(result.IsString());
    EXPECT_EQ(result.string(), c.expected);
    EXPECT_EQ(c.password, password);
  }
}

// A value goes in braces when it holds ';' or starts with '{', and each '}' inside is then
// doubled. "{evil}" becomes '{', then "{evil", then "}}", then the closing '}', that is
// "{{evil}}}". In "x};database=master;y={" the doubling keeps the first '}' from closing the
// value, so "database=master" stays part of the password.
TEST_F(OleDBTest, ValuesThatCouldAddAttributesAreBraced) {
  struct Case {
    std::u16string server, user, password, database, expected;
  } cases[] = {
      {u"srv", u"sa;Trusted_Connection=yes", u"pw", u"db",
       u"Driver=SQL Server;server=srv;uid={sa;Trusted_Connection=yes};pwd=pw;database=db;"},
      {u"srv", u"usr", u"a;b", u"db", u"Driver=SQL Server;server=srv;uid=usr;pwd={a;b};database=db;"},
      {u"{evil}", u"usr", u"pw", u"db", u"Driver=SQL Server;server={{evil}}};uid=usr;pwd=pw;database=db;"},
      {u"srv", u"usr", u"x};database=master;y={", u"db",
       u"Driver=SQL Server;server=srv;uid=usr;pwd={x}};database=master;y={};database=db;"},
      {u"srv", u"usr", u"pw", u"db;server=other",
       u"Driver=SQL Server;server=srv;uid=usr;pwd=pw;database={db;server=other};"},
      {u"srv", u"usr", u";", u"{", u"Driver=SQL Server;server=srv;uid=usr;pwd={;};database={{};"},
  };
  OleDB oledb;
  for (Case c : cases) {
    SCOPED_TRACE(ToUtf8(c.expected));
    EXPECT_EQ(oledb.fAssembleString(c.server, c.user, c.password, c.database, false).string(), c.expected);
  }
}

// Whatever the values, an ODBC reader finds the five attributes with the values given.
TEST_F(OleDBTest, AnyValuesReadBackAsGiven) {
  // The seed is fixed, so a failing round comes up again on the next run.
  std::mt19937 random(5);
  // The alphabet is small and made mostly of characters that matter to the grammar, so short
  // values often hold runs such as "}}", "};" or a leading '{'. The plain letter, the space and
  // the non-ASCII letter check that the rest passes through unchanged.
  const std::u16string alphabet = u"a;{}= \u00E9";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  // Both bounds are included, so empty values occur too.
  std::uniform_int_distribution<int> length(0, 8);
  auto make = [&] {
    std::u16string value(length(random), u' ');
    for (char16_t& c : value) c = alphabet[pick(random)];
    return value;
  };
  OleDB oledb;
  for (int round = 0; round < 2000; ++round) {
    std::u16string server = make(), user = make(), password = make(), database = make();
    const std::u16string text = oledb.fAssembleString(server, user, password, database, false).string();
    SCOPED_TRACE(ToUtf8(text));
    // The text is read back by the test support's own parser, not by the code that wrote it. An
    // empty optional means the text could not be read, and it has to be ruled out before the
    // dereference below.
    std::optional<Attributes> attributes = ParseOdbc(text);
    ASSERT_TRUE(attributes.has_value());
    // The values are expected without braces or doubling, as the reader must undo both. A value
    // that broke out would show up as an extra or a changed attribute.
    const Attributes expected = {
        {u"Driver", u"SQL Server"}, {u"server", server}, {u"uid", user}, {u"pwd", password}, {u"database", database}};
    ASSERT_EQ(*attributes, expected);
  }
}

TEST_F(OleDBTest, NulCharacterIsRefused) {
  OleDB oledb;
  // The length is given because a string built from the bare literal would stop at the NUL and
  // hold just "p".
  std::u16string password(u"p\0w", 3);
  EXPECT_EQ(ErrorNumberOf([&] { oledb.fAssembleString(u"srv", u"usr", password, u"db", false); }),
            err::kInvalidArgument);
  std::u16string plain = u"pw";
  // The same rule for another value: here the NUL is in the user name, beside a password that is
  // accepted.
  EXPECT_EQ(ErrorNumberOf([&] { oledb.fAssembleString(u"srv", std::u16string(u"\0", 1), plain, u"db", false); }),
            err::kInvalidArgument);
}

TEST_F(OleDBTest, EncipheredPassword) {
  decrypt cipher;
  OleDB oledb;
  struct Case {
    std::u16string plain;
    // The password as it stands in the connection string. It differs from `plain` where braces are
    // needed, while the caller's variable gets the value without them.
    std::u16string in_string;
  } cases[] = {
      {u"secret", u"secret"},
      {u"a password longer than the key", u"a password longer than the key"},
      {u"semi;colon", u"{semi;colon}"},  // braced after deciphering
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.plain));
    // The cipher and fAssembleString must work from the same configured key for this round trip to
    // give the plain text back.
    std::u16string password = cipher.fEncryptString(c.plain).string();
    EXPECT_EQ(oledb.fAssembleString(u"srv", u"usr", password, u"db", true).string(),
              u"Driver=SQL Server;server=srv;uid=usr;pwd=" + c.in_string + u";database=db;");
    EXPECT_EQ(password, c.plain);  // the caller's variable holds the plain password
  }
  // An empty password stays empty.
  std::u16string empty;
  EXPECT_EQ(oledb.fAssembleString(u"srv", u"usr", empty, u"db", true).string(),
            u"Driver=SQL Server;server=srv;uid=usr;pwd=;database=db;");
  EXPECT_EQ(empty, u"");
  // A call that fails leaves the variable as it was: a password not made by the cipher, one that
  // deciphers to a NUL character ('P' less the key's 'P'), and one that is fine beside a value that
  // is refused.
  struct Failing {
    std::u16string user, password;
  } failing[] = {
      {u"usr", u"AAAA"},  // 65 - 80 is below 0
      {u"usr", u"P"},
      {std::u16string(u"u\0", 2), cipher.fEncryptString(u"secret").string()},
  };
  for (const Failing& f : failing) {
    SCOPED_TRACE(ToUtf8(f.password));
    // A fresh variable is passed and then compared with the table. The last row is the telling
    // one: its password deciphers well to "secret", but the user name is refused, so the variable
    // may be written only once every value has been accepted.
    std::u16string password = f.password;
    EXPECT_EQ(ErrorNumberOf([&] { oledb.fAssembleString(u"srv", f.user, password, u"db", true); }),
              err::kInvalidArgument);
    EXPECT_EQ(password, f.password);
  }
}

TEST_F(OleDBTest, EmptyConfiguredKey) {
  OleDB oledb;
  // The key is emptied after `oledb` is made, so the call has to go by the key in force when it
  // runs. U+00B1 is 177, and less the key's 'P' (80) it is 97, 'a': under the fixture's usual key
  // the password would decipher and no error would come.
  SetKey("");
  std::u16string password = u"\u00B1";
  EXPECT_EQ(ErrorNumberOf([&] { oledb.fAssembleString(u"srv", u"usr", password, u"db", true); }),
            err::kInvalidArgument);
  // No key is needed when the password is not enciphered.
  EXPECT_EQ(oledb.fAssembleString(u"srv", u"usr", password, u"db", false).string(),
            u"Driver=SQL Server;server=srv;uid=usr;pwd=\u00B1;database=db;");
}

TEST_F(OleDBTest, ByName) {
  std::shared_ptr<Object> oledb = CreateObject(u"tarnbeck.OleDB");
  ASSERT_NE(oledb, nullptr);
  EXPECT_EQ(oledb->ClassName(), u"OleDB");
  decrypt cipher;
  const std::u16string enciphered = cipher.fEncryptString(u"secret").string();

  // The slots follow the order of the parameters: server, user, password, database, and whether
  // the password is enciphered. Slot 2 is the one expected to change.
  std::vector<Variant> args{Variant(u"srv"), Variant(u"usr"), Variant(enciphered), Variant(u"db"), Variant(true)};
  Variant result = CallMethod(oledb, u"fAssembleString", args);
  ASSERT_TRUE(result.IsString());
  EXPECT_EQ(result.string(), u"Driver=SQL Server;server=srv;uid=usr;pwd=secret;database=db;");
  EXPECT_EQ(args[2].string(), u"secret");  // written back
  EXPECT_EQ(args[0].string(), u"srv");
  EXPECT_TRUE(args[4].IsBoolean());

  // Not enciphered: the password slot keeps what it held, here a number.
  std::vector<Variant> plain{Variant(u"srv"), Variant(u"usr"), Variant(int32_t{1234}), Variant(u"db"),
                             Variant(u"False")};
  // The name is matched without regard to case, the text "False" is taken as a Boolean and the
  // number 1234 goes in as its digits. The conversion is made for the call alone: slot 2 must
  // still be a Long afterwards, not the string "1234".
  EXPECT_EQ(CallMethod(oledb, u"FASSEMBLESTRING", plain).string(),
            u"Driver=SQL Server;server=srv;uid=usr;pwd=1234;database=db;");
  EXPECT_EQ(plain[2].type(), VarType::kLong);

  // The arguments are taken by value, so each call has a vector of its own that CallMethod can
  // bind to and write in.
  auto error_of = [&](std::vector<Variant> call_args, std::u16string_view name = u"fAssembleString") {
    return ErrorNumberOf([&] { CallMethod(oledb, name, call_args); });
  };
  EXPECT_EQ(error_of({Variant(u"srv"), Variant(u"usr"), Variant(u"pw"), Variant(u"db")}), err::kWrongArgumentCount);
  // Text is accepted for the Boolean only if it reads as one: "False" passed above, "maybe" is a
  // type mismatch.
  EXPECT_EQ(error_of({Variant(u"s"), Variant(u"u"), Variant(u"p"), Variant(u"d"), Variant(u"maybe")}),
            err::kTypeMismatch);
  // The beginning of a method's name is not enough to find it.
  EXPECT_EQ(error_of({Variant(u"s"), Variant(u"u"), Variant(u"p"), Variant(u"d"), Variant(false)}, u"fAssemble"),
            err::kNotSupported);
  EXPECT_EQ(error_of({Variant(u"s"), Variant::Null(), Variant(u"p"), Variant(u"d"), Variant(false)}),
            err::kInvalidUseOfNull);
}

}  // namespace
}  // namespace tarnbeck
