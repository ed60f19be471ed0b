// Bounds the memory of photo decodes running at once. Each decode reserves
// its pixel count before it allocates them; a reservation that does not fit
// waits until earlier ones are released, in arrival order. A single photo
// larger than the whole budget still runs, alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace lumora {

class DecodeBudget {
 public:
  explicit DecodeBudget(int64_t pixels);

  class Reservation {
   public:
    Reservation(DecodeBudget& budget, int64_t pixels);
    ~Reservation();
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

   private:
    DecodeBudget& budget_;
    int64_t pixels_;
  };

  int64_t capacity() const { return capacity_; }

 private:
  void acquire(int64_t pixels);
  void release(int64_t pixels);

  const int64_t capacity_;
  std::mutex mutex_;
  std::condition_variable released_;
  int64_t in_use_ = 0;
  uint64_t next_ticket_ = 0;
  uint64_t serving_ = 0;  // the ticket whose turn it is
};

}  // namespace lumora
