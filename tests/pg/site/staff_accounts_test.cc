// The staff accounts and the change log on PostgreSQL (staff_accounts.h), their values bound to the
// statements' markers: texts with quotes, non-ASCII letters and '?' are stored as given (read back
// with psql) and found again; a name differing only in letter case finds the same account.
#include <gtest/gtest.h>

#include <string>

#include "data/pool.h"
#include "frame/module_state.h"
#include "pg/pg_cluster.h"
#include "site/site_tables.h"
#include "site/staff_accounts.h"
#include "site/staff_password.h"
#include "support/database_test.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

class PgStaffAccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pg_.Load(false);
    const std::u16string cs = FromUtf8(pg_.ConnectionString());
    ASSERT_TRUE(site::SiteTables::ForServer(cs));  // makes the site's tables
    frame::CurrentModuleState().ConnectionString = cs;
  }
  void TearDown() override {
    data::ClearSessionPool();
    ResetModuleState();
  }
  PgDatabase pg_;
};

TEST_F(PgStaffAccountsTest, AccountsAndChangesKeepTheirValues) {
  const std::string hash = site::HashStaffPassword("secret", 1000);
  site::AddStaffAccount("o.neil", hash);
  std::string stored;
  ASSERT_TRUE(site::StaffAccount("O.Neil", &stored).has_value());
  EXPECT_EQ(stored, "o.neil");
  EXPECT_FALSE(site::StaffAccount("o.neill").has_value());
  EXPECT_EQ(site::StaffAccountCount(), 1);

  const std::string other = site::HashStaffPassword("other", 1000);
  EXPECT_TRUE(site::SetStaffPassword("o.neil", other));
  EXPECT_EQ(pg_.Rows("SELECT password_hash FROM site_staff"), (PgRows{{other}}));

  site::RecordChange("o.neil", u"INDIVIDUAL", 7, "Surname", "O'Brien ? \xc3\xa9", "D\xc3\xbcrer 'x'");
  site::RecordChange("o.neil", u"INDIVIDUAL", 8, "Town", "", "Leeds");
  EXPECT_EQ(pg_.Rows("SELECT user_name, entity, entity_ref::text, what, before_value, after_value FROM site_change "
                     "ORDER BY change_ref"),
            (PgRows{{"o.neil", "INDIVIDUAL", "7", "Surname", "O'Brien ? \xc3\xa9", "D\xc3\xbcrer 'x'"},
                    {"o.neil", "INDIVIDUAL", "8", "Town", "", "Leeds"}}));
  const std::vector<site::Row> changes = site::ChangesOf(u"INDIVIDUAL", 7);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].Text(u"before_value"), "O'Brien ? \xc3\xa9");
  EXPECT_EQ(changes[0].Text(u"after_value"), "D\xc3\xbcrer 'x'");

  EXPECT_TRUE(site::RemoveStaffAccount("O.NEIL"));
  EXPECT_EQ(pg_.Rows("SELECT count(*) FROM site_staff"), (PgRows{{"0"}}));
  EXPECT_FALSE(site::RemoveStaffAccount("o.neil"));
}

}  // namespace
}  // namespace tarnbeck::testing
