/*
 * Runs world generations on a work queue's worker and keeps each one's state in the world store as
 * it goes. enqueue marks a generation Queued and pushes its world id; the queue's worker calls
 * run, which loads the record, calls generate and turns any exception into a Failed record.
 * generate finds the work's latest scene, hands a request to make_world and paces each reported
 * stage through reach. On success it folds the elapsed time into a per-model running average that
 * expected_seconds reads under timing_mutex_.
 */
#include "world_runner.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "image_io.h"
#include "world_maker.h"

namespace lumora {
namespace {

using Clock = std::chrono::steady_clock;

// Thrown only when options_.fail is set, and only after a full run has recorded its timing.
constexpr const char* kFailedByTest = "世界生成失败（测试设置要求这次生成失败）。";
constexpr const char* kFailedInternally = "世界生成失败：服务处理这件作品时出错，请重新生成。";
constexpr const char* kNoScene = "这件作品还没有可用的三维场景，请等场景生成后再试。";
constexpr const char* kStageQueuedWorld = "排队等待生成世界";
// Expected duration before any generation of a model has finished here.
constexpr double kFirstGuessSeconds = 20;
// Weight of the newest duration in the expected one.
constexpr double kNewestWeight = 0.5;

// A generation that ends with a text for the user.
class WorldFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The viewer scene of the work's latest finished development.
std::optional<std::string> latest_scene(const Job& job) {
  // Each Done task with a viewer file overwrites the previous one, so the last such task in tasks
  // order wins; nullopt when there is none.
  std::optional<std::string> viewer;
  for (const auto& t : job.tasks) {
    if (t.status == TaskStatus::Done && !t.files.viewer.empty()) viewer = t.files.viewer;
  }
  return viewer;
}

}  // namespace

// queue_ is built last and its callback captures this, so run executes on the queue's worker and
// may use every other member.
WorldRunner::WorldRunner(const JobStore& jobs, WorldStore& worlds, Density density,
                         WorldOptions options)
    : jobs_(jobs),
      worlds_(worlds),
      density_(density),
      options_(options),
      queue_([this](const std::string& id) { run(id); }) {}

// The store shows Queued before the id can reach the worker. An unknown id is not recorded by
// update but is still pushed, and run then returns at once.
void WorldRunner::enqueue(const std::string& world_id) {
  worlds_.update(world_id, [](Generation& g) {
    g.status = GenerationStatus::Queued;
    g.progress = 0;
    g.stage = kStageQueuedWorld;
  });
  queue_.push(world_id);
}

double WorldRunner::expected_seconds(const std::string& model) const {
  std::lock_guard lock(timing_mutex_);
  const auto it = typical_seconds_.find(model);
  // min_seconds is a floor. For example, with min_seconds 30 and a recorded average of 12, the
  // result is 30; with no record and min_seconds 0, it is the 20-second first guess.
  return std::max(options_.min_seconds, it == typical_seconds_.end() ? kFirstGuessSeconds : it->second);
}

void WorldRunner::run(const std::string& world_id) {
  const auto generation = worlds_.by_world(world_id);
  // A world id with no record is dropped without writing anything.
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
  // The stage is due at its share of min_seconds. For example, with min_seconds 40 and progress
  // 0.25, it is due 10 s after start; with min_seconds 0, it is due at start.
  const auto due = started + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(options_.min_seconds * progress));
  // If the wait is refused, nothing is written and the caller must stop.
  if (!queue_.wait_until(due)) return false;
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
  const auto job = jobs_.job(generation.job_id);
  // A missing job and a job without a finished scene both end in the same user text.
  const auto scene_file = job ? latest_scene(*job) : std::nullopt;
  if (!scene_file) throw WorldFailure(kNoScene);
  const std::filesystem::path job_dir = jobs_.job_dir(generation.job_id);
  const WorldRequest request{job_dir / generation.image, job_dir / *scene_file, generation.model,
                             generation.prompt, density_};
  const auto files = make_world(request, worlds_.world_dir(id), [&](double progress, const std::string& stage) {
    return reach(id, progress, stage, started);
  });
  // If make_world yields nothing or the final wait is refused, the record keeps its last written
  // Queued or Running state and no timing is recorded.
  if (!files || !reach(id, 1.0, "世界已生成", started)) return;
  {
    const double took = std::chrono::duration<double>(Clock::now() - started).count();
    std::lock_guard lock(timing_mutex_);
    // The first run sets the average; later ones move it halfway toward the new duration, so 20
    // then 30 gives 25. The duration includes any pacing waits.
    const auto [it, first] = typical_seconds_.try_emplace(generation.model, took);
    if (!first) it->second += kNewestWeight * (took - it->second);
  }
  if (options_.fail) throw WorldFailure(kFailedByTest);
  worlds_.update(id, [&](Generation& g) {
    g.status = GenerationStatus::Done;
    g.progress = 1;
    g.files = *files;
  });
}

}  // namespace lumora
