// What keeps the site safe by default: loopback binding, the staff password, the form token, request
// limits, errors kept from the visitor, and the site's markup encoding every value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/html.h"
#include "site/site_fixture.h"
#include "site/staff_password.h"

namespace tarnbeck::site {
namespace {

TEST(IsLoopbackTest, OnlyLoopbackAddresses) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"127.0.0.1", true}, {"127.1.2.3", true},  {"localhost", true}, {"::1", true}, {"0.0.0.0", false},
      {"10.0.0.1", false}, {"128.0.0.1", false}, {"::", false},       {"", false},   {"127.0.0.1.5", false},
  };
  for (const auto& [host, loopback] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(IsLoopback(host), loopback);
  }
}

TEST(EscapeTest, EncodesEveryMarkupCharacter) {
  // The ampersand is the delicate one: "Tom &" must give one &amp;, and the ampersands of the
  // entities written for the other characters must not be encoded a second time. Both quote
  // characters are covered, so the result also fits inside an attribute value.
  EXPECT_EQ(Escape(std::string_view("<a href=\"x\">Tom & 'Jo'</a>")),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jo&#39;&lt;/a&gt;");
  // The UTF-16 overload returns UTF-8, and a letter outside ASCII stays a letter instead of
  // becoming a numeric entity.
  EXPECT_EQ(Escape(std::u16string_view(u"Zoë")), "Zoë");
}

// A semicolon ends a value in a connection string, so a path holding one is wrapped in double
// quotes; unquoted, /tmp/a;b.db would be cut to /tmp/a. A path that itself holds a double quote is
// refused with an exception, as is an empty one.
TEST(SqliteConnectionStringTest, KeepsThePathWhole) {
  EXPECT_EQ(SqliteConnectionString("/tmp/a.db"), u"Provider=SQLite;Data Source=/tmp/a.db");
  EXPECT_EQ(SqliteConnectionString("/tmp/a;b.db"), u"Provider=SQLite;Data Source=\"/tmp/a;b.db\"");
  EXPECT_THROW(SqliteConnectionString("/tmp/a\"b.db"), std::invalid_argument);
  EXPECT_THROW(SqliteConnectionString(""), std::invalid_argument);
}

TEST(StaffPasswordTest, HashVerifiesOnlyItsPassword) {
  // The second argument is the iteration count, which is written into the line as its second
  // field. Verify can therefore work from the parsed line without being told the count.
  std::string line = HashStaffPassword("correct horse", 1000);
  EXPECT_EQ(line.rfind("pbkdf2-sha256$1000$", 0), 0u) << line;
  EXPECT_EQ(line.find("correct"), std::string::npos);
  auto password = StaffPassword::Parse(line);
  ASSERT_TRUE(password);
  EXPECT_TRUE(password->Verify("correct horse"));
  EXPECT_FALSE(password->Verify("correct hors"));
  EXPECT_FALSE(password->Verify(""));
  // A fresh salt each time.
  EXPECT_NE(HashStaffPassword("correct horse", 1000), line);
}

// Each hash-like entry breaks one part of a line that is otherwise well formed: the algorithm
// name, a count of 999 where 1000 is accepted, a count that is no number, a hash of 62 digits
// instead of 64, a salt that is not hexadecimal, and a surplus field after the hash.
TEST(StaffPasswordTest, RefusesLinesThatAreNoHash) {
  const std::string salt(32, 'a');
  const std::string hash(64, 'b');
  const std::vector<std::string> bad = {
      "",
      "secret",
      "pbkdf2-sha1$1000$" + salt + "$" + hash,
      "pbkdf2-sha256$999$" + salt + "$" + hash,
      "pbkdf2-sha256$x$" + salt + "$" + hash,
      "pbkdf2-sha256$1000$" + salt + "$" + hash.substr(2),
      "pbkdf2-sha256$1000$zz$" + hash,
      "pbkdf2-sha256$1000$" + salt + "$" + hash + "$",
  };
  for (const std::string& line : bad) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(StaffPassword::Parse(line));
  }
  // The same salt and hash parse once nothing is broken, which shows that the refusals above come
  // from the broken part. The trailing newline is accepted, so a line can be passed on as it was
  // read from a text file.
  EXPECT_TRUE(StaffPassword::Parse("pbkdf2-sha256$1000$" + salt + "$" + hash + "\n"));
}

