// AddressDropDownList: the select element of a list of lookups, which every type row embeds.
#include <string>

#include "contacts/forms/diagnostics.h"
#include "contacts/forms/form_rows.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "frame/error_trap.h"
#include "frame/general_sql.h"
#include "frame/general_text.h"
#include "frame/module_state.h"
#include "frame/text_cache.h"
#include "platform/trim_spaces.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"

namespace tarnbeck {
namespace {

// The lookup references of a comma-separated list, each written as a whole number in decimal, so
// that nothing but numbers reaches the IN list. Spaces around an item and empty items are passed
// over. Errors: 13 for an item that is not a whole number, 6 for one beyond 32 bits.
std::u16string ReferenceList(const std::u16string& list) {
  std::u16string out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(u',', start);
    if (end == std::u16string::npos) end = list.size();
    const std::u16string item = platform::TrimSpaces(std::u16string_view(list).substr(start, end - start));
    start = end + 1;
    if (item.empty()) continue;
    const bool negative = item[0] == u'-';
    int64_t value = 0;
    size_t digits = negative ? 1 : 0;
    if (digits == item.size()) Raise(err::kTypeMismatch, u"the lookup list holds \"" + item + u"\", not a number");
    for (; digits < item.size(); ++digits) {
      const char16_t c = item[digits];
      if (c < u'0' || c > u'9') Raise(err::kTypeMismatch, u"the lookup list holds \"" + item + u"\", not a number");
      value = value * 10 + (c - u'0');
      if (value > int64_t{2147483648}) Raise(err::kOverflow, u"the lookup list holds \"" + item + u"\"");
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) Raise(err::kOverflow, u"the lookup list holds \"" + item + u"\"");
    if (!out.empty()) out += u',';
    out += Decimal(value);
  }
  return out;
}

}  // namespace

Variant address::AddressDropDownList(const std::u16string& AddressTypes, const int32_t& DefaultID,
                                     const std::u16string& SelectID, const bool& ContainsBoolean,
                                     const std::u16string& ContainsLookupType, const std::u16string& connectionString) {
  const frame::MemberCallScope call;  // one member call, as by name: the texts look at the database once
  const frame::ErrorTrap trap;
  std::u16string html;   // the element up to its last complete option
  std::u16string query;  // as far as it was built
  const auto diagnostic = [&] {
    return u"Query:" + forms::DiagnosticText(query) + u"<br>Contains:" + forms::DiagnosticText(ContainsLookupType) +
           u"<br>Contains Bool:" + std::u16string(forms::TrueFalse(ContainsBoolean));
  };
  const bool completed = trap.Run(
      last_error_,
      [&] {
        const std::u16string& connection_string = frame::ApplyConnectionString(connectionString);
        std::u16string filter;
        if (!ContainsLookupType.empty()) {
          frame::RequireNoNul(ContainsLookupType, u"ContainsLookupType");
          filter = ContainsBoolean ? u" AND " : u" AND NOT ";
          filter += u" lookup_code LIKE '" + frame::SqlQuoted(ContainsLookupType) + u"%'";
        }
        query = u"SELECT lookup_ref, lookup_full_desc FROM lookup WHERE lookup_ref IN (";
        const std::u16string references = ReferenceList(AddressTypes);
        query += references + u") " + filter + u" ORDER BY lookup_full_desc";
        if (references.empty()) return;  // names no lookup

        data::Connection connection;
        connection.Open(connection_string);
        data::Recordset rows;
        rows.Open(query, connection);
        if (rows.Eof()) return;
        // The id is the caller's text: encoded like any other attribute value.
        const std::u16string id = frame::HtmlEncode(SelectID);
        html = u"<select class=\"AnswerText\" id=\"" + id + u"\" name=\"" + id + u"\">\r\n";
        while (!rows.Eof()) {
          const int32_t ref = ToInt32(rows.Value(u"lookup_ref"));
          const std::u16string value = Decimal(ref);
          // A stored option text is markup like every label; the description is data and is encoded.
          const std::u16string text =
              forms::Label(value, frame::HtmlEncode(ToTextNullAsEmpty(rows.Value(u"lookup_full_desc"))), u"Lookup");
          html += u"\t<option value=\"" + value + u"\"" + (ref == DefaultID ? u" selected" : u"") + u">" + text +
                  u"</option>\r\n";
          rows.MoveNext();
        }
        html += u"</select>";
      },
      [&](const Error& error) { return forms::ErrorLine(error) + diagnostic(); });
  if (completed && trap.active() && !frame::CurrentModuleState().OnErrorOnly) last_error_ = diagnostic();
  return html.empty() ? Variant() : Variant(html);
}

}  // namespace tarnbeck
