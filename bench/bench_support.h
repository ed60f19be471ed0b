// What the reference service benchmarks share: a clock reading in seconds,
// and the photo and work folder named on the command line, the photo copied
// into the folder as original.jpg ready to be developed.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace lumora::bench {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start);

struct PhotoWork {
  std::filesystem::path dir;
  std::string photo;  // the photo's bytes
};

constexpr const char* kOriginal = "original.jpg";

// From `PROGRAM PHOTO.jpg WORK_DIR`; prints the usage and gives nothing for
// other arguments.
std::optional<PhotoWork> photo_work(int argc, char** argv);

}  // namespace lumora::bench
