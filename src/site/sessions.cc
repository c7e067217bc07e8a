/*
 * Sessions are resolved by Find, made by SignIn and dropped by End, each branching on tables_:
 * with tables the signed-in ones are rows of site_session, without them entries of sessions_ whose
 * recency is kept in order_ under mutex_. Whatever Find cannot match to a live signed-in session
 * becomes an anonymous one, computed from the id and key_ and not stored. The key is settled in
 * the constructor, before a token can be made.
 */
#include "site/sessions.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "site/staff_password.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

bool IsSessionId(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

constexpr std::string_view kKeyName = "anonymous_token";

// The key of the anonymous tokens: a new one, or with tables the one every process on the database
// uses (the first process to start stores its own).
std::string TokenKey(const SiteTables* tables) {
  // With tables this is a candidate: the insert leaves a key that is already stored, and the
  // select returns whichever key won, so processes starting together end with the same one.
  std::string key = RandomHex(32);
  if (tables == nullptr) return key;
  const SiteTables::Values name{Variant(FromUtf8(kKeyName))};
  tables->Run("INSERT INTO site_secret (name, value) VALUES (?, ?) ON CONFLICT (name) DO NOTHING",
              {name[0], Variant(FromUtf8(key))});
  const auto rows = tables->Run("SELECT value FROM site_secret WHERE name = ?", name);
  if (rows.empty()) throw std::runtime_error("the key of the site's form tokens is not in site_secret");
  return ToUtf8(ToTextNullAsEmpty(rows[0][0]));
}

// Clamped because the queries take 32-bit seconds; a longer duration would otherwise change value
// in the cast.
int32_t Seconds(std::chrono::seconds s) { return static_cast<int32_t>(std::min<int64_t>(s.count(), INT32_MAX)); }

}  // namespace

// key_ is built from tables_, which works because the class declares tables_ before key_.
SessionStore::SessionStore(std::chrono::seconds idle, size_t capacity, std::shared_ptr<const SiteTables> tables)
    : idle_(idle), capacity_(capacity), tables_(std::move(tables)), key_(TokenKey(tables_.get())) {}

Session SessionStore::FindKept(std::string_view id) {
  const Variant key(FromUtf8(id));
  // With idle_ at 8 hours the quarter is 2 hours, so refresh is 1 minute; at 100 seconds it is 25.
  // A row seen within that time is read without an update.
  const std::chrono::seconds refresh = std::min<std::chrono::seconds>(idle_ / 4, std::chrono::minutes(1));
  const auto rows = tables_->Run(
      "SELECT token, user_name, seen_at < clock_timestamp() - make_interval(secs => ?) FROM site_session "
      "WHERE session_id = ? AND seen_at >= clock_timestamp() - make_interval(secs => ?)",
      {Variant(Seconds(refresh)), key, Variant(Seconds(idle_))});
  // The default Session has signed_in false, which sends Find on to the anonymous answer. An
  // expired row stays until a sign-in or End deletes it.
  if (rows.empty()) return Session{};
  if (ToBool(rows[0][2])) {
    tables_->Run("UPDATE site_session SET seen_at = clock_timestamp() WHERE session_id = ?", {key});
  }
  return Session{std::string(id), ToUtf8(ToTextNullAsEmpty(rows[0][0])), true, ToUtf8(ToTextNullAsEmpty(rows[0][1]))};
}

// A capacity of 10000 gives OFFSET 9999: the 9999 most recently seen rows survive and the new one
// fills the last place. PostgreSQL runs the DELETE to completion although the INSERT reads nothing
// from it.
Session SessionStore::SignInKept(std::string_view id, std::string user) {
  Session session{RandomHex(16), RandomHex(16), true, std::move(user)};
  // One statement: the old id, the sessions past their idle time and those beyond the capacity (the
  // least recently seen) go, and the new one comes.
  tables_->Run(
      "WITH gone AS (DELETE FROM site_session WHERE session_id = ? OR seen_at < clock_timestamp() - "
      "make_interval(secs => ?) OR session_id IN (SELECT session_id FROM site_session ORDER BY seen_at DESC "
      "OFFSET ?)) INSERT INTO site_session (session_id, token, user_name, seen_at) VALUES (?, ?, ?, "
      "clock_timestamp())",
      {Variant(FromUtf8(id)), Variant(Seconds(idle_)),
       Variant(static_cast<int32_t>(std::min<size_t>(capacity_ > 0 ? capacity_ - 1 : 0, INT32_MAX))),
       Variant(FromUtf8(session.id)), Variant(FromUtf8(session.token)), Variant(FromUtf8(session.user))});
  return session;
}

namespace {

// A thread's HMAC-SHA256 context keyed with the last key it used: one token costs the digest alone,
// not a fetch of the algorithm and a new context as HMAC() makes each time.
struct TokenMac {
  struct Free {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MAC, Free> mac{EVP_MAC_fetch(nullptr, "HMAC", nullptr)};
  std::unique_ptr<EVP_MAC_CTX, Free> ctx;
  std::string key;

