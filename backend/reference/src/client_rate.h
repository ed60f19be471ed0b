// How often one client may call a path: each client address has a bucket of
// `burst` calls that refills at one call per `interval`. A call finding its
// bucket empty is turned away until the next call has refilled. Only a
// bounded number of addresses are tracked; those whose bucket has refilled
// are forgotten first.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lumora {

class ClientRate {
 public:
  using Clock = std::chrono::steady_clock;

  ClientRate(double burst, Clock::duration interval) : burst_(burst), interval_(interval) {}

  // Takes one call from `client`'s bucket; false when it is empty.
  bool allow(const std::string& client, Clock::time_point now = Clock::now());
  // Seconds until `client` may call again (at least 1).
  int wait_seconds(const std::string& client, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double calls;
    Clock::time_point updated;
  };
  Bucket& refilled(const std::string& client, Clock::time_point now);
  void forget_refilled(Clock::time_point now);

  const double burst_;
  const Clock::duration interval_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace lumora
