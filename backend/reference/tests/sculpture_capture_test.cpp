// The prepared line sculptures' image steps: reading a scene file back, the
// depth survey that places the three captures, the CPU capture itself and
// the still picture of stroke data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ksplat_reader.h"
#include "ksplat_writer.h"
#include "line_still.h"
#include "splat_capture.h"

namespace lumora {
namespace {

Splat round_splat(float x, float y, float z, uint8_t r, uint8_t g, uint8_t b, float size = 0.02f) {
  Splat s{};
  s.position[0] = x, s.position[1] = y, s.position[2] = z;
  for (float& v : s.scale) v = size;
  s.rotation[0] = 1;
  s.color[0] = r, s.color[1] = g, s.color[2] = b;
  s.opacity = 1;
  return s;
}

const uint8_t* pixel(const RgbaImage& image, int x, int y) { return &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4]; }

TEST(KsplatReader, ReadsBackWhatTheWriterStoresAndRefusesACutFile) {
  std::vector<Splat> splats;
  for (int i = 0; i < 300; ++i) splats.push_back(round_splat(0.01f * float(i), -1.f + 0.002f * float(i), 4.f + float(i % 3) * 6, uint8_t(i % 256), uint8_t(i / 256), 9, 0.03f));
  splats[5].rotation[0] = 0.6f, splats[5].rotation[3] = 0.8f, splats[5].opacity = 0.5f;
  const auto file = write_ksplat(splats);
  const auto back = read_ksplat(file);
  ASSERT_EQ(back.size(), splats.size());
  size_t matched = 0;
  for (const Splat& s : splats) {
    for (const Splat& r : back) {
      if (r.color[0] != s.color[0] || r.color[1] != s.color[1]) continue;
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(r.position[a], s.position[a], 1e-3);
      EXPECT_NEAR(r.scale[0], s.scale[0], 1e-4);
      for (int a = 0; a < 4; ++a) EXPECT_NEAR(r.rotation[a], s.rotation[a], 1e-3);
      EXPECT_NEAR(r.opacity, s.opacity, 1.f / 255);
      ++matched;
    }
  }
  EXPECT_EQ(matched, splats.size());
  EXPECT_THROW(read_ksplat({file.begin(), file.end() - 1}), std::runtime_error);
  EXPECT_THROW(read_ksplat({file.begin(), file.begin() + 100}), std::runtime_error);
}

TEST(SplatCapture, SurveysTheDepthsInFrontOfTheHomeCamera) {
  std::vector<Splat> splats;
  for (int d = 1; d <= 100; ++d) splats.push_back(round_splat(0, 0, float(d), 0, 0, 0));
  splats.push_back(round_splat(0, 0, -5, 0, 0, 0));  // behind the camera: not surveyed
  const CapturePlan plan = plan_capture(splats);
  EXPECT_NEAR(plan.side, 0.14 * 11, 1e-9);
  EXPECT_NEAR(plan.lift, 0.03 * 11, 1e-9);
  EXPECT_NEAR(plan.target, std::max(31.0, 1.2 * 11), 1e-9);
  const CapturePlan none = plan_capture({});
  EXPECT_NEAR(none.target, 1.2 * 1.8, 1e-9);
}

TEST(SplatCapture, DrawsEachSplatWhereTheStudioCameraSeesIt) {
  // Reconstruction frame: y down, z forward. A red splat straight ahead, a
  // green one up and to the right, a blue one behind the camera.
  const float depth = 4, off = 0.5f;
  const std::vector<Splat> splats{round_splat(0, 0, depth, 255, 0, 0), round_splat(off, -off, depth, 0, 255, 0),
                                  round_splat(0, 0, -depth, 0, 0, 255)};
  const int w = 320, h = 200;
  const RgbaImage image = render_capture(splats, {{0, 0, 0}, {0, 0, -depth}}, w, h);
  // The 3:2 stage at 35° covers 320 × 200: its height is 320 / 1.5 capture pixels.
  const double focal = (w / 1.5) / 2 / std::tan(17.5 * M_PI / 180);
  const int gx = int(w / 2.0 + focal * off / depth), gy = int(h / 2.0 - focal * off / depth);
  const struct { int x, y; uint8_t r, g, b; } expected[] = {
      {w / 2, h / 2, 255, 0, 0}, {gx, gy, 0, 255, 0}, {5, 5, 0, 0, 0}, {w / 2, h - 5, 0, 0, 0}};
  for (const auto& e : expected) {
    const uint8_t* p = pixel(image, e.x, e.y);
    EXPECT_NEAR(p[0], e.r, 40) << e.x << "," << e.y;
    EXPECT_NEAR(p[1], e.g, 40) << e.x << "," << e.y;
    EXPECT_EQ(p[2], e.b) << e.x << "," << e.y;
    EXPECT_EQ(p[3], 255);
  }
}

TEST(SplatCapture, FillsSmallHolesFromTheirNeighboursButLeavesEmptySpaceBlack) {
  // Two grey splats a few pixels apart at the centre: the gap between them is
  // a hole, the far corners are empty space.
  const float depth = 4;
  const std::vector<Splat> splats{round_splat(-0.05f, 0, depth, 120, 120, 120, 0.004f),
                                  round_splat(0.05f, 0, depth, 120, 120, 120, 0.004f)};
  const int w = 320, h = 200;
  const RgbaImage image = render_capture(splats, {{0, 0, 0}, {0, 0, -depth}}, w, h);
  EXPECT_NEAR(pixel(image, w / 2, h / 2)[0], 120, 2);
  EXPECT_EQ(pixel(image, 5, 5)[0], 0);
}

// One stroke of two points through the centre, along x, in a sculpture whose
// first viewpoint looks straight down −z.
std::vector<uint8_t> one_stroke(double pos_scale) {
  const int16_t half = int16_t(std::lround(0.5 / pos_scale));
  std::vector<uint8_t> bin(4 * 2 + 1 + 3 + 6 * 2 + 3 * 2, 0);
  const uint32_t starts[2] = {0, 2};
  std::memcpy(bin.data(), starts, sizeof starts);
  const int16_t xyz[6] = {int16_t(-half), 0, 0, half, 0, 0};
  std::memcpy(bin.data() + 12, xyz, sizeof xyz);
  const uint8_t rgb[6] = {200, 40, 10, 200, 40, 10};
  std::memcpy(bin.data() + 24, rgb, sizeof rgb);
  return bin;
}

TEST(LineStill, DrawsStrokesFromTheFirstViewpointOnTransparency) {
  LineSculptureInfo info{1, 2, 8.0 / 32767, 3.2, 1.6, {0, 0, 5.2}, 30};
  const auto bin = one_stroke(info.pos_scale);
  const RgbaImage still = draw_line_still(info, bin, 101);  // the line runs through row 50's centres
  ASSERT_EQ(still.width, 162);
  const uint8_t* centre = pixel(still, 81, 50);
  EXPECT_EQ(centre[0], 200);
  EXPECT_EQ(centre[1], 40);
  EXPECT_EQ(centre[3], 255);
  EXPECT_EQ(pixel(still, 81, 10)[3], 0);  // above the line: see-through
  EXPECT_EQ(pixel(still, 5, 50)[3], 0);   // past the stroke's end
  EXPECT_GT(encode_webp_rgba(still, 80).size(), 12u);

  EXPECT_THROW(draw_line_still(info, {bin.begin(), bin.end() - 1}, 100), std::runtime_error);
  auto disordered = bin;
  disordered[4] = 9;  // the last start points past the point count
  EXPECT_THROW(draw_line_still(info, disordered, 100), std::runtime_error);
}

}  // namespace
}  // namespace lumora
