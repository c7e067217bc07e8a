/*
 * Converts text between UTF-16 and Windows-1252 and folds letters to lower case. The tables are
 * computed at compile time, each from the one before: the forward map, its inverse, then the fold
 * of each code. The functions change no shared state.
 */
#include "platform/codepage1252.h"

#include <array>

namespace tarnbeck::platform {

namespace {

// Bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

constexpr std::array<char16_t, 256> MakeForward() {
  std::array<char16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    table[i] = static_cast<char16_t>(i);
  }
  for (int i = 0; i < 32; ++i) {
    table[0x80 + i] = kHighControls[i];
  }
  return table;
}

constexpr std::array<char16_t, 256> kForward = MakeForward();

// The reverse map in two levels: the high byte of a character selects a row of 256 codes (row 0 for
// every high byte the code page does not use, which gives '?').
constexpr uint8_t kUsedHighBytes[] = {0x00, 0x01, 0x02, 0x20, 0x21};
// Five used high bytes and the '?' row make six rows.
constexpr int kRows = 1 + static_cast<int>(sizeof(kUsedHighBytes));

struct Reverse {
  std::array<uint8_t, 256> row_of{};  // high byte -> row, 0 = none
  std::array<std::array<uint8_t, 256>, kRows> rows{};
};

constexpr Reverse MakeReverse() {
  Reverse reverse{};
  for (auto& row : reverse.rows) {
    // Also covers the gaps in used rows, such as U+0080, which no code maps to.
    row.fill('?');
  }
  for (int r = 0; r < static_cast<int>(sizeof(kUsedHighBytes)); ++r) {
    reverse.row_of[kUsedHighBytes[r]] = static_cast<uint8_t>(r + 1);
  }
  for (int code = 0; code < 256; ++code) {
    const char16_t c = kForward[code];
    // The euro sign U+20AC has high byte 0x20, the fourth one listed, so code 0x80 goes to row 4,
    // column 0xAC. A high byte missing from kUsedHighBytes would write into row 0 and spoil '?'
    // for all unused ones.
    reverse.rows[reverse.row_of[c >> 8]][c & 0xFF] = static_cast<uint8_t>(code);
  }
  return reverse;
}

constexpr Reverse kReverse = MakeReverse();

static_assert(kReverse.rows[1][0x80] == '?', "U+0080 has no code");
static_assert(kReverse.rows[1][0x81] == 0x81, "U+0081 keeps its code");
static_assert(kReverse.rows[4][0xAC] == 0x80, "the euro sign is 0x80");

constexpr char16_t FoldLetter(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // Latin-1 capitals lie 32 below their small letters: 0xC9 becomes 0xE9.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  switch (c) {
    case 0x0160:
      return 0x0161;
    case 0x0152:
      return 0x0153;
    case 0x017D:
      return 0x017E;
    case 0x0178:
      return 0x00FF;
    default:
      return c;
  }
}

constexpr uint8_t CodeOf(char16_t c) { return kReverse.rows[kReverse.row_of[c >> 8]][c & 0xFF]; }

constexpr std::array<uint8_t, 256> MakeFoldCodes() {
  std::array<uint8_t, 256> fold{};
  for (int code = 0; code < 256; ++code) {
    // Code 0x8A is U+0160, folds to U+0161 and gives 0x9A.
    fold[code] = CodeOf(FoldLetter(kForward[code]));
  }
  return fold;
}

constexpr std::array<uint8_t, 256> kFoldCodes = MakeFoldCodes();

static_assert(kFoldCodes[0x8A] == 0x9A && kFoldCodes[0x9F] == 0xFF && kFoldCodes[0xD7] == 0xD7,
              "S caron and Y diaeresis fold, the multiplication sign does not");

}  // namespace

uint8_t AnsiCode(char16_t c) { return CodeOf(c); }

char16_t AnsiChar(uint8_t code) { return kForward[code]; }

std::string ToAnsi(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    out[i] = static_cast<char>(AnsiCode(text[i]));
  }
  return out;
}

char16_t FoldAnsiLetter(char16_t c) { return FoldLetter(c); }

uint8_t FoldAnsiCode(uint8_t code) { return kFoldCodes[code]; }

std::u16string FromAnsi(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[i] = AnsiChar(static_cast<uint8_t>(bytes[i]));
  }
  return out;
}

}  // namespace tarnbeck::platform
