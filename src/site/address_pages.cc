// Adding and editing an address of an individual, an organisation or a contact: the address form
// with the stored values, posted to AmmendLocation. The check of mandatory fields uses the
// validator the site itself built for the form, never one sent back by the browser.
#include <string>
#include <vector>

#include "site/address_form.h"
#include "site/form_errors.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "site/staff_accounts.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// An address as one line for the change log: its non-empty parts joined by ", ".
std::string AddressLine(std::initializer_list<std::u16string_view> parts) {
  // The separator is added only once something has been written, so the parts "A", "" and "B" give
  // "A, B" and empty parts alone give an empty line.
  std::string out;
  for (std::u16string_view part : parts) {
    if (!part.empty()) out += (out.empty() ? "" : ", ") + ToUtf8(part);
  }
  return out;
}

// The table and column names are joined straight into SQL text, since names cannot travel as
// parameters. They must therefore stay the literals set by OwnerOf and never be taken from a
// request.
struct Owner {
  std::u16string entity;
  std::u16string link_table;
  std::u16string link_ref;
  std::u16string owner_ref;
  std::string back;  // the owner's page, without the query's last value
};

// Turns the entity named in a request into fixed names for the queries. The match is exact,
// including case, and anything but the three known entities ends in a 400.
Owner OwnerOf(const std::string& entity, int32_t sys_ref) {
  if (entity == "INDIVIDUAL") {
    return {u"INDIVIDUAL", u"individual_loc", u"ind_loc_ref", u"individual_ref",
            "/members/view?id=" + std::to_string(sys_ref)};
  }
  if (entity == "ORGANISATION") {
    return {u"ORGANISATION", u"organisation_loc", u"org_loc_ref", u"organisation_ref",
            "/organisations/view?id=" + std::to_string(sys_ref)};
  }
  if (entity == "CONTACT") {
    // A contact has no page of its own here, so its way back is its organisation's page. A contact
    // without a row gets the search page instead, but OwnerName refuses that owner before the link
    // is used.
    std::vector<Row> rows = QueryRows(u"SELECT organisation_ref FROM contact WHERE contact_ref = ?", {sys_ref});
    return {u"CONTACT", u"contact_loc", u"cont_loc_ref", u"contact_ref",
            rows.empty() ? "/members/search"
                         : "/organisations/view?id=" + std::to_string(rows[0].Number(u"organisation_ref"))};
  }
  throw PageError(400, "An address belongs to an INDIVIDUAL, an ORGANISATION or a CONTACT.");
}

std::string OwnerName(const Owner& owner, int32_t sys_ref) {
  // The last branch serves every entity that is not one of the first two, which holds because
  // OwnerOf admits only three. Each part of an individual's name goes through isNull, since
  // joining a null with + would make the whole name null.
  const char16_t* sql =
      owner.entity == u"INDIVIDUAL"
          ? u"SELECT isNull(title, '') + ' ' + isNull(forenames, '') + ' ' + isNull(surname, '') AS name FROM "
            u"individual WHERE individual_ref = ?"
      : owner.entity == u"ORGANISATION" ? u"SELECT company_name AS name FROM organisation WHERE organisation_ref = ?"
                                        : u"SELECT display_name AS name FROM contact WHERE contact_ref = ?";
  std::vector<Row> rows = QueryRows(sql, {sys_ref});
  if (rows.empty()) {
    throw PageError(404, "There is no such owner.");
  }
  return rows[0].Text(u"name");
}

// The link `link_ref` of the owner, when it is one of its addresses that is not closed. PageError 403
// for another owner's link, one not on record, or a closed one (kept as history, never rewritten).
void RequireOpenLink(const Owner& owner, int32_t sys_ref, int32_t link_ref) {
  // Link and owner are matched together, so another owner's link gives no row, just like one that
  // does not exist. A valid_to still in the future counts as open, and one equal to the present
  // moment as closed.
  std::vector<Row> rows = QueryRows(
      u"SELECT CASE WHEN k.valid_to IS NULL OR k.valid_to > getdate() THEN 0 ELSE 1 END "
      u"AS closed FROM " +
          owner.link_table + u" k WHERE k." + owner.link_ref + u" = ? AND k." + owner.owner_ref + u" = ?",
      {link_ref, sys_ref});
  if (rows.empty()) {
    throw PageError(403, "That address is not on record for this owner.");
  }
  if (rows[0].Number(u"closed") != 0) {
    throw PageError(403, "That address is closed: it is kept as the owner's history and cannot be edited.");
  }
}

