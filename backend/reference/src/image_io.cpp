/*
 * Turns uploaded photo bytes into a packed 8-bit RGB Image. sniff_format picks JPEG, PNG, WebP or
 * HEIC from the leading bytes. The matching decoder reads the header first and refuses oversized
 * images through check_pixel_limit before any pixel buffer exists, then decodes and pulls EXIF
 * facts from the same bytes. decode_photo then shrinks the result with the separable area resize
 * and applies the EXIF orientation, in that order. decoded_pixels repeats only the header steps,
 * so a caller learns the peak pixel count without decoding, and encode_jpeg compresses an Image
 * back to JPEG with turbojpeg.
 */
#include "image_io.h"

#include <libheif/heif.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "exif.h"

namespace lumora {
namespace {

// User-facing texts carried by ImageError: kCorrupt covers any decoder or header failure, and
// kTooManyPixels covers the limit checks below.
const char* const kUnknownFormat = "无法识别的图片格式，请上传 JPEG、PNG、WebP 或 HEIC 照片。";
const char* const kCorrupt = "图片已损坏或不完整，无法读取。";
const char* const kTooManyPixels = "图片像素过多（超过 6400 万像素），无法处理。";

// What a format decoder hands back: the pixels as decoded, not yet oriented or area-resized, with
// the EXIF facts read from the same bytes.
struct Decoded {
  Image image;
  ExifFacts exif;
};

// Rejects zero or negative sizes as corrupt, then any image above kMaxPhotoPixels or with a side
// beyond 65535. The arguments are int64_t, so the product cannot overflow: 65535 × 65535 is about
// 4.3 billion, beyond int but well inside int64_t. Example: 8000 × 8001 = 64,008,000 is refused.
void check_pixel_limit(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) throw ImageError(kCorrupt);
  if (width * height > kMaxPhotoPixels || width > 65535 || height > 65535) {
    throw ImageError(kTooManyPixels);
  }
}

// Big-endian 32-bit read. The top byte is widened to uint32_t before the shift by 24, so that
// shift never lands in the sign bit of an int. Callers must make sure four bytes exist at `at`.
uint32_t be32(std::string_view s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint8_t>(s[at + 1]) << 16 | static_cast<uint8_t>(s[at + 2]) << 8 |
         static_cast<uint8_t>(s[at + 3]);
}

// Little-endian counterpart of be32, with the same widening of the byte that is shifted by 24.
uint32_t le32(std::string_view s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// The eXIf chunk of a PNG file, empty when none.
std::string_view find_png_exif(std::string_view png) {
  // PNG chunks follow the 8-byte signature as length (4 bytes, big-endian), type (4), data and CRC
  // (4), so the loop needs the 12 fixed bytes to fit.
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = be32(png, at);
    // The test is written as a subtraction because at + 12 <= size is known here, so a huge
    // declared length cannot wrap the sum and still pass.
    if (length > png.size() - at - 12) break;
    if (png.substr(at + 4, 4) == "eXIf") return png.substr(at + 8, length);
    // Scanning stops at the first image data chunk, so only an eXIf placed before it is found.
    if (png.substr(at + 4, 4) == "IDAT") break;
    // Example: a 13-byte chunk at offset 33 moves the scan to 33 + 12 + 13 = 58.
    at += 12 + length;
  }
  return {};
}

// The EXIF chunk of a WebP (RIFF) file, empty when none.
std::string_view find_webp_exif(std::string_view webp) {
  // RIFF chunks start after the 12-byte RIFF, size and WEBP header; each chunk is a fourcc, a
  // little-endian length and the data.
  for (size_t at = 12; at + 8 <= webp.size();) {
    const size_t length = le32(webp, at);
    if (length > webp.size() - at - 8) break;
    if (webp.substr(at, 4) == "EXIF") return webp.substr(at + 8, length);
    // Chunk data is padded to an even length, so a 5-byte chunk advances 8 + 5 + 1 = 14 bytes.
    at += 8 + length + (length & 1);
  }
  return {};
}

// Picks the smallest turbojpeg scaling whose long side still reaches 95 % of
// `target` (a slightly smaller working image beats decoding twice the pixels).
tjscalingfactor jpeg_scale(int width, int height, int target) {
  // 1/1 is the result for target 0 (no limit) and whenever no smaller factor reaches the
  // threshold.
  tjscalingfactor best{1, 1};
  if (target <= 0) return best;
  int count = 0;
  tjscalingfactor* factors = tjGetScalingFactors(&count);
  const int long_side = std::max(width, height);
  for (int i = 0; i < count; ++i) {
    const auto f = factors[i];
    const int scaled = TJSCALED(long_side, f);
    // Only downscaling factors count, and scaled * 20 >= target * 19 is the 95 % test in integers.
    // Example: long side 4000, target 1050. The factor 1/4 gives 1000, and 20000 >= 19950 passes;
    // 1/8 gives 500 and fails. So 1/4 wins, and decode_photo later finds 1000 already within 1050
    // and skips the area resize.
    if (f.num <= f.denom && scaled * 20 >= target * 19 && scaled < TJSCALED(long_side, best)) {
      best = f;
    }
  }
  return best;
}

using TurboJpeg = std::unique_ptr<void, int (*)(tjhandle)>;

struct Size {
  int width = 0;
  int height = 0;
};

// The size a decode for `target` produces: turbojpeg scales while decoding.
Size jpeg_decoded_size(const TurboJpeg& tj, std::string_view bytes, int target) {
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  // Only the header is parsed here, so the pixel limit is enforced before any pixel buffer is
  // allocated.
  if (tjDecompressHeader3(tj.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size(), &width, &height, &subsamp, &colorspace) != 0) {
    throw ImageError(kCorrupt);
  }
  check_pixel_limit(width, height);
  const auto scale = jpeg_scale(width, height, target);
  // TJSCALED rounds up, so a 4001-pixel side at 1/4 becomes 1001.
  return {TJSCALED(width, scale), TJSCALED(height, scale)};
}

// Decodes at the scale chosen by jpeg_decoded_size, which decoded_pixels computes the same way, so
// the two agree on the buffer size.
Decoded decode_jpeg(std::string_view bytes, int target) {
  TurboJpeg tj(tjInitDecompress(), tjDestroy);
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const Size size = jpeg_decoded_size(tj, bytes, target);
  Decoded out;
  out.image.width = size.width;
  out.image.height = size.height;
  out.image.rgb.resize(size_t(out.image.width) * out.image.height * 3);
  // A pitch of 0 means rows are packed at width × 3 bytes; FASTDCT trades a little accuracy for
  // speed.
  if (tjDecompress2(tj.get(), data, bytes.size(), out.image.rgb.data(), out.image.width,
                    0, out.image.height, TJPF_RGB, TJFLAG_FASTDCT) != 0) {
    // Recoverable warnings are tolerated and their pixels kept. A truncated stream is the
    // exception and is refused as corrupt, like a hard error.
    const bool warning_only = tjGetErrorCode(tj.get()) == TJERR_WARNING;
    const bool truncated = std::strstr(tjGetErrorStr2(tj.get()), "Premature end") != nullptr;
    if (!warning_only || truncated) throw ImageError(kCorrupt);
  }
  // EXIF is read from the full input bytes; the orientation it carries is applied later by
  // decode_photo, not here.
  out.exif = parse_exif(find_jpeg_exif(bytes));
  return out;
}

// Reads the PNG header into `png`; the caller frees it.
void begin_png(png_image& png, std::string_view bytes) {
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    throw ImageError(kCorrupt);
  }
  // On a refused size the struct is freed here before rethrowing, because the caller frees it only
  // after a successful return.
  try {
    check_pixel_limit(png.width, png.height);
  } catch (...) {
    png_image_free(&png);
    throw;
  }
}

