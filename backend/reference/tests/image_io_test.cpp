/*
 * Tests the image input and output helpers: Exif parsing, orientation, decoding of JPEG, PNG, WebP
 * and HEIC, refusal of broken input, and area resizing. The helpers at the top build test files by
 * hand: a TIFF block with Exif tags, a JPEG with an APP1 segment spliced in, PNG chunks with their
 * CRC, and lossless PNG, WebP and HEIC encodings of an Image. The tests feed these bytes to
 * parse_exif, decode_photo, orient and resize_area and compare sizes, pixels and the parsed facts.
 */
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include "exif.h"
#include "image_io.h"
#include "test_support.h"

namespace lumora {
namespace {

// Appends the low byte first, so put16(s, 0x0112) adds 0x12 then 0x01, as the "II" header
// requires.
void put16(std::string& s, uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); }
void put32(std::string& s, uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }
void put32be(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
}

// A little-endian TIFF block with Orientation and FocalLengthIn35mmFilm.
std::string exif_block(uint16_t orientation, uint16_t focal35) {
  // Header is 8 bytes: byte-order mark, the magic 42, then the offset of IFD0, which starts right
  // after it.
  std::string t = "II";
  put16(t, 42);
  put32(t, 8);
  put16(t, 2);                                    // IFD0 at 8: two entries
  put16(t, 0x0112), put16(t, 3), put32(t, 1), put16(t, orientation), put16(t, 0);
  // Exif IFD pointer, type LONG; 38 is where IFD0 ends: 8 header bytes, a 2-byte count, two
  // 12-byte entries and a 4-byte next-IFD offset.
  put16(t, 0x8769), put16(t, 4), put32(t, 1), put32(t, 38);
  put32(t, 0);                                    // no next IFD
  put16(t, 1);                                    // Exif IFD at 38
  // Type 3 is SHORT, so the value sits inline in the first two of the four value bytes, padded
  // with zero.
  put16(t, 0xA405), put16(t, 3), put32(t, 1), put16(t, focal35), put16(t, 0);
  put32(t, 0);
  return t;
}

std::string jpeg_with_exif(const Image& img, const std::string& tiff) {
  const std::string jpeg = encode_jpeg(img, 95);
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The APP1 length is big-endian and counts its own two bytes but not the marker.
  std::string segment = "\xFF\xE1";
  segment += char((payload.size() + 2) >> 8), segment += char((payload.size() + 2) & 0xFF);
  // Splices the segment right after the 2-byte SOI marker, ahead of every other segment.
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

std::string png_chunk(const std::string& type, const std::string& data) {
  std::string c;
  put32be(c, static_cast<uint32_t>(data.size()));
  c += type + data;
  // The CRC covers type and data only, so it skips the 4 length bytes at the front.
  put32be(c, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4),
                                         static_cast<uInt>(c.size() - 4))));
  return c;
}

std::string png_of(const Image& img) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = img.width;
  png.height = img.height;
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call only sizes the buffer; a row stride of 0 lets libpng derive it from width and
  // RGB format.
  png_image_write_get_memory_size(png, size, 0, img.rgb.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&png, out.data(), &size, 0, img.rgb.data(), 0, nullptr);
  // Trims to the size the write call actually reports.
  out.resize(size);
  return out;
}

std::string webp_of(const Image& img) {
  uint8_t* data = nullptr;
  // Row stride is width × 3 because pixels are packed RGB; the buffer the encoder allocates is
  // copied out and then freed with WebPFree.
  const size_t size = WebPEncodeLosslessRGB(img.rgb.data(), img.width, img.height,
                                            img.width * 3, &data);
  std::string out(reinterpret_cast<char*>(data), size);
  WebPFree(data);
  return out;
}

// HEIC through libheif's HEVC encoder; empty when the machine has none.
std::string heic_of(const Image& img) {
  if (!heif_have_encoder_for_format(heif_compression_HEVC)) return {};
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
  heif_encoder_set_lossy_quality(encoder, 90);
  heif_image* image = nullptr;
  heif_image_create(img.width, img.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, img.width, img.height, 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < img.height; ++y) {
    // Copies row by row because the plane's stride can be wider than width × 3.
    std::copy_n(&img.rgb[size_t(y) * img.width * 3], img.width * 3, plane + size_t(y) * stride);
  }
  heif_context_encode_image(ctx, image, encoder, nullptr, nullptr);
  heif_writer writer{};
  writer.writer_api_version = 1;
  // Appends each chunk libheif emits to the std::string passed as the user pointer, gathering the
  // whole file in memory.
  writer.write = [](heif_context*, const void* data, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
  };
  std::string out;
  heif_context_write(ctx, &writer, &out);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(ctx);
  return out;
}

// 2 × 3 image whose pixel (x, y) has red = 10·x + y.
Image labelled() {
  Image img{2, 3, std::vector<uint8_t>(18, 0)};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 2; ++x) img.rgb[(y * 2 + x) * 3] = uint8_t(10 * x + y);
  }
  return img;
}

