// Mail merge: pick recipients among the members' e-mail addresses (filtered by membership status and
// by a name or address prefix, all shown ones selectable at once), give a subject line, pick a
// group's merge fields from the catalogue (MailMerge.GetMergeFields and ReturnMergeOptionsList),
// compose a text, and preview the subject and text merged for each recipient (BuildEmailText).
// Nothing is sent.
//
// The page is one form: filtering, choosing another group and selecting all post it back with what
// was typed and chosen, so that nothing typed is lost. Each address is offered and merged once: an
// address held by several e-mail rows (two people at one office address, a row kept twice) is the
// row with the lowest reference; ended rows, empty addresses and web pages are not recipients.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "site/sql_values.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// Shown only on a first visit; a preview carries the user's own text back into the form.
constexpr std::string_view kDefaultText = "Dear [Salutation],\r\n\r\nYour membership number is [MemberNo].\r\n";

std::shared_ptr<Object> NewMailMerge() { return CreateObject(u"tarnbeck.MailMerge"); }

// The e-mail rows a merge can go to, as a condition on `e` (email) and `i` (individual): an
// individual's current, non-empty address that is not a web page, and the first row of its address.
const std::u16string& Sendable() {
  static const std::u16string kCondition =
      u"e.email_address IS NOT NULL AND e.email_address <> '' AND (e.valid_to IS NULL OR e.valid_to > getdate()) AND "
      u"NOT EXISTS (SELECT 1 FROM lookup y WHERE y.lookup_ref = e.type AND y.lookup_code LIKE 'WWW%') AND NOT EXISTS "
      u"(SELECT 1 FROM email d JOIN individual di ON di.individual_ref = d.individual_ref WHERE d.email_address = "
      u"e.email_address AND d.email_ref < e.email_ref AND (d.valid_to IS NULL OR d.valid_to > getdate()) AND NOT "
      u"EXISTS (SELECT 1 FROM lookup dy WHERE dy.lookup_ref = d.type AND dy.lookup_code LIKE 'WWW%'))";
  return kCondition;
}

std::u16string Trimmed(std::u16string_view text) {
  const size_t start = text.find_first_not_of(u" \t");
  if (start == std::u16string_view::npos) return {};
  return std::u16string(text.substr(start, text.find_last_not_of(u" \t") - start + 1));
}

// What the form holds: the group of the merge fields, the recipients' filter, the choice, the
// subject and the text.
struct MergeForm {
  int32_t group = 1;
  int32_t status = 0;  // the individual status (lookup) shown; 0: everyone
  std::u16string search;
  std::vector<int32_t> chosen;  // e-mail rows, as posted
  std::u16string subject;
  std::u16string text;
};

struct Recipient {
  int32_t ref = 0;
  std::string name;
  std::string address;
  bool matches = false;  // matches the filter (else shown because it is chosen)
  bool chosen = false;
};

std::string NameOf(const Row& row) {
  std::string name;
  for (const char16_t* column : {u"title", u"forenames", u"surname"}) {
    const std::string part = row.Text(column);
    if (part.empty()) continue;
    if (!name.empty()) name += ' ';
    name += part;
  }
  return name;
}

std::u16string RefList(const std::vector<int32_t>& refs) {
  std::u16string list;
  for (int32_t ref : refs) {
    if (!list.empty()) list += u',';
    list += Decimal(ref);
  }
  return list;
}

