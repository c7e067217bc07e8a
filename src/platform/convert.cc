// Every conversion of a Variant, in one place. The table of kinds and errors is in convert.h; the
// rules are the classic late-bound platform's:
//   - integer conversions round half to even and raise 6 outside the target's range (True as a Byte
//     is 255, the low byte of -1);
//   - Null raises 94 wherever a value is required, Missing and objects raise 13 (424 for no object);
//   - text converts to a number as ParseNumber reads it, else 13; to a boolean when it is True or
//     False in any letter case, or a number; to a date as ParseDate reads it, or a number;
//   - numbers become text in decimal (Double with 15 significant digits, exponent form outside
//     1E-05 .. 1E+15), dates in the regional short date and long time.
#include "tarnbeck/convert.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "tarnbeck/error.h"
#include "tarnbeck/regional.h"
#include "tarnbeck/text.h"

namespace tarnbeck {

namespace {

[[noreturn]] void RaiseNull() { Raise(err::kInvalidUseOfNull); }
[[noreturn]] void RaiseMismatch() { Raise(err::kTypeMismatch); }
[[noreturn]] void RaiseOverflow() { Raise(err::kOverflow); }
[[noreturn]] void RaiseForObject(const Variant& value) {
  Raise(value.object() ? err::kTypeMismatch : err::kObjectRequired);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// ---------------------------------------------------------------------------------------------------
// Text to number

enum class NumberStatus { kOk, kNotNumber, kOverflow };

// "&H" hexadecimal or "&O" octal digits (after the prefix). A value up to &HFFFF is a 16-bit
// pattern and up to &HFFFFFFFF a 32-bit pattern, both signed (&HFFFF is -1); more overflows.
NumberStatus ParseRadix(std::u16string_view digits, int radix, double& out) {
  if (digits.empty()) return NumberStatus::kNotNumber;
  uint64_t value = 0;
  bool overflow = false;
  for (char16_t c : digits) {
    int d;
    if (IsDigit(c)) {
      d = c - u'0';
    } else if (radix == 16 && AsciiLower(c) >= u'a' && AsciiLower(c) <= u'f') {
      d = AsciiLower(c) - u'a' + 10;
    } else {
      return NumberStatus::kNotNumber;
    }
    if (d >= radix) return NumberStatus::kNotNumber;
    if (value > 0xFFFFFFFFull) {
      overflow = true;  // keep checking the remaining characters are digits
    } else {
      value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    }
  }
  if (overflow || value > 0xFFFFFFFFull) return NumberStatus::kOverflow;
  if (value <= 0xFFFF) {
    out = static_cast<int16_t>(static_cast<uint16_t>(value));
  } else {
    out = static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  return NumberStatus::kOk;
}

// Decimal text: [sign] digits [. digits] [E [sign] digits], at least one digit before the exponent;
// the whole part may group its digits in threes with ',' ("1,000,000").
NumberStatus ParseDecimal(std::u16string_view text, double& out) {
  // The digits are copied (without group separators) for std::from_chars, which is exact and does
  // not depend on the C locale. Usual texts fit the stack buffer.
  constexpr size_t kStackChars = 96;
  std::array<char, kStackChars> stack;
  std::string heap;
  char* buffer = stack.data();
  if (text.size() + 1 > kStackChars) {
    heap.resize(text.size() + 1);
    buffer = heap.data();
  }
  size_t n = 0;
  size_t i = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') buffer[n++] = '-';
    ++i;
  }
  // Whole part.
  size_t whole_digits = 0;
  size_t group = 0;  // digits since the last ','
  bool grouped = false;
  while (i < text.size()) {
    char16_t c = text[i];
    if (IsDigit(c)) {
      buffer[n++] = static_cast<char>(c);
      ++whole_digits;
      ++group;
      ++i;
    } else if (c == u',') {
      // A separator follows one to three digits (the first group) or exactly three.
      if (group == 0 || group > 3 || (grouped && group != 3)) return NumberStatus::kNotNumber;
      grouped = true;
      group = 0;
      ++i;
    } else {
      break;
    }
  }
  if (grouped && group != 3) return NumberStatus::kNotNumber;
  // Fraction.
  size_t fraction_digits = 0;
  if (i < text.size() && text[i] == u'.') {
    buffer[n++] = '.';
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      buffer[n++] = static_cast<char>(text[i]);
      ++fraction_digits;
      ++i;
    }
  }
  if (whole_digits + fraction_digits == 0) return NumberStatus::kNotNumber;
  // Exponent.
  bool negative_exponent = false;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    buffer[n++] = 'e';
    ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
      negative_exponent = text[i] == u'-';
      if (negative_exponent) buffer[n++] = '-';
      ++i;
    }
    size_t exponent_digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
      buffer[n++] = static_cast<char>(text[i]);
      ++exponent_digits;
      ++i;
    }
    if (exponent_digits == 0) return NumberStatus::kNotNumber;
  }
  if (i != text.size()) return NumberStatus::kNotNumber;
  double value = 0;
  auto [end, ec] = std::from_chars(buffer, buffer + n, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too small to represent is zero; too large overflows.
    if (!negative_exponent) return NumberStatus::kOverflow;
    value = buffer[0] == '-' ? -0.0 : 0.0;
  } else if (ec != std::errc() || end != buffer + n) {
    return NumberStatus::kNotNumber;
  }
  if (!std::isfinite(value)) return NumberStatus::kOverflow;
  out = value == 0 ? 0.0 : value;
  return NumberStatus::kOk;
}

