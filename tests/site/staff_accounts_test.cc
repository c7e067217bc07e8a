// Staff accounts: `tarnbeck staff` run as a real process over a database file, sign-in by name on the
// site, the shared password taken over as the first account, a removed account's sessions ended.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "site/site_fixture.h"
#include "site/staff_password.h"

namespace tarnbeck::site {
namespace {

// Runs the staff command as a child process and drives the site over HTTP, both against the
// fixture's one database file, and judges each by its output, the HTTP answers and the rows left
// in the tables. Staff() covers the command line, while the other tests put accounts in place
// through WithAccount, by SQL or from a shared password. The site makes its own tables when it
// starts, so a start has to come before SQL that touches site_staff or site_change. The fixture
// carries the session cookie and token from one request to the next, so the order of requests
// within a test matters.
const std::string kTarnbeck = TARNBECK_BINARY_DIR "/tarnbeck";

// `tarnbeck staff ARGS` with `input` on its standard input: the exit status and its output and error.
std::pair<int, std::string> Staff(const std::string& args, const std::string& input) {
  // Both strings go into shell text: `input` sits inside single quotes and so must hold none
  // itself, while `args` is left open to the shell, which lets a caller quote a name such as 'a
  // b'. printf '%s' adds no newline, so the callers spell out the line ending they mean, and "" is
  // an immediate end of input. The settings variable applies to the staff command alone.
  const std::string command =
      "printf '%s' '" + input + "' | TARNBECK_SETTINGS_FILE=/dev/null " + kTarnbeck + " staff " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  // Read to the end before pclose, since closing the pipe early could end the command with SIGPIPE
  // and change its status.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  const int status = ::pclose(pipe);
  // A pipeline's status is that of its last command, here tarnbeck and not printf.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class StaffAccountsTest : public SiteTest {
 protected:
  // Gives "" when no such account exists, so callers check the parsed result before using it. The
  // name goes into the SQL as it is and must hold no quote.
  std::string HashOf(const std::string& name) {
    auto rows = db_.Rows("SELECT password_hash FROM site_staff WHERE user_name = '" + name + "'");
    return rows.empty() ? std::string() : rows[0][0];
  }
  // The site's tables made (by a first start), then `name` added with `password` (cheap hash).
  void WithAccount(const std::string& name, const std::string& password) {
    // The INSERT below needs site_staff, which this start creates. The site is left stopped
    // afterwards, and the tests go straight on to Get or Post.
    StartSite();
    Get("/healthz");  // serving: a Stop before Run would not end it
    StopSite();
    // Only the hash of the password enters the SQL, so the apostrophe in "alice's secret" does not
    // end the literal.
    db_.Exec("INSERT INTO site_staff (user_name, password_hash, added) VALUES ('" + name + "', '" +
             HashStaffPassword(password, 1000) + "', '2026-12-31 12:00:00')");
  }
};

TEST_F(StaffAccountsTest, TheStaffCommandAddsChangesAndRemovesAccounts) {
  const std::string db = " --db " + db_.path();
  auto [status, out] = Staff("add alice" + db, "first secret\n");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "added the staff account alice\n");
  std::optional<StaffPassword> hash = StaffPassword::Parse(HashOf("alice"));
  ASSERT_TRUE(hash);
  EXPECT_TRUE(hash->Verify("first secret"));

  struct Refusal {
    std::string args;
    std::string input;
    int status;
    std::string out;
  };
  // Status 1 means the request does not fit the accounts on record, 2 that the name, password or
  // database file cannot be used. ALICE clashes with alice because names match without regard to
  // case, yet the message repeats the name as typed. "short" has 5 characters of the 8 needed; an
  // empty line and no input at all share a message of their own.
  const std::vector<Refusal> refusals = {
      {"add alice" + db, "other secret\n", 1, "tarnbeck staff: there is already a staff account alice\n"},
      {"add ALICE" + db, "other secret\n", 1, "tarnbeck staff: there is already a staff account ALICE\n"},
      {"add 'a b'" + db, "other secret\n", 2,
       "tarnbeck staff: a staff name is 1 to 50 letters, digits, '.', '_' or '-'\n"},
      {"add bob" + db, "\n", 2, "tarnbeck staff: an empty password cannot be used\n"},
      {"add bob" + db, "", 2, "tarnbeck staff: an empty password cannot be used\n"},
      {"add bob" + db, "short\n", 2, "tarnbeck staff: a password has at least 8 characters\n"},
      {"passwd carol" + db, "other secret\n", 1, "tarnbeck staff: there is no staff account carol\n"},
      {"remove carol" + db, "", 1, "tarnbeck staff: there is no staff account carol\n"},
      {"add bob --db /nonexistent/members.db", "other secret\n", 2,
       "tarnbeck staff: no database file at /nonexistent/members.db\n"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.args + " <<< " + r.input);
    auto [got_status, got_out] = Staff(r.args, r.input);
    EXPECT_EQ(got_status, r.status);
    EXPECT_EQ(got_out, r.out);
  }
  // Catches a refused "add bob" that printed its error but still stored a row.
  EXPECT_EQ(db_.Rows("SELECT user_name FROM site_staff ORDER BY user_name"),
            (std::vector<std::vector<std::string>>{{"alice"}}));
  EXPECT_TRUE(StaffPassword::Parse(HashOf("alice"))->Verify("first secret"));  // the refusals changed nothing

