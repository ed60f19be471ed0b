#pragma once
// The web UI compiled into the executable: compressed files (Brotli, or
// deflate in builds with LUMORA_EMBED_DEFLATE) looked up
// by the request path's fallback chain and decompressed when served.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumora {

struct EmbeddedAsset {
  std::string_view path;  // relative to the site root, e.g. "assets/app.js"
  std::uint32_t offset;   // into the blob
  std::uint32_t size;     // compressed size
  std::uint32_t raw_size;
};

struct AssetTable {
  std::span<const EmbeddedAsset> entries;
  const std::uint8_t* blob = nullptr;
};

// Generated at build time from the built UI.
AssetTable embedded_assets();

class AssetStore {
 public:
  explicit AssetStore(AssetTable table);

  // First of: the path ("/" is index.html), path + ".html",
  // path + "/index.html", then index.html for a page address (a missing
  // file, such as /scene/a.ksplat, is null). Null when index.html is missing.
  const EmbeddedAsset* resolve(std::string_view request_path) const;

  // Decompressed content; nullopt when the stored data is damaged.
  std::optional<std::string> content(const EmbeddedAsset& asset) const;

  // A strong validator from a hash of the stored bytes, worked out on first use.
  std::string etag(const EmbeddedAsset& asset) const;

 private:
  const EmbeddedAsset* find(const std::string& path) const;

  AssetTable table_;
  std::unordered_map<std::string_view, const EmbeddedAsset*> by_path_;
  mutable std::unordered_map<const EmbeddedAsset*, std::string> etags_;
};

// Media type for a file name, by extension.
std::string_view media_type_for(std::string_view path);

// Decodes %XX escapes; nullopt for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace lumora
