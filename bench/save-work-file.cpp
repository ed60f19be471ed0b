// Throughput of the works-folder save path: a 200 MiB file sent in 8 MiB
// pieces through save_work_file, against dd writing the same bytes to the
// same disk in the same run (both wait for the disk at the end). Prints
// figures; asserts nothing.
//
//   lumora_bench_save_work_file [folder-on-the-disk-to-measure]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "work_piece.h"
#include "works_folder.h"

namespace {

using lumora::fs::path;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPiece = 8u * 1024 * 1024;
constexpr std::size_t kPieces = 25;  // 200 MiB

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds spent inside save_work_file for all pieces (building each body is not counted).
double save_through_command(const lumora::Platform& platform, const std::vector<std::uint8_t>& file) {
  double spent = 0;
  for (std::size_t i = 0; i < kPieces; ++i) {
    const auto request = lumora::testing::piece("bench", "scene.ply", std::to_string(i * kPiece), i + 1 == kPieces ? "1" : "0",
                                                {file.begin() + i * kPiece, file.begin() + (i + 1) * kPiece});
    auto start = Clock::now();
    auto result = lumora::save_work_file(platform, request);
    spent += seconds_since(start);
    if (!result.ok) {
      std::fprintf(stderr, "save failed: %s\n", result.error.c_str());
      std::exit(1);
    }
  }
  return spent;
}

double dd_copy(const path& source, const path& target) {
  std::string command = "dd if='" + source.string() + "' of='" + target.string() +
                        "' bs=8M conv=fsync status=none";
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "dd failed\n");
    std::exit(1);
  }
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  path folder = lumora::fs::absolute(argc > 1 ? argv[1] : "bench-save-work-file.tmp");
  lumora::fs::create_directories(folder);
  lumora::Platform platform;
  platform.env["HOME"] = folder.string();  // works folder: <folder>/Documents/Lumora 作品

  const auto file = lumora::testing::pattern_bytes(kPiece * kPieces, 1);
  auto source = folder / "dd-source.bin";
  std::ofstream(source, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  const double mib = static_cast<double>(file.size()) / (1024 * 1024);
  std::vector<double> ratios;
  std::printf("save-work-file: %.0f MiB in %zu pieces of 8 MiB, through the command function\n",
              mib, kPieces);
  for (int round = 1; round <= 3; ++round) {
    sync();
    double dd = dd_copy(source, folder / "dd-target.bin");
    sync();
    double ours = save_through_command(platform, file);
    ratios.push_back(dd / ours);
    std::printf("  round %d: dd %.0f MiB/s, save_work_file %.0f MiB/s, ratio %.2f\n", round,
                mib / dd, mib / ours, dd / ours);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("median ratio (save_work_file / dd throughput): %.2f (goal >= 0.5)\n", ratios[1]);
  lumora::fs::remove_all(folder);
  return 0;
}
