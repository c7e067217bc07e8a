// db/postgresql/ is the same database as db/sqlite/: the cluster takes the library's role by its
// password, the three files load, and the catalogue the server built (tables, columns in order with
// their types, identity keys, collations, indexes) and the demo rows it holds match a database the
// embedded engine built from its own files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "data/pool.h"
#include "pg/pg_cluster.h"
#include "support/query_rows.h"
#include "support/test_database.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(PgClusterTest, TheLibraryRoleSignsInOverTcpWithItsPasswordOnly) {
  PgDatabase db;
  EXPECT_EQ(db.Rows("SELECT current_user, inet_server_addr()"), (PgRows{{"tarnbeck", "127.0.0.1"}}));
  const PgCluster& c = PgCluster::Get();
  TempDir dir;
  try {
    RunPsql("-h " + c.host + " -p " + c.port + " -U " + c.user + " -d " + db.name(), c.password + "x", "SELECT 1", dir);
    ADD_FAILURE() << "signed in with a wrong password";
  } catch (const PsqlError& e) {
    EXPECT_THAT(e.what(), HasSubstr("password authentication failed for user \"tarnbeck\""));
  }
}

// The generated demo copy is what the script makes of the shared demo files today.
TEST(PgSchemaTest, TheDemoCopyIsUpToDate) {
  std::string command = "python3 '" + std::string(TARNBECK_SOURCE_DIR) + "/db/postgresql/convert-demo' --check";
  EXPECT_EQ(std::system(command.c_str()), 0) << "run db/postgresql/convert-demo";
}

// The embedded type each declared type of db/sqlite/schema.sql stands for, as PostgreSQL names it.
std::string PgType(const std::string& declared) {
  static const std::regex sized(R"((varchar|char)\((\d+)\))");
  std::smatch m;
  std::string type = Lower(declared);
  if (std::regex_match(type, m, sized)) {
    return (m[1] == "varchar" ? "character varying(" : "character(") + m[2].str() + ")";
  }
  static const std::map<std::string, std::string> kTypes = {
      {"integer", "integer"}, {"int", "integer"}, {"smallint", "smallint"},
      {"tinyint", "tinyint"}, {"bit", "boolean"}, {"datetime", "datetime"}};
  auto it = kTypes.find(type);
  return it == kTypes.end() ? "unmapped " + type : it->second;
}

struct Catalogue {
  std::vector<std::string> tables;                          // sorted
  std::map<std::string, std::vector<std::string>> columns;  // per table, in order: "name type[ identity][ collation]"
  std::vector<std::string> indexes;                         // sorted: "name [unique ]on table (a, b)"
};

Catalogue SqliteCatalogue() {
  TestDatabase db;
  Catalogue out;
  for (const auto& row : db.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
    const std::string& table = row[0];
    out.tables.push_back(table);
    for (const auto& c : db.Rows("SELECT lower(name), type, pk FROM pragma_table_info('" + table + "') ORDER BY cid")) {
      bool text = Lower(c[1]).find("char") != std::string::npos;
      out.columns[table].push_back(c[0] + " " + PgType(c[1]) + (c[2] != "0" ? " identity primary key" : "") +
                                   (text ? " tb_nocase" : ""));
    }
  }
  for (const auto& ix : db.Rows("SELECT m.name, m.tbl_name, l.\"unique\" FROM sqlite_master m "
                                "JOIN pragma_index_list(m.tbl_name) l ON l.name = m.name "
                                "WHERE m.type = 'index' AND m.sql IS NOT NULL")) {
    std::string columns;
    for (const auto& c : db.Rows("SELECT lower(name) FROM pragma_index_info('" + ix[0] + "') ORDER BY seqno")) {
      columns += (columns.empty() ? "" : ", ") + c[0];
    }
    out.indexes.push_back(ix[0] + (ix[2] == "1" ? " unique" : "") + " on " + ix[1] + " (" + columns + ")");
  }
  std::sort(out.tables.begin(), out.tables.end());
  std::sort(out.indexes.begin(), out.indexes.end());
  return out;
}

