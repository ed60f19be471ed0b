/*
 * Installs the reconstruction protocol on an httplib server and implements its handlers. install
 * adds a pre-routing gate that refuses requests before their body is read and rewrites the upload
 * headers. It also adds error and exception handlers that fill in a JSON detail and CORS headers,
 * then registers the routes, with the catch-all web route last. Uploads are decoded within the
 * shared DecodeBudget, stored through JobStore and queued on JobRunner. status, files and file
 * answer only for the job's token or, for single files, a valid signed link, and phase_ is shared
 * with set_phase under phase_mutex_.
 */
#include "service.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "atomic_file.h"
#include "container.h"
#include "edit_routes.h"
#include "file_response.h"
#include "image_io.h"
#include "job_access.h"
#include "json_body.h"
#include "multipart.h"
#include "request_gate.h"
#include "scene_files.h"
#include "site_fallback.h"
#include "web_caching.h"

namespace lumora {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Header that carries the original multipart Content-Type past httplib after the pre-routing
// handler replaces it; generate reads the boundary from it.
const char* const kUploadFormType = "X-Lumora-Upload-Form-Type";
const char* const kFileDenied = "文件链接已失效或访问凭证无效，请从作品库重新打开。";
const char* const kNoTask = "找不到这个任务，请重新提交照片。";
const char* const kNoFile = "找不到这个文件。";
const char* const kTooLarge = "图片太大，请选择 20MB 以内的照片。";
const char* const kRerenderFields = "请求字段无效：job_id 必须是作品编号文本，source 必须是文件名文本。";

// Unix time in seconds, the clock that signed links expire against and are verified with.
int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& detail) {
  reply(res, status, {{"detail", detail}});
}

// Detail texts for answers that the HTTP layer produces without a handler.
std::string detail_for_status(int status) {
  // Used only when the error handler finds an empty body; an unlisted status such as 502 gets the
  // generic text with its number in it.
  switch (status) {
    case 400: return "请求格式无效，请重新提交。";
    case 403: return kDenied;
    case 404: return "找不到请求的内容。";
    case 405: return "不支持这种请求方式。";
    case 413: return kTooLarge;
    case 416: return "请求的文件范围无效。";
    case 414:
    case 431: return "请求过长，无法处理。";
    default: return "服务暂时无法处理这个请求（" + std::to_string(status) + "），请稍后重试。";
  }
}

bool starts_with_any(const std::string& path, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes) {
    if (path.starts_with(p)) return true;
  }
  return false;
}

// Paths of the protocol; everything else may be the web UI.
bool is_api_path(const std::string& path) {
  return path == "/healthz" || path == "/warm" || path == "/generate" ||
         path == "/rerender" || path == "/edit" || path == "/assist" || path == "/report" ||
         starts_with_any(path, {"/status/", "/files/", "/file/", "/world/generate",
                                "/world/requests/", "/world/operations/", "/world/worlds/"});
}

void set_cors_headers(httplib::Response& res) {
  // The pre-routing handler and the error and exception handlers all call this, and the check adds
  // the CORS headers only once per answer.
  if (res.has_header("Access-Control-Allow-Origin")) return;
  res.set_header("Access-Control-Allow-Origin", "*");
  res.set_header("Access-Control-Expose-Headers",
                 "ETag, Content-Range, Content-Length, Content-Encoding, Content-Type, "
                 "Accept-Ranges");
}

// The uploaded photo as the job's `original.jpg`: JPEG uploads are kept as
// they are (with their EXIF); other formats are stored as an oriented JPEG.
// The decode waits for room in the budget before it allocates pixels.
std::string photo_as_jpeg(std::string_view upload, double& focal35, DecodeBudget& decodes) {
  const bool jpeg = sniff_format(upload) == ImageFormat::Jpeg;
  // A JPEG's bytes are stored unchanged, so a reduced decode at a long side of 256 is enough to
  // read its focal length; other formats decode in full (0) because they are re-encoded.
  const int long_side = jpeg ? 256 : 0;  // a JPEG's scaled decode checks its data
  // The reservation lives until the function returns, so the budget also covers the JPEG encode
  // below.
  const DecodeBudget::Reservation room(decodes, decoded_pixels(upload, long_side));
  if (jpeg) {
    focal35 = decode_photo(upload, long_side).focal35;
    return std::string(upload);
  }
  const Photo photo = decode_photo(upload, 0);
  focal35 = photo.focal35;
  return encode_jpeg(photo.image, 92);
}

}  // namespace

