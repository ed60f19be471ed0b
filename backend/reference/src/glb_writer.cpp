/*
 * Packs triangle meshes into one GLB file. Each mesh appends its positions and indices to a single
 * shared binary buffer. In the same step it adds two bufferViews, two accessors, one mesh and one
 * node to the JSON, so mesh i, node i and accessors 2i and 2i+1 stay in step. The JSON and binary
 * chunks are then padded to 4 bytes and placed after the 12-byte GLB header.
 */
#include "glb_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace lumora {
namespace {

// These are the GLB magic and chunk type words, written little-endian by put_u32, followed by the
// glTF codes for component types and buffer targets.
constexpr uint32_t kGlbMagic = 0x46546c67;  // "glTF"
constexpr uint32_t kJsonChunk = 0x4e4f534a;
constexpr uint32_t kBinChunk = 0x004e4942;
constexpr int kFloat = 5126;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;

// Writes little-endian, as GLB requires for every header field.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

template <typename T>
size_t append(std::vector<uint8_t>& bin, const std::vector<T>& values) {
  const size_t offset = bin.size();
  // The values are copied in host byte order. Floats and uint32 are both 4 bytes, so every
  // returned offset stays a multiple of 4.
  const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
  bin.insert(bin.end(), bytes, bytes + values.size() * sizeof(T));
  return offset;
}

// Example: 9 floats make 3 vertices, so index 3 is rejected. An empty mesh or a partial vertex or
// triangle throws before anything is written.
void check(const TriangleMesh& mesh) {
  const size_t vertices = mesh.positions.size() / 3;
  if (mesh.positions.empty() || mesh.positions.size() % 3 != 0 || mesh.indices.empty() ||
      mesh.indices.size() % 3 != 0) {
    throw std::invalid_argument("mesh needs whole vertices and triangles");
  }
  for (uint32_t i : mesh.indices) {
    if (i >= vertices) throw std::invalid_argument("mesh index out of range");
  }
}

// Gives per-axis minimum or maximum, which glTF requires on POSITION accessors; i % 3 selects x, y
// or z.
nlohmann::json bounds(const std::vector<float>& positions, bool upper) {
  std::vector<float> b(3, upper ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max());
  for (size_t i = 0; i < positions.size(); ++i) {
    b[i % 3] = upper ? std::max(b[i % 3], positions[i]) : std::min(b[i % 3], positions[i]);
  }
  return b;
}

void put_chunk(std::vector<uint8_t>& out, uint32_t type, std::vector<uint8_t> data, uint8_t pad) {
  while (data.size() % 4 != 0) data.push_back(pad);
  put_u32(out, static_cast<uint32_t>(data.size()));
  put_u32(out, type);
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

std::vector<uint8_t> write_glb(const std::vector<TriangleMesh>& meshes) {
  if (meshes.empty()) throw std::invalid_argument("no meshes");
  nlohmann::json gltf = {{"asset", {{"version", "2.0"}, {"generator", "lumora"}}},
                         {"scene", 0},
                         {"scenes", {{{"nodes", nlohmann::json::array()}}}}};
  std::vector<uint8_t> bin;
  for (const TriangleMesh& mesh : meshes) {
    check(mesh);
    // On the first mesh, indexing the missing key creates a null whose size is 0, and push_back
    // turns it into an array.
    const size_t n = gltf["meshes"].size();
    const size_t position_offset = append(bin, mesh.positions);
    const size_t index_offset = append(bin, mesh.indices);
    // The position view is at index `view` and the index view at `view + 1`; the accessors below
    // refer to them in that order.
    const size_t view = gltf["bufferViews"].size();
    gltf["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", position_offset},
                                   {"byteLength", mesh.positions.size() * 4}, {"target", kArrayBuffer}});
    gltf["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", index_offset},
                                   {"byteLength", mesh.indices.size() * 4}, {"target", kElementArrayBuffer}});
    const size_t accessor = gltf["accessors"].size();
    gltf["accessors"].push_back({{"bufferView", view}, {"componentType", kFloat},
                                 {"count", mesh.positions.size() / 3}, {"type", "VEC3"},
                                 {"min", bounds(mesh.positions, false)}, {"max", bounds(mesh.positions, true)}});
    gltf["accessors"].push_back({{"bufferView", view + 1}, {"componentType", kUnsignedInt},
                                 {"count", mesh.indices.size()}, {"type", "SCALAR"}});
    gltf["meshes"].push_back(
        {{"name", mesh.name},
         {"primitives", {{{"attributes", {{"POSITION", accessor}}}, {"indices", accessor + 1}, {"mode", 4}}}}});
    gltf["nodes"].push_back({{"name", mesh.name}, {"mesh", n}});
    gltf["scenes"][0]["nodes"].push_back(n);
  }
  // The single buffer has no uri, so it refers to the GLB's binary chunk.
  gltf["buffers"] = {{{"byteLength", bin.size()}}};
  const std::string text = gltf.dump();
  std::vector<uint8_t> json(text.begin(), text.end());
  std::vector<uint8_t> body;
  put_chunk(body, kJsonChunk, std::move(json), ' ');
  put_chunk(body, kBinChunk, std::move(bin), 0);
  std::vector<uint8_t> out;
  put_u32(out, kGlbMagic);
  put_u32(out, 2);
  // The total length is the 12-byte header plus both chunks with their 8-byte chunk headers.
  put_u32(out, static_cast<uint32_t>(12 + body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace lumora