Decoded decode_png(std::string_view bytes) {
  png_image png{};
  begin_png(png, bytes);
  // Asks libpng to deliver 8-bit RGB at three bytes per pixel, matching Image's layout.
  png.format = PNG_FORMAT_RGB;
  Decoded out;
  out.image.width = static_cast<int>(png.width);
  out.image.height = static_cast<int>(png.height);
  out.image.rgb.resize(PNG_IMAGE_SIZE(png));
  // Row stride 0 means packed rows. On failure the png_image is freed before throwing.
  if (!png_image_finish_read(&png, nullptr, out.image.rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    throw ImageError(kCorrupt);
  }
  out.exif = parse_exif(find_png_exif(bytes));
  return out;
}

// Header-only size read shared by decode_webp and decoded_pixels.
Size webp_size(std::string_view bytes) {
  Size size;
  if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &size.width,
                   &size.height)) {
    throw ImageError(kCorrupt);
  }
  check_pixel_limit(size.width, size.height);
  return size;
}

Decoded decode_webp(std::string_view bytes) {
  auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto [width, height] = webp_size(bytes);
  Decoded out;
  out.image.width = width;
  out.image.height = height;
  out.image.rgb.resize(size_t(width) * height * 3);
  // The output stride is width × 3, and the buffer size is passed along so libwebp is bounded by
  // it.
  if (!WebPDecodeRGBInto(data, bytes.size(), out.image.rgb.data(), out.image.rgb.size(),
                         width * 3)) {
    throw ImageError(kCorrupt);
  }
  out.exif = parse_exif(find_webp_exif(bytes));
  return out;
}

