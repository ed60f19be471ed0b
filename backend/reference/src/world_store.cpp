/*
 * Keeps every world generation in a map by world id, mirrored to one generation.json per world
 * folder under data_dir/worlds. The constructor creates the folder and reloads every readable
 * record, so state survives a restart. All changes go through start or update, which write the
 * file while holding mutex_ and only then change the map. Lookups hand back copies, so callers
 * never hold a reference into the map.
 */
#include "world_store.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "atomic_file.h"
#include "hex_text.h"
#include "signing.h"

namespace lumora {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr size_t kMaxRequestIdLength = 64;

// Any unknown or missing name reads as Queued, so such a record is listed by unfinished after a
// restart.
GenerationStatus status_from_name(const std::string& name) {
  if (name == "running") return GenerationStatus::Running;
  if (name == "done") return GenerationStatus::Done;
  if (name == "failed") return GenerationStatus::Failed;
  return GenerationStatus::Queued;
}

// The keys here must match those read by from_json; files is written as a JSON object of role to
// file name.
json to_json(const Generation& g) {
  return {{"operation_id", g.operation_id}, {"world_id", g.world_id},
          {"request_id", g.request_id},     {"job_id", g.job_id},
          {"model", g.model},               {"prompt", g.prompt},
          {"image", g.image},               {"status", generation_status_name(g.status)},
          {"progress", g.progress},         {"stage", g.stage},
          {"error", g.error},               {"created", g.created},
          {"files", g.files}};
}

// The first five fields are required; the rest fall back to defaults. A field of the wrong type
// throws a json::exception, which rejects the whole record instead of keeping a partial one.
std::optional<Generation> from_json(const json& j) {
  if (!j.is_object()) return std::nullopt;
  try {
    Generation g;
    g.operation_id = j.at("operation_id");
    g.world_id = j.at("world_id");
    g.request_id = j.at("request_id");
    g.job_id = j.at("job_id");
    g.model = j.at("model");
    g.prompt = j.value("prompt", "");
    g.image = j.value("image", "");
    g.status = status_from_name(j.value("status", "queued"));
    g.progress = j.value("progress", 0.0);
    g.stage = j.value("stage", "");
    g.error = j.value("error", "");
    g.created = j.value("created", int64_t{0});
    g.files = j.value("files", std::map<std::string, std::string>{});
    return g;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

const char* generation_status_name(GenerationStatus status) {
  switch (status) {
    case GenerationStatus::Queued: return "queued";
    case GenerationStatus::Running: return "running";
    case GenerationStatus::Done: return "done";
    case GenerationStatus::Failed: return "failed";
  }
  // Reached only for a value outside the four enumerators.
  return "queued";
}

// A world id is exactly 32 lowercase hex digits as judged by is_lower_hex; folder names are
// checked against this when loading.
bool is_world_id(std::string_view text) { return is_lower_hex(text, 32); }

// Only ASCII letters, digits, '_' and '-' pass, so an empty id or a 65-character id fails.
bool is_request_id(std::string_view text) {
  return !text.empty() && text.size() <= kMaxRequestIdLength &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '_' || c == '-';
         });
}

WorldStore::WorldStore(fs::path data_dir) : root_(std::move(data_dir) / "worlds") {
  fs::create_directories(root_);
  load_all();
}

void WorldStore::load_all() {
  // Folders whose names are not world ids are skipped. A missing or unparsable file gives a
  // discarded value that is not an object, so from_json drops it. A record whose world_id differs
  // from its folder name is dropped as well.
  for (const auto& entry : fs::directory_iterator(root_)) {
    if (!is_world_id(entry.path().filename().string())) continue;
    std::ifstream in(entry.path() / "generation.json");
    auto g = from_json(json::parse(in, nullptr, false));
    if (g && g->world_id == entry.path().filename().string()) worlds_[g->world_id] = std::move(*g);
  }
}

void WorldStore::save(const Generation& g) const {
  fs::create_directories(world_dir(g.world_id));
  // The file is written before any caller puts the record in the map.
  write_file_atomically(world_dir(g.world_id) / "generation.json", to_json(g).dump(1));
}

fs::path WorldStore::world_dir(const std::string& world_id) const { return root_ / world_id; }

// A matching request id wins first: Known is returned even when the job is busy or full. Otherwise
// every other world of the job counts toward kept, whether Failed, Done or still running. Busy is
// checked before full, so a job with 20 worlds and one running reports JobBusy.
WorldStore::Start WorldStore::start(const Generation& wanted, Generation& generation) {
  std::lock_guard lock(mutex_);
  size_t kept = 0;
  bool busy = false;
  for (const auto& [id, g] : worlds_) {
    if (g.job_id != wanted.job_id) continue;
    if (g.request_id == wanted.request_id) {
      generation = g;
      return Start::Known;
    }
    ++kept;
    busy = busy || g.status == GenerationStatus::Queued || g.status == GenerationStatus::Running;
  }
  if (busy) return Start::JobBusy;
  if (kept >= kMaxWorldsPerJob) return Start::JobFull;
  Generation g = wanted;
  g.operation_id = random_hex(16);
  g.world_id = random_hex(16);
  g.status = GenerationStatus::Queued;
  g.created = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  // If save throws, the map is left unchanged and no generation is created.
  save(g);
  worlds_[g.world_id] = g;
  generation = g;
  return Start::Created;
}

// A linear scan in world id order; the first match is returned as a copy.
std::optional<Generation> WorldStore::find(
    const std::function<bool(const Generation&)>& match) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, g] : worlds_) {
    if (match(g)) return g;
  }
  return std::nullopt;
}

std::optional<Generation> WorldStore::by_request(const std::string& job_id,
                                                 const std::string& request_id) const {
  // The same request id may appear in different jobs; only the pair identifies one generation.
  return find([&](const Generation& g) { return g.job_id == job_id && g.request_id == request_id; });
}

std::optional<Generation> WorldStore::by_operation(const std::string& operation_id) const {
  return find([&](const Generation& g) { return g.operation_id == operation_id; });
}

std::optional<Generation> WorldStore::by_world(const std::string& world_id) const {
  std::lock_guard lock(mutex_);
  const auto it = worlds_.find(world_id);
  if (it == worlds_.end()) return std::nullopt;
  return it->second;
}

// change runs on a copy while mutex_ is held, so it must not call back into this store. If save
// throws, the map keeps the old record. An unknown world id is ignored silently.
void WorldStore::update(const std::string& world_id,
                        const std::function<void(Generation&)>& change) {
  std::lock_guard lock(mutex_);
  const auto it = worlds_.find(world_id);
  if (it == worlds_.end()) return;
  Generation changed = it->second;
  change(changed);
  save(changed);
  it->second = std::move(changed);
}

// Ids come back in world id order, not creation order.
std::vector<std::string> WorldStore::unfinished() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto& [id, g] : worlds_) {
    if (g.status == GenerationStatus::Queued || g.status == GenerationStatus::Running) {
      ids.push_back(id);
    }
  }
  return ids;
}

}  // namespace lumora
