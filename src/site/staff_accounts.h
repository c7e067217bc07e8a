// Staff accounts and the change log, in the site's own tables (not the membership schema's: made on
// first use by EnsureStaffTables, never by `db init`):
//   site_staff   (user_name, password_hash, added): the named users who sign in, each password kept
//                only as a hash line of staff_password.h;
//   site_change  (changed_at, user_name, entity, entity_ref, what, before_value, after_value): who
//                changed what on which record, when, with the values before and after.
// The single shared password (SitePasswordHash) becomes the first account's, named "staff", when the
// site starts over a database that has no account yet.
//
// Every function runs on the thread's connection string (a request's context or the CLI's). Writers
// take the thread's write lock themselves; RecordChange writes inside the caller's transaction, so a
// change and its log line are stored together or not at all.
#ifndef TARNBECK_SITE_STAFF_ACCOUNTS_H_
#define TARNBECK_SITE_STAFF_ACCOUNTS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/rows.h"
#include "site/staff_password.h"

namespace tarnbeck::site {

inline constexpr std::string_view kFirstStaffName = "staff";

void EnsureStaffTables();

// 1 to 50 of ASCII letters, digits, '.', '_' and '-'.
bool ValidStaffName(std::string_view name);

int32_t StaffAccountCount();
// The account's password, nothing when there is no such account (names compare without regard to
// case); `stored` (when given) gets the name as the account has it.
std::optional<StaffPassword> StaffAccount(std::string_view name, std::string* stored = nullptr);
bool StaffAccountExists(std::string_view name);

// Throws std::invalid_argument for a name ValidStaffName refuses, a hash line StaffPassword refuses,
// or a name already taken.
void AddStaffAccount(std::string_view name, const std::string& hash_line);
// False when there is no such account.
bool RemoveStaffAccount(std::string_view name);
bool SetStaffPassword(std::string_view name, const std::string& hash_line);
// With no account yet, the shared password's hash becomes the account "staff". True when it did.
bool AdoptSharedPassword(const std::string& hash_line);

// One line of the change log, written in the caller's transaction.
void RecordChange(std::string_view user, std::u16string_view entity, int32_t entity_ref, std::string_view what,
                  std::string_view before, std::string_view after);
// Runs `work` under the thread's write lock in a savepoint: what it wrote, its change log lines with
// it, is stored whole or not at all (rolled back when it throws; the exception goes on).
void WholeOrNothing(const std::function<void()>& work);
// The record's change log, newest first.
std::vector<Row> ChangesOf(std::u16string_view entity, int32_t entity_ref);
// An organisation's change log with its contacts' (their addresses), newest first; a contact's line
// names the contact after what changed.
std::vector<Row> ChangesOfOrganisation(int32_t organisation_ref);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_STAFF_ACCOUNTS_H_
