/*
 * Keeps the form builders' bit masks as constant tables and hands them out as one list of
 * families. Each family refers to its flag table through a span, so nothing is copied and a
 * table's length follows from its rows. The same flag name can carry another bit in another table,
 * so a bit means something only together with its family.
 */
#include "bindings/form_masks.h"

namespace tarnbeck::bindings {
namespace {

// Flags combine by addition: TOWN and POSTCODE together are 64 + 512 = 576. Bits 1 and 2 name no
// row here.
constexpr MaskFlag kAddress[] = {
    {"DISPLAY_NAME", 4, "DisplayName"}, {"DIFFERENTIATOR", 8, "Differentiator"}, {"ADDRESS2", 16, "Add2"},
    {"ADDRESS3", 32, "Add3"},           {"TOWN", 64, "Town"},                     {"COUNTY", 128, "County"},
    {"COUNTRY_TEXT", 256, "Country"},   {"POSTCODE", 512, "Postcode"},            {"COUNTRY", 1024, "Cref"},
    {"COMMENTS", 2048, "Comm"},
};

// Bit 1 is unused; SURNAME (128) is read only by readonlybitwise: the surname row is always shown.
constexpr MaskFlag kUser[] = {
    {"TITLE", 2, "Title"},       {"FORENAMES", 4, "Forename"}, {"GENDER", 8, "Gender"},
    {"TELEPHONE", 16, "Telephone"}, {"FAX", 32, "Fax"},        {"DATE_OF_BIRTH", 64, "DOB"},
    {"SURNAME", 128, "Surname"}, {"EMAIL", 256, "Email"},      {"NI_NUMBER", 512, "NINumber"},
};

// These bits carry on above kUser's highest, 512, yet they belong to separate mask arguments; both
// rows together are 3072.
constexpr MaskFlag kUserAlternate[] = {
    {"SALUTATION", 1024, "Salutation"},
    {"HONOURS", 2048, "Honours"},
};

// Agrees with kUser up to DATE_OF_BIRTH, then parts from it: 128 is EMAIL here but SURNAME there,
// 256 the reverse, and NI_NUMBER is 2048 instead of 512.
constexpr MaskFlag kGrabDetails[] = {
    {"TITLE", 2, "Title"},          {"FORENAMES", 4, "Forename"}, {"GENDER", 8, "Gender"},
    {"TELEPHONE", 16, "Telephone"}, {"FAX", 32, "Fax"},           {"DATE_OF_BIRTH", 64, "DOB"},
    {"EMAIL", 128, "Email"},        {"SURNAME", 256, "Surname"},  {"NI_NUMBER", 2048, "NINumber"},
};

// Numbering starts again at 2 for the second pair of masks, so 2 is SALUTATION here and TITLE in
// kGrabDetails.
constexpr MaskFlag kGrabDetails1[] = {
    {"SALUTATION", 2, "salutation"},
    {"HONOURS", 4, "Honours"},
};

// The extension cells of the telephone and fax rows are left out by a bit of their own. The type,
// status and head-count rows need their lists and values; their fields are not named here.
constexpr MaskFlag kCompany[] = {
    {"ORGANISATION_TYPE", 2, ""},    {"FAX_WITHOUT_EXTENSION", 8, ""},        {"TELEPHONE", 16, "Telephone"},
    {"FAX", 32, "Fax"},              {"PARENT", 64, ""},                      {"TELEPHONE_WITHOUT_EXTENSION", 512, ""},
    {"ORGANISATION_STATUS", 2048, ""}, {"HEAD_COUNT", 4096, ""},
};

// A kCompany mask cannot be reused here: 64 is HEAD_COUNT in this table and PARENT in that one,
// and ORGANISATION_STATUS is 4 instead of 2048.
constexpr MaskFlag kCompanyMandatory[] = {
    {"ORGANISATION_TYPE", 2, ""}, {"ORGANISATION_STATUS", 4, ""}, {"TELEPHONE", 16, "Telephone"},
    {"FAX", 32, "Fax"},           {"HEAD_COUNT", 64, ""},         {"NAME", 128, "CompanyName"},
    {"EMAIL", 256, "Email"},
};

// Same bits as kCompanyMandatory except for HEAD_COUNT, which is 1024 here and 64 there.
constexpr MaskFlag kCompanyReadOnly[] = {
    {"ORGANISATION_TYPE", 2, ""}, {"ORGANISATION_STATUS", 4, ""}, {"TELEPHONE", 16, "Telephone"},
    {"FAX", 32, "Fax"},           {"NAME", 128, "CompanyName"},   {"EMAIL", 256, "Email"},
    {"HEAD_COUNT", 1024, ""},
};

// Callers receive the families in this order, which the header promises, so a new family needs its
// place in both lists.
constexpr MaskFamily kFamilies[] = {
    {"AddressRows", "BuildAddress", "detailsbitwise, mandatorybitwise", kAddress},
    {"UserRows", "BuildUser", "detailsbitwise, mandatorybitwise, readonlybitwise", kUser},
    {"UserAlternateRows", "BuildUser",
     "iAlternateViewBitwise, iAlternateMandBitwise, iAlternateROBitwise, iEditableIfEmptybitwise", kUserAlternate},
    {"GrabDetailsRows", "BuildGrabDetails", "detailsbitwise, emptybitwise", kGrabDetails},
    {"GrabDetailsRows1", "BuildGrabDetails", "detailsbitwise1, emptybitwise1", kGrabDetails1},
    {"CompanyRows", "BuildCompany", "detailsbitwise", kCompany},
    {"CompanyMandatory", "BuildCompany", "mandatorybitwise", kCompanyMandatory},
    {"CompanyReadOnly", "BuildCompany", "readonlybitwise", kCompanyReadOnly},
};

}  // namespace

// The span views static storage, so callers may keep it without owning or freeing anything.
std::span<const MaskFamily> FormMaskFamilies() { return kFamilies; }

}  // namespace tarnbeck::bindings
