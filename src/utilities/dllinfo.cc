/*
 * Finds the file that serves a class and the version text of that file. A class identifier leads
 * to a class id, the class id to a server path and the path to a version resource; DllPath stops
 * at the path and VersionInfo goes on to the version. The library's own classes are added to the
 * registry data before the first read, so they are found by the same route. A step that finds
 * nothing gives an empty text, which the later steps pass on.
 */
#include "tarnbeck/dllinfo.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <array>
#include <mutex>

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "platform/codepage1252.h"
#include "platform/md5.h"
#include "platform/registry_file.h"
#include "platform/version_resource.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/text.h"
#include "utilities/own_registration.h"

#ifndef TARNBECK_VERSION
#error "TARNBECK_VERSION is defined by the build"
#endif

namespace tarnbeck {
namespace utilities {
namespace {

constexpr uint32_t kRegistryBuffer = 1024;  // characters (bytes in the code page)
constexpr size_t kVersionTextArea = 255;    // characters kept of a FileVersion text

// realpath writes up to PATH_MAX bytes into the buffer. A path that cannot be resolved, for
// example because the file does not exist, gives an empty text.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::string();
  return resolved;
}

}  // namespace

std::string OwnModulePath() {
  static const std::string path = [] {
    Dl_info info{};
    // dladdr names the loaded file that contains the given address, and the address of this very
    // function lies in the library. The result is worked out once; if the name cannot be resolved,
    // it is kept as the loader gave it.
    if (::dladdr(reinterpret_cast<const void*>(&OwnModulePath), &info) == 0 || info.dli_fname == nullptr) {
      return std::string();
    }
    std::string resolved = RealPath(info.dli_fname);
    return resolved.empty() ? std::string(info.dli_fname) : resolved;
  }();
  return path;
}

std::u16string OwnClassId(std::u16string_view prog_id) {
  // A name-based identifier (the MD5 form): stable across builds and machines.
  platform::Md5 md5;
  // 15 is the length of the text without its terminating zero. Changing the text changes the class
  // id of every class.
  md5.Update("tarnbeck class ", 15);
  std::u16string lower(prog_id);
  // Lower-casing first gives spellings that differ just in ASCII case the same identifier.
  for (char16_t& c : lower) c = AsciiLower(c);
  md5.UpdateLowBytes(lower);
  platform::Md5Digest d = md5.Final();
  // Sets the version (3, name-based with MD5) and the variant bits of a UUID and keeps the other
  // bits: 0xA7 becomes 0x37 here, and 0xFF becomes 0xBF in byte 8.
  d[6] = static_cast<uint8_t>((d[6] & 0x0F) | 0x30);
  d[8] = static_cast<uint8_t>((d[8] & 0x3F) | 0x80);
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string id = u"{";
  for (size_t i = 0; i < d.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += u'-';
    id += kHex[d[i] >> 4];
    id += kHex[d[i] & 0xF];
  }
  return id + u"}";
}

void RegisterOwnClasses() {
  static std::once_flag once;
  // If the function throws, call_once leaves the flag unset and the next call tries again. The
  // entries are gathered in a local registry and handed over together at the end, so a throw
  // inside the loop hands over nothing.
  std::call_once(once, [] {
    const std::u16string server = FromUtf8(OwnModulePath());
    platform::Registry own;
    for (const std::u16string& prog_id : RegisteredIdentifiers()) {
      const std::u16string clsid = OwnClassId(prog_id);
      const std::u16string prog_key = u"HKEY_CLASSES_ROOT\\" + prog_id;
      const std::u16string class_key = u"HKEY_CLASSES_ROOT\\CLSID\\" + clsid;
      own.SetValue(prog_key, u"", platform::RegValue::String(prog_id));
      // ResolveServerPath reads this value to get from the identifier to the class id;
      // FindServerPath then reads the InprocServer32 value set below.
      own.SetValue(prog_key + u"\\CLSID", u"", platform::RegValue::String(clsid));
      own.SetValue(class_key, u"", platform::RegValue::String(prog_id));
      own.SetValue(class_key + u"\\ProgID", u"", platform::RegValue::String(prog_id));
      own.SetValue(class_key + u"\\InprocServer32", u"", platform::RegValue::String(server));
      own.SetValue(class_key + u"\\InprocServer32", u"ThreadingModel", platform::RegValue::String(u"Apartment"));
    }
    platform::AddProcessRegistrations(own);
  });
}

}  // namespace utilities

// The u prefix of the empty literal carries over to the text joined to it, so TARNBECK_VERSION
// must be a plain string literal.
std::u16string_view dllInfo::LibraryVersion() { return u"" TARNBECK_VERSION; }