Service::Service(const Options& options, JobStore& store, JobRunner& runner, UrlSigner signer,
                 DecodeBudget& decodes)
    : options_(options),
      store_(store),
      runner_(runner),
      signer_(std::move(signer)),
      decodes_(decodes) {
  // In engine mode the phase starts as Loading until set_phase reports otherwise; outside engine
  // mode /healthz never reports a phase.
  if (options_.engine_mode) phase_ = EnginePhase::Loading;
  assist_ = make_assist_routes(options_.assist, options_.data_dir);
}

void Service::set_phase(EnginePhase phase, std::string message) {
  std::lock_guard lock(phase_mutex_);
  phase_ = phase;
  phase_message_ = std::move(message);
}

void Service::install(httplib::Server& server) {
  // The limit is the photo limit plus 1 MiB for multipart framing and the other fields; generate
  // still checks the photo part itself against kMaxPhotoBytes.
  server.set_payload_max_length(kMaxPhotoBytes + 1024 * 1024);

  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    set_cors_headers(res);
    // Only file answers take ranges (send_file says so). Saying it on every
    // answer keeps a HEAD, which httplib would mark "bytes", equal to its GET.
    res.set_header("Accept-Ranges", "none");
    // A path whose feature is off answers with its own refusal, whatever the token.
    const auto opens_a_job = [this, &req](const std::string& token) {
      return store_.knows_token(token) || !feature_on(req.path);
    };
    const auto refusal = refuse_before_body(req, opens_a_job);
    if (refusal) {
      answer_unread(res, *refusal);
      return httplib::Server::HandlerResponse::Handled;
    }
    // httplib passes the pre-routing handler a const request; the headers are changed in place so
    // that the /generate handler sees the rewritten ones.
    auto& request = const_cast<httplib::Request&>(req);
    // Uploads are read raw and split by our own linear multipart reader
    // (httplib's takes seconds for a 20 MiB photo): hide the form type from it.
    if (req.method == "POST" && req.path == "/generate") {
      const std::string type = req.get_header_value("Content-Type");
      // headers is a multimap, so both names are erased first; otherwise a client-sent
      // X-Lumora-Upload-Form-Type or a second Content-Type would survive next to the new one.
      request.headers.erase(kUploadFormType);
      request.headers.erase("Content-Type");
      // Declaring octet-stream stops httplib from parsing the form, so the content reader in
      // generate receives the raw multipart bytes.
      request.headers.emplace("Content-Type", "application/octet-stream");
      request.headers.emplace(kUploadFormType, type);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    set_cors_headers(res);
    // An answer that already has a body or a streamed file keeps it; only bare statuses, such as
    // 404 for an unmatched POST or 413 from the payload limit, get a detail.
    if (res.body.empty() && !res.content_provider_) {
      res.set_content(json{{"detail", detail_for_status(res.status)}}.dump(),
                      "application/json");
    }
  });
  server.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        try {
          // Rethrowing the stored exception is the way to reach its message, which is logged to
          // stderr with the method and path before the 500 is sent.
          std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "[reference] %s %s failed: %s\n", req.method.c_str(),
                       req.path.c_str(), e.what());
        }
        set_cors_headers(res);
        refuse(res, 500, "服务内部错误，请稍后重试。");
      });

  // Answers CORS preflights on every path with 204 and lets browsers cache the answer for 600
  // seconds.
  server.Options(".*", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, HEAD, POST, OPTIONS");
    res.set_header("Access-Control-Allow-Headers",
                   "X-Nelva-Token, Content-Type, Range, Accept, If-Range");
    res.set_header("Access-Control-Max-Age", "600");
    if (req.get_header_value("Access-Control-Request-Private-Network") == "true") {
      res.set_header("Access-Control-Allow-Private-Network", "true");
    }
  });

  // Wraps a member function as an httplib Handler that calls it on this Service.
  const auto bound = [this](void (Service::*method)(const httplib::Request&, httplib::Response&)) {
    return httplib::Server::Handler(
        [this, method](const httplib::Request& req, httplib::Response& res) {
          (this->*method)(req, res);
        });
  };
  server.Get("/healthz", bound(&Service::healthz));
  server.Post("/warm", [](const httplib::Request& req, httplib::Response& res) {
    if (!json_object_body(req.body)) return refuse(res, 400, kNotJsonObject);
    reply(res, 200, {{"ok", true}});
  });
  // This overload gives the handler a ContentReader, so generate reads the body itself and can
  // notice a 413 when reading stops.
  server.Post("/generate", [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
    generate(req, res, reader);
  });
  server.Get("/status/([^/]+)", bound(&Service::status));
  server.Get("/files/([^/]+)", bound(&Service::files));
  server.Get("/file/([^/]+)/([^/]+)", bound(&Service::file));
  server.Post("/rerender", bound(&Service::rerender));

  // A malformed body is refused as such even where the feature itself is missing.
  const auto refusal = [](const char* detail) {
    return [detail](const httplib::Request& req, httplib::Response& res) {
      if (req.method == "POST" && !json_object_body(req.body)) {
        return refuse(res, 400, kNotJsonObject);
      }
      refuse(res, 501, detail);
    };
  };
  if (options_.enhance) {
    install_edit_routes(server, {store_, signer_, decodes_, {.allow_local = options_.enhance_local_api}});
  } else {
    server.Post("/edit", refusal("参考服务没有配置图像编辑模型，暂时不能修改照片。"));
  }
  if (assist_) {
    assist_->install(server);
  } else {
    server.Post("/assist", refusal("参考服务没有配置对话模型，助手暂时不可用。"));
    server.Post("/report", refusal("参考服务没有配置问题反馈通道，暂时无法提交反馈。"));
  }
  const auto no_world = refusal("参考服务没有配置世界模型，暂时不能生成可漫游的世界。");
  server.Post("/world/generate", no_world);
  // GET requests for world requests, operations and worlds get the same refusal as generation.
  server.Get("/world/(requests|operations|worlds)/.*", no_world);

  // httplib tries handlers in the order they were registered, so every earlier GET route takes
  // precedence over this catch-all.
  server.Get(".*", bound(&Service::web));
}

