/*
 * Serialises splats as a level-1 .ksplat. bucket_splats groups input indices by the cube of space
 * holding each position and cuts each group into buckets of up to kKsplatBucketSize, full ones
 * first. write_ksplat then fills the file header and the one section header, and appends the
 * partial-bucket sizes, every bucket centre and the 24-byte records from append_splat. Positions
 * are quantised against their bucket's centre by position_offset, and scale and rotation are
 * narrowed by float_to_half, which half_to_float reverses for the reader.
 */
#include "ksplat_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>

namespace lumora {
namespace {

using Cell = std::array<int32_t, 3>;

// A run of at most kKsplatBucketSize splats from one cube, all stored against that cube's centre.
struct Bucket {
  std::array<float, 3> centre;
  std::vector<uint32_t> splats;  // indices into the input
};

// Copies the value's bytes in host byte order; `out` must already reach offset + sizeof value.
template <typename T>
void put(std::vector<uint8_t>& out, size_t offset, T value) {
  std::memcpy(out.data() + offset, &value, sizeof value);
}

template <typename T>
void append(std::vector<uint8_t>& out, T value) {
  const size_t at = out.size();
  out.resize(at + sizeof value);
  put(out, at, value);
}

// Splats by cube of space, each cube cut into buckets of at most
// kKsplatBucketSize; full buckets come first, as readers expect.
std::vector<Bucket> bucket_splats(const std::vector<Splat>& splats, uint32_t& full_count) {
  std::map<Cell, std::vector<uint32_t>> cells;  // ordered: the file is deterministic
  for (uint32_t i = 0; i < splats.size(); ++i) {
    Cell cell;
    for (int a = 0; a < 3; ++a)
      cell[a] = int32_t(std::floor(splats[i].position[a] / kKsplatBucketBlockSize));
    cells[cell].push_back(i);
  }
  std::vector<Bucket> full, partial;
  for (const auto& [cell, members] : cells) {
    std::array<float, 3> centre;
    for (int a = 0; a < 3; ++a) centre[a] = (float(cell[a]) + 0.5f) * kKsplatBucketBlockSize;
    // A cube of 600 members becomes buckets of 256, 256 and 88; the first two go to `full`, the
    // last to `partial`.
    for (size_t start = 0; start < members.size(); start += kKsplatBucketSize) {
      const size_t end = std::min(members.size(), start + kKsplatBucketSize);
      Bucket b{centre, {members.begin() + long(start), members.begin() + long(end)}};
      (b.splats.size() == kKsplatBucketSize ? full : partial).push_back(std::move(b));
    }
  }
  // The split point the reader relies on: buckets before it hold exactly kKsplatBucketSize, those
  // after hold fewer.
  full_count = uint32_t(full.size());
  full.insert(full.end(), std::make_move_iterator(partial.begin()), std::make_move_iterator(partial.end()));
  return full;
}

uint16_t position_offset(float value, float centre) {
  const float step = kKsplatBucketBlockSize / 2 / float(kKsplatScaleRange);
  // The offset is biased by the range so the centre maps to 32767: a value 1 metre past the centre
  // is 1 / (2.5 / 32767) ≈ 13107 steps and is stored as 45874.
  const float q = std::round((value - centre) / step + float(kKsplatScaleRange));
  return uint16_t(std::clamp(q, 0.f, 65535.f));
}

void append_splat(std::vector<uint8_t>& out, const Splat& s, const std::array<float, 3>& centre) {
  for (int a = 0; a < 3; ++a) append(out, position_offset(s.position[a], centre[a]));
  for (float v : s.scale) append(out, float_to_half(v));
  for (float v : s.rotation) append(out, float_to_half(v));
  for (uint8_t c : s.color) append(out, c);
  // Opacity is clamped to 0..1 and then rounded, so 0.5 gives 127.5, which is stored as 128.
  append(out, uint8_t(std::lround(std::clamp(s.opacity, 0.f, 1.f) * 255.f)));
}

}  // namespace

uint16_t float_to_half(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  // The float's sign bit 31 moves to bit 15, where a half keeps its sign.
  const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
  const float magnitude = std::fabs(value);
  if (std::isnan(value)) return uint16_t(sign | 0x7e00u);
  // 65520 lies halfway between the largest half, 65504, and 65536, so it and anything above it
  // round up.
  if (magnitude >= 65520.f) return uint16_t(sign | 0x7c00u);  // rounds to infinity
  if (magnitude < 6.103515625e-05f) {                          // subnormal: steps of 2^-24
    // A result of 1024 at the top of this range is already the bit pattern of the smallest normal
    // half, so no carry is needed here.
    return uint16_t(sign | uint16_t(std::lrint(magnitude * 16777216.f)));
  }
  int exponent = 0;
  const float mantissa = std::frexp(magnitude, &exponent);  // magnitude = mantissa · 2^exponent
  // frexp puts the mantissa in [0.5, 1), so mantissa·2 − 1 is the fraction in [0, 1), scaled to 10
  // bits: 1.5 gives mantissa 0.75 and exponent 1, so fraction 512, biased exponent 15, giving
  // 0x3e00.
  long fraction = std::lrint((mantissa * 2.f - 1.f) * 1024.f);
  int biased = exponent - 1 + 15;
  if (fraction == 1024) {  // rounding carried into the exponent
    fraction = 0;
    ++biased;
  }
  return uint16_t(sign | uint16_t(biased << 10) | uint16_t(fraction));
}

float half_to_float(uint16_t half) {
  const float sign = (half & 0x8000u) ? -1.f : 1.f;
  const int exponent = (half >> 10) & 0x1f;
  const int fraction = half & 0x3ff;
  // Exponent 0 is subnormal, fraction × 2^-24, the inverse of the subnormal branch above; exponent
  // 31 is infinity or NaN.
  if (exponent == 0) return sign * std::ldexp(float(fraction), -24);
  if (exponent == 31) return fraction ? NAN : sign * INFINITY;
  return sign * std::ldexp(1.f + float(fraction) / 1024.f, exponent - 15);
}

std::vector<uint8_t> write_ksplat(const std::vector<Splat>& splats) {
  uint32_t full_count = 0;
  const std::vector<Bucket> buckets = bucket_splats(splats, full_count);
  const uint32_t partial_count = uint32_t(buckets.size()) - full_count;
  const uint32_t count = uint32_t(splats.size());
  const uint32_t bucket_bytes = 12;  // centre as three float32
  // Bytes after the section header: 4 per partial-bucket size, 12 per centre and 24 per splat; 600
  // splats in one cube give 4 + 3·12 + 600·24 = 14440.
  const uint32_t storage = partial_count * 4 + uint32_t(buckets.size()) * bucket_bytes +
                           count * kKsplatBytesPerSplat;

  // Zero-filled, so the fields not written below read as zero.
  std::vector<uint8_t> out(kKsplatHeaderBytes + kKsplatSectionHeaderBytes, 0);
  out[0] = 0;  // version 0.1
  out[1] = 1;
  put<uint32_t>(out, 4, 1);  // sections, at most and in use
  put<uint32_t>(out, 8, 1);
  put<uint32_t>(out, 12, count);  // splats, at most and in use
  put<uint32_t>(out, 16, count);
  put<uint16_t>(out, 20, kKsplatCompressionLevel);
  // Bytes 24..35: scene centre (0, 0, 0); 36..43: SH range (no SH stored).

  const size_t section = kKsplatHeaderBytes;
  put<uint32_t>(out, section + 0, count);
  put<uint32_t>(out, section + 4, count);
  put<uint32_t>(out, section + 8, kKsplatBucketSize);
  put<uint32_t>(out, section + 12, uint32_t(buckets.size()));
  put<float>(out, section + 16, kKsplatBucketBlockSize);
  put<uint16_t>(out, section + 20, uint16_t(bucket_bytes));
  put<uint32_t>(out, section + 24, kKsplatScaleRange);
  put<uint32_t>(out, section + 28, storage);
  put<uint32_t>(out, section + 32, full_count);
  put<uint32_t>(out, section + 36, partial_count);
  put<uint16_t>(out, section + 40, 0);  // spherical-harmonics degree

  out.reserve(out.size() + storage);
  // Sizes, then centres, then splats: the order read_ksplat consumes them in.
  for (uint32_t b = full_count; b < buckets.size(); ++b) append(out, uint32_t(buckets[b].splats.size()));
  for (const Bucket& b : buckets)
    for (float c : b.centre) append(out, c);
  // Splats are written bucket by bucket, so their order in the file follows the buckets, not the
  // input.
  for (const Bucket& b : buckets)
    for (uint32_t i : b.splats) append_splat(out, splats[i], b.centre);
  return out;
}

}  // namespace lumora
