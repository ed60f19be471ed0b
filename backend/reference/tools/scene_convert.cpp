// lumora-scene-convert: the scene-file conversions of the reference service
// as a command, for the local engine, which develops on the GPU in Python
// and hands its PLY over here.
//
//   lumora-scene-convert scene <in.ply> <out.splat> <out_mobile.splat>
//   lumora-scene-convert preview <in.splat> <out_mobile.splat>
//   lumora-scene-convert container <in.splat> <out.lmsgz>
//
// Outputs are written through a temporary file and a rename. Exit status 0
// on success, 1 with a message on standard error otherwise, 2 on bad usage.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "container.h"
#include "ply_reader.h"
#include "scene_files.h"

namespace {

using namespace lumora;
namespace fs = std::filesystem;

int usage() {
  std::fputs(
      "usage: lumora-scene-convert scene <in.ply> <out.splat> <out_mobile.splat>\n"
      "       lumora-scene-convert preview <in.splat> <out_mobile.splat>\n"
      "       lumora-scene-convert container <in.splat> <out.lmsgz>\n",
      stderr);
  return 2;
}

void convert_scene(const fs::path& ply, const fs::path& splat, const fs::path& mobile) {
  std::ostringstream viewer;
  write_splat(viewer, read_gaussian_ply(read_file(ply)));
  write_file_atomically(splat, viewer.str());
  write_file_atomically(mobile, preview_from_splat_bytes(viewer.str()));
}

// `args` follow the program's name.
int run(const std::vector<fs::path>& args) {
  const auto first = args.empty() ? std::u8string() : args[0].u8string();
  const std::string command(first.begin(), first.end());
  try {
    if (command == "scene" && args.size() == 4) {
      convert_scene(args[1], args[2], args[3]);
    } else if (command == "preview" && args.size() == 3) {
      write_file_atomically(args[2], preview_from_splat_bytes(read_file(args[1])));
    } else if (command == "container" && args.size() == 3) {
      write_file_atomically(args[2], encode_container(read_file(args[1])));
    } else {
      return usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumora-scene-convert %s: %s\n", command.c_str(), e.what());
    return 1;
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
// Wide arguments, so that paths outside the ANSI code page arrive intact.
int wmain(int argc, wchar_t** argv) { return run({argv + 1, argv + argc}); }
#else
int main(int argc, char** argv) { return run({argv + 1, argv + argc}); }
#endif
