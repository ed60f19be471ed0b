#include "reconstruct.h"

#include <algorithm>
#include <future>

#include "atomic_file.h"
#include "scene_files.h"
#include "signing.h"

namespace lumora {
namespace fs = std::filesystem;

int working_long_side(Density density) { return density == Density::Test ? 160 : 1024; }

std::vector<Splat> reconstruct(const Image& image, double focal35) {
  const Camera camera = studio_camera(image.width, image.height);
  // A longer lens than the studio's view flattens the picture: real depth
  // differences are larger than they look, so the relief grows with it.
  const double focal_px =
      (focal35 > 0 ? focal35 : kDefaultFocal35) / 36.0 * std::max(image.width, image.height);
  DepthSettings settings;
  settings.relief *= std::clamp(focal_px / camera.focal_px, 0.6, 1.6);
  return emit_splats(image, estimate_depth(image, settings), camera);
}

SceneFiles develop(const fs::path& job_dir, const std::string& source, double focal35,
                   Density density, const StageReporter& report) {
  report("正在读取照片");
  const std::string bytes = read_file(job_dir / source);
  const Photo photo = decode_photo(bytes, working_long_side(density));
  report("正在估计深度并生成高斯点");
  const auto splats = reconstruct(photo.image, focal35 > 0 ? focal35 : photo.focal35);
  report("正在写入场景文件");
  const std::string stem = "scene_" + random_hex(16);
  SceneFiles files{stem + ".ply", stem + ".splat", stem + "_mobile.splat"};
  // The full scene is written on a second thread while the viewer scenes are.
  auto ply = std::async(std::launch::async, [&] {
    write_file_atomically(job_dir / files.ply, [&](std::ostream& out) { write_ply(out, splats); });
  });
  write_file_atomically(job_dir / files.viewer,
                        [&](std::ostream& out) { write_splat(out, splats); });
  write_file_atomically(job_dir / files.mobile,
                        [&](std::ostream& out) { write_splat(out, preview_splats(splats)); });
  ply.get();
  return files;
}

}  // namespace lumora
