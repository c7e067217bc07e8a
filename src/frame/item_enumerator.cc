/*
 * Hands out the stored items in order, one for each Next; once they run out, item is left
 * unchanged.
 */
#include "frame/item_enumerator.h"

#include "tarnbeck/error.h"

namespace tarnbeck::frame {

bool ItemEnumerator::Next(Variant& item) {
  if (next_ >= items_.size()) {
    return false;
  }
  item = items_[next_++];
  return true;
}

Variant ItemEnumerator::Invoke(std::u16string_view name, CallKind, std::span<Variant>) {
  Raise(err::kNotSupported, u"Enumerator." + std::u16string(name));
}

}  // namespace tarnbeck::frame
