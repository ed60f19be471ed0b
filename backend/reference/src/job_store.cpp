/*
 * Keeps every job in a map guarded by one mutex and mirrors each change to that job's job.json,
 * written atomically, so state survives restarts. The constructor reloads all job folders. Tasks
 * round-trip through JSON with defaults for missing fields, and the name checkers decide which ids
 * and file names a job accepts. Access tokens are kept only as SHA-256 hashes and compared in
 * constant time.
 */
#include "job_store.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "atomic_file.h"
#include "hex_text.h"
#include "signing.h"

namespace lumora {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Any unrecognised status reads as Queued, so unfinished_calls picks the task up again.
TaskStatus status_from_name(const std::string& name) {
  if (name == "done") return TaskStatus::Done;
  if (name == "error") return TaskStatus::Error;
  if (name == "running") return TaskStatus::Running;
  return TaskStatus::Queued;
}

json task_to_json(const Task& t) {
  return {{"call_id", t.call_id},     {"source", t.source},
          {"render_video", t.render_video},
          {"status", status_name(t.status)},
          {"stage", t.stage},         {"message", t.message},
          {"ply_file", t.files.ply},  {"viewer_file", t.files.viewer},
          {"mobile_viewer_file", t.files.mobile}};
}

// Missing fields take defaults, and the source falls back to the original photo.
Task task_from_json(const json& j) {
  Task t;
  t.call_id = j.value("call_id", "");
  t.source = j.value("source", kPhotoName);
  t.render_video = j.value("render_video", false);
  t.status = status_from_name(j.value("status", "queued"));
  t.stage = j.value("stage", "");
  t.message = j.value("message", "");
  t.files = {j.value("ply_file", ""), j.value("viewer_file", ""),
             j.value("mobile_viewer_file", "")};
  return t;
}

}  // namespace

const char* status_name(TaskStatus status) {
  switch (status) {
    case TaskStatus::Queued: return "queued";
    case TaskStatus::Running: return "running";
    case TaskStatus::Done: return "done";
    case TaskStatus::Error: return "error";
  }
  return "queued";
}

bool is_job_id(std::string_view text) { return is_lower_hex(text, 32); }

// A call id is the 32 hex digits of the job id, a dash, then 8 hex digits: 41 characters.
bool is_call_id(std::string_view text) {
  return text.size() == 41 && text[32] == '-' && is_lower_hex(text.substr(0, 32), 32) &&
         is_lower_hex(text.substr(33), 8);
}

// scene_ (6) + 32 hex digits + .splat (6) = 44 characters.
bool is_viewer_file_name(std::string_view text) {
  return text.size() == 44 && text.starts_with("scene_") && text.ends_with(".splat") &&
         is_lower_hex(text.substr(6, 32), 32);
}

bool is_edit_file_name(std::string_view text) {
  // edit_ (5) + 32 hex digits + .jpg (4) = 41 characters.
  return text.size() == 41 && text.starts_with("edit_") && text.ends_with(".jpg") &&
         is_lower_hex(text.substr(5, 32), 32);
}

bool is_image_file_name(std::string_view text) {
  return text == kPhotoName || is_edit_file_name(text);
}

bool is_job_file_name(std::string_view text) {
  // Accepts scene files with any of the three suffixes a SceneFiles holds; the regex is built only
  // once.
  static const std::regex scene("scene_[0-9a-f]{32}(\\.ply|\\.splat|_mobile\\.splat)");
  return is_image_file_name(text) || std::regex_match(text.begin(), text.end(), scene);
}

std::set<std::string> published_files(const Job& job) {
  std::set<std::string> files = {kPhotoName};
  files.insert(job.edits.begin(), job.edits.end());
  for (const auto& t : job.tasks) {
    // Only Done tasks contribute, and Done is when run records the files.
    if (t.status == TaskStatus::Done) files.insert({t.files.ply, t.files.viewer, t.files.mobile});
  }
  return files;
}

JobStore::JobStore(fs::path data_dir) : data_dir_(std::move(data_dir)) {
  fs::create_directories(data_dir_ / "jobs");
  load_all();
}

// Runs only from the constructor, before the store is shared, so it takes no lock. Folders whose
// names are not job ids are skipped, as are job.json files that fail to parse or are not objects.
// Edit names that do not match the edit pattern are dropped.
void JobStore::load_all() {
  for (const auto& entry : fs::directory_iterator(data_dir_ / "jobs")) {
    const std::string id = entry.path().filename().string();
    if (!is_job_id(id)) continue;
    std::ifstream in(entry.path() / "job.json");
    // Parsing with exceptions off yields a discarded value on bad JSON instead of throwing.
    const json j = json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) continue;
    Job job;
    job.job_id = id;
    job.token_hash = j.value("token_sha256", "");
    job.focal35 = j.value("focal35", 0.0);
    job.created = j.value("created", int64_t{0});
    for (const auto& t : j.value("tasks", json::array())) job.tasks.push_back(task_from_json(t));
    for (const auto& name : j.value("edits", json::array())) {
      if (name.is_string() && is_edit_file_name(name.get<std::string>())) job.edits.push_back(name);
    }
    jobs_[id] = std::move(job);
  }
}

