// Keeping a record right: personal and organisation details, telephones, e-mails and contacts edited
// over HTTP by a signed-in member of staff; each save read back from the database with its
// change-log line, each refusal leaving the database as it was and the form showing what was typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "site/site_fixture.h"
#include "site/staff_password.h"

namespace tarnbeck::site {
namespace {

using Table = std::vector<std::vector<std::string>>;

class EditingTest : public SiteTest {
 protected:
  // The site's tables made by a first start, the account alice added, and alice signed in.
  void SetUp() override {
    StartSite();
    Get("/healthz");
    StopSite();
    db_.Exec("INSERT INTO site_staff (user_name, password_hash, added) VALUES ('alice', '" +
             HashStaffPassword("alice's secret", 1000) + "', '2026-12-31 12:00:00')");
    auto signed_in = Post("/login", {{"user", "alice"}, {"password", "alice's secret"}});
    ASSERT_TRUE(signed_in);
    ASSERT_EQ(signed_in->status, 303);
  }

  // The form page at `path` and its one-time submission id and version.
  struct Form {
    std::string body, submission, version;
  };
  Form Open(const std::string& path) {
    auto page = Get(path);
    EXPECT_TRUE(page);
    if (!page) return {};
    EXPECT_EQ(page->status, 200) << path;
    return Form{page->body, Between(page->body, "name=\"_submission\" value=\"", "\""),
                Between(page->body, "name=\"_version\" value=\"", "\"")};
  }
  // `fields` posted to `path` with the form's submission id and version.
  httplib::Result Send(const std::string& path, const Form& form, httplib::Params fields) {
    fields.emplace("_submission", form.submission);
    if (!form.version.empty()) fields.emplace("_version", form.version);
    return Post(path, fields);
  }
  Table Changes() {
    return db_.Rows(
        "SELECT user_name, entity, entity_ref, what, before_value, after_value FROM site_change ORDER BY "
        "change_ref");
  }
  // The value attribute of the input `id` in `body`.
  static std::string ValueOf(const std::string& body, const std::string& id) {
    size_t at = body.find("id=\"" + id + "\"");
    if (at == std::string::npos) at = body.find("id=" + id + " ");  // the library writes some ids unquoted
    if (at == std::string::npos) return "(no field " + id + ")";
    return Between(body.substr(at), "value=\"", "\"");
  }
  // The messages of a failed form's error summary, each "field: message".
  static std::vector<std::string> Summary(const std::string& body) {
    std::string box = Between(body, "<h2>There is a problem</h2>", "</div>");
    std::vector<std::string> out;
    std::regex entry("<li>(?:<a href=\"#([^\"]*)\">)?([^<]*)");
    for (auto it = std::sregex_iterator(box.begin(), box.end(), entry); it != std::sregex_iterator(); ++it) {
      out.push_back((*it)[1].str() + ": " + (*it)[2].str());
    }
    return out;
  }

