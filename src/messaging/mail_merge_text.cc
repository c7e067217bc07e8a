// MailMerge's e-mail members: the recipient listing, the address checks and the merge of member data
// into an e-mail text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/connection.h"
#include "data/recordset.h"
#include "data/sqlite_statements.h"
#include "data/write_lock.h"
#include "frame/error_trap.h"
#include "frame/general_sql.h"
#include "frame/general_text.h"
#include "frame/module_state.h"
#include "messaging/mail_merge_field.h"
#include "messaging/mail_merge_pass.h"
#include "messaging/single_select.h"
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
  // Spaces around an element are dropped, so "12, 7" reads as 12 and 7.
  const std::u16string text = platform::TrimSpaces(element);
  // Skips one sign. An empty element, as in "1,,2", and a sign alone both leave `at` at the end of
  // the text and raise 13 below.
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
    // Lets 2147483648 through, since a minus sign may still make it the smallest 32-bit value.
    // Testing at each digit stops a long run of digits before the 64-bit sum can overflow.
    if (value > INT32_MAX + int64_t{1}) {
      Raise(err::kOverflow, u"e-mail reference " + text);
    }
  }
  if (text[0] == u'-') value = -value;
  // Settles the one value the loop left open: "-2147483648" passes and "2147483648" raises 6.
  if (value > INT32_MAX || value < INT32_MIN) {
    Raise(err::kOverflow, u"e-mail reference " + text);
  }
  return static_cast<int32_t>(value);
}

// "a,b,c": the references of `email_refs`, in decimal, joined by commas.
std::u16string ReferenceList(const std::u16string& email_refs) {
  // Each element is parsed and written again, so only digits, minus signs and commas reach the IN
  // list: " +5,007" becomes "5,7". A trailing comma leaves an empty last element, which raises 13.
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
  // A "<" that opens no tag does not end the search: in "a < b <i>c</i>" the first is followed by
  // a space, and the second decides.
  for (size_t at = text.find(u'<'); at != std::u16string_view::npos; at = text.find(u'<', at + 1)) {
    if (at + 1 >= text.size()) break;
    const char16_t next = text[at + 1];
    const bool opens = (next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z') || next == u'/' || next == u'!';
    if (opens && text.find(u'>', at + 2) != std::u16string_view::npos) return true;
  }
  return false;
}

// What LookupValue (general_sql.h) gives for `row`, the first row of a merge statement: the
// trimmed text of its first column, or the boolean false for no row or a blank or null value.
Variant LookedUpValue(const std::optional<std::vector<Variant>>& row) {
  if (!row) return Variant(false);
  std::u16string text = platform::TrimSpaces(ToTextNullAsEmpty(row->front()) + u" ");
  if (text.empty()) return Variant(false);
  return Variant(std::move(text));
}

// The member_ref of the organisation `org` when `ind` is 0 or less, else of the individual `ind`,
// read on the merge's connection; 0 when there is none. `statement` receives the text it ran.
int32_t MemberRef(data::Connection& connection, int32_t ind, int32_t org, std::u16string& statement) {
  const std::u16string& sql = ind <= 0 ? kOrganisationMemberSql : kIndividualMemberSql;
  const int32_t owner = ind <= 0 ? org : ind;
  const Variant ref = LookedUpValue(messaging::FirstRow(connection, sql, kNumber, owner, 1));
  statement = platform::ReplaceAll(sql, kNumber, Decimal(owner));
  return ref.IsBoolean() ? 0 : ToInt32(ref);
}

// One read transaction over a recipient's statements on the embedded engine: they read one
// snapshot of the database, which they lock once instead of once each. Only a single SELECT
// (single_select.h) runs inside it; any other statement ends it first and runs as it
// would alone, in autocommit. Never begun under the write lock, whose transaction the connection
// may share. Ended at End or destruction; the pool rolls back one a failure left open.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(data::Connection& connection)
      : engine_(data::InWriteLockScope() ? nullptr
                                         : dynamic_cast<data::SqliteStatements*>(connection.session().get())) {}
  ~ReadSnapshot() {
    try {
      End();
    } catch (...) {  // the pool's reset ends it
    }
  }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  // Called right before one of the library's own single SELECTs runs on the connection.
  void Reading() {
    if (engine_ == nullptr || open_) return;
    engine_->Exec("BEGIN", {});
    open_ = true;
  }

  // Called right before the host's `statement` (T-SQL) runs on the connection.
  void Before(const std::u16string& statement) {
    if (engine_ == nullptr) return;
    if (OnlyReads(statement)) {
      Reading();
    } else {
      End();
    }
  }

  void End() {
    if (!open_) return;
    open_ = false;
    engine_->Exec("COMMIT", {});
  }

 private:
  static bool OnlyReads(const std::u16string& statement) { return messaging::SingleSelect(statement) != nullptr; }

  data::SqliteStatements* engine_;
  bool open_ = false;
};

}  // namespace

