// The T-SQL the library writes, run on the embedded engine: a table of statements in, rows out, on a
// fresh database with a few known rows. The rows are read back through the whole data layer.
#include "data/tsql_translator.h"

#include <gtest/gtest.h>

#include "support/data_test.h"
#include "support/query_rows.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using testing::QueryRows;
using testing::Rows;

// Each test gets its own fixture, and so its own copy of the rows below. The cases inside one test
// share that copy, so a case that writes changes what the later cases of the same test read.
class TranslatorTest : public testing::DataTest {
 protected:
  // The base SetUp comes first, because the seeding goes through db().
  void SetUp() override {
    DataTest::SetUp();
    // Many expected results rest on details of these rows. Lookup 12 is 'faxhome' in lower case,
    // so LIKE 'FAX%' finds it only when case is ignored. Lookup 21 ended in 2000 and contact 2 in
    // 2002, while contact 3 starts in 2999, so the getdate() filters have rows to drop. Email 3
    // has a null address. The programme's unit is 20, which is why its unit reads 'United
    // Kingdom'. Adding a lookup, or a second web_config row, changes counts and identities that
    // the tests expect.
    db().Exec(R"sql(
      INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (1, 'TELT'), (2, 'CTRY'), (3, 'EMLT');
      INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc, valid_to) VALUES
        (10, 1, 'TEL', 'Telephone', NULL), (11, 1, 'FAX', 'Fax', NULL), (12, 1, 'faxhome', 'Home fax', NULL),
        (20, 2, 'UK', 'United Kingdom', NULL), (21, 2, 'FR', 'France', '2000-01-01 00:00:00'),
        (30, 3, 'EML', 'E-mail', NULL), (31, 3, 'WWW', 'Web site', NULL);
      INSERT INTO individual (individual_ref, surname, forenames, label_name, date_of_birth, type) VALUES
        (1, 'O''Neil', 'Ann', 'Ms A O''Neil', '1980-03-05 00:00:00', 2),
        (2, 'ÉMILE', 'Zoë', NULL, NULL, NULL),
        (3, 'Smith', 'Bob', '   ', NULL, NULL);
      INSERT INTO member (member_ref, individual_ref) VALUES (100, 1), (101, 2), (102, 3);
      INSERT INTO telephone (telephone_ref, individual_ref, type, std_code, number, extension, main_number) VALUES
        (1, 1, 10, '01632', '960123', NULL, 'Y'), (2, 1, 11, '01632', '960999', '12', 'N'),
        (3, 2, 10, '020', '79460000', NULL, 'Y');
      INSERT INTO email (email_ref, individual_ref, type, email_address) VALUES
        (1, 1, 30, 'ann@example.org'), (2, 1, 31, 'www.example.org'), (3, 2, 30, NULL);
      INSERT INTO contact (contact_ref, organisation_ref, individual_ref, valid_from, valid_to, main_contact) VALUES
        (1, 5, 1, '2001-01-01 00:00:00', NULL, 'Y'), (2, 5, 2, '2001-01-01 00:00:00', '2002-01-01 00:00:00', 'Y'),
        (3, 6, 3, '2999-01-01 00:00:00', NULL, 'Y');
      INSERT INTO cpd_programme (programme_ref, description, unit) VALUES (1, 'Core', 20);
      INSERT INTO ind_programme (ind_prog_ref, individual_ref, programme_ref, value, start_date, end_date, status)
        VALUES (7, 1, 1, '30', '2024-01-31 09:30:00', '2024-12-01 00:00:00', 10);
      INSERT INTO web_config (global_config, setting) VALUES ('globalShowLabel', 'True');
    )sql");
  }

  // Reaches the test database by its connection string, while the seeding above goes through
  // db().Exec.
  Rows Query(const std::u16string& sql) { return QueryRows(sql, db().ConnectionString()); }
};

struct RowsCase {
  const char16_t* sql;
  // One inner list for each row, in order. A cell is its value behind a letter for its type: L for
  // whole numbers, D for 2.5 + 1, S for text, T for a date. A null is a bare NULL, so "S:" (empty
  // text) and "NULL" are different results. An empty list means that no row came back.
  Rows rows;
};

