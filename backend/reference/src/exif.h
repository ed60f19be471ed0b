// The two EXIF facts the reconstruction uses, read from a TIFF-structured
// EXIF block (as found in JPEG APP1, PNG eXIf, WebP EXIF and HEIF items).
#pragma once

#include <cstdint>
#include <string_view>

namespace lumora {

struct ExifFacts {
  int orientation = 1;    // 1..8, as the EXIF Orientation tag
  double focal35 = 0;     // FocalLengthIn35mmFilm in mm, 0 when absent
};

// `tiff` starts at the byte-order mark ("II" or "MM"); a leading "Exif\0\0"
// is skipped. Malformed blocks yield the defaults.
ExifFacts parse_exif(std::string_view tiff);

// Finds the EXIF block of a JPEG file (the APP1 "Exif" segment); empty when none.
std::string_view find_jpeg_exif(std::string_view jpeg);

}  // namespace lumora
