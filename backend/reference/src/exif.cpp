/*
 * Reads a photo's orientation and 35 mm focal length from a TIFF-structured EXIF block, and finds
 * such a block inside a JPEG. TiffReader wraps the bytes and picks the byte order once from the
 * header. Every read past the end returns nullopt, so parse_exif can stop at the first failed read
 * and keep the defaults. parse_exif takes IFD0's offset from byte 4 and looks up Orientation
 * there. It then follows the Exif IFD pointer to find the focal length.
 */
#include "exif.h"

#include <optional>

namespace lumora {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kExifIfdTag = 0x8769;
constexpr uint16_t kFocal35Tag = 0xA405;

class TiffReader {
 public:
  explicit TiffReader(std::string_view data) : data_(data) {
    // Any header other than "II" is read big-endian; valid() then rejects headers that are neither
    // "II" nor "MM".
    little_ = data.size() >= 2 && data[0] == 'I' && data[1] == 'I';
  }

  bool valid() const {
    return data_.size() >= 8 && (little_ || (data_[0] == 'M' && data_[1] == 'M')) &&
           u16(2).value_or(0) == 42;
  }

  std::optional<uint32_t> u16(size_t at) const {
    if (at + 2 > data_.size()) return std::nullopt;
    const auto b = [&](size_t i) { return static_cast<uint8_t>(data_[at + i]); };
    // Example: bytes 2A 00 read little-endian give 42, the TIFF magic checked by valid().
    return little_ ? b(0) | b(1) << 8 : b(0) << 8 | b(1);
  }

  std::optional<uint32_t> u32(size_t at) const {
    auto lo = u16(at), hi = u16(at + 2);
    if (!lo || !hi) return std::nullopt;
    return little_ ? (*hi << 16 | *lo) : (*lo << 16 | *hi);
  }

  // Value of a SHORT or LONG entry with `tag` in the IFD at `ifd`.
  std::optional<uint32_t> find(size_t ifd, uint16_t tag) const {
    auto count = u16(ifd);
    if (!count) return std::nullopt;
    // An IFD is a 2-byte entry count followed by 12-byte entries: tag, type, value count, then the
    // value or offset at entry+8. All offsets are measured from the start of the TIFF header.
    for (uint32_t i = 0; i < *count; ++i) {
      const size_t entry = ifd + 2 + 12 * i;
      auto entry_tag = u16(entry), type = u16(entry + 2);
      if (!entry_tag || !type) return std::nullopt;
      if (*entry_tag != tag) continue;
      // Type 3 is SHORT and type 4 is LONG; an entry of any other type ends the search with
      // nothing.
      if (*type == 3) return u16(entry + 8);
      if (*type == 4) return u32(entry + 8);
      return std::nullopt;
    }
    return std::nullopt;
  }

 private:
  std::string_view data_;
  bool little_ = false;
};

}  // namespace

ExifFacts parse_exif(std::string_view tiff) {
  ExifFacts facts;
  // The prefix is stripped so that IFD offsets, which count from the byte-order mark, line up with
  // offset 0.
  if (tiff.starts_with(std::string_view("Exif\0\0", 6))) tiff.remove_prefix(6);
  TiffReader reader(tiff);
  if (!reader.valid()) return facts;
  const auto ifd0 = reader.u32(4);
  if (!ifd0) return facts;
  // An orientation outside 1..8 is ignored and the default 1 stays.
  if (auto o = reader.find(*ifd0, kOrientationTag); o && *o >= 1 && *o <= 8) {
    facts.orientation = static_cast<int>(*o);
  }
  if (auto exif_ifd = reader.find(*ifd0, kExifIfdTag)) {
    if (auto f = reader.find(*exif_ifd, kFocal35Tag); f && *f > 0 && *f < 2000) {
      facts.focal35 = *f;
    }
  }
  return facts;
}

std::string_view find_jpeg_exif(std::string_view jpeg) {
  // The first two bytes are skipped as SOI without being checked.
  size_t at = 2;  // after SOI
  while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
    const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
    if (marker == 0xDA || marker == 0xD9) break;  // image data follows
    const size_t length = static_cast<uint8_t>(jpeg[at + 2]) << 8 |
                          static_cast<uint8_t>(jpeg[at + 3]);
    // A segment's length counts its own two length bytes but not the marker, hence the 2 + length
    // step.
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    std::string_view body = jpeg.substr(at + 4, length - 2);
    if (marker == 0xE1 && body.starts_with(std::string_view("Exif\0\0", 6))) {
      // The returned view points into `jpeg` and is valid only while that buffer lives.
      return body.substr(6);
    }
    at += 2 + length;
  }
  return {};
}

}  // namespace lumora