NumberStatus ParseNumberText(std::u16string_view text, double& out) {
  text = TrimBlanks(text);
  if (text.size() >= 2 && text[0] == u'&') {
    char16_t kind = AsciiLower(text[1]);
    if (kind == u'h') return ParseRadix(text.substr(2), 16, out);
    if (kind == u'o') return ParseRadix(text.substr(2), 8, out);
    return NumberStatus::kNotNumber;
  }
  return ParseDecimal(text, out);
}

double NumberFromText(std::u16string_view text) {
  double value = 0;
  switch (ParseNumberText(text, value)) {
    case NumberStatus::kOk:
      return value;
    case NumberStatus::kOverflow:
      RaiseOverflow();
    case NumberStatus::kNotNumber:
      break;
  }
  RaiseMismatch();
}

// ---------------------------------------------------------------------------------------------------
// Numbers

// The number `value` stands for, as a Double, with the errors of the table in convert.h.
double NumberOf(const Variant& value) {
  switch (value.type()) {
    case VarType::kEmpty:
      return 0;
    case VarType::kNull:
      RaiseNull();
    case VarType::kBoolean:
      return value.boolean() ? -1 : 0;
    case VarType::kByte:
      return value.byte();
    case VarType::kInteger:
      return value.integer();
    case VarType::kLong:
      return value.long_value();
    case VarType::kDouble:
      return value.double_value();
    case VarType::kDate:
      return value.date().serial;
    case VarType::kString:
      return NumberFromText(value.string());
    case VarType::kObject:
      RaiseForObject(value);
    case VarType::kMissing:
      break;
  }
  RaiseMismatch();
}

template <typename T>
T RoundToInteger(double value) {
  const double rounded = RoundHalfEven(value);
  if (!(rounded >= static_cast<double>(std::numeric_limits<T>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<T>::max()))) {
    RaiseOverflow();
  }
  return static_cast<T>(rounded);
}

// ---------------------------------------------------------------------------------------------------
// Text forms

template <typename Int>
std::u16string IntegerText(Int value) {
  char buffer[16];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  (void)ec;
  return std::u16string(buffer, end);
}

// Writes `value` with at least `width` digits; returns the position after it.
char16_t* PutNumber(char16_t* out, int value, int width) {
  char digits[12];
  auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), value);
  (void)ec;
  for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) *out++ = u'0';
  for (char* p = digits; p != end; ++p) *out++ = static_cast<char16_t>(*p);
  return out;
}

// ---------------------------------------------------------------------------------------------------
// Text to date

