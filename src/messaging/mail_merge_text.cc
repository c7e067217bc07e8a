// MailMerge's e-mail members: the recipient listing, the address checks and the merge of member data
// into an e-mail text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/connection.h"
#include "data/recordset.h"
#include "frame/error_trap.h"
#include "frame/general_sql.h"
#include "frame/general_text.h"
#include "frame/module_state.h"
#include "messaging/mail_merge_field.h"
#include "messaging/mail_merge_pass.h"
#include "platform/decimal.h"
#include "platform/replace_all.h"
#include "platform/trim_spaces.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/mail_merge.h"

namespace tarnbeck {

namespace {

// The statements run for every recipient, with kNumber where the reference is written in decimal
// (SqlQuote leaves a number as it is). A noncharacter, so that no text of the host's holds it.
constexpr std::u16string_view kNumber = u"\uFDEF";
const std::u16string kEmailRowSql =
    u"SELECT isNull(individual_ref,0), isNull(organisation_ref,0) FROM email WHERE email_ref= \uFDEF";
const std::u16string kOrganisationMemberSql = u"SELECT member_ref FROM member WHERE organisation_ref = \uFDEF";
const std::u16string kIndividualMemberSql = u"SELECT member_ref FROM member WHERE individual_ref = \uFDEF";

// An element of the recipient list as a reference: optional sign and digits, in the 32-bit range.
// Errors: 13 when it is not a whole number, 6 when it is out of range.
int32_t WholeNumber(std::u16string_view element) {
  const std::u16string text = platform::TrimSpaces(element);
  size_t at = (!text.empty() && (text[0] == u'-' || text[0] == u'+')) ? 1 : 0;
  if (at == text.size()) {
    Raise(err::kTypeMismatch, u"\"" + text + u"\" is not an e-mail reference");
  }
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < u'0' || text[at] > u'9') {
      Raise(err::kTypeMismatch, u"\"" + text + u"\" is not an e-mail reference");
    }
    value = value * 10 + (text[at] - u'0');
    if (value > INT32_MAX + int64_t{1}) {
      Raise(err::kOverflow, u"e-mail reference " + text);
    }
  }
  if (text[0] == u'-') value = -value;
  if (value > INT32_MAX || value < INT32_MIN) {
    Raise(err::kOverflow, u"e-mail reference " + text);
  }
  return static_cast<int32_t>(value);
}

// "a,b,c": the references of `email_refs`, in decimal, joined by commas.
std::u16string ReferenceList(const std::u16string& email_refs) {
  std::u16string list;
  size_t from = 0;
  while (true) {
    const size_t comma = email_refs.find(u',', from);
    const std::u16string_view element =
        std::u16string_view(email_refs)
            .substr(from, comma == std::u16string::npos ? std::u16string::npos : comma - from);
    if (!list.empty()) list += u',';
    list += Decimal(WholeNumber(element));
    if (comma == std::u16string::npos) break;
    from = comma + 1;
  }
  return list;
}

