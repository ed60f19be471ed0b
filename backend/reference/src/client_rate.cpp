/*
 * Limits calls per client with a token bucket for each client. Each public call takes the mutex
 * and refills the client's bucket from elapsed time via refilled, then either spends a call from
 * it or reads how long until one is available.
 */
#include "client_rate.h"

#include <algorithm>
#include <cmath>

namespace lumora {
namespace {

constexpr size_t kMaxClients = 4096;

}  // namespace

ClientRate::Bucket& ClientRate::refilled(const std::string& client, Clock::time_point now) {
  // Evicts before inserting a new client, so the map never grows past kMaxClients.
  if (buckets_.size() >= kMaxClients && !buckets_.contains(client)) forget_refilled(now);
  auto [it, added] = buckets_.try_emplace(client, Bucket{burst_, now});
  Bucket& bucket = it->second;
  // The refill can be fractional: with a 2 s interval, 3 s elapsed gives 1.5 calls, capped at
  // burst_; max(0) ignores a `now` earlier than `updated`.
  const double gained = std::chrono::duration<double>(now - bucket.updated) /
                        std::chrono::duration<double>(interval_);
  bucket.calls = std::min(burst_, bucket.calls + std::max(0.0, gained));
  bucket.updated = now;
  return bucket;
}

// Makes room among the tracked clients: those back at a full bucket lose
// nothing by being forgotten; if none is, every client starts afresh.
void ClientRate::forget_refilled(Clock::time_point now) {
  std::erase_if(buckets_, [&](const auto& entry) {
    const auto full_at = entry.second.updated +
                         std::chrono::duration_cast<Clock::duration>(
                             interval_ * (burst_ - entry.second.calls));
    return full_at <= now;
  });
  if (buckets_.size() >= kMaxClients) buckets_.clear();
}

bool ClientRate::allow(const std::string& client, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Bucket& bucket = refilled(client, now);
  if (bucket.calls < 1) return false;
  bucket.calls -= 1;
  return true;
}

int ClientRate::wait_seconds(const std::string& client, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const Bucket& bucket = refilled(client, now);
  // For example, 0.25 calls left with a 4 s interval gives 3 s; a bucket that already holds a call
  // gives zero or less, which is raised to 1.
  const double seconds = std::chrono::duration<double>(interval_).count() * (1 - bucket.calls);
  return std::max(1, static_cast<int>(std::ceil(seconds)));
}

}  // namespace lumora
