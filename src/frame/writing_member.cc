/*
 * Constructing a WritingMember checks the texts, takes the write lock and applies the connection
 * string; the result of ApplyConnectionString is held by reference, not copied.
 */
#include "frame/writing_member.h"

#include "frame/general_sql.h"
#include "frame/module_state.h"

namespace tarnbeck::frame {

const std::u16string WritingMember::kStored;

void RequireNoNul(std::span<const NamedText> texts) {
  for (const NamedText& named : texts) RequireNoNul(named.text, named.argument);
}

WritingMember::WritingMember(std::span<const NamedText> texts, const std::u16string& connection_string)
    : checked_(texts), write_lock_(), connection_string_(ApplyConnectionString(connection_string)) {}

}  // namespace tarnbeck::frame
