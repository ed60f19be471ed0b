/*
 * Turns a level-1, one-section .ksplat back into splats by reading the file header, then the
 * section header, then the partial-bucket sizes and the bucket centres, then each bucket's 24-byte
 * records in file order. It follows the layout write_ksplat produces and shares its header sizes
 * and per-splat byte count. It undoes that writer's quantisation: positions come back as stored
 * offsets times a step from the bucket centre, and scale and rotation come back through
 * half_to_float.
 */
#include "ksplat_reader.h"

#include <array>
#include <stdexcept>

#include "byte_reader.h"
#include "ksplat_writer.h"

namespace lumora {

std::vector<Splat> read_ksplat(const std::vector<uint8_t>& file) {
  // Offset 4 holds the section count and offset 20 the compression level, where write_ksplat puts
  // them.
  if (read_le<uint32_t>(file, 4) != 1 || read_le<uint16_t>(file, 20) != kKsplatCompressionLevel)
    throw std::runtime_error("not a one-section ksplat file at compression level 1");
  const size_t section = kKsplatHeaderBytes;
  const uint32_t count = read_le<uint32_t>(file, section + 4);
  const uint32_t bucket_size = read_le<uint32_t>(file, section + 8);
  const uint32_t buckets = read_le<uint32_t>(file, section + 12);
  const float block = read_le<float>(file, section + 16);
  const uint16_t bucket_bytes = read_le<uint16_t>(file, section + 20);
  const uint32_t range = read_le<uint32_t>(file, section + 24);
  const uint32_t full = read_le<uint32_t>(file, section + 32);
  const uint32_t partial = read_le<uint32_t>(file, section + 36);
  // Each bucket centre is three float32, so 12 bytes; a zero range would make the position step
  // below divide by zero.
  if (full + partial != buckets || bucket_bytes != 12 || range == 0)
    throw std::runtime_error("ksplat section header is inconsistent");

  size_t at = section + kKsplatSectionHeaderBytes;
  std::vector<uint32_t> sizes(buckets, bucket_size);
  // Only partial buckets store their size, one uint32 each; full buckets take the header's bucket
  // size.
  for (uint32_t b = full; b < buckets; ++b, at += 4) sizes[b] = read_le<uint32_t>(file, at);
  std::vector<std::array<float, 3>> centres(buckets);
  for (auto& c : centres)
    for (float& v : c) v = read_le<float>(file, at), at += 4;

  // Offsets span 0..2·range around the centre, so one unit is half a block edge over range: with
  // block 5 and range 32767, a stored 32767 lands on the centre and 65534 about 2.5 past it.
  const float step = block / 2 / float(range);
  std::vector<Splat> splats;
  splats.reserve(count);
  for (uint32_t b = 0; b < buckets; ++b) {
    for (uint32_t i = 0; i < sizes[b]; ++i, at += kKsplatBytesPerSplat) {
      // Checked before each push, so a table that claims more splats than counted is refused.
      if (splats.size() == count) throw std::runtime_error("ksplat buckets hold more splats than counted");
      Splat s{};
      for (int a = 0; a < 3; ++a)
        s.position[a] = centres[b][a] + (float(read_le<uint16_t>(file, at + 2 * a)) - float(range)) * step;
      for (int a = 0; a < 3; ++a) s.scale[a] = half_to_float(read_le<uint16_t>(file, at + 6 + 2 * a));
      for (int a = 0; a < 4; ++a) s.rotation[a] = half_to_float(read_le<uint16_t>(file, at + 12 + 2 * a));
      for (int a = 0; a < 3; ++a) s.color[a] = read_le<uint8_t>(file, at + 20 + a);
      s.opacity = float(read_le<uint8_t>(file, at + 23)) / 255.f;
      splats.push_back(s);
    }
  }
  if (splats.size() != count) throw std::runtime_error("ksplat buckets hold fewer splats than counted");
  return splats;
}

}  // namespace lumora
