/*
 * Turns one request for an embedded site file into a status, media type, headers and body. It uses
 * the store to resolve the path, compute the ETag and decompress the content.
 */
#include "asset_answer.h"

#include "web_cache_rule.h"

namespace lumora {
namespace {

// True when the query carries a non-empty `v` parameter.
bool versioned(std::string_view query) {
  // Scans the query's &-separated pairs: "a=1&v=3" counts as versioned, while "v=" or a bare "v"
  // does not.
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (pair.starts_with("v=") && pair.size() > 2) return true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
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
  answer.media_type = std::string(media_type_for(asset->path));
  const std::string_view cache_control = web_cache_control(versioned(request.query), asset->path);
  // The headers are set before the revalidation check, so a 304 carries the same ETag and
  // Cache-Control as a 200 would.
  answer.headers = {{"Cache-Control", std::string(cache_control)}, {"ETag", etag}};
  if (request.if_none_match && etag_listed(*request.if_none_match, etag)) {
    answer.status = 304;
    return answer;
  }
  answer.status = 200;
  // Content-Length comes from the table's uncompressed size, which lets HEAD answer without
  // decompressing anything.
  answer.headers.emplace_back("Content-Length", std::to_string(asset->raw_size));
  if (request.method == "HEAD") return answer;
  auto content = store.content(*asset);
  // Damaged stored data gets a fresh 404 with no headers instead of a 200 with a wrong body.
  if (!content) return {404, "text/plain; charset=utf-8", "not found", {}};
  answer.body = std::move(*content);
  return answer;
}

}  // namespace lumora
