#include "data/connection_string.h"

#include <algorithm>

#include "data/data_errors.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string Trim(std::u16string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

}  // namespace

// A number without a case of its own gets the argument message of 3001 but is still raised under
// its own number.
void RaiseData(int32_t number, std::u16string_view detail) {
  std::u16string message;
  switch (number) {
    case dberr::kNoCurrentRecord:
      message = u"Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.";
      break;
    case dberr::kObjectClosed:
      message = u"Operation is not allowed when the object is closed.";
      break;
    case dberr::kObjectOpen:
      message = u"Operation is not allowed when the object is open.";
      break;
    case dberr::kItemNotFound:
      message = u"Item cannot be found in the collection corresponding to the requested name or ordinal.";
      break;
    case dberr::kProviderNotFound:
      message = u"Provider cannot be found. It may not be properly installed.";
      break;
    case dberr::kWrongType:
      message = u"Application uses a value of the wrong type for the current operation.";
      break;
    default:
      message = u"Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.";
      break;
  }
  if (!detail.empty()) {
    message += u" (";
    message += detail;
    message += u")";
  }
  throw Error(number, std::move(message), std::u16string(kDataSource));
}

ConnectionString ConnectionString::Parse(const std::u16string& text) {
  ConnectionString result;
  result.text_ = text;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    size_t eq = text.find(u'=', i);
    size_t semi = text.find(u';', i);
    if (eq == std::u16string::npos || (semi != std::u16string::npos && semi < eq)) {
      // A piece without '=': only blanks are allowed there.
      size_t end = semi == std::u16string::npos ? n : semi;
      if (!Trim(std::u16string_view(text).substr(i, end - i)).empty()) {
        RaiseData(dberr::kInvalidArgument, u"malformed connection string");
      }
      i = end + 1;
      continue;
    }
    std::u16string key = Trim(std::u16string_view(text).substr(i, eq - i));
    size_t v = eq + 1;
    while (v < n && (text[v] == u' ' || text[v] == u'\t')) ++v;
    std::u16string value;
    if (v < n && (text[v] == u'"' || text[v] == u'{' || text[v] == u'\'')) {
      const bool braced = text[v] == u'{';
      size_t end = std::u16string::npos;
      if (braced) {
        // ODBC: a braced value ends at a '}' that is not doubled; "}}" stands for '}'.
        for (size_t k = v + 1; k < n; ++k) {
          if (text[k] != u'}') continue;
          if (k + 1 < n && text[k + 1] == u'}') {
            ++k;
            continue;
          }
          end = k;
          break;
        }
      } else {
        end = text.find(text[v], v + 1);
      }
      if (end == std::u16string::npos) RaiseData(dberr::kInvalidArgument, u"unterminated quoted value in connection string");
      value = braced ? text.substr(v, end - v + 1)  // ODBC keeps the braces
                     : text.substr(v + 1, end - v - 1);
      size_t after = text.find(u';', end);
      if (after == std::u16string::npos) after = n;
      // Only blanks may stand between the closing quote and the next ';'.
      if (!Trim(std::u16string_view(text).substr(end + 1, after - end - 1)).empty()) {
        RaiseData(dberr::kInvalidArgument, u"text after a quoted value in connection string");
      }
      i = after + 1;
    } else {
      size_t end = text.find(u';', v);
      if (end == std::u16string::npos) end = n;
      value = Trim(std::u16string_view(text).substr(v, end - v));
      i = end + 1;
    }
    if (key.empty()) RaiseData(dberr::kInvalidArgument, u"malformed connection string");
    // The engines and drivers read their strings up to a NUL: the rest would be dropped unseen.
    if (key.find(u'\0') != std::u16string::npos || value.find(u'\0') != std::u16string::npos) {
      key.erase(std::remove(key.begin(), key.end(), u'\0'), key.end());
      RaiseData(dberr::kInvalidArgument, u"the connection string's " + key + u" holds a NUL character (U+0000)");
    }
    result.pairs_.emplace_back(std::move(key), std::move(value));
  }
  if (result.pairs_.empty()) {
    throw Error(dberr::kConnectionFailed, u"The connection string is empty: no data source and no driver given.",
                std::u16string(kDataSource));
  }
  if (result.Get(u"Driver") || result.Get(u"DSN")) {
    result.provider_ = ProviderKind::kOdbc;
  } else if (auto provider = result.Get(u"Provider"); provider && EqualsIgnoreAsciiCase(*provider, u"SQLite")) {
    result.provider_ = ProviderKind::kSqlite;
  } else if (auto provider = result.Get(u"Provider")) {
    RaiseData(dberr::kProviderNotFound, *provider);
  } else {
    // No provider named: most often a misspelt key ("Provdier="), which the message names.
    static constexpr std::u16string_view kEmbeddedKeys[] = {u"Data Source", u"DataSource", u"Busy Timeout",
                                                            u"Checkpoint Pages", u"Pooling"};
    std::u16string unknown;
    int count = 0;
    for (const auto& [key, value] : result.pairs_) {
      if (std::none_of(std::begin(kEmbeddedKeys), std::end(kEmbeddedKeys),
                       [&key](std::u16string_view known) { return EqualsIgnoreAsciiCase(key, known); })) {
        unknown += (count++ == 0 ? u"" : u", ") + key;
      }
    }
    RaiseData(dberr::kProviderNotFound,
              count == 0 ? u""
                         : (count == 1 ? u"no Provider, Driver or DSN key; unknown key: "
                                       : u"no Provider, Driver or DSN key; unknown keys: ") + unknown);
  }
  return result;
}

std::optional<std::u16string> ConnectionString::Get(std::u16string_view key) const {
  // Searched from the back, so the last of several equal keys is met first: with "DSN=a;dsn=b",
  // Get(u"DSN") gives "b".
  for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
    if (EqualsIgnoreAsciiCase(it->first, key)) return it->second;
  }
  return std::nullopt;
}

std::optional<std::u16string> ConnectionString::EmbeddedFile() const {
  if (provider_ != ProviderKind::kSqlite) return std::nullopt;
  std::optional<std::u16string> source = Get(u"Data Source");
  if (!source) source = Get(u"DataSource");
  if (!source || source->empty()) return std::nullopt;
  return source;
}

}  // namespace tarnbeck::data