  const httplib::Params kPerson{{"id", "1"},
                                {"Title", "Mr"},
                                {"Forename", "Edwin James"},
                                {"Surname", "Marrable"},
                                {"Salutation", "Mr Marrable"},
                                {"Honours", ""},
                                {"KnownAs", "Edwin"},
                                {"LabelName", "Mr E Marrable"},
                                {"DOB", "12-Apr-1968"},
                                {"Gender", "M"},
                                {"Status", "51"}};
  static httplib::Params With(httplib::Params params, const std::string& name, const std::string& value) {
    params.erase(name);
    params.emplace(name, value);
    return params;
  }
};

TEST_F(EditingTest, PersonalDetailsAreSavedWithDerivedNamesFollowingTheName) {
  Form form = Open("/members/edit?id=1");
  EXPECT_EQ(ValueOf(form.body, "Title"), "Mr");
  EXPECT_EQ(ValueOf(form.body, "Forename"), "Edwin James");
  EXPECT_EQ(ValueOf(form.body, "DOB"), "12-Apr-1968");
  EXPECT_EQ(ValueOf(form.body, "Salutation"), "Mr Marrable");
  EXPECT_EQ(ValueOf(form.body, "LabelName"), "Mr E Marrable");
  EXPECT_NE(form.body.find("type=\"radio\" id=\"Gender\" name=\"Gender\" value=\"M\" checked"), std::string::npos);
  EXPECT_EQ(form.version.size(), 32u);

  // The salutation and label name were left as derived: they follow the new surname; the known-as
  // name was typed over and is kept as typed.
  httplib::Params typed = With(kPerson, "Surname", "Marrable-Hunt");
  typed = With(typed, "KnownAs", "Ed");
  typed = With(typed, "DOB", "13/04/1968");
  typed = With(typed, "PreviousSurname", "Hunt");
  auto saved = Send("/members/edit", form, typed);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(saved->get_header_value("Location"), "/members/view?id=1&saved=details");
  EXPECT_EQ(db_.Rows("SELECT title, forenames, initials, surname, known_as, salutation, label_name, date_of_birth, "
                     "gender, individual_status, previous_surname, comments FROM individual WHERE individual_ref = 1"),
            (Table{{"Mr", "Edwin James", "E J", "Marrable-Hunt", "Ed", "Mr Marrable-Hunt", "Mr E Marrable-Hunt",
                    "1968-04-13 00:00:00", "M", "51", "Hunt", "NULL"}}));
  EXPECT_EQ(Changes(), (Table{{"alice", "INDIVIDUAL", "1", "details changed",
                               "Surname: Marrable; Known as: Edwin; Salutation: Mr Marrable; Label name: Mr E "
                               "Marrable; Date of birth: 12-Apr-1968; Previous surname: ; Account name: Mr E "
                               "Marrable; Contact display name: Mr E Marrable",
                               "Surname: Marrable-Hunt; Known as: Ed; Salutation: Mr Marrable-Hunt; Label name: Mr E "
                               "Marrable-Hunt; Date of birth: 13-Apr-1968; Previous surname: Hunt; Account name: Mr E "
                               "Marrable-Hunt; Contact display name: Mr E Marrable-Hunt"}}));
  // The account name and the contact's display name were the label name: they follow it.
  EXPECT_EQ(db_.Rows("SELECT account_name FROM member WHERE individual_ref = 1"), (Table{{"Mr E Marrable-Hunt"}}));
  EXPECT_EQ(db_.Rows("SELECT display_name FROM contact WHERE individual_ref = 1"), (Table{{"Mr E Marrable-Hunt"}}));
  auto page = Get("/members/view?id=1&saved=details");
  ASSERT_TRUE(page);
  EXPECT_EQ(Between(page->body, "<p class=\"note\" id=\"notice\">", "</p>"), "The details were saved.");
  EXPECT_NE(page->body.find("<td>alice</td><td>details changed</td><td>Surname: Marrable;"), std::string::npos);

  // The same form sent again stores nothing more; a form sent with nothing changed logs nothing.
  saved = Send("/members/edit", form, typed);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 303);
  Form again = Open("/members/edit?id=1");
  saved = Send(
      "/members/edit", again,
      With(With(With(typed, "KnownAs", "Ed"), "Salutation", "Mr Marrable-Hunt"), "LabelName", "Mr E Marrable-Hunt"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->get_header_value("Location"), "/members/view?id=1&saved=unchanged");
  EXPECT_EQ(Changes().size(), 1u);
}

TEST_F(EditingTest, QuotesAndMarkupAreStoredAsTypedAndShownEscaped) {
  // Member 6's salutation is emptied: the form shows it derived by the library, its quote single.
  db_.Exec("UPDATE individual SET surname = 'O''Neil', salutation = NULL WHERE individual_ref = 6");
  Form form = Open("/members/edit?id=6");
  EXPECT_EQ(ValueOf(form.body, "Salutation"), "Miss O'Neil");  // not the doubled quote of BuildUser's own
  const httplib::Params typed{{"id", "6"},
                              {"Title", "Miss"},
                              {"Forename", "Elowen"},
                              {"Surname", "O'Neil <b>"},
                              {"Salutation", ""},
                              {"KnownAs", "Elowen"},
                              {"LabelName", ""},
                              {"DOB", ""},
                              {"Gender", "F"},
                              {"Status", "51"},
                              {"Comments", "Joined at the spring conference."}};
  auto saved = Send("/members/edit", form, typed);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(db_.Rows("SELECT surname, salutation, label_name FROM individual WHERE individual_ref = 6"),
            (Table{{"O'Neil <b>", "Miss O'Neil <b>", "Miss E O'Neil <b>"}}));
  auto page = Get("/members/view?id=6");
  ASSERT_TRUE(page);
  EXPECT_EQ(Between(page->body, "<h1>", "</h1>"), "Miss Elowen O&#39;Neil &lt;b&gt;");
  EXPECT_NE(
      page->body.find("<td>Surname: O&#39;Neil; Salutation: ; Label name: Miss E Treveal; Account name: Miss E "
                      "Treveal</td><td>Surname: O&#39;Neil &lt;b&gt;; Salutation: Miss O&#39;Neil &lt;b&gt;; Label "
                      "name: Miss E O&#39;Neil &lt;b&gt;; Account name: Miss E O&#39;Neil &lt;b&gt;</td>"),
      std::string::npos)
      << Between(page->body, "<table class=\"list\" id=\"changes\">", "</table>");
}

TEST_F(EditingTest, AnEditPostWithoutTheFormsTokenStoresNothing) {
  Form form = Open("/members/edit?id=1");
  httplib::Params typed = With(kPerson, "Surname", "Forged");
  typed.emplace("_submission", form.submission);
  typed.emplace("_version", form.version);
  auto refused = Post("/members/edit", typed, false);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  cookie_.clear();  // nor from a visitor who has not signed in
  refused = Post("/members/edit", typed, false);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(db_.Rows("SELECT surname FROM individual WHERE individual_ref = 1"), (Table{{"Marrable"}}));
  EXPECT_TRUE(Changes().empty());
}

TEST_F(EditingTest, AFailedSaveShowsWhatWasTypedAndStoresNothing) {
  const Table before = db_.Rows("SELECT * FROM individual WHERE individual_ref = 1");
  struct Case {
    std::string field, value;
    std::vector<std::string> summary;
  };
  const std::vector<Case> cases = {
      {"Surname", "  ", {"Surname: Enter the surname."}},
      {"Forename", "", {"Forename: Enter the forenames."}},
      {"DOB", "31-Feb-1990", {"DOB: Enter the date of birth as a date such as 14-Jul-1982."}},
      {"DOB", "1990-02-01", {"DOB: Enter the date of birth as a date such as 14-Jul-1982."}},
      {"DOB", "12-Apx-1968", {"DOB: Enter the date of birth as a date such as 14-Jul-1982."}},
      {"Gender", "X", {"Gender: Choose Male or Female, or neither."}},
  };
  Form form = Open("/members/edit?id=1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + "=" + c.value);
    auto refused = Send("/members/edit", form, With(With(kPerson, "Title", "Sir"), c.field, c.value));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 422);
    EXPECT_EQ(Between(refused->body, "<title>", "</title>"), "Error: Edit personal details - tarnbeck");
    EXPECT_EQ(Summary(refused->body), c.summary);
    EXPECT_EQ(ValueOf(refused->body, "Title"), "Sir");  // what was typed, not what is stored
    if (c.field != "Gender") {
      EXPECT_EQ(ValueOf(refused->body, c.field), c.value);
    }
    // The form sent back keeps its submission id and version, so that a correction saves once.
    EXPECT_EQ(Between(refused->body, "name=\"_submission\" value=\"", "\""), form.submission);
    EXPECT_EQ(Between(refused->body, "name=\"_version\" value=\"", "\""), form.version);
  }
  EXPECT_EQ(db_.Rows("SELECT * FROM individual WHERE individual_ref = 1"), before);
  EXPECT_TRUE(Changes().empty());
  auto saved = Send("/members/edit", form, With(kPerson, "Title", "Sir"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(db_.Rows("SELECT title FROM individual WHERE individual_ref = 1"), (Table{{"Sir"}}));
}

TEST_F(EditingTest, AFormOpenedBeforeAnotherChangeDoesNotOverwriteIt) {
  Form form = Open("/members/edit?id=2");
  // Another program changes the record while the form is open.
  db_.Exec("UPDATE individual SET honours = 'MSc' WHERE individual_ref = 2");
  const httplib::Params typed{{"id", "2"},        {"Title", "Mrs"},       {"Forename", "Tamsin"}, {"Surname", "Holl"},
                              {"Honours", "BSc"}, {"DOB", "02-Nov-1975"}, {"Gender", "F"},        {"Status", "51"}};
  auto refused = Send("/members/edit", form, typed);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 409);
  EXPECT_EQ(Summary(refused->body),
            (std::vector<std::string>{": Someone else changed this record after you opened the form, so nothing was "
                                      "saved. What you typed is kept below; the record as it is now is shown on its "
                                      "page. Save again to replace their change."}));
  EXPECT_EQ(ValueOf(refused->body, "Surname"), "Holl");
  EXPECT_EQ(db_.Rows("SELECT surname, honours FROM individual WHERE individual_ref = 2"),
            (Table{{"Hollowell", "MSc"}}));
  EXPECT_TRUE(Changes().empty());
  // Sent again from the page that said so, it replaces the other change, knowingly.
  Form shown{refused->body, Between(refused->body, "name=\"_submission\" value=\"", "\""),
             Between(refused->body, "name=\"_version\" value=\"", "\"")};
  EXPECT_NE(shown.version, form.version);
  auto saved = Send("/members/edit", shown, typed);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(db_.Rows("SELECT surname, honours FROM individual WHERE individual_ref = 2"), (Table{{"Holl", "BSc"}}));
  ASSERT_EQ(Changes().size(), 1u);
  EXPECT_EQ(Changes()[0][4].substr(0, 29), "Surname: Hollowell; Honours: ");
}

TEST_F(EditingTest, OfTwoSavesOfOneVersionAtOnceOneIsStoredAndTheOtherSentBack) {
  // Two members of staff opened the same record; their saves arrive together.
  Form first = Open("/members/edit?id=5");
  Form second = Open("/members/edit?id=5");
  ASSERT_EQ(first.version, second.version);
  const std::string token = Token();
  auto post = [&](const Form& form, const std::string& surname, int& status) {
    httplib::Params fields{{"id", "5"},
                           {"Title", "Mr"},
                           {"Forename", "Oswin"},
                           {"Surname", surname},
                           {"KnownAs", "Oswin"},
                           {"Salutation", "Mr Bracklow"},
                           {"LabelName", "Mr O Bracklow"},
                           {"DOB", "18-Feb-2001"},
                           {"Gender", "M"},
                           {"Status", "53"},
                           {"_token", token},
                           {"_submission", form.submission},
                           {"_version", form.version}};
    auto client = Client();
    auto result = client.Post("/members/edit", httplib::Headers{{"Cookie", cookie_}}, fields);
    status = result ? result->status : -1;
  };
  int one = 0;
  int two = 0;
  std::thread a([&] { post(first, "Bracklow-Penn", one); });
  std::thread b([&] { post(second, "Penn", two); });
  a.join();
  b.join();
  EXPECT_EQ(std::min(one, two), 303);
  EXPECT_EQ(std::max(one, two), 409);
  const std::string stored = db_.Rows("SELECT surname FROM individual WHERE individual_ref = 5")[0][0];
  EXPECT_EQ(stored, one == 303 ? "Bracklow-Penn" : "Penn");
  const Table changes = Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0][5].substr(0, 9 + stored.size()), "Surname: " + stored);
}

