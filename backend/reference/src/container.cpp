/*
 * Packs a scene of 32-byte records into the container described in container.h. encode_container
 * checks the length and options, then walks the records in blocks of block_records. pack_block
 * rearranges each block into byte planes, optionally XOR-delta coded, and writes them at the same
 * offset the block came from, so blocks keep their places. It then writes the 20-byte header
 * (magic and three little-endian u32 fields) and appends a single gzip stream of the planes.
 */
#include "container.h"

#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace lumora {
namespace {

// Writes v little-endian, lowest byte first: 0x01020304 becomes 04 03 02 01.
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string gzip(const std::string& data, int level) {
  z_stream z{};
  // Window bits 15 + 16 make zlib write a gzip header and trailer instead of a zlib one.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound sizes the buffer for the worst case, so one Z_FINISH call can finish the stream;
  // the buffer is then cut down to total_out.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // deflateEnd runs before this check, so the stream is freed even when the call fails.
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

// Byte k of record t goes to k·count + t; with the delta, each record after
// the first is XORed with the record before it.
void pack_block(const char* records, size_t count, bool xor_delta, char* out) {
  for (size_t t = 0; t < count; ++t) {
    for (size_t k = 0; k < 32; ++k) {
      char byte = records[t * 32 + k];
      // The XOR uses the previous input record, not its coded form, so a reader undoes it by
      // XORing with the record it has just restored.
      if (xor_delta && t > 0) byte = static_cast<char>(byte ^ records[(t - 1) * 32 + k]);
      // With count 3, byte 0 of records 0, 1 and 2 lands at 0, 1 and 2, and byte 1 lands at 3, 4
      // and 5.
      out[k * count + t] = byte;
    }
  }
}

}  // namespace

std::string encode_container(const std::string& splat, uint32_t block_records,
                             uint32_t transform, int gzip_level) {
  if (splat.empty() || splat.size() % 32 != 0 || splat.size() > kContainerMaxLength) {
    throw std::invalid_argument("scene length must be a non-zero multiple of 32 up to 320 MiB");
  }
  if (block_records < 1 || block_records > 65536 || (transform != 1 && transform != 2)) {
    throw std::invalid_argument("bad block size or transform");
  }
  const size_t records = splat.size() / 32;
  std::string planes(splat.size(), '\0');
  for (size_t first = 0; first < records; first += block_records) {
    // The last block may be short: 100 records with block size 64 give a second block of 36, whose
    // planes are 36 bytes apart.
    const size_t count = std::min<size_t>(block_records, records - first);
    pack_block(splat.data() + first * 32, count, transform == 2, planes.data() + first * 32);
  }
  std::string out = "LMSGZ001";
  put_u32(out, static_cast<uint32_t>(splat.size()));
  // The header stores the requested block size, not the shorter count of the last block.
  put_u32(out, block_records);
  put_u32(out, transform);
  out += gzip(planes, gzip_level);
  return out;
}

}  // namespace lumora