void ShowForm(PageRequest& page, const Owner& owner, int32_t sys_ref, int32_t link_ref, const AddressValues& values,
              const std::vector<std::u16string>& messages) {
  // Read before any markup is built, so that an owner who is not on record ends the request with a
  // 404.
  std::string name = OwnerName(owner, sys_ref);
  // The fields' labels are read only to place a failed save's messages.
  const std::vector<FieldError> errors =
      messages.empty() ? std::vector<FieldError>() : FieldErrorsOf(messages, SiteFormFields());
  // Not used again by name: the object has to stay alive while AddressRows runs below, so it must
  // be a named local declared before that call. A temporary would be gone at the end of its own
  // statement.
  const forms::FieldErrorScope marked(BuilderErrors(errors));
  std::string body = FailedFormSummary(page, errors);
  body += "<p>For <a href=\"" + Escape(owner.back) + "\">" + Escape(name) + "</a>.</p>\r\n" + MandatoryNote();
  body += "<form method=\"post\" action=\"/address/save\" id=\"AddressForm\" name=\"AddressForm\">\r\n" +
          TokenField(page.session().token) + "\r\n<table>\r\n" +
          AddressRows(page.address(), values, owner.entity, sys_ref, link_ref) + "</table>\r\n";
  body += "<p><button type=\"submit\" id=\"save\">Save the address</button></p>\r\n</form>\r\n";
  body += "<script src=\"../common/paf.js\"></script>\r\n";
  // A save refused for missing fields leaves link_ref as it was posted, so the title is still
  // right when the form comes back.
  page.Html(link_ref == 0 ? "New address" : "Edit an address", body);
}

// A link of 0 asks for a blank form, optionally with an address type from the query; any other
// link loads the stored address of that owner.
void EditAddress(PageRequest& page) {
  const int32_t sys_ref = page.Number("sys");
  const int32_t link_ref = page.Number("link");
  Owner owner = OwnerOf(page.Param("entity"), sys_ref);
  AddressValues values;
  if (link_ref != 0) {
    std::vector<Row> rows = QueryRows(
        u"SELECT k.differentiator, k.type, k.main_location, k.comments, l.display_name, l.address1, l.address2, "
        u"l.address3, l.town, l.county, l.postcode, l.country_ref FROM " +
            owner.link_table + u" k JOIN location l ON l.location_ref = k.location_ref WHERE k." + owner.link_ref +
            u" = ? AND k." + owner.owner_ref + u" = ?",
        {link_ref, sys_ref});
    if (rows.empty()) {
      throw PageError(404, "That address is not on record for this owner.");
    }
    // Runs after the check for an empty result, so an unknown link has already been answered with
    // 404 and what this adds is the 403 for a closed address.
    RequireOpenLink(owner, sys_ref, link_ref);
    const Row& row = rows[0];
    // Columns that are null in the database become empty texts for the form.
    auto text = [&](std::u16string_view column) { return ToTextNullAsEmpty(row[column]); };
    // Matched by position, so the order has to follow the declaration of AddressValues, as in
    // PostedAddress.
    values = AddressValues{text(u"display_name"),  text(u"differentiator"),    text(u"address1"),
                           text(u"address2"),      text(u"address3"),          text(u"town"),
                           text(u"county"),        text(u"postcode"),          text(u"comments"),
                           text(u"main_location"), row.Number(u"country_ref"), row.Number(u"type")};
  } else {
    values.type = page.Number("type", 0);
  }
  ShowForm(page, owner, sys_ref, link_ref, values, {});
}

