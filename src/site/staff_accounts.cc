#include "site/staff_accounts.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "contacts/sql_pieces.h"
#include "data/connection.h"
#include "data/write_lock.h"
#include "frame/general_sql.h"
#include "site/rows.h"
#include "site/site_tables.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

using contacts::BoundSql;

void Exec(const std::u16string& sql) { frame::ExecuteSql(sql, std::u16string()); }

// A write with values: bound to markers where the engine prepares statements (the text with the
// values written in, as contacts::ExecuteSql runs it, elsewhere). Errors: 5 for a text holding
// U+0000, as SqlWithValues refuses it.
void Exec(const BoundSql& sql) {
  for (const Variant& value : sql.values()) {
    if (value.type() == VarType::kString) frame::RequireNoNul(value.string(), u"text");
  }
  contacts::ExecuteSql(sql);
}

// The two statements that add a staff account.
BoundSql InsertStaff(std::string_view name, const std::string& hash_line) {
  return std::move(BoundSql(u"INSERT INTO site_staff (user_name, password_hash, added) VALUES (")
                       .Text(FromUtf8(name))
                       .Sql(u", ")
                       .Text(FromUtf8(hash_line))
                       .Sql(u", getdate())"));
}

// The rows of `sql`, which reads the site's table `table`, its values bound where the engine runs
// bound statements itself (a server), else written in; none when the table is not there: a database
// restored under the running site (or made by another program) may lack the tables made at the
// site's start. One statement: the engine's refusal tells a missing table, not a look beforehand.
std::vector<Row> SiteTableRows(const BoundSql& sql, std::u16string_view table) {
  try {
    {
      data::Connection connection;
      connection.Open(frame::CurrentConnectionString());
      if (std::optional<std::unique_ptr<data::Cursor>> rows =
              connection.session()->RunBound(sql.parameterised(), sql.values())) {
        std::vector<Row> out;
        data::Cursor* cursor = rows->get();
        if (cursor == nullptr) return out;
        auto names = std::make_shared<std::vector<std::u16string>>();
        for (int i = 0; i < cursor->ColumnCount(); ++i) names->push_back(cursor->ColumnName(i));
        for (; !cursor->AtEnd(); cursor->Next()) {
          std::vector<Variant> row;
          row.reserve(names->size());
          for (int i = 0; i < cursor->ColumnCount(); ++i) row.push_back(cursor->Value(i));
          out.emplace_back(names, std::move(row));
        }
        return out;
      }
    }
    return QueryRows(sql.text());
  } catch (const Error& error) {
    if (error.description().find(u"no such table: " + std::u16string(table)) != std::u16string::npos) return {};
    throw;
  }
}

}  // namespace

void EnsureStaffTables() {
  if (SiteTables::ForThread()) return;  // made with the server's other site tables
  Exec(
      u"CREATE TABLE IF NOT EXISTS site_staff (user_name TEXT NOT NULL PRIMARY KEY COLLATE NOCASE, password_hash "
      u"TEXT NOT NULL, added TEXT NOT NULL)");
  Exec(
      u"CREATE TABLE IF NOT EXISTS site_change (change_ref INTEGER PRIMARY KEY AUTOINCREMENT, changed_at TEXT NOT "
      u"NULL, user_name TEXT NOT NULL, entity TEXT NOT NULL, entity_ref INTEGER NOT NULL, what TEXT NOT NULL, "
      u"before_value TEXT NOT NULL, after_value TEXT NOT NULL)");
  Exec(u"CREATE INDEX IF NOT EXISTS ix_site_change_entity ON site_change (entity, entity_ref)");
}

bool ValidStaffName(std::string_view name) {
  if (name.empty() || name.size() > 50) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-')) {
      return false;
    }
  }
  return true;
}

int32_t StaffAccountCount() {
  std::vector<Row> rows = SiteTableRows(BoundSql(u"SELECT COUNT(*) AS n FROM site_staff"), u"site_staff");
  return rows.empty() ? 0 : rows[0].Number(u"n");
}

std::optional<StaffPassword> StaffAccount(std::string_view name, std::string* stored) {
  if (!ValidStaffName(name)) return std::nullopt;
  std::vector<Row> rows = SiteTableRows(
      BoundSql(u"SELECT user_name, password_hash FROM site_staff WHERE user_name = ").Text(FromUtf8(name)),
      u"site_staff");
  if (rows.empty()) return std::nullopt;
  if (stored) *stored = rows[0].Text(u"user_name");
  return StaffPassword::Parse(rows[0].Text(u"password_hash"));
}