void Service::healthz(const httplib::Request&, httplib::Response& res) {
  json body = {{"ok", true},           {"device", "CPU · 参考引擎"},
               {"enhance", options_.enhance},     {"serverless", false},
               {"assist", assist_ != nullptr},      {"assist_vision", false},
               {"assist_search", false}, {"world", options_.world.enabled}};
  if (options_.engine_mode) {
    std::lock_guard lock(phase_mutex_);
    body["engine"] = "lumora-local-engine";
    // The phase is read under the same mutex that set_phase writes under, so phase and message are
    // reported as a pair.
    body["phase"] = phase_ == EnginePhase::Loading ? "loading"
                    : phase_ == EnginePhase::Ready ? "ready"
                                                   : "error";
    if (!phase_message_.empty()) body["message"] = phase_message_;
  }
  res.set_header("Cache-Control", "no-store");
  reply(res, 200, body);
}

bool Service::authorised(const httplib::Request& req, const std::string& job_id) const {
  return store_.token_matches(job_id, req.get_header_value(kTokenHeader));
}

bool Service::feature_on(const std::string& path) const {
  if (path == "/edit") return options_.enhance;
  if (path == "/world/generate") return options_.world.enabled;
  return true;
}

// Signs each published file of the job that exists on disk at this moment, all with one expiry six
// hours ahead; an unknown job yields an empty object.
json Service::signed_file_urls(const std::string& job_id) const {
  json urls = json::object();
  const auto job = store_.job(job_id);
  if (!job) return urls;
  const int64_t expires = now_seconds() + kLinkLifetimeSeconds;
  std::error_code ec;
  for (const auto& name : published_files(*job)) {
    if (fs::is_regular_file(store_.job_dir(job_id) / name, ec)) {
      urls[name] = signer_.signed_path(job_id, name, expires);
    }
  }
  return urls;
}

