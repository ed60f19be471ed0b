// The world generator without the service: the photo's surround, the world's
// layout around the scene, its collider and its detail levels.
#include "world_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "reconstruct.h"
#include "scene_files.h"
#include "test_support.h"
#include "world_mood.h"
#include "world_surround.h"

namespace lumora {
namespace {

// Used to turn degree steps into radians and to reach directly behind the viewer.
constexpr double kPi = std::numbers::pi;

// A plain double vector, so the tests measure splats and colliders with their own arithmetic.
struct V3 {
  double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(V3 a) { return std::sqrt(dot(a, a)); }

// Closest point to `p` on the triangle a, b, c (by its Voronoi regions).
V3 closest_on_triangle(V3 p, V3 a, V3 b, V3 c) {
  // d1 and d2 project p − a onto both edges from a; both ≤ 0 means p lies in a's vertex region.
  const V3 ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const V3 bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  // The same projections from b: p is in b's vertex region.
  if (d3 >= 0 && d4 <= d3) return b;
  // vc ≤ 0 with p projecting between a and b puts the closest point on edge ab, at fraction d1 /
  // (d1 − d3).
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const V3 cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  // p lies in c's vertex region.
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  // The edge ac region, at fraction d2 / (d2 − d6) along ac.
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  // The edge bc region, interpolated from b towards c.
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  // Otherwise p projects inside the triangle. va, vb and vc are proportional to its barycentric
  // weights, normalised here by their sum.
  const double denom = 1 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// A brute-force minimum over every triangle of every mesh. mirror_y = −1 flips each vertex's y, to
// measure against an upside-down copy of the collider.
double distance_to_meshes(V3 p, const std::vector<TriangleMesh>& meshes, double mirror_y) {
  double best = INFINITY;
  for (const TriangleMesh& m : meshes) {
    const auto vertex = [&](uint32_t i) {
      return V3{m.positions[3 * i], mirror_y * m.positions[3 * i + 1], m.positions[3 * i + 2]};
    };
    // t + 2 < size skips a trailing incomplete triple of indices.
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      const V3 a = vertex(m.indices[t]), b = vertex(m.indices[t + 1]), c = vertex(m.indices[t + 2]);
      best = std::min(best, length(p - closest_on_triangle(p, a, b, c)));
    }
  }
  return best;
}

V3 position(const Splat& s) { return {s.position[0], s.position[1], s.position[2]}; }

// The splat's local z axis (its thinnest for discs) in world coordinates.
V3 local_z(const Splat& s) {
  // The rotation is stored w, x, y, z. The result is the third column of the rotation matrix, so
  // the identity (1, 0, 0, 0) gives (0, 0, 1).
  const double w = s.rotation[0], x = s.rotation[1], y = s.rotation[2], z = s.rotation[3];
  return {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}

Rgb pixel(const Image& image, int x, int y) {
  // Row-major RGB, 3 bytes per pixel.
  const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
  return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

float colour_gap(const Rgb& a, const Rgb& b) {
  // The largest per-channel difference, so one badly wrong channel is enough to fail.
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// Yaw turns from +z towards +x. y grows downward in these tests (the ground sits at y =
// kWorldEyeHeight), so a positive elevation_down looks down.
V3 direction(double yaw, double elevation_down) {
  return {std::cos(elevation_down) * std::sin(yaw), std::sin(elevation_down),
          std::cos(elevation_down) * std::cos(yaw)};
}

// All tests in the suite share one world built from a 96 × 64 gradient. It is made once in
// SetUpTestSuite and freed in TearDownTestSuite in the reverse order of building.
class WorldOfAPhoto : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    photo_ = new Image(testing::gradient_image(96, 64));
    focal_ = studio_camera(96, 64).focal_px;
    surround_ = new PhotoSurround(*photo_, focal_);
    // value() throws if the model name is unknown, which would fail the whole suite.
    WorldSize size = world_size("marble-1.1", Density::Test).value();
    world_ = new WorldBuild(build_world(reconstruct(*photo_, 0), size));
    // Asking for world_->total() yields every splat, the largest level.
    splats_ = new std::vector<Splat>(world_splats(*world_, *surround_, world_->total()));
    size_ = size;
  }
  static void TearDownTestSuite() {
    delete splats_;
    delete world_;
    delete surround_;
    delete photo_;
  }

  static Image* photo_;
  static double focal_;
  static PhotoSurround* surround_;
  static WorldBuild* world_;
  static std::vector<Splat>* splats_;  // all of them
  static WorldSize size_;
};
Image* WorldOfAPhoto::photo_ = nullptr;
double WorldOfAPhoto::focal_ = 0;
PhotoSurround* WorldOfAPhoto::surround_ = nullptr;
WorldBuild* WorldOfAPhoto::world_ = nullptr;
std::vector<Splat>* WorldOfAPhoto::splats_ = nullptr;
WorldSize WorldOfAPhoto::size_;

TEST_F(WorldOfAPhoto, SurroundIsThePhotoInsideItsFrame) {
  for (const auto [x, y] : {std::pair{10, 10}, {48, 32}, {90, 5}, {3, 60}}) {
    // Coordinates are taken relative to the image centre at pixel centres. Passing the focal
    // length as z points the direction back at pixel (x, y), where the surround must repeat the
    // photo.
    const Rgb c = surround_->colour(x + 0.5 - 48, y + 0.5 - 32, focal_);
    EXPECT_LE(colour_gap(c, pixel(*photo_, x, y)), 1.0f) << x << "," << y;
  }
}

TEST_F(WorldOfAPhoto, SurroundHasNoSeamAtTheFrameNorBehindTheViewer) {
  // Samples 1e-3 radians on each side of the yaw where the photo frame ends.
  const double edge = surround_->half_width_angle();
  for (const double elevation : {-0.6, -0.2, 0.0, 0.3, 0.8}) {
    for (const double side : {-1.0, 1.0}) {
      const V3 in = direction(side * (edge - 1e-3), elevation);
      const V3 out = direction(side * (edge + 1e-3), elevation);
      EXPECT_LE(colour_gap(surround_->colour(in.x, in.y, in.z), surround_->colour(out.x, out.y, out.z)),
                6.0f)
          << "edge " << side << " at " << elevation;
    }
    // Yaws of −π and +π meet directly behind the start, where the tolerance is tighter.
    const V3 left = direction(-kPi + 1e-4, elevation), right = direction(kPi - 1e-4, elevation);
    EXPECT_LE(colour_gap(surround_->colour(left.x, left.y, left.z),
                         surround_->colour(right.x, right.y, right.z)),
              2.0f)
        << "behind at " << elevation;
  }
}

TEST_F(WorldOfAPhoto, SceneStandsOnTheGroundInsideTheSurround) {
  const auto& splats = *splats_;
  const size_t extra = size_.ground_splats;
  ASSERT_GT(splats.size(), extra + 1000);
  size_t ground = 0, surround = 0;
  for (const Splat& s : splats) {
    const V3 p = position(s);
    // A ground splat lies exactly at eye height and is flat in y. Anything else on the sphere of
    // the world radius counts as surround.
    if (std::abs(p.y - kWorldEyeHeight) < 1e-4 && s.scale[1] < 0.02f) {
      ++ground;
      EXPECT_LE(std::hypot(p.x, p.z), world_->radius + 1e-3);
    } else if (std::abs(length(p) - world_->radius) < 1e-3) {
      ++surround;
      // Surround splats stay above the ground plane, since y points down.
      EXPECT_LT(p.y, kWorldEyeHeight);
      // A disc facing the start point, thin along its line of sight.
      EXPECT_NEAR(dot(local_z(s), p * (1 / length(p))), 1.0, 1e-3);
      EXPECT_LT(s.scale[2], s.scale[0]);
    }
  }
  EXPECT_EQ(ground, size_.ground_splats);
  EXPECT_GT(surround, size_.surround_splats / 2);
  // A scale other than 1 shows that the scene was rescaled to fit the world.
  EXPECT_NE(world_->scene_scale, 1.0);
}

// From the start point, every direction meets a splat's footprint at every
// level: turning around or looking up or down never shows the empty background.
TEST_F(WorldOfAPhoto, EveryDirectionFromTheStartMeetsTheWorld) {
  // One entry per splat, seen from the origin.
  struct Seen {
    // The unit direction from the origin to the splat.
    V3 direction;
    // Uses 1.5 × the largest scale over the distance as a small-angle estimate, capped at π / 2.
    double cos_reach;  // of the angle its footprint (1.5 σ) covers
  };
  for (const auto& level : world_levels(world_->total(), Density::Test)) {
    std::vector<Seen> seen;
    for (const Splat& s : world_splats(*world_, *surround_, level.count)) {
      const V3 p = position(s);
      const double reach = 1.5 * *std::max_element(s.scale, s.scale + 3) / length(p);
      seen.push_back({p * (1 / length(p)), std::cos(std::min(reach, kPi / 2))});
    }
    // A grid of 24 yaws by 11 elevations from −85° to 85° in steps of 17°.
    for (int yaw = -180; yaw < 180; yaw += 15) {
      for (int elevation = -85; elevation <= 85; elevation += 17) {
        const V3 d = direction(yaw * kPi / 180, elevation * kPi / 180);
        // A direction is met when it falls within the angular radius of any splat.
        const bool met = std::any_of(seen.begin(), seen.end(),
                                     [&](const Seen& s) { return dot(d, s.direction) > s.cos_reach; });
        EXPECT_TRUE(met) << level.name << ": yaw " << yaw << " elevation " << elevation;
      }
    }
  }
}

// The explorer accepts a collider when the median distance from evenly spread
// splats of the first level to it is small, and takes the best of its mirrors.
TEST_F(WorldOfAPhoto, ColliderFitsTheSplatsOfTheFirstLevel) {
  const auto first =
      world_splats(*world_, *surround_, world_levels(world_->total(), Density::Test)[0].count);
  // The step samples about 400 evenly spread splats, and at least every splat when there are
  // fewer.
  const size_t step = std::max<size_t>(1, first.size() / 400);
  std::vector<double> as_built, flipped;
  V3 low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
  for (size_t i = 0; i < first.size(); i += step) {
    // Faint splats with opacity ≤ 0.5 are skipped.
    if (first[i].opacity <= 0.5f) continue;
    const V3 p = position(first[i]);
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    // Measures against the collider both as built and mirrored in y. The mirror must fit worse,
    // which shows the collider is not upside down.
    as_built.push_back(distance_to_meshes(p, world_->collider, 1));
    flipped.push_back(distance_to_meshes(p, world_->collider, -1));
  }
  // Takes the vector by value, so nth_element reorders a copy.
  const auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  // The tolerance is 4% of the sampled bounding-box diagonal, never below 0.08.
  const double limit = std::max(0.08, 0.04 * length(high - low));
  EXPECT_LT(median(as_built), limit);
  EXPECT_LT(median(as_built), median(flipped));
}

TEST(WorldLevels, NamesTheExplorersLevelsWithTheirSizes) {
  const auto full = world_levels(1'200'000, Density::Full);
  ASSERT_EQ(full.size(), 3u);
  EXPECT_EQ(full[0].name, "100k");
  EXPECT_EQ(full[0].count, 100'000u);
  EXPECT_EQ(full[1].name, "500k");
  EXPECT_EQ(full[1].count, 500'000u);
  EXPECT_EQ(full[2].name, "full_res");
  EXPECT_EQ(full[2].count, 1'200'000u);
  // A level larger than the total is capped at the total, so 80,000 splats give a second level of
  // 80,000.
  EXPECT_EQ(world_levels(80'000, Density::Full)[1].count, 80'000u);
  const auto test = world_levels(40'000, Density::Test);
  // At test density, 40,000 splats give levels of 5,000 and 20,000.
  EXPECT_EQ(test[0].count, 5'000u);
  EXPECT_EQ(test[1].count, 20'000u);
}

TEST(ThinSplats, KeepsAnEvenShareGrownAcrossTheLargerAxes) {
  std::vector<Splat> splats(100);
  for (size_t i = 0; i < splats.size(); ++i) {
    splats[i].position[0] = static_cast<float>(i);
    splats[i].scale[0] = 1, splats[i].scale[1] = 0.01f, splats[i].scale[2] = 1;
  }
  // Thinning 100 splats to 25 keeps every fourth (kept[1] came from index 4). It doubles the two
  // larger axes from 1 to 2, so each kept splat covers 4× the area, while the thin axis stays at
  // 0.01.
  const auto kept = thin_splats(splats, 25);
  ASSERT_EQ(kept.size(), 25u);
  EXPECT_EQ(kept[1].position[0], 4.0f);
  EXPECT_FLOAT_EQ(kept[0].scale[0], 2.0f);
  EXPECT_FLOAT_EQ(kept[0].scale[1], 0.01f);
  EXPECT_FLOAT_EQ(kept[0].scale[2], 2.0f);
  // Asking for more splats than exist returns all of them unchanged.
  EXPECT_EQ(thin_splats(splats, 500).size(), 100u);
}

TEST(ViewerScene, ReadsBackWhatTheReconstructionWrote) {
  const auto splats = reconstruct(testing::gradient_image(32, 24), 0);
  std::ostringstream out;
  write_splat(out, splats);
  // Position, scale and colour must come back exact. Opacity may be off by one step of 1/255, and
  // rotation must be near the identity.
  const auto back = splats_from_viewer_bytes(out.str());
  ASSERT_EQ(back.size(), splats.size());
  // Checks every 97th splat.
  for (size_t i = 0; i < splats.size(); i += 97) {
    for (int a = 0; a < 3; ++a) {
      EXPECT_FLOAT_EQ(back[i].position[a], splats[i].position[a]);
      EXPECT_FLOAT_EQ(back[i].scale[a], splats[i].scale[a]);
      EXPECT_EQ(back[i].color[a], splats[i].color[a]);
    }
    EXPECT_NEAR(back[i].opacity, splats[i].opacity, 1.0 / 255);
    EXPECT_NEAR(back[i].rotation[0], 1.0, 0.01);
  }
}

// Distance along the unit ray from `origin` to the nearest triangle, or infinity.
double ray_hit(V3 origin, V3 dir, const std::vector<TriangleMesh>& meshes) {
  double best = INFINITY;
  for (const TriangleMesh& m : meshes) {
    const auto vertex = [&](uint32_t i) {
      return V3{m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]};
    };
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      const V3 a = vertex(m.indices[t]), e1 = vertex(m.indices[t + 1]) - a, e2 = vertex(m.indices[t + 2]) - a;
      // p = dir × e2. det = e1 · p near zero means the ray runs parallel to the triangle's plane.
      const V3 p{dir.y * e2.z - dir.z * e2.y, dir.z * e2.x - dir.x * e2.z, dir.x * e2.y - dir.y * e2.x};
      const double det = dot(e1, p);
      if (std::abs(det) < 1e-12) continue;
      const V3 s = origin - a;
      // u and v are barycentric coordinates of the hit. d is the distance along dir, and d > 0
      // keeps only hits in front of the origin.
      const double u = dot(s, p) / det;
      const V3 q{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
      const double v = dot(dir, q) / det, d = dot(e2, q) / det;
      if (u >= 0 && v >= 0 && u + v <= 1 && d > 0) best = std::min(best, d);
    }
  }
  return best;
}

// A scene of one splat per view cell: a wall 8 m ahead with a subject 2.5 m
// ahead standing in front of it, over a floor at eye height below the camera.
std::vector<Splat> subject_before_a_wall() {
  std::vector<Splat> scene;
  for (int row = -30; row < 30; ++row) {
    for (int col = -40; col < 40; ++col) {
      // tx and ty are the view-ray slopes through the centres of an 80 × 60 cell grid, in steps of
      // 1/80.
      const double tx = (col + 0.5) / 80, ty = (row + 0.5) / 80;
      double z = 8;
      // The subject is a central column, |tx| < 0.12, from slightly above the view centre downward
      // (y points down).
      if (std::abs(tx) < 0.12 && ty > -0.2) z = 2.5;               // the subject
      // A ray with ty > 0 meets the floor plane at depth kWorldEyeHeight / ty. When that is nearer
      // than the wall or subject, the floor point is used.
      if (ty > 0 && kWorldEyeHeight / ty < z) z = kWorldEyeHeight / ty;  // the floor
      Splat s{};
      // The point is the ray (tx, ty, 1) scaled by depth z, so each splat lies on its own view
      // ray.
      s.position[0] = static_cast<float>(tx * z), s.position[1] = static_cast<float>(ty * z);
      s.position[2] = static_cast<float>(z);
      s.opacity = 1;
      scene.push_back(s);
    }
  }
  return scene;
}

TEST(WorldCollider, StopsAtWhatThePhotoShowsAndLeavesTheGapBehindASubjectOpen) {
  const auto collider = build_world(subject_before_a_wall(), world_size("marble-1.0-draft", Density::Test).value()).collider;
  const V3 eye{0, 0, 0};
  // Straight ahead, the first surface is the subject at 2.5.
  EXPECT_NEAR(ray_hit(eye, {0, 0, 1}, collider), 2.5, 0.2);                  // the subject
  const V3 beside = V3{0.35, -0.05, 1} * (1 / length(V3{0.35, -0.05, 1}));
  // tx = 0.35 is outside the subject and −0.05 is above the floor. Hit distance × dir.z gives the
  // depth, expected to be the wall's 8.
  EXPECT_NEAR(ray_hit(eye, beside, collider) * beside.z, 8.0, 0.4);             // the wall beside it
  // From the subject's side, looking across the gap towards the wall: open
  // until the wall, so the subject is not joined to the wall by a skin.
  const V3 gap_start{0.5, 0, 3.0};
  // This start is past the subject's depth of 2.5, beside it. Looking forward, nothing may be hit
  // before the wall 5 units away.
  EXPECT_GT(ray_hit(gap_start, {0, 0, 1}, collider), 4.5);
  // The photo's floor is left to the ground.
  EXPECT_NEAR(ray_hit(V3{0, 0, 1}, {0, 1, 0}, collider), kWorldEyeHeight, 1e-3);
}

TEST(WorldCollider, ClosesEveryWayUpAndOut) {
  const WorldBuild world =
      build_world(subject_before_a_wall(), world_size("marble-1.0-draft", Density::Test).value());
  // Starts at the origin and at an offset point, sweeping yaw in 20° steps and elevation from
  // level up to straight up (negative elevation_down). A miss gives an infinite distance, so every
  // ray must hit within the world radius.
  for (const V3 start : {V3{0, 0, 0}, V3{3, -5, -4}}) {
    for (int yaw = 0; yaw < 360; yaw += 20) {
      for (int elevation = 0; elevation <= 90; elevation += 15) {
        const V3 d = direction(yaw * kPi / 180, -elevation * kPi / 180);
        EXPECT_LT(length(start + d * ray_hit(start, d, world.collider)), world.radius)
            << yaw << " " << elevation;
      }
    }
  }
}

TEST(WorldMood, TheDescriptionsTimeOfDaySetsTheLight) {
  // Grades a single mid-grey pixel under the mood read from a description.
  const auto graded_grey = [](std::string_view description) {
    Image image{1, 1, {128, 128, 128}};
    grade(image, mood_of(description));
    return image.rgb;
  };
  const auto dusk = graded_grey("黄昏的院子"), night = graded_grey("夜晚的街道");
  // Dusk warms the grey (red above blue); night darkens it and shifts it towards blue.
  EXPECT_GT(dusk[0], dusk[2]);
  EXPECT_LT(night[0], 100);
  EXPECT_GT(night[2], night[0]);
  // A description with no time of day leaves the grey unchanged.
  EXPECT_EQ(graded_grey("一条小路通向远处"), (std::vector<uint8_t>{128, 128, 128}));
  std::vector<Splat> splats(1);
  splats[0].color[0] = splats[0].color[1] = splats[0].color[2] = 128;
  grade(splats, mood_of("黄昏"));
  // Grading splats gives the same colour as grading an image under the same mood.
  EXPECT_EQ(std::vector<uint8_t>(splats[0].color, splats[0].color + 3), dusk);
}

TEST(WorldSizes, KnowTheThreeModelsOnly) {
  EXPECT_TRUE(world_size("marble-1.0-draft", Density::Full));
  EXPECT_TRUE(world_size("marble-1.1", Density::Full));
  EXPECT_TRUE(world_size("marble-1.1-plus", Density::Full));
  // Only the three listed model names are known; any other yields nothing.
  EXPECT_FALSE(world_size("marble-2", Density::Full));
  // The draft world is smaller in radius than the plus world.
  EXPECT_LT(world_size("marble-1.0-draft", Density::Full)->radius,
            world_size("marble-1.1-plus", Density::Full)->radius);
}

}  // namespace
}  // namespace lumora
