#include "file_response.h"

#include <charconv>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

namespace lumora {
namespace fs = std::filesystem;

namespace {

std::optional<uint64_t> parse_number(std::string_view text) {
  uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

RangeRequest parse_range(std::string_view header, uint64_t size, ByteRange& range) {
  const std::string spec = trim(header);
  if (!spec.starts_with("bytes=") || spec.find(',') != std::string::npos) {
    return RangeRequest::Whole;
  }
  const std::string_view body = std::string_view(spec).substr(6);
  const size_t dash = body.find('-');
  if (dash == std::string_view::npos) return RangeRequest::Whole;
  const auto first = parse_number(trim(body.substr(0, dash)));
  const auto last = parse_number(trim(body.substr(dash + 1)));
  if (!first) {  // suffix form: the last N bytes
    if (!last) return RangeRequest::Whole;
    if (*last == 0 || size == 0) return RangeRequest::Unsatisfiable;
    range = {size - std::min(*last, size), size - 1};
    return RangeRequest::Partial;
  }
  if (last && *last < *first) return RangeRequest::Whole;
  if (*first >= size) return RangeRequest::Unsatisfiable;
  range = {*first, last ? std::min(*last, size - 1) : size - 1};
  return RangeRequest::Partial;
}

std::string file_etag(const fs::path& path) {
  const auto size = fs::file_size(path);
  const auto stamp = fs::last_write_time(path).time_since_epoch().count();
  char text[64];
  std::snprintf(text, sizeof text, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(stamp));
  return text;
}

void send_file(const httplib::Request& req, httplib::Response& res, const fs::path& path,
               const std::string& content_type) {
  const uint64_t size = fs::file_size(path);
  res.set_header("ETag", file_etag(path));
  res.set_header("Accept-Ranges", "bytes");
  ByteRange range{0, size == 0 ? 0 : size - 1};
  const auto request = req.has_header("Range")
                           ? parse_range(req.get_header_value("Range"), size, range)
                           : RangeRequest::Whole;
  if (request == RangeRequest::Unsatisfiable) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    res.set_content(nlohmann::json{{"detail", "请求的文件范围超出了文件长度。"}}.dump(),
                    "application/json");
    return;
  }
  if (request == RangeRequest::Partial) {
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                        std::to_string(range.last) + "/" + std::to_string(size));
  } else {
    res.status = 200;
  }
  const uint64_t length = size == 0 ? 0 : range.last - range.first + 1;
  if (length == 0) {
    res.set_content("", content_type);
    return;
  }
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  const uint64_t start = range.first;
  res.set_content_provider(
      length, content_type,
      [file, start](size_t offset, size_t count, httplib::DataSink& sink) {
        char buffer[1 << 16];
        file->seekg(static_cast<std::streamoff>(start + offset));
        file->read(buffer, static_cast<std::streamsize>(std::min(count, sizeof buffer)));
        const auto got = file->gcount();
        return got > 0 && sink.write(buffer, static_cast<size_t>(got));
      });
}

std::string media_type_for(const fs::path& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},        {".svg", "image/svg+xml"},
      {".png", "image/png"},                {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},              {".webp", "image/webp"},
      {".gif", "image/gif"},                {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},        {".woff2", "font/woff2"},
      {".woff", "font/woff"},               {".ttf", "font/ttf"},
      {".mp4", "video/mp4"},                {".webm", "video/webm"},
      {".txt", "text/plain; charset=utf-8"}, {".map", "application/json"},
      {".glb", "model/gltf-binary"},        {".gltf", "model/gltf+json"},
      {".ply", "application/octet-stream"}, {".splat", "application/octet-stream"},
      {".ksplat", "application/octet-stream"}, {".spz", "application/octet-stream"}};
  auto it = types.find(path.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

}  // namespace lumora