constexpr std::u16string_view kMonthNames[12] = {u"january",   u"february", u"march",    u"april",
                                                 u"may",       u"june",     u"july",     u"august",
                                                 u"september", u"october",  u"november", u"december"};

// 1..12 for an English month name or its three-letter abbreviation (and "Sept"), else 0.
int MonthFromName(std::u16string_view word) {
  for (int m = 0; m < 12; ++m) {
    std::u16string_view name = kMonthNames[m];
    if (EqualsIgnoreAsciiCase(word, name) || EqualsIgnoreAsciiCase(word, name.substr(0, 3))) return m + 1;
  }
  if (EqualsIgnoreAsciiCase(word, u"sept")) return 9;
  return 0;
}

enum class TokenKind : uint8_t { kNumber, kWord, kSpace, kPunct };

struct Token {
  TokenKind kind;
  char16_t punct;  // kPunct: the character
  uint8_t length;  // characters of the token (kNumber: digits)
  int32_t number;  // kNumber: its value
  std::u16string_view text;
};

constexpr size_t kMaxTokens = 24;

// Splits `text` into digit runs, ASCII letter runs, space runs and single other characters. False
// when there are too many tokens or a number is too long to be part of a date.
bool Tokenize(std::u16string_view text, std::array<Token, kMaxTokens>& tokens, size_t& count) {
  count = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (count == kMaxTokens) return false;
    Token& token = tokens[count++];
    size_t start = i;
    char16_t c = text[i];
    token.punct = 0;
    token.number = 0;
    if (IsDigit(c)) {
      token.kind = TokenKind::kNumber;
      while (i < text.size() && IsDigit(text[i])) {
        if (i - start >= 9) return false;
        token.number = token.number * 10 + (text[i] - u'0');
        ++i;
      }
    } else if (IsAsciiLetter(c)) {
      token.kind = TokenKind::kWord;
      while (i < text.size() && IsAsciiLetter(text[i])) ++i;
      if (i - start > 16) return false;
    } else if (IsBlank(c)) {
      token.kind = TokenKind::kSpace;
      while (i < text.size() && IsBlank(text[i])) ++i;
      if (i - start > 255) return false;
    } else {
      token.kind = TokenKind::kPunct;
      token.punct = c;
      ++i;
    }
    token.length = static_cast<uint8_t>(i - start);
    token.text = text.substr(start, i - start);
  }
  return true;
}

class DateParser {
 public:
  DateParser(const std::array<Token, kMaxTokens>& tokens, size_t count) : tokens_(tokens), count_(count) {}

  bool Parse(Date& out) {
    int year = 1899, month = 12, day = 30;
    bool has_date = false;
    bool allow_t = false;
    size_t start = pos_;
    if (ParseNumericDate(year, month, day, allow_t)) {
      has_date = true;
    } else {
      pos_ = start;
      if (ParseNamedDate(year, month, day)) {
        has_date = true;
      } else {
        pos_ = start;
        year = 1899, month = 12, day = 30;  // a time alone is on the zero date
      }
    }
    int64_t seconds = 0;
    if (has_date) {
      if (!AtEnd()) {
        // The time after a date follows a space, or a 'T' after a year-first date.
        if (!IsSpace() && !(allow_t && IsWord(u"T"))) return false;
        ++pos_;
        if (!ParseTime(seconds)) return false;
      }
    } else if (!ParseTime(seconds)) {
      return false;
    }
    if (!AtEnd()) return false;
    if (has_date && !IsValidCalendarDate(year, month, day)) return false;
    out = SerialOf(year, month, day, seconds);
    return true;
  }

 private:
  static Date SerialOf(int year, int month, int day, int64_t seconds) {
    double days = MakeDate(year, month, day).serial;
    if (seconds >= 86400) {
      seconds -= 86400;
      days += 1;
    }
    const double time = static_cast<double>(seconds) / 86400.0;
    return Date{days < 0 ? days - time : days + time};
  }