// The recipients the filter matches and those chosen, by name. A chosen row that is no longer a
// recipient (ended, removed, a web page) is left out.
std::vector<Recipient> Recipients(const MergeForm& form) {
  std::u16string filter = u"1 = 1";
  if (form.status != 0) filter += u" AND i.individual_status = " + Decimal(form.status);
  if (!form.search.empty()) {
    const std::u16string pattern = PrefixPattern(form.search);
    filter += u" AND (i.surname LIKE " + pattern + u" OR i.forenames LIKE " + pattern + u" OR i.known_as LIKE " +
              pattern + u" OR e.email_address LIKE " + pattern + u")";
  }
  std::u16string wanted = filter;
  if (!form.chosen.empty()) wanted = u"(" + filter + u") OR e.email_ref IN (" + RefList(form.chosen) + u")";
  std::vector<Recipient> out;
  for (const Row& row :
       QueryRows(u"SELECT e.email_ref, e.email_address, i.title, i.forenames, i.surname, CASE WHEN " + filter +
                 u" THEN 1 ELSE 0 END AS matches FROM email e JOIN individual i ON i.individual_ref = "
                 u"e.individual_ref WHERE " +
                 Sendable() + u" AND (" + wanted + u") ORDER BY i.surname, i.forenames, e.email_ref")) {
    Recipient recipient;
    recipient.ref = row.Number(u"email_ref");
    recipient.name = NameOf(row);
    recipient.address = row.Text(u"email_address");
    recipient.matches = row.Number(u"matches") != 0;
    recipient.chosen = std::find(form.chosen.begin(), form.chosen.end(), recipient.ref) != form.chosen.end();
    out.push_back(std::move(recipient));
  }
  return out;
}

std::vector<int32_t> PostedRecipients(const PageRequest& page) {
  std::vector<int32_t> refs;
  const size_t count = page.request().get_param_value_count("to");
  for (size_t i = 0; i < count; ++i) {
    const std::string value = page.request().get_param_value("to", i);
    int32_t ref = 0;
    for (char c : value) {
      if (c < '0' || c > '9' || ref > 100000000) throw PageError(400, "A recipient must be an e-mail row number.");
      ref = ref * 10 + (c - '0');
    }
    if (!value.empty() && std::find(refs.begin(), refs.end(), ref) == refs.end()) refs.push_back(ref);
  }
  return refs;
}

std::string Option(int32_t value, int32_t selected, std::string_view text) {
  return "<option value=\"" + std::to_string(value) + "\"" + (value == selected ? " selected" : "") + ">" +
         Escape(text) + "</option>";
}

std::string ErrorOf(const std::vector<FieldError>& errors, std::string_view field) {
  for (const FieldError& error : errors) {
    if (error.field_id == field) return error.message;
  }
  return {};
}

// The message beside a field, and the attributes that tie the field to it.
std::string Invalid(const std::string& error, std::string_view field) {
  return error.empty() ? std::string() : " aria-invalid=\"true\" aria-describedby=\"" + std::string(field) + "-error\"";
}
std::string Beside(const std::string& error, std::string_view field) {
  return error.empty() ? std::string()
                       : " <span class=\"field-error\" id=\"" + std::string(field) +
                             "-error\">Error: " + Escape(error) + "</span>";
}

