#pragma once
// How the embedded site answers a request for one of its files: a file asked
// for with a version (`?v=`) may be kept by the web view for a year, any
// other file is revalidated; a request naming the file's current ETag gets
// a bodiless 304, and HEAD is answered from the file table without
// decompressing anything.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets.h"

namespace lumora {

struct AssetRequest {
  std::string_view method;  // "GET" or "HEAD"
  std::string_view path;    // percent-decoded
  std::string_view query;   // without "?"
  std::optional<std::string> if_none_match;
};

struct AssetAnswer {
  int status = 404;
  std::string media_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

AssetAnswer answer_asset(const AssetStore& store, const AssetRequest& request);

}  // namespace lumora
