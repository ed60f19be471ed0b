/*
 * Drives a development task through its states. enqueue marks the task queued and hands its call
 * id to the work queue. The queue's worker calls run, which develops the task's source image and
 * records Running progress stages, then ends in Done with the scene files or in Error with a
 * message.
 */
#include "job_runner.h"

#include <cstdio>

#include "reconstruct.h"

namespace lumora {

JobRunner::JobRunner(JobStore& store, Density density)
    : store_(store), density_(density), queue_([this](const std::string& id) { run(id); }) {}

void JobRunner::enqueue(const std::string& call_id) {
  store_.update_task(call_id, [](Task& t) {
    t.status = TaskStatus::Queued;
    t.stage = kStageQueued;
  });
  queue_.push(call_id);
}

void JobRunner::run(const std::string& call_id) {
  // The first 32 characters of a call id are its job id; an unknown job ends the run without any
  // update.
  const auto job = store_.job(call_id.substr(0, 32));
  if (!job) return;
  std::string source;
  bool render_video = false;
  for (const auto& t : job->tasks) {
    if (t.call_id == call_id) source = t.source, render_video = t.render_video;
  }
  auto report = [&](const std::string& stage) {
    store_.update_task(call_id, [&](Task& t) {
      t.status = TaskStatus::Running;
      t.stage = stage;
    });
  };
  try {
    const SceneFiles files =
        develop(store_.job_dir(job->job_id), source, job->focal35, density_, report);
    store_.update_task(call_id, [&](Task& t) {
      t.status = TaskStatus::Done;
      t.stage = render_video ? kStageDoneNoVideo : kStageDone;
      t.files = files;
    });
  } catch (const ImageError& e) {
    // ImageError texts are already user-facing and are stored as they are. Other failures are
    // logged to stderr and replaced by a generic message.
    store_.update_task(call_id, [&](Task& t) {
      t.status = TaskStatus::Error;
      t.message = e.what();
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[reference] task %s failed: %s\n", call_id.c_str(), e.what());
    store_.update_task(call_id, [&](Task& t) {
      t.status = TaskStatus::Error;
      t.message = "重建失败：服务处理这张照片时出错，请重新提交。";
    });
  }
}

}  // namespace lumora