bool StaffAccountExists(std::string_view name) {
  return ValidStaffName(name) &&
         !SiteTableRows(BoundSql(u"SELECT 1 AS x FROM site_staff WHERE user_name = ").Text(FromUtf8(name)),
                        u"site_staff")
              .empty();
}

void AddStaffAccount(std::string_view name, const std::string& hash_line) {
  if (!ValidStaffName(name)) {
    throw std::invalid_argument("a staff name is 1 to 50 letters, digits, '.', '_' or '-'");
  }
  if (!StaffPassword::Parse(hash_line)) throw std::invalid_argument("not a password hash line");
  data::WriteLockScope write_lock;
  if (StaffAccountExists(name)) throw std::invalid_argument("there is already a staff account " + std::string(name));
  Exec(InsertStaff(name, hash_line));
}

bool RemoveStaffAccount(std::string_view name) {
  data::WriteLockScope write_lock;
  if (!StaffAccountExists(name)) return false;
  Exec(BoundSql(u"DELETE FROM site_staff WHERE user_name = ").Text(FromUtf8(name)));
  return true;
}

bool SetStaffPassword(std::string_view name, const std::string& hash_line) {
  if (!StaffPassword::Parse(hash_line)) throw std::invalid_argument("not a password hash line");
  data::WriteLockScope write_lock;
  if (!StaffAccountExists(name)) return false;
  Exec(BoundSql(u"UPDATE site_staff SET password_hash = ")
           .Text(FromUtf8(hash_line))
           .Sql(u" WHERE user_name = ")
           .Text(FromUtf8(name)));
  return true;
}

bool AdoptSharedPassword(const std::string& hash_line) {
  data::WriteLockScope write_lock;
  if (StaffAccountCount() > 0) return false;
  Exec(InsertStaff(kFirstStaffName, hash_line));
  return true;
}

void RecordChange(std::string_view user, std::u16string_view entity, int32_t entity_ref, std::string_view what,
                  std::string_view before, std::string_view after) {
  const BoundSql insert =
      BoundSql(
          u"INSERT INTO site_change (changed_at, user_name, entity, entity_ref, what, before_value, after_value) "
          u"VALUES (getdate(), ")
          .Text(FromUtf8(user))
          .Sql(u", ")
          .Text(std::u16string(entity))
          .Sql(u", ")
          .Number(entity_ref)
          .Sql(u", ")
          .Text(FromUtf8(what))
          .Sql(u", ")
          .Text(FromUtf8(before))
          .Sql(u", ")
          .Text(FromUtf8(after))
          .Sql(u")");
  // The table is made at the site's start; a database restored under the running site may lack it,
  // which the engine's refusal tells (a statement that is not prepared leaves the transaction as it was).
  try {
    Exec(insert);
  } catch (const Error& error) {
    if (error.description().find(u"no such table: site_change") == std::u16string::npos) throw;
    EnsureStaffTables();
    Exec(insert);
  }
}

void WholeOrNothing(const std::function<void()>& work) {
  data::WriteLockScope write_lock;
  // Without the savepoint, the statements that ran before a failing one would be committed with the
  // scope.
  Exec(u"SAVEPOINT site_change_save");
  try {
    work();
    Exec(u"RELEASE site_change_save");
  } catch (...) {
    try {
      Exec(u"ROLLBACK TO site_change_save");
      Exec(u"RELEASE site_change_save");
    } catch (const std::exception&) {
      // The engine has ended the transaction itself: nothing stays.
    }
    throw;
  }
}

std::vector<Row> ChangesOf(std::u16string_view entity, int32_t entity_ref) {
  return SiteTableRows(BoundSql(u"SELECT changed_at, user_name, what, before_value, after_value FROM site_change "
                                u"WHERE entity = ")
                           .Text(std::u16string(entity))
                           .Sql(u" AND entity_ref = ")
                           .Number(entity_ref)
                           .Sql(u" ORDER BY change_ref DESC"),
                       u"site_change");
}

std::vector<Row> ChangesOfOrganisation(int32_t organisation_ref) {
  return SiteTableRows(
      BoundSql(u"SELECT s.changed_at, s.user_name, s.what + isNull(' (' + c.display_name + ')', '') AS what, "
               u"s.before_value, s.after_value FROM site_change s LEFT JOIN contact c ON s.entity = 'CONTACT' AND "
               u"c.contact_ref = s.entity_ref WHERE (s.entity = 'ORGANISATION' AND s.entity_ref = ")
          .Number(organisation_ref)
          .Sql(u") OR (s.entity = 'CONTACT' AND c.organisation_ref = ")
          .Number(organisation_ref)
          .Sql(u") ORDER BY s.change_ref DESC"),
      u"site_change");
}

}  // namespace tarnbeck::site
