/*
 * Implements the budget with two ticket lanes, small and large, that share one mutex and one
 * condition variable. A Reservation decides its lane and clamps its pixel count, waits in acquire
 * in its constructor, and gives the pixels back in release in its destructor. Every change of
 * in_use or serving wakes all waiters, and each waiter then rechecks its own turn and fit.
 */
#include "decode_budget.h"

#include <algorithm>

namespace lumora {

DecodeBudget::DecodeBudget(int64_t pixels) : capacity_(pixels) {}

bool DecodeBudget::fits(bool large, int64_t pixels) const {
  const int64_t total = small_.in_use + large_.in_use + pixels;
  // With capacity 100, large work may hold at most 75 and the total at most 100, so a piece
  // clamped to 75 runs only when no other large work is in use.
  if (large) return large_.in_use + pixels <= capacity_ - capacity_ / 4 && total <= capacity_;
  const bool large_waits = large_.waiting() > 0;
  return small_.in_use + pixels <= capacity_ / 4 || (!large_waits && total <= capacity_);
}

void DecodeBudget::acquire(bool large, int64_t pixels) {
  std::unique_lock lock(mutex_);
  Lane& lane = large ? large_ : small_;
  const uint64_t ticket = lane.next_ticket++;
  // Waiting for ticket == serving keeps arrival order within a lane: a later piece that would fit
  // still waits for the one ahead of it.
  released_.wait(lock, [&] { return ticket == lane.serving && fits(large, pixels); });
  lane.in_use += pixels;
  ++lane.serving;
  released_.notify_all();  // the next in line may fit as well
}

void DecodeBudget::release(bool large, int64_t pixels) {
  {
    std::lock_guard lock(mutex_);
    (large ? large_ : small_).in_use -= pixels;
  }
  released_.notify_all();
}

DecodeBudget::Reservation::Reservation(DecodeBudget& budget, int64_t pixels)
    : budget_(budget),
      pixels_(std::clamp<int64_t>(pixels, 0, budget.capacity() - budget.capacity() / 4)),
      large_(pixels > budget.capacity() / 4) {
  budget_.acquire(large_, pixels_);
}

DecodeBudget::Reservation::~Reservation() { budget_.release(large_, pixels_); }

}  // namespace lumora
