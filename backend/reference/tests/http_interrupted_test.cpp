// A service killed while it writes a scene, then started again: the job shows
// whole sets of scene files only, and nothing half-written stays on disk.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "http_support.h"
#include "service_process.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ServiceProcess;

constexpr size_t kStemLength = 38;  // "scene_" and 32 hex digits

// Temporary files ending in .tmp are left out, so a scene counts only once its final name exists
// on disk.
std::set<std::string> scene_files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("scene_") && !name.ends_with(".tmp")) names.insert(name);
  }
  return names;
}

// Scene files of a run in progress: present on disk but not yet all three.
enum class Cut { Partway, TooLate, NeverStarted };

// Watches the job folder and kills the service as soon as some, but not all,
// of a new run's scene files have been written.
Cut kill_while_writing(ServiceProcess& service, const fs::path& dir,
                       const std::set<std::string>& before) {
  // Polling every 500 microseconds for up to three minutes gives the best chance to see the short
  // gap between a run's first and third scene file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (std::chrono::steady_clock::now() < deadline) {
    size_t fresh = 0;
    for (const auto& name : scene_files_in(dir)) fresh += before.contains(name) ? 0 : 1;
    // One or two new files means the run is partway through writing its set, and that is the
    // moment to kill the service.
    if (fresh > 0 && fresh < 3) {
      service.kill();
      return Cut::Partway;
    }
    // All three files appeared between two polls, so this run cannot be cut off and the caller
    // tries another run.
    if (fresh == 3) return Cut::TooLate;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return Cut::NeverStarted;
}

// Reads job.json and collects the three scene file names of each task marked done; tasks in any
// other state add nothing.
std::set<std::string> recorded_scene_files(const fs::path& dir) {
  std::set<std::string> names;
  const json job = json::parse(std::ifstream(dir / "job.json"));
  for (const auto& t : job["tasks"]) {
    if (t["status"] != "done") continue;
    for (const char* field : {"ply_file", "viewer_file", "mobile_viewer_file"}) {
      names.insert(t[field].get<std::string>());
    }
  }
  return names;
}

TEST(HttpInterrupted, AKillWhileSceneFilesAreWrittenLeavesWholeSetsOnly) {
  const fs::path data = testing::fresh_temp_dir("lumora-ref-killed-");
  std::string job_id, token, call_id;
  std::set<std::string> cut_off;
  {
    // At full density writing a scene takes long enough to be cut off.
    ServiceProcess first({"--density", "full"}, data);
    auto c = first.client();
    const json answer = testing::parse(
        testing::upload(c, {{"image", testing::photo_jpeg(1024, 768), "photo.jpg"}}));
    job_id = answer["job_id"], token = answer["job_token"], call_id = answer["call_id"];
    const fs::path dir = data / "jobs" / job_id;
    Cut cut = Cut::TooLate;
    // Up to six attempts. Each retry first waits for the previous run to finish, then asks
    // /rerender for a new run of the same job, which has a new call_id.
    for (int attempt = 0; attempt < 6 && cut == Cut::TooLate; ++attempt) {
      if (attempt > 0) {
        ASSERT_EQ(testing::wait_for_task(c, call_id, token)["status"], "done");
        auto again = c.Post("/rerender", {{"X-Nelva-Token", token}},
                            json{{"job_id", job_id}}.dump(), "application/json");
        ASSERT_TRUE(again && again->status == 200);
        call_id = testing::parse(again)["call_id"];
      }
      // The baseline is what job.json records, so any scene file on disk that is not yet recorded
      // counts as belonging to the run being watched.
      const auto before = recorded_scene_files(dir);
      cut = kill_while_writing(first, dir, before);
      if (cut == Cut::Partway) {
        for (const auto& name : scene_files_in(dir)) {
          if (!before.contains(name)) cut_off.insert(name);
        }
      }
    }
    ASSERT_EQ(cut, Cut::Partway) << "no run was cut off while writing its scene";
    // A set cut off partway must not already be recorded as done in the job.
    for (const auto& name : cut_off) {
      EXPECT_FALSE(recorded_scene_files(dir).contains(name)) << name;
    }
  }
  // The restart uses the same data folder, so it sees the interrupted task and the files it left
  // behind.
  ServiceProcess second({"--density", "test"}, data);
  auto c = second.client();
  // The call that was cut off is expected to finish after the restart.
  const json done = testing::wait_for_task(c, call_id, token);
  ASSERT_EQ(done["status"], "done") << done.dump();

  std::set<std::string> listed;
  for (const auto& [name, url] : done["file_urls"].items()) listed.insert(name);
  EXPECT_TRUE(listed.contains("original.jpg"));
  EXPECT_TRUE(listed.contains(done["viewer_file"].get<std::string>()));
  for (const auto& name : listed) {
    if (!name.starts_with("scene_")) continue;
    // The stem is the first 38 characters of the name, which is enough to rebuild the names of the
    // other two files in its set.
    const std::string stem = name.substr(0, kStemLength);
    for (const char* ending : {".ply", ".splat", "_mobile.splat"}) {
      EXPECT_TRUE(listed.contains(stem + ending)) << "incomplete set " << stem;
    }
  }
  // The files cut off before the kill must not reappear in the listing, so the restart does not
  // adopt half a set.
  for (const auto& name : cut_off) EXPECT_FALSE(listed.contains(name)) << name;
  auto files = c.Get("/files/" + job_id, {{"X-Nelva-Token", token}});
  ASSERT_TRUE(files && files->status == 200);
  EXPECT_EQ(testing::parse(files)["file_urls"].size(), listed.size());

  // Looks at every folder below the data folder: no temporary file may remain, and every scene
  // file must be one the job lists.
  for (const auto& name : testing::files_below(data)) {
    EXPECT_FALSE(name.ends_with(".tmp")) << "left over: " << name;
    if (name.starts_with("scene_")) {
      EXPECT_TRUE(listed.contains(name)) << "left over: " << name;
    }
  }
  second.stop();
  fs::remove_all(data);
}

}  // namespace
}  // namespace lumora
