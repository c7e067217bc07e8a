// The site's shared state in its database mode (site_tables.h), in process, on a database of the
// test cluster: sessions, failed sign-ins and one-time submission ids kept by one SessionStore,
// LoginThrottle or SiteTables are seen by another instance on the same database, as by another
// `serve` process; what each wrote is read back with psql. Times are moved by rewriting the rows'
// times, the server's clock being the one they are compared with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "data/pool.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "pg/pg_cluster.h"
#include "site/login_throttle.h"
#include "site/sessions.h"
#include "site/site_tables.h"
#include "site/submission.h"
#include "support/database_test.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

using site::LoginThrottle;
using site::Session;
using site::SessionStore;
using site::SiteTables;

class PgSiteTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pg_.Load(false);
    cs_ = FromUtf8(pg_.ConnectionString());
    first_ = SiteTables::ForServer(cs_);  // makes the site's tables
    ASSERT_TRUE(first_);
    second_ = std::make_shared<const SiteTables>(cs_);
  }
  void TearDown() override {
    data::ClearSessionPool();
    ResetModuleState();
  }

  PgDatabase pg_;
  std::u16string cs_;
  std::shared_ptr<const SiteTables> first_, second_;  // as two processes' own
};

// A well-formed id no session has.
const std::string kUnknownId(32, 'a');

TEST_F(PgSiteTablesTest, ASessionSignedInOnOneStoreIsKnownToAnotherUntilItEnds) {
  SessionStore one(std::chrono::hours(1), 100, first_);
  SessionStore other(std::chrono::hours(1), 100, second_);
  bool created = false;
  // Anonymous sessions: the same form token from both, from the one key in site_secret.
  const Session anonymous = one.Find("", created);
  ASSERT_TRUE(created);
  EXPECT_FALSE(anonymous.signed_in);
  EXPECT_EQ(other.Find(anonymous.id, created).token, anonymous.token);
  EXPECT_FALSE(created);
  EXPECT_EQ(pg_.Rows("SELECT count(*) FROM site_secret WHERE name = 'anonymous_token'"), (PgRows{{"1"}}));

  const Session signed_in = one.SignIn(anonymous.id, "clerk");
  EXPECT_NE(signed_in.id, anonymous.id);  // a new id: the one known before the sign-in is worth nothing
  const Session seen = other.Find(signed_in.id, created);
  EXPECT_TRUE(seen.signed_in);
  EXPECT_EQ(seen.token, signed_in.token);
  EXPECT_EQ(seen.user, "clerk");
  EXPECT_EQ(other.size(), 1u);
  EXPECT_EQ(pg_.Rows("SELECT session_id, token, user_name FROM site_session"),
            (PgRows{{signed_in.id, signed_in.token, "clerk"}}));

  other.End(signed_in.id);
  const Session after = one.Find(signed_in.id, created);
  EXPECT_FALSE(after.signed_in);
  EXPECT_NE(after.token, signed_in.token);
  EXPECT_EQ(pg_.Rows("SELECT count(*) FROM site_session"), (PgRows{{"0"}}));
}

