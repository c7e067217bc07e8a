// Adding and editing an address of an individual, an organisation or a contact: the address form
// with the stored values, posted to AmmendLocation. The check of mandatory fields uses the
// validator the site itself built for the form, never one sent back by the browser.
#include <string>
#include <vector>

#include "frame/web_text.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

std::u16string Decimal(int32_t number) { return FromUtf8(std::to_string(number)); }

struct Owner {
  std::u16string entity;
  std::u16string link_table;
  std::u16string link_ref;
  std::u16string owner_ref;
  std::string back;  // the owner's page, without the query's last value
};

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
    std::vector<Row> rows = QueryRows(u"SELECT organisation_ref FROM contact WHERE contact_ref = " + Decimal(sys_ref));
    return {u"CONTACT", u"contact_loc", u"cont_loc_ref", u"contact_ref",
            rows.empty() ? "/members/search"
                         : "/organisations/view?id=" + std::to_string(rows[0].Number(u"organisation_ref"))};
  }
  throw PageError(400, "An address belongs to an INDIVIDUAL, an ORGANISATION or a CONTACT.");
}

// The posted or stored values of the form.
struct AddressValues {
  std::u16string display_name, differentiator, add1, add2, add3, town, county, postcode, comments, main;
  int32_t country_ref = 0;
  int32_t type = 0;
};

std::u16string Label(std::u16string_view key, std::u16string_view fallback) {
  return ToText(frame::GetWebText(u"General", std::u16string(key), std::u16string(fallback)));
}

// The mandatory fields of the site's address form: address line 1, town and postcode.
std::u16string Validator() {
  return u"Add1," + Label(u"Address1", u"Address:") + u"|Town," + Label(u"Town", u"Town") + u"|Postcode," +
         Label(u"PostCode", u"PostCode") + u"|";
}

std::string Options(const std::u16string& type_code, int32_t selected, bool none) {
  std::vector<Row> rows = QueryRows(
      u"SELECT l.lookup_ref, l.lookup_full_desc FROM lookup l JOIN lookup_type t ON t.lookup_type_ref = "
      u"l.lookup_type_ref WHERE t.lookup_type_code = " +
      Quoted(type_code) + u" AND (l.valid_to IS NULL OR l.valid_to > getdate()) ORDER BY l.lookup_full_desc");
  std::string out = none ? "<option value=\"0\">[Not Specified]</option>" : "";
  for (const Row& row : rows) {
    int32_t ref = row.Number(u"lookup_ref");
    out += "<option value=\"" + std::to_string(ref) + "\"" + (ref == selected ? " selected" : "") + ">" +
           Escape(row.Text(u"lookup_full_desc")) + "</option>";
  }
  return out;
}

std::string TextRow(std::string_view name, const std::u16string& label, const std::u16string& value, bool mandatory,
                    std::string_view id = {}) {
  std::string field_id(id.empty() ? name : id);
  return "<tr><td class=\"Text\">" + std::string(mandatory ? "*" : "&nbsp;") + "</td><td class=\"Text\"><label for=\"" +
         field_id + "\">" + Escape(label) +
         "</label></td><td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"" + field_id + "\" name=\"" +
         std::string(name) + "\" maxlength=40 size=40 value=\"" + Escape(value) + "\"></td></tr>\r\n";
}

