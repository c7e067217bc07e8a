// The two engines' databases are one design: db/sqlite/schema.sql and db/sqlserver/schema.sql declare
// the same tables, the same columns in the same order with the same types, the same identity keys
// and the same indexes; the report store's procedures of db/sqlserver/procedures.sql exist for the
// embedded engine with the same names, parameters (in order) and result columns. The files are read
// from the source tree; the embedded side is also checked on a database built from its embedded copy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/command.h"
#include "data/connection.h"
#include "data/data_errors.h"
#include "data/pool.h"
#include "data/recordset.h"
#include "data/sqlite_procedures.h"
#include "support/test_database.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using ::testing::ElementsAreArray;

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(TARNBECK_SOURCE_DIR) + "/" + relative);
  EXPECT_TRUE(in.good()) << "cannot read " << relative;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The text without -- comments, cut into statements at ';' and at GO lines.
std::vector<std::string> Statements(const std::string& script) {
  std::vector<std::string> out;
  std::string current;
  std::istringstream lines(script);
  std::string line;
  auto flush = [&] {
    std::string s = Squeeze(current);
    if (!s.empty()) out.push_back(s);
    current.clear();
  };
  while (std::getline(lines, line)) {
    size_t dash = line.find("--");
    if (dash != std::string::npos) line.erase(dash);
    if (Lower(Squeeze(line)) == "go") {
      flush();
      continue;
    }
    for (char c : line) {
      if (c == ';') {
        flush();
      } else {
        current += c;
      }
    }
    current += '\n';
  }
  flush();
  return out;
}

