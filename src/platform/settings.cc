/*
 * Looks up settings by name, first in an environment variable derived from the name, then in a
 * text file of name=value lines. Each answer, even "not set", is cached under the lower-case name,
 * so a later change to either source shows for that name only after ReloadSettings. A reload
 * empties the cache and advances a generation counter. One mutex guards the cache; the counter is
 * atomic and read without it.
 */
#include "tarnbeck/settings.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>

#include "platform/settings_internal.h"
#include "platform/trim_spaces.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck {

namespace {

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The settings file, read once per generation: names folded to lower case.
using FileValues = std::unordered_map<std::string, std::u16string>;

FileValues ReadSettingsFile() {
  FileValues values;
  std::string path;
  if (const char* named = std::getenv("TARNBECK_SETTINGS_FILE"); named != nullptr && *named != '\0') {
    path = named;
  } else {
    path = "tarnbeck.conf";
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return values;
  }
  std::string line;
  bool first = true;
  while (std::getline(file, line)) {
    std::string_view view(line);
    // Left in place, the byte-order mark would become part of the first name, which no lookup
    // would then match.
    if (first && view.substr(0, 3) == "\xEF\xBB\xBF") {
      view.remove_prefix(3);
    }
    first = false;
    view = platform::TrimLineBlanks(view);
    if (view.empty() || view[0] == '#' || view[0] == ';') {
      continue;
    }
    // The first equals sign splits the line: "a=b=c" gives name "a" and value "b=c".
    size_t equals = view.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    std::string_view name = platform::TrimLineBlanks(view.substr(0, equals));
    if (name.empty()) {
      continue;
    }
    // A later line for the same name replaces an earlier one.
    values[LowerAscii(name)] = FromUtf8(platform::TrimLineBlanks(view.substr(equals + 1)));
  }
  return values;
}

// `file_read` becomes true even when the file is missing, so it is not tried again before a
// reload.
struct Cache {
  std::mutex mutex;
  bool file_read = false;
  FileValues file;
  // Every name asked for, with what the sources gave (environment first, then the file).
  std::unordered_map<std::string, std::optional<std::u16string>> resolved;
};

Cache& TheCache() {
  static Cache* cache = new Cache();  // never destroyed: readers may run during static destruction
  return *cache;
}

std::atomic<uint64_t> generation{1};

}  // namespace

namespace platform {

// Take this number before reading the setting: if a reload comes between, the value is filed under
// the old number and read once more, while the reverse order could mark an old value as current.
uint64_t SettingsGeneration() { return generation.load(std::memory_order_acquire); }

// Signs are refused whatever the range; " 42 " is cut to "42" and built up as 0, 4, 42.
int64_t WholeNumberOf(std::string_view name, std::u16string_view text, int64_t low, int64_t high) {
  const size_t first = text.find_first_not_of(u" \t");
  const size_t last = text.find_last_not_of(u" \t");
  const std::u16string_view digits =
      first == std::u16string_view::npos ? std::u16string_view() : text.substr(first, last - first + 1);
  int64_t value = 0;
  bool ok = !digits.empty() && digits.size() <= 10;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') {
      ok = false;
      break;
    }
    value = value * 10 + (c - u'0');
  }
  if (!ok || value < low || value > high) {
    Raise(err::kInvalidArgument, u"the setting " + FromUtf8(name) + u" must be a whole number from " +
                                     FromUtf8(std::to_string(low)) + u" to " + FromUtf8(std::to_string(high)));
  }
  return value;
}

// A setting that is present but blank raises the error instead of giving `fallback`, which is
// itself not range-checked.
int64_t WholeNumberSetting(std::string_view name, int64_t fallback, int64_t low, int64_t high) {
  std::optional<std::u16string> text = GetSetting(name);
  return text ? WholeNumberOf(name, *text, low, high) : fallback;
}

}  // namespace platform

// "RegistryFile" becomes TARNBECK_REGISTRY_FILE, but "registryfile" has no capitals to split at
// and becomes TARNBECK_REGISTRYFILE.
std::string SettingEnvironmentName(std::string_view name) {
  std::string out = "TARNBECK_";
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool upper = std::isupper(c) != 0;
    if (upper && i > 0) {
      unsigned char prev = static_cast<unsigned char>(name[i - 1]);
      // False at the last letter, so "PathID" ends in PATH_ID.
      bool next_lower = i + 1 < name.size() && std::islower(static_cast<unsigned char>(name[i + 1])) != 0;
      // A word starts at an upper-case letter after a lower-case letter or digit ("CipherKey"), or at
      // the last capital of an acronym ("ODBCDriver" gives ODBC_DRIVER).
      if (std::islower(prev) != 0 || std::isdigit(prev) != 0 || (std::isupper(prev) != 0 && next_lower)) {
        out += '_';
      }
    }
    out += static_cast<char>(std::toupper(c));
  }
  return out;
}

std::optional<std::u16string> GetSetting(std::string_view name) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  std::string key = LowerAscii(name);
  if (auto found = cache.resolved.find(key); found != cache.resolved.end()) {
    return found->second;
  }
  std::optional<std::u16string> value;
  // A variable that exists but is empty still counts as set and hides the file's value.
  if (const char* env = std::getenv(SettingEnvironmentName(name).c_str()); env != nullptr) {
    value = FromUtf8(env);
  } else {
    if (!cache.file_read) {
      cache.file = ReadSettingsFile();
      cache.file_read = true;
    }
    if (auto in_file = cache.file.find(key); in_file != cache.file.end()) {
      value = in_file->second;
    }
  }
  cache.resolved.emplace(std::move(key), value);
  return value;
}

std::u16string GetSettingOr(std::string_view name, std::u16string_view fallback) {
  std::optional<std::u16string> value = GetSetting(name);
  return value ? std::move(*value) : std::u16string(fallback);
}

void ReloadSettings() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.file_read = false;
  cache.file.clear();
  cache.resolved.clear();
  // Advanced after the clearing and under the lock, so a reader that sees the new number cannot
  // get an answer cached before the reload.
  generation.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace tarnbeck