// The order of the cases matters, because their writes stay in the database. The case that copies
// the globalShowLabel setting expects 'True' and so has to run before the one that sets it to
// 'False'. The same goes for the updates of lookup 10 and of the telephones: a case that needs the
// seeded values belongs above them.
TEST_F(TranslatorTest, StatementShapesGiveTheirRows) {
  // Some results worked out. The seven lookup codes each match themselves, which gives 7; with '%'
  // added, FAX also matches faxhome, which gives 8. In the nested TOP, the inner query picks
  // individuals 3 and 2, and the outer one takes the first surname of Smith and ÉMILE; it is ÉMILE
  // only because É sorts with the letters before S, where plain byte order would put it last. The
  // [type] = NULL case finds nothing although individuals 2 and 3 have a null type, since a
  // comparison with null is never true.
  const RowsCase cases[] = {
      // isNull, in any letter case, and + between texts
      {u"SELECT isNull(email_address,'') FROM email WHERE email_ref= 3", {{"S:"}}},
      {u"SELECT ISNULL(individual_ref,0), IsNull(organisation_ref,0) FROM email WHERE email_ref= 1", {{"L:1", "L:0"}}},
      {u"SELECT isNull(std_code,'') + '|' + isNull(number,'') + '|' +  isNull(extension,'') + '|' +  "
       u"isNull(main_number,'') FROM telephone WHERE telephone_ref = 2",
       {{"S:01632|960999|12|N"}}},
      {u"SELECT isNull(std_code,'') + '|' + isNull(number,'') + '|' +  isNull(extension,'') + '|' +  "
       u"isNull(main_number,'') FROM telephone WHERE telephone_ref = 1",
       {{"S:01632|960123||Y"}}},
      {u"SELECT std_code + extension FROM telephone WHERE telephone_ref = 1", {{"NULL"}}},  // null + text
      {u"SELECT 1 + 2, 7 - 2 + 1, '4' + 1, 2.5 + 1, 'a' + 'b' + 'c'", {{"L:3", "L:6", "L:5", "D:3.5", "S:abc"}}},
      {u"SELECT 'a' + (SELECT surname FROM individual WHERE individual_ref = 3) + 'z'", {{"S:aSmithz"}}},
      // getdate() in any case, against stored dates
      {u"SELECT count(*) AS cnt FROM contact WHERE (valid_from IS null OR valid_from < getDate()) AND (valid_to IS "
       u"null OR valid_to >= getDate()) AND  main_contact = 'Y' AND organisation_ref = 5",
       {{"L:1"}}},
      {u"SELECT count(*) AS cnt FROM contact WHERE (valid_from IS null OR valid_from < GETDATE()) AND (valid_to IS "
       u"null OR valid_to >= getdate()) AND main_contact = 'Y' AND organisation_ref = 6",
       {{"L:0"}}},
      {u"SELECT isNull(l.lookup_full_desc, '') AS lfd, l.lookup_ref AS lr FROM lookup l, lookup_type lt WHERE "
       u"l.lookup_type_ref = lt.lookup_type_ref AND lt.lookup_type_code = 'CTRY' AND (l.valid_to is null OR "
       u"l.valid_to > getdate()) ORDER BY l.lookup_full_desc",
       {{"S:United Kingdom", "L:20"}}},
      // text comparison without regard to case, = and LIKE, Latin-1 letters included
      {u"SELECT l.lookup_ref AS lr FROM lookup l, lookup_type lt WHERE l.lookup_type_ref = lt.lookup_type_ref AND "
       u"lt.lookup_type_code = 'ctry' AND l.lookup_code = 'uk'",
       {{"L:20"}}},
      {u"SELECT count(lookup_ref) FROM lookup WHERE lookup_ref = 12 AND lookup_code like 'FAX%'", {{"L:1"}}},
      {u"SELECT lookup_ref FROM lookup WHERE lookup_ref = 10 AND lookup_code like 'FAX%'", {}},
      {u"SELECT individual_ref FROM individual WHERE surname = 'émile'", {{"L:2"}}},
      {u"SELECT individual_ref FROM individual WHERE forenames LIKE 'ZO_' AND surname LIKE '%MIL%'", {{"L:2"}}},
      {u"SELECT individual_ref FROM individual WHERE surname LIKE '[a-f]%' OR surname LIKE '[^a-z]%'", {{"L:2"}}},
      // a pattern that changes from row to row, and one with an escape
      {u"SELECT count(*) FROM lookup a JOIN lookup b ON a.lookup_code LIKE b.lookup_code", {{"L:7"}}},
      {u"SELECT count(*) FROM lookup a JOIN lookup b ON a.lookup_code LIKE b.lookup_code + '%'", {{"L:8"}}},
      {u"SELECT lookup_code FROM lookup WHERE lookup_full_desc LIKE 'E!-%' ESCAPE '!'", {{"S:EML"}}},
      {u"SELECT individual_ref FROM individual WHERE surname = 'smith   '", {{"L:3"}}},  // trailing spaces ignored
      // NOT binds looser than LIKE, as in T-SQL
      {u"SELECT lookup_ref FROM lookup INNER JOIN lookup_type ON lookup_type.lookup_type_ref = lookup.lookup_type_ref "
       u"WHERE NOT lookup_code like 'FAX%' AND lookup_type.lookup_type_code = 'TELT'",
       {{"L:10"}}},
      // convert(varchar, ...) with and without style 106
      {u"SELECT ip.value AS programmeValue, convert(varchar, ip.start_date, 106) AS programmeStart, "
       u"convert(varchar, ip.end_date, 106) AS programmeEnd, cp.description AS programmeName, "
       u"cpu.lookup_full_desc AS programmeUnit FROM cpd_programme cp, ind_programme ip, lookup cpu WHERE "
       u"cp.programme_ref = ip.programme_ref AND cpu.lookup_ref = cp.unit AND ip.ind_prog_ref = 7",
       {{"S:30", "S:31 Jan 2024", "S:01 Dec 2024", "S:Core", "S:United Kingdom"}}},
      {u"SELECT convert(varchar, 12) + 'x', convert(varchar(3), 'abcdef'), CONVERT(int, '42') + 1, "
       u"convert(varchar, NULL, 106)",
       {{"S:12x", "S:abc", "L:43", "NULL"}}},
      // TOP n and TOP (n)
      {u"SELECT TOP 2 lookup_ref FROM lookup ORDER BY lookup_ref DESC", {{"L:31"}, {"L:30"}}},
      {u"SELECT top (1) surname FROM individual WHERE individual_ref IN (SELECT TOP 2 individual_ref FROM "
       u"individual ORDER BY individual_ref DESC) ORDER BY surname",
       {{"S:ÉMILE"}}},
      // bracketed names and the duplicate search's query
      {u"SELECT member_ref,member.individual_ref FROM member INNER JOIN individual a0 ON a0.individual_ref = "
       u"member.individual_ref WHERE 1=1  AND a0.[surname] = 'O''Neil'",
       {{"L:100", "L:1"}}},
      {u"SELECT member_ref,member.individual_ref FROM member INNER JOIN email a0 ON a0.individual_ref = "
       u"member.individual_ref INNER JOIN lookup e ON e.lookup_ref = a0.type AND e.lookup_code not like 'WWW%' WHERE "
       u"1=1  AND a0.[email_address] = 'WWW.EXAMPLE.ORG'",
       {}},
      {u"SELECT member_ref,member.individual_ref FROM member INNER JOIN individual a0 ON a0.individual_ref = "
       u"member.individual_ref WHERE 1=1  AND a0.[type] = NULL",
       {}},
      {u"SELECT [label_name] AS [getdate() + 'x'] FROM [individual] WHERE [individual_ref] = 1", {{"S:Ms A O'Neil"}}},
      // information_schema.columns with SQL Server type names, names compared without regard to case
      {u"SELECT data_type FROM information_schema.columns WHERE table_name = 'individual' AND column_name = "
       u"'surname'",
       {{"S:varchar"}}},
      {u"SELECT data_type FROM information_schema.columns WHERE table_name = 'Individual' AND column_name = "
       u"'INDIVIDUAL_REF'",
       {{"S:int"}}},
      {u"SELECT column_name, data_type, character_maximum_length FROM INFORMATION_SCHEMA.COLUMNS WHERE table_name = "
       u"'individual_loc' AND column_name IN ('valid_from', 'edit_link', 'main_location', 'comments') ORDER BY "
       u"ordinal_position",
       {{"S:valid_from", "S:datetime", "NULL"},
        {"S:main_location", "S:char", "L:1"},
        {"S:edit_link", "S:tinyint", "NULL"},
        {"S:comments", "S:varchar", "L:2000"}}},
      {u"SELECT c.data_type FROM information_schema.columns c WHERE c.table_name = 'contact' AND c.column_name = "
       u"'rank'",
       {{"S:smallint"}}},
      {u"SELECT data_type FROM information_schema.columns WHERE table_name = 'report_parameter' AND column_name = "
       u"'parameter_public'",
       {{"S:bit"}}},
      {u"SELECT data_type FROM information_schema.columns WHERE table_name = 'individual' AND column_name = 'nosuch'",
       {}},
      // typed values: dates from datetime columns, smallint, tinyint, bit
      {u"SELECT date_of_birth FROM individual WHERE individual_ref = 1", {{"T:05/03/1980"}}},
      // literals and comments are never rewritten
      {u"SELECT 'isNull(a, b) + getdate() [x] TOP 1 SET NOCOUNT ON' -- getdate()\r\n",
       {{"S:isNull(a, b) + getdate() [x] TOP 1 SET NOCOUNT ON"}}},
      {u"SELECT N'it''s', 'a' /* + 'b' */ + 'c'", {{"S:it's", "S:ac"}}},
      // batches: SET NOCOUNT ON dropped, statements separated by CR LF only, the rows of the last
      {u"SET NOCOUNT ON\r\nUPDATE lookup SET lookup_full_desc = 'Tel' WHERE lookup_ref = 10\r\nSELECT "
       u"lookup_full_desc FROM lookup WHERE lookup_ref = 10",
       {{"S:Tel"}}},
      {u"set nocount on\r\nSELECT count(*) FROM lookup\r\nSELECT count(*) FROM individual", {{"L:3"}}},
      {u"SET NOCOUNT ON", {}},
      {u"UPDATE telephone SET main_number = 'N' WHERE type IN (SELECT lookup_ref FROM lookup INNER JOIN lookup_type "
       u"ON lookup_type.lookup_type_ref = lookup.lookup_type_ref WHERE NOT lookup_code like 'FAX%' AND "
       u"lookup_type.lookup_type_code = 'TELT') AND individual_ref=1\r\nSELECT telephone_ref, main_number FROM "
       u"telephone WHERE individual_ref = 1 ORDER BY telephone_ref",
       {{"L:1", "S:N"}, {"L:2", "S:N"}}},
      // an INSERT ... SELECT on a CR LF, and an UPDATE whose SET starts a line, stay one statement
      {u"INSERT INTO web_config (global_config, setting)\r\nSELECT 'copy', setting FROM web_config WHERE global_config "
       u"= 'globalShowLabel'\r\nSELECT setting FROM web_config WHERE global_config = 'COPY'",
       {{"S:True"}}},
      {u"UPDATE web_config\r\nSET setting = 'False' WHERE global_config = 'globalshowlabel'\r\nSELECT setting FROM "
       u"web_config WHERE global_config = 'globalShowLabel'",
       {{"S:False"}}},
  };
  for (const RowsCase& c : cases) {
    // Names the statement in every failure reported from this pass of the loop, which the shared
    // line numbers below could not do.
    SCOPED_TRACE(ToUtf8(c.sql));
    // An Error that left the loop would end the test and hide the results of the remaining cases,
    // so it is caught for each case and recorded as a failure of that case alone.
    try {
      // Rows are compared in order, so a case that gives more than one row needs an ORDER BY, as
      // those in the table have.
      EXPECT_EQ(Query(c.sql), c.rows);
    } catch (const Error& e) {
      ADD_FAILURE() << "error " << e.number() << ": " << ToUtf8(e.description());
    }
  }
}

