#include "asset_answer.h"

namespace lumora {
namespace {

constexpr std::string_view kKeep = "public, max-age=31536000, immutable";
constexpr std::string_view kRevalidate = "no-cache";

// True when the query carries a non-empty `v` parameter.
bool versioned(std::string_view query) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (pair.starts_with("v=") && pair.size() > 2) return true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return false;
}

std::string_view strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s.starts_with("W/") ? s.substr(2) : s;
}

// If-None-Match holds "*" or a comma list of (possibly weak) tags.
bool names_tag(std::string_view list, std::string_view etag) {
  for (size_t start = 0; start <= list.size();) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view tag = strip(list.substr(start, comma - start));
    if (tag == "*" || tag == etag) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

AssetAnswer answer_asset(const AssetStore& store, const AssetRequest& request) {
  AssetAnswer answer;
  const EmbeddedAsset* asset = store.resolve(request.path);
  if (!asset) {
    answer.body = "not found";
    return answer;
  }
  const std::string etag = store.etag(*asset);
  const bool keep = versioned(request.query) && asset->path != "index.html";
  answer.media_type = std::string(media_type_for(asset->path));
  answer.headers = {{"Cache-Control", std::string(keep ? kKeep : kRevalidate)}, {"ETag", etag}};
  if (request.if_none_match && names_tag(*request.if_none_match, etag)) {
    answer.status = 304;
    return answer;
  }
  answer.status = 200;
  answer.headers.emplace_back("Content-Length", std::to_string(asset->raw_size));
  if (request.method == "HEAD") return answer;
  auto content = store.content(*asset);
  if (!content) return {404, "text/plain; charset=utf-8", "not found", {}};
  answer.body = std::move(*content);
  return answer;
}

}  // namespace lumora
