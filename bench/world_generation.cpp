// World generation time of the reference service for one photo's work,
// against the reconstruction of the same photo measured in the same run.
// Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "reconstruct.h"
#include "world_maker.h"

using lumora::bench::Clock;
using lumora::bench::kOriginal;
using lumora::bench::seconds_since;

int main(int argc, char** argv) {
  // Exits with status 2 when photo_work yields nothing for these arguments; everything after runs
  // on that photo's work directory.
  const auto photo = lumora::bench::photo_work(argc, argv);
  if (!photo) return 2;
  namespace fs = std::filesystem;
  const fs::path& work = photo->dir;

  // Times a full-density reconstruction of the original photo, with a progress callback that
  // ignores its messages; each world's generation time is divided by this baseline.
  auto start = Clock::now();
  const lumora::SceneFiles scene =
      lumora::develop(work, kOriginal, 0, lumora::Density::Full, [](const std::string&) {});
  const double reconstruction = seconds_since(start);
  std::printf("baseline, reconstruction of the photo: %.3f s (%llu splats)\n", reconstruction,
              static_cast<unsigned long long>(fs::file_size(work / scene.viewer) / 32));

  for (const char* model : {"marble-1.0-draft", "marble-1.1", "marble-1.1-plus"}) {
    const fs::path folder = work / model;
    fs::create_directories(folder);
    std::printf("world %s:\n", model);
    start = Clock::now();
    auto stage_start = start;
    std::string stage;
    const auto files = lumora::make_world(
        {work / kOriginal, work / scene.viewer, model, "", lumora::Density::Full}, folder,
        [&](double, const std::string& next) {
          if (!stage.empty()) std::printf("  stage %-24s %.3f s\n", stage.c_str(), seconds_since(stage_start));
          stage = next;
          stage_start = Clock::now();
          return true;
        });
    // The last stage has no successor to close it, so its time is printed once make_world returns;
    // if no stage was reported, this prints an empty name.
    std::printf("  stage %-24s %.3f s\n", stage.c_str(), seconds_since(stage_start));
    const double total = seconds_since(start);
    // For example, 12 s of generation against a 4 s reconstruction prints 3.00x.
    std::printf("  generation: %.3f s, %.2fx the reconstruction\n", total, total / reconstruction);
    for (const auto& [role, name] : *files) {
      // Sizes are in decimal megabytes: file bytes divided by 1e6.
      std::printf("  %-9s %-22s %7.2f MB\n", role.c_str(), name.c_str(),
                  fs::file_size(folder / name) / 1e6);
    }
  }
  return 0;
}