// Splits at commas outside parentheses.
std::vector<std::string> SplitTopLevel(const std::string& s) {
  std::vector<std::string> parts;
  std::string current;
  int depth = 0;
  for (char c : s) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      parts.push_back(Squeeze(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!Squeeze(current).empty()) parts.push_back(Squeeze(current));
  return parts;
}

struct Column {
  std::string name;
  std::string type;  // lower case, with its length: "varchar(100)"; identity keys "int identity"
  bool primary_key = false;
  bool not_null = false;  // a primary key is never null on either engine
  bool nocase = false;    // COLLATE TB_NOCASE (the embedded engine's stand-in for a case-blind collation)
  std::string rest;       // anything else declared
};

std::string Describe(const Column& c) {
  std::string s = c.name + " " + c.type;
  if (c.primary_key) s += " primary key";
  if (c.not_null) s += " not null";
  if (!c.rest.empty()) s += " [" + c.rest + "]";
  return s;
}

struct Index {
  std::string table;
  bool unique = false;
  std::vector<std::string> columns;
};

struct Schema {
  std::vector<std::string> table_order;
  std::map<std::string, std::vector<Column>> tables;
  std::map<std::string, Index> indexes;
  std::vector<std::string> unparsed;  // statements of neither kind (SET options are left out)
};

// Takes `word` (a keyword, any case, followed by a space or the end) off the front of `s`.
bool Take(std::string& s, const std::string& word) {
  std::string head = Lower(s.substr(0, word.size()));
  if (head != word || (s.size() > word.size() && s[word.size()] != ' ')) return false;
  s = Squeeze(s.substr(word.size()));
  return true;
}

Column ParseColumn(const std::string& definition) {
  static const std::regex shape(R"(^(\[?\w+\]?) ([A-Za-z]+(?: ?\([^)]*\))?) ?(.*)$)");
  std::smatch m;
  Column c;
  if (!std::regex_match(definition, m, shape)) {
    c.name = definition;
    c.rest = "unparsed";
    return c;
  }
  c.name = m[1];
  c.type = Lower(m[2]);
  c.type.erase(std::remove(c.type.begin(), c.type.end(), ' '), c.type.end());
  std::string rest = m[3];
  std::vector<std::string> leftover;
  bool identity = false;
  while (!rest.empty()) {
    if (Take(rest, "primary key")) {
      c.primary_key = true;
    } else if (Take(rest, "not null")) {
      c.not_null = true;
    } else if (Take(rest, "autoincrement") || Take(rest, "identity(1,1)") || Take(rest, "identity (1,1)")) {
      identity = true;
    } else if (Take(rest, "collate tb_nocase")) {
      c.nocase = true;
    } else {
      size_t space = rest.find(' ');
      leftover.push_back(rest.substr(0, space));
      rest = space == std::string::npos ? "" : rest.substr(space + 1);
    }
  }
  if (identity) c.type = (c.type == "integer" ? "int" : c.type) + " identity";
  if (c.primary_key) c.not_null = true;
  for (const std::string& w : leftover) c.rest += (c.rest.empty() ? "" : " ") + w;
  return c;
}

Schema ParseSchema(const std::string& script) {
  static const std::regex table(R"(^CREATE TABLE (?:dbo\.)?(\w+) ?\((.*)\)$)", std::regex::icase);
  static const std::regex index(R"(^CREATE (UNIQUE )?INDEX (\w+) ON (?:dbo\.)?(\w+) ?\(([^)]*)\)$)", std::regex::icase);
  Schema schema;
  for (const std::string& statement : Statements(script)) {
    std::smatch m;
    if (std::regex_match(statement, m, table)) {
      std::vector<Column>& columns = schema.tables[m[1]];
      schema.table_order.push_back(m[1]);
      for (const std::string& definition : SplitTopLevel(m[2])) columns.push_back(ParseColumn(definition));
    } else if (std::regex_match(statement, m, index)) {
      Index& ix = schema.indexes[m[2]];
      ix.unique = m[1].matched;
      ix.table = m[3];
      for (const std::string& column : SplitTopLevel(m[4])) ix.columns.push_back(Lower(column));
    } else if (Lower(statement).rfind("set ", 0) != 0) {
      schema.unparsed.push_back(statement);
    }
  }
  return schema;
}

const Schema& SqliteSchema() {
  static const auto* schema = new Schema(ParseSchema(ReadSource("db/sqlite/schema.sql")));
  return *schema;
}
const Schema& SqlServerSchema() {
  static const auto* schema = new Schema(ParseSchema(ReadSource("db/sqlserver/schema.sql")));
  return *schema;
}

std::vector<std::string> Described(const std::vector<Column>& columns) {
  std::vector<std::string> out;
  for (const Column& c : columns) out.push_back(Describe(c));
  return out;
}

TEST(SchemaParityTest, BothFilesParseWholly) {
  for (const Schema* schema : {&SqliteSchema(), &SqlServerSchema()}) {
    EXPECT_THAT(schema->unparsed, ::testing::IsEmpty());
    EXPECT_GT(schema->tables.size(), 20u);
    for (const auto& [name, columns] : schema->tables) {
      for (const Column& c : columns) EXPECT_NE(c.rest, "unparsed") << name << "." << c.name;
    }
  }
}

TEST(SchemaParityTest, SameTablesInTheSameOrder) {
  EXPECT_THAT(SqlServerSchema().table_order, ElementsAreArray(SqliteSchema().table_order));
}

TEST(SchemaParityTest, SameColumnsInTheSameOrderWithTheSameTypes) {
  const Schema& sqlite = SqliteSchema();
  const Schema& sqlserver = SqlServerSchema();
  for (const auto& [name, columns] : sqlite.tables) {
    SCOPED_TRACE(name);
    auto other = sqlserver.tables.find(name);
    if (other == sqlserver.tables.end()) {
      ADD_FAILURE() << "no table " << name << " for SQL Server";
      continue;
    }
    EXPECT_THAT(Described(other->second), ElementsAreArray(Described(columns)));
  }
  // Every table has an identity key, first.
  for (const auto& [name, columns] : sqlite.tables) {
    ASSERT_FALSE(columns.empty()) << name;
    EXPECT_EQ(Describe(columns.front()), columns.front().name + " int identity primary key not null") << name;
  }
}

// SQL Server's default collation compares text without regard to case; the embedded engine does so
// only where a column says COLLATE TB_NOCASE. A text column without it would make `=` and LIKE
// case-sensitive on one engine only.
TEST(SchemaParityTest, EveryEmbeddedTextColumnComparesWithoutRegardToCase) {
  for (const auto& [name, columns] : SqliteSchema().tables) {
    for (const Column& c : columns) {
      bool text = c.type.rfind("varchar", 0) == 0 || c.type.rfind("char", 0) == 0 ||
                  c.type.rfind("nvarchar", 0) == 0 || c.type.rfind("nchar", 0) == 0 || c.type == "text" ||
                  c.type == "ntext";
      EXPECT_EQ(c.nocase, text) << name << "." << c.name << " " << c.type;
    }
  }
}

std::string DescribeIndex(const std::string& name, const Index& ix) {
  std::string s = name + (ix.unique ? " unique" : "") + " on " + ix.table + " (";
  for (size_t i = 0; i < ix.columns.size(); ++i) s += (i ? ", " : "") + ix.columns[i];
  return s + ")";
}

std::vector<std::string> DescribedIndexes(const Schema& schema) {
  std::vector<std::string> out;
  for (const auto& [name, ix] : schema.indexes) out.push_back(DescribeIndex(name, ix));
  return out;
}

TEST(SchemaParityTest, SameIndexesOnTheSameColumns) {
  EXPECT_THAT(DescribedIndexes(SqlServerSchema()), ElementsAreArray(DescribedIndexes(SqliteSchema())));
  // Every index names a table and columns of it.
  for (const auto& [name, ix] : SqliteSchema().indexes) {
    auto table = SqliteSchema().tables.find(ix.table);
    ASSERT_NE(table, SqliteSchema().tables.end()) << name;
    for (const std::string& column : ix.columns) {
      EXPECT_TRUE(std::any_of(table->second.begin(), table->second.end(),
                              [&](const Column& c) { return Lower(c.name) == column; }))
          << name << ": " << ix.table << " has no column " << column;
    }
  }
}

// A database built from the embedded copy holds what the file in the tree declares.
TEST(SchemaParityTest, EmbeddedDatabaseHoldsWhatTheFileDeclares) {
  testing::TestDatabase db;
  std::vector<std::string> tables;
  for (const auto& row : db.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                 "ORDER BY rowid")) {
    tables.push_back(row[0]);
  }
  EXPECT_THAT(tables, ElementsAreArray(SqliteSchema().table_order));
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    std::vector<std::string> built;
    for (const auto& row : db.Rows("SELECT name, lower(type), pk FROM pragma_table_info('" + table + "') ORDER BY cid")) {
      built.push_back(row[0] + " " + row[1] + (row[2] != "0" ? " primary key" : ""));
    }
    std::vector<std::string> declared;
    for (const Column& c : SqliteSchema().tables.at(table)) {
      std::string type = c.type == "int identity" ? "integer" : c.type;
      declared.push_back(c.name + " " + type + (c.primary_key ? " primary key" : ""));
    }
    EXPECT_THAT(built, ElementsAreArray(declared));
  }
  std::vector<std::string> indexes;
  for (const auto& row : db.Rows("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                 "ORDER BY name")) {
    Index ix;
    ix.table = row[1];
    ix.unique = db.Scalar("SELECT \"unique\" FROM pragma_index_list('" + row[1] + "') WHERE name = '" + row[0] + "'") ==
                "1";
    for (const auto& c : db.Rows("SELECT lower(name) FROM pragma_index_info('" + row[0] + "') ORDER BY seqno")) {
      ix.columns.push_back(c[0]);
    }
    indexes.push_back(DescribeIndex(row[0], ix));
  }
  EXPECT_THAT(indexes, ElementsAreArray(DescribedIndexes(SqliteSchema())));
}

