// Trapping address members (SysDebug on) whose write lock's transaction the engine rolls back, a
// statement's file calls refused or the commit's sync failing: nothing of the member is stored, so
// the member gives its failure result with the real report in LastError, never a location, a link
// or a change that is not there.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contacts_fixture.h"
#include "data/pool.h"
#include "frame/module_state.h"
#include "support/failing_vfs.h"
#include "support/test_database.h"

namespace tarnbeck::testing {
namespace {

// Individuals 1 (a member without an invoice address, link 7 to location 5) and 2, organisation 1,
// contact 1 (link 9 to location 5, without the edit right).
constexpr char kSeed[] = R"sql(
INSERT INTO individual (individual_ref, surname, label_name) VALUES (1, 'Smith', 'Mr Smith'), (2, 'Jones', 'Ms Jones');
INSERT INTO organisation (organisation_ref, company_name) VALUES (1, 'Acme Ltd');
INSERT INTO member (member_ref, individual_ref, account_name) VALUES (1, 1, 'acct');
INSERT INTO contact (contact_ref, organisation_ref, individual_ref, main_contact) VALUES (1, 1, 2, 'Y');
INSERT INTO location (location_ref, display_name, address1, town) VALUES (5, '1 High St, Leeds', '1 High St', 'Leeds');
INSERT INTO individual_loc (ind_loc_ref, individual_ref, type, location_ref, main_location, edit_link)
  VALUES (7, 1, 3, 5, 'Y', 1);
INSERT INTO contact_loc (cont_loc_ref, contact_ref, type, location_ref, main_location, edit_link)
  VALUES (9, 1, 3, 5, 'Y', 0);
)sql";

// What a call gave: its result as text, and LastError.
struct Outcome {
  std::string result;
  std::string last_error;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "result " << o.result << ", LastError \"" << o.last_error << "\"";
}

using Member = std::function<std::string(address&)>;

std::string InsertHomeAddress(address& a, int32_t individual) {
  std::u16string display, country, main = u"N";
  uint8_t edit_link = 1;
  bool invoice = false;
  return std::to_string(a.InsertIndividualAddress(individual, display, u"Home", u"2 Low Rd", u"", u"", u"York", u"",
                                                  u"yo1 1aa", country, 0, 3, 0, 0, main, edit_link, invoice, u"", u""));
}

// AmmendLocation of individual 1's address: `link` 0 adds one (also for organisation 1), 7 replaces
// link 7 (no settings: any change replaces).
std::string AmendAddress(address& a, int32_t link) {
  int32_t ent_loc_ref = link;
  std::u16string display, main = u"N", country;
  bool invoice = false;
  return std::to_string(a.AmmendLocation(u"individual", 1, ent_loc_ref, display, u"", u"9 Far Rd", u"", u"", u"Hull",
                                         u"", u"", country, 0, main, 3, u"", false, invoice, 0, link == 0 ? 1 : 0, 0, 0,
                                         u"", u""));
}

class LostWritesTest : public ContactsTest {
 protected:
  void SetUp() override {
    ContactsTest::SetUp();
    db().Exec(kSeed);
    data::ClearSessionPool();
    vfs_.emplace();
    vfs_->FreezeClock();
  }
  void TearDown() override {
    vfs_->Heal();
    data::ClearSessionPool();
    vfs_.reset();
    ContactsTest::TearDown();
  }

  // Runs `member` on a new object, the pool empty (so that its reads reach the file), with SysDebug on.
  Outcome Run(const Member& member) {
    data::ClearSessionPool();
    SysDebugOn();
    address object;
    Outcome out;
    out.result = member(object);
    out.last_error = U8(object.GetLastError());
    return out;
  }

