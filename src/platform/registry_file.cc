/*
 * Reads registry export texts into in-memory Registry objects, writes them back, and answers
 * classes-root lookups through functions in the style of the Windows registry calls. Bytes pass
 * through DecodeFile to Parser, which replays the lines as key and value changes on a fresh
 * Registry. RegOpenClassesRootKey checks the file's stamp under the process mutex, reloads the
 * file when it changed, and gives the handle shared pointers to the file's registry and to the one
 * built by AddProcessRegistrations. RegQueryValueEx works from those two snapshots without the
 * lock, so an open handle keeps its view while newer ones are put in place.
 */
#include "platform/registry_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/codepage1252.h"
#include "platform/trim_spaces.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck::platform {
namespace {

constexpr std::u16string_view kClassesRoot = u"HKEY_CLASSES_ROOT";
constexpr std::u16string_view kHeader5 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kHeader4 = u"REGEDIT4";

// Key and value names fold with the code page's letters (FoldAnsiLetter).
std::u16string Fold(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = FoldAnsiLetter(c);
  return out;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAnsiLetter(a[i]) != FoldAnsiLetter(b[i])) return false;
  }
  return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Full root names of the short forms.
std::optional<std::u16string> FullRoot(std::u16string_view root) {
  // Short and long forms map to one spelling, so a key written as HKCR\x in one place and
  // HKEY_CLASSES_ROOT\x in another ends up as the same entry in the registry.
  static constexpr std::pair<std::u16string_view, std::u16string_view> kRoots[] = {
      {u"HKEY_CLASSES_ROOT", u"HKEY_CLASSES_ROOT"},
      {u"HKCR", u"HKEY_CLASSES_ROOT"},
      {u"HKEY_CURRENT_USER", u"HKEY_CURRENT_USER"},
      {u"HKCU", u"HKEY_CURRENT_USER"},
      {u"HKEY_LOCAL_MACHINE", u"HKEY_LOCAL_MACHINE"},
      {u"HKLM", u"HKEY_LOCAL_MACHINE"},
      {u"HKEY_USERS", u"HKEY_USERS"},
      {u"HKU", u"HKEY_USERS"},
      {u"HKEY_CURRENT_CONFIG", u"HKEY_CURRENT_CONFIG"},
      {u"HKCC", u"HKEY_CURRENT_CONFIG"},
  };
  for (const auto& [name, full] : kRoots) {
    if (SameName(root, name)) return std::u16string(full);
  }
  return std::nullopt;
}

// A key path with its root in full; nullopt with the reason in `why` when the root is unknown, a
// level's name is empty or too long, or there are too many levels.
std::optional<std::u16string> NormalPath(std::u16string_view path, std::u16string& why) {
  size_t slash = path.find(u'\\');
  std::optional<std::u16string> root = FullRoot(path.substr(0, slash));
  if (!root) {
    why = u"has no known root";
    return std::nullopt;
  }
  // A root by itself is a valid path. With no backslash, the substr above has already taken the
  // whole path as the root.
  if (slash == std::u16string_view::npos) return root;
  std::u16string_view rest = path.substr(slash + 1);
  size_t depth = 0;
  for (std::u16string_view left = rest;;) {
    size_t next = left.find(u'\\');
    std::u16string_view name = left.substr(0, next);
    if (name.empty()) {
      why = u"has an empty name";
      return std::nullopt;
    }
    if (name.size() > kMaxKeyNameLength) {
      why = u"has a name longer than 255 characters";
      return std::nullopt;
    }
    // The root is not counted, so 512 levels below it are accepted and the 513th is refused.
    if (++depth > kMaxKeyDepth) {
      why = u"has more than 512 levels";
      return std::nullopt;
    }
    if (next == std::u16string_view::npos) break;
    left.remove_prefix(next + 1);
  }
  return *root + u"\\" + std::u16string(rest);
}

