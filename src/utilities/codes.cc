/*
 * Derives a short code from the current year and week, and turns single numbers into characters.
 * WeeklyCode takes the logarithm of a number made from the date, cuts two-character pieces out of
 * its text and passes each through ModCode, which shifts the piece and reads the result as a
 * character code. GetCodes and modCode are the outer entries; both read the settings on each call,
 * and a change to any setting changes the codes that come out.
 */
#include "tarnbeck/codes.h"

#include <cmath>
#include <optional>

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "platform/codepage1252.h"
#include "platform/settings_internal.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"
#include "utilities/weekly_code.h"

namespace tarnbeck {
namespace utilities {
namespace {

int32_t NumberSetting(std::string_view name, int32_t fallback, int32_t low, int32_t high) {
  return static_cast<int32_t>(platform::WholeNumberSetting(name, fallback, low, high));
}

// A variant number of `value`, as the platform's integer arithmetic widens: Integer, else Long,
// else Double.
Variant Widened(int64_t value, bool allow_integer) {
  // An Integer result that no longer fits moves up, so 32767 + 35 = 32802 becomes a Long. A Long
  // passes allow_integer as false and so does not shrink back to Integer.
  if (allow_integer && value >= INT16_MIN && value <= INT16_MAX) return Variant(static_cast<int16_t>(value));
  if (value >= INT32_MIN && value <= INT32_MAX) return Variant(static_cast<int32_t>(value));
  return Variant(static_cast<double>(value));
}

// `value` + `amount` with the platform's variant arithmetic for an Integer amount.
Variant AddAmount(const Variant& value, int32_t amount) {
  // The type of the value decides the type of the result: Empty counts as 0, True as -1, Null
  // stays Null, and a numeric text becomes a Double.
  switch (value.type()) {
    case VarType::kEmpty:
      return Widened(amount, true);
    case VarType::kNull:
      return Variant::Null();
    case VarType::kBoolean:
      return Widened(int64_t{value.boolean() ? -1 : 0} + amount, true);
    case VarType::kByte:
      return Widened(int64_t{value.byte()} + amount, true);
    case VarType::kInteger:
      return Widened(int64_t{value.integer()} + amount, true);
    case VarType::kLong:
      return Widened(int64_t{value.long_value()} + amount, false);
    case VarType::kDouble:
      return Variant(value.double_value() + amount);
    case VarType::kDate: {
      const double serial = value.date().serial + amount;
      // Written as a negated range test so that a NaN, for which both comparisons are false, is
      // refused too.
      if (!(serial >= kMinDateSerial && serial <= kMaxDateSerial))
        Raise(err::kOverflow, u"the code is out of the date range");
      return Variant(Date{serial});
    }
    case VarType::kString: {
      double number = 0;
      if (!ParseNumber(value.string(), number)) Raise(err::kTypeMismatch, u"the code is not a number");
      return Variant(number + amount);
    }
    case VarType::kObject:
    case VarType::kMissing:
      break;
  }
  Raise(err::kTypeMismatch, u"the code is not a number");
}

}  // namespace

CodeSettings CurrentCodeSettings() {
  CodeSettings settings;
  // CodesMultiplier: the multiplier of the two-digit year, 1 to 9999; default 7.
  settings.multiplier = NumberSetting("CodesMultiplier", settings.multiplier, 1, 9999);
  // CodesPositions: four positions in the logarithm's text, 3 to 15 (inside its fractional digits),
  // separated by ","; default "5,9,3,7".
  if (std::optional<std::u16string> text = GetSetting("CodesPositions")) {
    std::u16string_view rest(*text);
    for (size_t i = 0; i < settings.positions.size(); ++i) {
      size_t comma = rest.find(u',');
      // The comma must be missing at the last position and nowhere else. "5,9,3" fails at the
      // third, where none follows, and "5,9,3,7,2" at the fourth, where one does.
      if ((comma == std::u16string_view::npos) != (i + 1 == settings.positions.size())) {
        Raise(err::kInvalidArgument,
              u"the setting CodesPositions must be four positions from 3 to 15, separated by ','");
      }
      settings.positions[i] =
          static_cast<int32_t>(platform::WholeNumberOf("CodesPositions", rest.substr(0, comma), 3, 15));
      if (comma != std::u16string_view::npos) rest.remove_prefix(comma + 1);
    }
  }
  // CodesAddend: added by modCode, 0 to 126; default 35. CodesSubtrahend: subtracted when the sum
  // exceeds 126, 0 to 32767; default 80.
  settings.addend = static_cast<int16_t>(NumberSetting("CodesAddend", settings.addend, 0, 126));
  settings.subtrahend = static_cast<int16_t>(NumberSetting("CodesSubtrahend", settings.subtrahend, 0, 32767));
  return settings;
}

int WeekOfYear(const DateParts& day) {
  const double first = MakeDate(day.year, 1, 1).serial;
  const double today = MakeDate(day.year, day.month, day.day).serial;
  const int first_weekday = SplitDate(Date{first}).weekday;  // 1 = Sunday
  const int day_of_year = static_cast<int>(today - first);   // 0-based
  // Weeks start on Sunday and week 1 is the one holding 1 January, however short. If that day is a
  // Wednesday (4), Saturday the 4th gives (3 + 3) / 7 + 1 = 1 and Sunday the 5th (4 + 3) / 7 + 1 =
  // 2. A leap year that starts on a Saturday reaches week 54.
  return (day_of_year + first_weekday - 1) / 7 + 1;
}

Variant WeeklyCode(const DateParts& today, const CodeSettings& settings) {
  const int two_digit_year = today.year % 100;
  // With the defaults, week 2 of 2025 gives 25 * 7 + 2 - 1 = 176, whose logarithm is
  // 2.2455126678... Positions 5, 9, 3 and 7 pick "55", "66", "24" and "12"; adding 35 gives 90,
  // 101, 59 and 47, the code "Ze;/".
  const int64_t number = int64_t{two_digit_year} * settings.multiplier + WeekOfYear(today) - 1;
  // Reached in week 1 of a year ending in 00, where the number is 0.
  if (number <= 0) Raise(err::kInvalidArgument, u"the logarithm of the week's number is undefined");
  const std::u16string logarithm = FormatDouble(std::log10(static_cast<double>(number)));
  std::u16string code;
  for (int32_t position : settings.positions) {
    // Mid(text, position, 2): what there is of the two characters.
    const size_t start = static_cast<size_t>(position - 1);
    // A named variable because ModCode writes to its argument. The test of start keeps substr from
    // throwing when the text is shorter than the position.
    Variant piece(start < logarithm.size() ? logarithm.substr(start, 2) : std::u16string());
    code += ModCode(piece, settings).string();
  }
  return Variant(std::move(code));
}

Variant ModCode(Variant& code, const CodeSettings& settings) {
  // The caller's variant is overwritten with the shifted number, and it stays changed even if a
  // check below raises. With the defaults 91 becomes 126 and is kept, while 95 becomes 130 and
  // then 50, the character "2".
  code = AddAmount(code, settings.addend);
  // AddAmount gives Null or a number (Integer, Long, Double or Date), which ToDouble reads as is.
  if (!code.IsNull() && ToDouble(code) > 126) code = AddAmount(code, -settings.subtrahend);
  // Null passes through AddAmount unchanged and skips the comparison, so it has to be refused
  // here, before the conversion.
  if (code.IsNull()) Raise(err::kInvalidUseOfNull, u"the code is Null");
  const int32_t character = ToInt32(code);
  if (character < 0 || character > 255) {
    Raise(err::kInvalidArgument, u"the code gives a character code outside 0 to 255");
  }
  return Variant(std::u16string(1, platform::AnsiChar(static_cast<uint8_t>(character))));
}

}  // namespace utilities

Variant Codes::GetCodes() { return utilities::WeeklyCode(SplitDate(Now()), utilities::CurrentCodeSettings()); }

Variant Codes::modCode(Variant& code) { return utilities::ModCode(code, utilities::CurrentCodeSettings()); }

const frame::MemberTable& Codes::Members() const {
  // The argument of modCode is not marked ByVal, since the method writes the shifted number back
  // to it.
  static const frame::MemberTable table(u"Codes", {
                                                      frame::Method<&Codes::GetCodes>(u"GetCodes", {}),
                                                      frame::Method<&Codes::modCode>(u"modCode", {frame::Arg(u"code")}),
                                                  });
  return table;
}

TARNBECK_REGISTER_CLASS(Codes)

}  // namespace tarnbeck
