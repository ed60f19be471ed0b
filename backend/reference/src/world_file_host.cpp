/*
 * Serves finished worlds' files on their own listening servers. `link` signs the world id, name
 * and an expiry time. `send` checks that signature against the current time, then that the world
 * is Done and lists the name, before streaming the file from disk. Every reply gets an open CORS
 * origin, from pre-routing and again in the error handler.
 */
#include "world_file_host.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "file_response.h"
#include "request_gate.h"

namespace lumora {
namespace {

const char* const kLinkDenied = "世界文件的链接已失效，请重新打开这个世界。";
const char* const kNoWorldFile = "找不到这个世界文件。";

// A worker sends one file at the pace its reader takes it, so a few slow
// readers must not hold every worker: one client address may keep only a
// quarter of them.
ConnectionLimits file_host_limits() {
  ConnectionLimits limits;
  limits.workers = 64;
  limits.max_per_address = 16;
  return limits;
}

std::string link_host(const std::string& host) {
  // Wildcard bind addresses are no use in a link, so links point at loopback; an IPv6 literal
  // needs brackets in a URL, e.g. "::1" becomes "[::1]".
  if (host == "0.0.0.0" || host == "::" || host.empty()) return "127.0.0.1";
  if (host.find(':') != std::string::npos) return "[" + host + "]";
  return host;
}

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void refuse(httplib::Response& res, int status, const std::string& detail) {
  res.status = status;
  res.set_content(nlohmann::json{{"detail", detail}}.dump(), "application/json");
}

void allow_any_origin(httplib::Response& res) {
  // Returns early when the header is already set, so running this in both pre-routing and the
  // error handler adds no second copy.
  if (res.has_header("Access-Control-Allow-Origin")) return;
  res.set_header("Access-Control-Allow-Origin", "*");
  res.set_header("Access-Control-Expose-Headers",
                 "ETag, Content-Range, Content-Length, Content-Type, Accept-Ranges");
}

}  // namespace

WorldFileHost::WorldFileHost(const WorldStore& worlds, const std::string& secret,
                             const std::string& host, int port, int64_t link_seconds)
    : worlds_(worlds),
      signer_(hmac_sha256_hex(secret, "world files")),
      base_url_("http://" + link_host(host) + ":" + std::to_string(port)),
      port_(port),
      link_seconds_(link_seconds),
      servers_(file_host_limits()) {}

std::string WorldFileHost::link(const std::string& world_id, const std::string& name) const {
  // Expiry is absolute Unix seconds: with a `link_seconds_` of 3600 at time 1000, the link carries
  // expires=4600.
  const int64_t expires = now_seconds() + link_seconds_;
  return base_url_ + "/worlds/" + world_id + "/" + name + "?expires=" + std::to_string(expires) +
         "&sig=" + signer_.signature(world_id, name, expires);
}

void WorldFileHost::install(httplib::Server& server) {
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    allow_any_origin(res);
    // Tells clients range requests are not supported.
    res.set_header("Accept-Ranges", "none");
    // Nothing here takes a body or a job's token.
    if (const auto refusal = refuse_before_body(req, [](const std::string&) { return false; })) {
      answer_unread(res, *refusal);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    allow_any_origin(res);
    // Writes the JSON detail only when the reply has no body and no streaming provider, so a
    // refusal's own detail or a streamed file is kept.
    if (res.body.empty() && !res.content_provider_) refuse(res, res.status, kNoWorldFile);
  });
  server.Options(".*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Range, If-Range, Accept");
    // Browsers may reuse this preflight answer for 600 seconds.
    res.set_header("Access-Control-Max-Age", "600");
  });
  // Only a 32-character lowercase hex id and a name of lowercase letters, digits and underscores
  // ending in spz, glb or jpg match, so neither part can hold a slash; matches 1 and 2 are the id
  // and the name.
  server.Get("/worlds/([0-9a-f]{32})/([a-z0-9_]+\\.(spz|glb|jpg))",
             [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
  // Every other GET gets the same 404 JSON.
  server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
    refuse(res, 404, kNoWorldFile);
  });
}

void WorldFileHost::serve(const httplib::Request& req, httplib::Response& res) const {
  // A missing `expires` or `sig` reaches the check as an empty string.
  send({req.matches[1], req.matches[2], req.get_param_value("expires"), req.get_param_value("sig")},
       req, res);
}

void WorldFileHost::send(const WorldFileRequest& file, const httplib::Request& req,
                         httplib::Response& res, std::shared_ptr<void> held) const {
  // The signature is checked first, so a request without a valid link gets 403 whether or not the
  // world exists.
  if (!signer_.verify(file.world_id, file.name, file.expires, file.signature, now_seconds())) {
    return refuse(res, 403, kLinkDenied);
  }
  const auto generation = worlds_.by_world(file.world_id);
  bool listed = false;
  if (generation && generation->status == GenerationStatus::Done) {
    // The name must be one of the generation's recorded files, not merely a file in its folder.
    for (const auto& [role, name] : generation->files) listed = listed || name == file.name;
  }
  if (!listed) return refuse(res, 404, kNoWorldFile);
  res.set_header("Cache-Control", "private, max-age=31536000, immutable");
  send_file(req, res, worlds_.world_dir(file.world_id) / file.name, media_type_for(file.name),
            std::move(held));
}

bool WorldFileHost::bind(const std::string& host) {
  return servers_.bind(host, port_, [this](httplib::Server& server) { install(server); });
}

void WorldFileHost::run() { servers_.run(); }

void WorldFileHost::stop() { servers_.stop(); }

}  // namespace lumora