// The rows of the address form.
std::string AddressRows(const AddressValues& values) {
  std::string out;
  out += TextRow("Differentiator", Label(u"Differentiator", u"Differentiator:"), values.differentiator, false);
  out += TextRow("Add1", Label(u"Address1", u"Address:"), values.add1, true);
  out += TextRow("Add2", Label(u"Address2", u""), values.add2, false);
  out += TextRow("Add3", Label(u"Address3", u""), values.add3, false);
  out += TextRow("Town", Label(u"Town", u"Town"), values.town, true);
  out += TextRow("County", Label(u"County", u"County"), values.county, false);
  out += TextRow("Postcode", Label(u"PostCode", u"PostCode"), values.postcode, true, "PostCode");
  out +=
      "<tr><td class=\"Text\"></td><td class=\"Text\"></td><td class=\"Text\"><input class=\"AnswerButton\" "
      "id=\"PafButton\" name=\"PafButton\" value=\"Find Address\" type=\"button\" "
      "onclick=\"javascript: openPafWindow(this);\"></td></tr>\r\n";
  out += "<tr><td class=\"Text\">&nbsp;</td><td class=\"Text\"><label for=\"Cref\">" +
         Escape(Label(u"Country", u"Country")) +
         "</label></td><td class=\"Text\"><select name=\"Cref\" id=\"Cref\" class=\"AnswerText\">" +
         Options(u"CTRY", values.country_ref, true) + "</select></td></tr>\r\n";
  out += "<tr><td class=\"Text\">*</td><td class=\"Text\"><label for=\"LocType\">" +
         Escape(Label(u"LocType", u"Location Type")) +
         "</label></td><td class=\"Text\"><select name=\"LocType\" id=\"LocType\" class=\"AnswerText\">" +
         Options(u"LOCT", values.type, false) + "</select></td></tr>\r\n";
  out += "<tr><td class=\"Text\"></td><td class=\"Text\">" + Escape(Label(u"MainLocation", u"Main Location:")) +
         "</td><td class=\"Text\">";
  if (values.main == u"Y" || values.main == u"y") {
    out +=
        "<img src=\"../custom/tickbox_on.gif\" border=0 alt=\"main\"><input type=\"hidden\" id=\"main_loc\" "
        "name=\"main_loc\" value=\"Y\">";
  } else {
    out += "<input type=\"checkbox\" class=\"AnswerCheckBox\" id=\"main_loc\" name=\"main_loc\" value=\"Y\">";
  }
  out += "</td></tr>\r\n";
  out += "<tr><td class=\"Text\">&nbsp;</td><td class=\"Text\" valign=\"top\"><label for=\"Comm\">" +
         Escape(Label(u"LocationComments", u"Comments:")) +
         "</label></td><td class=\"Text\"><textarea rows=\"4\" class=\"AnswerText\" id=\"Comm\" name=\"Comm\">" +
         Escape(values.comments) + "</textarea></td></tr>\r\n";
  return out;
}

std::string OwnerName(const Owner& owner, int32_t sys_ref) {
  std::u16string sql =
      owner.entity == u"INDIVIDUAL"
          ? u"SELECT isNull(title, '') + ' ' + isNull(forenames, '') + ' ' + isNull(surname, '') AS name FROM "
            u"individual WHERE individual_ref = " +
                Decimal(sys_ref)
      : owner.entity == u"ORGANISATION"
          ? u"SELECT company_name AS name FROM organisation WHERE organisation_ref = " + Decimal(sys_ref)
          : u"SELECT display_name AS name FROM contact WHERE contact_ref = " + Decimal(sys_ref);
  std::vector<Row> rows = QueryRows(sql);
  if (rows.empty()) {
    throw PageError(404, "There is no such owner.");
  }
  return rows[0].Text(u"name");
}

void ShowForm(PageRequest& page, const Owner& owner, int32_t sys_ref, int32_t link_ref, const AddressValues& values,
              const std::vector<std::u16string>& messages) {
  std::string name = OwnerName(owner, sys_ref);
  std::string body;
  if (!messages.empty()) {
    body += "<ul class=\"messages\" id=\"messages\">\r\n";
    for (const std::u16string& message : messages) {
      body += "<li>" + Escape(message) + "</li>\r\n";
    }
    body += "</ul>\r\n";
  }
  body += "<p>For <a href=\"" + Escape(owner.back) + "\">" + Escape(name) + "</a>.</p>\r\n";
  body += "<form method=\"post\" action=\"/address/save\" id=\"AddressForm\" name=\"AddressForm\">\r\n" +
          TokenField(page.session().token) + "\r\n<table>\r\n" + AddressRows(values) + "</table>\r\n";
  body += "<input type=\"hidden\" name=\"EntityType\" value=\"" + Escape(owner.entity) +
          "\"><input type=\"hidden\" name=\"SysRef\" value=\"" + std::to_string(sys_ref) +
          "\"><input type=\"hidden\" name=\"LocRef\" value=\"" + std::to_string(link_ref) + "\">\r\n";
  body += "<p><button type=\"submit\" id=\"save\">Save the address</button></p>\r\n</form>\r\n";
  body += "<script src=\"../common/paf.js\"></script>\r\n";
  page.Html(link_ref == 0 ? "New address" : "Edit an address", body);
}