// The three batches run one after another on the same database, and the second depends on the
// first: if the identity were simply that of the latest insert on a reused connection, the second
// batch could give 2 instead of null.
TEST_F(TranslatorTest, ScopeIdentityIsTheBatchsOwnInsert) {
  // SetUp stores one web_config row, so the row inserted here gets identity 2. The SET NOCOUNT ON
  // and the INSERT give no rows to the caller; what is read back is the SELECT at the end of the
  // batch.
  EXPECT_EQ(Query(u"SET NOCOUNT ON\r\nINSERT INTO web_config (global_config, setting) VALUES ('a', 'b')\r\nSELECT "
                  u"SCOPE_IDENTITY() as IDENT"),
            (Rows{{"L:2"}}));
  // A batch without an insert has no identity of its own, whatever ran before on the connection.
  EXPECT_EQ(Query(u"SELECT SCOPE_IDENTITY() as IDENT"), (Rows{{"NULL"}}));
  // An insert that adds no row leaves the identity unset.
  EXPECT_EQ(Query(u"SET NOCOUNT ON\r\nINSERT INTO web_config (global_config, setting) SELECT setting, setting FROM "
                  u"web_config WHERE 1 = 0\r\nSELECT SCOPE_IDENTITY() as IDENT"),
            (Rows{{"NULL"}}));
}

