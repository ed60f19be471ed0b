// A writer process is killed with SIGKILL at random moments while it saves
// new versions of one file in several pieces; the target must always be
// absent or one complete version. Every other run waits until the writer has
// finished a version before its random delay, so complete files are seen
// however slowly this machine syncs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "test_support.h"
#include "works_folder.h"

namespace lumora {
namespace {

constexpr std::size_t kPiece = 96 * 1024;
constexpr std::size_t kFileSize = 3 * kPiece - 1000;

// Version v of the file: its number in the first four bytes, then a pattern.
std::vector<std::uint8_t> version_bytes(std::uint32_t version) {
  auto bytes = testing::pattern_bytes(kFileSize, version);
  std::memcpy(bytes.data(), &version, sizeof version);
  return bytes;
}

// Writes one byte to `done` after each complete version.
[[noreturn]] void write_versions_forever(const Platform& platform, std::uint32_t first, int done) {
  for (std::uint32_t version = first;; ++version) {
    auto file = version_bytes(version);
    for (std::size_t offset = 0; offset < kFileSize; offset += kPiece) {
      auto end = std::min(offset + kPiece, kFileSize);
      std::vector<std::uint8_t> body(file.begin() + offset, file.begin() + end);
      auto result = save_work_file(platform, testing::piece("w", "scene.splat", std::to_string(offset),
                                                            end == kFileSize ? "1" : "0", body));
      if (!result.ok) _exit(2);
    }
    if (write(done, "v", 1) != 1) _exit(3);
  }
}

TEST(CrashConsistency, KilledWriterLeavesNoPartialTarget) {
  testing::TempDir tmp;
  auto platform = testing::linux_platform(tmp.path);
  auto target = tmp.path / "home/u/Documents/Lumora 作品/w/scene.splat";
  std::mt19937 random(12345);
  int complete_seen = 0;
  for (std::uint32_t run = 0; run < 60; ++run) {
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(done[0]);
      write_versions_forever(platform, 1 + run * 100000, done[1]);
    }
    close(done[1]);
    char version_done = 0;
    if (run % 2 == 0) ASSERT_EQ(read(done[0], &version_done, 1), 1) << "writer ended before a version, run " << run;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(pid, SIGKILL);
    close(done[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed on its own, run " << run;

    if (!fs::exists(target)) continue;
    auto text = testing::read_file(target);
    ASSERT_EQ(text.size(), kFileSize) << "run " << run;
    std::uint32_t version = 0;
    std::memcpy(&version, text.data(), sizeof version);
    auto expected = version_bytes(version);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(),
                           reinterpret_cast<const std::uint8_t*>(text.data())))
        << "run " << run << " version " << version;
    ++complete_seen;
  }
  EXPECT_GT(complete_seen, 0) << "no run got as far as a complete file";
}

}  // namespace
}  // namespace lumora
