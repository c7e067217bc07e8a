// The registrations the library makes for its own classes in the registry stand-in: for every
// identifier of the catalogue, "<identifier>\CLSID" names a class identifier whose InprocServer32 is
// the file that holds the library (the shared object, or the program it is linked into).
#ifndef TARNBECK_UTILITIES_OWN_REGISTRATION_H_
#define TARNBECK_UTILITIES_OWN_REGISTRATION_H_

#include <string>
#include <string_view>

namespace tarnbeck::utilities {

// The absolute path of the file that holds this code, symbolic links resolved; empty if unknown.
std::string OwnModulePath();

// The class identifier registered for `prog_id`, in braces, upper case: a name-based identifier
// made from the identifier without regard to case, the same in every build.
std::u16string OwnClassId(std::u16string_view prog_id);

// Adds the registrations once per process (later calls do nothing). Thread-safe.
void RegisterOwnClasses();

}  // namespace tarnbeck::utilities

#endif  // TARNBECK_UTILITIES_OWN_REGISTRATION_H_
