// Reconstruction time of the reference service for one photo, stage by
// stage, against a baseline measured in the same run (a full-size decode of
// the same JPEG). Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "image_io.h"
#include "reconstruct.h"

using lumora::bench::Clock;
using lumora::bench::seconds_since;

int main(int argc, char** argv) {
  const auto photo = lumora::bench::photo_work(argc, argv);
  // The usage was already printed by photo_work.
  if (!photo) return 2;
  namespace fs = std::filesystem;
  const fs::path& work = photo->dir;
  const std::string& bytes = photo->photo;

  auto start = Clock::now();
  // A single full-size decode of the same bytes, timed before developing, so the ratio below
  // compares against a decode taken in the same run.
  const lumora::Photo full = lumora::decode_photo(bytes, 0);
  const double baseline = seconds_since(start);

  // Each entry holds a stage name and the time its callback fired; a stage lasts until the next
  // one starts.
  std::vector<std::pair<std::string, Clock::time_point>> stages;
  start = Clock::now();
  const lumora::SceneFiles files = lumora::develop(
      work, lumora::bench::kOriginal, 0, lumora::Density::Full,
      [&](const std::string& stage) { stages.emplace_back(stage, Clock::now()); });
  const double total = seconds_since(start);
  // The splat count comes from the viewer file's size at 32 bytes a splat, so a 3.2 MB file means
  // 100000 splats.
  const auto splats = fs::file_size(work / files.viewer) / 32;

  std::printf("photo: %d x %d (%.1f MP), %zu bytes\n", full.image.width, full.image.height,
              full.image.width * full.image.height / 1e6, bytes.size());
  std::printf("baseline, full-size JPEG decode: %.3f s\n", baseline);
  for (size_t i = 0; i < stages.size(); ++i) {
    // The last stage ends at the moment this loop reaches it, so its time also includes the work
    // after develop returned.
    const auto end = i + 1 < stages.size() ? stages[i + 1].second : Clock::now();
    std::printf("  stage %-28s %.3f s\n", stages[i].first.c_str(),
                std::chrono::duration<double>(end - stages[i].second).count());
  }
  std::printf("reconstruction: %.3f s for %llu splats (%.0f splats/s)\n", total,
              static_cast<unsigned long long>(splats), splats / total);
  std::printf("ratio to the full-size decode baseline: %.2fx\n", total / baseline);
  // Divides by a fixed 3 s goal rather than by the baseline.
  std::printf("ratio to the 3 s goal: %.2f (below 1 meets it)\n", total / 3.0);
  // Sizes are in millions of bytes, not MiB.
  std::printf("files: ply %.1f MB, splat %.1f MB, mobile %.1f MB\n",
              fs::file_size(work / files.ply) / 1e6, fs::file_size(work / files.viewer) / 1e6,
              fs::file_size(work / files.mobile) / 1e6);
  return 0;
}
