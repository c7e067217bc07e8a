// Names of locations and people: the display name of an address, initials, the first word, and the
// template-driven salutation, known-as and label names.
#include <string>
#include <string_view>

#include "contacts/text_ops.h"
#include "frame/error_trap.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"

namespace tarnbeck {
namespace {

// Makes names as text: an address name from its parts, initials, a first word, and three personal
// names from templates. The template names share TemplateName, which takes the stored template or
// a built-in one and fills in the placeholders, and each caller trims the result. GetFirstWord and
// GetKnownAsName also shorten the argument passed to them, so a caller that still needs the full
// text must use it beforehand.
constexpr size_t kMaxInitialsInput = 32767;  // positions are counted in a signed 16-bit integer

bool IsInitialSeparator(char16_t c) { return c == u' ' || c == u'.' || c == u'-'; }

// Cuts `word` at its first space; unchanged when it holds none.
void CutAtFirstSpace(std::u16string& word) {
  // A text that begins with a space is cut at position 0 and becomes empty.
  size_t space = word.find(u' ');
  if (space != std::u16string::npos) {
    word = contacts::TrimSpaces(std::u16string_view(word).substr(0, space));
  }
}

}  // namespace

std::u16string address::DisplayAddressName(const std::u16string& Address1, const std::u16string& Town,
                                           const std::u16string& County) {
  // Declared outside the trap, so the parts joined before a failure are still returned.
  std::u16string name;
  frame::ErrorTrap trap;
  trap.Run(
      last_error_,
      [&] {
        for (int part = 0; part < 3; ++part) {
          std::u16string value = contacts::TrimSpaces(part == 0 ? Address1 : part == 1 ? Town : County);
          if (!value.empty()) {
            // Only the county is upper-cased, and an empty part leaves no stray comma: "1 High
            // St", "" and "Kent" give "1 High St, KENT".
            name += part == 2 ? contacts::UpperCase(value) : value;
            name += u", ";
          }
        }
        if (!name.empty()) {
          name.resize(name.size() - 2);
        }
      },
      [](const Error& error) { return frame::MethodReport(u"DisplayAddressName", error); });
  return name;
}

Variant address::GetInitials(const std::u16string& sInput) {
  if (sInput.empty()) {
    return Variant(std::u16string());
  }
  if (sInput.size() > kMaxInitialsInput) {
    Raise(err::kOverflow, u"GetInitials takes at most 32,767 characters");
  }
  // Upper-casing the whole result at every separator, as the rule states, is the same as upper-casing
  // once at the first separator and every piece appended after it.
  std::u16string initials(1, sInput[0]);
  // Stays false when the text has no separator: "john" gives "j" with its case kept, while "john
  // paul" gives "J P".
  bool upper = false;
  for (size_t p = 0; p < sInput.size(); ++p) {
    if (!IsInitialSeparator(sInput[p])) {
      continue;
    }
    if (!upper) {
      initials = contacts::UpperCase(initials);
      upper = true;
    }
    initials += contacts::UpperChar(sInput[p]);
    // A separator at the very end has no character after it: "John " gives "J ".
    if (p + 1 < sInput.size()) {
      initials += contacts::UpperChar(sInput[p + 1]);
    }
  }
  return Variant(std::move(initials));
}

std::u16string address::GetFirstWord(Variant& sWord) {
  if (sWord.IsEmpty()) {
    sWord = Variant(std::u16string());
  } else if (sWord.IsString()) {
    CutAtFirstSpace(sWord.string());
  } else if (!sWord.IsNull()) {
    // Another value is searched in its text form (a date with its time holds a space).
    std::u16string text = ToText(sWord);
    // Without a space the value keeps its type: the number 1234 stays a number in sWord, and only
    // the returned text is a string.
    if (text.find(u' ') != std::u16string::npos) {
      CutAtFirstSpace(text);
      sWord = Variant(std::move(text));
    }
  }
  return ToText(sWord);
}

std::u16string address::TemplateName(std::u16string_view entry, std::u16string_view built_in,
                                     const std::u16string& Title, const std::u16string& Surname,
                                     const std::u16string& Forenames, const std::u16string& Honour,
                                     const std::u16string& Initials, const std::u16string& connectionString) {
  frame::ApplyConnectionString(connectionString);
  Variant stored = frame::LookupValue(
      u"SELECT value FROM app_profile WHERE section = 'LabelName' AND entry = '" + std::u16string(entry) + u"'",
      std::u16string());
  // A Boolean here means that app_profile has no such entry, and the built-in template applies.
  std::u16string name = stored.IsBoolean() ? std::u16string(built_in) : ToText(stored);
  // The replacements run one after another, so a placeholder inside an inserted value is filled in
  // too if its turn is still to come. <Forename1> is not handled here and is left for
  // GetKnownAsName.
  name = contacts::ReplaceAll(name, u"<Title>", Title);
  name = contacts::ReplaceAll(name, u"<Surname>", Surname);
  name = contacts::ReplaceAll(name, u"<Forenames>", Forenames);
  name = contacts::ReplaceAll(name, u"<Honours>", Honour);
  name = contacts::ReplaceAll(name, u"<Initials>", Initials);
  return name;
}

Variant address::GetSalutationName(const std::u16string& Title, const std::u16string& Surname,
                                   const std::u16string& Forenames, const std::u16string& Honour,
                                   const std::u16string& Initials, const std::u16string& connectionString) {
  // Trimming removes the space an empty part leaves: with no title and "Smith", the built-in
  // template gives " Smith", then "Smith".
  return Variant(contacts::TrimSpaces(TemplateName(u"Salutation", u"<Title> <Surname>", Title, Surname, Forenames,
                                                   Honour, Initials, connectionString)));
}

Variant address::GetKnownAsName(const std::u16string& Title, const std::u16string& Surname, std::u16string& Forenames,
                                const std::u16string& Honour, const std::u16string& Initials,
                                const std::u16string& connectionString) {
  std::u16string name =
      TemplateName(u"KnownAs", u"<Forename1>", Title, Surname, Forenames, Honour, Initials, connectionString);
  // Has to follow TemplateName, which needs the full text for <Forenames>. The caller's own string
  // is cut: "John Paul" comes back as "John", and AddIndividual makes its later names from that.
  CutAtFirstSpace(Forenames);
  return Variant(contacts::TrimSpaces(contacts::ReplaceAll(name, u"<Forename1>", Forenames)));
}

Variant address::GetLabelName(const std::u16string& Title, const std::u16string& Surname,
                              const std::u16string& Forenames, const std::u16string& Honour,
                              const std::u16string& Initials, const std::u16string& connectionString) {
  // The built-in template equals the salutation's, so the two names differ only through their
  // entries in app_profile.
  return Variant(contacts::TrimSpaces(
      TemplateName(u"Label", u"<Title> <Surname>", Title, Surname, Forenames, Honour, Initials, connectionString)));
}

}  // namespace tarnbeck
