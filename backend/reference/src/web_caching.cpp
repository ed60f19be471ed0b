/*
 * Answers browser cache checks for the web UI's files. Cache-Control depends on whether a
 * non-empty `v` parameter came with the request. The ETag and a Last-Modified date cut to whole
 * seconds are always set, and the reply becomes a 304 when the browser's validator matches. HTTP
 * dates are read and written in one fixed GMT form.
 */
#include "web_caching.h"

#include <ctime>

#include "file_response.h"
#include "web_cache_rule.h"

namespace lumora {
namespace fs = std::filesystem;

namespace {

// Cut to whole seconds because HTTP dates carry none: a file written at 10.7 s compared unfloored
// with the 10 s date the browser echoes back would look newer and never earn a 304.
std::chrono::sys_seconds modified_at(const fs::path& file) {
  const auto stamp = std::chrono::file_clock::to_sys(fs::last_write_time(file));
  return std::chrono::floor<std::chrono::seconds>(stamp);
}

}  // namespace

std::optional<std::chrono::sys_seconds> parse_http_date(std::string_view text) {
  std::tm tm{};
  const std::string copy(without_blanks(text));
  const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // Any text left after the date makes the whole value unreadable; timegm reads the fields as UTC.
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
  const bool versioned = req.has_param("v") && !req.get_param_value("v").empty();
  res.set_header("Cache-Control", std::string(web_cache_control(versioned, file.filename().string())));
  res.set_header("ETag", etag);
  res.set_header("Last-Modified", format_http_date(modified));
  bool current = false;
  if (req.has_header("If-None-Match")) {
    current = etag_listed(req.get_header_value("If-None-Match"), etag);
  } else if (req.has_header("If-Modified-Since")) {
    const auto since = parse_http_date(req.get_header_value("If-Modified-Since"));
    // An unreadable date leaves `current` false, so the full file is sent.
    current = since && modified <= *since;
  }
  if (current) res.status = 304;
  return current;
}

}  // namespace lumora
