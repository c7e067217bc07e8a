// Posts the site refuses or stores exactly once: address posts naming foreign or closed links, a
// new-member form sent eight times at once, a save that fails part-way, over-long page names, and
// render links without the site's signature or with values outside code page 1252.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "site/site_fixture.h"

namespace tarnbeck::site {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Adds to the site fixture what these tests send and count: a raw GET for signed links, an address
// form, a member form with a submission id of the caller's choice, and a row total over the tables
// a new member fills.
class FormsSafetyTest : public SiteTest {
 protected:
  // A GET of `target` exactly as a browser sends a link it was given ("+" stays "+").
  httplib::Result GetAsIs(const std::string& target) {
    auto client = Client();
    // With encoding left on, httplib may turn the plus of a link into %2B, and the site would then
    // read a plus sign where the link means a space.
    client.set_url_encode(false);
    // This client is built here and knows nothing of the fixture's session, so the cookie is
    // passed by hand.
    return client.Get(target.c_str(), {{"Cookie", cookie_}});
  }
  // SysRef names the owner and LocRef the owner's link to an address. The other fields are the
  // same in each post, so the outcome turns on these two.
  httplib::Params Address(const std::string& sys, const std::string& link) {
    return {{"EntityType", "INDIVIDUAL"}, {"SysRef", sys},         {"LocRef", link}, {"Add1", "9 Refusal Row"},
            {"Town", "Fellgate"},         {"Postcode", "ZZ5 1AA"}, {"LocType", "1"}};
  }
  // The submission id comes from the caller, so one id can be sent several times. The confirm
  // field takes the post past the duplicate check, which would otherwise stop a second Ivo Pellow.
  httplib::Params Member(const std::string& submission) {
    return {{"_submission", submission},
            {"Title", "Mr"},
            {"Forename", "Ivo"},
            {"Surname", "Pellow"},
            {"Status", "51"},
            {"Email", "ivo@example.org"},
            {"EmailType", "21"},
            {"TelephoneStd", "01632"},
            {"Telephone", "960999"},
            {"TelephoneType", "11"},
            {"Add1", "2 Once Lane"},
            {"Town", "Fellgate"},
            {"Postcode", "ZZ7 1ON"},
            {"Cref", "44"},
            {"LocType", "1"},
            {"confirm", "1"}};
  }
  // A complete new member raises this by six, one row in each of the six tables, so a save that
  // stops part-way shows as a smaller rise.
  long long Stored() {
    return db_.Count("SELECT count(*) FROM individual") + db_.Count("SELECT count(*) FROM location") +
           db_.Count("SELECT count(*) FROM individual_loc") + db_.Count("SELECT count(*) FROM telephone") +
           db_.Count("SELECT count(*) FROM email") + db_.Count("SELECT count(*) FROM member");
  }
};

TEST_F(FormsSafetyTest, AddressPostsForForeignMissingOrOutOfRangeOwnersAreRefused) {
  struct Case {
    std::string sys, link;
    int status;
    std::string message;
  };
  // Another owner's link and a link that does not exist get the same 403 and the same words. A
  // missing, unknown or malformed reference is a 400. The last value is all digits but too large
  // for 32 bits, and is answered as not being a whole number instead of as an unknown owner.
  const std::vector<Case> cases = {
      {"2", "1", 403, "That address is not on record for this owner."},  // member 1's link, posted for member 2
      {"1", "999", 403, "That address is not on record for this owner."},
      {"999", "0", 400, "The address&#39;s owner is not on record."},
      {"0", "0", 400, "The address&#39;s owner is missing."},
      {"", "0", 400, "The address&#39;s owner is missing."},
      {"1", "-4", 400, "The address to change is not one of the owner&#39;s."},
      {"99999999999", "0", 400, "The field &quot;SysRef&quot; must be a whole number."},
  };
  const long long before = db_.Count("SELECT count(*) FROM location");
  // Whole rows are kept, not a count, because a link moved to another owner or address would leave
  // the count the same. The ORDER BY makes the two readings comparable.
  const Rows links = db_.Rows("SELECT * FROM individual_loc ORDER BY ind_loc_ref");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sys + "/" + c.link);
    auto result = Post("/address/save", Address(c.sys, c.link));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(Between(result->body, "<p class=\"error\">", "</p>"), c.message);
  }
  EXPECT_EQ(db_.Count("SELECT count(*) FROM location"), before);
  EXPECT_EQ(db_.Rows("SELECT * FROM individual_loc ORDER BY ind_loc_ref"), links);
  const std::string log = log_.str();
  // A refusal is an expected answer and must not be logged as an incident, the word used for saves
  // that break down.
  EXPECT_EQ(log.find("incident"), std::string::npos) << log;
  size_t refused = 0;
  // The search resumes one character past each hit; without the step it would find the same entry
  // for ever. The total must equal the number of cases, so each refusal is logged once.
  for (size_t at = 0; (at = log.find("refused POST /address/save from 127.0.0.1: ", at)) != std::string::npos; ++at) {
    ++refused;
  }
  EXPECT_EQ(refused, cases.size()) << log;
}