// Owns the context and the primary image handle. handle is declared after context, so it is
// released first, before the context it came from is freed.
struct HeifPrimary {
  std::unique_ptr<heif_context, void (*)(heif_context*)> context{nullptr, heif_context_free};
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle{
      nullptr, heif_image_handle_release};
};

// The container's primary image, its size checked against the pixel limit.
HeifPrimary open_heic(std::string_view bytes) {
  HeifPrimary heic;
  heic.context.reset(heif_context_alloc());
  // The context reads from `bytes` without copying them, so those bytes must stay alive as long as
  // the returned HeifPrimary.
  if (heif_context_read_from_memory_without_copy(heic.context.get(), bytes.data(),
                                                 bytes.size(), nullptr).code != heif_error_Ok) {
    throw ImageError(kCorrupt);
  }
  heif_image_handle* raw_handle = nullptr;
  if (heif_context_get_primary_image_handle(heic.context.get(), &raw_handle).code !=
      heif_error_Ok) {
    throw ImageError(kCorrupt);
  }
  heic.handle.reset(raw_handle);
  // The size check uses the handle's dimensions, before anything is decoded.
  check_pixel_limit(heif_image_handle_get_width(raw_handle),
                    heif_image_handle_get_height(raw_handle));
  return heic;
}

// HEIF carries its rotation in the container, which libheif applies; only
// the focal length is taken from its EXIF item.
Decoded decode_heic(std::string_view bytes) {
  const HeifPrimary heic = open_heic(bytes);
  const auto& handle = heic.handle;
  heif_image* raw_image = nullptr;
  // Requests interleaved RGB so the single plane matches Image's three-bytes-per-pixel layout.
  if (heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                        heif_chroma_interleaved_RGB, nullptr).code != heif_error_Ok) {
    throw ImageError(kCorrupt);
  }
  std::unique_ptr<heif_image, void (*)(const heif_image*)> image(raw_image,
                                                                 heif_image_release);
  Decoded out;
  out.image.width = heif_image_get_width(image.get(), heif_channel_interleaved);
  out.image.height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (!plane) throw ImageError(kCorrupt);
  // Rows are copied one at a time because the plane's stride may be larger than width × 3.
  out.image.rgb.resize(size_t(out.image.width) * out.image.height * 3);
  for (int y = 0; y < out.image.height; ++y) {
    std::memcpy(&out.image.rgb[size_t(y) * out.image.width * 3], plane + size_t(y) * stride,
                size_t(out.image.width) * 3);
  }
  heif_item_id exif_id = 0;
  // Only the first Exif block is read.
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &exif_id, 1) == 1) {
    std::string block(heif_image_handle_get_metadata_size(handle.get(), exif_id), '\0');
    if (block.size() > 4 &&
        heif_image_handle_get_metadata(handle.get(), exif_id, block.data()).code ==
            heif_error_Ok) {
      // Example: a 100-byte block whose leading value is 6 is parsed from byte 4 + 6 = 10.
      const size_t offset = be32(block, 0);  // distance to the TIFF header
      // The bound keeps 4 + offset inside the block. Orientation is left at its default because
      // decode_photo never applies it to HEIC.
      if (offset < block.size() - 4) out.exif.focal35 = parse_exif(block.substr(4 + offset)).focal35;
    }
  }
  return out;
}

}  // namespace

