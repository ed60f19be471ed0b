// How browsers may keep the web UI's files, the same whether the reference
// service or the desktop host's embedded site answers: a file asked for with
// a version (`?v=`) never changes under that address and may be kept for a
// year without asking again; the page itself and every unversioned file are
// checked each time. Each server reads its own request and asks these.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumora {

// The Cache-Control value for the file at `path`, asked for with or without
// a non-empty version.
constexpr std::string_view web_cache_control(bool versioned, std::string_view path) {
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  return versioned && name != "index.html" ? "public, max-age=31536000, immutable" : "no-cache";
}

// A header value or list item without the blanks around it.
constexpr std::string_view without_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An entity tag without its weakness mark.
constexpr std::string_view opaque_tag(std::string_view tag) {
  return tag.starts_with("W/") ? tag.substr(2) : tag;
}

// True when an If-None-Match value is "*" or lists `etag` among its
// comma-separated tags; a weak tag (W/"...") matches its strong form.
constexpr bool etag_listed(std::string_view list, std::string_view etag) {
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = list.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
    const std::string_view tag = without_blanks(list.substr(start, end - start));
    if (tag == "*" || opaque_tag(tag) == opaque_tag(etag)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace lumora
