// Helper: the report store's stored-text convention. Texts are kept in the database with every
// single quote doubled; the report classes show them with the doubling undone.
//
// Thread rules: holds no state; any thread. Ownership: the host or a report object holds it.
#ifndef TARNBECK_HELPER_H_
#define TARNBECK_HELPER_H_

#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"

namespace tarnbeck {

class TARNBECK_EXPORT Helper final : public BoundObject {
 public:
  // `theString` with every "'" replaced by "''". Accepts any text.
  std::u16string returnSQLFriendlyString(const std::u16string& theString) const;
  // `theString` with every "''" replaced by "'", left to right without overlap ("'''" gives "''").
  std::u16string returnDisplayFriendlyStringFromSQL(const std::u16string& theString) const;

  const frame::MemberTable& Members() const override;
};

}  // namespace tarnbeck

#endif  // TARNBECK_HELPER_H_
