// Visitor: one browser on a `tarnbeck serve` process (support/serve_process.h) that saves new members
// through the site's form: a session cookie, the form's token, one post per member. Each member is a
// person with an address, a telephone number and an e-mail address, saved as one transaction.
#ifndef TARNBECK_TESTS_SITE_NEW_MEMBER_VISITOR_H_
#define TARNBECK_TESTS_SITE_NEW_MEMBER_VISITOR_H_

#include <httplib.h>

#include <regex>
#include <string>

namespace tarnbeck::site {

class Visitor {
 public:
  explicit Visitor(int port) : client_("127.0.0.1", port) {
    client_.set_read_timeout(10);
    client_.set_connection_timeout(2);
  }
  // Posts one new member with surname `surname`: its id when answered 303, 0 otherwise (also when
  // the server went away).
  int Post(const std::string& surname) {
    httplib::Headers headers;
    if (!cookie_.empty()) headers.emplace("Cookie", cookie_);
    auto form = client_.Get("/members/new", headers);
    if (!form || form->status != 200) return 0;
    if (form->has_header("Set-Cookie")) {
      const std::string header = form->get_header_value("Set-Cookie");
      cookie_ = header.substr(0, header.find(';'));
      headers = {{"Cookie", cookie_}};
    }
    httplib::Params params = {{"_token", Field(form->body, "_token")},
                              {"_submission", Field(form->body, "_submission")},
                              {"Title", "Mx"},
                              {"Forename", "Kit"},
                              {"Surname", surname},
                              {"Status", "51"},
                              {"Email", "kit@example.org"},
                              {"EmailType", "21"},
                              {"TelephoneStd", "01632"},
                              {"Telephone", "960123"},
                              {"TelephoneType", "11"},
                              {"Add1", "4 Crash Court"},
                              {"Town", "Fellgate"},
                              {"Postcode", "ZZ8 4CC"},
                              {"Cref", "44"},
                              {"LocType", "1"},
                              {"confirm", "1"}};
    auto saved = client_.Post("/members/new", headers, params);
    if (!saved || saved->status != 303) return 0;
    std::smatch match;
    const std::string location = saved->get_header_value("Location");
    return std::regex_search(location, match, std::regex(R"(id=(\d+))")) ? std::stoi(match[1]) : 0;
  }

 private:
  static std::string Field(const std::string& body, const std::string& name) {
    std::smatch match;
    return std::regex_search(body, match, std::regex("name=\"" + name + "\" value=\"([0-9a-f]+)\"")) ? match[1].str()
                                                                                                     : std::string();
  }

  httplib::Client client_;
  std::string cookie_;
};

}  // namespace tarnbeck::site

#endif  // TARNBECK_TESTS_SITE_NEW_MEMBER_VISITOR_H_
