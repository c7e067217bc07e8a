/*
 * Reads a dictionary of quoted, escaped texts into named Variants and adds generated long texts,
 * numeric extremes and non-text values to them. Each dictionary line goes through two decoders in
 * turn: escapes become raw bytes, then the bytes become UTF-16 code units. A malformed line throws
 * with its text in the message instead of being skipped. The combined list is built on first use
 * and shared by later callers through a const reference.
 */
#include "hostile/hostile_values.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>

#include "tarnbeck/date.h"
#include "tarnbeck/host_dictionary.h"

namespace tarnbeck::testing {
namespace {

// Gives -1 for a character that is no hex digit, which lets Unescape check both digits before it
// combines them.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes between the quotes, with \xNN, \\ and \" undone.
std::string Unescape(const std::string& quoted, const std::string& line) {
  std::string bytes;
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      bytes += quoted[i];
      continue;
    }
    if (i + 1 < quoted.size() && (quoted[i + 1] == '\\' || quoted[i + 1] == '"')) {
      // The increment consumes the escaped character, so it cannot start another escape: two
      // backslashes followed by x41 give one backslash and the plain text x41.
      bytes += quoted[++i];
    } else if (i + 3 < quoted.size() && quoted[i + 1] == 'x' && HexDigit(quoted[i + 2]) >= 0 &&
               HexDigit(quoted[i + 3]) >= 0) {
      // For \xC3 this is 12 * 16 + 3 = 195. Adding 3 here and 1 in the loop header steps over all
      // four characters.
      bytes += static_cast<char>(HexDigit(quoted[i + 2]) * 16 + HexDigit(quoted[i + 3]));
      i += 3;
    } else {
      throw std::runtime_error("bad escape in: " + line);
    }
  }
  return bytes;
}

// Generalised UTF-8: like UTF-8, but a three-byte form of a surrogate gives that code unit.
std::u16string DecodeGeneralised(const std::string& bytes, const std::string& line) {
  std::u16string text;
  for (size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    // A byte from 0x80 to 0xBF cannot start a sequence; it gets length 0 and is refused.
    int length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > bytes.size()) throw std::runtime_error("bad UTF-8 in: " + line);
    // The mask keeps the payload bits of the lead byte. For E2 82 AC it leaves 2, and the loop
    // makes that 0x82 and then 0x20AC.
    uint32_t code = length == 1 ? b : b & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    if (code > 0xFFFF) {
      // Splits the code into a surrogate pair: 0x1F600 becomes 0xF600, which gives 0xD83D and
      // 0xDE00.
      code -= 0x10000;
      text += static_cast<char16_t>(0xD800 + (code >> 10));
      text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      text += static_cast<char16_t>(code);
    }
    i += length;
  }
  return text;
}

}  // namespace

std::vector<HostileValue> DictionaryTexts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<HostileValue> values;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t equals = line.find('=');
    // The length test keeps one quote from serving as both the opening and the closing one;
    // name="" is the shortest value accepted. The first equals sign ends the name, so a value may
    // hold more of them.
    if (equals == std::string::npos || line.size() < equals + 3 || line[equals + 1] != '"' || line.back() != '"') {
      throw std::runtime_error("not name=\"value\": " + line);
    }
    std::string quoted = line.substr(equals + 2, line.size() - equals - 3);
    values.push_back({line.substr(0, equals), Variant(DecodeGeneralised(Unescape(quoted, line), line))});
  }
  return values;
}

const std::vector<HostileValue>& HostileValues() {
  static const std::vector<HostileValue> values = [] {
    std::vector<HostileValue> all = DictionaryTexts(TARNBECK_SOURCE_DIR "/fuzz/hostile.dict");
    all.push_back({"32k text", Variant(std::u16string(32768, u'x'))});
    // Every character is a single quote, so code that doubles quotes has to double the whole text.
    all.push_back({"1 MB text", Variant(std::u16string(1 << 20, u'\''))});
    all.push_back({"Long -1", Variant(int32_t{-1})});
    all.push_back({"Long 0", Variant(int32_t{0})});
    all.push_back({"Long min", Variant(std::numeric_limits<int32_t>::min())});
    all.push_back({"Long max", Variant(std::numeric_limits<int32_t>::max())});
    all.push_back({"Integer min", Variant(std::numeric_limits<int16_t>::min())});
    all.push_back({"Double 1e300", Variant(1e300)});
    all.push_back({"Double -1e300", Variant(-1e300)});
    all.push_back({"Double NaN", Variant(std::numeric_limits<double>::quiet_NaN())});
    all.push_back({"Double infinity", Variant(std::numeric_limits<double>::infinity())});
    all.push_back({"Boolean true", Variant(true)});
    all.push_back({"Null", Variant::Null()});
    all.push_back({"Empty", Variant()});
    all.push_back({"Missing", Variant::Missing()});
    all.push_back({"Nothing", Variant::Nothing()});
    all.push_back({"wrong object", Variant(std::static_pointer_cast<Object>(std::make_shared<MemoryHostDictionary>()))});
    return all;
  }();
  return values;
}

}  // namespace tarnbeck::testing