void Service::generate(const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& reader) {
  std::string body;
  // The callback never stops reading itself; reader returns false when httplib stops, and a 413
  // status then means the payload limit set in install was exceeded.
  const bool complete = reader([&body](const char* data, size_t size) {
    body.append(data, size);
    return true;
  });
  if (!complete && res.status == 413) return refuse(res, 413, kTooLarge);
  const auto form = parse_multipart(body, req.get_header_value(kUploadFormType));
  if (!form) return refuse(res, 400, "请以 multipart 表单上传照片（字段 image）。");
  const auto image = form->find("image");
  if (image == form->end()) return refuse(res, 400, "请求中缺少照片（字段 image）。");
  const std::string_view upload = image->second.content;
  if (upload.empty()) return refuse(res, 400, "上传的图片是空文件。");
  // The payload limit leaves 1 MiB of room for the form, so the photo part alone must still fit
  // the 20 MiB limit.
  if (upload.size() > kMaxPhotoBytes) return refuse(res, 413, kTooLarge);
  double focal35 = 0;
  std::string jpeg;
  try {
    jpeg = photo_as_jpeg(upload, focal35, decodes_);
  } catch (const ImageError& e) {
    return refuse(res, 400, e.what());
  }
  const auto video = form->find("render_video");
  // Only the exact text "true" in render_video asks for a video.
  const bool render_video = video != form->end() && video->second.content == "true";
  const NewJob job = store_.create_job(jpeg, focal35, render_video);
  runner_.enqueue(job.call_id);
  reply(res, 200, {{"job_id", job.job_id},
                   {"job_token", job.token},
                   {"file_urls", signed_file_urls(job.job_id)},
                   {"call_id", job.call_id}});
}

void Service::status(const httplib::Request& req, httplib::Response& res) {
  const std::string call_id = req.matches[1];
  const auto job_id = store_.job_of_call(call_id);
  if (!job_id) return refuse(res, 404, kNoTask);
  if (!authorised(req, *job_id)) return refuse(res, 403, kDenied);
  const auto job = store_.job(*job_id);
  // The job is found by its call id, then the task carrying that call id is looked up, because
  // rerender can add further tasks to a job.
  for (const auto& t : job->tasks) {
    if (t.call_id != call_id) continue;
    json body = {{"status", status_name(t.status)}, {"stage", t.stage}};
    if (t.status == TaskStatus::Error) body["message"] = t.message;
    if (t.status == TaskStatus::Done) {
      body["job_id"] = *job_id;
      body["file_urls"] = signed_file_urls(*job_id);
      body["ply_file"] = t.files.ply;
      body["viewer_file"] = t.files.viewer;
      body["mobile_viewer_file"] = t.files.mobile;
    }
    // Task status changes as the job runs, so the answer must never be served from a cache.
    res.set_header("Cache-Control", "no-store");
    return reply(res, 200, body);
  }
  refuse(res, 404, kNoTask);
}

void Service::files(const httplib::Request& req, httplib::Response& res) {
  const std::string job_id = req.matches[1];
  if (!is_job_id(job_id) || !store_.job(job_id)) return refuse(res, 404, kNoJob);
  if (!authorised(req, job_id)) return refuse(res, 403, kDenied);
  // Without preview=mobile the answer is just a fresh set of signed links.
  if (req.get_param_value("preview") != "mobile") {
    return reply(res, 200, {{"file_urls", signed_file_urls(job_id)}});
  }
  const auto job = store_.job(job_id);
  std::string source = req.get_param_value("source");
  // With no source given, the loop keeps overwriting, so the viewer file of the last finished task
  // in the list is used.
  if (source.empty()) {
    for (const auto& t : job->tasks) {
      if (t.status == TaskStatus::Done) source = t.files.viewer;
    }
  }
  const fs::path dir = store_.job_dir(job_id);
  if (!is_viewer_file_name(source) || !published_files(*job).contains(source) ||
      !fs::is_regular_file(dir / source)) {
    return refuse(res, 404, "这件作品还没有可用的场景文件。");
  }
  // Replaces the six-character ".splat" ending, so scene.splat becomes scene_mobile.splat.
  const std::string mobile = source.substr(0, source.size() - 6) + "_mobile.splat";
  // The preview is built on the first request and reused from disk afterwards.
  if (!fs::exists(dir / mobile)) {
    write_file_atomically(dir / mobile, preview_from_splat_bytes(read_file(dir / source)));
  }
  reply(res, 200, {{"file_urls", signed_file_urls(job_id)},
                   {"mobile_viewer_file", mobile},
                   {"mobile_preview", {{"source_file", source}}}});
}

