// Jobs (works) and their tasks, kept in the data folder so they survive a
// restart. One folder per job: `jobs/<job_id>/job.json` plus its files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumora {

struct SceneFiles {
  std::string ply;     // scene_<hex>.ply
  std::string viewer;  // scene_<hex>.splat
  std::string mobile;  // scene_<hex>_mobile.splat
};

enum class TaskStatus { Queued, Running, Done, Error };

struct Task {
  std::string call_id;
  std::string source;  // image file of the job that is developed
  bool render_video = false;
  TaskStatus status = TaskStatus::Queued;
  std::string stage;
  std::string message;  // failure text when status is Error
  SceneFiles files;
};

struct Job {
  std::string job_id;
  std::string token_hash;  // SHA-256 of the access token; the token itself is never stored
  double focal35 = 0;      // 35 mm equivalent focal length of the photo, 0 when unknown
  int64_t created = 0;
  std::vector<Task> tasks;
  std::vector<std::string> edits;  // edited versions of the photo, oldest first
};

struct NewJob {
  std::string job_id;
  std::string token;
  std::string call_id;
};

bool is_job_id(std::string_view text);
bool is_call_id(std::string_view text);
// Names of files a job may hold and serve: the photo, its edited versions
// and scene files.
bool is_job_file_name(std::string_view text);
// An edited version of the photo: edit_<32 hex>.jpg.
bool is_edit_file_name(std::string_view text);
// The photo or one of its edited versions: the images a job can develop.
bool is_image_file_name(std::string_view text);
bool is_viewer_file_name(std::string_view text);

constexpr const char* kPhotoName = "original.jpg";

// The files a job shows and serves: its photo, its edited versions and the
// scene files of its finished tasks. A task's scene files are recorded only
// once all of them are written, so an interrupted run never shows a partial
// set; a version is recorded once its file is complete.
std::set<std::string> published_files(const Job& job);

class JobStore {
 public:
  explicit JobStore(std::filesystem::path data_dir);

  NewJob create_job(const std::string& photo_jpeg, double focal35, bool render_video);
  // A new task developing `source` again; nothing when the job is unknown.
  std::optional<std::string> add_task(const std::string& job_id,
                                      const std::string& source, bool render_video);

  // Records an edited version already written in the job's folder.
  bool add_edit(const std::string& job_id, const std::string& name);

  std::optional<Job> job(const std::string& job_id) const;
  std::vector<std::string> job_ids() const;
  std::optional<std::string> job_of_call(const std::string& call_id) const;
  bool token_matches(const std::string& job_id, std::string_view token) const;
  // Whether `token` opens any job.
  bool knows_token(std::string_view token) const;

  // Applies `change` to the task and writes the job to disk.
  void update_task(const std::string& call_id, const std::function<void(Task&)>& change);
  // Tasks that were queued or running when the service last stopped.
  std::vector<std::string> unfinished_calls() const;

  std::filesystem::path job_dir(const std::string& job_id) const;
  const std::filesystem::path& data_dir() const { return data_dir_; }

 private:
  void load_all();
  void save(const Job& job) const;
  std::string new_call_id(const std::string& job_id) const;

  std::filesystem::path data_dir_;
  mutable std::mutex mutex_;
  std::map<std::string, Job> jobs_;
};

const char* status_name(TaskStatus status);

}  // namespace lumora