TEST_F(EditingTest, OrganisationDetailsAreSaved) {
  Form form = Open("/organisations/edit?id=2");
  EXPECT_EQ(ValueOf(form.body, "CompanyName"), "Fellgate Mapping Partnership");
  EXPECT_EQ(ValueOf(form.body, "oHeadCount"), "6");
  EXPECT_NE(form.body.find("<option value=\"32\" selected>"), std::string::npos);
  const httplib::Params typed{{"id", "2"},
                              {"CompanyName", "Fellgate Mapping LLP"},
                              {"TradingAs", "Fellgate Mapping"},
                              {"LabelName", "Fellgate Mapping LLP"},
                              {"OrgType", "31"},
                              {"OrgStatus", "36"},
                              {"oHeadCount", "seven"},
                              {"Comments", "Converted to an LLP."}};
  auto refused = Send("/organisations/edit", form, typed);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  EXPECT_EQ(Summary(refused->body),
            (std::vector<std::string>{"oHeadCount: Enter the head count as a whole number, such as 12."}));
  EXPECT_EQ(ValueOf(refused->body, "CompanyName"), "Fellgate Mapping LLP");
  EXPECT_EQ(ValueOf(refused->body, "Comments"), "Converted to an LLP.");
  EXPECT_EQ(db_.Rows("SELECT company_name FROM organisation WHERE organisation_ref = 2"),
            (Table{{"Fellgate Mapping Partnership"}}));
  httplib::Params fixed = typed;
  fixed.erase("oHeadCount");
  fixed.emplace("oHeadCount", "7");
  auto saved = Send("/organisations/edit", form, fixed);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(db_.Rows("SELECT company_name, trading_as, label_name, type, status, head_count, comments FROM "
                     "organisation WHERE organisation_ref = 2"),
            (Table{{"Fellgate Mapping LLP", "Fellgate Mapping", "Fellgate Mapping LLP", "31", "36", "7",
                    "Converted to an LLP."}}));
  EXPECT_EQ(Changes(), (Table{{"alice", "ORGANISATION", "2", "details changed",
                               "Name: Fellgate Mapping Partnership; Label name: Fellgate Mapping Partnership; Type: "
                               "Partnership; Head count: 6; Comments: ; Account name: Fellgate Mapping Partnership",
                               "Name: Fellgate Mapping LLP; Label name: Fellgate Mapping LLP; Type: Limited company; "
                               "Head count: 7; Comments: Converted to an LLP.; Account name: Fellgate Mapping LLP"}}));
  EXPECT_EQ(db_.Rows("SELECT account_name FROM member WHERE organisation_ref = 2"), (Table{{"Fellgate Mapping LLP"}}));
  auto page = Get("/organisations/view?id=2");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<td>alice</td><td>details changed</td><td>Name: Fellgate Mapping Partnership;"),
            std::string::npos);
}