struct ErrorCase {
  const char16_t* sql;
  // The whole description, compared exactly and not as a part of it.
  const char* message;
};

// Two kinds of text reach the caller here: conversion failures worded as SQL Server words them,
// and SQLite's own messages for text it cannot parse or names it cannot find. A change to the
// wording of either breaks these cases.
TEST_F(TranslatorTest, FailuresKeepTheEnginesMessage) {
  // The message for an unterminated token quotes everything from its opening quote or bracket to
  // the end of the text, so it also shows that the text arrived unaltered. SELECT True must fail
  // as an unknown column: SQLite on its own would take the word as the constant 1, but T-SQL has
  // no such literal.
  const ErrorCase cases[] = {
      {u"SELECT 1 + 'abc'", "Conversion failed when converting the varchar value 'abc' to data type int."},
      {u"SELECT surname + 1 FROM individual WHERE individual_ref = 3",
       "Conversion failed when converting the varchar value 'Smith' to data type int."},
      {u"SELECT convert(int, 'x1')", "Conversion failed when converting the varchar value 'x1' to data type int."},
      // what the translator cannot read goes to the engine unchanged
      {u"SELECT 'unterminated", "unrecognized token: \"'unterminated\""},
      {u"SELECT [unterminated FROM individual", "unrecognized token: \"[unterminated FROM individual\""},
      {u"SELECT surname FROM nosuch", "no such table: nosuch"},
      {u"SELECT nosuch FROM individual", "no such column: nosuch"},
      {u"SELECT (1", "incomplete input"},
      {u"SELECT True", "no such column: True"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.sql));
    try {
      Query(c.sql);
      // Reached only when Query returned without raising. It records the failure and the loop goes
      // on to the next case.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(ToUtf8(e.description()), c.message);
      // Source and number are the same for every case, whether a value failed to convert or the
      // statement failed to parse, so the cases can be told apart by the description alone.
      EXPECT_EQ(e.source(), u"tarnbeck.data.SQLite");
      EXPECT_EQ(e.number(), -2147217900);
    }
  }
}

