// address: contact records (individuals, organisations, contacts, their locations and telephone
// numbers, their names) and the HTML rows of their input forms.
//
// Thread rules: used on the thread that created it; it shares the thread's ModuleState with every
// other object there. Ownership: the host holds it; a HostDictionary handed to it is shared, not copied.
#ifndef TARNBECK_ADDRESS_H_
#define TARNBECK_ADDRESS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"
#include "tarnbeck/host_dictionary.h"

namespace tarnbeck {

class TARNBECK_EXPORT address final : public BoundObject {
 public:
  // LastSql: the last SQL text a data method built or ran. LastError: the last error report or
  // diagnostic. The library never clears them.
  const std::u16string& GetLastSql() const { return last_sql_; }
  void PutLastSql(const std::u16string& value) { last_sql_ = value; }
  const std::u16string& GetLastError() const { return last_error_; }
  void PutLastError(const std::u16string& value) { last_error_ = value; }

  // Context members: store the argument in the thread's ModuleState.
  void SysDebug(bool& bDebug);
  void OnErrorOnly(bool& bErrOnly);
  void RemoteHostIP(std::u16string& IPAddress);
  void Connection(std::u16string& connectionString);
  void TextID(int32_t& TxtID);
  void appDictShowText(std::shared_ptr<HostDictionary>& dictObjDictShowText);
  void appDictWebConfig(std::shared_ptr<HostDictionary>& dictDictWebConfig);

  const frame::MemberTable& Members() const override;

 private:
  std::u16string last_sql_;
  std::u16string last_error_;
  // Cleared once the postcode look-up script include has been written.
  bool paf_script_pending_ = true;
};

}  // namespace tarnbeck

#endif  // TARNBECK_ADDRESS_H_
