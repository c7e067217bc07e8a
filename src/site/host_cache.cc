/*
 * Keeps the database's page texts and settings in memory as dictionaries and refreshes them when
 * the database file changes. Load fills the cache; Current hands out shared pointers and, once the
 * check interval has passed, compares file stamps and rereads if they differ. A refresh replaces
 * both dictionaries whole, so a caller can go on using the pair it holds. The mutex guards that
 * pair, its stamp, the time of the last check and the load count, and is not held while the
 * database is read.
 */
#include "site/host_cache.h"

#include <sys/stat.h>

#include <iostream>

#include "site/rows.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {

Variant SnapshotDictionary::Item(const std::u16string& key) {
  // A missing key gives an empty Variant and is not added to the map.
  auto found = entries_.find(key);
  return found == entries_.end() ? Variant() : found->second;
}

Variant SnapshotDictionary::Invoke(std::u16string_view name, CallKind kind, std::span<Variant> args) {
  if (EqualsIgnoreAsciiCase(name, u"Count") && kind != CallKind::kPropertyPut) {
    if (!args.empty()) throw Error(err::kWrongArgumentCount);
    return Variant(Count());
  }
  if ((EqualsIgnoreAsciiCase(name, u"Exists") || EqualsIgnoreAsciiCase(name, u"Item")) &&
      kind != CallKind::kPropertyPut) {
    if (args.size() != 1) throw Error(err::kWrongArgumentCount);
    std::u16string key = ToText(args[0]);
    return EqualsIgnoreAsciiCase(name, u"Exists") ? Variant(Exists(key)) : Item(key);
  }
  // Assignments to the known names end here as well, since a snapshot is not written to.
  throw Error(err::kNotSupported);
}

HostCache::HostCache(std::u16string connection_string, std::optional<std::string> database_file,
                     std::chrono::milliseconds check_interval)
    : connection_string_(std::move(connection_string)),
      database_file_(std::move(database_file)),
      check_interval_(check_interval) {}

std::string HostCache::FileStamp() const {
  std::string stamp;
  // Without a file there is nothing to stamp, and Current rereads after each interval instead.
  if (!database_file_) return stamp;
  // Both files count, because a commit can land in the write-ahead log while the main file stays
  // as it was.
  for (const std::string& path : {*database_file_, *database_file_ + "-wal"}) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
      stamp += std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
               std::to_string(info.st_size) + ";";
    } else {
      stamp += "-;";
    }
  }
  return stamp;
}

HostCache::Dictionaries HostCache::Read() const {
  std::unordered_map<std::u16string, Variant> text;
  for (const Row& row :
       QueryRowsOn(connection_string_, u"SELECT web_text_area, web_text_label, text_id, web_text FROM web_text")) {
    const Variant& id = row[u"text_id"];
    // Area, label and id run together without a separator: Update, Town and 3 give UpdateTown3. Of
    // rows with the same key, the last one read wins.
    std::u16string key = ToTextNullAsEmpty(row[u"web_text_area"]) + ToTextNullAsEmpty(row[u"web_text_label"]) +
                         (id.IsNull() ? std::u16string() : ToText(id));
    text.insert_or_assign(std::move(key), row[u"web_text"]);
  }
  std::unordered_map<std::u16string, Variant> config;
  for (const Row& row : QueryRowsOn(connection_string_, u"SELECT global_config, setting FROM web_config")) {
    config.insert_or_assign(ToTextNullAsEmpty(row[u"global_config"]), row[u"setting"]);
  }
  return Dictionaries{std::make_shared<SnapshotDictionary>(std::move(text)),
                      std::make_shared<SnapshotDictionary>(std::move(config))};
}

void HostCache::Load() {
  // The first read may itself create the engine's side files; a second read settles the stamp, so
  // that a change made during the read is not taken for one already seen.
  std::string stamp = FileStamp();
  Dictionaries read = Read();
  if (std::string after = FileStamp(); after != stamp) {
    stamp = std::move(after);
    read = Read();
  }
  std::lock_guard lock(mutex_);
  current_ = std::move(read);
  stamp_ = std::move(stamp);
  checked_ = std::chrono::steady_clock::now();
  ++loads_;
}

HostCache::Dictionaries HostCache::Current() {
  std::unique_lock lock(mutex_);
  auto now = std::chrono::steady_clock::now();
  if (now - checked_ < check_interval_) {
    return current_;
  }
  // Set before the read, so that callers within the next interval return at once and a failed
  // reload waits that long before another try.
  checked_ = now;
  std::string stamp = FileStamp();
  if (database_file_ && stamp == stamp_) {
    return current_;
  }
  // One thread reads; the others keep using the dictionaries they have until it is done.
  lock.unlock();
  try {
    Dictionaries read = Read();
    lock.lock();
    current_ = std::move(read);
    stamp_ = std::move(stamp);
    ++loads_;
  } catch (const std::exception& error) {
    std::cerr << "tarnbeck serve: reloading the page texts and settings failed: " << error.what() << '\n';
    // Locked again for the return below. stamp_ keeps its old value, so a later check tries the
    // reload again.
    lock.lock();
  }
  return current_;
}

int HostCache::loads() const {
  std::lock_guard lock(mutex_);
  return loads_;
}

}  // namespace tarnbeck::site
