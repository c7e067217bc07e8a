/*
 * Reads, writes and deletes entries of INI files through the platform's private-profile calls, for
 * hosts that reach the class by name. Each operation converts its UTF-16 arguments to the ANSI
 * code page, makes one platform call with the file name last, and keeps nothing between calls.
 * Writing and both kinds of deletion share one platform function and differ only in which
 * arguments are absent. The table at the end binds the names and argument order that callers use.
 */
#include "tarnbeck/iniprefs.h"

#include <array>

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "platform/codepage1252.h"
#include "platform/profile_file.h"

namespace tarnbeck {
namespace {

// Also passed as the size of the read buffer, so a value longer than this cannot come back whole.
constexpr uint32_t kValueBuffer = 2048;  // characters

}  // namespace

void InIPrefs::ProfileSaveItem(const std::u16string& lpSectionName, const std::u16string& lpKeyName,
                               const std::u16string& lpValue, const std::u16string& inifile) {
  const std::string key = platform::ToAnsi(lpKeyName);
  const std::string value = platform::ToAnsi(lpValue);
  platform::WritePrivateProfileString(platform::ToAnsi(lpSectionName), key, value, platform::ToAnsi(inifile));
}

std::u16string InIPrefs::ProfileGetItem(const std::u16string& lpSectionName, const std::u16string& lpKeyName,
                                        const std::u16string& defaultValue, const std::u16string& inifile) {
  // Left uninitialised, so only the first `count` characters that the platform call reports may be
  // read.
  std::array<char, kValueBuffer> buffer;
  const uint32_t count = platform::GetPrivateProfileString(platform::ToAnsi(lpSectionName), platform::ToAnsi(lpKeyName),
                                                           platform::ToAnsi(defaultValue), buffer.data(), kValueBuffer,
                                                           platform::ToAnsi(inifile));
  // A count of zero covers an empty value as well as an empty default, so the caller cannot tell
  // the two apart.
  if (count == 0) return std::u16string();
  return platform::FromAnsi(std::string_view(buffer.data(), count));
}

void InIPrefs::ProfileDeleteItem(const std::u16string& lpSectionName, const std::u16string& lpKeyName,
                                 const std::u16string& inifile) {
  const std::string key = platform::ToAnsi(lpKeyName);
  // An absent value asks for the key's removal, as in the Windows call of this name; an empty
  // string would store an empty value instead.
  platform::WritePrivateProfileString(platform::ToAnsi(lpSectionName), key, std::nullopt, platform::ToAnsi(inifile));
}

void InIPrefs::ProfileDeleteSection(const std::u16string& lpSectionName, const std::u16string& inifile) {
  // With the key absent too, the whole section goes, including its keys.
  platform::WritePrivateProfileString(platform::ToAnsi(lpSectionName), std::nullopt, std::nullopt,
                                      platform::ToAnsi(inifile));
}

const frame::MemberTable& InIPrefs::Members() const {
  using frame::Arg;
  using frame::Method;
  // Built on the first call and shared by all instances. The arguments must stay in the order of
  // the C++ parameters.
  static const frame::MemberTable table(
      u"InIPrefs",
      {
          Method<&InIPrefs::ProfileSaveItem>(
              u"ProfileSaveItem", {Arg(u"lpSectionName"), Arg(u"lpKeyName"), Arg(u"lpValue"), Arg(u"inifile")}),
          Method<&InIPrefs::ProfileGetItem>(
              u"ProfileGetItem", {Arg(u"lpSectionName"), Arg(u"lpKeyName"), Arg(u"defaultValue"), Arg(u"inifile")}),
          Method<&InIPrefs::ProfileDeleteItem>(u"ProfileDeleteItem",
                                               {Arg(u"lpSectionName"), Arg(u"lpKeyName"), Arg(u"inifile")}),
          Method<&InIPrefs::ProfileDeleteSection>(u"ProfileDeleteSection", {Arg(u"lpSectionName"), Arg(u"inifile")}),
      });
  return table;
}

TARNBECK_REGISTER_CLASS(InIPrefs)

}  // namespace tarnbeck