// Whether `text` is HTML: it holds a tag, "<" followed by a letter, "/" or "!", closed by a later ">".
bool IsHtml(std::u16string_view text) {
  for (size_t at = text.find(u'<'); at != std::u16string_view::npos; at = text.find(u'<', at + 1)) {
    if (at + 1 >= text.size()) break;
    const char16_t next = text[at + 1];
    const bool opens = (next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z') || next == u'/' || next == u'!';
    if (opens && text.find(u'>', at + 2) != std::u16string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::u16string MailMerge::GetEmailAddresses(const std::u16string& emailRefs, const std::u16string& connectionString) {
  std::u16string options;
  std::u16string sql;
  frame::ErrorTrap trap;
  trap.Run(
      last_error_,
      [&] {
        merge_fields_.RemoveAll();
        if (emailRefs.size() < 2) {
          last_error_ = u"No email refs entered";
          return;
        }
        sql =
            u"SELECT isNull(o.company_name + ' ', '') + isNull(i.forenames + ' ', '') + "
            u"isNull(i.surname + ' ', '') + '(' + e.email_address + ')' FROM email e "
            u"LEFT JOIN individual i ON i.individual_ref = e.individual_ref "
            u"LEFT JOIN organisation o ON o.organisation_ref = e.organisation_ref WHERE e.email_ref IN (" +
            ReferenceList(emailRefs) + u") ORDER BY isNull(i.surname, o.company_name), e.email_ref";
        data::Connection connection;
        connection.Open(frame::ApplyConnectionString(connectionString), u"", u"", -1);
        data::Recordset rows;
        rows.Open(sql, connection, -1, -1, -1);
        for (; !rows.Eof(); rows.MoveNext()) {
          options += u"<option>" + frame::HtmlEncode(ToText(rows.Value(0))) + u"</option>";
        }
        rows.Close();
        connection.Close();
      },
      [&](const Error& error) {
        last_sql_ = sql;
        return frame::NumberedReport(error);
      });
  return options;
}

bool MailMerge::CheckEmailAddress(const std::u16string& emailAddress) { return frame::IsValidEmail(emailAddress); }

int32_t MailMerge::GetIndividualRef(const int32_t& emailRef) {
  const Variant ref = frame::LookupValue(
      u"SELECT isNull(individual_ref,0) FROM email WHERE email_ref= " + frame::SqlQuoted(Decimal(emailRef)), u"");
  return ref.IsBoolean() ? 0 : ToInt32(ref);
}

std::u16string MailMerge::GetEmailAddress(const int32_t& emailRef) {
  std::u16string address;
  frame::ErrorTrap trap;
  trap.Run(
      last_error_,
      [&] {
        address = ToText(frame::LookupValue(
            u"SELECT isNull(email_address,'') FROM email WHERE email_ref= " + frame::SqlQuoted(Decimal(emailRef)),
            u""));
        if (!CheckEmailAddress(address)) {
          address.clear();
        }
      },
      [&](const Error& error) { return frame::NumberedReport(error); });
  return address;
}

void MailMerge::RequireStatementsWithoutNul() const {
  for (const Variant& statement : sql_fields_.Items()) {
    if (statement.IsString()) frame::RequireNoNul(statement.string(), u"sql");
  }
}

int32_t MailMerge::FindMemberRef(int32_t ind, int32_t org) {
  const std::u16string& statement = ind <= 0 ? kOrganisationMemberSql : kIndividualMemberSql;
  const int32_t owner = ind <= 0 ? org : ind;
  const Variant ref = messaging::LookupNumbered(statement, kNumber, owner);
  const int32_t member = ref.IsBoolean() ? 0 : ToInt32(ref);
  last_sql_ = platform::ReplaceAll(statement, kNumber, Decimal(owner));
  return member;
}

std::u16string MailMerge::BuildEmailText(std::u16string& emailBody, const int32_t& emailRef, const int32_t& group,
                                         const bool& ReturnIfMergeValuesFalse, const std::u16string& connectionString) {
  std::u16string result;
  frame::ErrorTrap trap;
  trap.Run(
      last_error_,
      [&] {
        RequireStatementsWithoutNul();  // the host's, before the first statement runs
        bool all_present = true;
        int32_t member = 0;
        // Whether the values are encoded is decided on the text as given, not as member data makes it.
        const bool html = IsHtml(emailBody);

        data::Connection connection;  // held for the whole merge
        connection.Open(frame::ApplyConnectionString(connectionString), u"", u"", -1);
        if (std::optional<std::vector<Variant>> row =
                messaging::FirstRow(connection, kEmailRowSql, kNumber, emailRef, 2)) {
          const int32_t ind = ToInt32((*row)[0]);
          const int32_t org = ToInt32((*row)[1]);
          member = FindMemberRef(ind, org);
        }

        if (!LoadSqlFields(group)) {
          // Its error is trapped and reported: the text is not merged, and is no result.
          result.clear();
          return;
        }
        RequireStatementsWithoutNul();  // and those just loaded, before the first of them runs
        const std::vector<Variant> keys = sql_fields_.Keys();
        // The tokens as text up to the first key that has none; that key raises its error in its turn.
        std::vector<std::u16string> tokens;
        tokens.reserve(keys.size());
        try {
          for (const Variant& key : keys) tokens.push_back(ToText(key));
        } catch (const Error&) {
        }
        const size_t converted = tokens.size();
        messaging::TokenMerge merge(emailBody, std::move(tokens));
        try {
          for (size_t k = 0; k < keys.size(); ++k) {
            if (k == converted) ToText(keys[k]);  // raises
            if (!merge.Occurs(k)) continue;
            const Variant found =
                messaging::LookupNumbered(ToText(sql_fields_.Item(keys[k])), messaging::kMemberPlaceholder, member);
            std::u16string value;
            if (found.IsBoolean()) {  // no row, or a blank value
              if (ReturnIfMergeValuesFalse) all_present = false;
            } else {
              value = ToText(found);
              if (html) value = frame::HtmlEncode(value);
            }
            merge.Replace(k, std::move(value));
          }
        } catch (...) {
          emailBody = merge.Text();  // the replacements made before the error
          throw;
        }
        emailBody = merge.Text();
        if (all_present) result = emailBody;
        connection.Close();
      },
      [&](const Error& error) {
        result.clear();
        return frame::NumberedReport(error);
      });
  return result;
}

}  // namespace tarnbeck
