/*
 * Checks depth estimation, edge-aware filtering and splat emission against small synthetic images.
 * Depth must stay finite and within the settings' limits, put sky behind ground, and place a
 * picture's centre near the subject depth. Splats must fall on pixel centres of the studio camera,
 * with the front layer carrying the photo's colours in row order. A second layer appears only
 * where depth breaks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "depth.h"
#include "reconstruct.h"
#include "splats.h"
#include "test_support.h"

namespace lumora {
namespace {

// Sky over ground: a bright smooth upper half, a dark textured lower half.
Image sky_over_ground(int w, int h) {
  // The upper half is one light blue. The lower half is a 2×2 checker of values 40 and 110,
  // darker, textured and green-tinted.
  Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.rgb[(size_t(y) * w + x) * 3];
      if (y < h / 2) {
        p[0] = 170, p[1] = 200, p[2] = 240;
      } else {
        const uint8_t t = ((x / 2 + y / 2) % 2) ? 40 : 110;
        p[0] = t, p[1] = static_cast<uint8_t>(t + 20), p[2] = 30;
      }
    }
  }
  return img;
}

double mean_rows(const std::vector<float>& v, int w, int y0, int y1) {
  double sum = 0;
  // The field is row-major and w wide, so row y spans [y·w, (y+1)·w).
  for (int y = y0; y < y1; ++y) sum += std::accumulate(&v[size_t(y) * w], &v[size_t(y + 1) * w], 0.0);
  return sum / (double(y1 - y0) * w);
}

TEST(Depth, FiniteAndPositiveOnAnyTinyImage) {
  // Includes a 1×1 image and an all-black one, where gradients and contrast are degenerate.
  const Image images[] = {testing::gradient_image(1, 1), testing::gradient_image(7, 3),
                          testing::gradient_image(40, 30), sky_over_ground(32, 48),
                          Image{5, 5, std::vector<uint8_t>(75, 0)}};
  for (const auto& img : images) {
    const DepthSettings settings;
    const auto depth = estimate_depth(img, settings);
    ASSERT_EQ(depth.size(), size_t(img.width) * img.height);
    for (float z : depth) {
      ASSERT_TRUE(std::isfinite(z));
      ASSERT_GE(z, settings.min_depth);
      ASSERT_LE(z, settings.max_depth);
    }
  }
}

TEST(Depth, SkyIsFartherThanGroundAndTheSubjectSitsAtItsDepth) {
  const Image img = sky_over_ground(64, 64);
  const DepthSettings settings;
  const auto depth = estimate_depth(img, settings);
  // The top quarter must be more than 1.5 times as far as the bottom quarter.
  EXPECT_GT(mean_rows(depth, 64, 0, 16), 1.5 * mean_rows(depth, 64, 48, 64));
  const auto centre = estimate_depth(testing::gradient_image(64, 64), settings);
  EXPECT_NEAR(centre[32 * 64 + 32], settings.subject_depth, 0.6);
}

TEST(Depth, EdgeAwareFilterKeepsBreaksAtImageEdges) {
  // Left half black, right half white; noisy values either side of the edge.
  const int w = 40, h = 10;
  Image guide{w, h, std::vector<uint8_t>(size_t(w) * h * 3, 0)};
  std::vector<float> values(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (x >= w / 2) std::fill_n(&guide.rgb[(size_t(y) * w + x) * 3], 3, 255);
      // Each side alternates ±0.1 around its level (0 or 1), and the guide's edge sits exactly at
      // w/2.
      values[size_t(y) * w + x] = (x >= w / 2 ? 1.f : 0.f) + ((x + y) % 2 ? 0.1f : -0.1f);
    }
  }
  domain_transform_filter(values, guide, 10, 0.1, 3);
  for (int y = 0; y < h; ++y) {
    // Both sides must average out their noise while keeping their own level. Blending across the
    // edge would pull them towards 0.5.
    EXPECT_NEAR(values[size_t(y) * w + w / 2 - 1], 0.f, 0.05);  // smoothed, not blended
    EXPECT_NEAR(values[size_t(y) * w + w / 2], 1.f, 0.05);
  }
}

TEST(Splats, OnePerPixelWithItsColourAtItsPixelFromTheHomeView) {
  const Image img = testing::gradient_image(24, 16);
  const auto splats = reconstruct(img, 0);
  const size_t pixels = size_t(img.width) * img.height;
  // Each pixel gives at least one splat and at most two.
  ASSERT_GE(splats.size(), pixels);
  ASSERT_LE(splats.size(), 2 * pixels);
  const Camera cam = studio_camera(img.width, img.height);
  for (size_t i = 0; i < splats.size(); ++i) {
    const auto& s = splats[i];
    ASSERT_GT(s.position[2], 0.f);
    for (float v : s.position) ASSERT_TRUE(std::isfinite(v));
    for (float v : s.scale) ASSERT_GT(v, 0.f);
    // Projecting with the studio camera and subtracting 0.5 puts pixel centres on integers, so u
    // and v must round to whole pixels.
    const double u = s.position[0] * cam.focal_px / s.position[2] + cam.cx - 0.5;
    const double v = s.position[1] * cam.focal_px / s.position[2] + cam.cy - 0.5;
    ASSERT_NEAR(u, std::round(u), 1e-3);  // on a pixel centre
    ASSERT_NEAR(v, std::round(v), 1e-3);
    if (i < pixels) {  // the front layer, row by row, carries the photo's colour
      // Front-layer splat i lies on pixel i in row-major order and has that pixel's exact colour.
      ASSERT_EQ(std::lround(u) + std::lround(v) * img.width, long(i));
      for (int c = 0; c < 3; ++c) ASSERT_EQ(s.color[c], img.rgb[3 * i + c]);
    }
  }
}

TEST(Splats, SecondLayerOnlyBehindDepthBreaks) {
  const Image img = testing::gradient_image(32, 32);
  const Camera cam = studio_camera(32, 32);
  std::vector<float> flat(32 * 32, 2.f);
  // With flat depth, no second layer: exactly one splat per pixel.
  EXPECT_EQ(emit_splats(img, flat, cam).size(), flat.size());
  std::vector<float> step = flat;
  for (int y = 0; y < 32; ++y) {
    // Depth jumps from 2 to 6 at column 16.
    for (int x = 16; x < 32; ++x) step[y * 32 + x] = 6.f;
  }
  const auto splats = emit_splats(img, step, cam);
  ASSERT_GT(splats.size(), step.size());
  for (size_t i = step.size(); i < splats.size(); ++i) {
    // Extra splats continue the far side behind the break, so all of them sit at depth 6.
    EXPECT_FLOAT_EQ(splats[i].position[2], 6.f);  // the far side, continued behind
  }
}

TEST(Splats, StudioCameraMatchesTheFiftyDegreeView) {
  const Camera cam = studio_camera(300, 200);
  // The vertical field of view, 2·atan((h/2)/f) with h/2 = 100, must be 50°. The principal point
  // is the image centre.
  EXPECT_NEAR(2 * std::atan(100 / cam.focal_px) * 180 / M_PI, 50.0, 1e-9);
  EXPECT_DOUBLE_EQ(cam.cx, 150);
  EXPECT_DOUBLE_EQ(cam.cy, 100);
}

}  // namespace
}  // namespace lumora
