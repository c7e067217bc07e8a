// The postcode look-up behind ../common/paf.js: the addresses on record under a postcode (spaces and
// letter case ignored), as JSON, at most 50, each address once.
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "site/page.h"
#include "site/rows.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

constexpr int kMaxAddresses = 50;

void Lookup(PageRequest& page) {
  std::u16string postcode = page.Text("postcode");
  std::erase(postcode, u' ');
  nlohmann::json found = nlohmann::json::array();
  // The length is taken after the spaces are gone; outside 2 to 10 characters no query runs and
  // the reply is an empty array, not an error.
  if (postcode.size() >= 2 && postcode.size() <= 10) {
    // The trailing % makes this a prefix match: "AB1 2" becomes "AB12%", which also finds a stored
    // "AB1 2CD".
    std::vector<Row> rows = QueryRows(
        u"SELECT l.building_number, l.building_name, l.address1, l.address2, l.address3, l.town, l.county, "
        u"l.postcode, l.country FROM location l WHERE replace(l.postcode, ' ', '') LIKE ? ORDER BY l.postcode, "
        u"l.address1, l.location_ref",
        {postcode + u"%"});
    std::set<std::string> seen;
    for (const Row& row : rows) {
      std::string add1 = row.Text(u"address1");
      if (!row.Text(u"building_number").empty()) add1 = row.Text(u"building_number") + " " + add1;
      nlohmann::json address = {{"add1", add1},
                                {"add2", row.Text(u"address2")},
                                {"add3", row.Text(u"address3")},
                                {"town", row.Text(u"town")},
                                {"county", row.Text(u"county")},
                                {"postcode", row.Text(u"postcode")},
                                {"country", row.Text(u"country")}};
      std::string display = add1;
      // add3, county and country stay out of the display text, so rows that differ only in those
      // count as one address.
      for (const char* part : {"add2", "town", "postcode"}) {
        std::string text = address[part];
        if (!text.empty()) display += ", " + text;
      }
      if (!row.Text(u"building_name").empty()) display = row.Text(u"building_name") + ", " + display;
      // The first row in the query's order wins; later rows with the same display text are
      // dropped.
      if (!seen.insert(display).second) continue;
      address["display"] = display;
      found.push_back(std::move(address));
      // Counts addresses kept, not rows read, so duplicates do not use up the limit.
      if (found.size() >= kMaxAddresses) break;
    }
  }
  // With the replace handler, invalid UTF-8 in a row becomes U+FFFD; the default handler would
  // make dump throw.
  page.response().set_content(found.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                              "application/json; charset=utf-8");
}

}  // namespace

void AddPostcodeLookup(Routes& routes) { routes.Get("/common/paf-lookup", Lookup); }

}  // namespace tarnbeck::site
