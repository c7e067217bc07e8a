// Fuzz entry point for the HTML encoding that every form writes a page's values through, and the SQL
// quoting the members write them into statements with.
// Input: UTF-8 text.
// Checks: no crash; HtmlEncode refuses only texts over 32,767 characters (error 6); its result holds
// no '<', '>' or '"', every '&' starts an entity, and the entities read back give the text wherever
// code page 1252 has its characters (U+00C2 U+00A0 reads back as a space); SqlQuoted read back as the
// body of a '...' literal gives the text and cannot end the literal early.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "frame/general_sql.h"
#include "frame/general_text.h"
#include "platform/codepage1252.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The text of HTML made only of characters and the entities HtmlEncode writes; nullopt for another '&'.
std::optional<std::u16string> Decode(const std::u16string& html) {
  std::u16string text;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] != u'&') {
      text += html[i];
      continue;
    }
    const size_t semi = html.find(u';', i);
    if (semi == std::u16string::npos) return std::nullopt;
    const std::u16string name = html.substr(i + 1, semi - i - 1);
    if (name == u"amp") {
      text += u'&';
    } else if (name == u"lt") {
      text += u'<';
    } else if (name == u"gt") {
      text += u'>';
    } else if (name == u"quot") {
      text += u'"';
    } else if (name.size() >= 2 && name.size() <= 4 && name[0] == u'#') {
      unsigned code = 0;
      for (size_t k = 1; k < name.size(); ++k) {
        if (name[k] < u'0' || name[k] > u'9') return std::nullopt;
        code = code * 10 + (name[k] - u'0');
      }
      if (code > 255) return std::nullopt;
      text += tarnbeck::platform::AnsiChar(static_cast<uint8_t>(code));
    } else {
      return std::nullopt;
    }
    i = semi;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = tarnbeck::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));

  try {
    const std::u16string html = tarnbeck::frame::HtmlEncode(text);
    Check(html.find_first_of(u"<>\"") == std::u16string::npos);
    const std::optional<std::u16string> back = Decode(html);
    Check(back.has_value());
    // One character read back for each character given (one for the pair), the same wherever the
    // code page has it; others keep a form of their own.
    std::u16string expected;
    std::u16string representable;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\u00C2' && i + 1 < text.size() && text[i + 1] == u'\u00A0') {
        expected += u' ';
        ++i;
      } else {
        expected += text[i];
      }
      const char16_t c = expected.back();
      representable += tarnbeck::platform::AnsiChar(tarnbeck::platform::AnsiCode(c)) == c ? u'y' : u'n';
    }
    Check(back->size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i) Check(representable[i] == u'n' || (*back)[i] == expected[i]);
  } catch (const tarnbeck::Error& error) {
    Check(error.number() == tarnbeck::err::kOverflow && text.size() > 32767);
  }

  const std::u16string quoted = tarnbeck::frame::SqlQuoted(text);
  std::u16string body;
  for (size_t i = 0; i < quoted.size(); ++i) {
    body += quoted[i];
    if (quoted[i] == u'\'') {
      Check(i + 1 < quoted.size() && quoted[i + 1] == u'\'');  // a lone quote would end the literal
      ++i;
    }
  }
  Check(body == text);
  return 0;
}
