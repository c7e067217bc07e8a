/*
 * Checks a card number, its type and its expiry date, and answers "True" or a ";"-separated list
 * of what is wrong. CheckCard looks the type up in kCardTypes, runs the tests one after another
 * and collects each failure as a bit, then turns the bits into messages in a fixed order. fCheckCC
 * supplies the current date, so the tests themselves depend on nothing but their arguments. An
 * expiry text that is not a 16-bit number raises an error and gives no list.
 */
#include "tarnbeck/cccheck.h"

#include <array>
#include <string_view>
#include <vector>

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "frame/digits_only.h"
#include "frame/general_text.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "utilities/card_check.h"

namespace tarnbeck {
namespace utilities {
namespace {

// The codes must be in upper case, since CheckCard compares them with an upper-cased type. An
// entry with empty lengths would be reported as an unknown card type.
struct CardType {
  std::u16string_view code;
  std::u16string_view prefixes;
  std::u16string_view lengths;
};

// Prefixes and lengths as ";"-separated texts. "SW" accepts every prefix (the test is skipped).
constexpr std::array<CardType, 9> kCardTypes = {{
    {u"V", u"4", u"13;16"},
    {u"M", u"51;52;53;54;55", u"16"},
    {u"A", u"34;37", u"15"},
    {u"C", u"300;301;302;303;304;305;36;38", u"14"},
    {u"D", u"6011", u"16"},
    {u"E", u"2014;2149", u"15"},
    {u"J", u"3;2131;1800", u"15;16"},
    {u"SW", u"", u"16;18;19"},
    {u"DE", u"4", u"13;16"},
}};

// Splitting an empty text gives an empty list.
std::vector<std::u16string_view> Split(std::u16string_view text) {
  // "13;16" gives "13" and "16", both views into the given text. A ";" at the end would add an
  // empty part, and an empty prefix matches every number.
  std::vector<std::u16string_view> parts;
  if (text.empty()) return parts;
  for (;;) {
    size_t semicolon = text.find(u';');
    parts.push_back(text.substr(0, semicolon));
    if (semicolon == std::u16string_view::npos) return parts;
    text.remove_prefix(semicolon + 1);
  }
}

std::u16string Upper(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return text;
}

// CInt of an expiry text; the error keeps its number and says which text it was (never its value,
// which a caller may have mixed up with the card number).
int16_t ExpiryNumber(const std::u16string& text, std::u16string_view what) {
  try {
    return ToInt16(Variant(text));
  } catch (const Error& error) {
    throw Error(error.number(),
                std::u16string(Error::StandardMessage(error.number())) + u": the expiry " + std::u16string(what) +
                    (error.number() == err::kOverflow ? u" is outside the 16-bit range" : u" is not a number"));
  }
}

}  // namespace

std::u16string CheckCard(const std::u16string& ccnumber, const std::u16string& cctype, const std::u16string& exp_month,
                         const std::u16string& exp_year, const DateParts& today) {
  const std::u16string code = Upper(cctype);
  // Type "O" is accepted before anything else is looked at, even with an empty number or expiry.
  if (code == u"O") return u"True";

  std::u16string_view prefix_text;
  std::u16string_view length_text;
  for (const CardType& type : kCardTypes) {
    if (type.code == code) {
      prefix_text = type.prefixes;
      length_text = type.lengths;
      break;
    }
  }
  const std::vector<std::u16string_view> prefixes = Split(prefix_text);
  const std::vector<std::u16string_view> lengths = Split(length_text);
  // Held in a named variable because digits may refer to the text inside it.
  const Variant digits_variant = frame::DigitsOnly(ccnumber);
  const std::u16string& digits = digits_variant.string();

  // An unknown type leaves both lists empty, so it fails the prefix and length tests as well: its
  // failures hold at least 1 + 2 + 8 = 11.
  bool prefix_ok = code == u"SW";
  for (std::u16string_view prefix : prefixes) {
    prefix_ok = prefix_ok || std::u16string_view(digits).starts_with(prefix);
  }
  const std::string count = std::to_string(digits.size());
  const std::u16string count_text(count.begin(), count.end());
  bool length_ok = false;
  for (std::u16string_view length : lengths) {
    length_ok = length_ok || length == count_text;
  }

  int16_t failures = 0;
  if (!prefix_ok) failures += 1;
  if (!length_ok) failures += 2;

  // Luhn: from the right, odd positions add the digit, even ones (2d) mod 10 and 1 more for d >= 5.
  unsigned sum = 0;
  for (size_t i = 1; i <= digits.size(); ++i) {
    // Counts from the right, and relies on DigitsOnly leaving just '0' to '9'. A 7 in an even
    // position doubles to 14 and adds 4 + 1 = 5, the sum of its digits.
    const unsigned d = static_cast<unsigned>(digits[digits.size() - i] - u'0');
    sum += i % 2 == 1 ? d : (2 * d) % 10 + (d >= 5 ? 1 : 0);
    sum %= 10;
  }
  if (sum % 10 != 0) failures += 4;
  if (lengths.empty()) failures += 8;

  // A missing part counts as an invalid date without converting the other, so no error is raised
  // for it.
  if (exp_year.empty() || exp_month.empty()) {
    failures += 16;
  } else {
    const int16_t year = ExpiryNumber(exp_year, u"year");
    const int16_t month = ExpiryNumber(exp_month, u"month");
    // A card is good through its expiry month. The year is compared in full, so "27" would count
    // as long past.
    if (year < today.year || (year == today.year && month < today.month)) failures += 16;
  }

  if (failures == 0) return u"True";
  static constexpr std::array<std::pair<int16_t, std::u16string_view>, 5> kMessages = {{
      {1, u";Wrong card type"},
      {2, u";Wrong length"},
      {4, u";Wrong checksum"},
      {8, u";Unknown cardtype"},
      {16, u";Invalid expiry date"},
  }};
  std::u16string messages;
  for (const auto& [flag, message] : kMessages) {
    if (frame::BitIsSet(failures, flag)) messages += message;
  }
  // Each message starts with ";" and the first is dropped: failures 18 (2 + 16) give "Wrong
  // length;Invalid expiry date". Because failures is not 0 here and each bit has a message, the
  // text is never empty, which substr(1) needs.
  return messages.substr(1);
}

}  // namespace utilities

std::u16string cccheck::fCheckCC(std::u16string ccnumber, std::u16string cctype, const std::u16string& Exp_Month,
                                 const std::u16string& Exp_Year) {
  return utilities::CheckCard(ccnumber, cctype, Exp_Month, Exp_Year, SplitDate(Now()));
}

const frame::MemberTable& cccheck::Members() const {
  // Built once, on the first call. The arguments stand in the order of fCheckCC's parameters, and
  // the two it takes by value are marked ByVal.
  static const frame::MemberTable table(
      u"cccheck", {
                      frame::Method<&cccheck::fCheckCC>(
                          u"fCheckCC", {frame::ByVal(frame::Arg(u"ccnumber")), frame::ByVal(frame::Arg(u"cctype")),
                                        frame::Arg(u"Exp_Month"), frame::Arg(u"Exp_Year")}),
                  });
  return table;
}

TARNBECK_REGISTER_CLASS(cccheck)

}  // namespace tarnbeck