// The path without its last level; empty for a root, which is what ends the walk in CreateKey.
std::u16string_view Parent(std::u16string_view path) {
  size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

// The file's text: UTF-16LE with its mark, UTF-8 (with or without a mark) when valid, else the code page.
std::u16string DecodeFile(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // Starts after the two mark bytes and takes the low byte first; an odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      out += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    }
    return out;
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::u16string utf16 = FromUtf8(bytes);
  // The text counts as UTF-8 only when converting it back gives the same bytes, which is why the
  // mark has to be removed before the comparison.
  if (ToUtf8(utf16) == bytes) return utf16;
  return FromAnsi(bytes);
}

// Line-by-line reader for one file, used for a single Run. It owns the decoded text, and the line
// views point into it, so text_ must not change while parsing. The origin is only a view, used in
// messages, and must outlive the parser.
class Parser {
 public:
  Parser(std::u16string text, std::string_view origin) : text_(std::move(text)), origin_(origin) {}

  Registry Run() {
    Registry registry;
    bool header_seen = false;
    std::optional<std::u16string> key;  // the current key; nullopt after a removed key
    // Changes nothing but the message: it tells a value after a removed key from one before the
    // first key.
    bool in_removed_key = false;
    std::u16string_view rest(text_);
    while (NextLine(rest)) {
      std::u16string_view line = TrimLineBlanks(line_);
      if (!header_seen) {
        if (line.empty()) continue;
        // The header must be the first line that is not blank, spelled exactly; even a comment
        // ahead of it is refused.
        if (line != kHeader5 && line != kHeader4) Fail(u"does not start with a registry editor header");
        header_seen = true;
        continue;
      }
      if (line.empty() || line.front() == u';') continue;
      if (line.front() == u'[') {
        // Also stops a line holding just "[", whose last character is "[" itself, so size() - 2
        // below cannot wrap around.
        if (line.back() != u']') Fail(u"a key line does not end in ']'");
        std::u16string_view inside = line.substr(1, line.size() - 2);
        bool remove = !inside.empty() && inside.front() == u'-';
        if (remove) inside.remove_prefix(1);
        std::u16string why;
        std::optional<std::u16string> path = NormalPath(inside, why);
        if (!path) Fail(u"the key '" + std::u16string(inside.substr(0, 300)) + u"' " + why);
        if (remove) {
          // Removal acts on what this file has built so far, so a later key line for the same path
          // creates the key afresh, without its former values.
          registry.DeleteKey(*path);
          key.reset();
          in_removed_key = true;
        } else {
          registry.CreateKey(*path);
          key = std::move(path);
          in_removed_key = false;
        }
        continue;
      }
      if (!key) {
        if (in_removed_key) Fail(u"a value follows a removed key");
        Fail(u"a value comes before the first key");
      }
      // `rest` goes by reference because a hex value may continue over further lines; those are
      // then consumed and not read again here.
      ParseValue(line, rest, registry, *key);
    }
    if (!header_seen) Fail(u"is empty");
    return registry;
  }

 private:
  // Puts the next line, without its line feed, in line_ and moves `rest` past it. A line feed at
  // the very end of the text does not produce an extra empty line.
  bool NextLine(std::u16string_view& rest) {
    if (rest.empty()) return false;
    size_t nl = rest.find(u'\n');
    line_ = rest.substr(0, nl);
    rest = nl == std::u16string_view::npos ? std::u16string_view() : rest.substr(nl + 1);
    ++line_number_;
    return true;
  }

  [[noreturn]] void Fail(std::u16string_view what) {
    std::u16string message = u"registry file '" + FromUtf8(origin_) + u"'";
    // The number is still 0 when the text had no line at all, and is then left out.
    if (line_number_ > 0) message += u" line " + FromUtf8(std::to_string(line_number_));
    message += u": ";
    message += what;
    Raise(err::kPathFileAccess, message);
  }

  // A quoted text with \\ and \" escapes; `text` moves past it.
  std::u16string Quoted(std::u16string_view& text) {
    std::u16string out;
    size_t i = 1;  // after the opening quote
    for (; i < text.size(); ++i) {
      char16_t c = text[i];
      // Just these two pairs are escapes; a backslash before another character stays. So "a\\b"
      // gives a\b, and "C:\temp" also keeps its backslash.
      if (c == u'\\' && i + 1 < text.size() && (text[i + 1] == u'\\' || text[i + 1] == u'"')) {
        out += text[++i];
      } else if (c == u'"') {
        text.remove_prefix(i + 1);
        return out;
      } else {
        out += c;
      }
    }
    Fail(u"a quoted name or text is not closed");
  }

  // The digit's value, or -1 for another character; callers rely on the negative result to find
  // the end of the digits or an error.
  static int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  // After the value: blanks, or a ";" comment.
  void RequireEnd(std::u16string_view text) {
    text = TrimLineBlanks(text);
    if (!text.empty() && text.front() != u';') Fail(u"unexpected text after a value");
  }

  // Reads comma-separated byte pairs, following a backslash at the end of a line onto the next
  // one. With "01,02,\" and then "03" the result is 01 02 03. An empty list gives no bytes. A ";"
  // comment after the bytes is refused as malformed, unlike after the other kinds of value.
  std::vector<uint8_t> HexBytes(std::u16string_view text, std::u16string_view& rest) {
    std::vector<uint8_t> bytes;
    for (;;) {
      text = TrimLineBlanks(text);
      bool more = !text.empty() && text.back() == u'\\';
      if (more) text = TrimLineBlanks(text.substr(0, text.size() - 1));
      size_t i = 0;
      while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size()) break;
        int hi = HexDigit(text[i]);
        // A byte needs both digits: "1,2" fails because the comma is read as the low digit.
        int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) Fail(u"hexadecimal bytes are malformed");
        bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
        i += 2;
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i < text.size()) {
          if (text[i] != u',') Fail(u"hexadecimal bytes are malformed");
          ++i;
          // A comma may end a line only when a backslash continues it.
          if (i >= text.size() && !more) Fail(u"hexadecimal bytes end in ','");
        }
      }
      if (!more) return bytes;
      // Moves the same cursor that Run reads from, which also keeps the line number right for
      // later messages.
      if (!NextLine(rest)) Fail(u"a continued value ends the file");
      text = line_;
    }
  }

  void ParseValue(std::u16string_view line, std::u16string_view& rest, Registry& registry, const std::u16string& key) {
    std::u16string name;
    // "@" stands for the key's default value, which is kept under the empty name.
    if (line.front() == u'@') {
      line.remove_prefix(1);
    } else if (line.front() == u'"') {
      name = Quoted(line);
      if (name.size() > kMaxValueNameLength) Fail(u"a value name is longer than 16383 characters");
    } else {
      Fail(u"not a key, a value or a comment");
    }
    line = TrimLineBlanks(line);
    if (line.empty() || line.front() != u'=') Fail(u"a value name is not followed by '='");
    line = TrimLineBlanks(line.substr(1));
    if (line.empty()) Fail(u"a value has no data");
    // A lone "-" as data removes the value, if an earlier line set it.
    if (line.front() == u'-') {
      RequireEnd(line.substr(1));
      registry.DeleteValue(key, name);
      return;
    }
    if (line.front() == u'"') {
      std::u16string text = Quoted(line);
      RequireEnd(line);
      registry.SetValue(key, name, RegValue::String(text));
      return;
    }
    if (line.size() >= 6 && SameName(line.substr(0, 6), u"dword:")) {
      std::u16string_view digits = line.substr(6);
      size_t n = 0;
      uint32_t number = 0;
      // Reads the whole run of digits before judging its length. Extra digits merely shift high
      // bits out of the unsigned number, and the check on n then refuses the value.
      while (n < digits.size() && HexDigit(digits[n]) >= 0) {
        number = number << 4 | static_cast<uint32_t>(HexDigit(digits[n]));
        ++n;
      }
      if (n == 0 || n > 8) Fail(u"a dword value needs one to eight hexadecimal digits");
      RequireEnd(digits.substr(n));
      // Stored low byte first: dword:00000102 becomes 02 01 00 00, the order Export puts together
      // again.
      RegValue value{RegType::kDword,
                     {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                      static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)}};
      registry.SetValue(key, name, std::move(value));
      return;
    }
    if (line.size() >= 3 && SameName(line.substr(0, 3), u"hex")) {
      std::u16string_view spec = line.substr(3);
      uint32_t type = static_cast<uint32_t>(RegType::kBinary);
      if (!spec.empty() && spec.front() == u'(') {
        size_t close = spec.find(u')');
        // Positions count from the "(" at 0, so 1 means empty parentheses and 9 means eight
        // digits, the most that fit in 32 bits.
        if (close == std::u16string_view::npos || close == 1 || close > 9) Fail(u"a hex value type is malformed");
        type = 0;
        for (size_t i = 1; i < close; ++i) {
          int digit = HexDigit(spec[i]);
          if (digit < 0) Fail(u"a hex value type is malformed");
          type = type << 4 | static_cast<uint32_t>(digit);
        }
        spec.remove_prefix(close + 1);
      }
      if (spec.empty() || spec.front() != u':') Fail(u"a hex value has no ':'");
      RegValue value{static_cast<RegType>(type), HexBytes(spec.substr(1), rest)};
      registry.SetValue(key, name, std::move(value));
      return;
    }
    Fail(u"the data of a value is not a text, dword or hex");
  }

  std::u16string text_;
  std::string_view origin_;
  // The line as NextLine found it, not trimmed; HexBytes trims continuation lines itself.
  std::u16string_view line_;
  int line_number_ = 0;
};