TEST_F(FormsSafetyTest, AClosedAddressCannotBeEdited) {
  // Link 2 of member 1 closed in 2019: history.
  const Rows before = db_.Rows(
      "SELECT l.* FROM individual_loc k JOIN location l ON l.location_ref = k.location_ref "
      "WHERE k.ind_loc_ref = 2");
  auto form = Get("/address/edit?entity=INDIVIDUAL&sys=1&link=2");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 403);
  EXPECT_EQ(Between(form->body, "<p class=\"error\">", "</p>"),
            "That address is closed: it is kept as the owner&#39;s history and cannot be edited.");
  // Posted without the form, which was just refused: the save has to check for a closed link
  // itself and cannot count on the edit page having done so.
  auto post = Post("/address/save", Address("1", "2"));
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 403);
  // An edit could change the location row in place, so the row's contents are compared with those
  // read at the start.
  EXPECT_EQ(db_.Rows("SELECT l.* FROM individual_loc k JOIN location l ON l.location_ref = k.location_ref "
                     "WHERE k.ind_loc_ref = 2"),
            before);
  // An open link still is.
  form = Get("/address/edit?entity=INDIVIDUAL&sys=1&link=1");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
}

TEST_F(FormsSafetyTest, EightPostsOfOneFormAtOnceMakeOneMember) {
  const std::string submission = Submission("/members/new");
  // Checked first because a post with an empty id is refused, and eight refusals would look like a
  // fault in the handling of repeats.
  ASSERT_EQ(submission.size(), 32u);
  // Fetched once before the threads start. They post through clients of their own and so have to
  // add the token themselves.
  const std::string token = Token();
  const long long before = db_.Count("SELECT count(*) FROM individual");
  // Sized before the threads start, and each thread writes its own element, so no lock is needed
  // and no reallocation can move the strings.
  std::vector<std::string> locations(8);
  std::vector<std::thread> posts;
  for (size_t i = 0; i < locations.size(); ++i) {
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference and stays alive until the joins below.
    posts.emplace_back([&, i] {
      auto client = Client();
      httplib::Params form = Member(submission);
      form.emplace("_token", token);
      auto result = client.Post("/members/new", {{"Cookie", cookie_}}, form);
      // A post that fails or is refused leaves its string empty, and the comparison after the
      // joins reports it on the main thread.
      if (result && result->status == 303) locations[i] = result->get_header_value("Location");
    });
  }
  // The locations and the row counts are final only once all eight threads have ended.
  for (std::thread& post : posts) post.join();
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual"), before + 1);
  const std::string id = std::to_string(db_.Count("SELECT max(individual_ref) FROM individual"));
  // The seven posts that did not make the member must still be sent to it, exactly like the one
  // that did, not to an error page.
  for (const std::string& location : locations) {
    EXPECT_EQ(location, "/members/view?id=" + id + "&saved=member");
  }
  // Counting the person alone would miss a repeat that added a second telephone, e-mail or address
  // link to the same member.
  EXPECT_EQ(db_.Count("SELECT count(*) FROM telephone WHERE individual_ref = " + id), 1);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM email WHERE individual_ref = " + id), 1);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual_loc WHERE individual_ref = " + id), 1);
  // Sent once more without "save anyway": the member it made, not a list naming it as its own duplicate.
  httplib::Params unconfirmed = Member(submission);
  // With confirm gone the duplicate check applies, so the 303 shows that a known submission id is
  // answered before that check can object.
  unconfirmed.erase("confirm");
  auto clicked_again = Post("/members/new", unconfirmed);
  ASSERT_TRUE(clicked_again);
  EXPECT_EQ(clicked_again->status, 303);
  EXPECT_EQ(clicked_again->get_header_value("Location"), "/members/view?id=" + id + "&saved=member");
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual"), before + 1);
  // A fresh form page is a new submission: a second member.
  auto again = Post("/members/new", Member(Submission("/members/new")));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 303);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual"), before + 2);
  // A post without a submission id of the form page stores nothing.
  httplib::Params bare = Member("");
  auto refused = Post("/members/new", bare);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual"), before + 2);
}

