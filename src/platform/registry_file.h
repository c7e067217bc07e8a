// The registry stand-in: keys and values held in a registry file in the text format that the Windows
// registry editor exports ("Windows Registry Editor Version 5.00" in UTF-16LE with a byte-order mark,
// or "REGEDIT4"), read through stand-ins for RegOpenKeyExA / RegQueryValueExA under
// HKEY_CLASSES_ROOT.
//
// File format (as exported): a header line, then blocks of
//     [HKEY_CLASSES_ROOT\Some\Key]        a key (created with its parents)
//     @="default value"                   the key's default value
//     "Name"="text"                       string values; \\ and \" are the only escapes
//     "Name"=dword:0000002a               32-bit number
//     "Name"=hex(2):41,00,00,00           typed bytes (hex: is binary), "\" continues a line
//     "Name"=-                            removes the value
//     [-HKEY_CLASSES_ROOT\Some\Key]       removes the key and everything below it
// with blank lines and ";" comment lines anywhere. Root names may be written in full or short
// (HKCR, HKLM, HKCU). Key and value names match without regard to case. A file without a byte-order
// mark is read as UTF-8 when it is valid UTF-8, else as Windows-1252. The registry's own limits hold:
// a key name of at most 255 characters per level and 512 levels, a value name of at most 16383.
#ifndef TARNBECK_PLATFORM_REGISTRY_FILE_H_
#define TARNBECK_PLATFORM_REGISTRY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnbeck::platform {

inline constexpr size_t kMaxRegistryFileBytes = size_t{16} << 20;
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxKeyDepth = 512;
inline constexpr size_t kMaxValueNameLength = 16383;

// Value types, numbered as the registry numbers them.
enum class RegType : uint32_t {
  kNone = 0,
  kSz = 1,
  kExpandSz = 2,
  kBinary = 3,
  kDword = 4,
  kMultiSz = 7,
  kQword = 11,
};

struct RegValue {
  RegType type = RegType::kNone;
  // The value's bytes as the registry stores them: strings in UTF-16LE with their terminating zero.
  std::vector<uint8_t> data;

  static RegValue String(std::u16string_view text);
  // The text of a string value (kSz, kExpandSz), up to its first zero.
  std::u16string Text() const;
};

// A set of keys and values. Not thread-safe; share it only as const.
class Registry {
 public:
  // Parses the bytes of a registry file. Errors: tarnbeck::Error 75 naming `origin` and the line for
  // a file that is not in the format above.
  static Registry Parse(std::string_view bytes, std::string_view origin);

  // Key paths are full paths with their root ("HKEY_CLASSES_ROOT\CLSID"); an empty value name is
  // the default value.
  void CreateKey(std::u16string_view path);
  void SetValue(std::u16string_view path, std::u16string_view name, RegValue value);
  void DeleteValue(std::u16string_view path, std::u16string_view name);
  void DeleteKey(std::u16string_view path);  // with every key below it
  // Every key and value of `other` over these.
  void Merge(const Registry& other);

  bool HasKey(std::u16string_view path) const;
  // The value, or null.
  const RegValue* Find(std::u16string_view path, std::u16string_view name) const;

  // The whole registry as the registry editor exports it: version 5.00, UTF-16LE, CR LF.
  std::string Export() const;

  size_t key_count() const { return keys_.size(); }

 private:
  struct Entry {
    std::u16string name;  // as first written
    RegValue value;
    bool deleted = false;
  };
  struct Key {
    std::u16string path;  // as first written
    uint64_t order = 0;   // creation order, for Export
    std::vector<Entry> entries;
    std::unordered_map<std::u16string, size_t> index;  // folded name -> live entry
  };
  Key* FindKey(std::u16string_view path);
  const Key* FindKey(std::u16string_view path) const;

  // Folded path -> key. A key's descendants follow it as the range of paths that start with its
  // folded path and "\", so a removal is one range erase.
  std::map<std::u16string, Key> keys_;
  uint64_t next_order_ = 0;
};

// ---------------------------------------------------------------------------------------------------
// The registry the process consults

// Adds registrations that the running library makes for itself; they take precedence over the file.
void AddProcessRegistrations(const Registry& registrations);

// The path of the registry file: the setting RegistryFile, default "tarnbeck.reg" in the working
// directory. A missing file is an empty registry; the file is read again when it changes.
std::string RegistryFilePath();

// Results of the stand-in functions, as the Windows functions number them.
inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorMoreData = 234;

struct RegKeyHandle {
  std::u16string subkey;  // below HKEY_CLASSES_ROOT
  std::shared_ptr<const Registry> file;
  std::shared_ptr<const Registry> process;
};

// RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey, 0, KEY_READ): the classes root is HKEY_CLASSES_ROOT
// itself, then HKEY_CURRENT_USER\Software\Classes, then HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
// `subkey` is code-page text. Errors: tarnbeck::Error 75 for an unreadable or malformed file.
long RegOpenClassesRootKey(std::string_view subkey, RegKeyHandle& key);

// RegQueryValueExA: the value's type and data in `*size` bytes at most; strings in the code page with
// their terminating zero. kErrorMoreData (with the needed size in `*size`) when they do not fit.
long RegQueryValueEx(const RegKeyHandle& key, std::string_view name, RegType* type, char* data, uint32_t* size);

// RegCloseKey.
void RegCloseKey(RegKeyHandle& key);

}  // namespace tarnbeck::platform

#endif  // TARNBECK_PLATFORM_REGISTRY_FILE_H_
