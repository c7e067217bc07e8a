/*
 * Keeps sessions in a map by id beside a list of ids in order of use, and each map entry holds its
 * place in that list. Both change together under one mutex, and callers get copies of a Session,
 * which they can use without the lock.
 */
#include "site/sessions.h"

#include <openssl/crypto.h>

#include "site/staff_password.h"

namespace tarnbeck::site {

// The caller must hold mutex_. The check for an empty list ends the loop even when the capacity is
// 0.
Session SessionStore::CreateLocked(bool signed_in) {
  while (sessions_.size() >= capacity_ && !order_.empty()) {
    sessions_.erase(order_.back());
    order_.pop_back();
  }
  Session session{RandomHex(16), RandomHex(16), signed_in};
  order_.push_front(session.id);
  sessions_.emplace(session.id, Entry{session, std::chrono::steady_clock::now(), order_.begin()});
  return session;
}

Session SessionStore::Find(std::string_view id, bool& created) {
  std::lock_guard lock(mutex_);
  auto now = std::chrono::steady_clock::now();
  auto found = sessions_.find(std::string(id));
  if (found != sessions_.end()) {
    if (now - found->second.seen <= idle_) {
      found->second.seen = now;
      // splice moves the node without invalidating the stored iterator.
      order_.splice(order_.begin(), order_, found->second.order);
      created = false;
      return found->second.session;
    }
    order_.erase(found->second.order);
    sessions_.erase(found);
  }
  created = true;
  return CreateLocked(false);
}

Session SessionStore::SignIn(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(std::string(id));
  if (found != sessions_.end()) {
    order_.erase(found->second.order);
    sessions_.erase(found);
  }
  return CreateLocked(true);
}

size_t SessionStore::size() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

bool SameToken(std::string_view a, std::string_view b) {
  // Texts of different length return at once; only the content comparison takes constant time.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tarnbeck::site