  // The line ends in CR LF here, and Verify("second secret") below holds only if both characters
  // were dropped before hashing.
  std::tie(status, out) = Staff("passwd alice" + db, "second secret\r\n");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "changed the password of alice\n");
  hash = StaffPassword::Parse(HashOf("alice"));
  ASSERT_TRUE(hash);
  EXPECT_TRUE(hash->Verify("second secret"));
  EXPECT_FALSE(hash->Verify("first secret"));

  std::tie(status, out) = Staff("list" + db, "");
  EXPECT_EQ(status, 0);
  // Six characters are "alice" and the tab; what follows on the line is left open.
  EXPECT_EQ(out.substr(0, 6), "alice\t");
  std::tie(status, out) = Staff("remove alice" + db, "");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "removed the staff account alice\n");
  EXPECT_TRUE(db_.Rows("SELECT user_name FROM site_staff").empty());
}

TEST_F(StaffAccountsTest, StaffSignInByNameAndTheAccessLogNamesThem) {
  WithAccount("alice", "alice's secret");
  auto page = Get("/members/search");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 303);  // accounts on record: the site asks for a sign-in, on loopback too
  EXPECT_EQ(page->get_header_value("Location"), "/login");
  struct Attempt {
    std::string user;
    std::string password;
  };
  // A wrong password, an unknown name and an empty name get the same answer, so it does not tell
  // which part was wrong.
  for (const Attempt& a : std::vector<Attempt>{{"alice", "wrong"}, {"bob", "alice's secret"}, {"", "alice's secret"}}) {
    SCOPED_TRACE(a.user + " / " + a.password);
    auto refused = Post("/login", {{"user", a.user}, {"password", a.password}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(Between(refused->body, "<p class=\"error\">", "</p>"),
              "That user name and password do not match a staff account.");
  }
  auto right = Post("/login", {{"user", "ALICE"}, {"password", "alice's secret"}});
  ASSERT_TRUE(right);
  EXPECT_EQ(right->status, 303);
  page = Get("/members/view?id=1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // Stopped first, so the site is no longer writing when log_ is read.
  StopSite();
  // The account's own name, however it was typed.
  EXPECT_TRUE(std::regex_search(log_.str(), std::regex("GET /members/view 200 [0-9.]+ms alice\n"))) << log_.str();
  // The right password contains "secret", so this one search shows that it was not logged.
  EXPECT_EQ(log_.str().find("secret"), std::string::npos);
}

TEST_F(StaffAccountsTest, EveryAddressChangeIsLoggedWithWhoWhenBeforeAndAfter) {
  WithAccount("alice", "alice's secret");
  auto right = Post("/login", {{"user", "alice"}, {"password", "alice's secret"}});
  ASSERT_TRUE(right);
  ASSERT_EQ(right->status, 303);
  // Only the postcode differs from the address on record, ZZ5 8JB becoming ZZ5 8JC, which the
  // before and after values below depend on.
  const httplib::Params moved{{"EntityType", "INDIVIDUAL"}, {"SysRef", "6"},      {"LocRef", "8"},
                              {"Add1", "Weir Lane"},        {"Town", "Fellgate"}, {"County", "Fellshire"},
                              {"Postcode", "ZZ5 8JC"},      {"LocType", "3"},     {"main_loc", "Y"}};
  auto saved = Post("/address/save", moved);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  httplib::Params empty = moved;
  empty.erase("Add1");
  // Params is a multimap: without this erase, emplace would add a second LocRef beside the 8.
  empty.erase("LocRef");
  empty.emplace("LocRef", "0");                 // a new address: link 8 was replaced and is closed now
  auto refused = Post("/address/save", empty);  // the messages, and nothing stored or logged
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  EXPECT_EQ(db_.Rows("SELECT user_name, entity, entity_ref, what, before_value, after_value FROM site_change"),
            (std::vector<std::vector<std::string>>{{"alice", "INDIVIDUAL", "6", "address changed",
                                                    "Weir Lane, Fellgate, Fellshire, ZZ5 8JB",
                                                    "Weir Lane, Fellgate, Fellshire, ZZ5 8JC"}}));
  // The time is not known beforehand, so it is read from the row and then expected unchanged on
  // the page.
  const std::string when = db_.Rows("SELECT changed_at FROM site_change")[0][0];
  EXPECT_TRUE(std::regex_match(when, std::regex("20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"))) << when;
  auto page = Get("/members/view?id=6");
  ASSERT_TRUE(page);
  EXPECT_EQ(Between(page->body, "<table class=\"list\" id=\"changes\">\r\n", "</table>"),
            "<tr><th>When</th><th>Who</th><th>What</th><th>Before</th><th>After</th></tr>\r\n<tr><td>" + when +
                "</td><td>alice</td><td>address changed</td><td>Weir Lane, Fellgate, Fellshire, ZZ5 8JB</td><td>Weir "
                "Lane, Fellgate, Fellshire, ZZ5 8JC</td></tr>\r\n");
  // Person 5 shows no change although person 6 has one: the list is kept to the person viewed.
  page = Get("/members/view?id=5");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<h2>Changes</h2>\r\n<p>No change is on record.</p>"), std::string::npos);
}

TEST_F(StaffAccountsTest, TheSiteKeepsWorkingWhenItsTablesAreGoneUnderIt) {
  // As after restoring a backup made before the site first ran: its own tables are not there.
  StartSite();
  Get("/healthz");
  // Dropped while the site is running, so what it set up at its start no longer holds.
  db_.Exec("DROP TABLE site_change");
  db_.Exec("DROP TABLE site_staff");
  auto page = Get("/members/view?id=6");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<p>No change is on record.</p>"), std::string::npos);
  auto saved = Post("/address/save", {{"EntityType", "INDIVIDUAL"},
                                      {"SysRef", "6"},
                                      {"LocRef", "0"},
                                      {"Add1", "7 Weir Lane"},
                                      {"Town", "Fellgate"},
                                      {"Postcode", "ZZ5 8JD"},
                                      {"LocType", "1"}});
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 303) << saved->body;
  // The row shows that the save made site_change again. With no account and no sign-in the user is
  // "-", a new address has an empty before value, and the missing County leaves no gap between the
  // commas.
  EXPECT_EQ(db_.Rows("SELECT user_name, what, before_value, after_value FROM site_change"),
            (std::vector<std::vector<std::string>>{{"-", "address added", "", "7 Weir Lane, Fellgate, ZZ5 8JD"}}));
}

TEST_F(StaffAccountsTest, ARemovedAccountsSessionEnds) {
  WithAccount("alice", "alice's secret");
  auto right = Post("/login", {{"user", "alice"}, {"password", "alice's secret"}});
  ASSERT_TRUE(right);
  ASSERT_EQ(right->status, 303);
  const std::string token = Token();
  // Deleted behind the running site's back: the session was good a moment ago, so the site has to
  // look at the account again on later requests.
  db_.Exec("DELETE FROM site_staff WHERE user_name = 'alice'");
  auto post = Post("/organisations/contact", {{"org", "2"}, {"ind", "6"}, {"job", "Surveyor"}});
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 403);
  EXPECT_TRUE(db_.Rows("SELECT contact_ref FROM contact WHERE organisation_ref = 2 AND individual_ref = 6").empty());
  // A page request is sent to the sign-in, where the post above was refused with 403.
  auto page = Get("/members/view?id=1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 303);
  EXPECT_EQ(page->get_header_value("Location"), "/login");
}

TEST_F(StaffAccountsTest, TheSharedPasswordBecomesTheFirstAccount) {
  // Kept as text because the table must hold this very line: the hash is taken over, not made
  // anew. "letmein" has 7 characters, so the staff command's minimum of 8 does not apply here.
  const std::string line = HashStaffPassword("letmein", 1000);
  SiteOptions options;
  options.password = StaffPassword::Parse(line);
  StartSite(options);
  Get("/healthz");
  EXPECT_EQ(db_.Rows("SELECT user_name, password_hash FROM site_staff"),
            (std::vector<std::vector<std::string>>{{"staff", line}}));
  for (const char* user : {"", "staff"}) {  // the password alone signs in as before
    SCOPED_TRACE(user);
    // Each round starts without a session, otherwise the second could lean on the first one's
    // sign-in.
    cookie_.clear();
    token_.clear();
    auto right = Post("/login", {{"user", user}, {"password", "letmein"}});
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 303);
  }
  StopSite();
  // Only the first start takes it over: a later shared password does not replace the account's.
  options.password = StaffPassword::Parse(HashStaffPassword("another", 1000));
  StartSite(options);
  Get("/healthz");
  // Still one row with the old hash, so "another" neither replaced it nor added an account.
  EXPECT_EQ(db_.Rows("SELECT user_name, password_hash FROM site_staff"),
            (std::vector<std::vector<std::string>>{{"staff", line}}));
}

}  // namespace
}  // namespace tarnbeck::site
