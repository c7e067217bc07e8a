#include "site/address_form.h"

#include "frame/web_text.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {

std::u16string Label(std::u16string_view key, std::u16string_view fallback) {
  return ToText(frame::GetWebText(u"General", std::u16string(key), std::u16string(fallback)));
}

namespace {

// The mandatory fields of the site's address form: address line 1, town and postcode.
std::u16string Validator() {
  return u"Add1," + Label(u"Address1", u"Address:") + u"|Town," + Label(u"Town", u"Town") + u"|Postcode," +
         Label(u"PostCode", u"PostCode") + u"|";
}

std::string TextRow(std::string_view name, const std::u16string& label, const std::u16string& value, bool mandatory,
                    std::string_view id = {}) {
  std::string field_id(id.empty() ? name : id);
  return "<tr><td class=\"Text\">" + std::string(mandatory ? "*" : "&nbsp;") + "</td><td class=\"Text\"><label for=\"" +
         field_id + "\">" + Escape(label) +
         "</label></td><td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"" + field_id + "\" name=\"" +
         std::string(name) + "\" maxlength=40 size=40 value=\"" + Escape(value) + "\"></td></tr>\r\n";
}

}  // namespace

std::string LookupOptions(const std::u16string& type_code, int32_t selected, bool none) {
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
         LookupOptions(u"CTRY", values.country_ref, true) + "</select></td></tr>\r\n";
  out += "<tr><td class=\"Text\">*</td><td class=\"Text\"><label for=\"LocType\">" +
         Escape(Label(u"LocType", u"Location Type")) +
         "</label></td><td class=\"Text\"><select name=\"LocType\" id=\"LocType\" class=\"AnswerText\">" +
         LookupOptions(u"LOCT", values.type, false) + "</select></td></tr>\r\n";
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

AddressValues PostedAddress(const PageRequest& page) {
  AddressValues values{page.Text("DisplayName"), page.Text("Differentiator"), page.Text("Add1"),
                       page.Text("Add2"),        page.Text("Add3"),           page.Text("Town"),
                       page.Text("County"),      page.Text("Postcode"),       page.Text("Comm"),
                       page.Text("main_loc"),    page.Number("Cref"),         page.Number("LocType")};
  if (values.country_ref < 0) values.country_ref = 0;
  return values;
}

std::vector<std::u16string> SplitMessages(const std::u16string& text) {
  std::vector<std::u16string> messages;
  size_t start = 0;
  while (start <= text.size()) {
    size_t bar = text.find(u'|', start);
    std::u16string item = text.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start);
    if (!item.empty()) messages.push_back(item);
    if (bar == std::u16string::npos) break;
    start = bar + 1;
  }
  return messages;
}

int32_t SaveAddress(const std::shared_ptr<Object>& address, const std::u16string& entity, int32_t sys_ref,
                    int32_t& link_ref, const AddressValues& values, bool check_only,
                    std::vector<std::u16string>& messages) {
  PutProperty(address, u"LastError", Variant(std::u16string()));
  std::vector<Variant> args{Variant(entity),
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
                            Variant(check_only),
                            Variant(false),
                            Variant(int32_t{0}),
                            Variant(int32_t{0}),
                            Variant(int32_t{0}),
                            Variant(int32_t{0}),
                            Variant(values.comments),
                            Variant(std::u16string())};
  const int32_t result = ToInt32(Call(address, u"AmmendLocation", args));
  if (result == -1) {
    messages = SplitMessages(ToText(GetProperty(address, u"LastError")));
  } else {
    link_ref = ToInt32(args[2]);
  }
  return result;
}

std::string MessageList(const std::vector<std::u16string>& messages) {
  if (messages.empty()) return {};
  std::string out = "<ul class=\"messages\" id=\"messages\">\r\n";
  for (const std::u16string& message : messages) {
    out += "<li>" + Escape(message) + "</li>\r\n";
  }
  return out + "</ul>\r\n";
}

}  // namespace tarnbeck::site