// Translations on their own, where the SQL text itself is the contract.
TEST(TsqlTranslator, TranslatesOnTokensOnly) {
  // These cases compare text and need no database, so the names in them (t, a, b) need not exist
  // anywhere.
  struct Case {
    const char16_t* in;
    // One entry for each statement that is left, in batch order. The three-line batch with SET
    // NOCOUNT ON gives two entries, because that line is dropped. Text between tokens is kept as
    // written, which is why the second half of 'SELECT a; SELECT b' begins with a space.
    std::vector<std::string> out;
  } cases[] = {
      {u"SELECT isNull(a, 'isNull(b)') FROM t", {"SELECT ifnull(a, 'isNull(b)') FROM t"}},
      {u"SELECT [a b], [x]]y] FROM [t]", {"SELECT \"a b\", \"x]y\" FROM \"t\""}},
      {u"SELECT TOP 5 a FROM t ORDER BY a", {"SELECT a FROM t ORDER BY a LIMIT 5"}},
      {u"SET NOCOUNT ON\r\nINSERT INTO t (a) VALUES (1)\r\nSELECT SCOPE_IDENTITY() as IDENT",
       {"INSERT INTO t (a) VALUES (1)", "SELECT tb_scope_identity() as IDENT"}},
      {u"UPDATE t SET d = GetDate() WHERE k = 1", {"UPDATE t SET d = datetime('now','localtime') WHERE k = 1"}},
      {u"SELECT a; SELECT b", {"SELECT a", " SELECT b"}},
      {u"SELECT 'x' + a FROM t", {"SELECT tb_add('x', a) FROM t"}},
      {u"SELECT a - b * c FROM t", {"SELECT a - b * c FROM t"}},
      {u"SELECT 'never closed", {"SELECT 'never closed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.in));
    // Without a dialect argument the translation is the one for the embedded engine: ifnull,
    // LIMIT, and the tb_ functions.
    TranslatedBatch batch = TranslateTsql(c.in);
    std::vector<std::string> out;
    // Only the SQL is collected here; the flags on a statement are compared in the cache test
    // further down.
    for (const TranslatedStatement& s : batch.statements) out.push_back(s.sql);
    EXPECT_EQ(out, c.out);
  }
  // The table cannot show this by text alone: a statement that needs no change, such as SELECT a -
  // b * c FROM t, also comes out as it went in. The flag is what tells text that was read from
  // text that was passed on unread.
  EXPECT_FALSE(TranslateTsql(u"SELECT 'never closed").translated);
  // Nesting deeper than the engine takes goes to the engine as it is.
  std::u16string deep = u"SELECT " + std::u16string(5000, u'(') + u"1" + std::u16string(5000, u')');
  EXPECT_FALSE(TranslateTsql(deep).translated);
  // The counterpart of the check above: 200 levels must still be read, so the limit lies somewhere
  // between 200 and 5000. The + inside gives the translator something to rewrite at the innermost
  // level.
  EXPECT_TRUE(
      TranslateTsql(u"SELECT " + std::u16string(200, u'(') + u"'a' + 'b'" + std::u16string(200, u')')).translated);
}

// The same reading written for PostgreSQL (sql_dialect.h); the rows they give on a server are
// checked in tests/pg. SQL Server gets the text as written.
TEST(TsqlTranslator, WritesPostgresql) {
  // The expected text shows how names are written for PostgreSQL: bracketed or double-quoted names
  // are put in lower case, while a bare True becomes the quoted name "True" with its capital kept,
  // so that the server does not take it for its boolean constant.
  struct Case {
    const char16_t* in;
    // A statement that also returns an identity carries the marker added by the written lambda, so
    // one string covers both the SQL and the identity fields.
    std::vector<std::string> out;
  } cases[] = {
      {u"SELECT x FROM location l WHERE replace(l.postcode, ' ', '') LIKE 'ZZ1%'",
       {"SELECT x FROM location l WHERE tb_like(tb_replace(l.postcode, ' ', ''), 'ZZ1%')"}},
      {u"SELECT isNull(a, 'isNull(b)') FROM t", {"SELECT tb_isnull(a, 'isNull(b)') FROM t"}},
      // A text in second place is converted to the first's type by tb_isnull; anything else coalesces.
      {u"SELECT isNull(a, 0), isNull(a, b), isNull(a, 'x' + b), isNull(a, N'')",
       {"SELECT coalesce(a, 0), coalesce(a, b), coalesce(a, ('x' || b)), tb_isnull(a, '')"}},
      {u"SELECT [Surname], [a b], \"X\" FROM [Individual]", {"SELECT \"surname\", \"a b\", \"x\" FROM \"individual\""}},
      {u"SELECT TOP (3) a FROM t", {"SELECT a FROM t LIMIT (3)"}},
      // One row inserted then its identity: one statement, RETURNING the identity column that the
      // session names (shown here as <identity of TABLE [AS alias]>).
      {u"SET NOCOUNT ON\r\nINSERT INTO t (a) VALUES (1)\r\nSELECT SCOPE_IDENTITY() as IDENT",
       {"INSERT INTO t (a) VALUES (1) <identity of t AS IDENT>"}},
      {u"INSERT INTO t (a) VALUES (1)\r\nSELECT @@IDENTITY", {"INSERT INTO t (a) VALUES (1) <identity of t>"}},
      {u"INSERT [dbo].[Web_Config] (a) VALUES (1)\r\nSELECT @@IDENTITY",
       {"INSERT \"dbo\".\"web_config\" (a) VALUES (1) <identity of web_config>"}},
      {u"INSERT INTO t (a) SELECT b FROM u\r\nSELECT SCOPE_IDENTITY() AS IDENT",
       {"INSERT INTO t (a) SELECT b FROM u", "SELECT lastval() AS IDENT"}},
      {u"INSERT INTO t (a) VALUES (1), (2)\r\nSELECT SCOPE_IDENTITY() AS IDENT",
       {"INSERT INTO t (a) VALUES (1), (2)", "SELECT lastval() AS IDENT"}},
      {u"INSERT INTO t (a) VALUES (1)\r\nSELECT SCOPE_IDENTITY() + 1 AS next",
       {"INSERT INTO t (a) VALUES (1)", "SELECT lastval() + 1 AS next"}},
      {u"SELECT SCOPE_IDENTITY(), @@IDENTITY", {"SELECT NULL, NULL"}},  // no insert of its own before it
      {u"UPDATE t SET d = getdate() WHERE k = 1", {"UPDATE t SET d = LOCALTIMESTAMP(0) WHERE k = 1"}},
      {u"SELECT forenames + ' ' + isNull(surname, '') FROM t",
       {"SELECT ((forenames || ' ') || tb_isnull(surname, '')) FROM t"}},
      {u"SELECT a + 1, a - b * c FROM t", {"SELECT a + 1, a - b * c FROM t"}},
      {u"SELECT 'n' + convert(varchar, k) FROM t", {"SELECT ('n' || CAST(k AS varchar(30))) FROM t"}},
      {u"SELECT convert(varchar, d, 106), convert(varchar(10), d, 103), convert(varchar(max), x)",
       {"SELECT to_char(CAST(d AS timestamp), 'DD Mon YYYY'), to_char(CAST(d AS timestamp), 'DD/MM/YYYY'), "
        "CAST(x AS text)"}},
      {u"SELECT convert(int, a), convert(float, b), convert(datetime, c)",
       {"SELECT CAST(a AS integer), CAST(b AS double precision), CAST(c AS timestamp)"}},
      {u"SELECT len(a) FROM t", {"SELECT length(rtrim(a)) FROM t"}},
      {u"SELECT a FROM t WHERE t.b LIKE 'x%' AND c NOT LIKE '%' + d + '%' ESCAPE '!'",
       {"SELECT a FROM t WHERE tb_like(t.b, 'x%') AND NOT tb_like(c, (('%' || d) || '%'), '!')"}},
      {u"SELECT column_name FROM information_schema.columns WHERE table_name = 'x'",
       {"SELECT column_name FROM tb_columns AS columns WHERE table_name = 'x'"}},
      {u"SELECT a FROM t WHERE b = True", {"SELECT a FROM t WHERE b = \"True\""}},
      {u"SELECT 'like', N'x' FROM t -- LIKE", {"SELECT 'like', 'x' FROM t -- LIKE"}},
      // A bound value's place stands where its literal would.
      {u"SELECT x FROM location l WHERE replace(l.postcode, ' ', '') LIKE ? AND a NOT LIKE ? + '%'",
       {"SELECT x FROM location l WHERE tb_like(tb_replace(l.postcode, ' ', ''), ?) AND NOT tb_like(a, (? || '%'))"}},
      {u"SELECT isNull(a, ?), 'n' + ? FROM t WHERE k = ?", {"SELECT coalesce(a, ?), ('n' || ?) FROM t WHERE k = ?"}},
  };
  // Each case is checked twice against the same expected list, first translated directly and then
  // through the cache.
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.in));
    std::vector<std::string> out;
    // Joins the identity fields to the SQL. With identity_of "t" and alias "IDENT" the insert
    // reads 'INSERT INTO t (a) VALUES (1) <identity of t AS IDENT>'; with no alias the AS part is
    // left out. A statement with no identity_of gives its bare SQL, so an identity that turns up
    // where none is expected fails the case too.
    auto written = [](const TranslatedStatement& s) {
      if (s.identity_of.empty()) return s.sql;
      return s.sql + " <identity of " + s.identity_of + (s.identity_alias.empty() ? "" : " AS " + s.identity_alias) +
             ">";
    };
    for (const TranslatedStatement& s : TranslateTsql(c.in, SqlDialect::kPostgresql).statements) out.push_back(written(s));
    EXPECT_EQ(out, c.out);
    // The cache by shape gives what the translation of the text itself gives.
    out.clear();
    for (const TranslatedStatement& s : TranslateTsqlCached(c.in, nullptr, SqlDialect::kPostgresql)->statements) {
      out.push_back(written(s));
    }
    EXPECT_EQ(out, c.out);
  }
  // The style's value decides the picture: the same shape with another style is not served the first.
  EXPECT_EQ(TranslateTsqlCached(u"SELECT convert(varchar, d, 112)", nullptr, SqlDialect::kPostgresql)->statements[0].sql,
            "SELECT to_char(CAST(d AS timestamp), 'YYYYMMDD')");
  // Style 1 is given no to_char picture and becomes a plain cast, with the length 30 that a
  // varchar without a length gets. Since 112 and 1 lead to different SQL and not just to a
  // different value, the style cannot be treated as a replaceable literal.
  EXPECT_EQ(TranslateTsqlCached(u"SELECT convert(varchar, d, 1)", nullptr, SqlDialect::kPostgresql)->statements[0].sql,
            "SELECT CAST(d AS varchar(30))");
  // Each dialect caches apart: the embedded form is not served to PostgreSQL, nor the other way.
  EXPECT_EQ(TranslateTsqlCached(u"SELECT isNull(q, 1)")->statements[0].sql, "SELECT ifnull(q, 1)");
  // The text is the same as in the check above, and the embedded form was asked for first. A cache
  // keyed by the text alone would answer with ifnull here.
  EXPECT_EQ(TranslateTsqlCached(u"SELECT isNull(q, 1)", nullptr, SqlDialect::kPostgresql)->statements[0].sql,
            "SELECT coalesce(q, 1)");
  // For SQL Server the batch is neither split at its CR LF nor stripped of SET NOCOUNT ON: it
  // stays one statement, character for character.
  TranslatedBatch as_written = TranslateTsql(u"SET NOCOUNT ON\r\nSELECT isNull(a, 1)", SqlDialect::kSqlServer);
  // An ASSERT and not an EXPECT, because the next line reads element 0. If it fails, the rest of
  // this test is skipped.
  ASSERT_EQ(as_written.statements.size(), 1u);
  EXPECT_EQ(as_written.statements[0].sql, "SET NOCOUNT ON\r\nSELECT isNull(a, 1)");
  // Of the three names checked, PostgreSQL alone leads to a rewritten dialect; the other two leave
  // the text as written.
  EXPECT_EQ(DialectForDbmsName("PostgreSQL"), SqlDialect::kPostgresql);
  EXPECT_EQ(DialectForDbmsName("Microsoft SQL Server"), SqlDialect::kSqlServer);
  EXPECT_EQ(DialectForDbmsName("SQLite"), SqlDialect::kSqlServer);  // the ODBC driver's text goes as written
}

