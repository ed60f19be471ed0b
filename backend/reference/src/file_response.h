// Answers a GET or HEAD for a file on disk: strong ETag, Content-Length and
// single byte ranges (206, or 416 when unsatisfiable or malformed).
#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive
};

enum class RangeRequest { Whole, Partial, Unsatisfiable, Invalid };

// Reads a `Range` header against a file of `size` bytes. Another range unit
// or several byte ranges are answered with the whole file; a `bytes` range
// set that breaks the grammar is Invalid, and like an Unsatisfiable one
// answered 416 with `Content-Range: bytes */size`.
RangeRequest parse_range(std::string_view header, uint64_t size, ByteRange& range);

// A strong validator from the file's size and modification time; files are
// only ever replaced whole, never changed in place.
std::string file_etag(const std::filesystem::path& path);

// Sends `path` whole or the requested range, read from disk as the client
// takes it; `held` is released once the answer is sent.
void send_file(const httplib::Request& req, httplib::Response& res,
               const std::filesystem::path& path, const std::string& content_type,
               std::shared_ptr<void> held = nullptr);

// Media type by file extension, for the web UI and job files.
std::string media_type_for(const std::filesystem::path& path);

}  // namespace lumora