Catalogue PgCatalogue(const PgDatabase& db) {
  Catalogue out;
  for (const auto& row : db.Rows("SELECT relname FROM pg_class WHERE relkind = 'r' "
                                 "AND relnamespace = 'public'::regnamespace ORDER BY relname")) {
    out.tables.push_back(row[0]);
  }
  for (const auto& c : db.Rows(
           "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity, "
           "coalesce(i.indisprimary, false), coalesce(co.collname, '') "
           "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
           "LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary AND i.indkey[0] = a.attnum "
           "AND i.indnatts = 1 "
           "LEFT JOIN pg_collation co ON co.oid = a.attcollation AND a.attcollation <> 0 "
           "AND co.collname <> 'default' "
           "WHERE c.relkind = 'r' AND c.relnamespace = 'public'::regnamespace ORDER BY c.relname, a.attnum")) {
    std::string identity = c[3] == "d" ? " identity" : c[3] == "a" ? " identity always" : "";
    out.columns[c[0]].push_back(c[1] + " " + c[2] + identity + (c[4] == "t" ? " primary key" : "") +
                                (c[5].empty() ? "" : " " + c[5]));
  }
  for (const auto& ix : db.Rows(
           "SELECT ic.relname, i.indisunique, t.relname, "
           "(SELECT string_agg(a.attname, ', ' ORDER BY k.n) FROM unnest(i.indkey) WITH ORDINALITY k(attnum, n) "
           " JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum) "
           "FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid JOIN pg_class t ON t.oid = i.indrelid "
           "WHERE t.relnamespace = 'public'::regnamespace AND NOT i.indisprimary ORDER BY 1")) {
    out.indexes.push_back(ix[0] + (ix[1] == "t" ? " unique" : "") + " on " + ix[2] + " (" + ix[3] + ")");
  }
  return out;
}

class PgLoadedTest : public ::testing::Test {
 protected:
  PgDatabase db_;
};

TEST_F(PgLoadedTest, SameTablesColumnsTypesKeysAndIndexesAsTheEmbeddedDatabase) {
  db_.Load(false);
  Catalogue sqlite = SqliteCatalogue();
  Catalogue pg = PgCatalogue(db_);
  EXPECT_GT(sqlite.tables.size(), 20u);
  EXPECT_THAT(pg.tables, ElementsAreArray(sqlite.tables));
  for (const std::string& table : sqlite.tables) {
    SCOPED_TRACE(table);
    EXPECT_THAT(pg.columns[table], ElementsAreArray(sqlite.columns[table]));
  }
  EXPECT_THAT(pg.indexes, ElementsAreArray(sqlite.indexes));
}

// The collation is case-blind and accent-sensitive, and the indexes on text columns serve `=`
// (the duplicate search's look-ups by surname and postcode) with a literal and a typed text alike.
TEST_F(PgLoadedTest, TextColumnsCompareWithoutRegardToCaseThroughTheirIndexes) {
  db_.Load(true);
  EXPECT_EQ(db_.Rows("SELECT surname, count(*) FROM individual WHERE surname = 'HOLLOWELL' GROUP BY surname"),
            (PgRows{{"Hollowell", "2"}}));
  EXPECT_EQ(db_.Rows("SELECT count(*) FROM individual WHERE surname = 'hollowell'::text AND surname <> 'HÖLLOWELL'"),
            (PgRows{{"2"}}));
  EXPECT_EQ(db_.Rows("SELECT count(DISTINCT main_location) FROM individual_loc WHERE main_location IN ('y', 'Y')"),
            (PgRows{{"1"}}));
  std::string plan;
  for (const auto& row : db_.Rows("SET LOCAL enable_seqscan = off; "
                                  "EXPLAIN (COSTS OFF) SELECT individual_ref FROM individual WHERE surname = $$x$$; ")) {
    plan += row[0] + "\n";
  }
  EXPECT_THAT(plan, HasSubstr("Index Scan using ix_individual_surname on individual"));
  EXPECT_THAT(plan, HasSubstr("Index Cond: ((surname)::text = 'x'::text)"));
}

// Every demo row, column by column, as the embedded engine holds it (booleans as 0/1, dates as the
// text the demo writes).
TEST_F(PgLoadedTest, TheDemoRowsAreTheEmbeddedDemoRows) {
  db_.Load(true);
  TestDatabase sqlite(WithDemo::kYes);
  size_t tables = 0;
  size_t rows = 0;
  for (const auto& t : sqlite.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                   "ORDER BY name")) {
    SCOPED_TRACE(t[0]);
    std::string sqlite_list;
    std::string pg_list;
    std::string key;
    for (const auto& c : sqlite.Rows("SELECT name, lower(type) FROM pragma_table_info('" + t[0] + "') ORDER BY cid")) {
      if (key.empty()) key = c[0];
      sqlite_list += (sqlite_list.empty() ? "" : ", ") + c[0];
      std::string pg = c[1] == "bit" ? c[0] + "::int"
                       : c[1] == "datetime" ? "to_char(" + c[0] + ", 'YYYY-MM-DD HH24:MI:SS')"
                                            : c[0];
      pg_list += (pg_list.empty() ? "" : ", ") + pg;
    }
    PgRows expected = sqlite.Rows("SELECT " + sqlite_list + " FROM " + t[0] + " ORDER BY " + key);
    EXPECT_EQ(db_.Rows("SELECT " + pg_list + " FROM " + t[0] + " ORDER BY " + key), expected);
    ++tables;
    rows += expected.size();
  }
  EXPECT_GT(tables, 20u);
  EXPECT_GT(rows, 200u);
}