// Compares the addresses of the batches and not their contents: equal addresses show that the
// second call was served from the cache and translated nothing anew.
TEST(TsqlTranslator, CachesBySqlText) {
  auto first = TranslateTsqlCached(u"SELECT isNull(a, 1) FROM t");
  auto second = TranslateTsqlCached(u"SELECT isNull(a, 1) FROM t");
  // Differs from the first text only in the letter case of the function name. Case is not folded
  // when texts are looked up, so this one gets an entry of its own, even though T-SQL reads both
  // alike.
  auto other = TranslateTsqlCached(u"SELECT ISNULL(a, 1) FROM t");
  EXPECT_EQ(first.get(), second.get());
  // This comparison is sound because first still holds its batch: the memory cannot have been
  // freed and given to the other one.
  EXPECT_NE(first.get(), other.get());
}

// Flattens a batch into lines that can be compared, for the cache test below. The flags go into
// the text, so a cached translation with the right SQL but a wrong is_insert or is_create does not
// pass.
std::vector<std::string> Texts(const TranslatedBatch& batch) {
  std::vector<std::string> out;
  for (const TranslatedStatement& s : batch.statements) {
    // An insert reads, for example, 'INSERT INTO t (a) VALUES (1) [insert]'; a statement with
    // neither flag set is its SQL alone.
    out.push_back(s.sql + (s.is_insert ? " [insert]" : "") + (s.is_create ? " [create]" : ""));
  }
  return out;
}

