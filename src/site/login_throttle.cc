/*
 * Works out how long an address must wait after failed sign-ins, from one of two stores: the table
 * site_login_failure when tables_ is set, else two structures in memory under mutex_. In memory,
 * failures_ and by_address_ hold the same failures, once in overall order and once per address;
 * Failed appends to both and Expire drops from the front of both. Wait records nothing, so a
 * caller has to report a failure through Failed.
 */
#include "site/login_throttle.h"

#include <algorithm>

#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {

// The caller must hold mutex_. The front of failures_ and the front of its address's deque were
// pushed by the same call of Failed, so removing both keeps the two structures in step.
void LoginThrottle::Expire(Clock::time_point now) {
  while (!failures_.empty() && now - failures_.front().first >= window_) {
    auto found = by_address_.find(failures_.front().second);
    if (found != by_address_.end()) {
      found->second.pop_front();
      // Dropping an emptied address keeps the map from growing with each address ever seen.
      if (found->second.empty()) by_address_.erase(found);
    }
    failures_.pop_front();
  }
}

namespace {

// The seconds until the failure `nth` places back (0: the latest) in the window leaves it, as the
// count below: whole seconds left, plus one. Null when there are not that many.
constexpr char kWaitSql[] =
    "SELECT (SELECT floor(extract(epoch FROM failed_at + make_interval(secs => ?) - clock_timestamp()))::int + 1 "
    "FROM site_login_failure WHERE address = ? AND failed_at > clock_timestamp() - make_interval(secs => ?) "
    "ORDER BY failed_at DESC OFFSET ? LIMIT 1), "
    "(SELECT floor(extract(epoch FROM failed_at + make_interval(secs => ?) - clock_timestamp()))::int + 1 "
    "FROM site_login_failure WHERE failed_at > clock_timestamp() - make_interval(secs => ?) "
    "ORDER BY failed_at DESC OFFSET ? LIMIT 1)";

}  // namespace

int64_t LoginThrottle::Wait(const std::string& address, bool& overall, Clock::time_point now) {
  overall = false;
  if (tables_) {
    const Variant window(static_cast<int32_t>(window_.count()));
    const auto rows = tables_->Run(
        kWaitSql, {window, Variant(FromUtf8(address)), window, Variant(static_cast<int32_t>(per_address_ - 1)), window,
                   window, Variant(static_cast<int32_t>(overall_ - 1))});
    // The clock moves on while the statement runs, so a row just inside the window can come out as
    // 0; the lower bound of 1 keeps that from reading as no wait.
    if (!rows.empty() && !rows[0][0].IsNull()) return std::max<int64_t>(ToInt32(rows[0][0]), 1);
    if (!rows.empty() && !rows[0][1].IsNull()) {
      overall = true;
      return std::max<int64_t>(ToInt32(rows[0][1]), 1);
    }
    return 0;
  }
  std::lock_guard lock(mutex_);
  Expire(now);
  auto seconds_until = [&](Clock::time_point oldest) {
    // The cast cuts off the fraction and the one makes up for it: 12.4 seconds left give 13.
    return std::chrono::duration_cast<std::chrono::seconds>(oldest + window_ - now).count() + 1;
  };
  overall = false;
  auto found = by_address_.find(address);
  if (found != by_address_.end() && found->second.size() >= per_address_) {
    // With a limit of 5 and 7 failures held, this is index 2, the fifth latest: once it leaves the
    // window, four remain and the address is under its limit.
    return seconds_until(found->second[found->second.size() - per_address_]);
  }
  if (failures_.size() >= overall_) {
    overall = true;
    return seconds_until(failures_[failures_.size() - overall_].first);
  }
  return 0;
}

void LoginThrottle::Failed(const std::string& address, Clock::time_point now) {
  if (tables_) {
    tables_->Run(
        "WITH gone AS (DELETE FROM site_login_failure WHERE failed_at <= clock_timestamp() - make_interval(secs => ?)) "
        "INSERT INTO site_login_failure (failed_at, address) VALUES (clock_timestamp(), ?)",
        {Variant(static_cast<int32_t>(window_.count())), Variant(FromUtf8(address))});
    return;
  }
  std::lock_guard lock(mutex_);
  Expire(now);
  failures_.emplace_back(now, address);
  by_address_[address].push_back(now);
}

}  // namespace tarnbeck::site
