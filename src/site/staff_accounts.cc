#include "site/staff_accounts.h"

#include <stdexcept>

#include "data/write_lock.h"
#include "frame/general_sql.h"
#include "site/rows.h"
#include "site/site_tables.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

void Exec(const std::u16string& sql) { frame::ExecuteSql(sql, std::u16string()); }

// The rows of `sql`, which reads the site's table `table`; none when the table is not there: a
// database restored under the running site (or made by another program) may lack the tables made at
// the site's start. One statement: the engine's refusal tells a missing table, not a look beforehand.
std::vector<Row> SiteTableRows(std::u16string_view sql, std::u16string_view table,
                               std::initializer_list<SqlValue> values = {}) {
  try {
    return QueryRows(sql, values);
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
  std::vector<Row> rows = SiteTableRows(u"SELECT COUNT(*) AS n FROM site_staff", u"site_staff");
  return rows.empty() ? 0 : rows[0].Number(u"n");
}

std::optional<StaffPassword> StaffAccount(std::string_view name, std::string* stored) {
  if (!ValidStaffName(name)) return std::nullopt;
  std::vector<Row> rows = SiteTableRows(u"SELECT user_name, password_hash FROM site_staff WHERE user_name = ?",
                                        u"site_staff", {FromUtf8(name)});
  if (rows.empty()) return std::nullopt;
  if (stored) *stored = rows[0].Text(u"user_name");
  return StaffPassword::Parse(rows[0].Text(u"password_hash"));
}

bool StaffAccountExists(std::string_view name) {
  return ValidStaffName(name) &&
         !SiteTableRows(u"SELECT 1 AS x FROM site_staff WHERE user_name = ?", u"site_staff", {FromUtf8(name)}).empty();
}

void AddStaffAccount(std::string_view name, const std::string& hash_line) {
  if (!ValidStaffName(name)) {
    throw std::invalid_argument("a staff name is 1 to 50 letters, digits, '.', '_' or '-'");
  }
  if (!StaffPassword::Parse(hash_line)) throw std::invalid_argument("not a password hash line");
  data::WriteLockScope write_lock;
  if (StaffAccountExists(name)) throw std::invalid_argument("there is already a staff account " + std::string(name));
  Exec(SqlWithValues(u"INSERT INTO site_staff (user_name, password_hash, added) VALUES (?, ?, getdate())",
                     {FromUtf8(name), FromUtf8(hash_line)}));
}

bool RemoveStaffAccount(std::string_view name) {
  data::WriteLockScope write_lock;
  if (!StaffAccountExists(name)) return false;
  Exec(SqlWithValues(u"DELETE FROM site_staff WHERE user_name = ?", {FromUtf8(name)}));
  return true;
}

bool SetStaffPassword(std::string_view name, const std::string& hash_line) {
  if (!StaffPassword::Parse(hash_line)) throw std::invalid_argument("not a password hash line");
  data::WriteLockScope write_lock;
  if (!StaffAccountExists(name)) return false;
  Exec(SqlWithValues(u"UPDATE site_staff SET password_hash = ? WHERE user_name = ?",
                     {FromUtf8(hash_line), FromUtf8(name)}));
  return true;
}

bool AdoptSharedPassword(const std::string& hash_line) {
  data::WriteLockScope write_lock;
  if (StaffAccountCount() > 0) return false;
  Exec(SqlWithValues(u"INSERT INTO site_staff (user_name, password_hash, added) VALUES (?, ?, getdate())",
                     {FromUtf8(kFirstStaffName), FromUtf8(hash_line)}));
  return true;
}

void RecordChange(std::string_view user, std::u16string_view entity, int32_t entity_ref, std::string_view what,
                  std::string_view before, std::string_view after) {
  EnsureStaffTables();
  Exec(SqlWithValues(
      u"INSERT INTO site_change (changed_at, user_name, entity, entity_ref, what, before_value, after_value) "
      u"VALUES (getdate(), ?, ?, ?, ?, ?, ?)",
      {FromUtf8(user), entity, entity_ref, FromUtf8(what), FromUtf8(before), FromUtf8(after)}));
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
  return SiteTableRows(
      u"SELECT changed_at, user_name, what, before_value, after_value FROM site_change WHERE entity = ? AND "
      u"entity_ref = ? ORDER BY change_ref DESC",
      u"site_change", {entity, entity_ref});
}

std::vector<Row> ChangesOfOrganisation(int32_t organisation_ref) {
  const std::u16string ref = FromUtf8(std::to_string(organisation_ref));
  return SiteTableRows(
      u"SELECT s.changed_at, s.user_name, s.what + isNull(' (' + c.display_name + ')', '') AS what, s.before_value, "
      u"s.after_value FROM site_change s LEFT JOIN contact c ON s.entity = 'CONTACT' AND c.contact_ref = s.entity_ref "
      u"WHERE (s.entity = 'ORGANISATION' AND s.entity_ref = " +
          ref + u") OR (s.entity = 'CONTACT' AND c.organisation_ref = " + ref + u") ORDER BY s.change_ref DESC",
      u"site_change");
}

}  // namespace tarnbeck::site
