/*
 * At start, clears what an interrupted run left behind. It first removes half-written temporary
 * files. Then, in each job folder that has a job.json, it removes the job files and containers
 * that the recorded job does not publish. Finally it removes whole folders that have no job.json.
 * Entries whose names are not job ids are left alone.
 */
#include "leftovers.h"

#include "atomic_file.h"

namespace lumora {
namespace fs = std::filesystem;
namespace {

void remove_unpublished(const fs::path& dir, const std::set<std::string>& published) {
  std::error_code ec;
  std::vector<fs::path> stale;
  // Iterator errors go to `ec` and are ignored; a missing folder simply yields no entries.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (is_job_file_name(name) && !published.contains(name)) stale.push_back(entry.path());
  }
  for (const auto& entry : fs::directory_iterator(dir / "containers", ec)) {
    // stem drops the container's extension, so it can be matched against the published file it
    // packs.
    const std::string name = entry.path().stem().string();  // the packed file's name
    if (!published.contains(name)) stale.push_back(entry.path());
  }
  for (const auto& path : stale) fs::remove(path, ec);
}

}  // namespace

void remove_leftovers(const JobStore& store) {
  remove_unfinished_writes(store.data_dir());
  std::error_code ec;
  std::vector<fs::path> unrecorded;
  for (const auto& entry : fs::directory_iterator(store.data_dir() / "jobs", ec)) {
    const std::string id = entry.path().filename().string();
    if (!is_job_id(id) || !entry.is_directory()) continue;
    if (fs::exists(entry.path() / "job.json")) {
      // A job.json that store.job cannot load leaves its folder untouched.
      if (const auto job = store.job(id)) remove_unpublished(entry.path(), published_files(*job));
    } else {
      unrecorded.push_back(entry.path());
    }
  }
  // Removed only after the walk, so no folder is deleted while it is being iterated.
  for (const auto& dir : unrecorded) fs::remove_all(dir, ec);
}

}  // namespace lumora
