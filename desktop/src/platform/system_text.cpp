/*
 * Byte-level text helpers built on one strict UTF-8 sequence check. Validation stops at the first
 * bad sequence, while lossy decoding replaces a single byte and tries again at the next one. The
 * remaining helpers treat only ASCII letters and ASCII white space.
 */
#include "system_text.h"

namespace lumora {

namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is invalid.
size_t sequence_length(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  // Bytes below 0x80 are ASCII and stand alone.
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above would exceed
  // U+10FFFF. Those bytes, and continuation bytes used as a lead, get length 0.
  size_t len = lead >= 0xC2 && lead <= 0xDF   ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 0;
  // A sequence cut off by the end of the text is invalid.
  if (len == 0 || i + len > s.size()) return 0;
  unsigned char second = byte(i + 1);
  // Only the second byte has limits that depend on the lead; later bytes just need the 10xxxxxx
  // form.
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;         // overlong
  else if (lead == 0xED) high = 0x9F;   // surrogates
  else if (lead == 0xF0) low = 0x90;    // overlong
  else if (lead == 0xF4) high = 0x8F;   // beyond U+10FFFF
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t len = sequence_length(bytes, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t len = sequence_length(bytes, i);
    if (len == 0) {
      // One replacement character per invalid byte. For example, 0xC3 followed by '(' gives the
      // replacement character and then '(', because '(' fails as a second byte and is then read as
      // ASCII.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string_view trim(std::string_view text) {
  const char* space = " \t\n\r\f\v";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(space);
  // Empty or all-white-space text answers an empty view. Otherwise the view lies inside `text`,
  // which must outlive it.
  return text.substr(first, last - first + 1);
}

}  // namespace lumora