// The fixture starts its site at the first request. A test that needs its own options must call
// StartSite before any Get or Post, and a test that constructs a Site directly leaves the
// fixture's one unstarted.
class SafetyTest : public SiteTest {};

// One options object is carried through three stages, so the order matters: no password, then a
// password without protected transport, then a password behind a proxy. The refusals come from the
// constructor, before Bind or Run is called.
TEST_F(SafetyTest, NonLoopbackBindNeedsAPassword) {
  SiteOptions options;
  options.connection_string = SqliteConnectionString(db_.path());
  options.host = "0.0.0.0";
  EXPECT_THROW(Site(options, log_), std::invalid_argument);
  options.password = StaffPassword::Parse(HashStaffPassword("pw", 1000));
  // A password alone is not enough: it would travel over plain HTTP.
  try {
    Site site(options, log_);
    ADD_FAILURE() << "a plain-HTTP non-loopback bind was accepted";
  } catch (const std::invalid_argument& error) {
    // The message has to name the ways out, since an operator who has just set a password would
    // otherwise not know what is still lacking.
    EXPECT_NE(std::string(error.what()).find("--tls-cert FILE --tls-key FILE, or --behind-proxy"), std::string::npos)
        << error.what();
  }
  options.behind_proxy = true;
  EXPECT_NO_THROW(Site(options, log_));
}

// The path lies in the test's own directory and no file is made there. The constructor has to
// notice that itself instead of leaving it to the first page.
TEST_F(SafetyTest, MissingDatabaseIsRefused) {
  SiteOptions options;
  options.connection_string = SqliteConnectionString(db_.dir().File("absent.db"));
  EXPECT_THROW(Site(options, log_), std::invalid_argument);
}

// The same address is posted three times, and only the token differs. The final accepted post
// proves that the fields were valid, so the two 403 answers can be put down to the token alone.
TEST_F(SafetyTest, PostWithoutTheSessionTokenIsRefusedAndWritesNothing) {
  const long long before = db_.Count("SELECT count(*) FROM location");
  const httplib::Params address = {
      {"EntityType", "INDIVIDUAL"}, {"SysRef", "6"},         {"LocRef", "0"}, {"Add1", "1 Token Lane"},
      {"Town", "Fellgate"},         {"Postcode", "ZZ5 1AA"}, {"LocType", "1"}};
  auto refused = Post("/address/save", address, false);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  httplib::Params forged = address;
  // The forged token has the shape of a real one, lower-case hexadecimal digits, so a check of the
  // format alone would let it pass.
  forged.emplace("_token", "0123456789abcdef0123456789abcdef");
  refused = Post("/address/save", forged, false);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_NE(refused->body.find("did not come from this site"), std::string::npos);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM location"), before);

  // With the token argument left at true, Post first fetches a form page. That sets the session
  // cookie and yields the token belonging to it, and both then go out together.
  auto accepted = Post("/address/save", address);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 303);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM location"), before + 1);
}

