/*
 * Checks write_glb by reading its binary glTF output back byte by byte. It expects a 12-byte
 * header whose length field equals the file size, then a JSON chunk padded to a multiple of four.
 * A binary chunk follows and must end exactly at the end of the file. Malformed mesh lists must be
 * refused.
 */
#include "glb_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

namespace lumora {
namespace {

// Reads four bytes at `at` in host byte order, so these checks assume a little-endian machine, the
// byte order GLB uses.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TriangleMesh triangle(const std::string& name, float x) {
  // Three vertices, (x,0,0), (x+1,0,0) and (x,0,1), make one triangle; mesh "b" at x = 5 spans
  // {5,0,0} to {6,0,1}.
  return {name, {x, 0, 0, x + 1, 0, 0, x, 0, 1}, {0, 1, 2}};
}

TEST(GlbWriter, WritesAlignedChunksWithOneNodeAndAccessorPairPerMesh) {
  const auto glb = write_glb({triangle("a", 0), triangle("b", 5)});
  ASSERT_GE(glb.size(), 20u);
  EXPECT_EQ(u32(glb, 0), 0x46546c67u);
  EXPECT_EQ(u32(glb, 4), 2u);
  EXPECT_EQ(u32(glb, 8), glb.size());
  const uint32_t json_length = u32(glb, 12);
  EXPECT_EQ(json_length % 4, 0u);
  EXPECT_EQ(u32(glb, 16), 0x4e4f534au);
  const auto gltf = nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + json_length);
  const size_t bin_at = 20 + json_length;
  const uint32_t bin_length = u32(glb, bin_at);
  EXPECT_EQ(u32(glb, bin_at + 4), 0x004e4942u);
  EXPECT_EQ(bin_at + 8 + bin_length, glb.size());
  // Each mesh has 9 floats of 4 bytes plus 3 indices of 4 bytes, which is 48 bytes, so the two
  // meshes need 96.
  EXPECT_EQ(gltf["buffers"][0]["byteLength"], 2 * (9 * 4 + 3 * 4));
  EXPECT_EQ(gltf["scenes"][0]["nodes"], nlohmann::json({0, 1}));
  EXPECT_EQ(gltf["nodes"][1]["mesh"], 1);
  // Each mesh adds an accessor pair, so index 2 is the first accessor of the second mesh, "b".
  const auto& position = gltf["accessors"][2];
  EXPECT_EQ(position["min"], nlohmann::json({5.0, 0.0, 0.0}));
  EXPECT_EQ(position["max"], nlohmann::json({6.0, 0.0, 1.0}));
  const auto& view = gltf["bufferViews"][position["bufferView"].get<int>()];
  float first_x = 0;
  // The first x value is read at the view's offset inside the binary chunk, which starts 8 bytes
  // after the chunk's length field.
  std::memcpy(&first_x, glb.data() + bin_at + 8 + view["byteOffset"].get<size_t>(), 4);
  EXPECT_EQ(first_x, 5.0f);
}

TEST(GlbWriter, RefusesMeshesThatAreNotWholeTriangles) {
  // An empty list is refused, and so are an index count that is not a multiple of three and an
  // index past the two vertices given.
  EXPECT_THROW(write_glb({}), std::invalid_argument);
  EXPECT_THROW(write_glb({{"bad", {0, 0, 0}, {0, 0}}}), std::invalid_argument);
  EXPECT_THROW(write_glb({{"bad", {0, 0, 0, 1, 1, 1}, {0, 1, 2}}}), std::invalid_argument);
}

}  // namespace
}  // namespace lumora