  bool AtEnd() const { return pos_ >= count_; }
  const Token* Peek(size_t ahead = 0) const { return pos_ + ahead < count_ ? &tokens_[pos_ + ahead] : nullptr; }
  bool IsSpace() const { return Peek() && Peek()->kind == TokenKind::kSpace; }
  bool IsPunct(char16_t c) const { return Peek() && Peek()->kind == TokenKind::kPunct && Peek()->punct == c; }
  bool IsWord(std::u16string_view word) const {
    return Peek() && Peek()->kind == TokenKind::kWord && EqualsIgnoreAsciiCase(Peek()->text, word);
  }
  const Token* TakeNumber(int max_digits) {
    const Token* t = Peek();
    if (!t || t->kind != TokenKind::kNumber || t->length > max_digits) return nullptr;
    ++pos_;
    return t;
  }
  void SkipSpace() {
    if (IsSpace()) ++pos_;
  }

  // A year of one or two digits falls in 1930..2029; three or four digits are the year itself.
  static int FullYear(const Token& t) {
    if (t.length <= 2) return t.number < 30 ? 2000 + t.number : 1900 + t.number;
    return t.number;
  }

  // d/m/y (UK) or m/d/y (US), or y/m/d when the first part has three or four digits; the two
  // separators are the same one of '/', '-' and '.'.
  bool ParseNumericDate(int& year, int& month, int& day, bool& allow_t) {
    const Token* a = TakeNumber(4);
    if (!a) return false;
    const Token* sep = Peek();
    if (!sep || sep->kind != TokenKind::kPunct || (sep->punct != u'/' && sep->punct != u'-' && sep->punct != u'.')) {
      return false;
    }
    const char16_t separator = sep->punct;
    ++pos_;
    const Token* b = TakeNumber(2);
    if (!b || !IsPunct(separator)) return false;
    ++pos_;
    if (a->length >= 3) {
      const Token* c = TakeNumber(2);
      if (!c) return false;
      year = a->number;
      month = b->number;
      day = c->number;
      allow_t = true;
      return true;
    }
    const Token* c = TakeNumber(4);
    if (!c) return false;
    year = FullYear(*c);
    if (CurrentRegionalStyle() == RegionalStyle::kUS) {
      month = a->number;
      day = b->number;
    } else {
      day = a->number;
      month = b->number;
    }
    return true;
  }

  bool IsDateSeparator() const { return IsSpace() || IsPunct(u'-') || IsPunct(u'/') || IsPunct(u'.'); }

  // "22 Dec 2026", "22-December-2026", "Dec 22, 2026", "December 22 2026".
  bool ParseNamedDate(int& year, int& month, int& day) {
    const Token* first = Peek();
    if (!first) return false;
    if (first->kind == TokenKind::kNumber) {
      const Token* d = TakeNumber(2);
      if (!d || !IsDateSeparator()) return false;
      ++pos_;
      const Token* word = Peek();
      if (!word || word->kind != TokenKind::kWord || (month = MonthFromName(word->text)) == 0) return false;
      ++pos_;
      if (!IsDateSeparator()) return false;
      ++pos_;
      const Token* y = TakeNumber(4);
      if (!y) return false;
      day = d->number;
      year = FullYear(*y);
      return true;
    }
    if (first->kind != TokenKind::kWord || (month = MonthFromName(first->text)) == 0) return false;
    ++pos_;
    if (!IsSpace()) return false;
    ++pos_;
    const Token* d = TakeNumber(2);
    if (!d) return false;
    if (IsPunct(u',')) {
      ++pos_;
      SkipSpace();
    } else if (IsSpace()) {
      ++pos_;
    } else {
      return false;
    }
    const Token* y = TakeNumber(4);
    if (!y) return false;
    day = d->number;
    year = FullYear(*y);
    return true;
  }

