#include "site/login_throttle.h"

namespace tarnbeck::site {

void LoginThrottle::Expire(Clock::time_point now) {
  while (!failures_.empty() && now - failures_.front().first >= window_) {
    auto found = by_address_.find(failures_.front().second);
    if (found != by_address_.end()) {
      found->second.pop_front();
      if (found->second.empty()) by_address_.erase(found);
    }
    failures_.pop_front();
  }
}

int64_t LoginThrottle::Wait(const std::string& address, bool& overall, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Expire(now);
  auto seconds_until = [&](Clock::time_point oldest) {
    return std::chrono::duration_cast<std::chrono::seconds>(oldest + window_ - now).count() + 1;
  };
  overall = false;
  auto found = by_address_.find(address);
  if (found != by_address_.end() && found->second.size() >= per_address_) {
    return seconds_until(found->second[found->second.size() - per_address_]);
  }
  if (failures_.size() >= overall_) {
    overall = true;
    return seconds_until(failures_[failures_.size() - overall_].first);
  }
  return 0;
}

void LoginThrottle::Failed(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Expire(now);
  failures_.emplace_back(now, address);
  by_address_[address].push_back(now);
}

}  // namespace tarnbeck::site