void AppendUtf16le(std::string& out, std::u16string_view text) {
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
}

// ---------------------------------------------------------------------------------------------------
// The process's registry: the file (cached by identity and time) and the library's own registrations.

struct FileStamp {
  // Identifies one state of the file. Device and inode reveal a file replaced by another, size and
  // time one changed in place. The default size of -1 keeps an empty stamp from equalling that of
  // a real file.
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  struct timespec modified {};
  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

// The mutex guards the other fields. The two registries are replaced as a whole and not changed in
// place, so a pointer copied under the lock can be read after it is released. Both start as empty
// registries, not null.
struct ProcessRegistry {
  std::mutex mutex;
  std::string path;
  std::optional<FileStamp> stamp;  // nullopt: the file was missing
  // Needed beside the stamp, since a missing file and a file not yet looked for both have no
  // stamp.
  bool loaded = false;
  std::shared_ptr<const Registry> file = std::make_shared<Registry>();
  std::shared_ptr<const Registry> process = std::make_shared<Registry>();
};

ProcessRegistry& TheProcessRegistry() {
  static ProcessRegistry* registry = new ProcessRegistry();  // used during static destruction too
  return *registry;
}

[[noreturn]] void RaiseFile(const std::string& path, std::u16string_view what) {
  Raise(err::kPathFileAccess, u"registry file '" + FromUtf8(path) + u"': " + std::u16string(what));
}

// Reads and parses the file as the stamp describes it; without a stamp the result is an empty
// registry, so a missing file is no error.
std::shared_ptr<const Registry> LoadFile(const std::string& path, const std::optional<FileStamp>& stamp) {
  if (!stamp) return std::make_shared<Registry>();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseFile(path, u"cannot be opened (" + FromUtf8(std::strerror(errno)) + u")");
  std::string bytes(static_cast<size_t>(stamp->size), '\0');
  size_t done = 0;
  // read may return fewer bytes than asked for, and a call interrupted by a signal is repeated. At
  // most the stamped size is read; if the file has grown since, its next stat differs from the
  // stamp and leads to a reload.
  while (done < bytes.size()) {
    ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  bytes.resize(done);
  return std::make_shared<Registry>(Registry::Parse(bytes, path));
}

// Where a key below the classes root is looked for, in order: HKEY_CLASSES_ROOT itself, then the
// user's and the machine's classes.
std::array<std::u16string, 3> ClassesRootPaths(std::u16string_view subkey) {
  return {std::u16string(kClassesRoot) + u"\\" + std::u16string(subkey),
          u"HKEY_CURRENT_USER\\Software\\Classes\\" + std::u16string(subkey),
          u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\" + std::u16string(subkey)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// RegValue and Registry

RegValue RegValue::String(std::u16string_view text) {
  // Builds the bytes as the registry holds a text: UTF-16 low byte first, then a zero unit. "AB"
  // becomes 41 00 42 00 00 00.
  RegValue value;
  value.type = RegType::kSz;
  value.data.reserve(text.size() * 2 + 2);
  for (char16_t c : text) {
    value.data.push_back(static_cast<uint8_t>(c & 0xFF));
    value.data.push_back(static_cast<uint8_t>(c >> 8));
  }
  value.data.push_back(0);
  value.data.push_back(0);
  return value;
}

std::u16string RegValue::Text() const {
  std::u16string out;
  // Stops at the first zero unit or at the end of the data, so data without a terminator is read
  // too; an odd last byte is ignored.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    out += c;
  }
  return out;
}

Registry Registry::Parse(std::string_view bytes, std::string_view origin) {
  // Checked before decoding, so an oversized input is not first copied into a wide string.
  if (bytes.size() > kMaxRegistryFileBytes) {
    Raise(err::kPathFileAccess,
          u"registry file '" + FromUtf8(origin) + u"': larger than the 16 MiB a registry file may have");
  }
  return Parser(DecodeFile(bytes), origin).Run();
}

Registry::Key* Registry::FindKey(std::u16string_view path) {
  auto found = keys_.find(Fold(path));
  return found == keys_.end() ? nullptr : &found->second;
}

const Registry::Key* Registry::FindKey(std::u16string_view path) const {
  auto found = keys_.find(Fold(path));
  return found == keys_.end() ? nullptr : &found->second;
}

void Registry::CreateKey(std::u16string_view path) {
  // The key and every missing parent, outermost first; iterative, since a path may have many levels.
  std::vector<std::u16string_view> missing;
  // The walk up can stop at the first key that exists: keys are created together with their
  // parents and deleted together with everything below them, so its own parents exist too.
  for (std::u16string_view at = path; !at.empty() && FindKey(at) == nullptr; at = Parent(at)) missing.push_back(at);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    Key key;
    key.path = std::u16string(*it);
    // Parents get lower numbers than their children. Export and Merge sort by this number, because
    // the map itself is ordered by folded path.
    key.order = next_order_++;
    keys_.emplace(Fold(*it), std::move(key));
  }
}

// Sets a value, creating the key and its parents when missing, so the FindKey below cannot return
// null.
void Registry::SetValue(std::u16string_view path, std::u16string_view name, RegValue value) {
  CreateKey(path);
  Key* key = FindKey(path);
  std::u16string folded = Fold(name);
  if (auto found = key->index.find(folded); found != key->index.end()) {
    // A value set again keeps its place and the spelling of its name from the first time; just the
    // data changes.
    key->entries[found->second].value = std::move(value);
    return;
  }
  // The index must be recorded before the push_back, while size() is still the position the new
  // entry will take.
  key->index.emplace(std::move(folded), key->entries.size());
  key->entries.push_back(Entry{std::u16string(name), std::move(value)});
}

void Registry::DeleteValue(std::u16string_view path, std::u16string_view name) {
  Key* key = FindKey(path);
  if (key == nullptr) return;
  auto found = key->index.find(Fold(name));
  if (found == key->index.end()) return;
  Entry& entry = key->entries[found->second];
  // The entry is marked and stays in the list, because the index holds positions that erasing it
  // would shift. Setting the name again appends a new entry at the end.
  entry.deleted = true;
  entry.value = RegValue{};
  key->index.erase(found);
}

void Registry::DeleteKey(std::u16string_view path) {
  const std::u16string folded = Fold(path);
  // The key is erased apart from its subkeys because they need not be neighbours in the map: "A-1"
  // sorts between "A" and "A\x".
  keys_.erase(folded);
  // The added backslash limits the range to real subkeys: deleting "A" takes "A\B" but leaves
  // "AB".
  const std::u16string below = folded + u"\\";
  auto first = keys_.lower_bound(below);
  auto last = first;
  while (last != keys_.end() && last->first.starts_with(below)) ++last;
  keys_.erase(first, last);
}

// Adds the other registry's keys and values to this one; where both have a value, the other's data
// wins. Deletions made in the other registry are not carried over.
void Registry::Merge(const Registry& other) {
  std::vector<const Key*> keys;
  keys.reserve(other.keys_.size());
  for (const auto& [folded, key] : other.keys_) keys.push_back(&key);
  // Going by creation order gives keys that are new here the same relative order as in the other
  // registry.
  std::sort(keys.begin(), keys.end(), [](const Key* a, const Key* b) { return a->order < b->order; });
  for (const Key* key : keys) {
    CreateKey(key->path);
    for (const Entry& entry : key->entries) {
      if (!entry.deleted) SetValue(key->path, entry.name, entry.value);
    }
  }
}

bool Registry::HasKey(std::u16string_view path) const { return FindKey(path) != nullptr; }

// Null when the key or the value is missing. The pointer leads into this registry's own storage,
// so it is for use while the registry is alive and unchanged.
const RegValue* Registry::Find(std::u16string_view path, std::u16string_view name) const {
  const Key* key = FindKey(path);
  if (key == nullptr) return nullptr;
  auto found = key->index.find(Fold(name));
  return found == key->index.end() ? nullptr : &key->entries[found->second].value;
}

std::string Registry::Export() const {
  std::string out = "\xFF\xFE";
  AppendUtf16le(out, kHeader5);
  AppendUtf16le(out, u"\r\n");
  // Adds the backslashes that Parser::Quoted takes away when the text is read back.
  auto quoted = [](std::u16string_view text) {
    std::u16string q = u"\"";
    for (char16_t c : text) {
      if (c == u'\\' || c == u'"') q += u'\\';
      q += c;
    }
    return q + u"\"";
  };
  std::vector<const Key*> keys;
  keys.reserve(keys_.size());
  for (const auto& [folded, key] : keys_) keys.push_back(&key);
  std::sort(keys.begin(), keys.end(), [](const Key* a, const Key* b) { return a->order < b->order; });
  for (const Key* key : keys) {
    std::u16string block = u"\r\n[" + key->path + u"]\r\n";
    for (const Entry& entry : key->entries) {
      if (entry.deleted) continue;
      const std::u16string& name = entry.name;
      const RegValue& value = entry.value;
      block += name.empty() ? u"@" : quoted(name);
      block += u"=";
      // The quoted form is used only when the data is exactly the text and one terminator. "A" as
      // 41 00 00 00 passes (1 * 2 + 2 = 4); 41 00 alone does not, and goes out as hex so that its
      // bytes survive a round trip.
      if (value.type == RegType::kSz && value.data.size() % 2 == 0 &&
          value.Text().size() * 2 + 2 == value.data.size()) {
        block += quoted(value.Text());
      } else if (value.type == RegType::kDword && value.data.size() == 4) {
        uint32_t number =
            value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<uint32_t>(value.data[3]) << 24;
        char digits[9];
        std::snprintf(digits, sizeof(digits), "%08x", number);
        block += u"dword:" + FromUtf8(digits);
      } else {
        char prefix[24];
        if (value.type == RegType::kBinary) {
          std::snprintf(prefix, sizeof(prefix), "hex:");
        } else {
          std::snprintf(prefix, sizeof(prefix), "hex(%x):", static_cast<unsigned>(value.type));
        }
        block += FromUtf8(prefix);
        for (size_t i = 0; i < value.data.size(); ++i) {
          char byte[4];
          std::snprintf(byte, sizeof(byte), i + 1 < value.data.size() ? "%02x," : "%02x", value.data[i]);
          block += FromUtf8(byte);
        }
      }
      block += u"\r\n";
    }
    AppendUtf16le(out, block);
  }
  AppendUtf16le(out, u"\r\n");
  return out;
}

// ---------------------------------------------------------------------------------------------------
// The process's registry and the stand-in functions

void AddProcessRegistrations(const Registry& registrations) {
  ProcessRegistry& registry = TheProcessRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Merges into a copy and then swaps the pointer, so handles opened earlier go on reading the
  // registry they were given.
  auto merged = std::make_shared<Registry>(*registry.process);
  merged->Merge(registrations);
  registry.process = std::move(merged);
}

// Read again at each open, so a changed setting takes effect there. A relative path, such as the
// default, depends on the working directory.
std::string RegistryFilePath() { return ToUtf8(GetSettingOr("RegistryFile", u"tarnbeck.reg")); }

// Opens a key below the classes root, given by its ANSI name. A key that is not found is reported
// by the return code and leaves `key` untouched, while a file that cannot be read or parsed raises
// an error instead.
long RegOpenClassesRootKey(std::string_view subkey, RegKeyHandle& key) {
  ProcessRegistry& registry = TheProcessRegistry();
  std::shared_ptr<const Registry> file;
  std::shared_ptr<const Registry> process;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    const std::string path = RegistryFilePath();
    std::optional<FileStamp> stamp;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode)) RaiseFile(path, u"is not a regular file");
      if (static_cast<uint64_t>(info.st_size) > kMaxRegistryFileBytes) {
        RaiseFile(path, u"larger than the 16 MiB a registry file may have");
      }
      stamp = FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    } else if (errno != ENOENT && errno != ENOTDIR) {
      RaiseFile(path, u"cannot be read (" + FromUtf8(std::strerror(errno)) + u")");
    }
    if (!registry.loaded || registry.path != path || registry.stamp.has_value() != stamp.has_value() ||
        (stamp && !(*registry.stamp == *stamp))) {
      // Must come before the fields below are set: if loading raises, the old path and stamp
      // remain, and the next open tries the file again.
      registry.file = LoadFile(path, stamp);
      registry.path = path;
      registry.stamp = stamp;
      registry.loaded = true;
    }
    file = registry.file;
    process = registry.process;
  }
  // The name ends at its first NUL, if it has one; otherwise find gives npos and min picks the
  // full length.
  std::u16string name = FromAnsi(subkey.substr(0, std::min(subkey.find('\0'), subkey.size())));
  for (const std::u16string& candidate : ClassesRootPaths(name)) {
    if (process->HasKey(candidate) || file->HasKey(candidate)) {
      // The handle keeps the name and not the place where the key was found, so a query searches
      // the three places again. Moving the pointers inside the loop is fine because the function
      // returns at once.
      key = RegKeyHandle{name, std::move(file), std::move(process)};
      return kErrorSuccess;
    }
  }
  return kErrorFileNotFound;
}