void SaveAddressPage(PageRequest& page) {
  const int32_t sys_ref = page.Number("SysRef");
  int32_t link_ref = page.Number("LocRef");
  Owner owner = OwnerOf(page.Param("EntityType"), sys_ref);
  // A post names its owner and link itself: both are checked before anything is written.
  if (sys_ref <= 0) {
    throw PageError(400, "The address's owner is missing.");
  }
  try {
    // Called only for its check; the name is dropped. Its 404 is turned into a 400, because here
    // the owner comes from the posted form and not from the page's own URL.
    OwnerName(owner, sys_ref);
  } catch (const PageError&) {
    throw PageError(400, "The address's owner is not on record.");
  }
  if (link_ref < 0) {
    throw PageError(400, "The address to change is not one of the owner's.");
  }
  // A link of 0 stands for a new address and has nothing to check. A posted link must pass here
  // before it is used in the queries and the save below.
  if (link_ref != 0) RequireOpenLink(owner, sys_ref, link_ref);
  AddressValues values = PostedAddress(page);
  std::string before;
  // The old line has to be read before SaveAddress runs, as the stored row may differ afterwards.
  // For a new address `before` stays empty.
  if (link_ref != 0) {
    std::vector<Row> stored =
        QueryRows(u"SELECT l.address1, l.address2, l.address3, l.town, l.county, l.postcode FROM " + owner.link_table +
                      u" k JOIN location l ON l.location_ref = k.location_ref WHERE k." + owner.link_ref + u" = ?",
                  {link_ref});
    if (!stored.empty()) {
      std::vector<std::u16string> parts;
      for (std::u16string_view column : {u"address1", u"address2", u"address3", u"town", u"county", u"postcode"}) {
        // AddressLine takes views, so the converted texts are kept in `parts`, which outlives the
        // call.
        parts.push_back(FromUtf8(stored[0].Text(column)));
      }
      before = AddressLine({parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]});
    }
  }
  // Made from the posted values, not read back after the save.
  const std::string after =
      AddressLine({values.add1, values.add2, values.add3, values.town, values.county, values.postcode});
  std::vector<std::u16string> messages;
  // SaveAddress may overwrite link_ref with the reference of a new address, so the posted value is
  // kept to tell "address added" from "address changed".
  const int32_t posted_link = link_ref;
  int32_t result = 0;
  // The address and its change log line are stored together or not at all.
  try {
    WholeOrNothing([&] {
      result = SaveAddress(page.address(), owner.entity, sys_ref, link_ref, values, false, messages);
      // Only a result above 0 is logged: 0 means nothing changed and -1 that mandatory fields are
      // missing.
      if (result > 0) {
        RecordChange(page.session().user.empty() ? "-" : page.session().user, owner.entity, sys_ref,
                     posted_link == 0 ? "address added" : "address changed", before, after);
      }
    });
  } catch (const PageError&) {
    // Page errors go on with their own status and text. This handler stands first so that the
    // general one below cannot turn them into NothingStored.
    throw;
  } catch (const std::exception& error) {
    throw NothingStored(error.what());
  }
  if (result == -1) {
    // Shows the posted values again rather than the stored ones, so the user's typing is kept,
    // with the messages beside them and status 422 on the answer.
    ShowForm(page, owner, sys_ref, link_ref, values, messages);
    page.response().status = 422;
    return;
  }
  // For an owner that OwnerName accepted, `back` already carries "?id=", so the outcome is joined
  // with "&". Because of the redirect, reloading the page that follows does not post the form
  // again.
  page.Redirect(owner.back + (result == 0 ? "&saved=unchanged" : "&saved=address"));
}

}  // namespace

// The form built by ShowForm posts to "/address/save" as a literal, so the two have to change
// together.
void AddAddressPages(Routes& routes) {
  routes.Get("/address/edit", EditAddress);
  routes.Post("/address/save", SaveAddressPage);
}

}  // namespace tarnbeck::site
