/*
 * Provides test helpers: a synthetic RGB picture, a decoder for the LMSGZ001 scene container, a
 * multipart/form-data body builder, and an unaligned float reader. The decoder checks a 20-byte
 * header, gunzips the rest, then undoes a per-block byte-plane layout of 32-byte records. For
 * transform 2 it also undoes a XOR of each record with the one before it.
 */
#include "test_support.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

namespace lumora::testing {

Image gradient_image(int width, int height) {
  Image img{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &img.rgb[(size_t(y) * width + x) * 3];
      // The disc is centred at half the width and 60% of the height, with a radius of a quarter of
      // the shorter side.
      const double dx = x - width * 0.5, dy = y - height * 0.6;
      const bool disc = dx * dx + dy * dy < std::pow(std::min(width, height) * 0.25, 2);
      // Red ramps from 40 at the left to 220 at the right. max(1, …) avoids dividing by zero for
      // an image one pixel wide.
      p[0] = static_cast<uint8_t>(40 + 180 * x / std::max(1, width - 1));
      p[1] = static_cast<uint8_t>(disc ? 200 : 60 + 120 * y / std::max(1, height - 1));
      p[2] = static_cast<uint8_t>(disc ? 40 : 200 - 150 * y / std::max(1, height - 1));
    }
  }
  return img;
}

namespace {

uint32_t u32_at(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Little-endian: the byte at at + 3 ends up most significant, so bytes 20 00 00 00 read as 32.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

std::optional<std::string> gunzip(const std::string& data) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[1 << 16];
  int result = Z_OK;
  // Drains the output in 64 KiB chunks while inflate returns Z_OK. Only Z_STREAM_END counts as
  // success; any other code ends in nullopt.
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> decode_container(const std::string& packed) {
  // The header is an 8-byte magic, then length, block and transform as little-endian u32 values at
  // 8, 12 and 16. At least one compressed byte must follow.
  if (packed.size() <= 20 || packed.compare(0, 8, "LMSGZ001") != 0) return std::nullopt;
  const uint32_t length = u32_at(packed, 8), block = u32_at(packed, 12),
                 transform = u32_at(packed, 16);
  // The length must be a positive whole number of 32-byte records, no larger than the fixed bound.
  if (length == 0 || length % 32 != 0 || length > 335'544'320) return std::nullopt;
  // Transform 1 is the plain plane layout; transform 2 adds the XOR step.
  if (block < 1 || block > 65536 || (transform != 1 && transform != 2)) return std::nullopt;
  const auto planes = gunzip(packed.substr(20));
  // The inflated size must equal the declared length exactly; a shorter or longer stream is
  // refused.
  if (!planes || planes->size() != length) return std::nullopt;
  std::string out(length, '\0');
  const size_t records = length / 32;
  // Records come in blocks of `block`, and the last block may be short. For example, 5 records
  // with block 2 give blocks of 2, 2 and 1.
  for (size_t first = 0; first < records; first += block) {
    const size_t n = std::min<size_t>(block, records - first);
    const char* in = planes->data() + first * 32;
    char* dst = out.data() + first * 32;
    for (size_t t = 0; t < n; ++t) {
      for (size_t k = 0; k < 32; ++k) {
        // Within a block of n records, byte k of record t sits in plane k at index t, so it is
        // read from k × n + t. With n = 2, byte 1 of record 0 is at index 2.
        char byte = in[k * n + t];
        // Each record after the first in a block was stored XORed with the previous one. dst
        // already holds that record decoded, which is why t must run in increasing order.
        if (transform == 2 && t > 0) byte = static_cast<char>(byte ^ dst[(t - 1) * 32 + k]);
        dst[t * 32 + k] = byte;
      }
    }
  }
  return out;
}

std::string multipart_body(const std::vector<FormField>& fields, const std::string& boundary) {
  std::string body;
  for (const auto& f : fields) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + f.name + "\"";
    if (!f.filename.empty()) {
      // Only file fields get a filename and a content type.
      body += "; filename=\"" + f.filename + "\"\r\nContent-Type: application/octet-stream";
    }
    body += "\r\n\r\n" + f.content + "\r\n";
  }
  // The closing delimiter is the boundary followed by "--".
  return body + "--" + boundary + "--\r\n";
}

float float_at(const std::string& bytes, size_t offset) {
  float v;
  // Reads in host byte order; memcpy lets the offset be unaligned.
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

}  // namespace lumora::testing