// New rows continue after the demo's explicit keys on both engines, and a key is never handed out
// twice: an insert rolled back leaves its key used.
TEST_F(PgLoadedTest, IdentitiesContinueAfterTheDemoKeys) {
  db_.Load(true);
  TestDatabase sqlite(WithDemo::kYes);
  for (const char* table : {"individual", "location", "lookup", "report_parameter"}) {
    SCOPED_TRACE(table);
    std::string key = sqlite.Rows(std::string("SELECT name FROM pragma_table_info('") + table + "') WHERE pk")[0][0];
    sqlite.Exec(std::string("INSERT INTO ") + table + " DEFAULT VALUES");
    std::string next = *sqlite.Scalar("SELECT max(" + key + ") FROM " + std::string(table));
    EXPECT_EQ(db_.Rows(std::string("INSERT INTO ") + table + " DEFAULT VALUES RETURNING " + key), (PgRows{{next}}));
  }
  try {
    db_.Exec("INSERT INTO individual (surname) VALUES ('Kept'); SELECT 1 / 0;");
    ADD_FAILURE() << "the division by zero passed";
  } catch (const PsqlError& e) {
    EXPECT_THAT(e.what(), HasSubstr("division by zero"));
  }
  EXPECT_EQ(db_.Rows("SELECT count(*) FROM individual WHERE surname = 'Kept'"), (PgRows{{"0"}}));
  std::string last = db_.Rows("SELECT max(individual_ref) FROM individual")[0][0];
  EXPECT_EQ(db_.Rows("INSERT INTO individual (surname) VALUES ('Next') RETURNING individual_ref"),
            (PgRows{{std::to_string(std::stoi(last) + 2)}}));
}

// tb_columns, the catalogue a PostgreSQL statement reads where the library reads
// information_schema.columns, gives what the embedded engine's catalogue gives: SQL Server's type
// names and lengths, nullability, positions, for every column; and finds a table by its name in any
// letter case. Column names are in lower case here, as PostgreSQL keeps every unquoted name.
TEST_F(PgLoadedTest, TbColumnsIsTheEmbeddedColumnCatalogue) {
  db_.Load(false);
  const std::string query =
      "SELECT table_schema, table_name, column_name, ordinal_position, column_default, is_nullable, data_type, "
      "character_maximum_length FROM %s ORDER BY table_name, ordinal_position";
  auto with = [&](const std::string& catalogue) {
    std::string q = query;
    return q.replace(q.find("%s"), 2, catalogue);
  };
  TestDatabase sqlite;
  PgRows embedded;
  for (const auto& row : QueryRows(FromUtf8(with("information_schema.columns")), sqlite.ConnectionString())) {
    std::vector<std::string> values;
    for (const std::string& tagged : row) values.push_back(tagged == "NULL" ? tagged : tagged.substr(2));
    values[2] = Lower(values[2]);  // PostgreSQL folds unquoted names: telephone.Contact_Ref is contact_ref
    embedded.push_back(values);
  }
  data::ClearSessionPool();
  EXPECT_GT(embedded.size(), 200u);
  PgRows pg = db_.Rows(with("tb_columns"));
  ASSERT_EQ(pg.size(), embedded.size());
  for (size_t i = 0; i < pg.size(); ++i) EXPECT_EQ(pg[i], embedded[i]) << "row " << i;
  EXPECT_EQ(db_.Rows("SELECT count(*), min(data_type) FROM tb_columns WHERE table_name = 'INDIVIDUAL_LOC' "
                     "AND column_name = 'EDIT_LINK'"),
            (PgRows{{"1", "tinyint"}}));
}

// tinyint holds 0 to 255 and refuses the rest, as on SQL Server; datetime keeps milliseconds.
TEST_F(PgLoadedTest, TinyintAndDatetimeHoldWhatSqlServerHolds) {
  db_.Load(false);
  db_.Exec("INSERT INTO individual_loc (edit_link, valid_from) VALUES (0, '2024-02-29 13:45:10.1234'), "
           "(255, '1753-01-01')");
  EXPECT_EQ(db_.Rows("SELECT edit_link, valid_from FROM individual_loc ORDER BY 1"),
            (PgRows{{"0", "2024-02-29 13:45:10.123"}, {"255", "1753-01-01 00:00:00"}}));
  for (const char* value : {"256", "-1"}) {
    SCOPED_TRACE(value);
    try {
      db_.Exec(std::string("INSERT INTO individual_loc (edit_link) VALUES (") + value + ")");
      ADD_FAILURE() << "tinyint took " << value;
    } catch (const PsqlError& e) {
      EXPECT_THAT(e.what(), HasSubstr("value for domain tinyint violates check constraint \"tinyint_check\""));
    }
  }
  EXPECT_EQ(db_.Rows("SELECT count(*) FROM individual_loc"), (PgRows{{"2"}}));
}

}  // namespace
}  // namespace tarnbeck::testing
