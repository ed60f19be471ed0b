// Writes the explorer's test worlds into a folder: the courtyard's splats at
// three detail levels and its collision meshes (whole, by piece, mirrored)
// plus the mesh of another scene.
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "glb_writer.h"
#include "spz_writer.h"
#include "world_course.h"

namespace {

using lumora::course::Part;

// Throws on an open or write failure; main then stops, and the files saved before it stay in the
// folder.
void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// One mesh per part in the parts' order, either all mirrored in x or none.
std::vector<uint8_t> glb(const std::vector<Part>& parts, bool mirror_x = false) {
  std::vector<lumora::TriangleMesh> meshes;
  for (const Part& part : parts) meshes.push_back(lumora::course::mesh_of(part, mirror_x));
  return lumora::write_glb(meshes);
}

// The result keeps the order of `parts`, not of `names`; a name that matches no part is skipped,
// and a name listed twice adds its part twice.
std::vector<Part> pick(const std::vector<Part>& parts, const std::vector<std::string>& names) {
  std::vector<Part> picked;
  for (const Part& part : parts) {
    for (const std::string& name : names) {
      if (part.name == name) picked.push_back(part);
    }
  }
  return picked;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  try {
    const auto court = lumora::course::courtyard();
    // The three splat counts are targets; splats_of rounds each quad's grid, so the files hold
    // close to, not exactly, 1500, 3000 and 5000 splats.
    save(dir + "/world_100k.spz", lumora::write_spz(lumora::course::splats_of(court, 1500)));
    save(dir + "/world_500k.spz", lumora::write_spz(lumora::course::splats_of(court, 3000)));
    save(dir + "/world_full_res.spz", lumora::write_spz(lumora::course::splats_of(court, 5000)));
    save(dir + "/course.glb", glb(court));
    // Each piece's file includes the ground with it.
    save(dir + "/ground.glb", glb(pick(court, {"ground"})));
    save(dir + "/step.glb", glb(pick(court, {"ground", "step"})));
    save(dir + "/ramp.glb", glb(pick(court, {"ground", "ramp"})));
    save(dir + "/walls.glb", glb(pick(court, {"ground", "walls"})));
    save(dir + "/mirrored.glb", glb(court, true));
    save(dir + "/other.glb", glb(lumora::course::other_scene()));
  } catch (const std::exception& e) {
    // Any failure ends the run with status 1, after the files already written.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