TEST(Orientation, EveryExifOrientationMapsPixelsAsTheStandardSays) {
  // First row of the displayed image, as source labels 10·x + y.
  struct Case {
    int orientation;
    int width, height;
    std::vector<int> first_row;
  };
  // Worked case for 6: the output is 3 × 2 and its first row is the source's left column read
  // bottom to top, (0,2), (0,1), (0,0), so labels 2, 1, 0.
  const Case cases[] = {
      {1, 2, 3, {0, 10}},     {2, 2, 3, {10, 0}},     {3, 2, 3, {12, 2}},
      {4, 2, 3, {2, 12}},     {5, 3, 2, {0, 1, 2}},   {6, 3, 2, {2, 1, 0}},
      {7, 3, 2, {12, 11, 10}}, {8, 3, 2, {10, 11, 12}},
  };
  for (const auto& c : cases) {
    const Image out = orient(labelled(), c.orientation);
    ASSERT_EQ(out.width, c.width) << c.orientation;
    ASSERT_EQ(out.height, c.height) << c.orientation;
    for (int x = 0; x < out.width; ++x) {
      // Only the red channel carries the label; green and blue stay zero.
      EXPECT_EQ(out.rgb[x * 3], c.first_row[x]) << "orientation " << c.orientation;
    }
  }
}

TEST(Exif, ReadsOrientationAndFocalInBothByteOrders) {
  const ExifFacts le = parse_exif(exif_block(6, 26));
  EXPECT_EQ(le.orientation, 6);
  EXPECT_EQ(le.focal35, 26);
  // The same block in Motorola order.
  std::string be = "MM";
  be += std::string("\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x03\0\0\0\0\0\0", 24);
  EXPECT_EQ(parse_exif(be).orientation, 3);
  EXPECT_EQ(parse_exif("not exif").orientation, 1);
  // Cut at 20 bytes, inside IFD0's first entry, so the Exif IFD at 38 is out of reach and focal35
  // falls back to 0.
  EXPECT_EQ(parse_exif(exif_block(6, 26).substr(0, 20)).focal35, 0);  // cut short
}

TEST(Decode, EveryFormatWithOrientationAndFocal) {
  const Image img = testing::gradient_image(60, 40);
  const Photo jpeg = decode_photo(jpeg_with_exif(img, exif_block(6, 50)), 0);
  EXPECT_EQ(jpeg.format, ImageFormat::Jpeg);
  // Orientation 6 swaps the 60 × 40 source to 40 × 60; a long side of 0 leaves the size unchanged.
  EXPECT_EQ(jpeg.image.width, 40);  // rotated a quarter turn
  EXPECT_EQ(jpeg.image.height, 60);
  EXPECT_EQ(jpeg.focal35, 50);

  std::string png = png_of(img);
  // Offset 33 is the 8-byte signature plus the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4
  // CRC).
  png.insert(33, png_chunk("eXIf", exif_block(8, 35)));  // after the IHDR chunk
  const Photo png_photo = decode_photo(png, 0);
  EXPECT_EQ(png_photo.image.width, 40);
  EXPECT_EQ(png_photo.focal35, 35);
  // PNG is lossless, so the decoded pixels must match orient applied directly, byte for byte.
  EXPECT_EQ(png_photo.image.rgb, orient(img, 8).rgb);  // lossless

  const Photo webp = decode_photo(webp_of(img), 30);
  EXPECT_EQ(webp.format, ImageFormat::Webp);
  // A long side of 60 scaled to 30 halves both sides, giving 30 × 20.
  EXPECT_EQ(webp.image.width, 30);  // shrunk to the long side asked for
  EXPECT_EQ(webp.image.height, 20);
}

TEST(Decode, Heic) {
  const std::string heic = heic_of(testing::gradient_image(64, 48));
  if (heic.empty()) GTEST_SKIP() << "no HEVC encoder to make a sample";
  const Photo photo = decode_photo(heic, 0);
  EXPECT_EQ(photo.format, ImageFormat::Heic);
  EXPECT_EQ(photo.image.width, 64);
  EXPECT_EQ(photo.image.height, 48);
  // Half a valid HEIC must raise ImageError rather than return a partial image.
  EXPECT_THROW(decode_photo(heic.substr(0, heic.size() / 2), 0), ImageError);
}

TEST(Decode, RefusesWhatIsNotAWholeImage) {
  const std::string jpeg = encode_jpeg(testing::gradient_image(64, 64), 90);
  std::string bomb = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32be(ihdr, 30000), put32be(ihdr, 30000);
  // Bit depth 8 and colour type 2 (RGB), so the header claims 30000 × 30000 truecolour pixels
  // while IDAT holds only 16 zero bytes.
  ihdr += std::string("\x08\x02\0\0\0", 5);
  bomb += png_chunk("IHDR", ihdr) + png_chunk("IDAT", std::string(16, '\0'));
  const std::string cases[] = {
      "",
      "hello, this is plain text and no picture",
      jpeg.substr(0, jpeg.size() / 2),
      png_of(testing::gradient_image(16, 16)).substr(0, 60),
      webp_of(testing::gradient_image(16, 16)).substr(0, 30),
      bomb,
  };
  for (const auto& bytes : cases) {
    EXPECT_THROW(decode_photo(bytes, 0), ImageError) << bytes.size() << " bytes";
  }
  try {
    decode_photo(bomb, 0);
  } catch (const ImageError& e) {
    // The bomb's error message must carry the pixel-limit wording, not just any ImageError.
    EXPECT_NE(std::string(e.what()).find("像素"), std::string::npos);
  }
}

TEST(Resize, AreaAverageKeepsFlatColourAndMean) {
  Image flat{9, 6, std::vector<uint8_t>(9 * 6 * 3, 77)};
  const Image small = resize_area(flat, 4, 3);
  // Averaging a flat 9 × 6 field into 4 × 3 must leave every channel at 77, with no rounding drift
  // at the uneven cell borders.
  for (uint8_t v : small.rgb) EXPECT_EQ(v, 77);
}

}  // namespace
}  // namespace lumora
