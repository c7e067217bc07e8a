/*
 * Decides once per connection string whether it names a server, checks that server, makes missing
 * tables, and keeps the answer in a map for the whole process. Set-up and later callers send their
 * statements through the same Run. An object enters the map only after its set-up succeeded, so
 * whoever gets one from ForServer can count on that check having passed.
 */
#include "site/site_tables.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "data/connection_string.h"
#include "data/data_errors.h"
#include "data/odbc_session.h"
#include "data/pool.h"
#include "data/server_schema.h"
#include "frame/general_sql.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// Makes the site's tables of site.sql that the database lacks. Each statement can run again.
void MakeMissingTables(const SiteTables& tables) {
  // Builds a quoted list such as 'site_a', 'site_b'. If it stays empty, the text[] cast below
  // still gives the empty array a type.
  std::string names;
  for (const data::ServerObject& object : data::PostgresObjects()) {
    if (object.kind == data::ServerObjectKind::kTable && object.name.rfind("site_", 0) == 0) {
      names += (names.empty() ? "'" : ", '") + object.name + "'";
    }
  }
  // to_regclass yields NULL for an unknown name instead of failing, so one query counts the
  // missing tables.
  const auto missing = tables.Run("SELECT count(*) FROM unnest(ARRAY[" + names +
                                  "]::text[]) AS t(name) WHERE to_regclass(name) IS NULL");
  if (missing.empty() || ToInt32(missing[0][0]) == 0) return;
  for (const data::EmbeddedSqlFile& file : data::PostgresScripts(false)) {
    if (file.name != "postgresql/site.sql") continue;
    for (const std::string& statement : data::SplitPostgresScript(file.text)) tables.Run(statement);
  }
}

}  // namespace

std::shared_ptr<const SiteTables> SiteTables::ForServer(const std::u16string& connection_string) {
  static std::mutex mutex;
  static auto* known = new std::map<std::u16string, std::shared_ptr<const SiteTables>>();
  // Held through the server check and table creation, so concurrent first calls do not both run
  // the script; calls for other strings wait too.
  std::lock_guard lock(mutex);
  if (auto it = known->find(connection_string); it != known->end()) return it->second;
  std::shared_ptr<const SiteTables> tables;
  bool server = false;
  try {
    server = data::ConnectionString::Parse(connection_string).provider() == data::ProviderKind::kOdbc;
  } catch (const Error&) {
    return nullptr;  // not a connection string the data layer takes: its first use says so
  }
  if (server) {
    auto made = std::make_shared<const SiteTables>(connection_string);
    try {
      const auto version = made->Run("SELECT version()");
      const std::string name = version.empty() ? std::string() : ToUtf8(ToTextNullAsEmpty(version[0][0]));
      // A prefix test. This runtime_error is not an Error, so it passes the catch below unchanged.
      if (name.rfind("PostgreSQL", 0) != 0) {
        throw std::runtime_error("the site runs on an embedded database or on PostgreSQL, and this server is " +
                                 (name.empty() ? std::string("another") : name));
      }
      MakeMissingTables(*made);
    } catch (const Error& error) {
      // Leaves before the map is filled, so the next call tries the server again.
      throw std::runtime_error((error.number() == data::dberr::kConnectionFailed
                                    ? "the database server cannot be reached: "
                                    : "the site's tables on the database server cannot be used: ") +
                               std::string(error.what()));
    }
    tables = std::move(made);
  }
  // An embedded database is stored as a null pointer, which is why the lookup above tests the
  // iterator and not the pointer.
  known->emplace(connection_string, tables);
  return tables;
}

std::shared_ptr<const SiteTables> SiteTables::ForThread() { return ForServer(frame::CurrentConnectionString()); }

std::vector<SiteTables::Values> SiteTables::Run(std::string_view sql, const Values& values) const {
  std::vector<data::ProcedureParameter> parameters;
  parameters.reserve(values.size());
  for (const Variant& value : values) {
    data::ProcedureParameter p;
    // Null is bound as text; whatever is neither Null nor a string is bound as an integer.
    p.type = value.IsNull() || value.type() == VarType::kString ? data::kParamVarChar : data::kParamInteger;
    p.value = value;
    parameters.push_back(std::move(p));
  }
  // Declared before the cursor, so the cursor is destroyed first, while the session is still
  // leased.
  data::SessionLease session = data::AcquireSession(connection_string_);
  std::unique_ptr<data::Cursor> rows = data::RunOdbcStatement(*session, FromUtf8(sql), parameters);
  std::vector<Values> out;
  for (; rows && !rows->AtEnd(); rows->Next()) {
    Values row;
    row.reserve(static_cast<size_t>(rows->ColumnCount()));
    for (int i = 0; i < rows->ColumnCount(); ++i) row.push_back(rows->Value(i));
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace tarnbeck::site
