// Generates worlds one at a time on a worker thread, reporting progress in
// the world store as it goes; with a set generation time it paces the stages.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "job_store.h"
#include "options.h"
#include "work_queue.h"
#include "world_store.h"

namespace lumora {

class WorldRunner {
 public:
  WorldRunner(const JobStore& jobs, WorldStore& worlds, Density density, WorldOptions options);

  void enqueue(const std::string& world_id);

  // Seconds a generation of `model` is expected to take, from the real
  // duration of the ones that finished here (a first guess before any has).
  double expected_seconds(const std::string& model) const;

 private:
  void run(const std::string& world_id);
  void generate(const Generation& generation);
  // Reports a stage reached; with a set generation time it first waits until
  // that share of the time has passed. False once the runner stops.
  bool reach(const std::string& world_id, double progress, const std::string& stage,
             std::chrono::steady_clock::time_point started);

  const JobStore& jobs_;
  WorldStore& worlds_;
  Density density_;
  WorldOptions options_;
  mutable std::mutex timing_mutex_;
  std::map<std::string, double> typical_seconds_;  // by model
  WorkQueue queue_;  // last: its worker stops before the rest goes
};

}  // namespace lumora
