/*
 * Tests BridgeStaging, a shared memory block of kMaxBridgeBody bytes. Its fd is mapped by a web
 * process, which writes a body into it; bytes(n) then gives a view of the first n bytes. The fd is
 * sealed so that the block's size and seals stay fixed.
 */
#include "bridge_staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "bridge_access.h"

namespace lumora {
namespace {

TEST(BridgeStaging, HasNoBytesBeforeTheBlockExists) {
  const BridgeStaging staging;
  // Before the block exists, bytes() answers nothing, even for a length of zero.
  EXPECT_FALSE(staging.bytes(0));
}

TEST(BridgeStaging, ShowsWhatAWebProcessWroteIntoTheBlock) {
  BridgeStaging staging;
  const int fd = staging.fd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(staging.fd(), fd);
  ASSERT_EQ(staging.size(), kMaxBridgeBody);
  // A second shared mapping of the same fd plays the web process; what it writes must show up in
  // staging.bytes.
  void* writer = mmap(nullptr, staging.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(writer, MAP_FAILED);
  std::memcpy(writer, "piece", 5);
  const auto bytes = staging.bytes(5);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "piece");
  // Any length up to the full block size is accepted; one byte past it gives nothing.
  EXPECT_EQ(staging.bytes(kMaxBridgeBody)->size(), kMaxBridgeBody);
  EXPECT_FALSE(staging.bytes(kMaxBridgeBody + 1));
  munmap(writer, staging.size());
}

TEST(BridgeStaging, BlockCannotBeResizedOrResealed) {
  BridgeStaging staging;
  const int fd = staging.fd();
  ASSERT_GE(fd, 0);
  // These are exactly the seals set; write is not among them, so writers can still fill the block,
  // and F_SEAL_SEAL makes adding it fail.
  EXPECT_EQ(fcntl(fd, F_GET_SEALS), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  EXPECT_NE(ftruncate(fd, 1), 0);
  EXPECT_NE(ftruncate(fd, static_cast<off_t>(kMaxBridgeBody) * 2), 0);
  EXPECT_NE(fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE), 0);
}

}  // namespace
}  // namespace lumora
