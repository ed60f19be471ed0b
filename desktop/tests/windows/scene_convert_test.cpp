// The local engine's scene converter built for Windows: started as a hidden
// child on files in a folder with a Chinese name, it writes the same bytes
// as the service's own writers.
#include <gtest/gtest.h>

#include <sstream>

#include "container.h"
#include "ply_reader.h"
#include "scene_files.h"
#include "system_process.h"
#include "win_test_support.h"

namespace lumora {
namespace {

using testing::read_text;

std::vector<Splat> small_scene() {
  std::vector<Splat> splats;
  for (int i = 0; i < 64; ++i) {
    const float f = static_cast<float>(i);
    Splat s{};
    s.position[0] = f * 0.01f - 0.3f;
    s.position[1] = 0.2f - f * 0.005f;
    s.position[2] = 1.0f + f * 0.02f;
    for (float& scale : s.scale) scale = 0.004f + f * 0.0001f;
    s.rotation[0] = 1.0f;
    s.color[0] = static_cast<std::uint8_t>(i * 4);
    s.color[1] = 128;
    s.color[2] = static_cast<std::uint8_t>(255 - i * 3);
    s.opacity = 0.5f + f / 200.0f;
    s.in_preview = i % 2 == 0;
    splats.push_back(s);
  }
  return splats;
}

// Runs the converter with these arguments and waits for it to end.
void convert(const std::vector<fs::path>& args) {
  LaunchPlan plan{path_text(testing::program_folder() / "Lumora" / "engine" / "lumora-scene-convert.exe"), {},
                  host_platform().env};
  for (const auto& arg : args) plan.args.push_back(path_text(arg));
  auto child = ChildProcess::start(plan);
  ASSERT_TRUE(child) << child.error;
  ASSERT_TRUE(testing::wait_until([&] { return child.value->has_ended(); }));
}

TEST(WindowsSceneConvert, WritesTheServicesSceneFilesUnderAChinesePath) {
  const auto folder = testing::fresh_folder(L"场景-convert");
  std::ostringstream ply;
  write_ply(ply, small_scene());
  testing::write_text(folder / "scene.ply", ply.str());
  std::ostringstream viewer;
  write_splat(viewer, read_gaussian_ply(ply.str()));

  convert({"scene", folder / "scene.ply", folder / "scene.splat", folder / "scene_mobile.splat"});
  EXPECT_EQ(read_text(folder / "scene.splat"), viewer.str());
  EXPECT_EQ(read_text(folder / "scene_mobile.splat"), preview_from_splat_bytes(viewer.str()));
  convert({"container", folder / "scene.splat", folder / "scene.lmsgz"});
  EXPECT_EQ(read_text(folder / "scene.lmsgz"), encode_container(viewer.str()));
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_FALSE(path_text(entry.path()).ends_with(".tmp")) << path_text(entry.path());
  }
}

}  // namespace
}  // namespace lumora