// The catalogue view `information_schema.columns` through the embedded provider, for `table`: one
// text per column made by `describe` from its row (column_name, data_type, character_maximum_length,
// is_nullable), in ordinal order.
std::vector<std::string> CatalogueColumns(Connection& connection, const std::string& table,
                                          std::string (*describe)(Recordset&)) {
  Recordset rows;
  rows.Open(FromUtf8("SELECT column_name, data_type, character_maximum_length, is_nullable "
                     "FROM information_schema.columns WHERE table_name = '" +
                     table + "' ORDER BY ordinal_position"),
            connection);
  std::vector<std::string> out;
  for (; !rows.Eof(); rows.MoveNext()) out.push_back(describe(rows));
  return out;
}

// The catalogue view the library reads column types from answers, on the embedded engine, what SQL
// Server's would for the SQL Server schema: the type's name without its length, and the length.
TEST(SchemaParityTest, InformationSchemaColumnsGivesTheSqlServerTypes) {
  testing::TestDatabase db;
  Connection connection;
  connection.Open(db.ConnectionString());
  for (const std::string& table : SqlServerSchema().table_order) {
    SCOPED_TRACE(table);
    std::vector<std::string> expected;
    for (const Column& c : SqlServerSchema().tables.at(table)) {
      std::string type = c.type;
      if (type.size() > 9 && type.compare(type.size() - 9, 9, " identity") == 0) type.resize(type.size() - 9);
      std::string length = "NULL";
      size_t paren = type.find('(');
      if (paren != std::string::npos) {
        length = type.substr(paren + 1, type.size() - paren - 2);
        type.resize(paren);
      }
      expected.push_back(c.name + " " + type + " " + length);
    }
    EXPECT_THAT(CatalogueColumns(connection, table,
                                 [](Recordset& rows) {
                                   Variant length = rows.Value(2);
                                   return ToUtf8(rows.Value(0).string()) + " " + ToUtf8(rows.Value(1).string()) +
                                          " " + (length.IsNull() ? "NULL" : ToUtf8(ToText(length)));
                                 }),
                ElementsAreArray(expected));
  }
  connection.Close();
  ClearSessionPool();
}

