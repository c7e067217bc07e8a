/*
 * Builds HTML fragments for an owner's page as strings: current telephones, current e-mails and
 * the change log. The first two query the database themselves, using the owner for both the row
 * condition and the link parameters, while the change list only formats rows it is handed. Stored
 * text goes through one escaping cell helper, and the links and forms are put together as markup
 * beside it.
 */
#include "site/detail_lists.h"

#include <string>
#include <vector>

#include "site/html.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

std::string Cell(std::string_view text) {
  std::string cell = "<td>";
  cell.append(Escape(text)).append("</td>");
  return cell;
}

// Anything else, blank included, counts as no.
bool IsYes(const std::string& flag) { return flag == "Y" || flag == "y"; }

// The form of a "Make main" button for the owner's entry `ref`, posted to `action` as `field`.
std::string MakeMainButton(PageRequest& page, const DetailOwner& owner, std::string_view action, std::string_view field,
                           const std::string& ref) {
  // Only the text passed through Escape is escaped in this file, and `action`, `field` and `ref`
  // are appended as they are. Callers must pass fixed text and a decimal reference. The session's
  // token goes in as a field of the form, ahead of the entry's own fields.
  std::string form = "<form method=\"post\" action=\"";
  form.append(action).append("\" class=\"inline\">").append(TokenField(page.session().token));
  form.append("<input type=\"hidden\" name=\"entity\" value=\"").append(ToUtf8(owner.entity));
  form.append("\"><input type=\"hidden\" name=\"sys\" value=\"").append(std::to_string(owner.ref));
  form.append("\"><input type=\"hidden\" name=\"").append(field).append("\" value=\"").append(ref);
  form.append("\"><button type=\"submit\">Make main</button></form>");
  return form;
}

}  // namespace

std::string TelephoneList(PageRequest& page, const DetailOwner& owner, bool editable) {
  // RowsAtPlace writes exactly one `?` for each kind of owner, matched by the single bound
  // `owner.ref`. An end date still in the future counts as current, and the LEFT JOIN keeps a
  // number whose type has no lookup row.
  std::vector<Row> rows = QueryRows(
      u"SELECT t.telephone_ref, t.std_code, t.number, t.extension, t.main_number, t.comments, y.lookup_full_desc AS "
      u"type_desc FROM telephone t LEFT JOIN lookup y ON y.lookup_ref = t.type WHERE t." +
          owner.RowsAtPlace(u"Contact_Ref") + u" AND (t.valid_to IS NULL OR t.valid_to > getdate()) ORDER BY t.telephone_ref",
      {owner.ref});
  // Query already joins its parameters with `&amp;`, so it goes into the href without further
  // escaping.
  const std::string query = owner.Query();
  // Reference 0 stands for a new entry. The link is built before the empty check because it also
  // follows the "no number" message.
  const std::string add =
      editable ? "<p><a href=\"/telephones/edit?" + query + "&amp;tel=0\">Add a telephone number</a></p>\r\n"
               : std::string();
  std::string out = "<h2>Telephones</h2>\r\n";
  if (rows.empty()) return out + "<p>No telephone number is on record.</p>\r\n" + add;
  out +=
      "<table class=\"list\" id=\"telephones\">\r\n<tr><th>Type</th><th>Number</th><th>Ext</th><th>Default</th>"
      "<th>Comments</th><th></th></tr>\r\n";
  for (const Row& row : rows) {
    // Code 01234 and number 567890 show as "01234 567890"; without a code there is no leading
    // space.
    std::string number = row.Text(u"std_code");
    if (!number.empty()) number += ' ';
    number += row.Text(u"number");
    const std::string ref = std::to_string(row.Number(u"telephone_ref"));
    const bool main = IsYes(row.Text(u"main_number"));
    std::string actions;
    if (editable) {
      actions = "<a href=\"/telephones/edit?" + query + "&amp;tel=" + ref + "\">Edit</a>";
      // The main entry gets only its edit link, since there is nothing to switch.
      if (!main) actions.append(" ").append(MakeMainButton(page, owner, "/telephones/main", "tel", ref));
    }
    // `actions` is finished markup, so it is placed in a bare td; through Cell its tags would show
    // as text.
    out += "<tr data-telephone=\"" + ref + "\">" + Cell(row.Text(u"type_desc")) + Cell(number) +
           Cell(row.Text(u"extension")) + Cell(main ? "yes" : "") + Cell(row.Text(u"comments")) + "<td>" + actions +
           "</td></tr>\r\n";
  }
  return out + "</table>\r\n" + add;
}

std::string EmailList(PageRequest& page, const DetailOwner& owner, bool editable) {
  // Works as the telephone query does: one bound reference, entries with a future end date kept,
  // and order by reference so the list stays steady between views.
  std::vector<Row> rows = QueryRows(
      u"SELECT e.email_ref, e.email_address, e.main_email, y.lookup_full_desc AS type_desc FROM email e "
      u"LEFT JOIN lookup y ON y.lookup_ref = e.type WHERE e." +
          owner.RowsAtPlace(u"contact_ref") + u" AND (e.valid_to IS NULL OR e.valid_to > getdate()) ORDER BY e.email_ref",
      {owner.ref});
  const std::string query = owner.Query();
  const std::string add =
      editable ? "<p><a href=\"/emails/edit?" + query + "&amp;email=0\">Add an e-mail address</a></p>\r\n"
               : std::string();
  std::string out = "<h2>E-mails</h2>\r\n";
  if (rows.empty()) return out + "<p>No e-mail address is on record.</p>\r\n" + add;
  out += "<table class=\"list\" id=\"emails\">\r\n<tr><th>Type</th><th>Address</th><th>Default</th><th></th></tr>\r\n";
  for (const Row& row : rows) {
    const std::string ref = std::to_string(row.Number(u"email_ref"));
    const bool main = IsYes(row.Text(u"main_email"));
    std::string actions;
    if (editable) {
      actions = "<a href=\"/emails/edit?" + query + "&amp;email=" + ref + "\">Edit</a>";
      // The button posts the reference under the name `email`, the same parameter the edit link
      // uses.
      if (!main) actions.append(" ").append(MakeMainButton(page, owner, "/emails/main", "email", ref));
    }
    out += "<tr data-email=\"" + ref + "\">" + Cell(row.Text(u"type_desc")) + Cell(row.Text(u"email_address")) +
           Cell(main ? "yes" : "") + "<td>" + actions + "</td></tr>\r\n";
  }
  return out + "</table>\r\n" + add;
}

// Needs no page or owner, as it has no links or forms. Rows appear in the order given, so any
// sorting is up to the caller.
std::string ChangeList(const std::vector<Row>& rows) {
  std::string out = "<h2>Changes</h2>\r\n";
  if (rows.empty()) return out + "<p>No change is on record.</p>\r\n";
  out +=
      "<table class=\"list\" id=\"changes\">\r\n<tr><th>When</th><th>Who</th><th>What</th><th>Before</th>"
      "<th>After</th></tr>\r\n";
  for (const Row& row : rows) {
    out.append("<tr>").append(Cell(row.Text(u"changed_at"))).append(Cell(row.Text(u"user_name")));
    out.append(Cell(row.Text(u"what"))).append(Cell(row.Text(u"before_value"))).append(Cell(row.Text(u"after_value")));
    out.append("</tr>\r\n");
  }
  return out + "</table>\r\n";
}

}  // namespace tarnbeck::site