TEST_F(FormsSafetyTest, ANewMemberWhoseSaveFailsPartWayLeavesNothing) {
  // The e-mail insert, the last of the four, fails.
  db_.Exec("CREATE TRIGGER no_email BEFORE INSERT ON email BEGIN SELECT RAISE(ABORT, 'no e-mail today'); END");
  // Taken after the trigger is in place and before the post, so it covers precisely what the
  // failing save leaves behind.
  const long long before = Stored();
  // Kept in a variable because the same id is posted again once the trigger is dropped.
  const std::string submission = Submission("/members/new");
  auto result = Post("/members/new", Member(submission));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 500);
  // The number is 1 because this is the first incident logged in the test; an earlier failure
  // would shift it.
  EXPECT_EQ(Between(result->body, "<p class=\"error\">", "</p>"),
            "Nothing was stored: the save failed as a whole and was logged as incident 1. Send the form again.");
  // In SQLite RAISE(ABORT) undoes just the failing statement and leaves the transaction open, so
  // the rows inserted before the e-mail go away only if the site rolls back.
  EXPECT_EQ(Stored(), before);
  // The record of the submission must be undone with the rest. If it stayed, the resend would pass
  // for a repeat of a finished save and no member would be made.
  EXPECT_EQ(db_.Count("SELECT count(*) FROM site_submission"), 0);
  // Sent again once the fault is gone, the same submission makes the member, whole.
  db_.Exec("DROP TRIGGER no_email");
  result = Post("/members/new", Member(submission));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 303);
  EXPECT_EQ(Stored(), before + 6);
}

