#include "web_caching.h"

#include <ctime>

#include "file_response.h"

namespace lumora {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVersioned = "public, max-age=31536000, immutable";
constexpr std::string_view kRevalidate = "no-cache";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view opaque_tag(std::string_view tag) {
  return tag.starts_with("W/") ? tag.substr(2) : tag;
}

std::chrono::sys_seconds modified_at(const fs::path& file) {
  const auto stamp = std::chrono::file_clock::to_sys(fs::last_write_time(file));
  return std::chrono::floor<std::chrono::seconds>(stamp);
}

}  // namespace

std::string web_cache_control(const httplib::Request& req, const fs::path& file) {
  const bool versioned = req.has_param("v") && !req.get_param_value("v").empty();
  return std::string(versioned && file.filename() != "index.html" ? kVersioned : kRevalidate);
}

bool etag_listed(std::string_view if_none_match, std::string_view etag) {
  if (trim(if_none_match) == "*") return true;
  while (!if_none_match.empty()) {
    const size_t comma = if_none_match.find(',');
    if (opaque_tag(trim(if_none_match.substr(0, comma))) == opaque_tag(etag)) return true;
    if (comma == std::string_view::npos) break;
    if_none_match.remove_prefix(comma + 1);
  }
  return false;
}

std::optional<std::chrono::sys_seconds> parse_http_date(std::string_view text) {
  std::tm tm{};
  const std::string copy(trim(text));
  const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (!end || *end != '\0') return std::nullopt;
  return std::chrono::sys_seconds(std::chrono::seconds(timegm(&tm)));
}

std::string format_http_date(std::chrono::sys_seconds time) {
  const std::time_t t = time.time_since_epoch().count();
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

bool answer_web_cache(const httplib::Request& req, httplib::Response& res, const fs::path& file) {
  const std::string etag = file_etag(file);
  const auto modified = modified_at(file);
  res.set_header("Cache-Control", web_cache_control(req, file));
  res.set_header("ETag", etag);
  res.set_header("Last-Modified", format_http_date(modified));
  bool current = false;
  if (req.has_header("If-None-Match")) {
    current = etag_listed(req.get_header_value("If-None-Match"), etag);
  } else if (req.has_header("If-Modified-Since")) {
    const auto since = parse_http_date(req.get_header_value("If-Modified-Since"));
    current = since && modified <= *since;
  }
  if (current) res.status = 304;
  return current;
}

}  // namespace lumora