void EditAddress(PageRequest& page) {
  const int32_t sys_ref = page.Number("sys");
  const int32_t link_ref = page.Number("link");
  Owner owner = OwnerOf(page.Param("entity"), sys_ref);
  AddressValues values;
  if (link_ref != 0) {
    std::vector<Row> rows = QueryRows(
        u"SELECT k.differentiator, k.type, k.main_location, k.comments, l.display_name, l.address1, l.address2, "
        u"l.address3, l.town, l.county, l.postcode, l.country_ref FROM " +
        owner.link_table + u" k JOIN location l ON l.location_ref = k.location_ref WHERE k." + owner.link_ref + u" = " +
        Decimal(link_ref) + u" AND k." + owner.owner_ref + u" = " + Decimal(sys_ref));
    if (rows.empty()) {
      throw PageError(404, "That address is not on record for this owner.");
    }
    const Row& row = rows[0];
    auto text = [&](std::u16string_view column) { return ToTextNullAsEmpty(row[column]); };
    values = AddressValues{text(u"display_name"),  text(u"differentiator"),    text(u"address1"),
                           text(u"address2"),      text(u"address3"),          text(u"town"),
                           text(u"county"),        text(u"postcode"),          text(u"comments"),
                           text(u"main_location"), row.Number(u"country_ref"), row.Number(u"type")};
  } else {
    values.type = page.Number("type", 0);
  }
  ShowForm(page, owner, sys_ref, link_ref, values, {});
}

void SaveAddress(PageRequest& page) {
  const int32_t sys_ref = page.Number("SysRef");
  int32_t link_ref = page.Number("LocRef");
  Owner owner = OwnerOf(page.Param("EntityType"), sys_ref);
  AddressValues values{page.Text("DisplayName"), page.Text("Differentiator"), page.Text("Add1"),
                       page.Text("Add2"),        page.Text("Add3"),           page.Text("Town"),
                       page.Text("County"),      page.Text("Postcode"),       page.Text("Comm"),
                       page.Text("main_loc"),    page.Number("Cref"),         page.Number("LocType")};
  if (values.country_ref < 0) values.country_ref = 0;
  PutProperty(page.address(), u"LastError", Variant(std::u16string()));
  std::vector<Variant> args{Variant(owner.entity),
                            Variant(sys_ref),
                            Variant(link_ref),
                            Variant(values.display_name),
                            Variant(values.differentiator),
                            Variant(values.add1),
                            Variant(values.add2),
                            Variant(values.add3),
                            Variant(values.town),
                            Variant(values.county),
                            Variant(values.postcode),
                            Variant(std::u16string()),
                            Variant(values.country_ref),
                            Variant(values.main),
                            Variant(values.type),
                            Variant(Validator()),
                            Variant(false),
                            Variant(false),
                            Variant(int32_t{0}),
                            Variant(int32_t{0}),
                            Variant(int32_t{0}),
                            Variant(int32_t{0}),
                            Variant(values.comments),
                            Variant(std::u16string())};
  const int32_t result = ToInt32(Call(page.address(), u"AmmendLocation", args));
  if (result == -1) {
    std::vector<std::u16string> messages;
    std::u16string text = ToText(GetProperty(page.address(), u"LastError"));
    size_t start = 0;
    while (start <= text.size()) {
      size_t bar = text.find(u'|', start);
      std::u16string item = text.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start);
      if (!item.empty()) messages.push_back(item);
      if (bar == std::u16string::npos) break;
      start = bar + 1;
    }
    page.response().status = 422;
    ShowForm(page, owner, sys_ref, link_ref, values, messages);
    page.response().status = 422;
    return;
  }
  page.Redirect(owner.back + (result == 0 ? "&saved=unchanged" : "&saved=address"));
}

}  // namespace

void AddAddressPages(Routes& routes) {
  routes.Get("/address/edit", EditAddress);
  routes.Post("/address/save", SaveAddress);
}

}  // namespace tarnbeck::site
