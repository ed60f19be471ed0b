// Writes triangle meshes as a binary glTF 2.0 file (GLB): one node and one
// mesh per input, float positions and 32-bit indices in one binary chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

struct TriangleMesh {
  std::string name;
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<uint32_t> indices;  // three per triangle
};

std::vector<uint8_t> write_glb(const std::vector<TriangleMesh>& meshes);

}  // namespace lumora