// Callers hold mutex_, and the whole job is rewritten each time.
void JobStore::save(const Job& job) const {
  json tasks = json::array();
  for (const auto& t : job.tasks) tasks.push_back(task_to_json(t));
  const json j = {{"job_id", job.job_id},   {"token_sha256", job.token_hash},
                  {"focal35", job.focal35}, {"created", job.created},
                  {"tasks", tasks},         {"edits", job.edits}};
  write_file_atomically(job_dir(job.job_id) / "job.json", j.dump(1));
}

fs::path JobStore::job_dir(const std::string& job_id) const {
  return data_dir_ / "jobs" / job_id;
}

std::string JobStore::new_call_id(const std::string& job_id) const {
  return job_id + "-" + random_hex(4);
}

NewJob JobStore::create_job(const std::string& photo_jpeg, double focal35,
                            bool render_video) {
  // The token is returned to the caller once; only its hash goes into the job.
  NewJob created{random_hex(16), random_hex(32), ""};
  created.call_id = new_call_id(created.job_id);
  Job job;
  job.job_id = created.job_id;
  job.token_hash = sha256_hex(created.token);
  job.focal35 = focal35;
  job.created = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  Task task;
  task.call_id = created.call_id;
  task.source = kPhotoName;
  task.render_video = render_video;
  job.tasks.push_back(task);

  const fs::path dir = job_dir(job.job_id);
  // The photo is written before job.json and before the job enters the map, so a recorded job
  // always has its photo. The new folder is not yet in the map, so these writes run outside the
  // lock.
  fs::create_directories(dir);
  write_file_atomically(dir / kPhotoName, photo_jpeg);
  std::lock_guard lock(mutex_);
  save(job);
  jobs_[job.job_id] = std::move(job);
  return created;
}

std::optional<std::string> JobStore::add_task(const std::string& job_id,
                                              const std::string& source,
                                              bool render_video) {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(job_id);
  if (it == jobs_.end()) return std::nullopt;
  Task task;
  task.call_id = new_call_id(job_id);
  task.source = source;
  task.render_video = render_video;
  it->second.tasks.push_back(task);
  save(it->second);
  return task.call_id;
}

bool JobStore::add_edit(const std::string& job_id, const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(job_id);
  if (it == jobs_.end()) return false;
  it->second.edits.push_back(name);
  save(it->second);
  return true;
}

// Returns a copy, so callers can read it without holding the lock.
std::optional<Job> JobStore::job(const std::string& job_id) const {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(job_id);
  if (it == jobs_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> JobStore::job_ids() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto& [id, job] : jobs_) ids.push_back(id);
  return ids;
}

std::optional<std::string> JobStore::job_of_call(const std::string& call_id) const {
  // The format check runs first, and the call must also belong to a task of that job.
  if (!is_call_id(call_id)) return std::nullopt;
  const std::string job_id = call_id.substr(0, 32);
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(job_id);
  if (it == jobs_.end()) return std::nullopt;
  for (const auto& t : it->second.tasks) {
    if (t.call_id == call_id) return job_id;
  }
  return std::nullopt;
}

bool JobStore::token_matches(const std::string& job_id, std::string_view token) const {
  // An empty token never matches, whatever the stored hash is.
  if (token.empty()) return false;
  const std::string hash = sha256_hex(token);
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(job_id);
  return it != jobs_.end() && constant_time_equal(it->second.token_hash, hash);
}

bool JobStore::knows_token(std::string_view token) const {
  if (token.empty()) return false;
  const std::string hash = sha256_hex(token);
  std::lock_guard lock(mutex_);
  bool known = false;
  // Every job is compared without stopping at a match, so the timing does not reveal which job
  // matched or how early.
  for (const auto& [id, job] : jobs_) known |= constant_time_equal(job.token_hash, hash);
  return known;
}

void JobStore::update_task(const std::string& call_id,
                           const std::function<void(Task&)>& change) {
  std::lock_guard lock(mutex_);
  // Unknown jobs or calls are ignored; the job is saved only when a task changed.
  auto it = jobs_.find(call_id.substr(0, 32));
  if (it == jobs_.end()) return;
  for (auto& t : it->second.tasks) {
    if (t.call_id == call_id) {
      change(t);
      save(it->second);
      return;
    }
  }
}

// Queued and Running tasks both count, because a task still marked Running at startup was
// interrupted.
std::vector<std::string> JobStore::unfinished_calls() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> calls;
  for (const auto& [id, job] : jobs_) {
    for (const auto& t : job.tasks) {
      if (t.status == TaskStatus::Queued || t.status == TaskStatus::Running) {
        calls.push_back(t.call_id);
      }
    }
  }
  return calls;
}

}  // namespace lumora