// is_nullable as SQL Server gives it: "NO" for a column declared NOT NULL or a primary key (every
// identity key), "YES" for the others.
TEST(SchemaParityTest, InformationSchemaColumnsGivesTheSqlServerNullability) {
  testing::TestDatabase db;
  Connection connection;
  connection.Open(db.ConnectionString());
  for (const std::string& table : SqlServerSchema().table_order) {
    SCOPED_TRACE(table);
    std::vector<std::string> expected;
    for (const Column& c : SqlServerSchema().tables.at(table)) expected.push_back(c.name + (c.not_null ? " NO" : " YES"));
    EXPECT_THAT(CatalogueColumns(connection, table,
                                 [](Recordset& rows) {
                                   return ToUtf8(rows.Value(0).string()) + " " + ToUtf8(rows.Value(3).string());
                                 }),
                ElementsAreArray(expected));
  }
  connection.Close();
  ClearSessionPool();
}

// --- procedures ---------------------------------------------------------------------------------

struct ProcedureParam {
  std::string name;  // without '@'
  std::string type;  // lower case, with its length
};

struct TsqlProcedure {
  std::string name;
  std::vector<ProcedureParam> params;
  std::vector<std::string> columns;  // of its SELECT, in order (none when it selects nothing)
  bool returns_value = false;
};

std::vector<TsqlProcedure> ParseProcedures(const std::string& script) {
  static const std::regex head(R"(^CREATE PROCEDURE (?:dbo\.)?(\w+) ?(.*?) ?AS BEGIN (.*) END$)", std::regex::icase);
  static const std::regex param(R"(^@(\w+) (\w+(?: ?\([^)]*\))?)$)");
  static const std::regex alias(R"(\bAS (\w+))", std::regex::icase);
  std::vector<TsqlProcedure> out;
  // Procedures hold ';' inside: cut at GO lines only.
  std::string current;
  std::istringstream lines(script);
  std::string line;
  std::vector<std::string> batches;
  while (std::getline(lines, line)) {
    size_t dash = line.find("--");
    if (dash != std::string::npos) line.erase(dash);
    if (Lower(Squeeze(line)) == "go") {
      batches.push_back(Squeeze(current));
      current.clear();
    } else {
      current += line + "\n";
    }
  }
  batches.push_back(Squeeze(current));
  for (const std::string& batch : batches) {
    std::smatch m;
    if (Lower(batch).rfind("create procedure", 0) != 0) continue;
    if (!std::regex_match(batch, m, head)) {
      ADD_FAILURE() << "unparsed procedure: " << batch.substr(0, 80);
      continue;
    }
    TsqlProcedure p;
    p.name = m[1];
    for (const std::string& part : SplitTopLevel(m[2])) {
      std::smatch pm;
      if (std::regex_match(part, pm, param)) {
        p.params.push_back({pm[1], Lower(pm[2])});
      } else {
        ADD_FAILURE() << p.name << ": unparsed parameter " << part;
      }
    }
    std::string body = m[3];
    std::string lower = Lower(body);
    size_t select = lower.find("select ");
    size_t from = lower.find(" from ", select == std::string::npos ? 0 : select);
    if (select != std::string::npos && from != std::string::npos) {
      std::string list = body.substr(select + 7, from - select - 7);
      for (auto it = std::sregex_iterator(list.begin(), list.end(), alias); it != std::sregex_iterator(); ++it) {
        p.columns.push_back((*it)[1]);
      }
    }
    p.returns_value = lower.find("return ") != std::string::npos;
    out.push_back(std::move(p));
  }
  return out;
}

const std::vector<TsqlProcedure>& TsqlProcedures() {
  static const auto* procedures = new std::vector<TsqlProcedure>(ParseProcedures(ReadSource("db/sqlserver/procedures.sql")));
  return *procedures;
}

