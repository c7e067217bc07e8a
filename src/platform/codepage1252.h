// The host's single-byte (ANSI) code page: Windows-1252, both ways.
#ifndef TARNBECK_PLATFORM_CODEPAGE1252_H_
#define TARNBECK_PLATFORM_CODEPAGE1252_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnbeck::platform {

// The code of `c`, or 63 ('?') when the code page has no such character. The five unassigned codes
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for U+0081, U+008D, U+008F, U+0090 and U+009D, as the
// Windows conversion functions map them.
uint8_t AnsiCode(char16_t c);
// The character of `code`.
char16_t AnsiChar(uint8_t code);

// Whole texts, character by character as above.
std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view bytes);

// The lower case of a letter of the code page: A-Z, the Latin-1 capitals U+00C0..U+00DE (less the
// multiplication sign U+00D7), and U+0160, U+0152, U+017D, U+0178; every other character as it is.
// Names of profile sections and keys and of registry keys and values match by it.
char16_t FoldAnsiLetter(char16_t c);
// The same on codes: the code of the folded character.
uint8_t FoldAnsiCode(uint8_t code);

}  // namespace tarnbeck::platform

#endif  // TARNBECK_PLATFORM_CODEPAGE1252_H_
