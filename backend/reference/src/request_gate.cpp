#include "request_gate.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "hub_server.h"
#include "job_access.h"

namespace lumora {
namespace {

struct RouteLimit {
  const char* path;
  size_t bytes;
};

// Each body's fields at their longest, every character escaped as \uXXXX,
// with room to spare: /edit carries 40 earlier prompts of 400 characters and
// a prompt of 4000; /assist two JPEG data URLs of at most 1 398 000
// characters beside the page's text; a ticket is read up to 64 KiB.
constexpr std::array<RouteLimit, 6> kJsonLimits = {{
    {"/warm", 4 * 1024},
    {"/rerender", 4 * 1024},
    {"/world/generate", 16 * 1024},
    {"/edit", 192 * 1024},
    {"/report", 64 * 1024},
    {"/assist", 4 * 1024 * 1024},
}};

const char* const kBodyTooLarge = "请求内容过大，无法处理。";
const char* const kLengthRequired = "请求需要注明内容长度（Content-Length）。";
const char* const kNoBodyHere = "这个地址不接受请求内容。";

std::optional<size_t> declared_length(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  const std::string text = req.get_header_value("Content-Length");
  size_t length = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

}  // namespace

std::optional<size_t> body_limit(std::string_view method, std::string_view path) {
  if (method != "POST") return 0;
  if (path == "/generate") return std::nullopt;
  for (const auto& route : kJsonLimits) {
    if (path == route.path) return route.bytes;
  }
  return 0;
}

bool needs_job_token(std::string_view path) {
  return path == "/edit" || path == "/rerender" || path == "/world/generate";
}

std::optional<Refusal> refuse_before_body(
    const httplib::Request& req, const std::function<bool(const std::string&)>& known_token) {
  // httplib reads a chunked body or one ended by the connection without any
  // bound, so only a declared length is accepted.
  const bool chunked = req.has_header("Transfer-Encoding");
  const auto length = declared_length(req);
  const auto limit = body_limit(req.method, req.path);
  if (req.method == "POST" && (chunked || !length)) return Refusal{411, kLengthRequired};
  if (limit && *limit == 0 && (chunked || length.value_or(0) > 0)) {
    return Refusal{413, kNoBodyHere};
  }
  if (limit && length && *length > *limit) return Refusal{413, kBodyTooLarge};
  // A cross-origin page's preflight carries no token by design; only the call itself needs one.
  if (req.method == "POST" && needs_job_token(req.path) && !known_token(req.get_header_value(kTokenHeader))) {
    return Refusal{403, kDenied};
  }
  return std::nullopt;
}

void answer_unread(httplib::Response& res, const Refusal& refusal) {
  res.status = refusal.status;
  res.set_header("Connection", "close");
  res.set_content(nlohmann::json{{"detail", refusal.detail}}.dump(), "application/json");
  close_after_answer();
}

}  // namespace lumora
