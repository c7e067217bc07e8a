// MailMerge: the catalogue of merge fields of a mail-merge group and the merge of member data into
// e-mail texts.
//
// Thread rules: used on the thread that created it. Ownership: the host holds it; it owns its two
// field lists.
#ifndef TARNBECK_MAIL_MERGE_H_
#define TARNBECK_MAIL_MERGE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/dictionary.h"
#include "tarnbeck/export.h"
#include "tarnbeck/host_dictionary.h"

namespace tarnbeck {

class TARNBECK_EXPORT MailMerge final : public BoundObject {
 public:
  const std::u16string& GetLastSql() const { return last_sql_; }
  void PutLastSql(const std::u16string& value) { last_sql_ = value; }
  const std::u16string& GetLastError() const { return last_error_; }
  void PutLastError(const std::u16string& value) { last_error_ = value; }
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

  const frame::MemberTable& Members() const override;

 private:
  std::u16string last_sql_;
  std::u16string last_error_;
  bool clear_sql_merge_obj_ = true;
  bool clear_merge_obj_ = true;
  Dictionary merge_fields_;  // merge field -> description
  Dictionary sql_fields_;    // merge field -> SQL statement
};

}  // namespace tarnbeck

#endif  // TARNBECK_MAIL_MERGE_H_