TEST(SchemaParityTest, SameProcedureNamesOnBothEngines) {
  std::vector<std::string> tsql;
  for (const TsqlProcedure& p : TsqlProcedures()) tsql.push_back(p.name);
  std::vector<std::string> embedded;
  for (const std::u16string& name : SqliteProcedureNames()) embedded.push_back(ToUtf8(name));
  EXPECT_GE(tsql.size(), 14u);
  std::sort(tsql.begin(), tsql.end());
  std::sort(embedded.begin(), embedded.end());
  EXPECT_THAT(embedded, ElementsAreArray(tsql));
  for (const std::string& name : tsql) EXPECT_EQ(name.rfind("usp_", 0), 0u) << name;
}

// A typed value for a parameter of T-SQL type `type`.
Parameter ArgumentFor(const ProcedureParam& p) {
  if (p.type == "int") return Command::CreateParameter(FromUtf8("@" + p.name), kParamInteger, kParamInput, 4, Variant(int32_t{1}));
  if (p.type == "bit") return Command::CreateParameter(FromUtf8("@" + p.name), kParamBoolean, kParamInput, 0, Variant(true));
  return Command::CreateParameter(FromUtf8("@" + p.name), kParamVarChar, kParamInput, 255, Variant(u"x"));
}

// Each procedure runs on the embedded engine with the parameters the T-SQL one declares, and gives
// the result columns the T-SQL one selects, in order. With a parameter short, the error names the
// missing one as SQL Server does; so every parameter's name and position is checked in turn.
TEST(SchemaParityTest, EveryProcedureTakesTheSameParametersAndGivesTheSameColumns) {
  testing::TestDatabase db;
  Connection connection;
  connection.Open(db.ConnectionString());
  for (const TsqlProcedure& p : TsqlProcedures()) {
    SCOPED_TRACE(p.name);
    auto command_for = [&](size_t count, bool surplus) {
      auto command = std::make_unique<Command>();
      command->SetActiveConnection(connection);
      command->SetCommandType(kCmdStoredProc);
      command->SetCommandText(FromUtf8(p.name));
      command->Append(Command::CreateParameter(u"RETURN_VALUE", kParamInteger, kParamReturnValue, 0));
      for (size_t i = 0; i < count; ++i) command->Append(ArgumentFor(p.params[i]));
      if (surplus) command->Append(Command::CreateParameter(u"@surplus", kParamInteger, kParamInput, 4, Variant(int32_t{1})));
      return command;
    };
    // The full call.
    auto command = command_for(p.params.size(), false);
    Recordset rows;
    try {
      rows.Open(*command);
    } catch (const Error& error) {
      ADD_FAILURE() << ToUtf8(error.description());
      continue;
    }
    std::vector<std::string> columns;
    if (rows.IsOpen()) {
      for (int32_t i = 0; i < rows.fields().Count(); ++i) columns.push_back(ToUtf8(rows.fields().Item(i).Name()));
      rows.Close();
    }
    EXPECT_THAT(columns, ElementsAreArray(p.columns));
    if (p.name.rfind("usp_get", 0) == 0) {
      EXPECT_FALSE(p.columns.empty()) << "a reading procedure selects columns";
    }
    Variant ret = command->ParameterItem(0).value;
    if (p.returns_value) {
      EXPECT_GT(ToInt32(ret), 0) << "the new row's identity";
    } else {
      EXPECT_EQ(ToUtf8(ToText(ret)), "0");
    }
    // Each parameter missing in turn.
    for (size_t k = 0; k < p.params.size(); ++k) {
      SCOPED_TRACE("with " + std::to_string(k) + " arguments");
      auto shorter = command_for(k, false);
      try {
        shorter->Execute();
        ADD_FAILURE() << "ran without @" << p.params[k].name;
      } catch (const Error& error) {
        EXPECT_EQ(ToUtf8(error.description()), "Procedure or function '" + p.name + "' expects parameter '@" +
                                                   p.params[k].name + "', which was not supplied.");
      }
    }
    auto longer = command_for(p.params.size(), true);
    try {
      longer->Execute();
      ADD_FAILURE() << "ran with a surplus argument";
    } catch (const Error& error) {
      EXPECT_EQ(ToUtf8(error.description()), "Procedure or function " + p.name + " has too many arguments specified.");
    }
  }
  connection.Close();
  ClearSessionPool();
}

}  // namespace
}  // namespace tarnbeck::data
