// OleDB: the database connection string from server, user, password and database names, the password
// deciphered first (as decrypt.fDecryptString does) when asked.
//
// Thread rules: used on the thread that created it; it keeps no state. Ownership: the host holds it.
#ifndef TARNBECK_OLEDB_H_
#define TARNBECK_OLEDB_H_

#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT OleDB final : public BoundObject {
 public:
  // "Driver=SQL Server;server=S;uid=U;pwd=P;database=D;" as a Variant holding a string. A value
  // holding ';' or '{' is written in braces with each '}' doubled ({a;b} for a;b), so that no value
  // can end its attribute early or add another; every other value is written as it is. With
  // `bEncrypt` true, `sPassword` is first deciphered under StringCipherKey and the caller's variable
  // receives the plain password (an empty one stays empty).
  // Errors: 5 for a value holding a NUL character (it would cut the string short); those of
  // decrypt.fDecryptString when deciphering.
  Variant fAssembleString(const std::u16string& sServerName, const std::u16string& sUserID, std::u16string& sPassword,
                          const std::u16string& sDatabase, bool bEncrypt);

  const frame::MemberTable& Members() const override;
};

}  // namespace tarnbeck

#endif  // TARNBECK_OLEDB_H_