// Packs a `.splat` once into containers/<name>.lmsgz and returns its path. The mutex covers both
// the existence check and the write, so two simultaneous requests do not encode the same file
// twice.
std::string Service::container_for(const std::string& job_id, const std::string& name) {
  const fs::path dir = store_.job_dir(job_id) / "containers";
  const fs::path packed = dir / (name + ".lmsgz");
  std::lock_guard lock(container_mutex_);
  if (!fs::exists(packed)) {
    fs::create_directories(dir);
    write_file_atomically(packed, encode_container(read_file(store_.job_dir(job_id) / name)));
  }
  return packed.string();
}

void Service::file(const httplib::Request& req, httplib::Response& res) {
  const std::string job_id = req.matches[1];
  const std::string name = req.matches[2];
  if (!is_job_id(job_id) || !is_job_file_name(name)) return refuse(res, 404, kNoFile);
  // A valid signature alone is enough; without one, the job's token must match.
  const bool signed_ok =
      signer_.verify(job_id, name, req.get_param_value("expires"),
                     req.get_param_value("sig"), now_seconds());
  if (!signed_ok && !authorised(req, job_id)) return refuse(res, 403, kFileDenied);
  const auto job = store_.job(job_id);
  const fs::path path = store_.job_dir(job_id) / name;
  if (!job || !published_files(*job).contains(name) || !fs::is_regular_file(path)) {
    return refuse(res, 404, kNoFile);
  }
  if (name.ends_with(".splat")) {
    res.set_header("Vary", "Accept");
    // The container is sent only when the client accepts its media type and the file is a
    // non-empty whole number of 32-byte records. Otherwise the stored file goes out, and Vary
    // tells caches that the answer depends on Accept.
    if (req.get_header_value("Accept").find(kContainerMediaType) != std::string::npos &&
        fs::file_size(path) > 0 && fs::file_size(path) % 32 == 0) {
      return send_file(req, res, container_for(job_id, name), kContainerMediaType);
    }
  }
  send_file(req, res, path, media_type_for(path));
}

void Service::rerender(const httplib::Request& req, httplib::Response& res) {
  // Without a token no job can be opened, whatever the body says.
  if (req.get_header_value(kTokenHeader).empty()) return refuse(res, 403, kDenied);
  const auto body = json_object_body(req.body);
  if (!body) return refuse(res, 400, kNotJsonObject);
  const auto job_id = text_field(*body, "job_id");
  // When the body has no source, the job's photo is rendered again.
  const auto source = text_field(*body, "source", kPhotoName);
  if (!job_id || !source) return refuse(res, 400, kRerenderFields);
  if (!is_job_id(*job_id) || !store_.job(*job_id)) return refuse(res, 404, kNoJob);
  if (!authorised(req, *job_id)) return refuse(res, 403, kDenied);
  if (!is_image_file_name(*source) || !published_files(*store_.job(*job_id)).contains(*source) ||
      !fs::is_regular_file(store_.job_dir(*job_id) / *source)) {
    return refuse(res, 404, "找不到要重新生成的图片。");
  }
  // A rerender adds a task to the existing job and never asks for a video.
  const auto call_id = store_.add_task(*job_id, *source, false);
  runner_.enqueue(*call_id);
  reply(res, 200, {{"call_id", *call_id}, {"job_id", *job_id}});
}

void Service::web(const httplib::Request& req, httplib::Response& res) {
  if (options_.web_dir.empty() || is_api_path(req.path)) {
    return refuse(res, 404, "找不到请求的内容。");
  }
  const fs::path root = fs::weakly_canonical(options_.web_dir);
  fs::path wanted = root;
  std::string_view rest(req.path);
  // Walks the path one segment at a time: empty segments from repeated slashes are skipped, and
  // any segment starting with a dot (".", ".." or a hidden name) is refused, so the result stays
  // under root.
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty()) continue;
    if (part.starts_with(".")) return refuse(res, 404, "找不到请求的内容。");
    wanted /= std::string(part);
  }
  std::error_code ec;
  // A missing file on a path that falls_back_to_page accepts is served as index.html; the next
  // check still refuses when index.html itself is missing.
  if (!fs::is_regular_file(wanted, ec) && falls_back_to_page(req.path)) wanted = root / "index.html";
  if (!fs::is_regular_file(wanted, ec)) return refuse(res, 404, "找不到请求的内容。");
  // When answer_web_cache reports that it has answered, the file is not sent.
  if (answer_web_cache(req, res, wanted)) return;
  send_file(req, res, wanted, media_type_for(wanted));
}

}  // namespace lumora
