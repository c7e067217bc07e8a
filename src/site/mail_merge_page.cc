// Mail merge: pick a group's merge fields from the catalogue (MailMerge.GetMergeFields and
// ReturnMergeOptionsList), compose a text, pick recipients by their e-mail rows, and preview the
// text merged for each of them (BuildEmailText). Nothing is sent.
#include <algorithm>
#include <string>
#include <vector>

#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// Shown only on a first visit; a preview carries the user's own text back into the form.
constexpr std::string_view kDefaultText = "Dear [Salutation],\r\n\r\nYour membership number is [MemberNo].\r\n";

std::u16string Decimal(int32_t number) { return FromUtf8(std::to_string(number)); }

std::shared_ptr<Object> NewMailMerge() { return CreateObject(u"tarnbeck.MailMerge"); }

// The e-mail rows a merge can go to: individuals' addresses that are not web pages.
std::vector<Row> Recipients() {
  // The null test on lookup_code is needed: NOT LIKE on a null is not true in SQL, so addresses
  // without a type, which the LEFT JOIN keeps, would otherwise disappear from the list.
  return QueryRows(
      u"SELECT e.email_ref, e.email_address, isNull(i.title, '') + ' ' + isNull(i.forenames, '') + ' ' + "
      u"isNull(i.surname, '') AS name FROM email e JOIN individual i ON i.individual_ref = e.individual_ref LEFT JOIN "
      u"lookup y ON y.lookup_ref = e.type WHERE (y.lookup_code IS NULL OR y.lookup_code NOT LIKE 'WWW%') ORDER BY "
      u"i.surname, i.forenames, e.email_ref");
}

// Reads every "to" field posted, one for each ticked box, in the order sent. Empty values are
// skipped and repeated ones kept.
std::vector<int32_t> ChosenRecipients(const PageRequest& page) {
  std::vector<int32_t> refs;
  const size_t count = page.request().get_param_value_count("to");
  for (size_t i = 0; i < count; ++i) {
    const std::string value = page.request().get_param_value("to", i);
    int32_t ref = 0;
    for (char c : value) {
      // The limit is tested before each further digit, which keeps the int32 from overflowing: a
      // value of 100000000 may still take one digit and reach 1000000009, while 100000001 followed
      // by any digit is refused. A minus sign is refused too.
      if (c < '0' || c > '9' || ref > 100000000) throw PageError(400, "A recipient must be an e-mail row number.");
      ref = ref * 10 + (c - '0');
    }
    if (!value.empty()) refs.push_back(ref);
  }
  return refs;
}

// Draws the whole page for both handlers. `preview` is markup and goes in unescaped; `text` is
// plain and is escaped. `chosen` decides which boxes are ticked.
void Compose(PageRequest& page, int32_t group, const std::u16string& text, const std::vector<int32_t>& chosen,
             const std::string& preview) {
  std::vector<Row> groups = QueryRows(
      u"SELECT web_mailmerge_group_ref, group_name FROM web_mailmerge_group ORDER BY web_mailmerge_group_ref");
  std::string body =
      "<form method=\"get\" action=\"/mailmerge/\" id=\"GroupForm\"><p><label for=\"group\">Group</label> "
      "<select id=\"group\" name=\"group\" onchange=\"this.form.submit()\">";
  for (const Row& row : groups) {
    int32_t ref = row.Number(u"web_mailmerge_group_ref");
    body += "<option value=\"" + std::to_string(ref) + "\"" + (ref == group ? " selected" : "") + ">" +
            Escape(row.Text(u"group_name")) + "</option>";
  }
  body += "</select> <button type=\"submit\">Show its fields</button></p></form>\r\n";

  std::shared_ptr<Object> merge = NewMailMerge();
  // Comes before ReturnMergeOptionsList on the same object: that call takes no arguments, so the
  // group can reach it only through what the object holds.
  Call(merge, u"GetMergeFields", {Variant(group), Variant(true), Variant(std::u16string())});
  std::u16string options = ToText(Call(merge, u"ReturnMergeOptionsList", {}));

  body += "<form method=\"post\" action=\"/mailmerge/preview\" id=\"MergeForm\">\r\n" +
          TokenField(page.session().token) + "\r\n<input type=\"hidden\" name=\"group\" value=\"" +
          std::to_string(group) + "\">\r\n";
  // The options are the library's own markup and go in as they are; escaping them would show tags
  // in place of a list.
  body += "<h2>Fields</h2>\r\n<p><select id=\"MergeFields\" size=\"6\">" + ToUtf8(options) +
          "</select> <button type=\"button\" id=\"insert\" onclick=\"insertField()\">Insert the field</button></p>\r\n";
  body += "<h2>Text</h2>\r\n<p><textarea id=\"text\" name=\"text\" rows=\"8\" cols=\"70\">" + Escape(text) +
          "</textarea></p>\r\n";
  body += "<h2>Recipients</h2>\r\n<ul id=\"recipients\">\r\n";
  for (const Row& row : Recipients()) {
    int32_t ref = row.Number(u"email_ref");
    // Ticks the boxes of the last post again, so a preview does not lose the selection.
    bool on = std::find(chosen.begin(), chosen.end(), ref) != chosen.end();
    body += "<li><label><input type=\"checkbox\" name=\"to\" value=\"" + std::to_string(ref) + "\"" +
            (on ? " checked" : "") + "> " + Escape(row.Text(u"name")) + " &lt;" + Escape(row.Text(u"email_address")) +
            "&gt;</label></li>\r\n";
  }
  body += "</ul>\r\n<p><button type=\"submit\" id=\"preview\">Preview the merge</button></p>\r\n</form>\r\n";
  body += preview;
  // The script puts the value of the selected option, not its caption, into the text at the
  // cursor, and does nothing while no field is selected.
  body +=
      "<script>\r\nfunction insertField() {\r\n  var list = document.getElementById('MergeFields');\r\n"
      "  var text = document.getElementById('text');\r\n  if (list.selectedIndex < 0) { return; }\r\n"
      "  var field = list.options[list.selectedIndex].value;\r\n  var at = text.selectionStart || "
      "text.value.length;\r\n"
      "  text.value = text.value.slice(0, at) + field + text.value.slice(at);\r\n  text.focus();\r\n}\r\n</script>\r\n";
  page.Html("Mail merge", body);
}

