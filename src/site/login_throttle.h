// LoginThrottle: failed sign-ins counted per client address and over all addresses in a sliding
// window. While an address has had `per_address` failures within `window`, or all addresses
// together `overall`, further sign-ins are refused without checking the password, so that guessing
// costs the server nothing and runs at a bounded pace.
//
// On a database server (SiteTables) the failures are rows of site_login_failure, counted by every
// `serve` process on the database alike, in the server's clock: the `now` arguments are then not
// used. A failure is one statement (its insert, with the removal of those older than the window); a
// wait is one read. The database's errors reach the caller.
//
// Thread rules: every member may be called from any thread; the throttle locks itself.
#ifndef TARNBECK_SITE_LOGIN_THROTTLE_H_
#define TARNBECK_SITE_LOGIN_THROTTLE_H_

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "site/site_tables.h"

namespace tarnbeck::site {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  LoginThrottle(size_t per_address = 5, size_t overall = 50, std::chrono::seconds window = std::chrono::seconds(60),
                std::shared_ptr<const SiteTables> tables = nullptr)
      : per_address_(per_address), overall_(overall), window_(window), tables_(std::move(tables)) {}

  // Seconds until `address` may try again; 0: it may now. `overall` is set when the wait is the
  // whole site's rather than this address's.
  int64_t Wait(const std::string& address, bool& overall, Clock::time_point now = Clock::now());
  // Counts a failed sign-in of `address`.
  void Failed(const std::string& address, Clock::time_point now = Clock::now());

 private:
  void Expire(Clock::time_point now);

  const size_t per_address_;
  const size_t overall_;
  const std::chrono::seconds window_;
  const std::shared_ptr<const SiteTables> tables_;
  std::mutex mutex_;
  std::deque<std::pair<Clock::time_point, std::string>> failures_;  // oldest first
  std::unordered_map<std::string, std::deque<Clock::time_point>> by_address_;
};

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_LOGIN_THROTTLE_H_
