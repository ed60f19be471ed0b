// Runs development tasks one at a time on a worker thread.
#pragma once

#include <string>

#include "job_store.h"
#include "options.h"
#include "work_queue.h"

namespace lumora {

// Progress texts the page shows while a task waits or ends.
constexpr const char* kStageQueued = "排队等待重建";
constexpr const char* kStageDone = "场景已生成";
constexpr const char* kStageDoneNoVideo = "场景已生成；运镜视频请在工作室中制作并导出";

class JobRunner {
 public:
  JobRunner(JobStore& store, Density density);

  void enqueue(const std::string& call_id);

 private:
  void run(const std::string& call_id);

  JobStore& store_;
  Density density_;
  WorkQueue queue_;  // last: its worker stops before the rest goes
};

}  // namespace lumora