void MailMergePage(PageRequest& page) { Compose(page, page.Number("group", 1), FromUtf8(kDefaultText), {}, {}); }

// Builds the preview first, then hands it to Compose with the posted group, text and recipients,
// so the user can go on editing below the same choices. A malformed recipient ends the request
// before any merging.
void Preview(PageRequest& page) {
  const int32_t group = page.Number("group", 1);
  const std::u16string text = page.Text("text");
  const std::vector<int32_t> chosen = ChosenRecipients(page);
  std::string preview = "<h2>Preview</h2>\r\n";
  // No recipient is not treated as an error: the page comes back with a hint and the text intact.
  if (chosen.empty()) {
    preview += "<p id=\"nobody\">Pick at least one recipient.</p>\r\n";
  } else {
    std::shared_ptr<Object> merge = NewMailMerge();
    // GetEmailAddresses takes all recipients in one string, so 3 and 17 become "3,17".
    std::u16string refs;
    for (int32_t ref : chosen) {
      if (!refs.empty()) refs += u',';
      refs += Decimal(ref);
    }
    // The recipients as the library lists them for the page's "To" box.
    preview += "<p><select id=\"To\" size=\"" + std::to_string(std::min<size_t>(chosen.size(), 6)) + "\">" +
               ToUtf8(ToText(Call(merge, u"GetEmailAddresses", {Variant(refs), Variant(std::u16string())}))) +
               "</select></p>\r\n";
    // One merge for each chosen row, all on the same object. A reference posted twice is merged
    // and shown twice.
    for (int32_t ref : chosen) {
      std::vector<Variant> args{Variant(text), Variant(ref), Variant(group), Variant(false), Variant(std::u16string())};
      std::u16string merged = ToText(Call(merge, u"BuildEmailText", args));
      std::u16string address = ToText(Call(merge, u"GetEmailAddress", {Variant(ref)}));
      // The merged text is escaped inside a pre element, so line breaks show as typed and any tags
      // in it appear as plain text.
      preview += "<div class=\"merged\" data-email=\"" + std::to_string(ref) + "\"><h3>" + Escape(address) +
                 "</h3>\r\n<pre>" + Escape(merged) + "</pre></div>\r\n";
    }
  }
  Compose(page, group, text, chosen, preview);
}

}  // namespace

// Both paths are also written into the forms in Compose and must change together with them.
void AddMailMergePages(Routes& routes) {
  routes.Get("/mailmerge/", MailMergePage);
  routes.Post("/mailmerge/preview", Preview);
}

}  // namespace tarnbeck::site
