// Enumerator: what a collection's NewEnum member returns. A host walks it with Next until it is done
// (the page-script host's "next" step; a for-each loop in a host language).
//
// Thread rules: as every Object, used only on the thread that created it.
// Ownership: it shares ownership of the collection it walks; items are handed out as Variants.
// A collection changed while it is walked: the enumerator walks the items as they were when it was
// made or as they are now, as its class states, and never reads freed items.
#ifndef TARNBECK_ENUMERATOR_H_
#define TARNBECK_ENUMERATOR_H_

#include "tarnbeck/export.h"
#include "tarnbeck/object.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT Enumerator : public Object {
 public:
  // Moves to the next item: true with `item` set to it, false (with `item` untouched) once every item
  // has been handed out, and false on every later call.
  virtual bool Next(Variant& item) = 0;
};

}  // namespace tarnbeck

#endif  // TARNBECK_ENUMERATOR_H_