  // Runs `member` cleanly on a twin of the test's database (the outcome goes to `clean`), then on the
  // test's database with every call of `ops` failing with `rc` in the first of its statements that
  // starts with `head`.
  Outcome RunFailing(const Member& member, const std::string& head, int rc, unsigned ops, Outcome& clean) {
    TestDatabase twin;
    twin.Exec(kSeed);
    frame::CurrentModuleState().ConnectionString = twin.ConnectionString();
    vfs_->ResetCounts();
    clean = Run(member);
    const std::vector<std::string> texts = vfs_->StatementTexts();
    frame::CurrentModuleState().ConnectionString = db().ConnectionString();
    size_t n = 0;
    while (n < texts.size() && texts[n].rfind(head, 0) != 0) ++n;
    if (n == texts.size()) {
      ADD_FAILURE() << "the member ran no statement starting " << head;
      return {};
    }
    vfs_->ResetCounts();
    vfs_->FailStatement(static_cast<int>(n) + 1, rc, ops);
    Outcome out = Run(member);
    EXPECT_GT(vfs_->Injected(), 0) << "the statement touched no file: " << head;
    vfs_->Heal();
    data::ClearSessionPool();  // the twin goes now
    return out;
  }

  // Every row of the tables the members write, read back through a plain connection.
  Rows Stored() {
    Rows out;
    for (const char* table : {"location", "individual_loc", "organisation_loc", "contact_loc", "member"}) {
      Rows rows = db().Rows(std::string("SELECT '") + table + "', * FROM " + table + " ORDER BY 2");
      out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
  }

  std::optional<FailingVfs> vfs_;
};

constexpr char kReadFailed[] = "Description: disk I/O error<br>Source: tarnbeck.data.SQLite<br>Step: 5 of 6";

TEST_F(LostWritesTest, ATrappingMemberGivesItsFailureResultWhenItsWritesWereRolledBack) {
  struct Case {
    const char* name;
    Member member;
    std::string head;  // the failing statement
    int rc;
    unsigned ops;
    Outcome want;
  };
  const unsigned all = kAllOps;
  const unsigned sync = OpBit(VfsOp::kSync);
  const Case cases[] = {
      {"an address insert, at counter 5 (the location and link were written)",
       [](address& a) { return InsertHomeAddress(a, 1); },
       "SELECT count(*) FROM member",
       SQLITE_IOERR,
       all,
       {"0", kReadFailed}},
      {"an address insert, at its commit",
       [](address& a) { return InsertHomeAddress(a, 1); },
       "COMMIT",
       SQLITE_IOERR_FSYNC,
       sync,
       {"0", "Description: disk I/O error<br>Source: tarnbeck.data.SQLite<br>Step: 6 of 6"}},
      {"a contact address update, at its commit",
       [](address& a) {
         std::u16string display, country, main = u"Y";
         return std::to_string(a.UpdateContactAddress(9, display, u"Desk", u"3 New St", u"", u"", u"Leeds", u"", u"",
                                                      country, 0, 3, 0, 0, main, u"", u"", u"", u""));
       },
       "COMMIT",
       SQLITE_IOERR_FSYNC,
       sync,
       {"0", "-2147217900: disk I/O error"}},
      {"an edit right moved, at its commit",
       [](address& a) { return std::string(a.ChangeLocationOwner(5, 9, u"contact") ? "True" : "False"); },
       "COMMIT",
       SQLITE_IOERR_FSYNC,
       sync,
       {"False", "-2147217900: disk I/O error"}},
      // The nested insert's report stands: the amendment stops there rather than linking the further
      // owner to the location that is gone.
      {"a new address amended in, its insert failing at counter 5",
       [](address& a) { return AmendAddress(a, 0); },
       "SELECT count(*) FROM member",
       SQLITE_IOERR,
       all,
       {"0", kReadFailed}},
      {"an address replaced, the new one's insert failing at counter 5",
       [](address& a) { return AmendAddress(a, 7); },
       "SELECT count(*) FROM member",
       SQLITE_IOERR,
       all,
       {"0", kReadFailed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rows before = Stored();
    Outcome clean;
    EXPECT_EQ(RunFailing(c.member, c.head, c.rc, c.ops, clean), c.want);
    EXPECT_EQ(Stored(), before);
    // The clean run stored something and said so: the failure result is not what it gives anyway.
    EXPECT_NE(clean.result, c.want.result);
  }
}

}  // namespace
}  // namespace tarnbeck::testing
