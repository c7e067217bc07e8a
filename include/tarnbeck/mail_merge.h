// MailMerge: the catalogue of merge fields of a mail-merge group and the merge of member data into
// e-mail texts.
//
// Two insertion-ordered lists with exact keys: the merge-field list (merge field -> description),
// which feeds the editors' drop-down, and the SQL-field list (merge field -> statement giving the
// field's value for one member), which the text merge uses. Both are filled from web_mailmerge for a
// group, whose web_mailmerge_permission rows decide its fields, or by the host field by field.
//
// Thread rules: used on the thread that created it; it shares the thread's ModuleState. Ownership:
// the host holds it; it owns its two field lists.
//
// Trapping: GetMergeFields, GetEmailAddresses, GetEmailAddress, BuildEmailText and the private
// LoadSqlFields catch their errors while the thread's SysDebug is on: LastError = "{number}:
// {description}", and the member returns its result as it stood. The other members never trap.
// Every text written into SQL is checked for U+0000 first (error 5).
#ifndef TARNBECK_MAIL_MERGE_H_
#define TARNBECK_MAIL_MERGE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/dictionary.h"
#include "tarnbeck/export.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

namespace data {
class Connection;
}  // namespace data

class TARNBECK_EXPORT MailMerge final : public BoundObject {
 public:
  // LastSql: the last SQL text a trapped failure left, or BuildEmailText's member look-up. LastError:
  // the last error report or message. The library never clears them.
  const std::u16string& GetLastSql() const { return last_sql_; }
  void PutLastSql(const std::u16string& value) { last_sql_ = value; }
  const std::u16string& GetLastError() const { return last_error_; }
  void PutLastError(const std::u16string& value) { last_error_ = value; }
  // When true (at creation), GetMergeFields / LoadSqlFields load their list from the database. The
  // library sets clearMergeObj only to true (GetMergeFields with `clear`); the host may set false.
  bool GetclearSqlMergeObj() const { return clear_sql_merge_obj_; }
  void PutclearSqlMergeObj(bool value) { clear_sql_merge_obj_ = value; }
  bool GetclearMergeObj() const { return clear_merge_obj_; }
  void PutclearMergeObj(bool value) { clear_merge_obj_ = value; }

  // Context members: store the argument in the thread's ModuleState.
  void SysDebug(bool& bDebug);
  void OnErrorOnly(bool& bErrOnly);
  void RemoteHostIP(std::u16string& IPAddress);
  void Connection(std::u16string& connectionString);
  void TextID(int32_t& TxtID);

  // ---------------------------------------------------------------------------------------------
  // Merge field catalogue

  // addMergeField(), addSqlField(): add the entry `MergeField` -> `Description` / `sql`.
  // Errors: 457 when the key is present (the list is unchanged); 13 for an object key.
  void addMergeField(const Variant& Description, const Variant& MergeField);
  void addSqlField(const Variant& sql, const Variant& MergeField);

  // ReturnMergeOptionsList(): per merge field, in list order,
  //   <option value="{field}">{GetWebText("MailMerge", field, description)}</option>
  // The field (data) is HTML-encoded; a page text found for the field is stored markup and kept as
  // it is, while the description it falls back to is data and encoded. "" for an empty list.
  // Errors: 5 for a field holding U+0000; those of GetWebText.
  std::u16string ReturnMergeOptionsList();

  void ClearMergeList() { merge_fields_.RemoveAll(); }
  void ClearSqlList() { sql_fields_.RemoveAll(); }

  // GetMergeFields(): with `clear`, empties the merge-field list and sets clearMergeObj. While
  // clearMergeObj is true, adds the group's fields (merge_field -> merge_description) in the order
  // of their descriptions; the flag stays true, so a second load without `clear` fails with 457 at
  // its first row and keeps what the first load added. Errors: 94 for a null column; the database's.
  void GetMergeFields(const int32_t& group, const bool& clear, const std::u16string& connectionString);

  // ---------------------------------------------------------------------------------------------
  // E-mail text merge

  // GetEmailAddresses(): empties the merge-field list, then one
  // "<option>{company }{forenames }{surname }({address})</option>" per e-mail row of the
  // comma-separated `emailRefs` (each part left out when null, the whole text HTML-encoded), ordered
  // by surname, or by company name where there is none. A list under 2 characters gives "" with
  // LastError = "No email refs entered". Errors: 13 when an element is not a whole number, 6 when it
  // is out of range; 94 for a row without address; the database's. Trapped: the options so far.
  std::u16string GetEmailAddresses(const std::u16string& emailRefs, const std::u16string& connectionString);

  // IsValidEmail of the address.
  bool CheckEmailAddress(const std::u16string& emailAddress);

  // The e-mail row's individual reference; 0 when it has none or there is no such row. Never traps.
  int32_t GetIndividualRef(const int32_t& emailRef);

  // The e-mail row's address when CheckEmailAddress accepts it, else "".
  std::u16string GetEmailAddress(const int32_t& emailRef);

  // BuildEmailText(): merges the member behind e-mail row `emailRef` into `emailBody`, which
  // receives the merged text. After loading the group's statements (LoadSqlFields), for each token
  // of the SQL-field list in list order that `emailBody` then contains (exact, case-sensitive): its
  // statement, with every "[/MEM]" replaced by the member reference in decimal (0 for none), is run
  // as stored and every occurrence of the token is replaced by its value. A value inserted for one
  // token that holds a later token is replaced in its turn. A value is missing when the statement
  // gives no row or a blank value; it is then "" and, with `ReturnIfMergeValuesFalse`, the result is
  // "". A value that is the text "False" is a value like any other. When `emailBody` is HTML (it holds
  // a tag as given), the values are HTML-encoded; a plain text receives them as they are. An empty
  // token occurs nowhere and is skipped. Result: the merged text, or "" as said. Errors: 5 for a
  // statement holding U+0000; the statements' and the database's. Trapped: "", with `emailBody`
  // merged as far as it got; a load of the group's statements that trapped its error merges nothing.
  // On the embedded engine the statements read one snapshot of the database while each is a single
  // SELECT; any other statement ends it and runs as it would alone (see mail_merge_text.cc).
  std::u16string BuildEmailText(std::u16string& emailBody, const int32_t& emailRef, const int32_t& group,
                                const bool& ReturnIfMergeValuesFalse, const std::u16string& connectionString);

  const frame::MemberTable& Members() const override;

 private:
  // Adds the group's statements (merge_field -> merge_sql) while clearSqlMergeObj is true,
  // keeping the statement of a field already present. Traps as the public members do, and then gives
  // false (LastError holds the report), so that a merge never goes on without the group's statements.
  // Read on `connection`, the merge's own.
  bool LoadSqlFields(int32_t group, data::Connection& connection);
  // Errors: 5 when a statement of the SQL-field list holds U+0000.
  void RequireStatementsWithoutNul() const;

  std::u16string last_sql_;
  std::u16string last_error_;
  bool clear_sql_merge_obj_ = true;
  bool clear_merge_obj_ = true;
  Dictionary merge_fields_;  // merge field -> description
  Dictionary sql_fields_;    // merge field -> SQL statement
};

}  // namespace tarnbeck

#endif  // TARNBECK_MAIL_MERGE_H_
