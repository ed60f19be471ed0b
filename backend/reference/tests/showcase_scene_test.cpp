// The demonstration scene builder: seeded thinning, the files of one scene
// and its manifest entry, and a photograph that cannot be developed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "showcase_scene.h"
#include "test_support.h"

namespace lumora {
namespace {
namespace fs = std::filesystem;

// Each splat's x position equals its index, so the order and spread of a sample show in
// position[0].
std::vector<Splat> numbered(int n) {
  std::vector<Splat> splats(size_t(n), Splat{});
  for (int i = 0; i < n; ++i) {
    splats[size_t(i)].position[0] = float(i);
    splats[size_t(i)].scale[0] = 0.01f;
  }
  return splats;
}

TEST(ShowcaseScene, SamplingKeepsTheShareInOrderScaledAndRepeatable) {
  const auto splats = numbered(1000);
  // Keeping 0.7 of 1000 splats yields exactly 700, with each scale multiplied by 1.12: 0.01 × 1.12
  // = 0.0112.
  const auto kept = sample_splats(splats, 0.7, 1.12, kShowcaseSeed);
  ASSERT_EQ(kept.size(), 700u);
  for (size_t i = 1; i < kept.size(); ++i) EXPECT_LT(kept[i - 1].position[0], kept[i].position[0]);
  EXPECT_FLOAT_EQ(kept[0].scale[0], 0.0112f);
  // The same seed must give the same selection, while seed + 1 must differ somewhere.
  const auto again = sample_splats(splats, 0.7, 1.12, kShowcaseSeed);
  const auto other = sample_splats(splats, 0.7, 1.12, kShowcaseSeed + 1);
  bool same = true, differs = false;
  for (size_t i = 0; i < kept.size(); ++i) {
    same = same && again[i].position[0] == kept[i].position[0];
    differs = differs || other[i].position[0] != kept[i].position[0];
  }
  EXPECT_TRUE(same);
  EXPECT_TRUE(differs);
  // Spread over the whole scene, not its first rows.
  EXPECT_GT(kept.back().position[0], 900.f);
  EXPECT_EQ(sample_splats(splats, 0.4, 1.3, kShowcaseSeed).size(), 400u);
}

struct TempDir {
  // The folder is named by process id and removed with all its contents when the test ends.
  fs::path path = fs::temp_directory_path() / ("lumora-showcase-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

TEST(ShowcaseScene, WritesBothSplatFilesBothPostersAndTheManifestEntry) {
  TempDir dir;
  const fs::path photo = dir.path / "photo.jpg";
  // A 320 × 200 gradient JPEG serves as the photograph to develop.
  std::ofstream(photo, std::ios::binary) << encode_jpeg(testing::gradient_image(320, 200), 90);
  const auto entry = build_showcase_scene({"dune", photo}, Density::Test, dir.path);

  const auto source = entry.at("sourceSplats").get<size_t>();
  // The 320 × 200 photo at test density must give at least 160 × 100 = 16000 source splats.
  EXPECT_GE(source, 160u * 100u);
  EXPECT_EQ(entry.at("compressionLevel"), 1);
  EXPECT_EQ(entry.at("seed"), 9131);
  const struct { const char* name; double fraction; double scale; } expected[] = {
      {"dune.ksplat", 0.7, 1.12}, {"dune-lo.ksplat", 0.4, 1.3}};
  ASSERT_EQ(entry.at("variants").size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto& v = entry.at("variants")[i];
    EXPECT_EQ(v.at("name"), expected[i].name);
    EXPECT_EQ(v.at("fraction"), expected[i].fraction);
    EXPECT_EQ(v.at("scale"), expected[i].scale);
    // Each variant's count is the fraction times the source count, rounded: with 20000 source
    // splats, 0.7 gives 14000.
    EXPECT_EQ(v.at("sampledSplats"), size_t(std::llround(expected[i].fraction * double(source))));
    // The bytes field must match the size of the file written.
    EXPECT_EQ(v.at("bytes"), fs::file_size(dir.path / expected[i].name));
  }
  for (const char* poster : {"dune-full-v1.webp", "dune-1440-v1.webp"}) {
    std::ifstream in(dir.path / poster, std::ios::binary);
    char riff[12] = {};
    // A WebP file starts with "RIFF", then four size bytes, then "WEBP".
    in.read(riff, 12);
    EXPECT_EQ(std::string(riff, 4), "RIFF") << poster;
    EXPECT_EQ(std::string(riff + 8, 4), "WEBP") << poster;
  }
}

TEST(ShowcaseScene, APhotographThatCannotBeDevelopedIsNamedInTheError) {
  TempDir dir;
  const fs::path photo = dir.path / "broken.jpg";
  std::ofstream(photo, std::ios::binary) << "not a photograph";
  try {
    build_showcase_scene({"broken", photo}, Density::Test, dir.path);
    // Reaching this line means nothing was thrown; the error must name the file so the broken
    // photograph can be found.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("broken.jpg"), std::string::npos) << e.what();
  }
  // A path that does not exist also throws runtime_error.
  EXPECT_THROW(build_showcase_scene({"missing", dir.path / "missing.jpg"}, Density::Test, dir.path),
               std::runtime_error);
}

}  // namespace
}  // namespace lumora