TEST_F(SafetyTest, StaffPasswordGuardsEveryPage) {
  SiteOptions options;
  options.password = StaffPassword::Parse(HashStaffPassword("letmein", 1000));
  // This has to come before the first Get, which would otherwise start a site without a password.
  StartSite(options);
  for (const char* path : {"/members/view?id=1", "/members/search", "/address/edit?entity=INDIVIDUAL&sys=1&link=1",
                           "/common/paf-lookup?postcode=ZZ1"}) {
    SCOPED_TRACE(path);
    auto page = Get(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 303);
    EXPECT_EQ(page->get_header_value("Location"), "/login");
  }
  // Kept for two later checks: the cookie must change at sign-in, and this old one must not be
  // carried into the signed-in session. Without the change, somebody who knew the earlier id would
  // be signed in along with the member of staff.
  const std::string before = cookie_;
  auto wrong = Post("/login", {{"password", "letmeout"}});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 403);
  EXPECT_NE(log_.str().find("sign-in from 127.0.0.1 was refused"), std::string::npos);
  // The refused attempt is logged with its address but without the text that was typed, which is
  // often a near miss of the real password.
  EXPECT_EQ(log_.str().find("letmeout"), std::string::npos);

  auto right = Post("/login", {{"password", "letmein"}});
  ASSERT_TRUE(right);
  EXPECT_EQ(right->status, 303);
  EXPECT_NE(cookie_, before);  // a new session id after signing in
  auto page = Get("/members/view?id=1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);

  // The session id known before the sign-in opens nothing.
  cookie_ = before;
  page = Get("/members/view?id=1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 303);
}

TEST_F(SafetyTest, OversizedBodyIsRefused) {
  SiteOptions options;
  options.max_body = 4096;
  StartSite(options);
  // The 8000 characters of the one field alone exceed the 4096 bytes allowed, so the answer is 413
  // whatever the token adds.
  auto result = Post("/address/save", {{"Comm", std::string(8000, 'x')}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 413);
}

TEST_F(SafetyTest, FailuresAreLoggedNotShown) {
  // The site is started before the table is dropped, so the failure arises while a page is being
  // built and not at start.
  StartSite();
  db_.Exec("DROP TABLE telephone");
  auto page = Get("/members/view?id=1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 500);
  // Page and log carry the same incident number, which lets a visitor's report be matched to the
  // logged cause. The table name must appear in the log and must be missing from the page.
  EXPECT_NE(page->body.find("logged as incident 1."), std::string::npos);
  EXPECT_EQ(page->body.find("telephone"), std::string::npos);
  EXPECT_EQ(page->body.find("SELECT"), std::string::npos);
  EXPECT_NE(log_.str().find("incident 1: GET /members/view"), std::string::npos);
  EXPECT_NE(log_.str().find("telephone"), std::string::npos);
}

TEST_F(SafetyTest, BadParametersGetAClearMessage) {
  // 99999999999 consists of digits but does not fit in 32 bits, and it gets the same answer as
  // abc. 999 is a usable number without a record, hence 404 and not 400. Messages are compared as
  // raw markup, so their quotes appear as &quot;.
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      {"/members/view?id=abc", 400, "The field &quot;id&quot; must be a whole number."},
      {"/members/view?id=99999999999", 400, "The field &quot;id&quot; must be a whole number."},
      {"/members/view?id=999", 404, "There is no member 999."},
      {"/organisations/view?id=77", 404, "There is no organisation 77."},
      {"/address/edit?entity=PET&sys=1&link=0", 400,
       "An address belongs to an INDIVIDUAL, an ORGANISATION or a CONTACT."},
      {"/address/edit?entity=INDIVIDUAL&sys=2&link=1", 404, "That address is not on record for this owner."},
      {"/no/such/page", 404, "There is no page at this address."},
  };
  for (const auto& [path, status, message] : cases) {
    SCOPED_TRACE(path);
    auto page = Get(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, status);
    EXPECT_EQ(Between(page->body, "<p class=\"error\">", "</p>"), message);
  }
}

TEST_F(SafetyTest, ValuesInTheSiteMarkupAreEncoded) {
  db_.Exec(
      "UPDATE individual SET surname = '<script>alert(1)</script>', comments = 'Tom & \"Jo\"' WHERE "
      "individual_ref = 2");
  auto page = Get("/members/view?id=2");
  ASSERT_TRUE(page);
  // This looks through the whole page, so adding a bare script tag to the site's own layout would
  // also fail here.
  EXPECT_EQ(page->body.find("<script>"), std::string::npos);
  EXPECT_EQ(Between(page->body, "<h1>", "</h1>"), "Mrs Tamsin &lt;script&gt;alert(1)&lt;/script&gt; BSc");
  EXPECT_NE(page->body.find("<dt>Comments</dt><dd>Tom &amp; &quot;Jo&quot;</dd>"), std::string::npos);
  // The parameter decodes to a double quote followed by ><b>. Unencoded, it would close the value
  // attribute of the search box and continue as markup.
  auto search = Get("/members/search?surname=%22%3E%3Cb%3E");
  ASSERT_TRUE(search);
  EXPECT_NE(search->body.find("name=\"surname\" value=\"&quot;&gt;&lt;b&gt;\""), std::string::npos);
}

TEST_F(SafetyTest, SearchTextCannotChangeTheQuery) {
  // The surname decodes to x' OR '1'='1. Pasted into the statement it would make the condition
  // true for all members; finding no match shows that it was compared as a plain name.
  auto page = Get("/members/search?surname=x%27%20OR%20%271%27%3D%271");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("No member matches."), std::string::npos);
  // %00 decodes to U+0000, which the query helper refuses. The visitor must see that as a bad
  // request, not as a failure of the site.
  page = Get("/members/search?surname=Marr%00able");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 400);
}

}  // namespace
}  // namespace tarnbeck::site