// The cache keys translations by the text with its literals taken out: each pair is one shape with
// other values written in, and the second is served from the first's translation. Both must read
// exactly as their own translation does.
TEST(TsqlTranslator, ATextOfACachedShapeTranslatesAsItself) {
  // A Unicode noncharacter, and below it a private-use character. The cases put them into literals
  // and bare names, to check that a text which already holds such characters comes through the
  // cache with them intact.
  const std::u16string mark = u"\xFDD0";
  // Kept as a separate string and joined with +, because a hex escape takes in every hex digit
  // that follows it: written in one literal, this character followed by the name a would be read
  // as the single escape E001A, which does not fit in 16 bits.
  const std::u16string index_char = u"\xE001";
  // Holds strings and not pointers to literals, because some texts are put together at run time.
  struct Case {
    std::u16string first;
    // Its values differ from the first's in ways that would show if they were mixed up. With 5 and
    // then 123456, a cache that handed back the stored translation unchanged would give 5 again.
    // Lengths differ, so a value put back by its old position would damage the text around it, and
    // 'b;c' holds a separator that must not split the statement.
    std::u16string second;
  } cases[] = {
      {u"SELECT count(*) FROM individual WHERE individual_ref = 5",
       u"SELECT count(*) FROM individual WHERE individual_ref = 123456"},
      {u"SELECT a FROM t WHERE b = 'x' AND c = N'y'", u"SELECT a FROM t WHERE b = 'it''s' AND c = n'Zoë 🙂'"},
      {u"SELECT TOP 5 a FROM t", u"SELECT TOP 17 a FROM t"},
      {u"SELECT TOP (5) a FROM t", u"SELECT TOP (2) a FROM t"},
      {u"SELECT 'x' + a + 1 FROM t", u"SELECT 'yy' + a + 2.5e3 FROM t"},
      {u"SET NOCOUNT ON\r\nINSERT INTO t (a, b) VALUES (1, 'a')\r\nSELECT SCOPE_IDENTITY() as IDENT",
       u"SET NOCOUNT ON\r\nINSERT INTO t (a, b) VALUES (22, 'b;c')\r\nSELECT SCOPE_IDENTITY() as IDENT"},
      {u"SELECT convert(varchar(10), d, 106) FROM t", u"SELECT convert(varchar(3), d, 103) FROM t"},
      // a literal that the translation reads: never served from another's shape
      {u"SELECT convert(varchar('max'), d) FROM t", u"SELECT convert(varchar('10'), d) FROM t"},
      {u"SELECT convert(varchar('10'), d) FROM t", u"SELECT convert(varchar('max'), d) FROM t"},
      // literals against names, numbers against numbers, hex, and literals inside names and comments
      {u"SELECT x'a', t.5, 1e5.5, 0x1F FROM t", u"SELECT x'b', t.6, 2e7.1, 0xAB FROM t"},
      {u"SELECT [col 1], \"k2\" FROM t -- 3 rows\r\n/* 4 */ WHERE a = 1",
       u"SELECT [col 1], \"k2\" FROM t -- 3 rows\r\n/* 4 */ WHERE a = 2"},
      {u"SELECT a FROM t WHERE @v = 1 AND n = 2", u"SELECT a FROM t WHERE @v = 9 AND n = 8"},
      {u"SELECT a FROM t WHERE n = '" + mark + index_char + u"'", u"SELECT a FROM t WHERE n = '" + index_char + u"'"},
      {u"SELECT " + mark + index_char + u" FROM t WHERE a = 1",
       u"SELECT " + mark + index_char + u" FROM t WHERE a = 2"},
      {u"SELECT " + index_char + u"a FROM t WHERE a = 1", u"SELECT " + index_char + u"a FROM t WHERE a = 2"},
      // texts the translator cannot read go on unchanged
      {u"SELECT 'never closed", u"SELECT 'never closed either"},
      {u"SELECT (1", u"SELECT (2"},
      {u"SELECT a FROM t WHERE a = \xD800'x'\xDC00", u"SELECT a FROM t WHERE a = \xD800'y'\xDC00"},
  };
  for (const Case& c : cases) {
    // The first text comes round again at the end to show that serving the second did not alter
    // the stored translation. Pointers are used so that the strings are not copied into the list.
    for (const std::u16string* text : {&c.first, &c.second, &c.first}) {
      SCOPED_TRACE(ToUtf8(*text));
      // The batch is shared with the cache, so it comes as a pointer to const: a caller cannot
      // change what later callers will be given.
      std::shared_ptr<const TranslatedBatch> cached = TranslateTsqlCached(*text);
      // The uncached translation is the yardstick, so this test shows that the two ways agree, not
      // that the SQL is right. The expected SQL itself is written out in the tables above.
      TranslatedBatch direct = TranslateTsql(*text);
      EXPECT_EQ(Texts(*cached), Texts(direct));
      // Compared as well because unreadable texts, such as SELECT (1, keep their wording: the SQL
      // would match even if the cached batch wrongly claimed to have been translated.
      EXPECT_EQ(cached->translated, direct.translated);
    }
  }
}

}  // namespace
}  // namespace tarnbeck::data
