/*
 * Site compresses each file at maximum Brotli quality and appends the result to one contiguous
 * blob. For each file it records an EmbeddedAsset holding the path, the offset into the blob, the
 * compressed size and the raw size. table() gives an AssetStore both at once. entries() is mutable
 * so that tests can falsify sizes after packing.
 */
#pragma once
// A small site compressed the way the build step does it, for tests of the
// embedded-site code.
#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets.h"

namespace lumora::testing {

class Site {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;
  explicit Site(Files files) : files_(std::move(files)) {
    for (const auto& [path, text] : files_) {
      // The buffer uses the encoder's worst-case bound plus one; size goes in as the capacity and
      // comes back as the compressed length.
      std::string packed(BrotliEncoderMaxCompressedSize(text.size()) + 1, '\0');
      size_t size = packed.size();
      BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                            reinterpret_cast<const uint8_t*>(text.data()), &size,
                            reinterpret_cast<uint8_t*>(packed.data()));
      // The offset is the blob length before appending, so entries lie back to back in Files
      // order; all three numbers are narrowed to 32 bits.
      entries_.push_back({path, static_cast<std::uint32_t>(blob_.size()), static_cast<std::uint32_t>(size),
                          static_cast<std::uint32_t>(text.size())});
      blob_.insert(blob_.end(), packed.begin(), packed.begin() + static_cast<long>(size));
    }
  }
  // The table points into blob_, so the Site must outlive any store built from it.
  AssetTable table() const { return {entries_, blob_.data()}; }
  std::vector<EmbeddedAsset>& entries() { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> files_;
  std::vector<EmbeddedAsset> entries_;
  std::vector<std::uint8_t> blob_;
};

}  // namespace lumora::testing
