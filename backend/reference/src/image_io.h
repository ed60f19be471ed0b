// Photo decoding (JPEG, PNG, WebP, HEIC) with EXIF orientation, area
// downscaling and JPEG encoding.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // row-major, 3 bytes per pixel
};

enum class ImageFormat { Unknown, Jpeg, Png, Webp, Heic };

// A refused or unreadable photo; `what()` is a user-facing Chinese sentence.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Photo {
  Image image;           // oriented, long side at most the requested size
  ImageFormat format = ImageFormat::Unknown;
  double focal35 = 0;    // from FocalLengthIn35mmFilm, 0 when absent
};

// Photos above this many pixels are refused before their pixels are decoded.
constexpr int64_t kMaxPhotoPixels = 64'000'000;

ImageFormat sniff_format(std::string_view bytes);
// Decodes, orients and shrinks so that the long side is at most
// `max_long_side` (0: keep the full size). Throws ImageError.
Photo decode_photo(std::string_view bytes, int max_long_side);
// Pixels that decode_photo(bytes, max_long_side) holds at once, read from the
// header alone. Throws ImageError for what decode_photo would refuse early.
int64_t decoded_pixels(std::string_view bytes, int max_long_side);
std::string encode_jpeg(const Image& image, int quality);
// Applies an EXIF orientation (1..8) to the pixels.
Image orient(const Image& image, int orientation);
// Area-average resize to exactly `width` × `height`.
Image resize_area(const Image& image, int width, int height);

}  // namespace lumora
