// Fuzz entry point for connection strings, the text a host or a page hands to every data member.
// Input: a first byte choosing the form, then UTF-8 text: form 0 reads the text as a whole connection
// string; form 1 places it as the braced Data Source value of an SQLite string ("}" doubled), form 2
// as a double-quoted value when it holds no '"'.
// Checks: no crash; a refusal is an Error numbered 3001, 3706 or 0x80004005; a string read once reads
// the same again; a braced value comes back with its braces, a quoted one as given, unless it holds
// U+0000, which is refused with 3001.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "data/connection_string.h"
#include "data/data_errors.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace {

namespace dberr = tarnbeck::data::dberr;
using tarnbeck::data::ConnectionString;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The string read, or its error number.
std::optional<ConnectionString> Read(const std::u16string& text, int32_t& number) {
  try {
    return ConnectionString::Parse(text);
  } catch (const tarnbeck::Error& error) {
    number = error.number();
    Check(number == dberr::kInvalidArgument || number == dberr::kProviderNotFound ||
          number == dberr::kConnectionFailed);
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::u16string text = tarnbeck::FromUtf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const bool has_nul = text.find(u'\0') != std::u16string::npos;
  int32_t number = 0;
  switch (data[0] % 3) {
    case 0: {
      const std::optional<ConnectionString> first = Read(text, number);
      int32_t again_number = 0;
      const std::optional<ConnectionString> again = Read(text, again_number);
      Check(first.has_value() == again.has_value() && number == again_number);
      if (first) {
        Check(first->provider() == again->provider() && first->text() == text);
        for (std::u16string_view key : {u"Provider", u"Data Source", u"Driver", u"DSN", u"pwd"}) {
          Check(first->Get(key) == again->Get(key));
        }
      }
      break;
    }
    case 1: {
      std::u16string braced = u"{";
      for (char16_t c : text) braced += c == u'}' ? std::u16string(u"}}") : std::u16string(1, c);
      braced += u"}";
      const std::optional<ConnectionString> read = Read(u"Provider=SQLite;Data Source=" + braced + u";Mode=1", number);
      Check(read.has_value() != has_nul);
      if (read) {
        Check(read->provider() == tarnbeck::data::ProviderKind::kSqlite);
        Check(read->Get(u"data source") == braced && read->Get(u"MODE") == u"1");
      }
      break;
    }
    default: {
      if (text.find(u'"') != std::u16string::npos) break;
      const std::optional<ConnectionString> read =
          Read(u"Driver={SQL Server};uid=u;pwd= \"" + text + u"\" ;database=d", number);
      Check(read.has_value() != has_nul);
      if (read) {
        Check(read->provider() == tarnbeck::data::ProviderKind::kOdbc);
        Check(read->Get(u"PWD") == text && read->Get(u"database") == u"d" && read->Get(u"Driver") == u"{SQL Server}");
      }
      break;
    }
  }
  return 0;
}
