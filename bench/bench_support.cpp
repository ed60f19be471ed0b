/*
 * Implements the benchmarks' shared helpers: steady-clock seconds, and the command-line photo
 * copied into its work folder.
 */
#include "bench_support.h"

#include <cstdio>

#include "atomic_file.h"

namespace lumora::bench {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the photo before creating the folder, then writes the copy atomically as kOriginal.
std::optional<PhotoWork> photo_work(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PHOTO.jpg WORK_DIR\n", argv[0]);
    return std::nullopt;
  }
  PhotoWork work{argv[2], read_file(argv[1])};
  std::filesystem::create_directories(work.dir);
  write_file_atomically(work.dir / kOriginal, work.photo);
  return work;
}

}  // namespace lumora::bench
