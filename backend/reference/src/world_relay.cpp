#include "world_relay.h"

#include <nlohmann/json.hpp>
#include <regex>

namespace lumora {
namespace {

const char* const kRefused = "世界文件的地址无效，中转只转发本服务的世界文件。";
const char* const kUnreachable = "世界文件服务暂时连不上，请稍后重试。";
// A relayed file is held whole before it is passed on; no world file is larger.
constexpr size_t kMaxRelayedBytes = 256 * 1024 * 1024;

const char* const kForwardedRequestHeaders[] = {"Range", "If-Range", "If-None-Match"};
const char* const kForwardedAnswerHeaders[] = {"Content-Range", "ETag", "Cache-Control",
                                               "Accept-Ranges"};

void refuse(httplib::Response& res, int status, const char* detail) {
  res.status = status;
  res.set_content(nlohmann::json{{"detail", detail}}.dump(), "application/json");
}

}  // namespace

std::optional<std::string> relay_target(std::string_view raw_target) {
  // The file host's own form only, with its signature query or none; no
  // percent sign, so nothing can be encoded past this check.
  static const std::regex allowed(
      "/world-file/(worlds/[0-9a-f]{32}/[a-z0-9_]{1,40}\\.(spz|glb|jpg))"
      "(\\?expires=[0-9]{1,12}&sig=[0-9a-f]{64})?");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(raw_target.begin(), raw_target.end(), m, allowed)) return std::nullopt;
  return "/" + m[1].str() + m[3].str();
}

void WorldRelay::handle(const httplib::Request& req, httplib::Response& res) const {
  const auto target = relay_target(req.target);
  if (!target) return refuse(res, 400, kRefused);
  httplib::Client upstream(host_, port_);
  upstream.set_connection_timeout(5);
  upstream.set_read_timeout(30);
  httplib::Headers headers;
  for (const char* name : kForwardedRequestHeaders) {
    if (req.has_header(name)) headers.emplace(name, req.get_header_value(name));
  }
  std::string body;
  bool too_large = false;
  auto answer = upstream.Get(*target, headers, [&](const char* data, size_t size) {
    if (body.size() + size > kMaxRelayedBytes) return !(too_large = true);
    body.append(data, size);
    return true;
  });
  if (!answer || too_large) return refuse(res, 502, kUnreachable);
  res.status = answer->status;
  for (const char* name : kForwardedAnswerHeaders) {
    if (!answer->has_header(name)) continue;
    res.headers.erase(name);
    res.set_header(name, answer->get_header_value(name));
  }
  res.set_content(std::move(body), answer->get_header_value("Content-Type"));
}

}  // namespace lumora