TEST_F(PgSiteTablesTest, ASessionEndsAfterItsIdleTimeAndARequestMovesItOn) {
  SessionStore one(std::chrono::hours(1), 100, first_);
  SessionStore other(std::chrono::hours(1), 100, second_);
  bool created = false;
  const Session old_one = one.SignIn(kUnknownId, "clerk");
  const Session recent = one.SignIn(kUnknownId, "keeper");
  // Seen 61 minutes ago: over. Seen 5 minutes ago: live, and past the refresh interval (a quarter
  // of the idle time, at most a minute), so the request moves its time on.
  pg_.Exec("UPDATE site_session SET seen_at = clock_timestamp() - interval '61 minutes' WHERE session_id = '" +
           old_one.id + "'; UPDATE site_session SET seen_at = clock_timestamp() - interval '5 minutes' "
           "WHERE session_id = '" + recent.id + "'");
  EXPECT_FALSE(other.Find(old_one.id, created).signed_in);
  EXPECT_TRUE(other.Find(recent.id, created).signed_in);
  EXPECT_EQ(pg_.Rows("SELECT session_id, seen_at > clock_timestamp() - interval '1 minute' FROM site_session "
                     "ORDER BY user_name"),
            (PgRows{{old_one.id, "f"}, {recent.id, "t"}}));
  // The next sign-in clears what is over.
  const Session third = other.SignIn(kUnknownId, "warden");
  EXPECT_EQ(pg_.Rows("SELECT user_name FROM site_session ORDER BY user_name"), (PgRows{{"keeper"}, {"warden"}}));
  EXPECT_TRUE(one.Find(third.id, created).signed_in);
}

TEST_F(PgSiteTablesTest, TheCapacityCountsEveryStoresSessionsAndDropsTheLeastRecentlySeen) {
  SessionStore one(std::chrono::hours(1), 2, first_);
  SessionStore other(std::chrono::hours(1), 2, second_);
  const Session a = one.SignIn(kUnknownId, "a");
  pg_.Exec("UPDATE site_session SET seen_at = seen_at - interval '1 second'");
  const Session b = other.SignIn(kUnknownId, "b");
  const Session c = one.SignIn(kUnknownId, "c");
  EXPECT_EQ(pg_.Rows("SELECT user_name FROM site_session ORDER BY user_name"), (PgRows{{"b"}, {"c"}}));
  bool created = false;
  EXPECT_FALSE(other.Find(a.id, created).signed_in);
  EXPECT_TRUE(other.Find(b.id, created).signed_in);
  EXPECT_TRUE(one.Find(c.id, created).signed_in);
}

TEST_F(PgSiteTablesTest, FailedSignInsCountOverEveryThrottleWithinTheWindow) {
  LoginThrottle one(3, 5, std::chrono::seconds(60), first_);
  LoginThrottle other(3, 5, std::chrono::seconds(60), second_);
  bool overall = true;
  EXPECT_EQ(other.Wait("10.0.0.1", overall), 0);
  EXPECT_FALSE(overall);
  one.Failed("10.0.0.1");
  other.Failed("10.0.0.1");
  EXPECT_EQ(one.Wait("10.0.0.1", overall), 0);  // two of three
  one.Failed("10.0.0.1");
  int64_t wait = other.Wait("10.0.0.1", overall);
  EXPECT_GE(wait, 59);
  EXPECT_LE(wait, 61);
  EXPECT_FALSE(overall);
  EXPECT_EQ(one.Wait("10.0.0.2", overall), 0);  // another address may go on
  // Five over all addresses stop every one of them.
  other.Failed("10.0.0.2");
  one.Failed("10.0.0.3");
  wait = other.Wait("10.0.0.4", overall);
  EXPECT_TRUE(overall);
  EXPECT_GE(wait, 59);
  EXPECT_LE(wait, 61);
  EXPECT_EQ(pg_.Rows("SELECT address, count(*) FROM site_login_failure GROUP BY address ORDER BY address"),
            (PgRows{{"10.0.0.1", "3"}, {"10.0.0.2", "1"}, {"10.0.0.3", "1"}}));
  // Older than the window: not counted, and removed by the next failure.
  pg_.Exec("UPDATE site_login_failure SET failed_at = failed_at - interval '61 seconds'");
  EXPECT_EQ(one.Wait("10.0.0.1", overall), 0);
  EXPECT_FALSE(overall);
  other.Failed("10.0.0.5");
  EXPECT_EQ(pg_.Rows("SELECT address FROM site_login_failure"), (PgRows{{"10.0.0.5"}}));
}

