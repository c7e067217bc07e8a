#include "site/sessions.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "site/staff_password.h"

namespace tarnbeck::site {
namespace {

bool IsSessionId(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

SessionStore::SessionStore(std::chrono::seconds idle, size_t capacity)
    : idle_(idle), capacity_(capacity), key_(RandomHex(32)) {}

std::string SessionStore::AnonymousToken(std::string_view id) const {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string message = "anonymous:" + std::string(id);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), digest, &length);
  std::string token;
  for (unsigned int i = 0; i < 16 && i < length; ++i) {
    token += kHex[digest[i] >> 4];
    token += kHex[digest[i] & 0x0F];
  }
  return token;
}

Session SessionStore::Find(std::string_view id, bool& created) {
  created = false;
  if (IsSessionId(id)) {
    {
      std::lock_guard lock(mutex_);
      auto found = sessions_.find(std::string(id));
      if (found != sessions_.end()) {
        const auto now = std::chrono::steady_clock::now();
        if (now - found->second.seen <= idle_) {
          found->second.seen = now;
          order_.splice(order_.begin(), order_, found->second.order);
          return found->second.session;
        }
        order_.erase(found->second.order);
        sessions_.erase(found);
      }
    }
    return Session{std::string(id), AnonymousToken(id), false};
  }
  created = true;
  std::string fresh = RandomHex(16);
  std::string token = AnonymousToken(fresh);
  return Session{std::move(fresh), std::move(token), false};
}

void SessionStore::End(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(std::string(id));
  if (found != sessions_.end()) {
    order_.erase(found->second.order);
    sessions_.erase(found);
  }
}

Session SessionStore::SignIn(std::string_view id, std::string user) {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(std::string(id));
  if (found != sessions_.end()) {
    order_.erase(found->second.order);
    sessions_.erase(found);
  }
  const auto now = std::chrono::steady_clock::now();
  // Expired sessions go first, then the least recently used.
  while (!order_.empty() && now - sessions_.at(order_.back()).seen > idle_) {
    sessions_.erase(order_.back());
    order_.pop_back();
  }
  while (sessions_.size() >= capacity_ && !order_.empty()) {
    sessions_.erase(order_.back());
    order_.pop_back();
  }
  Session session{RandomHex(16), RandomHex(16), true, std::move(user)};
  order_.push_front(session.id);
  sessions_.emplace(session.id, Entry{session, now, order_.begin()});
  return session;
}

size_t SessionStore::size() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

bool SameToken(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tarnbeck::site
