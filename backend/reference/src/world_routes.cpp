/*
 * Implements the world HTTP calls on top of JobStore, WorldStore and WorldRunner. Each call first
 * checks the caller's access token against the named job. start validates the body in a fixed
 * order, returns an existing operation for a known request id, and otherwise asks the store to
 * start a generation and queues new ones on the runner. The three lookup calls go through
 * opened_job and then the store. Finished worlds are described by world_json, whose file links are
 * rewritten to the host name the caller used.
 */
#include "world_routes.h"

#include "job_access.h"
#include "json_body.h"
#include "world_generator.h"

#include <chrono>

namespace lumora {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const kStartFields =
    "请求字段无效：job_id、model 和 request_id 必须是文本，text_prompt 和 image 可以省略，给出时必须是文本。";
const char* const kNoJobId = "缺少有效的作品编号（job_id）。";
const char* const kBadRequestId = "生成请求编号无效：只能由字母、数字、下划线或短横线组成，最长 64 个字符。";
const char* const kBadModel = "不支持这种世界大小，请重新选择。";
const char* const kPromptTooLong = "补充描述太长了，请控制在 300 字以内。";
const char* const kNoPhoto = "找不到要生成世界的照片。";
const char* const kNoScene = "这件作品还没有可用的三维场景，请等场景生成后再试。";
const char* const kWorldRunning = "这件作品已有一个世界正在生成，请等它完成后再生成新的世界。";
const std::string kWorldsFull = "这件作品已生成 " + std::to_string(kMaxWorldsPerJob) +
                                " 个世界，达到上限，不能再生成新的世界。";
const char* const kNoWorldPath = "找不到这个世界请求的地址。";
const char* const kNoRequest = "找不到这次生成请求。";
const char* const kNoOperation = "服务里找不到这次生成，请重新生成。";
const char* const kNoWorld = "找不到这个世界。";
const char* const kWorldPending = "这个世界还在生成中，请稍后再取。";
const char* const kDroppedAnswer = "网关没有等到服务的答复（测试设置：生成请求其实已经收到）。";
const char* const kDefaultCaption = "从这张照片延展出来的世界";
// Counted in UTF-8 characters by utf8_characters, not in bytes.
constexpr size_t kMaxPromptCharacters = 300;

void reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& detail) {
  reply(res, status, {{"detail", detail}});
}

