/*
 * Serves the web UI compiled into the executable. The store indexes the generated table by path,
 * and resolve maps a request path to an entry through the fallback chain. content decompresses
 * that entry's slice of the blob, with Brotli or, under LUMORA_EMBED_DEFLATE, with zlib. An ETag
 * is hashed from an entry's compressed bytes once and kept for later requests. media_type_for and
 * percent_decode are free helpers for the request handlers.
 */
#include "assets.h"

#ifdef LUMORA_EMBED_DEFLATE
#include <zlib.h>
#else
#include <brotli/decode.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

#include "site_fallback.h"

namespace lumora {
namespace {

constexpr std::string_view kIndex = "index.html";

// Extensions are matched after lower-casing, so every key here is lower case; an extension not
// listed gets application/octet-stream.
constexpr std::array<std::pair<std::string_view, std::string_view>, 33> kMediaTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"txt", "text/plain; charset=utf-8"},
    {"xml", "application/xml"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"ico", "image/x-icon"},
    {"wasm", "application/wasm"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"glb", "model/gltf-binary"},
    {"gltf", "model/gltf+json"},
    {"hdr", "image/vnd.radiance"},
    {"ktx2", "image/ktx2"},
    {"pdf", "application/pdf"},
}};

// The value of one hex digit in either case, or -1 so that percent_decode can reject the escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

AssetStore::AssetStore(AssetTable table) : table_(table) {
  // The keys are views into the table's own paths and the values point into its entries, so the
  // table's storage must outlive the store.
  for (const auto& entry : table_.entries) by_path_.emplace(entry.path, &entry);
}

const EmbeddedAsset* AssetStore::find(const std::string& path) const {
  const auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : it->second;
}

const EmbeddedAsset* AssetStore::resolve(std::string_view request_path) const {
  std::string path(request_path);
  const auto first = path.find_first_not_of('/');
  // Strips every leading and trailing slash: "/studio/" becomes "studio", and "/" or "//" becomes
  // empty, which skips the candidates and reaches index.html through the page fallback.
  path.erase(0, first == std::string::npos ? path.size() : first);
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (!path.empty()) {
    // For "studio" this tries "studio", then "studio.html", then "studio/index.html".
    for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
      if (const auto* asset = find(candidate)) return asset;
    }
  }
  // A path whose last segment has an extension, such as "scene/a.ksplat", yields null here instead
  // of the page.
  return falls_back_to_page(path) ? find(std::string(kIndex)) : nullptr;
}

#ifdef LUMORA_EMBED_DEFLATE
std::optional<std::string> AssetStore::content(const EmbeddedAsset& asset) const {
  // The buffer is sized to the recorded uncompressed length, and any other decoded length is
  // treated as damaged data.
  std::string out(asset.raw_size, '\0');
  uLongf decoded = out.size();
  const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &decoded, table_.blob + asset.offset, asset.size);
  if (result != Z_OK || decoded != asset.raw_size) return std::nullopt;
  return out;
}
#else
std::optional<std::string> AssetStore::content(const EmbeddedAsset& asset) const {
  std::string out(asset.raw_size, '\0');
  size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(asset.size, table_.blob + asset.offset, &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.raw_size) return std::nullopt;
  return out;
}
#endif

std::string AssetStore::etag(const EmbeddedAsset& asset) const {
  // An empty cached string means the tag is not yet computed; a computed tag is never empty
  // because it is quoted.
  auto& known = etags_[&asset];
  if (known.empty()) {
    std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
    for (const std::uint8_t* byte = table_.blob + asset.offset; byte != table_.blob + asset.offset + asset.size; ++byte)
      hash = (hash ^ *byte) * 0x100000001b3ull;
    char text[40];
    // The tag is the uncompressed size in hex, a dash and the 64-bit hash, all quoted: raw_size
    // 4096 gives a tag that starts "1000-. At most 27 characters are written, well inside the
    // buffer.
    std::snprintf(text, sizeof text, "\"%x-%016llx\"", asset.raw_size, static_cast<unsigned long long>(hash));
    known = text;
  }
  return known;
}

std::string_view media_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory, so "v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kMediaTypes) {
    if (known == ext) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two characters after the percent sign, so "%4" at the end of the text is
    // malformed.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_value(text[i + 1]);
    const int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%2F" becomes '/'; '+' and every other character pass through unchanged.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace lumora
