// ConnectionString: a parsed "key=value;key=value" connection string and the provider it selects.
#ifndef TARNBECK_DATA_CONNECTION_STRING_H_
#define TARNBECK_DATA_CONNECTION_STRING_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnbeck::data {

enum class ProviderKind { kSqlite, kOdbc };

// Keys compare without regard to ASCII case; a value may be quoted with "..." or {...} to hold ';'.
// Later duplicates of a key win, as in ODBC.
class ConnectionString {
 public:
  // Errors: 3706 when the string names no provider this layer has (no "Provider=SQLite" and no
  // Driver= or DSN=), 3001 when it is empty or malformed or a key or value holds U+0000.
  static ConnectionString Parse(const std::u16string& text);

  ProviderKind provider() const { return provider_; }
  const std::u16string& text() const { return text_; }
  std::optional<std::u16string> Get(std::u16string_view key) const;
  // The embedded engine's database file (Data Source, or DataSource), as given; nullopt for ODBC,
  // whose data lives on a server, and when the string names none.
  std::optional<std::u16string> EmbeddedFile() const;

 private:
  ProviderKind provider_ = ProviderKind::kSqlite;
  std::u16string text_;
  std::vector<std::pair<std::u16string, std::u16string>> pairs_;
};

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_CONNECTION_STRING_H_
