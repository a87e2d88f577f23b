#include "RateLimiter.hpp"

#include <algorithm>

namespace numbrook::server {

RateLimiter::Slot& RateLimiter::slot(const std::string& key, int64_t window) {
  Slot& s = slots_[key];
  if (s.window != window) s = Slot{window, 0, 0};
  return s;
}

bool RateLimiter::admit(const std::string& key, int64_t limit, int64_t window) {
  std::unique_lock lock(mutex_);
  if (window > swept_) {
    // Slots of past windows are worth nothing; this keeps the table to the keys seen lately.
    swept_ = window;
    std::erase_if(slots_, [&](const auto& kv) { return kv.second.window < window; });
  }
  for (;;) {
    Slot& s = slot(key, window);
    if (s.tokens > 0) {
      --s.tokens;
      return true;
    }
    // Counts only grow within a window: once at the limit, no claim can succeed.
    if (s.known >= limit) return false;
    const int64_t claim = std::clamp((limit - s.known) / 8, int64_t(1), maxClaim);
    // The database is asked without the lock; two claims at once for one key both count there.
    lock.unlock();
    const int64_t count = store_.hit(key, window, claim);
    lock.lock();
    Slot& t = slot(key, window);
    t.known = std::max(t.known, count);
    // This claim holds the counts (count - claim, count]: those up to the limit are ours.
    t.tokens += std::clamp(limit - (count - claim), int64_t(0), claim);
  }
}

}  // namespace numbrook::server