  // h:mm, h:mm:ss or h:mm:ss.fff (rounded to the second), each with an optional AM/PM; or h AM/PM.
  bool ParseTime(int64_t& seconds) {
    const Token* h = TakeNumber(2);
    if (!h) return false;
    int hour = h->number, minute = 0, second = 0;
    bool round_up = false;
    bool has_minutes = false;
    if (IsPunct(u':')) {
      ++pos_;
      const Token* m = TakeNumber(2);
      if (!m) return false;
      minute = m->number;
      has_minutes = true;
      if (IsPunct(u':')) {
        ++pos_;
        const Token* s = TakeNumber(2);
        if (!s) return false;
        second = s->number;
        if (IsPunct(u'.')) {
          ++pos_;
          const Token* f = Peek();
          if (!f || f->kind != TokenKind::kNumber) return false;
          ++pos_;
          round_up = f->text[0] >= u'5';
        }
      }
    }
    // AM/PM, with or without a space before it.
    size_t before = pos_;
    SkipSpace();
    int meridiem = 0;  // 1 AM, 2 PM
    if (IsWord(u"AM")) {
      meridiem = 1;
    } else if (IsWord(u"PM")) {
      meridiem = 2;
    }
    if (meridiem != 0) {
      ++pos_;
      if (hour > 12) return false;
      if (hour == 12) hour = 0;
      if (meridiem == 2) hour += 12;
    } else {
      pos_ = before;
      if (!has_minutes) return false;
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    seconds = hour * 3600 + minute * 60 + second + (round_up ? 1 : 0);
    return true;
  }

  const std::array<Token, kMaxTokens>& tokens_;
  size_t count_;
  size_t pos_ = 0;
};

Date DateOfNumber(double serial) {
  if (!(serial >= kMinDateSerial && serial <= kMaxDateSerial)) RaiseOverflow();
  return Date{serial == 0 ? 0.0 : serial};
}

Date DateFromText(std::u16string_view text) {
  Date date;
  if (ParseDate(text, date)) return date;
  return DateOfNumber(NumberFromText(text));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Public conversions

double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  double rounded;
  if (diff < 0.5) {
    rounded = floor;
  } else if (diff > 0.5) {
    rounded = floor + 1;
  } else {
    rounded = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
  }
  return rounded == 0 ? 0.0 : rounded;
}

bool ParseNumber(std::u16string_view text, double& out) { return ParseNumberText(text, out) == NumberStatus::kOk; }

bool ParseDate(std::u16string_view text, Date& out) {
  text = TrimBlanks(text);
  if (text.empty()) return false;
  std::array<Token, kMaxTokens> tokens;
  size_t count = 0;
  if (!Tokenize(text, tokens, count)) return false;
  return DateParser(tokens, count).Parse(out);
}

std::u16string FormatDouble(double value) {
  if (value == 0) return u"0";
  if (std::isnan(value)) return u"-1.#IND";
  if (std::isinf(value)) return value > 0 ? u"1.#INF" : u"-1.#INF";
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 15);
  (void)ec;
  std::u16string out(buffer, end);
  for (char16_t& c : out) {
    if (c == u'e') c = u'E';
  }
  return out;
}

std::u16string FormatDate(Date value) {
  if (!(value.serial >= kMinDateSerial && value.serial <= kMaxDateSerial)) RaiseOverflow();
  const DateParts parts = SplitDate(value);
  const bool us = CurrentRegionalStyle() == RegionalStyle::kUS;
  const bool zero_date = parts.year == 1899 && parts.month == 12 && parts.day == 30;
  const bool midnight = parts.hour == 0 && parts.minute == 0 && parts.second == 0;
  char16_t buffer[40];
  char16_t* out = buffer;
  if (!zero_date) {
    if (us) {
      out = PutNumber(out, parts.month, 1);
      *out++ = u'/';
      out = PutNumber(out, parts.day, 1);
    } else {
      out = PutNumber(out, parts.day, 2);
      *out++ = u'/';
      out = PutNumber(out, parts.month, 2);
    }
    *out++ = u'/';
    out = PutNumber(out, parts.year, 4);
  }
  if (zero_date || !midnight) {
    if (!zero_date) *out++ = u' ';
    if (us) {
      int hour12 = parts.hour % 12 == 0 ? 12 : parts.hour % 12;
      out = PutNumber(out, hour12, 1);
    } else {
      out = PutNumber(out, parts.hour, 2);
    }
    *out++ = u':';
    out = PutNumber(out, parts.minute, 2);
    *out++ = u':';
    out = PutNumber(out, parts.second, 2);
    if (us) {
      *out++ = u' ';
      *out++ = parts.hour < 12 ? u'A' : u'P';
      *out++ = u'M';
    }
  }
  return std::u16string(buffer, out);
}

