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
#include <sstream>
#include <string>

#include "atomic_file.h"
#include "container.h"
#include "ply_reader.h"
#include "scene_files.h"

namespace {

using namespace lumora;

int usage() {
  std::fputs(
      "usage: lumora-scene-convert scene <in.ply> <out.splat> <out_mobile.splat>\n"
      "       lumora-scene-convert preview <in.splat> <out_mobile.splat>\n"
      "       lumora-scene-convert container <in.splat> <out.lmsgz>\n",
      stderr);
  return 2;
}

void convert_scene(const std::string& ply, const std::string& splat, const std::string& mobile) {
  std::ostringstream viewer;
  write_splat(viewer, read_gaussian_ply(read_file(ply)));
  write_file_atomically(splat, viewer.str());
  write_file_atomically(mobile, preview_from_splat_bytes(viewer.str()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "scene" && argc == 5) {
      convert_scene(argv[2], argv[3], argv[4]);
    } else if (command == "preview" && argc == 4) {
      write_file_atomically(argv[3], preview_from_splat_bytes(read_file(argv[2])));
    } else if (command == "container" && argc == 4) {
      write_file_atomically(argv[3], encode_container(read_file(argv[2])));
    } else {
      return usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumora-scene-convert %s: %s\n", command.c_str(), e.what());
    return 1;
  }
  return 0;
}
