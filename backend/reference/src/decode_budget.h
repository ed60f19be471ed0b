// Bounds the memory of photo decodes and edits running at once. Each reserves
// its pixel count before it allocates them, and waits while it does not fit.
// Small and large work take separate turns, so one large edit or upload never
// makes every small one wait behind it: work above a quarter of the budget is
// large, runs in arrival order among the large and holds at most three
// quarters of the budget (a larger piece is counted as that much, and so runs
// alone among the large); small work keeps the last quarter to itself, and
// may use more only while no large work waits.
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
    bool large_;
  };

  int64_t capacity() const { return capacity_; }

 private:
  struct Lane {
    int64_t in_use = 0;
    uint64_t next_ticket = 0;
    uint64_t serving = 0;  // the ticket whose turn it is
    uint64_t waiting() const { return next_ticket - serving; }
  };

  bool fits(bool large, int64_t pixels) const;
  void acquire(bool large, int64_t pixels);
  void release(bool large, int64_t pixels);

  const int64_t capacity_;
  std::mutex mutex_;
  std::condition_variable released_;
  Lane small_, large_;
};

}  // namespace lumora
