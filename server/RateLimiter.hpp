#pragma once
// Request limits that hold across every server on one database, without a write per request:
// a server claims requests from the database's count for a key in small batches and spends them
// locally. Claims take disjoint stretches of one shared counter, so all servers together never
// admit more than the limit in a window; as the count nears the limit the batches shrink to one,
// so a key near its limit is counted exactly.

#include "Storage.hpp"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace numbrook::server {

class RateLimiter {
 public:
  static constexpr int64_t maxClaim = 64;

  explicit RateLimiter(Storage& store) : store_(store) {}

  // True when one more request on `key` fits in `limit` for the window.
  bool admit(const std::string& key, int64_t limit, int64_t window);

 private:
  struct Slot {
    int64_t window = 0;
    int64_t tokens = 0;  // claimed and not yet spent
    int64_t known = 0;   // the shared count after this server's last claim
  };
  Slot& slot(const std::string& key, int64_t window);

  Storage& store_;
  std::mutex mutex_;
  std::unordered_map<std::string, Slot> slots_;
  int64_t swept_ = 0;
};

}  // namespace numbrook::server
