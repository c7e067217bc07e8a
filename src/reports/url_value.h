// The render URL's value encoding and the check sum that travels with each value.
#ifndef TARNBECK_REPORTS_URL_VALUE_H_
#define TARNBECK_REPORTS_URL_VALUE_H_

#include <optional>
#include <string>
#include <string_view>

namespace tarnbeck::reports {

// Every character on its own: A-Z, a-z and 0-9 stay, a space becomes "+", every other character
// "%" and its code in code page 1252 as two upper-case hexadecimal digits. A character the code page
// lacks is sent as its stand-in "?" (%3F); see SentValue for the text its check sum must be taken of.
std::u16string UrlEncodeValue(std::u16string_view text);
// The same, appended to `out`.
void AppendUrlEncoded(std::u16string& out, std::u16string_view text);

// The text the rendering side decodes from UrlEncodeValue(text): `text` with every character that
// code page 1252 lacks replaced by its stand-in "?". A URL's check sums are taken of this, so that a
// value such as "Łódź" arrives as "?ódź" with a matching sum rather than as a changed value.
std::u16string SentValue(std::u16string_view text);
// Whether SentValue(text) is `text` itself (every character in the code page).
bool SentUnchanged(std::u16string_view text);

// The inverse for the verifier: "+" is a space, "%XX" the code page 1252 character of XX, anything
// else itself. Nothing for a "%" without two hexadecimal digits after it.
std::optional<std::u16string> UrlDecodeValue(std::u16string_view text);

// The digest (32 lower-case hexadecimal digits) of `value` immediately followed by `key`, each
// character taken by its low byte, as cMD5 takes a text.
std::u16string CheckSum(std::u16string_view value, std::u16string_view key);
// The same, appended to `out`.
void AppendCheckSum(std::u16string& out, std::u16string_view value, std::u16string_view key);

}  // namespace tarnbeck::reports

#endif  // TARNBECK_REPORTS_URL_VALUE_H_