// Returns one <option> element for each address found. Errors do not leave the method: the trap
// turns them into a report by way of last_error_.
std::u16string MailMerge::GetEmailAddresses(const std::u16string& emailRefs, const std::u16string& connectionString) {
  // Both texts are declared outside the trapped step because the error handler needs `sql` and the
  // return needs `options`.
  std::u16string options;
  std::u16string sql;
  frame::ErrorTrap trap;
  trap.Run(
      last_error_,
      [&] {
        // Comes before the check of the argument, so even a call without references empties the
        // merge fields.
        merge_fields_.RemoveAll();
        if (emailRefs.size() < 2) {
          last_error_ = u"No email refs entered";
          return;
        }
        // A null name plus ' ' is null, so isNull drops the name together with its space. If
        // ReferenceList raises, `sql` has not been assigned, and the handler stores an empty
        // last_sql_.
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
          // Encoded so that "&" or "<" in a company name does not break the option markup.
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

// Has no trap, so a database error reaches the caller, unlike in GetEmailAddress. A null
// individual_ref and an e-mail that is not found both give 0.
int32_t MailMerge::GetIndividualRef(const int32_t& emailRef) {
  const Variant ref = frame::LookupValue(
      u"SELECT isNull(individual_ref,0) FROM email WHERE email_ref= " + frame::SqlQuoted(Decimal(emailRef)), u"");
  return ref.IsBoolean() ? 0 : ToInt32(ref);
}

// Returns the stored address only when it passes CheckEmailAddress, else the empty text. If the
// lookup raises, `address` has not been assigned and stays empty.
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

// Goes through all stored statements before one is run, so that a bad statement late in the list
// is met before earlier ones have taken effect. Values that are not text are passed over.
void MailMerge::RequireStatementsWithoutNul() const {
  for (const Variant& statement : sql_fields_.Items()) {
    if (statement.IsString()) frame::RequireNoNul(statement.string(), u"sql");
  }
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
        ReadSnapshot snapshot(connection);
        snapshot.Reading();  // the e-mail row and the member
        if (std::optional<std::vector<Variant>> row =
                messaging::FirstRow(connection, kEmailRowSql, kNumber, emailRef, 2)) {
          const int32_t ind = ToInt32((*row)[0]);
          const int32_t org = ToInt32((*row)[1]);
          member = MemberRef(connection, ind, org, last_sql_);
        }

        if (!LoadSqlFields(group, connection)) {  // a single SELECT of the library's, in the snapshot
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
            // On the merge's own connection: the same database, read as LookupValue reads it.
            const std::u16string statement = ToText(sql_fields_.Item(keys[k]));
            snapshot.Before(statement);
            const Variant found =
                LookedUpValue(messaging::FirstRow(connection, statement, messaging::kMemberPlaceholder, member, 1));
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
        snapshot.End();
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
