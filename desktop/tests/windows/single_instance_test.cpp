/*
 * Checks that a second acquire while the first instance is held yields neither an instance nor an
 * error and runs the first one's activation callback once, and that acquiring works again after
 * release.
 */
#include "single_instance.h"

#include <gtest/gtest.h>

#include "win_test_support.h"

namespace lumora {
namespace {

TEST(WindowsSingleInstance, LaterStartHandsOverToTheRunningOneUntilItEnds) {
  int activations = 0;
  auto first = SingleInstance::acquire([&] { ++activations; });
  ASSERT_TRUE(first.instance);
  ASSERT_FALSE(first.error);

  auto second = SingleInstance::acquire([] { FAIL() << "a later start must not listen"; });
  EXPECT_FALSE(second.instance);
  EXPECT_FALSE(second.error);
  EXPECT_TRUE(testing::wait_until([&] { return activations == 1; }));

  // Releasing the first instance must free the claim, or the next acquire would hand over again.
  first.instance.reset();
  auto after = SingleInstance::acquire([] {});
  EXPECT_TRUE(after.instance);
  EXPECT_FALSE(after.error);
}

}  // namespace
}  // namespace lumora
