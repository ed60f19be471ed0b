#include "decode_budget.h"

#include <algorithm>

namespace lumora {

DecodeBudget::DecodeBudget(int64_t pixels) : capacity_(pixels) {}

void DecodeBudget::acquire(int64_t pixels) {
  std::unique_lock lock(mutex_);
  const uint64_t ticket = next_ticket_++;
  released_.wait(lock, [&] { return ticket == serving_ && in_use_ + pixels <= capacity_; });
  in_use_ += pixels;
  ++serving_;
  released_.notify_all();  // the next in line may fit as well
}

void DecodeBudget::release(int64_t pixels) {
  {
    std::lock_guard lock(mutex_);
    in_use_ -= pixels;
  }
  released_.notify_all();
}

DecodeBudget::Reservation::Reservation(DecodeBudget& budget, int64_t pixels)
    : budget_(budget), pixels_(std::clamp<int64_t>(pixels, 0, budget.capacity())) {
  budget_.acquire(pixels_);
}

DecodeBudget::Reservation::~Reservation() { budget_.release(pixels_); }

}  // namespace lumora
