// StatementCache: the prepared statements a connection keeps, by statement text, at most `capacity`
// of them. When a new one would pass the bound, the one used longest ago goes (its value destroyed,
// one at a time), so that a connection never frees a whole cache at once: with the ODBC driver
// manager each statement freed is a call under its process-wide lock, and the driver may tell the
// server about each.
//
// Thread rules: one thread at a time (it belongs to one session).
#ifndef TARNBECK_DATA_STATEMENT_CACHE_H_
#define TARNBECK_DATA_STATEMENT_CACHE_H_

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace tarnbeck::data {

template <typename Value>
class StatementCache {
 public:
  // REQUIRES: capacity > 0.
  explicit StatementCache(size_t capacity) : capacity_(capacity) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The value kept for `text`, now the most recently used; null when there is none.
  Value* Find(const std::string& text) {
    auto it = index_.find(text);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->second;
  }

  // Keeps `value` for `text` as the most recently used, first destroying the least recently used
  // entry when the cache is full. REQUIRES: no entry for `text`.
  Value& Insert(const std::string& text, Value value) {
    if (order_.size() >= capacity_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    order_.emplace_front(text, std::move(value));
    index_.emplace(order_.front().first, order_.begin());
    return order_.front().second;
  }

  // Destroys the entry for `text`, if any.
  void Erase(const std::string& text) {
    auto it = index_.find(text);
    if (it == index_.end()) return;
    order_.erase(it->second);
    index_.erase(it);
  }

  // Calls `release(value)` on every entry, most recently used first, then forgets them all.
  template <typename Release>
  void Clear(Release release) {
    for (auto& entry : order_) release(entry.second);
    index_.clear();
    order_.clear();
  }

  size_t size() const { return order_.size(); }
  size_t capacity() const { return capacity_; }

 private:
  using Entries = std::list<std::pair<std::string, Value>>;
  size_t capacity_;
  Entries order_;  // most recently used first
  std::unordered_map<std::string, typename Entries::iterator> index_;
};

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_STATEMENT_CACHE_H_
