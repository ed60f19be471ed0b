// The bounds on shared work: the decode budget's turns for large and small
// work, the per-client call rate and a job's edit turns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "client_rate.h"
#include "decode_budget.h"
#include "edit_turns.h"

namespace lumora {
namespace {

using namespace std::chrono_literals;

// Whether a reservation of `pixels` is granted while `budget` is otherwise
// as the caller left it (a reservation that must wait is never granted here).
bool granted_now(DecodeBudget& budget, int64_t pixels) {
  auto reserved = std::async(std::launch::async, [&] { DecodeBudget::Reservation r(budget, pixels); });
  return reserved.wait_for(2s) == std::future_status::ready;
}

TEST(DecodeBudget, SmallWorkIsNeverHeldUpByLargeWork) {
  DecodeBudget budget(1000);
  // A piece far above the budget runs, counted as the large turns' share.
  std::optional<DecodeBudget::Reservation> huge;
  huge.emplace(budget, 20'000);
  EXPECT_TRUE(granted_now(budget, 100));
  EXPECT_TRUE(granted_now(budget, 250));

  // A second large piece waits for the first; small work still runs beside it.
  std::atomic<bool> second_large_ran = false;
  std::thread waiting([&] {
    const DecodeBudget::Reservation r(budget, 600);
    second_large_ran = true;
  });
  EXPECT_TRUE(granted_now(budget, 200));
  EXPECT_FALSE(second_large_ran);
  huge.reset();
  waiting.join();
  EXPECT_TRUE(second_large_ran);
}

TEST(DecodeBudget, LargeWorkIsNotStarvedBySmallWork) {
  DecodeBudget budget(1000);
  std::optional<DecodeBudget::Reservation> smalls[4];
  for (auto& s : smalls) s.emplace(budget, 200);  // 800 in use, no large work waits
  std::atomic<bool> large_ran = false, late_small_ran = false;
  std::thread large([&] {
    const DecodeBudget::Reservation r(budget, 700);
    large_ran = true;
  });
  std::this_thread::sleep_for(200ms);
  // While the large piece waits, small work keeps to its own quarter.
  std::thread late_small([&] {
    const DecodeBudget::Reservation r(budget, 100);
    late_small_ran = true;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(large_ran);
  EXPECT_FALSE(late_small_ran);
  for (auto& s : smalls) s.reset();
  large.join();
  late_small.join();
  EXPECT_TRUE(large_ran && late_small_ran);
}

TEST(ClientRate, EachClientHasItsOwnBucketThatRefills) {
  ClientRate rate(3, 10s);
  const auto start = ClientRate::Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate.allow("a", start));
  EXPECT_FALSE(rate.allow("a", start));
  EXPECT_EQ(rate.wait_seconds("a", start), 10);
  EXPECT_TRUE(rate.allow("b", start));
  EXPECT_TRUE(rate.allow("a", start + 10s));
  EXPECT_FALSE(rate.allow("a", start + 10s));
  // Never more than the burst, however long the client was away.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate.allow("a", start + 1h));
  EXPECT_FALSE(rate.allow("a", start + 1h));
}

TEST(EditTurns, OneEditPerJobAtATimeAndABoundOnVersions) {
  EditTurns turns;
  Job job;
  job.job_id = std::string(32, 'a');
  Refusal refusal{};
  auto first = turns.claim(job, refusal);
  ASSERT_TRUE(first);
  EXPECT_FALSE(turns.claim(job, refusal));
  EXPECT_EQ(refusal.status, 429);
  Job other = job;
  other.job_id = std::string(32, 'b');
  EXPECT_TRUE(turns.claim(other, refusal));
  first.reset();
  EXPECT_TRUE(turns.claim(job, refusal));

  job.edits.assign(kMaxEditsPerJob, "edit_x.jpg");
  EXPECT_FALSE(turns.claim(job, refusal));
  EXPECT_EQ(refusal.status, 409);
  EXPECT_NE(refusal.detail.find("上限"), std::string::npos);
}

}  // namespace
}  // namespace lumora