std::u16string dllInfo::ReadRegistryString(const std::u16string& key_path, const std::u16string& value_name) const {
  // Has to come before the key is opened, or the library's own classes might not be found yet.
  utilities::RegisterOwnClasses();
  platform::RegKeyHandle key;
  if (platform::RegOpenClassesRootKey(platform::ToAnsi(key_path), key) != platform::kErrorSuccess) {
    return std::u16string();
  }
  std::array<char, utilities::kRegistryBuffer> buffer;
  // Holds the capacity of the buffer going in and the number of bytes stored coming out.
  uint32_t size = utilities::kRegistryBuffer;
  platform::RegType type = platform::RegType::kNone;
  const long result = platform::RegQueryValueEx(key, platform::ToAnsi(value_name), &type, buffer.data(), &size);
  // Closed before the result is tested, so both returns below leave no open key.
  platform::RegCloseKey(key);
  // Only texts are read back; the count includes the terminating zero.
  if (result != platform::kErrorSuccess || size == 0 ||
      (type != platform::RegType::kSz && type != platform::RegType::kExpandSz)) {
    return std::u16string();
  }
  // Drops the terminating zero. The test for size 0 above keeps this subtraction from wrapping
  // round.
  return platform::FromAnsi(std::string_view(buffer.data(), size - 1));
}

bool dllInfo::FindServerPath(const std::u16string& class_id, std::u16string& path) const {
  // When nothing is found, path keeps the value it had; ResolveServerPath relies on this and
  // ignores the result.
  if (class_id.empty()) return false;
  bool found = false;
  std::u16string server = ReadRegistryString(u"CLSID\\" + class_id + u"\\InprocServer32", u"");
  if (!server.empty()) {
    path = std::move(server);
    found = true;
  }
  // A registered local server wins over an in-process one.
  server = ReadRegistryString(u"CLSID\\" + class_id + u"\\LocalServer32", u"");
  if (!server.empty()) {
    path = std::move(server);
    found = true;
  }
  return found;
}

std::u16string dllInfo::ResolveServerPath(const std::u16string& prog_id) const {
  const std::u16string class_id = ReadRegistryString(prog_id + u"\\CLSID", u"");
  std::u16string path;
  if (!class_id.empty()) FindServerPath(class_id, path);
  return path;
}

std::u16string dllInfo::GetFileVersionText(const std::u16string& file_path) const {
  if (file_path.empty()) return std::u16string();
  // The path as the code-page text the system functions take.
  const std::string path = ToUtf8(platform::FromAnsi(platform::ToAnsi(file_path)));
  // The library's own file is no PE file: it reports the library's version.
  const std::string own = utilities::OwnModulePath();
  // The plain comparison comes first and saves resolving the path; the second one catches links to
  // the library. Without the test of own, a path that cannot be resolved would match an unknown
  // module path, both being empty.
  if (!own.empty() && (path == own || utilities::RealPath(path) == own)) {
    return std::u16string(LibraryVersion());
  }
  std::optional<std::vector<uint8_t>> resource = platform::ReadVersionResource(path);
  if (!resource) return std::u16string();
  // The first translation entry: a language and a code page, 16 bits each, low byte first.
  std::optional<platform::VersionValue> translation = platform::VerQueryValue(*resource, u"\\VarFileInfo\\Translation");
  if (!translation || translation->bytes.size() < 4) return std::u16string();
  const std::span<const uint8_t> t = translation->bytes;
  // The bytes 09 04 E4 04 give language 0x0409 and code page 0x04E4 (1252), which together name
  // the string table to read.
  const uint16_t language = static_cast<uint16_t>(t[0] | t[1] << 8);
  const uint16_t code_page = static_cast<uint16_t>(t[2] | t[3] << 8);
  std::optional<platform::VersionValue> version = platform::VerQueryValue(
      *resource, u"\\StringFileInfo\\" + platform::StringTableKey(language, code_page) + u"\\FileVersion");
  if (!version) return std::u16string();
  std::u16string text = platform::VersionText(*version);
  if (text.size() > utilities::kVersionTextArea) text.resize(utilities::kVersionTextArea);
  // The "A" functions give the text in the code page.
  return platform::FromAnsi(platform::ToAnsi(text));
}

std::u16string dllInfo::VersionInfo(const std::u16string& sObject) {
  // For a class of this library the path leads back to its own file, so the answer is
  // LibraryVersion. An unknown identifier gives an empty path and so an empty text.
  return GetFileVersionText(ResolveServerPath(sObject));
}

std::u16string dllInfo::DllPath(const std::u16string& sObject) { return ResolveServerPath(sObject); }

const frame::MemberTable& dllInfo::Members() const {
  static const frame::MemberTable table(
      u"dllInfo", {
                      frame::Method<&dllInfo::VersionInfo>(u"VersionInfo", {frame::Arg(u"sObject")}),
                      frame::Method<&dllInfo::DllPath>(u"DllPath", {frame::Arg(u"sObject")}),
                  });
  return table;
}

TARNBECK_REGISTER_CLASS(dllInfo)

}  // namespace tarnbeck