void Compose(PageRequest& page, const MergeForm& form, const std::vector<Recipient>& recipients,
             const std::vector<FieldError>& errors, const std::string& preview) {
  std::string body = ErrorSummaryHtml(errors);
  body += "<form method=\"post\" action=\"/mailmerge/preview\" id=\"MergeForm\">\r\n" +
          TokenField(page.session().token) + "\r\n";

  const std::string recipients_error = ErrorOf(errors, "recipients");
  // A group takes no aria-invalid: the message is tied to it by aria-describedby alone.
  body += "<fieldset id=\"recipients\"" +
          (recipients_error.empty() ? std::string() : " aria-describedby=\"recipients-error\"") +
          "><legend>Recipients</legend>\r\n<p><label for=\"status\">Status:</label> <select id=\"status\" "
          "name=\"status\">" +
          Option(0, form.status, "Everyone");
  for (const Row& row : QueryRows(u"SELECT l.lookup_ref, l.lookup_full_desc FROM lookup l JOIN lookup_type t ON "
                                  u"t.lookup_type_ref = l.lookup_type_ref WHERE t.lookup_type_code = 'INDS' ORDER BY "
                                  u"l.lookup_full_desc")) {
    body += Option(row.Number(u"lookup_ref"), form.status, row.Text(u"lookup_full_desc"));
  }
  body +=
      "</select> <label for=\"search\">Name or e-mail starts with:</label> <input id=\"search\" name=\"search\" "
      "size=\"20\" value=\"" +
      Escape(form.search) +
      "\"> <button type=\"submit\" name=\"do\" value=\"find\" id=\"find\">Find</button> <button type=\"submit\" "
      "name=\"do\" value=\"all\" id=\"select-all\">Select all shown</button></p>\r\n";
  if (!recipients_error.empty()) {
    body += "<p class=\"field-error\" id=\"recipients-error\">Error: " + Escape(recipients_error) + "</p>\r\n";
  }
  const size_t matching =
      std::count_if(recipients.begin(), recipients.end(), [](const Recipient& r) { return r.matches; });
  const size_t chosen =
      std::count_if(recipients.begin(), recipients.end(), [](const Recipient& r) { return r.chosen; });
  body += "<p id=\"recipient-count\">" + std::to_string(matching) +
          (matching == 1 ? " address matches" : " addresses match") + "; " + std::to_string(chosen) +
          " chosen.</p>\r\n<ul id=\"recipient-list\">\r\n";
  for (const Recipient& recipient : recipients) {
    body += "<li><label><input type=\"checkbox\" name=\"to\" value=\"" + std::to_string(recipient.ref) + "\"" +
            (recipient.chosen ? " checked" : "") + "> " + Escape(recipient.name) + " &lt;" + Escape(recipient.address) +
            "&gt;</label></li>\r\n";
  }
  body += "</ul>\r\n</fieldset>\r\n";

  const std::string subject_error = ErrorOf(errors, "subject");
  body += "<p><label for=\"subject\">Subject:</label> <input id=\"subject\" name=\"subject\" size=\"60\" value=\"" +
          Escape(form.subject) + "\"" + Invalid(subject_error, "subject") + ">" + Beside(subject_error, "subject") +
          "</p>\r\n";

  body += "<p><label for=\"group\">Group:</label> <select id=\"group\" name=\"group\">";
  for (const Row& row : QueryRows(u"SELECT web_mailmerge_group_ref, group_name FROM web_mailmerge_group ORDER BY "
                                  u"web_mailmerge_group_ref")) {
    body += Option(row.Number(u"web_mailmerge_group_ref"), form.group, row.Text(u"group_name"));
  }
  body +=
      "</select> <button type=\"submit\" name=\"do\" value=\"fields\" id=\"show-fields\">Show its fields</button>"
      "</p>\r\n";
  std::shared_ptr<Object> merge = NewMailMerge();
  Call(merge, u"GetMergeFields", {Variant(form.group), Variant(true), Variant(std::u16string())});
  const std::u16string options = ToText(Call(merge, u"ReturnMergeOptionsList", {}));
  body += "<p><label for=\"MergeFields\">Fields:</label><br><select id=\"MergeFields\" size=\"6\">" + ToUtf8(options) +
          "</select> <button type=\"button\" id=\"insert\" onclick=\"insertField()\">Insert the field</button></p>\r\n";
  body += "<p><label for=\"text\">Text:</label><br><textarea id=\"text\" name=\"text\" rows=\"8\" cols=\"70\">" +
          Escape(form.text) + "</textarea></p>\r\n";
  body +=
      "<p><button type=\"submit\" name=\"do\" value=\"preview\" id=\"preview\">Preview the merge</button></p>\r\n"
      "</form>\r\n";
  body += preview;
  body +=
      "<script>\r\nfunction insertField() {\r\n  var list = document.getElementById('MergeFields');\r\n"
      "  var text = document.getElementById('text');\r\n  if (list.selectedIndex < 0) { return; }\r\n"
      "  var field = list.options[list.selectedIndex].value;\r\n  var at = text.selectionStart || "
      "text.value.length;\r\n"
      "  text.value = text.value.slice(0, at) + field + text.value.slice(at);\r\n  text.focus();\r\n}\r\n</script>\r\n";
  page.set_failed(!errors.empty());
  page.Html("Mail merge", body, errors.empty() ? 200 : 422);
}

