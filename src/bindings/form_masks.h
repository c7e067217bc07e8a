// The bit masks of the form builders, named: for each family of masks (the masks of a builder in which
// the same bit means the same row) the bit of each row. Hosts that name flags instead of numbers
// (the Python package's enum.IntFlag per family) read them from here.
//
//   AddressRows        BuildAddress: detailsbitwise, mandatorybitwise
//   UserRows           BuildUser: detailsbitwise, mandatorybitwise, readonlybitwise
//   UserAlternateRows  BuildUser: iAlternateViewBitwise, iAlternateMandBitwise, iAlternateROBitwise,
//                      iEditableIfEmptybitwise
//   GrabDetailsRows    BuildGrabDetails: detailsbitwise, emptybitwise
//   GrabDetailsRows1   BuildGrabDetails: detailsbitwise1, emptybitwise1
//   CompanyRows        BuildCompany: detailsbitwise (its other masks use other bits for some rows)
//   CompanyMandatory   BuildCompany: mandatorybitwise
//   CompanyReadOnly    BuildCompany: readonlybitwise
//
// A test shows each row's bit to the builder, which must then write that row.
#ifndef TARNBECK_BINDINGS_FORM_MASKS_H_
#define TARNBECK_BINDINGS_FORM_MASKS_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "tarnbeck/export.h"

namespace tarnbeck::bindings {

struct MaskFlag {
  std::string_view name;   // upper snake case: TOWN, DATE_OF_BIRTH
  int16_t bit;
  std::string_view field;  // the form field of the row ("Town"), empty where the row has none of its own
};

struct MaskFamily {
  std::string_view name;     // AddressRows
  std::string_view builder;  // BuildAddress
  std::string_view masks;    // the mask arguments it is for, comma-separated
  std::span<const MaskFlag> flags;
};

// Every family, in the order above.
TARNBECK_EXPORT std::span<const MaskFamily> FormMaskFamilies();

}  // namespace tarnbeck::bindings

#endif  // TARNBECK_BINDINGS_FORM_MASKS_H_
