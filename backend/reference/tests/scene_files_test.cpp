/*
 * Checks the two scene file writers by reading their bytes back. write_ply and write_splat are run
 * into string streams. The PLY header text and the fixed-size records are then decoded with
 * float_at and compared against the same two sample splats. The preview test checks that
 * preview_splats and preview_from_splat_bytes both keep just the first sample, the one whose last
 * field is true, with its scale doubled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "container.h"
#include "scene_files.h"
#include "test_support.h"

namespace lumora {
namespace {

using testing::float_at;

std::string ply_bytes(const std::vector<Splat>& splats) {
  std::ostringstream out;
  write_ply(out, splats);
  return out.str();
}

std::string splat_bytes(const std::vector<Splat>& splats) {
  std::ostringstream out;
  write_splat(out, splats);
  return out.str();
}

// Two splats that differ in every field; the second has its last field false, which the preview
// test relies on to see it dropped.
std::vector<Splat> sample_splats() {
  return {
      {{0.1f, -0.2f, 2.0f}, {0.01f, 0.02f, 0.005f}, {1, 0, 0, 0}, {255, 0, 128}, 0.97f, true},
      {{-1.5f, 0.7f, 5.5f}, {0.03f, 0.03f, 0.01f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 64, 255}, 0.5f, false},
  };
}

TEST(SceneFiles, PlyReadsBackWithTheUsualConventions) {
  const auto splats = sample_splats();
  const std::string ply = ply_bytes(splats);
  const std::string end = "end_header\n";
  const size_t body = ply.find(end) + end.size();
  const std::string header = ply.substr(0, body);
  EXPECT_NE(header.find("format binary_little_endian 1.0"), std::string::npos);
  EXPECT_NE(header.find("element vertex 2\n"), std::string::npos);
  const char* names[] = {"x", "y", "z", "f_dc_0", "f_dc_1", "f_dc_2", "opacity",
                         "scale_0", "scale_1", "scale_2", "rot_0", "rot_1", "rot_2", "rot_3"};
  size_t previous = 0;
  for (const char* name : names) {  // every property, in this order
    const size_t at = header.find(std::string("property float ") + name + "\n");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, previous);
    previous = at;
  }
  // Each vertex is 14 little-endian floats of 4 bytes, so for two splats the body is 2 × 56 = 112
  // bytes.
  ASSERT_EQ(ply.size(), body + splats.size() * 14 * 4);
  for (size_t i = 0; i < splats.size(); ++i) {
    const auto& s = splats[i];
    auto field = [&](int k) { return float_at(ply, body + (i * 14 + k) * 4); };
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(field(k), s.position[k]);
    for (int c = 0; c < 3; ++c) {  // SH DC colour: 0.5 + C0 * f_dc
      // Colour is stored as a spherical-harmonic DC term, f_dc = (colour/255 − 0.5) / C0. A
      // channel of 255 gives 0.5 / C0, so 0.5 + C0·f_dc brings back the 0..1 value.
      EXPECT_NEAR(0.5f + kShC0 * field(3 + c), s.color[c] / 255.f, 1e-5);
    }
    // Opacity is stored as a logit, so the sigmoid brings back 0.97; scale is stored as a natural
    // log, undone by exp.
    EXPECT_NEAR(1.f / (1.f + std::exp(-field(6))), s.opacity, 1e-5);  // logit
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::exp(field(7 + k)), s.scale[k], 1e-6);  // log
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(field(10 + k), s.rotation[k]);
  }
}

TEST(SceneFiles, SplatRecordsAre32BytesWithLinearScaleAndByteQuaternion) {
  const auto splats = sample_splats();
  const std::string bytes = splat_bytes(splats);
  ASSERT_EQ(bytes.size(), splats.size() * 32);
  for (size_t i = 0; i < splats.size(); ++i) {
    const auto& s = splats[i];
    // Record layout: 12 bytes of position, 12 bytes of linear scale, 3 colour bytes at 24, one
    // opacity byte at 27 and four rotation bytes at 28.
    const size_t r = i * 32;
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(float_at(bytes, r + 4 * k), s.position[k]);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(float_at(bytes, r + 12 + 4 * k), s.scale[k]);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(uint8_t(bytes[r + 24 + c]), s.color[c]);
    // Opacity is one byte of value × 255, allowed about half a step: 0.97 × 255 = 247.35, read
    // back as 247/255 ≈ 0.9686.
    EXPECT_NEAR(uint8_t(bytes[r + 27]) / 255.f, s.opacity, 0.51 / 255);
    for (int k = 0; k < 4; ++k) {
      // Each quaternion component q is kept as a byte near 128 + 128·q, so 0.5 reads back as (192
      // − 128) / 128 = 0.5, within one step.
      EXPECT_NEAR((uint8_t(bytes[r + 28 + k]) - 128) / 128.f, s.rotation[k], 1.0 / 128);
    }
  }
}

TEST(SceneFiles, PreviewKeepsFlaggedSplatsEnlarged) {
  const auto splats = sample_splats();
  const auto preview = preview_splats(splats);
  ASSERT_EQ(preview.size(), 1u);
  EXPECT_FLOAT_EQ(preview[0].scale[0], splats[0].scale[0] * 2);
  const std::string from_bytes = preview_from_splat_bytes(splat_bytes(splats));
  ASSERT_EQ(from_bytes.size(), 32u);
  // The 32-byte record keeps scale at offset 12, so the kept splat's first scale is read there.
  EXPECT_FLOAT_EQ(float_at(from_bytes, 12), splats[0].scale[0] * 2);
}

}  // namespace
}  // namespace lumora
