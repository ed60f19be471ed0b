#include "world_runner.h"

#include <cstdio>
#include <stdexcept>

#include "atomic_file.h"
#include "glb_writer.h"
#include "spz_writer.h"
#include "world_generator.h"
#include "world_surround.h"

namespace lumora {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFailedByTest = "世界生成失败（测试设置要求这次生成失败）。";
constexpr const char* kFailedInternally = "世界生成失败：服务处理这件作品时出错，请重新生成。";
constexpr const char* kNoScene = "这件作品还没有可用的三维场景，请等场景生成后再试。";
constexpr const char* kStageQueuedWorld = "排队等待生成世界";

// A generation that ends with a text for the user.
class WorldFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Sizes {
  int photo_long_side;  // the photo as the surround samples it
  int panorama_width;
  int thumbnail_width;
};

Sizes sizes_for(Density density) {
  return density == Density::Test ? Sizes{384, 512, 320} : Sizes{1024, 2048, 640};
}

std::string as_string(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The viewer scene of the work's latest finished development.
std::optional<std::string> latest_scene(const Job& job) {
  std::optional<std::string> viewer;
  for (const auto& t : job.tasks) {
    if (t.status == TaskStatus::Done && !t.files.viewer.empty()) viewer = t.files.viewer;
  }
  return viewer;
}

}  // namespace

WorldRunner::WorldRunner(const JobStore& jobs, WorldStore& worlds, Density density,
                         WorldOptions options)
    : jobs_(jobs),
      worlds_(worlds),
      density_(density),
      options_(options),
      worker_([this] { loop(); }) {}

WorldRunner::~WorldRunner() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void WorldRunner::enqueue(const std::string& world_id) {
  worlds_.update(world_id, [](Generation& g) {
    g.status = GenerationStatus::Queued;
    g.progress = 0;
    g.stage = kStageQueuedWorld;
  });
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(world_id);
  }
  wake_.notify_one();
}

void WorldRunner::loop() {
  for (;;) {
    std::string world_id;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      world_id = queue_.front();
      queue_.pop_front();
    }
    run(world_id);
  }
}

void WorldRunner::run(const std::string& world_id) {
  const auto generation = worlds_.by_world(world_id);
  if (!generation) return;
  const auto fail = [&](const std::string& text) {
    worlds_.update(world_id, [&](Generation& g) {
      g.status = GenerationStatus::Failed;
      g.error = text;
    });
  };
  try {
    generate(*generation);
  } catch (const WorldFailure& e) {
    fail(e.what());
  } catch (const ImageError& e) {
    fail(e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[reference] world %s failed: %s\n", world_id.c_str(), e.what());
    fail(kFailedInternally);
  }
}

bool WorldRunner::reach(const std::string& world_id, double progress, const std::string& stage,
                        Clock::time_point started) {
  const auto due = started + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(options_.min_seconds * progress));
  {
    std::unique_lock lock(mutex_);
    if (wake_.wait_until(lock, due, [this] { return stopping_; })) return false;
  }
  worlds_.update(world_id, [&](Generation& g) {
    g.status = GenerationStatus::Running;
    g.progress = progress;
    g.stage = stage;
  });
  return true;
}

void WorldRunner::generate(const Generation& generation) {
  const std::string& id = generation.world_id;
  const auto started = Clock::now();
  const Sizes sizes = sizes_for(density_);
  const auto write = [&](const std::string& name, const std::string& bytes) {
    write_file_atomically(worlds_.world_dir(id) / name, bytes);
  };

  if (!reach(id, 0.05, "读懂这张照片", started)) return;
  const auto job = jobs_.job(generation.job_id);
  const auto scene_file = job ? latest_scene(*job) : std::nullopt;
  if (!scene_file) throw WorldFailure(kNoScene);
  const std::filesystem::path job_dir = jobs_.job_dir(generation.job_id);
  const Image photo =
      decode_photo(read_file(job_dir / generation.image), sizes.photo_long_side).image;
  const PhotoSurround surround(photo, studio_camera(photo.width, photo.height).focal_px);

  if (!reach(id, 0.3, "补全镜头外的四周", started)) return;
  write(kWorldPanorama,
        encode_jpeg(render_panorama(surround, sizes.panorama_width, sizes.panorama_width / 2), 88));
  write(kWorldThumbnail, encode_jpeg(render_view(surround, sizes.thumbnail_width,
                                                 sizes.thumbnail_width * 5 / 8, 60.0),
                                     85));

  if (!reach(id, 0.55, "生长成三维世界", started)) return;
  const WorldBuild world =
      build_world(surround, splats_from_viewer_bytes(read_file(job_dir / *scene_file)),
                  world_size(generation.model, density_).value());
  std::map<std::string, std::string> files;
  for (const WorldLevel& level : world_levels(world.splats.size(), density_)) {
    const std::string name = "world_" + level.name + ".spz";
    write(name, as_string(write_spz(thin_splats(world.splats, level.count))));
    files[level.name] = name;
  }

  if (!reach(id, 0.85, "铺好地面与墙", started)) return;
  write(kWorldCollider, as_string(write_glb(world.collider)));
  files["collider"] = kWorldCollider;
  files["thumbnail"] = kWorldThumbnail;
  files["pano"] = kWorldPanorama;

  if (!reach(id, 1.0, "世界已生成", started)) return;
  if (options_.fail) throw WorldFailure(kFailedByTest);
  worlds_.update(id, [&](Generation& g) {
    g.status = GenerationStatus::Done;
    g.progress = 1;
    g.files = files;
  });
}

}  // namespace lumora
