// Runs development tasks one at a time on a worker thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "job_store.h"
#include "options.h"

namespace lumora {

// Progress texts the page shows while a task waits or ends.
constexpr const char* kStageQueued = "排队等待重建";
constexpr const char* kStageDone = "场景已生成";
constexpr const char* kStageDoneNoVideo = "场景已生成；运镜视频请在工作室中制作并导出";

class JobRunner {
 public:
  JobRunner(JobStore& store, Density density);
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  void enqueue(const std::string& call_id);

 private:
  void loop();
  void run(const std::string& call_id);

  JobStore& store_;
  Density density_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace lumora
