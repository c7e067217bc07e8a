// The edit pages' saves survive a crash: a real `tarnbeck serve` on a fresh demo database, a staff
// member signed in, edits posted over HTTP (personal details, a new telephone number, a contact's
// e-mail address, a contact link ended) and the server killed with SIGKILL right after the last
// acknowledged (303) answer. Every acknowledged change, with its change-log line, is then read back by
// the stock `sqlite3` shell, a process of its own, and the file passes the engine's integrity check,
// run by the shell with the library's extension loaded (the text indexes are in TB_NOCASE order).
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/serve_process.h"
#include "support/shell_output.h"
#include "support/test_database.h"

namespace tarnbeck::site {
namespace {

using testing::RunCommand;

// One browser: the session cookie, each form's hidden fields sent back with what is typed.
class Staff {
 public:
  explicit Staff(int port) : client_("127.0.0.1", port) { client_.set_read_timeout(30); }

  // GETs `path` (answered 200) and posts `fields` with the form's token, submission id and version
  // to `action`: the answer's status and Location.
  std::pair<int, std::string> Submit(const std::string& path, const std::string& action, httplib::Params fields) {
    auto form = client_.Get(path, Headers());
    if (!form) return {0, "no answer to GET " + path};
    Remember(*form);
    if (form->status != 200) return {form->status, form->body};
    for (const char* hidden : {"_token", "_submission", "_version"}) {
      std::smatch match;
      if (std::regex_search(form->body, match, std::regex(std::string("name=\"") + hidden + "\" value=\"([^\"]*)\""))) {
        fields.emplace(hidden, match[1].str());
      }
    }
    auto sent = client_.Post(action, Headers(), fields);
    if (!sent) return {0, "no answer to POST " + action};
    Remember(*sent);
    return {sent->status, sent->status == 303 ? sent->get_header_value("Location") : sent->body};
  }

 private:
  httplib::Headers Headers() const {
    if (cookie_.empty()) return {};
    return {{"Cookie", cookie_}};
  }
  void Remember(const httplib::Response& response) {
    if (!response.has_header("Set-Cookie")) return;
    const std::string header = response.get_header_value("Set-Cookie");
    cookie_ = header.substr(0, header.find(';'));
  }

  httplib::Client client_;
  std::string cookie_;
};

TEST(EditCrashTest, EveryAcknowledgedEditIsInTheFileAfterAKill) {
  testing::TestDatabase db(testing::WithDemo::kYes);
  const std::string path = db.path();
  const std::string cli = std::string(TARNBECK_BINARY_DIR) + "/tarnbeck";
  auto [added, said] = RunCommand("echo 'kim-password-1' | '" + cli + "' staff add kim --db '" + path + "'");
  ASSERT_TRUE(added) << said;

  testing::ServeProcess server(path);
  ASSERT_GT(server.port(), 0) << "see " << path << ".serve.log";
  Staff staff(server.port());
  using Answer = std::pair<int, std::string>;
  ASSERT_EQ(staff.Submit("/login", "/login", {{"user", "kim"}, {"password", "kim-password-1"}}).first, 303);
  EXPECT_EQ(staff.Submit("/members/edit?id=1", "/members/edit",
                         {{"id", "1"},
                          {"Title", "Mr"},
                          {"Forename", "Edwin James"},
                          {"Surname", "Marrable"},
                          {"Salutation", "Mr Marrable"},
                          {"Honours", ""},
                          {"KnownAs", "Ned"},
                          {"LabelName", "Mr E Marrable"},
                          {"DOB", "12-Apr-1968"},
                          {"Gender", "M"},
                          {"Status", "51"}}),
            (Answer{303, "/members/view?id=1&saved=details"}));
  EXPECT_EQ(staff.Submit("/telephones/edit?entity=INDIVIDUAL&sys=2&tel=0", "/telephones/save",
                         {{"entity", "INDIVIDUAL"},
                          {"sys", "2"},
                          {"tel", "0"},
                          {"TelephoneStd", "07700"},
                          {"Telephone", "900222"},
                          {"TelType", "12"}}),
            (Answer{303, "/members/view?id=2&saved=telephone"}));
  EXPECT_EQ(staff.Submit("/emails/edit?entity=CONTACT&sys=1&email=2", "/emails/save",
                         {{"entity", "CONTACT"},
                          {"sys", "1"},
                          {"email", "2"},
                          {"Email", "ejm@brackenridge.example.com"},
                          {"EmailType", "22"}}),
            (Answer{303, "/contacts/view?contact=1&saved=email"}));
  const Answer ended = staff.Submit("/contacts/end?contact=5", "/contacts/end",
                                    {{"contact", "5"}, {"from", "org"}, {"end", "15-Dec-2026"}});
  // Killed at once: nothing is given the chance of a clean stop.
  EXPECT_EQ(server.Stop(SIGKILL), -SIGKILL);
  EXPECT_EQ(ended, (Answer{303, "/organisations/view?id=3&saved=contact-ended"}));

  // Each read picks its rows by integer keys only: the stock shell has no TB_NOCASE collation.
  const std::string reads =
      "SELECT known_as, surname FROM individual WHERE individual_ref = 1;"
      "SELECT std_code, number, type, main_number, Contact_Ref IS NULL FROM telephone WHERE individual_ref = 2 AND "
      "telephone_ref > 13;"
      "SELECT email_address, contact_ref FROM email WHERE email_ref = 2;"
      "SELECT valid_to FROM contact WHERE contact_ref = 5;"
      "SELECT user_name, entity, entity_ref, what FROM site_change ORDER BY change_ref;";
  auto [read, rows] = RunCommand("sqlite3 '" + path + "' '" + reads + "'");
  EXPECT_TRUE(read) << rows;
  EXPECT_EQ(rows,
            "Ned|Marrable\n"
            "07700|900222|12|N|1\n"
            "ejm@brackenridge.example.com|1\n"
            "2026-12-15 00:00:00\n"
            "kim|INDIVIDUAL|1|details changed\n"
            "kim|INDIVIDUAL|2|telephone added\n"
            "kim|CONTACT|1|e-mail changed\n"
            "kim|ORGANISATION|3|contact ended\n"
            "kim|INDIVIDUAL|5|contact ended\n");
  // The shell is not instrumented: a sanitizer build's extension needs its runtimes loaded first.
  const std::string extension = std::string(TARNBECK_BINARY_DIR) + "/libtarnbeck_sqlite.so";
  const std::string runtimes =
      RunCommand("ldd '" + extension + "' | awk '/libasan|libubsan|libstdc/ {printf \"%s \", $3}'").second;
  auto [checked, check] = RunCommand("LD_PRELOAD='" + runtimes + "' ASAN_OPTIONS=detect_leaks=0 sqlite3 '" + path +
                                     "' -cmd '.load " + extension + "' 'PRAGMA integrity_check'");
  EXPECT_TRUE(checked) << check;
  EXPECT_EQ(check, "ok\n");
}

}  // namespace
}  // namespace tarnbeck::site
