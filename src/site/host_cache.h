// HostCache: the host's text and setting dictionaries (web_text under "area + label + text set",
// web_config under the setting's name), read from the database at start and read again when it may
// have changed: for an embedded database when its file (or its write-ahead log) has changed since
// they were read, for an engine on a server (no file to look at) at every check interval.
//
// Thread rules: Current() may be called from every worker thread at once. The dictionaries it hands
// out never change after they are made (a reload makes new ones), so the library may read them on
// any thread without a lock.
#ifndef TARNBECK_SITE_HOST_CACHE_H_
#define TARNBECK_SITE_HOST_CACHE_H_

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/object.h"

namespace tarnbeck::site {

// A read-only HostDictionary, also callable by name (Count, Exists, Item) so that the context
// members can be handed it as an object.
class SnapshotDictionary final : public Object, public HostDictionary {
 public:
  explicit SnapshotDictionary(std::unordered_map<std::u16string, Variant> entries) : entries_(std::move(entries)) {}

  int32_t Count() override { return static_cast<int32_t>(entries_.size()); }
  bool Exists(const std::u16string& key) override { return entries_.count(key) != 0; }
  Variant Item(const std::u16string& key) override;

  Variant Invoke(std::u16string_view name, CallKind kind, std::span<Variant> args) override;
  std::u16string_view ClassName() const override { return u"Dictionary"; }

 private:
  const std::unordered_map<std::u16string, Variant> entries_;
};

class HostCache {
 public:
  struct Dictionaries {
    std::shared_ptr<SnapshotDictionary> text;
    std::shared_ptr<SnapshotDictionary> config;
  };

  // `database_file` is the embedded database's file, whose changes (with its -wal beside it) trigger a
  // reload; nullopt for an engine on a server.
  HostCache(std::u16string connection_string, std::optional<std::string> database_file,
            std::chrono::milliseconds check_interval = std::chrono::milliseconds(1000));

  // Reads both tables now. Errors: those of the database.
  void Load();
  // The current dictionaries; reads the tables again first when the check interval has passed and the
  // file changed (on a server: whenever the interval has passed). A failed reload keeps the
  // dictionaries in use (and is logged).
  Dictionaries Current();
  // How many times the tables were read (tests use it).
  int loads() const;

 private:
  std::string FileStamp() const;
  Dictionaries Read() const;

  const std::u16string connection_string_;
  const std::optional<std::string> database_file_;
  const std::chrono::milliseconds check_interval_;
  mutable std::mutex mutex_;
  Dictionaries current_;
  std::string stamp_;
  std::chrono::steady_clock::time_point checked_;
  int loads_ = 0;
};

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_HOST_CACHE_H_