  // The context started on `key`; null when the library cannot make one (the caller falls back).
  EVP_MAC_CTX* Start(const std::string& wanted) {
    if (mac == nullptr) return nullptr;
    // The context is per thread, not per store, so a store with another key must rebuild it.
    if (ctx == nullptr || key != wanted) {
      ctx.reset(EVP_MAC_CTX_new(mac.get()));
      if (ctx == nullptr) return nullptr;
      char digest[] = "SHA256";
      const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                   OSSL_PARAM_construct_end()};
      if (EVP_MAC_init(ctx.get(), reinterpret_cast<const unsigned char*>(wanted.data()), wanted.size(), params) != 1) {
        // Dropping the context makes the next call build again instead of restarting one that has
        // no key.
        ctx.reset();
        return nullptr;
      }
      key = wanted;
      return ctx.get();
    }
    // A null key restarts the computation under the key already set, which is needed after each
    // EVP_MAC_final.
    return EVP_MAC_init(ctx.get(), nullptr, 0, nullptr) == 1 ? ctx.get() : nullptr;
  }
};

}  // namespace

std::string SessionStore::AnonymousToken(std::string_view id) const {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string message = "anonymous:" + std::string(id);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  thread_local TokenMac token_mac;
  size_t made = 0;
  if (EVP_MAC_CTX* ctx = token_mac.Start(key_);
      ctx != nullptr && EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1 &&
      EVP_MAC_final(ctx, digest, &made, sizeof digest) == 1) {
    length = static_cast<unsigned int>(made);
  } else {
    // Start may have failed on a context it still holds, so it is discarded. HMAC() gives the same
    // digest for the same key and message, so tokens from either path match.
    token_mac.ctx.reset();
    HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
  }
  std::string token;
  // The first 16 bytes of the digest become 32 digits; a byte 0xA7 adds "a7".
  for (unsigned int i = 0; i < 16 && i < length; ++i) {
    token += kHex[digest[i] >> 4];
    token += kHex[digest[i] & 0x0F];
  }
  return token;
}

Session SessionStore::Find(std::string_view id, bool& created) {
  created = false;
  if (IsSessionId(id)) {
    if (tables_) {
      Session kept = FindKept(id);
      if (kept.signed_in) return kept;
    } else {
      std::lock_guard lock(mutex_);
      auto found = sessions_.find(std::string(id));
      if (found != sessions_.end()) {
        const auto now = std::chrono::steady_clock::now();
        if (now - found->second.seen <= idle_) {
          found->second.seen = now;
          // splice moves the node without invalidating the iterator stored in the entry.
          order_.splice(order_.begin(), order_, found->second.order);
          return found->second.session;
        }
        // The list node goes first, since its iterator lives in the map entry.
        order_.erase(found->second.order);
        sessions_.erase(found);
      }
    }
    // An ended session keeps its id but gets the derived token, so forms carrying its signed-in
    // token no longer match.
    return Session{std::string(id), AnonymousToken(id), false};
  }
  created = true;
  std::string fresh = RandomHex(16);
  // Computed before the return moves fresh away.
  std::string token = AnonymousToken(fresh);
  return Session{std::move(fresh), std::move(token), false};
}

void SessionStore::End(std::string_view id) {
  if (tables_) {
    tables_->Run("DELETE FROM site_session WHERE session_id = ?", {Variant(FromUtf8(id))});
    return;
  }
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(std::string(id));
  if (found != sessions_.end()) {
    order_.erase(found->second.order);
    sessions_.erase(found);
  }
}

Session SessionStore::SignIn(std::string_view id, std::string user) {
  if (tables_) return SignInKept(id, std::move(user));
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(std::string(id));
  if (found != sessions_.end()) {
    order_.erase(found->second.order);
    sessions_.erase(found);
  }
  // order_ runs from latest to earliest seen, so the sweep can stop at the first session still
  // live.
  const auto now = std::chrono::steady_clock::now();
  // Expired sessions go first, then the least recently used.
  while (!order_.empty() && now - sessions_.at(order_.back()).seen > idle_) {
    sessions_.erase(order_.back());
    order_.pop_back();
  }
  // Makes room for one more: at capacity 3 with 3 kept, one goes. With capacity 0 all go and the
  // new session is still added.
  while (sessions_.size() >= capacity_ && !order_.empty()) {
    sessions_.erase(order_.back());
    order_.pop_back();
  }
  Session session{RandomHex(16), RandomHex(16), true, std::move(user)};
  // Pushed before the entry is made, so that order_.begin() is this session's node.
  order_.push_front(session.id);
  sessions_.emplace(session.id, Entry{session, now, order_.begin()});
  return session;
}

size_t SessionStore::size() const {
  // Counts expired rows too until they are deleted.
  if (tables_) return static_cast<size_t>(ToInt32(tables_->Run("SELECT count(*)::int FROM site_session")[0][0]));
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

bool SameToken(std::string_view a, std::string_view b) {
  // The size test comes first because CRYPTO_memcmp reads a.size() bytes from both.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tarnbeck::site
