/*
 * Answers HTTP requests for files on disk using cpp-httplib. parse_range reduces a Range header to
 * one inclusive byte range or a verdict. send_file turns that verdict into 200, 206 or 416, sets
 * ETag and Accept-Ranges, and streams the chosen bytes from disk through a content provider.
 * file_etag and media_type_for supply the validator and Content-Type.
 */
#include "file_response.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

namespace lumora {
namespace fs = std::filesystem;

namespace {

// The whole text must be digits; empty text, a sign, trailing characters or a value above uint64
// give nullopt.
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

namespace {

enum class Spec { Invalid, Range, Suffix };

// One range-spec of a `bytes` range set: "first-[last]" or "-suffix".
Spec parse_spec(std::string_view text, std::optional<uint64_t>& first,
                std::optional<uint64_t>& last) {
  // Examples: "0-99" is Range 0..99, "500-" is Range with no last, and "-200" is Suffix 200. "-",
  // "5-3" and "a-5" are Invalid.
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return Spec::Invalid;
  first = parse_number(text.substr(0, dash));
  last = parse_number(text.substr(dash + 1));
  if (dash == 0) return last ? Spec::Suffix : Spec::Invalid;
  if (!first || (dash + 1 < text.size() && !last)) return Spec::Invalid;
  return last && *last < *first ? Spec::Invalid : Spec::Range;
}

bool is_bytes_unit(std::string_view unit) {
  // Compares case-insensitively against the lowercase literal, so "Bytes" and "BYTES" also count.
  return unit.size() == 5 && std::equal(unit.begin(), unit.end(), "bytes", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

RangeRequest parse_range(std::string_view header, uint64_t size, ByteRange& range) {
  const std::string spec = trim(header);
  const size_t equals = spec.find('=');
  if (equals == std::string::npos) return RangeRequest::Invalid;
  if (!is_bytes_unit(spec.substr(0, equals))) return RangeRequest::Whole;  // another unit
  std::optional<uint64_t> first, last;
  Spec kind = Spec::Invalid;
  size_t count = 0;
  // `count` ends as the number of commas. Every spec is still parsed, so one malformed spec
  // anywhere makes the whole header Invalid.
  for (std::string_view rest = std::string_view(spec).substr(equals + 1);; ++count) {
    const size_t comma = rest.find(',');
    kind = parse_spec(trim(rest.substr(0, comma)), first, last);
    if (kind == Spec::Invalid) return RangeRequest::Invalid;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (count > 0) return RangeRequest::Whole;  // several ranges: answered whole
  if (kind == Spec::Suffix) {
    // A suffix of zero bytes, or any suffix on an empty file, cannot be met.
    if (*last == 0 || size == 0) return RangeRequest::Unsatisfiable;
    // Example, size 1000: "-200" gives {800, 999}, and "-5000" is clamped to {0, 999}.
    range = {size - std::min(*last, size), size - 1};
    return RangeRequest::Partial;
  }
  // Example, size 1000: "1000-" is unsatisfiable, while "900-2000" becomes {900, 999}.
  if (*first >= size) return RangeRequest::Unsatisfiable;
  range = {*first, last ? std::min(*last, size - 1) : size - 1};
  return RangeRequest::Partial;
}

std::string file_etag(const fs::path& path) {
  const auto size = fs::file_size(path);
  // The modification time is the raw tick count of the filesystem clock, so its unit depends on
  // the platform. Both numbers are written in hex inside quotes.
  const auto stamp = fs::last_write_time(path).time_since_epoch().count();
  char text[64];
  std::snprintf(text, sizeof text, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(stamp));
  return text;
}

void send_file(const httplib::Request& req, httplib::Response& res, const fs::path& path,
               const std::string& content_type, std::shared_ptr<void> held) {
  const uint64_t size = fs::file_size(path);
  res.set_header("ETag", file_etag(path));
  // Response headers can hold several values under one name, so any earlier Accept-Ranges is
  // removed first and exactly one remains.
  res.headers.erase("Accept-Ranges");
  res.set_header("Accept-Ranges", "bytes");
  // This is the whole-file range used for 200. For an empty file it is {0, 0}, but the length
  // below is forced to 0.
  ByteRange range{0, size == 0 ? 0 : size - 1};
  const auto request = req.has_header("Range")
                           ? parse_range(req.get_header_value("Range"), size, range)
                           : RangeRequest::Whole;
  if (request == RangeRequest::Unsatisfiable || request == RangeRequest::Invalid) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    const char* detail = request == RangeRequest::Invalid ? "请求的文件范围格式无效。"
                                                          : "请求的文件范围超出了文件长度。";
    res.set_content(nlohmann::json{{"detail", detail}}.dump(), "application/json");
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
  // The provider may be called many times. Each call seeks to start+offset and reads at most 64
  // KiB. Returning false when nothing was read, or when the sink refuses the data, ends the
  // transfer.
  res.set_content_provider(
      length, content_type,
      [file, start, held = std::move(held)](size_t offset, size_t count,
                                            httplib::DataSink& sink) {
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
  // The lookup is case-sensitive, so ".JPG" gets application/octet-stream.
  auto it = types.find(path.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

}  // namespace lumora