std::u16string ToText(const Variant& value) {
  switch (value.type()) {
    case VarType::kEmpty:
      return std::u16string();
    case VarType::kNull:
      RaiseNull();
    case VarType::kBoolean:
      return value.boolean() ? u"True" : u"False";
    case VarType::kByte:
      return IntegerText(static_cast<int>(value.byte()));
    case VarType::kInteger:
      return IntegerText(static_cast<int>(value.integer()));
    case VarType::kLong:
      return IntegerText(value.long_value());
    case VarType::kDouble:
      return FormatDouble(value.double_value());
    case VarType::kDate:
      return FormatDate(value.date());
    case VarType::kString:
      return value.string();
    case VarType::kObject:
      RaiseForObject(value);
    case VarType::kMissing:
      break;
  }
  RaiseMismatch();
}

std::u16string ToTextNullAsEmpty(const Variant& value) {
  if (value.IsNull()) return std::u16string();
  return ToText(value);
}

namespace {

// A signed whole number of type T: the integer kinds that fit as they are, True as -1, Empty as 0,
// everything else rounded from its number (6 when out of T's range).
template <typename T>
T ToSignedWhole(const Variant& value) {
  switch (value.type()) {
    case VarType::kLong:
      if constexpr (sizeof(T) >= sizeof(int32_t)) return value.long_value();
      break;
    case VarType::kInteger:
      return value.integer();
    case VarType::kByte:
      return value.byte();
    case VarType::kBoolean:
      return value.boolean() ? -1 : 0;
    case VarType::kEmpty:
      return 0;
    default:
      break;
  }
  return RoundToInteger<T>(NumberOf(value));
}

}  // namespace

int16_t ToInt16(const Variant& value) { return ToSignedWhole<int16_t>(value); }

int32_t ToInt32(const Variant& value) { return ToSignedWhole<int32_t>(value); }

uint8_t ToByte(const Variant& value) {
  switch (value.type()) {
    case VarType::kByte:
      return value.byte();
    case VarType::kEmpty:
      return 0;
    case VarType::kBoolean:
      return value.boolean() ? 255 : 0;  // the low byte of -1, as the platform converts True
    default:
      return RoundToInteger<uint8_t>(NumberOf(value));
  }
}

double ToDouble(const Variant& value) { return NumberOf(value); }

bool ToBool(const Variant& value) {
  switch (value.type()) {
    case VarType::kBoolean:
      return value.boolean();
    case VarType::kString: {
      std::u16string_view text = TrimBlanks(value.string());
      if (EqualsIgnoreAsciiCase(text, u"True")) return true;
      if (EqualsIgnoreAsciiCase(text, u"False")) return false;
      return NumberFromText(text) != 0;
    }
    default:
      return NumberOf(value) != 0;
  }
}

Date ToDate(const Variant& value) {
  switch (value.type()) {
    case VarType::kDate:
      return value.date();
    case VarType::kString:
      return DateFromText(value.string());
    default:
      return DateOfNumber(NumberOf(value));
  }
}

Variant ConvertToKind(VarType kind, const Variant& value) {
  switch (kind) {
    case VarType::kBoolean:
      return Variant(ToBool(value));
    case VarType::kByte:
      return Variant(ToByte(value));
    case VarType::kInteger:
      return Variant(ToInt16(value));
    case VarType::kLong:
      return Variant(ToInt32(value));
    case VarType::kDouble:
      return Variant(ToDouble(value));
    case VarType::kDate:
      return Variant(ToDate(value));
    case VarType::kString:
      return Variant(ToText(value));
    default:
      return value;
  }
}

}  // namespace tarnbeck