// The subject and text merged for each chosen recipient, with the "To" list as the library gives it.
std::string Preview(const MergeForm& form, const std::vector<Recipient>& recipients) {
  std::vector<int32_t> refs;
  for (const Recipient& recipient : recipients) {
    if (recipient.chosen) refs.push_back(recipient.ref);
  }
  std::shared_ptr<Object> merge = NewMailMerge();
  // GetEmailAddresses takes a list of fewer than two characters for none: one one-digit row is
  // written with a space before it, which the list's reading strips.
  std::u16string list = RefList(refs);
  if (list.size() < 2) list.insert(0, 1, u' ');
  std::string out = "<h2>Preview</h2>\r\n<p><label for=\"To\">To:</label> <select id=\"To\" size=\"" +
                    std::to_string(std::min<size_t>(refs.size(), 6)) + "\">" +
                    ToUtf8(ToText(Call(merge, u"GetEmailAddresses", {Variant(list), Variant(std::u16string())}))) +
                    "</select></p>\r\n";
  for (int32_t ref : refs) {
    std::u16string merged[2];
    for (int part = 0; part < 2; ++part) {
      std::vector<Variant> args{Variant(part == 0 ? form.subject : form.text), Variant(ref), Variant(form.group),
                                Variant(false), Variant(std::u16string())};
      merged[part] = ToText(Call(merge, u"BuildEmailText", args));
    }
    const std::u16string address = ToText(Call(merge, u"GetEmailAddress", {Variant(ref)}));
    out += "<div class=\"merged\" data-email=\"" + std::to_string(ref) + "\"><h3>" + Escape(address) +
           "</h3>\r\n<p class=\"subject\">Subject: " + Escape(merged[0]) + "</p>\r\n<pre>" + Escape(merged[1]) +
           "</pre></div>\r\n";
  }
  return out;
}

MergeForm ReadForm(const PageRequest& page) {
  MergeForm form;
  form.group = page.Number("group", 1);
  form.status = page.Number("status", 0);
  form.search = Trimmed(page.Text("search"));
  return form;
}

void MailMergePage(PageRequest& page) {
  MergeForm form = ReadForm(page);
  form.text = FromUtf8(kDefaultText);
  Compose(page, form, Recipients(form), {}, {});
}

// The form posted back: filtered, another group, all shown selected, or previewed.
void Post(PageRequest& page) {
  MergeForm form = ReadForm(page);
  form.chosen = PostedRecipients(page);
  form.subject = page.Text("subject");
  form.text = page.Text("text");
  // A post without a button's name (an older form, a script) asks for the preview.
  std::string action = page.Param("do");
  if (action.empty()) action = "preview";
  std::vector<Recipient> recipients = Recipients(form);
  if (action == "all") {
    for (Recipient& recipient : recipients) recipient.chosen = recipient.chosen || recipient.matches;
  }
  if (action != "preview") {
    Compose(page, form, recipients, {}, {});
    return;
  }
  std::vector<FieldError> errors;
  if (std::none_of(recipients.begin(), recipients.end(), [](const Recipient& r) { return r.chosen; })) {
    errors.push_back({"recipients", "Pick at least one recipient."});
  }
  if (Trimmed(form.subject).empty()) errors.push_back({"subject", "Enter a subject line."});
  Compose(page, form, recipients, errors, errors.empty() ? Preview(form, recipients) : std::string());
}

}  // namespace

void AddMailMergePages(Routes& routes) {
  routes.Get("/mailmerge/", MailMergePage);
  routes.Post("/mailmerge/preview", Post);
}

}  // namespace tarnbeck::site
