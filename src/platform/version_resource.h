// Version resources: the stand-in for GetFileVersionInfoSizeA, GetFileVersionInfoA and
// VerQueryValueA. Reads the VS_VERSIONINFO resource of a PE file (a Windows executable or DLL, 32 or
// 64 bit) and looks up its blocks. Every offset a file gives is checked before it is used: a file that
// is truncated or lies about its structures gives no resource (or no value), never a read outside
// what was read from the file.
#ifndef TARNBECK_PLATFORM_VERSION_RESOURCE_H_
#define TARNBECK_PLATFORM_VERSION_RESOURCE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnbeck::platform {

// The bytes of the version resource of the PE file at `path` (a UTF-8 path), trimmed to the length
// its VS_VERSIONINFO header states; nullopt when the file cannot be read, is no PE file or has no
// well-formed version resource.
std::optional<std::vector<uint8_t>> ReadVersionResource(const std::string& path);

// The same for a PE image already in memory (the whole file).
std::optional<std::vector<uint8_t>> ExtractVersionResource(std::span<const uint8_t> image);

// One value found by VerQueryValue: its bytes (inside the resource) and whether it is text
// (UTF-16LE, possibly with its terminating zero).
struct VersionValue {
  std::span<const uint8_t> bytes;
  bool is_text = false;
};

// VerQueryValue: the value of the block named by `sub_block`, a path of block keys separated by "\"
// ("\" is the root's VS_FIXEDFILEINFO, "\VarFileInfo\Translation", "\StringFileInfo\040904B0\FileVersion"),
// keys matched without regard to case. nullopt when there is no such block.
std::optional<VersionValue> VerQueryValue(std::span<const uint8_t> resource, std::u16string_view sub_block);

// The keys of the children of the block at `sub_block` (for instance the string tables of
// "\StringFileInfo"), in order.
std::vector<std::u16string> VersionChildKeys(std::span<const uint8_t> resource, std::u16string_view sub_block);

// The key of the string table for `language` and `code_page`: eight upper-case hexadecimal digits,
// the language first ("040904B0").
std::u16string StringTableKey(uint16_t language, uint16_t code_page);

// The text of a text value up to its first zero.
std::u16string VersionText(const VersionValue& value);

// A version resource as a resource compiler writes it: VS_FIXEDFILEINFO with `file_version`
// (major, minor, build, revision), one string table for `language` and `code_page` holding `strings`
// in order, and a translation table with that one pair.
std::vector<uint8_t> BuildVersionResource(const uint16_t file_version[4], uint16_t language, uint16_t code_page,
                                          const std::vector<std::pair<std::u16string, std::u16string>>& strings);

}  // namespace tarnbeck::platform

#endif  // TARNBECK_PLATFORM_VERSION_RESOURCE_H_
