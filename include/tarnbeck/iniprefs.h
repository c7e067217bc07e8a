// InIPrefs: reads, writes and deletes entries of profile (INI) files on the caller's behalf, with the
// behaviour of the Windows private profile functions: section and key names without regard to case,
// the file and the section created as needed, values read into a 2048-character buffer (so at most
// 2047 characters come back), texts in the ANSI code page (Windows-1252: other characters become
// "?"). Writes replace the file atomically and keep its comments and the order of the rest.
// File format and the lookup of relative file names: src/platform/profile_file.h.
//
// Errors: 5 for an empty file name and for a section name, key or value that the file could not
// hold as written (a line break, "]" in a section name, "=" in a key); 75 when the file cannot be
// read or written or is larger than 64 MiB.
// Thread rules: used on the thread that created it; it keeps no state. Writes to one file are
// serialised within the process.
#ifndef TARNBECK_INIPREFS_H_
#define TARNBECK_INIPREFS_H_

#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"

namespace tarnbeck {

class TARNBECK_EXPORT InIPrefs final : public BoundObject {
 public:
  // Sets the value of the key in the section (file and section created as needed).
  void ProfileSaveItem(const std::u16string& lpSectionName, const std::u16string& lpKeyName,
                       const std::u16string& lpValue, const std::u16string& inifile);
  // The value of the key, or `defaultValue` (less trailing spaces) when the entry is absent; an empty
  // value and an empty default both give the empty string.
  std::u16string ProfileGetItem(const std::u16string& lpSectionName, const std::u16string& lpKeyName,
                                const std::u16string& defaultValue, const std::u16string& inifile);
  // Removes the key from the section.
  void ProfileDeleteItem(const std::u16string& lpSectionName, const std::u16string& lpKeyName,
                         const std::u16string& inifile);
  // Removes the section with all its keys.
  void ProfileDeleteSection(const std::u16string& lpSectionName, const std::u16string& inifile);

  const frame::MemberTable& Members() const override;
};

}  // namespace tarnbeck

#endif  // TARNBECK_INIPREFS_H_