// SaveOnce on the server: the record and its spent id in one transaction (the write lock's).
class PgSubmissionTest : public PgSiteTablesTest {
 protected:
  void SetUp() override {
    PgSiteTablesTest::SetUp();
    ResetModuleState();
    frame::CurrentModuleState().ConnectionString = cs_;
  }
  // A web_config row named `name` inserted by the library; its key.
  static int32_t Insert(const std::u16string& name) {
    Variant ref = frame::InsertAndGetIdentity(
        u"INSERT INTO web_config (global_config, setting) VALUES ('" + name + u"', 'x')", std::u16string());
    if (ref.type() == VarType::kBoolean) throw std::runtime_error("the insert failed");
    return ToInt32(ref);
  }
};

const std::string kId = "0123456789abcdef0123456789abcdef";

TEST_F(PgSubmissionTest, AnIdStoresItsRecordOnceAndAnswersWithItAfterwards) {
  int saves = 0;
  auto save = [&] {
    ++saves;
    return Insert(u"once");
  };
  const int32_t first = site::SaveOnce(kId, u"member", save);
  EXPECT_EQ(site::SaveOnce(kId, u"member", save), first);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(site::SpentSubmission(kId, u"member"), first);
  EXPECT_EQ(site::SpentSubmission(kId, u"organisation"), 0);  // spent for its own kind only
  EXPECT_EQ(pg_.Rows("SELECT submission_id, kind, record_ref = (SELECT web_config_ref FROM web_config WHERE "
                     "global_config = 'once') FROM site_submission"),
            (PgRows{{kId, "member", "t"}}));
  EXPECT_EQ(pg_.Rows("SELECT count(*) FROM web_config WHERE global_config = 'once'"), (PgRows{{"1"}}));
}

TEST_F(PgSubmissionTest, ASaveThatFailsPartWayStoresNothingAndLeavesTheIdUnspent) {
  EXPECT_THROW(site::SaveOnce(kId, u"member",
                              [] {
                                Insert(u"half");
                                throw std::runtime_error("the second row was refused");
                                return 0;
                              }),
               site::NothingStored);
  EXPECT_EQ(pg_.Rows("SELECT count(*) FROM web_config WHERE global_config = 'half'"), (PgRows{{"0"}}));
  EXPECT_EQ(pg_.Rows("SELECT count(*) FROM site_submission"), (PgRows{{"0"}}));
  const int32_t stored = site::SaveOnce(kId, u"member", [] { return Insert(u"whole"); });
  EXPECT_EQ(pg_.Rows("SELECT web_config_ref FROM web_config WHERE global_config = 'whole'"),
            (PgRows{{std::to_string(stored)}}));
}

// Two posts of one id at once, each on a thread (and a connection) of its own: one record, which
// both answer with.
TEST_F(PgSubmissionTest, TwoPostsOfOneIdAtOnceStoreOneRecord) {
  std::atomic<int> ready{0};
  int32_t answers[2] = {0, 0};
  std::string errors[2];
  auto post = [&](int k) {
    try {
      ResetModuleState();
      frame::CurrentModuleState().ConnectionString = cs_;
      answers[k] = site::SaveOnce(kId, u"member", [&] {
        const int32_t ref = Insert(u"raced");
        ++ready;
        // The other post reaches its read of the id before this one commits, where it can.
        for (int i = 0; i < 200 && ready.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ref;
      });
    } catch (const std::exception& e) {
      errors[k] = e.what();
    }
    data::ClearSessionPool();
  };
  std::thread a(post, 0), b(post, 1);
  a.join();
  b.join();
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  EXPECT_NE(answers[0], 0);
  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_EQ(pg_.Rows("SELECT count(*) FROM web_config WHERE global_config = 'raced'"), (PgRows{{"1"}}));
  EXPECT_EQ(pg_.Rows("SELECT record_ref FROM site_submission"), (PgRows{{std::to_string(answers[0])}}));
}

}  // namespace
}  // namespace tarnbeck::testing
