// World generations, kept in the data folder so they survive a restart: one
// folder per world, `worlds/<world_id>/generation.json` plus the world's
// files, which are listed only once all of them are written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

enum class GenerationStatus { Queued, Running, Done, Failed };

struct Generation {
  std::string operation_id;  // 32 hex digits
  std::string world_id;      // 32 hex digits
  std::string request_id;    // the caller's name for the submission
  std::string job_id;
  std::string model;
  std::string prompt;
  std::string image;  // the work's photo the world grows from
  GenerationStatus status = GenerationStatus::Queued;
  double progress = 0;  // 0..1
  std::string stage;
  std::string error;  // failure text when Failed
  int64_t created = 0;
  std::map<std::string, std::string> files;  // role ("100k", "collider", …) → file name
};

// Worlds one job may keep; each is tens of megabytes on disk.
constexpr size_t kMaxWorldsPerJob = 20;

bool is_world_id(std::string_view text);
// Request ids the caller may choose: 1 to 64 letters, digits, '_' or '-'.
bool is_request_id(std::string_view text);

class WorldStore {
 public:
  explicit WorldStore(std::filesystem::path data_dir);

  enum class Start { Known, Created, JobBusy, JobFull };
  // The generation `wanted.job_id` recorded under `wanted.request_id`, or a
  // new one made from `wanted` with fresh ids, unless the job already has a
  // generation queued or running (JobBusy) or keeps kMaxWorldsPerJob worlds
  // (JobFull).
  Start start(const Generation& wanted, Generation& generation);

  // Request ids are the caller's names within one job.
  std::optional<Generation> by_request(const std::string& job_id,
                                       const std::string& request_id) const;
  std::optional<Generation> by_operation(const std::string& operation_id) const;
  std::optional<Generation> by_world(const std::string& world_id) const;

  // Applies `change` and writes the generation to disk.
  void update(const std::string& world_id, const std::function<void(Generation&)>& change);
  // Worlds whose generation was queued or running when the service last stopped.
  std::vector<std::string> unfinished() const;

  std::filesystem::path world_dir(const std::string& world_id) const;

 private:
  void load_all();
  void save(const Generation& generation) const;
  std::optional<Generation> find(const std::function<bool(const Generation&)>& match) const;

  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::map<std::string, Generation> worlds_;  // by world id
};

const char* generation_status_name(GenerationStatus status);

}  // namespace lumora