// Checks run in a fixed order on the leading bytes only: the JPEG start-of-image marker, the
// 8-byte PNG signature, a RIFF header naming WEBP, then libheif's brand check on at most 64 bytes.
// Anything else is Unknown.
ImageFormat sniff_format(std::string_view b) {
  if (b.size() >= 3 && static_cast<uint8_t>(b[0]) == 0xFF &&
      static_cast<uint8_t>(b[1]) == 0xD8 && static_cast<uint8_t>(b[2]) == 0xFF) {
    return ImageFormat::Jpeg;
  }
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") {
    return ImageFormat::Webp;
  }
  if (b.size() >= 12 &&
      heif_check_filetype(reinterpret_cast<const uint8_t*>(b.data()),
                          static_cast<int>(std::min<size_t>(b.size(), 64))) ==
          heif_filetype_yes_supported) {
    return ImageFormat::Heic;
  }
  return ImageFormat::Unknown;
}

// Builds each output pixel by looking up its source pixel, and orientations 5 to 8 swap width and
// height. Example: orientation 6 on a 4×2 source gives a 2×4 output whose (0,0) reads source
// (0,1), the bottom-left pixel, which is a clockwise quarter turn. The value 1, and any value
// outside 1..8, returns an unchanged copy.
Image orient(const Image& src, int orientation) {
  if (orientation <= 1 || orientation > 8) return src;
  const bool swap = orientation >= 5;
  Image out;
  out.width = swap ? src.height : src.width;
  out.height = swap ? src.width : src.height;
  out.rgb.resize(src.rgb.size());
  const int w = src.width, h = src.height;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
      }
      std::memcpy(&out.rgb[(size_t(y) * out.width + x) * 3], &src.rgb[(size_t(sy) * w + sx) * 3], 3);
    }
  }
  return out;
}

namespace {

// One-dimensional area weights: output i covers source [i*r, (i+1)*r).
struct Span {
  int first;
  std::vector<float> weights;
};

// For each output index, lists the source pixels it overlaps and the share of each, with weights
// summing to 1. Example with src 5 and dst 2: the ratio is 2.5. Output 0 covers [0, 2.5) with
// weights 0.4, 0.4 and 0.2 from pixels 0 to 2. Output 1 covers [2.5, 5) with weights 0.2, 0.4 and
// 0.4 from pixels 2 to 4.
std::vector<Span> area_spans(int src, int dst) {
  std::vector<Span> spans(dst);
  const double ratio = double(src) / dst;
  for (int i = 0; i < dst; ++i) {
    const double a = i * ratio, b = (i + 1) * ratio;
    const int first = static_cast<int>(std::floor(a));
    // ceil(b) - 1 leaves out a pixel that starts exactly at b, and the min keeps rounding from
    // reaching past the last source pixel.
    const int last = std::min(src - 1, static_cast<int>(std::ceil(b)) - 1);
    spans[i].first = first;
    for (int s = first; s <= last; ++s) {
      const double cover = std::min<double>(b, s + 1) - std::max<double>(a, s);
      spans[i].weights.push_back(static_cast<float>(cover / ratio));
    }
  }
  return spans;
}

}  // namespace

// Resizes in two separable passes: a horizontal pass into float rows of the target width, then a
// vertical pass over those rows. Values are rounded to bytes only once. A same-size request
// returns a copy.
Image resize_area(const Image& src, int width, int height) {
  if (width == src.width && height == src.height) return src;
  const auto xs = area_spans(src.width, width);
  const auto ys = area_spans(src.height, height);
  // The intermediate buffer holds width × src.height × 3 floats.
  std::vector<float> rows(size_t(width) * src.height * 3);
  for (int y = 0; y < src.height; ++y) {
    const uint8_t* in = &src.rgb[size_t(y) * src.width * 3];
    float* out = &rows[size_t(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      float acc[3] = {0, 0, 0};
      for (size_t k = 0; k < xs[x].weights.size(); ++k) {
        const uint8_t* p = in + size_t(xs[x].first + k) * 3;
        for (int c = 0; c < 3; ++c) acc[c] += xs[x].weights[k] * p[c];
      }
      std::memcpy(out + size_t(x) * 3, acc, sizeof acc);
    }
  }
  Image out;
  out.width = width;
  out.height = height;
  out.rgb.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width * 3; ++i) {
      float acc = 0;
      for (size_t k = 0; k < ys[y].weights.size(); ++k) {
        acc += ys[y].weights[k] * rows[size_t(ys[y].first + k) * width * 3 + i];
      }
      // lround followed by clamp keeps each result in 0..255 despite float drift.
      out.rgb[size_t(y) * width * 3 + i] =
          static_cast<uint8_t>(std::clamp(std::lround(acc), 0L, 255L));
    }
  }
  return out;
}