long RegQueryValueEx(const RegKeyHandle& key, std::string_view name, RegType* type, char* data, uint32_t* size) {
  // A handle that was closed or not opened has null pointers and ends here.
  if (!key.file || !key.process) return kErrorFileNotFound;
  std::u16string value_name = FromAnsi(name.substr(0, std::min(name.find('\0'), name.size())));
  const RegValue* value = nullptr;
  for (const std::u16string& candidate : ClassesRootPaths(key.subkey)) {
    // The place counts before the source: a file value under HKEY_CLASSES_ROOT wins over a process
    // value under the user's classes. Within one place the process's own registrations come first.
    for (const Registry* registry : {key.process.get(), key.file.get()}) {
      value = registry->Find(candidate, value_name);
      if (value != nullptr) break;
    }
    if (value != nullptr) break;
  }
  if (value == nullptr) return kErrorFileNotFound;
  std::string bytes;
  // Text types are handed out in the ANSI code page, other types as their raw bytes.
  if (value->type == RegType::kSz || value->type == RegType::kExpandSz || value->type == RegType::kMultiSz) {
    std::u16string wide;
    for (size_t i = 0; i + 1 < value->data.size(); i += 2)
      wide += static_cast<char16_t>(value->data[i] | value->data[i + 1] << 8);
    bytes = ToAnsi(wide);
    // Data stored without a terminator gets one, and the NUL counts in the size: "AB" takes 3
    // bytes.
    if (bytes.empty() || bytes.back() != '\0') bytes += '\0';
  } else {
    bytes.assign(value->data.begin(), value->data.end());
  }
  // Set before the size checks, so the caller learns the type even when its buffer is too small.
  if (type != nullptr) *type = value->type;
  if (size == nullptr) return kErrorSuccess;
  if (data == nullptr) {
    *size = static_cast<uint32_t>(bytes.size());
    return kErrorSuccess;
  }
  // On entry *size is the buffer's capacity, on return the bytes needed: with "AB" and a capacity
  // of 2, nothing is copied, *size becomes 3 and the caller can retry.
  if (bytes.size() > *size) {
    *size = static_cast<uint32_t>(bytes.size());
    return kErrorMoreData;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  *size = static_cast<uint32_t>(bytes.size());
  return kErrorSuccess;
}

// Releases the handle's share of both registries; one that has since been replaced is freed with
// its last handle. Closing twice does no harm.
void RegCloseKey(RegKeyHandle& key) { key = RegKeyHandle{}; }

}  // namespace tarnbeck::platform