TEST_F(EditingTest, TelephonesAreAddedChangedMadeMainAndRemoved) {
  Form form = Open("/telephones/edit?entity=INDIVIDUAL&sys=1&tel=0");
  EXPECT_NE(form.body.find("<option value=\"11\" selected>"), std::string::npos);  // a telephone to start with
  struct Case {
    std::string std_code, number, extension;
    std::vector<std::string> summary;
  };
  const std::vector<Case> refusals = {
      {"01632", "abc", "", {"Telephone: Enter the telephone number in digits; spaces, + and brackets may be used."}},
      {"01632",
       "960-444",
       "",
       {"Telephone: Enter the telephone number in digits; spaces, + and brackets may be used."}},
      {"", "  ", "", {"Telephone: Enter the telephone number."}},
      {"0x1632",
       "960444",
       "",
       {"TelephoneStd: Enter the dialling code in digits; spaces, + and brackets may be used."}},
      {"01632", "960444", "12a", {"TelephoneExt: Enter the extension in digits."}},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.std_code + " " + c.number + " x" + c.extension);
    auto refused = Send("/telephones/save", form,
                        {{"entity", "INDIVIDUAL"},
                         {"sys", "1"},
                         {"tel", "0"},
                         {"TelephoneStd", c.std_code},
                         {"Telephone", c.number},
                         {"TelephoneExt", c.extension},
                         {"TelType", "12"},
                         {"Comments", "Work mobile."}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 422);
    EXPECT_EQ(Summary(refused->body), c.summary);
    EXPECT_EQ(ValueOf(refused->body, "Telephone"), c.number);
    EXPECT_EQ(ValueOf(refused->body, "TelephoneStd"), c.std_code);
    EXPECT_EQ(ValueOf(refused->body, "Comments"), "Work mobile.");
  }
  EXPECT_EQ(db_.Rows("SELECT COUNT(*) FROM telephone"), (Table{{"13"}}));
  auto saved = Send("/telephones/save", form,
                    {{"entity", "INDIVIDUAL"},
                     {"sys", "1"},
                     {"tel", "0"},
                     {"TelephoneStd", "+44 (0)7700"},
                     {"Telephone", "900 199"},
                     {"TelType", "12"},
                     {"Comments", "Work mobile."}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(saved->get_header_value("Location"), "/members/view?id=1&saved=telephone");
  EXPECT_EQ(db_.Rows("SELECT telephone_ref, individual_ref, organisation_ref, type, std_code, number, main_number, "
                     "comments, valid_from IS NOT NULL, valid_to FROM telephone WHERE telephone_ref > 13"),
            (Table{{"14", "1", "NULL", "12", "+44 (0)7700", "900 199", "N", "Work mobile.", "1", "NULL"}}));

  // Changed through UpdateTelephoneNumber; then made the main voice number: the other voice number
  // loses its mark, the fax keeps its own.
  form = Open("/telephones/edit?entity=INDIVIDUAL&sys=1&tel=14");
  EXPECT_EQ(ValueOf(form.body, "Telephone"), "900 199");
  // Sent back with an error, the form keeps its id; the removal beside it has one of its own.
  auto sent_back =
      Send("/telephones/save", form,
           {{"entity", "INDIVIDUAL"}, {"sys", "1"}, {"tel", "14"}, {"Telephone", "abc"}, {"TelType", "12"}});
  ASSERT_TRUE(sent_back);
  ASSERT_EQ(sent_back->status, 422);
  const std::string save_id = Between(sent_back->body, "name=\"_submission\" value=\"", "\"");
  const std::string remove_id =
      Between(Between(sent_back->body, "id=\"RemoveTelephone\">", "</form>"), "name=\"_submission\" value=\"", "\"");
  EXPECT_EQ(save_id, form.submission);
  EXPECT_EQ(remove_id.size(), 32u);
  EXPECT_NE(remove_id, save_id);
  saved = Send("/telephones/save", form,
               {{"entity", "INDIVIDUAL"},
                {"sys", "1"},
                {"tel", "14"},
                {"TelephoneStd", "07700"},
                {"Telephone", "900199"},
                {"TelephoneExt", ""},
                {"TelType", "12"},
                {"Comments", "Work mobile."}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  saved = Post("/telephones/main", {{"entity", "INDIVIDUAL"}, {"sys", "1"}, {"tel", "14"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(db_.Rows("SELECT telephone_ref, std_code, number, main_number FROM telephone WHERE individual_ref = 1 "
                     "ORDER BY telephone_ref"),
            (Table{{"1", "01632", "960101", "N"},
                   {"2", "07700", "900101", "N"},
                   {"3", "01632", "960102", "Y"},
                   {"14", "07700", "900199", "Y"}}));
  form = Open("/telephones/edit?entity=INDIVIDUAL&sys=1&tel=2");
  saved = Send("/telephones/remove", form, {{"entity", "INDIVIDUAL"}, {"sys", "1"}, {"tel", "2"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(db_.Rows("SELECT valid_to IS NOT NULL, main_number FROM telephone WHERE telephone_ref = 2"),
            (Table{{"1", "N"}}));
  auto page = Get("/members/view?id=1");
  ASSERT_TRUE(page);
  const std::string table = Between(page->body, "<table class=\"list\" id=\"telephones\">\r\n", "</table>");
  EXPECT_EQ(table.find("data-telephone=\"2\""), std::string::npos) << table;  // removed: no longer listed
  EXPECT_NE(table.find("<tr data-telephone=\"1\"><td>Telephone</td><td>01632 960101</td><td></td><td></td><td></td>"
                       "<td><a href=\"/telephones/edit?entity=INDIVIDUAL&amp;sys=1&amp;tel=1\">Edit</a> <form "
                       "method=\"post\" action=\"/telephones/main\" class=\"inline\">"),
            std::string::npos)
      << table;
  EXPECT_EQ(
      Changes(),
      (Table{{"alice", "INDIVIDUAL", "1", "telephone added", "",
              "Type: Mobile; Number: +44 (0)7700 900 199; Comments: Work mobile."},
             {"alice", "INDIVIDUAL", "1", "telephone changed", "Number: +44 (0)7700 900 199", "Number: 07700 900199"},
             {"alice", "INDIVIDUAL", "1", "telephone made main",
              "Type: Mobile; Number: 07700 900199; Comments: Work mobile.",
              "Type: Mobile; Number: 07700 900199; Main: yes; Comments: Work mobile."},
             {"alice", "INDIVIDUAL", "1", "telephone removed",
              "Type: Mobile; Number: 07700 900101; Comments: Evenings only.", ""}}));
}

TEST_F(EditingTest, AnOrganisationsNewMainNumberClearsOnlyItsOwnVoiceNumbersMark) {
  // Its contact's work number made the contact's main one first: the organisation's numbers are not
  // the contact's, and the other way round.
  auto made_main = Post("/telephones/main", {{"entity", "CONTACT"}, {"sys", "1"}, {"tel", "6"}});
  ASSERT_TRUE(made_main);
  ASSERT_EQ(made_main->status, 303) << made_main->body;
  EXPECT_EQ(made_main->get_header_value("Location"), "/contacts/view?contact=1&saved=telephone");
  Form form = Open("/telephones/edit?entity=ORGANISATION&sys=1&tel=0");
  EXPECT_NE(form.body.find("<option value=\"15\" selected>"), std::string::npos);  // a work telephone
  auto saved = Send("/telephones/save", form,
                    {{"entity", "ORGANISATION"},
                     {"sys", "1"},
                     {"tel", "0"},
                     {"TelephoneStd", "01632"},
                     {"Telephone", "960555"},
                     {"TelType", "15"},
                     {"main", "Y"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(saved->get_header_value("Location"), "/organisations/view?id=1&saved=telephone");
  // Its switchboard loses the mark, its fax keeps its own, the contact's number and member 1's are
  // not its numbers.
  EXPECT_EQ(db_.Rows("SELECT telephone_ref, individual_ref, organisation_ref, number, main_number FROM telephone "
                     "WHERE organisation_ref = 1 OR individual_ref = 1 ORDER BY telephone_ref"),
            (Table{{"1", "1", "NULL", "960101", "Y"},
                   {"2", "1", "NULL", "900101", "N"},
                   {"3", "1", "NULL", "960102", "Y"},
                   {"4", "NULL", "1", "960500", "N"},
                   {"5", "NULL", "1", "960501", "Y"},
                   {"6", "NULL", "1", "960500", "Y"},
                   {"14", "NULL", "1", "960555", "Y"}}));
  // Made main again from the list, the switchboard takes the mark back.
  saved = Post("/telephones/main", {{"entity", "ORGANISATION"}, {"sys", "1"}, {"tel", "4"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(db_.Rows("SELECT telephone_ref, main_number FROM telephone WHERE organisation_ref = 1 ORDER BY "
                     "telephone_ref"),
            (Table{{"4", "Y"}, {"5", "Y"}, {"6", "Y"}, {"14", "N"}}));
  Table entities;
  for (const auto& change : Changes()) entities.push_back({change[1], change[2], change[3]});
  EXPECT_EQ(entities, (Table{{"CONTACT", "1", "telephone made main"},
                             {"ORGANISATION", "1", "telephone added"},
                             {"ORGANISATION", "1", "telephone made main"}}));
}

TEST_F(EditingTest, AnotherOwnersNumberOrAddressIsRefused) {
  const Table telephones = db_.Rows("SELECT * FROM telephone ORDER BY telephone_ref");
  const Table emails = db_.Rows("SELECT * FROM email ORDER BY email_ref");
  struct Case {
    std::string path;
    int status;
  };
  // Number 4 is organisation 1's, number 6 and address 2 are contact 1's (Mr Marrable at organisation
  // 1), number 2 and address 1 are member 1's; contact 4's link has ended.
  for (const Case& c : std::vector<Case>{{"/telephones/edit?entity=INDIVIDUAL&sys=1&tel=4", 404},
                                         {"/telephones/edit?entity=ORGANISATION&sys=1&tel=6", 404},
                                         {"/telephones/edit?entity=ORGANISATION&sys=1&tel=2", 404},
                                         {"/telephones/edit?entity=INDIVIDUAL&sys=1&tel=6", 404},
                                         {"/telephones/edit?entity=CONTACT&sys=1&tel=4", 404},
                                         {"/telephones/edit?entity=CONTACT&sys=1&tel=1", 404},
                                         {"/telephones/edit?entity=CONTACT&sys=99&tel=0", 404},
                                         {"/telephones/edit?entity=CONTACT&sys=4&tel=0", 403},
                                         {"/telephones/edit?entity=COMPANY&sys=1&tel=0", 400},
                                         {"/telephones/edit?entity=INDIVIDUAL&sys=99&tel=0", 404},
                                         {"/emails/edit?entity=INDIVIDUAL&sys=1&email=2", 404},
                                         {"/emails/edit?entity=INDIVIDUAL&sys=2&email=1", 404},
                                         {"/emails/edit?entity=CONTACT&sys=1&email=1", 404},
                                         {"/emails/edit?entity=CONTACT&sys=2&email=2", 404},
                                         {"/emails/edit?entity=CONTACT&sys=4&email=0", 403},
                                         {"/contacts/view?contact=99", 404}}) {
    SCOPED_TRACE(c.path);
    auto page = Get(c.path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, c.status);
  }
  Form form = Open("/telephones/edit?entity=INDIVIDUAL&sys=1&tel=2");
  for (const char* path : {"/telephones/remove", "/telephones/main", "/telephones/save"}) {
    SCOPED_TRACE(path);
    auto refused =
        Send(path, form, {{"entity", "INDIVIDUAL"}, {"sys", "2"}, {"tel", "2"}, {"Telephone", "1"}, {"TelType", "11"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404);
  }
  // A contact's number posted as its person's or its organisation's, and the other way round.
  form = Open("/telephones/edit?entity=CONTACT&sys=1&tel=6");
  for (const auto& [entity, sys, tel] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"INDIVIDUAL", "1", "6"}, {"ORGANISATION", "1", "6"}, {"CONTACT", "1", "4"}, {"CONTACT", "1", "1"}}) {
    for (const char* path : {"/telephones/remove", "/telephones/main", "/telephones/save"}) {
      SCOPED_TRACE(entity + " " + tel + " " + path);
      auto refused =
          Send(path, form, {{"entity", entity}, {"sys", sys}, {"tel", tel}, {"Telephone", "1"}, {"TelType", "15"}});
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->status, 404);
    }
  }
  form = Open("/emails/edit?entity=CONTACT&sys=1&email=2");
  for (const auto& [entity, email] :
       std::vector<std::pair<std::string, std::string>>{{"INDIVIDUAL", "2"}, {"ORGANISATION", "2"}, {"CONTACT", "1"}}) {
    for (const char* path : {"/emails/remove", "/emails/main", "/emails/save"}) {
      SCOPED_TRACE(entity + " " + email + " " + path);
      auto refused =
          Send(path, form,
               {{"entity", entity}, {"sys", "1"}, {"email", email}, {"Email", "a@example.org"}, {"EmailType", "22"}});
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->status, 404);
    }
  }
  EXPECT_EQ(db_.Rows("SELECT * FROM telephone ORDER BY telephone_ref"), telephones);
  EXPECT_EQ(db_.Rows("SELECT * FROM email ORDER BY email_ref"), emails);
  EXPECT_TRUE(Changes().empty());
}

TEST_F(EditingTest, EmailsAreAddedChangedMadeMainAndRemoved) {
  Form form = Open("/emails/edit?entity=INDIVIDUAL&sys=6&email=0");
  // Member 6 has no address: her first one is her main one (the tick shown).
  EXPECT_NE(form.body.find("<input type=\"hidden\" id=\"main\" name=\"main\" value=\"Y\">"), std::string::npos);
  auto refused = Send("/emails/save", form,
                      {{"entity", "INDIVIDUAL"},
                       {"sys", "6"},
                       {"email", "0"},
                       {"Email", "elowen at example.org"},
                       {"EmailType", "21"},
                       {"main", "Y"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  EXPECT_EQ(Summary(refused->body),
            (std::vector<std::string>{"Email: Enter the e-mail address in the form name@example.org."}));
  EXPECT_EQ(ValueOf(refused->body, "Email"), "elowen at example.org");
  auto saved = Send("/emails/save", form,
                    {{"entity", "INDIVIDUAL"},
                     {"sys", "6"},
                     {"email", "0"},
                     {"Email", " elowen@example.org "},
                     {"EmailType", "21"},
                     {"main", "Y"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  // A web address among the e-mail types is not held to the e-mail form.
  form = Open("/emails/edit?entity=INDIVIDUAL&sys=6&email=0");
  saved = Send("/emails/save", form,
               {{"entity", "INDIVIDUAL"},
                {"sys", "6"},
                {"email", "0"},
                {"Email", "www.example.org/elowen"},
                {"EmailType", "23"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  const Table added = db_.Rows("SELECT email_ref FROM email WHERE individual_ref = 6 ORDER BY email_ref");
  ASSERT_EQ(added.size(), 2u);
  const std::string personal = added[0][0];
  const std::string web = added[1][0];
  EXPECT_EQ(db_.Rows("SELECT type, email_address, main_email, valid_to FROM email WHERE individual_ref = 6 ORDER BY "
                     "email_ref"),
            (Table{{"21", "elowen@example.org", "Y", "NULL"}, {"23", "www.example.org/elowen", "N", "NULL"}}));
  form = Open("/emails/edit?entity=INDIVIDUAL&sys=6&email=" + personal);
  saved = Send("/emails/save", form,
               {{"entity", "INDIVIDUAL"},
                {"sys", "6"},
                {"email", personal},
                {"Email", "e.treveal@example.org"},
                {"EmailType", "22"},
                {"main", "Y"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  saved = Post("/emails/main", {{"entity", "INDIVIDUAL"}, {"sys", "6"}, {"email", web}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  form = Open("/emails/edit?entity=INDIVIDUAL&sys=6&email=" + personal);
  saved = Send("/emails/remove", form, {{"entity", "INDIVIDUAL"}, {"sys", "6"}, {"email", personal}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(db_.Rows("SELECT type, email_address, main_email, valid_to IS NOT NULL FROM email WHERE individual_ref = "
                     "6 ORDER BY email_ref"),
            (Table{{"22", "e.treveal@example.org", "N", "1"}, {"23", "www.example.org/elowen", "Y", "0"}}));
  auto page = Get("/members/view?id=6&saved=email-removed");
  ASSERT_TRUE(page);
  EXPECT_EQ(Between(page->body, "<p class=\"note\" id=\"notice\">", "</p>"), "The e-mail address was removed.");
  EXPECT_EQ(Between(page->body, "<table class=\"list\" id=\"emails\">\r\n", "</table>"),
            "<tr><th>Type</th><th>Address</th><th>Default</th><th></th></tr>\r\n<tr data-email=\"" + web +
                "\"><td>Web site</td><td>www.example.org/elowen</td><td>yes</td><td><a "
                "href=\"/emails/edit?entity=INDIVIDUAL&amp;sys=6&amp;email=" +
                web + "\">Edit</a></td></tr>\r\n");
  EXPECT_EQ(
      Changes(),
      (Table{{"alice", "INDIVIDUAL", "6", "e-mail added", "",
              "Type: Personal e-mail; Address: elowen@example.org; Main: yes"},
             {"alice", "INDIVIDUAL", "6", "e-mail added", "", "Type: Web site; Address: www.example.org/elowen"},
             {"alice", "INDIVIDUAL", "6", "e-mail changed", "Type: Personal e-mail; Address: elowen@example.org",
              "Type: Work e-mail; Address: e.treveal@example.org"},
             {"alice", "INDIVIDUAL", "6", "e-mail made main", "Type: Web site; Address: www.example.org/elowen",
              "Type: Web site; Address: www.example.org/elowen; Main: yes"},
             {"alice", "INDIVIDUAL", "6", "e-mail removed", "Type: Work e-mail; Address: e.treveal@example.org", ""}}));
}

TEST_F(EditingTest, AContactIsFoundByNameAddedFromTodayAndEnded) {
  auto found = Get("/contacts/find?org=1&q=tr");
  ASSERT_TRUE(found);
  ASSERT_EQ(found->status, 200);
  EXPECT_EQ(Between(found->body, "<ul id=\"found\">\r\n", "</ul>"),
            "<li><a href=\"/contacts/new?org=1&amp;ind=6\">Miss Elowen Treveal</a>, Fellgate</li>\r\n");
  found = Get("/contacts/find?org=1&q=Marr");  // Mr Marrable is a contact of organisation 1 already
  ASSERT_TRUE(found);
  EXPECT_EQ(Between(found->body, "<ul id=\"found\">\r\n", "</ul>"),
            "<li>Mr Edwin James Marrable, Ashby Carrow (already a contact)</li>\r\n");
  found = Get("/contacts/find?org=1&q=%25");  // a wildcard typed is a character like any other
  ASSERT_TRUE(found);
  EXPECT_NE(found->body.find("<p id=\"found\">No member's surname begins with %.</p>"), std::string::npos);

  // From the person's page, the organisation is found by its name or trading name.
  found = Get("/contacts/find-organisation?ind=1&q=fell");
  ASSERT_TRUE(found);
  ASSERT_EQ(found->status, 200);
  EXPECT_EQ(Between(found->body, "<ul id=\"found\">\r\n", "</ul>"),
            "<li><a href=\"/contacts/new?org=2&amp;ind=1\">Fellgate Mapping Partnership</a></li>\r\n");
  found = Get("/contacts/find-organisation?ind=1&q=brackenridge%20s");
  ASSERT_TRUE(found);
  EXPECT_EQ(Between(found->body, "<ul id=\"found\">\r\n", "</ul>"),
            "<li>Brackenridge Surveys Ltd (a contact already)</li>\r\n");

  Form form = Open("/contacts/new?org=1&ind=6");
  const std::string today = ValueOf(form.body, "start");
  EXPECT_TRUE(std::regex_match(today, std::regex("[0-9]{2}-[A-Z][a-z]{2}-20[0-9]{2}"))) << today;
  auto refused = Send("/organisations/contact", form,
                      {{"org", "1"}, {"ind", "6"}, {"job", "Surveyor"}, {"type", "56"}, {"start", "yesterday"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  EXPECT_EQ(Summary(refused->body),
            (std::vector<std::string>{"start: Enter the start date as a date such as 14-Jul-2024."}));
  EXPECT_EQ(ValueOf(refused->body, "job"), "Surveyor");
  // The site's own row is marked failed, its message beside it.
  EXPECT_NE(refused->body.find("value=\"yesterday\" aria-required=\"true\" aria-invalid=\"true\" "
                               "aria-describedby=\"start-error\"><span class=\"field-error\" id=\"start-error\">Enter "
                               "the start date as a date such as 14-Jul-2024.</span>"),
            std::string::npos);
  auto saved = Send("/organisations/contact", form,
                    {{"org", "1"}, {"ind", "6"}, {"job", "Surveyor"}, {"type", "56"}, {"start", "01-Dec-2026"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  saved = Send("/organisations/contact", form,  // sent twice: one contact
               {{"org", "1"}, {"ind", "6"}, {"job", "Surveyor"}, {"type", "56"}, {"start", "01-Dec-2026"}});
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 303);
  EXPECT_EQ(
      db_.Rows("SELECT job_title, type, valid_from, valid_to, display_name FROM contact WHERE individual_ref = 6"),
      (Table{{"Surveyor", "56", "2026-12-01 00:00:00", "NULL", "Miss E Treveal"}}));
  const std::string contact = db_.Rows("SELECT contact_ref FROM contact WHERE individual_ref = 6")[0][0];

  Form end = Open("/contacts/end?contact=" + contact + "&from=member");
  refused = Send("/contacts/end", end, {{"contact", contact}, {"from", "member"}, {"end", "30-Nov-2026"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  EXPECT_EQ(Summary(refused->body),
            (std::vector<std::string>{"end: The end date cannot be before the start date, 01-Dec-2026."}));
  saved = Send("/contacts/end", end, {{"contact", contact}, {"from", "member"}, {"end", "15-Dec-2026"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(saved->get_header_value("Location"), "/members/view?id=6&saved=contact-ended");
  EXPECT_EQ(db_.Rows("SELECT valid_to FROM contact WHERE contact_ref = " + contact), (Table{{"2026-12-15 00:00:00"}}));
  auto again = Get("/contacts/end?contact=" + contact);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 403);
  const std::string line = "Miss Elowen Treveal at Brackenridge Surveys Ltd";
  EXPECT_EQ(Changes(), (Table{{"alice", "ORGANISATION", "1", "contact added", "",
                               line + "; Job title: Surveyor; Type: Employee; From: 01-Dec-2026"},
                              {"alice", "INDIVIDUAL", "6", "contact added", "",
                               line + "; Job title: Surveyor; Type: Employee; From: 01-Dec-2026"},
                              {"alice", "ORGANISATION", "1", "contact ended", line, line + "; To: 15-Dec-2026"},
                              {"alice", "INDIVIDUAL", "6", "contact ended", line, line + "; To: 15-Dec-2026"}}));
}

TEST_F(EditingTest, AContactsAddressChangeIsShownWithItsOrganisationsChanges) {
  auto saved = Post("/address/save", {{"EntityType", "CONTACT"},
                                      {"SysRef", "5"},
                                      {"LocRef", "3"},
                                      {"Add1", "Market Square"},
                                      {"Add2", "Second floor"},
                                      {"Town", "Hollin Vale"},
                                      {"County", "Marshire"},
                                      {"Postcode", "ZZ7 9EE"},
                                      {"LocType", "2"},
                                      {"main_loc", "Y"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  auto page = Get("/organisations/view?id=3");
  ASSERT_TRUE(page);
  const std::string when = db_.Rows("SELECT changed_at FROM site_change")[0][0];
  EXPECT_EQ(Between(page->body, "<table class=\"list\" id=\"changes\">\r\n", "</table>"),
            "<tr><th>When</th><th>Who</th><th>What</th><th>Before</th><th>After</th></tr>\r\n<tr><td>" + when +
                "</td><td>alice</td><td>address changed (Mr O Bracklow)</td><td>Market Square, Hollin Vale, Marshire, "
                "ZZ7 9EE</td><td>Market Square, Second floor, Hollin Vale, Marshire, ZZ7 9EE</td></tr>\r\n");
  page = Get("/organisations/view?id=1");  // another organisation's contacts are not its own
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<h2>Changes</h2>\r\n<p>No change is on record.</p>"), std::string::npos);
}

// Contact 1 is Mr Marrable at organisation 1: his work number 6 and work address 2 are the contact's,
// beside his own (numbers 1 to 3, address 1) and the organisation's (numbers 4 and 5, address 7).
TEST_F(EditingTest, AContactsOwnTelephonesAndEmailsAreEditedOnItsPage) {
  auto page = Get("/contacts/view?contact=1");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  EXPECT_EQ(Between(page->body, "<h1>", "</h1>"), "Mr Edwin James Marrable at Brackenridge Surveys Ltd");
  EXPECT_EQ(Between(page->body, "<dl class=\"details\" id=\"details\">\r\n", "</dl>"),
            "<dt>Person</dt><dd><a href=\"/members/view?id=1\">Mr Edwin James Marrable</a></dd>\r\n"
            "<dt>Organisation</dt><dd><a href=\"/organisations/view?id=1\">Brackenridge Surveys Ltd</a></dd>\r\n"
            "<dt>Job title</dt><dd>Senior Surveyor</dd>\r\n<dt>Contact type</dt><dd>Employee</dd>\r\n"
            "<dt>From</dt><dd>01/03/2015</dd>\r\n");
  const std::string token = Token();
  auto make_main = [&](const std::string& kind, const std::string& field, const std::string& ref) {
    return " <form method=\"post\" action=\"/" + kind +
           "/main\" class=\"inline\"><input type=\"hidden\" "
           "name=\"_token\" value=\"" +
           token +
           "\"><input type=\"hidden\" name=\"entity\" value=\"CONTACT\">"
           "<input type=\"hidden\" name=\"sys\" value=\"1\"><input type=\"hidden\" name=\"" +
           field + "\" value=\"" + ref + "\"><button type=\"submit\">Make main</button></form>";
  };
  EXPECT_EQ(Between(page->body, "<table class=\"list\" id=\"telephones\">\r\n", "</table>"),
            "<tr><th>Type</th><th>Number</th><th>Ext</th><th>Default</th><th>Comments</th><th></th></tr>\r\n"
            "<tr data-telephone=\"6\"><td>Work telephone</td><td>01632 960500</td><td>214</td><td></td><td></td>"
            "<td><a href=\"/telephones/edit?entity=CONTACT&amp;sys=1&amp;tel=6\">Edit</a>" +
                make_main("telephones", "tel", "6") + "</td></tr>\r\n");
  EXPECT_EQ(Between(page->body, "<table class=\"list\" id=\"emails\">\r\n", "</table>"),
            "<tr><th>Type</th><th>Address</th><th>Default</th><th></th></tr>\r\n"
            "<tr data-email=\"2\"><td>Work e-mail</td><td>e.marrable@brackenridge.example.com</td><td></td><td><a "
            "href=\"/emails/edit?entity=CONTACT&amp;sys=1&amp;email=2\">Edit</a>" +
                make_main("emails", "email", "2") + "</td></tr>\r\n");
  EXPECT_NE(page->body.find("<a href=\"/telephones/edit?entity=CONTACT&amp;sys=1&amp;tel=0\">Add a telephone "
                            "number</a>"),
            std::string::npos);

  // A new main work number: the contact's own number loses the mark, the organisation's switchboard
  // and the person's own numbers keep theirs.
  Form form = Open("/telephones/edit?entity=CONTACT&sys=1&tel=0");
  EXPECT_NE(form.body.find("<option value=\"15\" selected>"), std::string::npos);  // a work telephone
  EXPECT_NE(form.body.find("<p>For <a href=\"/contacts/view?contact=1\">Mr Edwin James Marrable at Brackenridge "
                           "Surveys Ltd</a>.</p>"),
            std::string::npos);
  ASSERT_EQ(Post("/telephones/main", {{"entity", "CONTACT"}, {"sys", "1"}, {"tel", "6"}})->status, 303);
  auto saved = Send("/telephones/save", form,
                    {{"entity", "CONTACT"},
                     {"sys", "1"},
                     {"tel", "0"},
                     {"TelephoneStd", "01632"},
                     {"Telephone", "960520"},
                     {"TelephoneExt", "7"},
                     {"TelType", "15"},
                     {"main", "Y"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(saved->get_header_value("Location"), "/contacts/view?contact=1&saved=telephone");
  const std::string numbers =
      "SELECT telephone_ref, individual_ref, organisation_ref, Contact_Ref, type, number, extension, main_number, "
      "valid_to IS NOT NULL FROM telephone WHERE individual_ref = 1 OR organisation_ref = 1 ORDER BY telephone_ref";
  EXPECT_EQ(db_.Rows(numbers), (Table{{"1", "1", "NULL", "NULL", "11", "960101", "NULL", "Y", "0"},
                                      {"2", "1", "NULL", "NULL", "12", "900101", "NULL", "N", "0"},
                                      {"3", "1", "NULL", "NULL", "13", "960102", "NULL", "Y", "0"},
                                      {"4", "NULL", "1", "NULL", "15", "960500", "NULL", "Y", "0"},
                                      {"5", "NULL", "1", "NULL", "14", "960501", "NULL", "Y", "0"},
                                      {"6", "NULL", "1", "1", "15", "960500", "214", "N", "0"},
                                      {"14", "NULL", "1", "1", "15", "960520", "7", "Y", "0"}}));
  // Changed through UpdateTelephoneNumber, then number 6 made main from the list again and removed.
  form = Open("/telephones/edit?entity=CONTACT&sys=1&tel=14");
  EXPECT_EQ(ValueOf(form.body, "Telephone"), "960520");
  saved = Send("/telephones/save", form,
               {{"entity", "CONTACT"},
                {"sys", "1"},
                {"tel", "14"},
                {"TelephoneStd", "01632"},
                {"Telephone", "960521"},
                {"TelephoneExt", "7"},
                {"TelType", "15"},
                {"main", "Y"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  ASSERT_EQ(Post("/telephones/main", {{"entity", "CONTACT"}, {"sys", "1"}, {"tel", "6"}})->status, 303);
  form = Open("/telephones/edit?entity=CONTACT&sys=1&tel=14");
  saved = Send("/telephones/remove", form, {{"entity", "CONTACT"}, {"sys", "1"}, {"tel", "14"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(saved->get_header_value("Location"), "/contacts/view?contact=1&saved=telephone-removed");
  EXPECT_EQ(db_.Rows(numbers), (Table{{"1", "1", "NULL", "NULL", "11", "960101", "NULL", "Y", "0"},
                                      {"2", "1", "NULL", "NULL", "12", "900101", "NULL", "N", "0"},
                                      {"3", "1", "NULL", "NULL", "13", "960102", "NULL", "Y", "0"},
                                      {"4", "NULL", "1", "NULL", "15", "960500", "NULL", "Y", "0"},
                                      {"5", "NULL", "1", "NULL", "14", "960501", "NULL", "Y", "0"},
                                      {"6", "NULL", "1", "1", "15", "960500", "214", "Y", "0"},
                                      {"14", "NULL", "1", "1", "15", "960521", "7", "N", "1"}}));

  // A new main work e-mail takes the mark from the contact's other address only; the person's own
  // main address keeps it.
  form = Open("/emails/edit?entity=CONTACT&sys=1&email=0");
  EXPECT_NE(form.body.find("<option value=\"22\" selected>"), std::string::npos) << form.body;  // a work e-mail
  ASSERT_EQ(Post("/emails/main", {{"entity", "CONTACT"}, {"sys", "1"}, {"email", "2"}})->status, 303);
  saved = Send("/emails/save", form,
               {{"entity", "CONTACT"},
                {"sys", "1"},
                {"email", "0"},
                {"Email", "edwin@brackenridge.example.com"},
                {"EmailType", "22"},
                {"main", "Y"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(saved->get_header_value("Location"), "/contacts/view?contact=1&saved=email");
  const std::string email = db_.Rows("SELECT MAX(email_ref) FROM email")[0][0];
  const std::string addresses =
      "SELECT email_ref, individual_ref, organisation_ref, contact_ref, type, email_address, main_email, valid_to IS "
      "NOT NULL FROM email WHERE individual_ref = 1 OR organisation_ref = 1 ORDER BY email_ref";
  EXPECT_EQ(db_.Rows(addresses), (Table{{"1", "1", "NULL", "NULL", "21", "edwin.marrable@example.org", "Y", "0"},
                                        {"2", "1", "1", "1", "22", "e.marrable@brackenridge.example.com", "N", "0"},
                                        {"7", "NULL", "1", "NULL", "23", "www.brackenridge.example.com", "N", "0"},
                                        {email, "1", "1", "1", "22", "edwin@brackenridge.example.com", "Y", "0"}}));
  form = Open("/emails/edit?entity=CONTACT&sys=1&email=" + email);
  saved = Send("/emails/save", form,
               {{"entity", "CONTACT"},
                {"sys", "1"},
                {"email", email},
                {"Email", "ejm@brackenridge.example.com"},
                {"EmailType", "22"},
                {"main", "Y"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  ASSERT_EQ(Post("/emails/main", {{"entity", "CONTACT"}, {"sys", "1"}, {"email", "2"}})->status, 303);
  form = Open("/emails/edit?entity=CONTACT&sys=1&email=" + email);
  saved = Send("/emails/remove", form, {{"entity", "CONTACT"}, {"sys", "1"}, {"email", email}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(db_.Rows(addresses), (Table{{"1", "1", "NULL", "NULL", "21", "edwin.marrable@example.org", "Y", "0"},
                                        {"2", "1", "1", "1", "22", "e.marrable@brackenridge.example.com", "Y", "0"},
                                        {"7", "NULL", "1", "NULL", "23", "www.brackenridge.example.com", "N", "0"},
                                        {email, "1", "1", "1", "22", "ejm@brackenridge.example.com", "N", "1"}}));

  // Every change logged on the contact, listed on its page and among its organisation's changes.
  const Table expected{
      {"alice", "CONTACT", "1", "telephone made main", "Type: Work telephone; Number: 01632 960500; Extension: 214",
       "Type: Work telephone; Number: 01632 960500; Extension: 214; Main: yes"},
      {"alice", "CONTACT", "1", "telephone added", "",
       "Type: Work telephone; Number: 01632 960520; Extension: 7; Main: yes"},
      {"alice", "CONTACT", "1", "telephone changed", "Number: 01632 960520", "Number: 01632 960521"},
      {"alice", "CONTACT", "1", "telephone made main", "Type: Work telephone; Number: 01632 960500; Extension: 214",
       "Type: Work telephone; Number: 01632 960500; Extension: 214; Main: yes"},
      {"alice", "CONTACT", "1", "telephone removed", "Type: Work telephone; Number: 01632 960521; Extension: 7", ""},
      {"alice", "CONTACT", "1", "e-mail made main", "Type: Work e-mail; Address: e.marrable@brackenridge.example.com",
       "Type: Work e-mail; Address: e.marrable@brackenridge.example.com; Main: yes"},
      {"alice", "CONTACT", "1", "e-mail added", "",
       "Type: Work e-mail; Address: edwin@brackenridge.example.com; Main: yes"},
      {"alice", "CONTACT", "1", "e-mail changed", "Address: edwin@brackenridge.example.com",
       "Address: ejm@brackenridge.example.com"},
      {"alice", "CONTACT", "1", "e-mail made main", "Type: Work e-mail; Address: e.marrable@brackenridge.example.com",
       "Type: Work e-mail; Address: e.marrable@brackenridge.example.com; Main: yes"},
      {"alice", "CONTACT", "1", "e-mail removed", "Type: Work e-mail; Address: ejm@brackenridge.example.com", ""}};
  EXPECT_EQ(Changes(), expected);
  page = Get("/contacts/view?contact=1&saved=email-removed");
  ASSERT_TRUE(page);
  EXPECT_EQ(Between(page->body, "<p class=\"note\" id=\"notice\">", "</p>"), "The e-mail address was removed.");
  const std::string changes = Between(page->body, "<table class=\"list\" id=\"changes\">\r\n", "</table>");
  EXPECT_NE(changes.find("<td>alice</td><td>e-mail removed</td><td>Type: Work e-mail; Address: "
                         "ejm@brackenridge.example.com</td><td></td></tr>"),
            std::string::npos)
      << changes;
  page = Get("/organisations/view?id=1");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<td>alice</td><td>telephone added (Mr E Marrable)</td>"), std::string::npos);
  page = Get("/members/view?id=1");  // the person's own lists are not the contact's
  ASSERT_TRUE(page);
  EXPECT_EQ(Between(page->body, "<table class=\"list\" id=\"telephones\">", "</table>").find("960500"),
            std::string::npos);
}

TEST_F(EditingTest, AnEndedContactsNumbersAreListedAsHistoryOnly) {
  auto page = Get("/contacts/view?contact=4");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<p>This contact link has ended; its numbers and addresses are kept as history.</p>"),
            std::string::npos);
  EXPECT_NE(page->body.find("<h2>Telephones</h2>\r\n<p>No telephone number is on record.</p>\r\n<h2>E-mails</h2>"
                            "\r\n<p>No e-mail address is on record.</p>\r\n<h2>Changes</h2>"),
            std::string::npos)
      << page->body;
  const Table before = db_.Rows("SELECT * FROM telephone ORDER BY telephone_ref");
  Form form = Open("/telephones/edit?entity=CONTACT&sys=1&tel=0");
  auto refused = Send("/telephones/save", form,
                      {{"entity", "CONTACT"}, {"sys", "4"}, {"tel", "0"}, {"Telephone", "960414"}, {"TelType", "15"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(db_.Rows("SELECT * FROM telephone ORDER BY telephone_ref"), before);
  EXPECT_TRUE(Changes().empty());
}

TEST_F(EditingTest, NewMembersAndOrganisationsAreLogged) {
  const std::string member_form = "/members/new";
  auto saved = Post(member_form, {{"_submission", Submission(member_form)},
                                  {"Title", "Dr"},
                                  {"Forename", "Wenna"},
                                  {"Surname", "Tregarthen"},
                                  {"Email", "wenna@example.org"},
                                  {"TelephoneStd", "01632"},
                                  {"Telephone", "960444"},
                                  {"Add1", "Kingfisher Walk"},
                                  {"Town", "Hollin Vale"},
                                  {"Postcode", "ZZ7 5KW"},
                                  {"LocType", "1"},
                                  {"Cref", "44"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  const std::string org_form = "/organisations/new";
  saved = Post(org_form, {{"_submission", Submission(org_form)},
                          {"CompanyName", "Kestrel Rise Partners"},
                          {"Add1", "Kestrel Rise"},
                          {"Town", "Kirkhallow"},
                          {"Postcode", "ZZ2 4KR"},
                          {"LocType", "2"},
                          {"Cref", "44"}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 303) << saved->body;
  const std::string member = db_.Rows("SELECT individual_ref FROM individual WHERE surname = 'Tregarthen'")[0][0];
  const std::string org = db_.Rows(
      "SELECT organisation_ref FROM organisation WHERE company_name = 'Kestrel Rise "
      "Partners'")[0][0];
  EXPECT_EQ(Changes(),
            (Table{{"alice", "INDIVIDUAL", member, "member added", "",
                    "Name: Dr Wenna Tregarthen; Address: Kingfisher Walk, Hollin Vale, ZZ7 5KW; Telephone: 01632 "
                    "960444; E-mail: wenna@example.org"},
                   {"alice", "ORGANISATION", org, "organisation added", "",
                    "Name: Kestrel Rise Partners; Address: Kestrel Rise, Kirkhallow, ZZ2 4KR"}}));
}

}  // namespace
}  // namespace tarnbeck::site