TEST_F(FormsSafetyTest, ANewOrganisationIsOneTransactionToo) {
  db_.Exec("CREATE TRIGGER no_email BEFORE INSERT ON email BEGIN SELECT RAISE(ABORT, 'no e-mail today'); END");
  // The e-mail table is left out, since the trigger lets no row into it; the three counted here
  // are where leftovers could show.
  const long long before = db_.Count("SELECT count(*) FROM organisation") + db_.Count("SELECT count(*) FROM location") +
                           db_.Count("SELECT count(*) FROM telephone");
  auto result = Post("/organisations/new", {{"_submission", Submission("/organisations/new")},
                                            {"CompanyName", "Halfway Holdings"},
                                            {"Email", "office@halfway.example.org"},
                                            {"EmailType", "22"},
                                            {"TelephoneStd", "01632"},
                                            {"Telephone", "960500"},
                                            {"TelephoneType", "15"},
                                            {"OrgType", "34"},
                                            {"OrgStatus", "36"},
                                            {"Add1", "1 Halfway"},
                                            {"Town", "Fellgate"},
                                            {"Postcode", "ZZ6 2TY"},
                                            {"Cref", "44"},
                                            {"LocType", "2"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 500);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM organisation") + db_.Count("SELECT count(*) FROM location") +
                db_.Count("SELECT count(*) FROM telephone"),
            before);
}

TEST_F(FormsSafetyTest, AReportPageNameOver255CharactersIsRefused) {
  const long long before = db_.Count("SELECT count(*) FROM report_page_instance");
  // 256 and 255 are the two sides of the limit. The name is made of the letter n alone, so the
  // doubling of apostrophes plays no part and its length is the plain count.
  auto result = Post("/reports/new", {{"report", "1"}, {"name", std::string(256, 'n')}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422);
  EXPECT_EQ(Between(result->body, "<li><a href=\"#name1\">", "</a>"),
            "A page name is at most 255 characters long, each &#39; counting as two.");
  EXPECT_EQ(db_.Count("SELECT count(*) FROM report_page_instance"), before);
  result = Post("/reports/new", {{"report", "1"}, {"name", std::string(255, 'n')}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 303);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM report_page_instance"), before + 1);
}

TEST_F(FormsSafetyTest, TheRenderPageRefusesLinksWithoutTheSitesSignature) {
  // The page's render button: saved, then sent to the render link.
  const std::string link = PostedLocation("/reports/save", "report=1&page=1&then=render");
  // The cuts below depend on these marks. If Expires were missing, find would give npos, substr
  // would keep the whole link, and the unsigned case would be the genuine link.
  ASSERT_NE(link.find("&Expires="), std::string::npos) << link;
  ASSERT_NE(link.find("&Signature="), std::string::npos) << link;
  auto render = GetAsIs(link);
  ASSERT_TRUE(render);
  // The untouched link has to work first, so that the 400s below can be put down to what was
  // changed.
  EXPECT_EQ(render->status, 200);

  const std::string unsigned_link = link.substr(0, link.find("&Expires="));
  // Cuts away the first parameter and starts the query at its check sum; the added 1 skips the
  // ampersand, because the question mark already opens the query.
  const std::string first_entry_dropped =
      "/reports/render?" + unsigned_link.substr(unsigned_link.find("&PCheckSum1=") + 1);
  // The last of the four puts the genuine Expires and Signature back on the shortened list. Its
  // refusal shows that the signature is tied to the parameters and does not merely have to be
  // present.
  for (const std::string& forged : {unsigned_link, std::string("/reports/render?&ParamCount=0"), first_entry_dropped,
                                    first_entry_dropped + link.substr(link.find("&Expires="))}) {
    SCOPED_TRACE(forged);
    render = GetAsIs(forged);
    ASSERT_TRUE(render);
    EXPECT_EQ(render->status, 400) << render->body;
  }
}

TEST_F(FormsSafetyTest, ValuesOutsideCodePage1252ArriveAsTheirStandInWithMatchingSums) {
  auto saved = Post("/reports/save", {{"report", "1"}, {"page", "1"}, {"p1", "Łódź Αθήνα"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303);
  // This post carries no p1, so the town in the link comes from the page saved just before.
  const std::string link = PostedLocation("/reports/save", "report=1&page=1&then=render");
  // Of the Polish word, ó is in the code page and becomes %F3 and d stays, while Ł and ź each
  // become a question mark, %3F. The space is a plus, and the five Greek letters give five more
  // %3F. Calling rfind with position 0 tests the start of the link only.
  ASSERT_EQ(link.rfind("/reports/render?pTown=%3F%F3d%3F+%3F%3F%3F%3F%3F&PCheckSum1=", 0), 0u) << link;
  auto render = GetAsIs(link);
  ASSERT_TRUE(render);
  EXPECT_EQ(render->status, 200) << render->body;
  // The sums verify against the question marks that arrive, so they must be taken after the
  // replacement; sums over the original letters would not match.
  EXPECT_EQ(Between(render->body, "<p class=\"note\" id=\"verdict\">", "</p>"),
            "Every check sum verifies (4 parameters).");
}

}  // namespace
}  // namespace tarnbeck::site
