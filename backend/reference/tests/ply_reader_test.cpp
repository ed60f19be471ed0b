// The PLY reader against the service's own PLY writer and against files
// laid out as other Gaussian writers do.
#include "ply_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "scene_files.h"

namespace lumora {
namespace {

// Five splats whose fields all differ by index. The rotation (cos h, 0, sin h, 0) always has unit
// length, and i = 0 gives the identity.
std::vector<Splat> sample_splats() {
  std::vector<Splat> splats;
  for (int i = 0; i < 5; ++i) {
    Splat s{};
    s.position[0] = 0.1f * i;
    s.position[1] = -0.2f * i;
    s.position[2] = 1.0f + i;
    for (float& axis : s.scale) axis = 0.01f * (i + 1);
    const float half = 0.3f * i;
    s.rotation[0] = std::cos(half);
    s.rotation[2] = std::sin(half);
    s.color[0] = static_cast<uint8_t>(40 * i);
    s.color[1] = 200;
    s.color[2] = static_cast<uint8_t>(255 - 30 * i);
    s.opacity = 0.2f + 0.15f * i;
    splats.push_back(s);
  }
  return splats;
}

// Both sides are compared through the .splat writer, so any reading difference is judged at that
// format's precision.
std::string splat_bytes(const std::vector<Splat>& splats) {
  std::ostringstream out;
  write_splat(out, splats);
  return out.str();
}

TEST(PlyReader, ReadsWhatTheServiceWritesToTheSameViewerScene) {
  const auto splats = sample_splats();
  std::ostringstream ply;
  write_ply(ply, splats);
  // A write_ply → read_gaussian_ply round trip must give the same .splat bytes as the original
  // splats.
  EXPECT_EQ(splat_bytes(read_gaussian_ply(ply.str())), splat_bytes(splats));
}

// Extra properties in the vertex and elements after it, as writers that
// keep higher spherical harmonics and camera data do.
TEST(PlyReader, SkipsExtraPropertiesAndTrailingElements) {
  // A vertex record of 15 floats, including an unknown nx. It is followed by an extrinsic element
  // of 16 floats that the reader must skip.
  const std::string header =
      "ply\nformat binary_little_endian 1.0\nelement vertex 2\n"
      "property float x\nproperty float y\nproperty float z\nproperty float nx\n"
      "property float f_dc_0\nproperty float f_dc_1\nproperty float f_dc_2\n"
      "property float opacity\nproperty float scale_0\nproperty float scale_1\n"
      "property float scale_2\nproperty float rot_0\nproperty float rot_1\n"
      "property float rot_2\nproperty float rot_3\n"
      "element extrinsic 16\nproperty float extrinsic\nend_header\n";
  std::string bytes = header;
  for (int i = 0; i < 2; ++i) {
    // f_dc 0, opacity 0, scales −4 and rotation (2, 0, 0, 0) are expected back as grey 128,
    // opacity 0.5, scale e⁻⁴ and a normalised quaternion with w = 1.
    const float v[15] = {1.f * i, 2.f, 3.f, 9.f, 0.f, 0.f, 0.f, 0.f, -4.f, -4.f, -4.f, 2.f, 0.f, 0.f, 0.f};
    bytes.append(reinterpret_cast<const char*>(v), sizeof v);
  }
  // The 16 floats of the trailing extrinsic element.
  bytes.append(16 * sizeof(float), '\0');
  const auto splats = read_gaussian_ply(bytes);
  ASSERT_EQ(splats.size(), 2u);
  EXPECT_FLOAT_EQ(splats[1].position[0], 1.f);
  EXPECT_FLOAT_EQ(splats[1].position[2], 3.f);
  EXPECT_EQ(splats[0].color[0], 128);  // a zero SH coefficient is mid grey
  EXPECT_FLOAT_EQ(splats[0].opacity, 0.5f);
  EXPECT_FLOAT_EQ(splats[0].rotation[0], 1.f);  // normalised
  EXPECT_NEAR(splats[0].scale[0], std::exp(-4.f), 1e-7);
}

TEST(PlyReader, RefusesWhatItCannotRead) {
  std::ostringstream ply;
  write_ply(ply, sample_splats());
  const std::string good = ply.str();
  std::string ascii = good;
  ascii.replace(ascii.find("binary_little_endian"), 20, "ascii");
  std::string no_rotation = good;
  no_rotation.replace(no_rotation.find("rot_3"), 5, "rot_x");
  // Empty input, no PLY magic, a body cut 10 bytes short, an ascii body (20 is the length of
  // "binary_little_endian"), and a vertex without rot_3.
  const std::string cases[] = {"", "not a ply", good.substr(0, good.size() - 10), ascii, no_rotation};
  for (const auto& bytes : cases) {
    EXPECT_THROW(read_gaussian_ply(bytes), PlyError) << bytes.substr(0, 30);
  }
}

}  // namespace
}  // namespace lumora