// Reports how many pixels decode_photo holds before resizing: the turbojpeg-scaled size for JPEG,
// and the full header size for the other formats, which decode at full size. It reuses the same
// header helpers, so it refuses the same oversized or corrupt inputs.
int64_t decoded_pixels(std::string_view bytes, int max_long_side) {
  switch (sniff_format(bytes)) {
    case ImageFormat::Jpeg: {
      const TurboJpeg tj(tjInitDecompress(), tjDestroy);
      const Size size = jpeg_decoded_size(tj, bytes, max_long_side);
      return int64_t{size.width} * size.height;
    }
    case ImageFormat::Png: {
      png_image png{};
      begin_png(png, bytes);
      // Only the header was read, so the struct is freed at once; its width and height fields stay
      // readable.
      png_image_free(&png);
      return int64_t{png.width} * png.height;
    }
    case ImageFormat::Webp: {
      const Size size = webp_size(bytes);
      return int64_t{size.width} * size.height;
    }
    case ImageFormat::Heic: {
      const HeifPrimary heic = open_heic(bytes);
      const auto* handle = heic.handle.get();
      return int64_t{heif_image_handle_get_width(handle)} * heif_image_handle_get_height(handle);
    }
    case ImageFormat::Unknown: break;
  }
  throw ImageError(kUnknownFormat);
}

Photo decode_photo(std::string_view bytes, int max_long_side) {
  // An empty body is refused before sniffing.
  if (bytes.empty()) throw ImageError("上传的图片是空文件。");
  Photo photo;
  photo.format = sniff_format(bytes);
  Decoded decoded;
  switch (photo.format) {
    case ImageFormat::Jpeg: decoded = decode_jpeg(bytes, max_long_side); break;
    case ImageFormat::Png: decoded = decode_png(bytes); break;
    case ImageFormat::Webp: decoded = decode_webp(bytes); break;
    case ImageFormat::Heic: decoded = decode_heic(bytes); break;
    case ImageFormat::Unknown: throw ImageError(kUnknownFormat);
  }
  Image image = std::move(decoded.image);
  const int long_side = std::max(image.width, image.height);
  // Scales both sides by the same factor. Example: 4000 × 3000 with a limit of 1000 gives s = 0.25
  // and a 1000 × 750 result. max(1, …) keeps a thin side from rounding to 0, as the 1-pixel side
  // of 10000 × 1 would.
  if (max_long_side > 0 && long_side > max_long_side) {
    const double s = double(max_long_side) / long_side;
    image = resize_area(image, std::max(1, int(std::lround(image.width * s))),
                        std::max(1, int(std::lround(image.height * s))));
  }
  // Orientation is applied after shrinking, so fewer pixels are moved. Swapping sides keeps the
  // long side, so the limit still holds. HEIC passes 1, a no-op, because its rotation lives in the
  // container.
  photo.image = orient(image, photo.format == ImageFormat::Heic ? 1 : decoded.exif.orientation);
  photo.focal35 = decoded.exif.focal35;
  return photo;
}

// Compresses packed RGB with 4:2:0 chroma subsampling at the given quality.
std::string encode_jpeg(const Image& image, int quality) {
  std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj.get(), image.rgb.data(), image.width, 0, image.height, TJPF_RGB,
                  &buffer, &size, TJSAMP_420, quality, TJFLAG_FASTDCT) != 0) {
    throw ImageError(kCorrupt);
  }
  // The output buffer is allocated by turbojpeg, so it is copied into a string and released with
  // tjFree.
  std::string out(reinterpret_cast<char*>(buffer), size);
  tjFree(buffer);
  return out;
}

}  // namespace lumora
