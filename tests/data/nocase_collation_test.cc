// The TB_NOCASE collation skips the bytes two texts share before it compares letters. It must order
// every pair exactly as comparing one folded code point at a time from the start does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "data/sqlite_functions.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

// One code point at a time from the first byte; malformed bytes read as themselves.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : 0;
  char32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra && i < s.size(); ++k) {
    unsigned char d = static_cast<unsigned char>(s[i]);
    if ((d & 0xC0) != 0x80) break;
    cp = (cp << 6) | (d & 0x3F);
    ++i;
  }
  return cp;
}

int PlainCompare(std::string_view a, std::string_view b) {
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
  size_t i = 0;
  size_t j = 0;
  int accents = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = FoldCase(NextCodePoint(a, i));
    char32_t y = FoldCase(NextCodePoint(b, j));
    if (x == y) continue;
    char32_t bx = BaseLetter(x);
    char32_t by = BaseLetter(y);
    if (bx != by) return bx < by ? -1 : 1;
    if (accents == 0) accents = x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return accents;
}

int Sign(int v) { return (v > 0) - (v < 0); }

std::string Utf8(char32_t c) { return ToUtf8(std::u16string(1, static_cast<char16_t>(c))); }

TEST(NocaseCollation, EveryLatin1PairOrdersAsThePlainFold) {
  // Alone, after a shared prefix (ASCII and not), and followed by a differing tail.
  const std::string prefixes[] = {"", "Ab", "\xC3\xA9", "x\xC3\x89y"};
  const std::string tails[][2] = {{"", ""}, {"a", "B"}, {" ", ""}, {"\xC3\xA9", "e"}};
  for (const std::string& prefix : prefixes) {
    for (const auto& tail : tails) {
      for (char32_t x = 1; x <= 0xFF; ++x) {
        const std::string a = prefix + Utf8(x) + tail[0];
        for (char32_t y = 1; y <= 0xFF; ++y) {
          const std::string b = prefix + Utf8(y) + tail[1];
          int fast = Sign(CompareNocase(a, b));
          int plain = Sign(PlainCompare(a, b));
          if (fast != plain) {
            ADD_FAILURE() << "U+" << std::hex << uint32_t(x) << " against U+" << uint32_t(y) << " after '" << prefix
                          << "' with tails '" << tail[0] << "', '" << tail[1] << "': " << std::dec << fast
                          << " instead of " << plain;
            return;
          }
        }
      }
    }
  }
}

// Short texts over an alphabet of letters, spaces, lead and continuation bytes (malformed runs
// included), drawn from a fixed sequence.
TEST(NocaseCollation, MalformedAndMixedTextsOrderAsThePlainFold) {
  const char alphabet[] = {'a', 'A', 'z', ' ', '\xC3', '\xA9', '\x89', '\x80', '\xC4', '\xE2', '\x82', '\xAC', '\xF0'};
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  auto text = [&](const std::string& base) {
    std::string out = base;
    for (uint32_t n = next() % 5; n > 0; --n) out += alphabet[next() % sizeof alphabet];
    return out;
  };
  for (int k = 0; k < 200000; ++k) {
    const std::string shared = text("");
    const std::string a = text(shared);
    const std::string b = text(shared);
    ASSERT_EQ(Sign(CompareNocase(a, b)), Sign(PlainCompare(a, b)))
        << testing::PrintToString(a) << " against " << testing::PrintToString(b);
  }
}

}  // namespace
}  // namespace tarnbeck::data
