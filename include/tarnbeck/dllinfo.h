// dllInfo: for a component's programmatic identifier ("Word.Application", "tarnbeck.cccheck"), the
// path of the file registered as its server and that file's version text.
//
// The registry is the library's stand-in (src/platform/registry_file.h): the registry file named by
// the setting RegistryFile (default "tarnbeck.reg" in the working directory; a missing file is an
// empty registry), with the library's own classes registered over it: every "tarnbeck." identifier
// resolves to the shared object that holds the library (its in-process server), whose version text
// is the library's version. Versions of other files come from the version resource of PE files.
//
// Lookups as the Windows functions make them: texts pass through the ANSI code page (Windows-1252;
// other characters become "?"), registry values through a 1024-character buffer (longer ones, and
// values that are no text, read as empty), class identifiers under CLSID\{...}\InprocServer32 and
// \LocalServer32 (a local server wins). The version text is the FileVersion of the string table
// named by the first translation entry, up to its first zero and at most 255 characters; a file
// without a translation entry, or without FileVersion in that table, gives the empty string. A
// registered value is used exactly as a path, so one with quotes or switches finds no file.
//
// Errors: 75 when the registry file cannot be read or is malformed (with the line). Absent keys and
// files without version resource give the empty string.
// Thread rules: used on the thread that created it; it keeps no state.
#ifndef TARNBECK_DLLINFO_H_
#define TARNBECK_DLLINFO_H_

#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"

namespace tarnbeck {

class TARNBECK_EXPORT dllInfo final : public BoundObject {
 public:
  // The version text of the server file registered for `sObject`, or empty.
  std::u16string VersionInfo(const std::u16string& sObject);
  // The server path registered for `sObject` (a local server wins over an in-process one), or empty.
  std::u16string DllPath(const std::u16string& sObject);

  const frame::MemberTable& Members() const override;

  // The version the library reports for its own file.
  static std::u16string_view LibraryVersion();

 private:
  // The default value (`value_name` empty) or named value of a key under HKEY_CLASSES_ROOT, empty when
  // absent, not a string or longer than the 1024-character buffer allows.
  std::u16string ReadRegistryString(const std::u16string& key_path, const std::u16string& value_name) const;
  bool FindServerPath(const std::u16string& class_id, std::u16string& path) const;
  std::u16string ResolveServerPath(const std::u16string& prog_id) const;
  std::u16string GetFileVersionText(const std::u16string& file_path) const;
};

}  // namespace tarnbeck

#endif  // TARNBECK_DLLINFO_H_
