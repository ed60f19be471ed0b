// Browser caching of the built web UI's files: a file asked for with a
// version (`?v=`) never changes under that address and may be kept for a
// year without asking again; every other file is checked each time, and a
// browser whose copy is still current gets a bodiless 304.
#pragma once

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// An HTTP date (IMF-fixdate, as browsers send it); nullopt when unreadable.
std::optional<std::chrono::sys_seconds> parse_http_date(std::string_view text);
std::string format_http_date(std::chrono::sys_seconds time);

// Sets Cache-Control, ETag and Last-Modified for `file`; answers 304 and
// returns true when the request's validators show the browser's copy is
// current (If-None-Match first; If-Modified-Since only without it).
bool answer_web_cache(const httplib::Request& req, httplib::Response& res,
                      const std::filesystem::path& file);

}  // namespace lumora