size_t utf8_characters(const std::string& text) {
  size_t count = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a three-byte character
  // counts once. Malformed text is counted the same way, without checking.
  for (const unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

bool has_finished_scene(const Job& job) {
  for (const auto& t : job.tasks) {
    // A single finished task with a viewer file is enough.
    if (t.status == TaskStatus::Done && !t.files.viewer.empty()) return true;
  }
  return false;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // Whitespace-only text returns empty. Otherwise the text from the first to the last
  // non-whitespace character is returned, inner spacing kept.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The host name the caller reached the service by (the Host header without
// its port), when it is a plain name, an IPv4 address or a bracketed IPv6
// address; nothing for anything else.
std::optional<std::string> caller_host_name(const std::string& host_header) {
  std::string name = host_header;
  // For "[::1]:8080" the name becomes "[::1]". The search starts after '[' and must first hit the
  // closing ']' at the last index. The size check refuses "[]".
  if (name.starts_with('[')) {
    const size_t close = name.find(']');
    if (close == std::string::npos) return std::nullopt;
    name = name.substr(0, close + 1);
    const bool v6 = name.size() > 2 && name.find_first_not_of("0123456789abcdefABCDEF:.", 1) == name.size() - 1;
    return v6 ? std::optional(name) : std::nullopt;
  }
  // "localhost:8080" becomes "localhost". A header with no ':' is kept whole.
  name = name.substr(0, name.find(':'));
  if (name.empty() || name.size() > 253) return std::nullopt;
  if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
      std::string::npos) {
    return std::nullopt;
  }
  return name;
}

int64_t unix_seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string operation_status(GenerationStatus status) {
  switch (status) {
    case GenerationStatus::Queued: return "PENDING";
    case GenerationStatus::Running: return "IN_PROGRESS";
    case GenerationStatus::Done: return "SUCCEEDED";
    case GenerationStatus::Failed: return "FAILED";
  }
  // Reached only for a value outside the four listed statuses.
  return "PENDING";
}

}  // namespace

WorldRoutes::WorldRoutes(const JobStore& jobs, WorldStore& worlds, WorldRunner& runner,
                         const WorldFileHost& files, const WorldRelay& relay,
                         const WorldOptions& options, Density density)
    : jobs_(jobs),
      worlds_(worlds),
      runner_(runner),
      files_(files),
      relay_(relay),
      options_(options),
      density_(density) {}

void WorldRoutes::install(httplib::Server& server) {
  using Method = void (WorldRoutes::*)(const httplib::Request&, httplib::Response&);
  // Wraps a member function pointer into a handler bound to this object.
  const auto bound = [this](Method method) {
    return [this, method](const httplib::Request& req, httplib::Response& res) {
      (this->*method)(req, res);
    };
  };
  server.Post("/world/generate", bound(&WorldRoutes::start));
  // Each specific pattern captures one path segment. The catch-all registered after them answers
  // 404 for deeper paths under the same three prefixes, since httplib uses the first pattern that
  // matches in registration order.
  server.Get("/world/requests/([^/]+)", bound(&WorldRoutes::request));
  server.Get("/world/operations/([^/]+)", bound(&WorldRoutes::operation));
  server.Get("/world/worlds/([^/]+)", bound(&WorldRoutes::world));
  server.Get("/world/(requests|operations|worlds)/.*",
             [](const httplib::Request&, httplib::Response& res) {
               refuse(res, 404, kNoWorldPath);
             });
  // Every /world-file/ GET goes to the relay, which does its own target checks.
  server.Get("/world-file/.*", [this](const httplib::Request& req, httplib::Response& res) {
    relay_.handle(req, res);
  });
}

void WorldRoutes::start(const httplib::Request& req, httplib::Response& res) {
  // Without a token no job can be opened, whatever the body says.
  const std::string token = req.get_header_value(kTokenHeader);
  // An empty token is refused before the body is even parsed.
  if (token.empty()) return refuse(res, 403, kDenied);
  const auto body = json_object_body(req.body);
  if (!body) return refuse(res, 400, kNotJsonObject);
  const auto job_id = text_field(*body, "job_id");
  const auto model = text_field(*body, "model");
  const auto request_id = text_field(*body, "request_id");
  // `text_prompt` and `image` have defaults when absent, but a present non-text value still fails
  // and is refused below with the same field message.
  const auto prompt = text_field(*body, "text_prompt", "");
  const auto image = text_field(*body, "image", kPhotoName);
  if (!job_id || !model || !request_id || !prompt || !image) return refuse(res, 400, kStartFields);
  if (!is_job_id(*job_id)) return refuse(res, 400, kNoJobId);
  const auto job = jobs_.job(*job_id);
  if (!job) return refuse(res, 404, kNoJob);
  if (!jobs_.token_matches(*job_id, token)) return refuse(res, 403, kDenied);
  if (!is_request_id(*request_id)) return refuse(res, 400, kBadRequestId);

  // A known request id returns its existing operation before the model, prompt, photo and scene
  // checks, so a retried start always gets the same answer.
  if (const auto known = worlds_.by_request(*job_id, *request_id)) {
    return reply(res, 200, {{"operation_id", known->operation_id}, {"request_id", *request_id}});
  }
  if (!world_size(*model, density_)) return refuse(res, 400, kBadModel);
  const std::string text = trimmed(*prompt);
  if (utf8_characters(text) > kMaxPromptCharacters) return refuse(res, 400, kPromptTooLong);
  // Only the job's own photo name is accepted, and it must exist as a regular file in the job's
  // folder.
  if (*image != kPhotoName || !fs::is_regular_file(jobs_.job_dir(*job_id) / *image)) {
    return refuse(res, 404, kNoPhoto);
  }
  if (!has_finished_scene(*job)) return refuse(res, 409, kNoScene);

  Generation wanted;
  wanted.request_id = *request_id;
  wanted.job_id = *job_id;
  wanted.model = *model;
  wanted.prompt = text;
  wanted.image = *image;
  Generation generation;
  // The store fills `generation` with the record it started or already holds for this request.
  const auto started = worlds_.start(wanted, generation);
  if (started == WorldStore::Start::JobBusy) return refuse(res, 429, kWorldRunning);
  if (started == WorldStore::Start::JobFull) return refuse(res, 409, kWorldsFull);
  // Only a newly created generation is queued. It is queued before a test-set drop answer, so the
  // work runs even though the caller sees a gateway error, and a retry with the same request id
  // then gets 200 from the lookup above.
  if (started == WorldStore::Start::Created) {
    runner_.enqueue(generation.world_id);
    if (options_.drop_answer != 0) return refuse(res, options_.drop_answer, kDroppedAnswer);
  }
  reply(res, 200, {{"operation_id", generation.operation_id}, {"request_id", *request_id}});
}

std::optional<std::string> WorldRoutes::opened_job(const httplib::Request& req,
                                                   httplib::Response& res) const {
  const std::string token = req.get_header_value(kTokenHeader);
  if (token.empty()) {
    refuse(res, 403, kDenied);
    return std::nullopt;
  }
  // The job id comes from the `job_id` query parameter, not from the path.
  const std::string job_id = req.get_param_value("job_id");
  if (!is_job_id(job_id)) {
    refuse(res, 400, kNoJobId);
    return std::nullopt;
  }
  if (!jobs_.job(job_id)) {
    refuse(res, 404, kNoJob);
    return std::nullopt;
  }
  if (!jobs_.token_matches(job_id, token)) {
    refuse(res, 403, kDenied);
    return std::nullopt;
  }
  return job_id;
}

void WorldRoutes::request(const httplib::Request& req, httplib::Response& res) {
  const auto job_id = opened_job(req, res);
  if (!job_id) return;
  // Request ids are looked up within the opened job, so the same id under another job is not
  // found.
  const auto generation = worlds_.by_request(*job_id, req.matches[1]);
  if (!generation) return refuse(res, 404, kNoRequest);
  reply(res, 200, {{"operation_id", generation->operation_id},
                   {"request_id", generation->request_id}});
}

void WorldRoutes::operation(const httplib::Request& req, httplib::Response& res) {
  const auto job_id = opened_job(req, res);
  if (!job_id) return;
  const auto generation = worlds_.by_operation(req.matches[1]);
  // An operation of another job gets the same 404 as a missing one.
  if (!generation || generation->job_id != *job_id) return refuse(res, 404, kNoOperation);
  reply(res, 200, operation_json(*generation, file_base(req)));
}

void WorldRoutes::world(const httplib::Request& req, httplib::Response& res) {
  const auto job_id = opened_job(req, res);
  if (!job_id) return;
  const auto generation = worlds_.by_world(req.matches[1]);
  if (!generation || generation->job_id != *job_id) return refuse(res, 404, kNoWorld);
  // A world that is still queued or running, or one that failed, is answered with 409.
  if (generation->status != GenerationStatus::Done) return refuse(res, 409, kWorldPending);
  reply(res, 200, {{"world", world_json(*generation, file_base(req))}});
}

std::string WorldRoutes::file_base(const httplib::Request& req) const {
  const auto name = caller_host_name(req.get_header_value("Host"));
  // When the Host header gives no usable name, the file host's own base URL is used.
  if (!name) return files_.base_url();
  // Always plain http on the file port, whatever scheme the caller used.
  return "http://" + *name + ":" + std::to_string(files_.port());
}

json WorldRoutes::operation_json(const Generation& g, const std::string& file_base) const {
  const std::string status = operation_status(g.status);
  json body = {{"id", g.operation_id},
               {"operation_id", g.operation_id},
               {"done", g.status == GenerationStatus::Done || g.status == GenerationStatus::Failed},
               {"status", status},
               {"metadata",
                {{"world_id", g.world_id},
                 {"request_id", g.request_id},
                 {"expected_seconds", runner_.expected_seconds(g.model)},
                 {"progress", {{"status", status}, {"fraction", g.progress}, {"description", g.stage}}}}}};
  if (g.status == GenerationStatus::Failed) body["error"] = {{"message", g.error}};
  if (g.status == GenerationStatus::Done) body["response"] = world_json(g, file_base);
  return body;
}

json WorldRoutes::world_json(const Generation& g, const std::string& file_base) const {
  // Links name the file host as the caller reaches it, not as it is bound.
  const int64_t expires_at = unix_seconds_now() + options_.link_seconds;
  const auto link = [&](const char* role) {
    const auto it = g.files.find(role);
    // A role with no file gives an empty link, not a missing key.
    if (it == g.files.end()) return std::string();
    // The link from files_.link begins with its own base URL. That prefix is cut off and replaced
    // by the caller-facing base, keeping the path and signature.
    return file_base + files_.link(g.world_id, it->second).substr(files_.base_url().size());
  };
  json levels = json::object();
  // All three level keys are always present, even when a level has no file.
  for (const char* level : {"100k", "500k", "full_res"}) levels[level] = link(level);
  // The trimmed prompt doubles as the caption, with a fixed caption for an empty prompt.
  const std::string caption = g.prompt.empty() ? kDefaultCaption : g.prompt;
  return {{"id", g.world_id},
          {"world_id", g.world_id},
          {"model", g.model},
          {"display_name", caption},
          {"file_host", file_base},
          {"links_expire_at", expires_at},
          {"assets",
           {{"caption", caption},
            {"thumbnail_url", link("thumbnail")},
            {"imagery", {{"pano_url", link("pano")}}},
            {"splats",
             {{"spz_urls", levels},
              {"semantics_metadata", {{"metric_scale_factor", 1.0}, {"ground_plane_offset", 0.0}}}}},
            {"mesh", {{"collider_mesh_url", link("collider")}}}}}};
}

}  // namespace lumora
