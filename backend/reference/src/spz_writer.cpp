/*
 * Serialises splats into the SPZ layout and gzips it. spz_payload writes four little-endian u32
 * header fields (magic, version, count, then four bytes: degree 0, fractional bits, flags,
 * reserved). After the header comes one block per attribute, each running over all splats in input
 * order. The blocks are positions (9 bytes a splat), opacity (1), colour (3), log scale (3) and
 * rotation (3), 19 bytes a splat in all, which matches the reserve. write_spz wraps that payload
 * in a single gzip stream.
 */
#include "spz_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lumora {
namespace {

// Spherical-harmonic band-0 constant: colour = 0.5 + kShC0 × coefficient.
constexpr float kShC0 = 0.28209479177387814f;
// SPZ stores band-0 coefficients scaled by 0.15 around the middle of a byte.
constexpr float kColorScale = 0.15f;

// Rounds to nearest and saturates, so out-of-range values become 0 or 255.
uint8_t to_byte(float v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Little-endian, lowest byte first.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_fixed24(std::vector<uint8_t>& out, float v) {
  const long limit = (1L << 23) - 1;
  // Signed fixed point with 12 fractional bits, clamped to ±(2^23−1), about ±2048 m. For example,
  // 1.5 m gives 6144, written as bytes 00 18 00; negative values keep their low 24
  // two's-complement bits.
  const long fixed = std::clamp(std::lround(v * (1 << kSpzFractionalBits)), -limit, limit);
  const uint32_t bits = static_cast<uint32_t>(fixed) & 0xffffff;
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

std::vector<uint8_t> gzip(const std::vector<uint8_t>& raw) {
  z_stream z{};
  // A windowBits value of 15 + 16 selects the gzip wrapper instead of zlib's; the level is 6.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip init failed");
  }
  // deflateBound gives the worst case, so one Z_FINISH call must finish the stream; any other
  // result throws.
  std::vector<uint8_t> out(deflateBound(&z, raw.size()) + 32);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip failed");
  return out;
}

}  // namespace

std::vector<uint8_t> spz_payload(const std::vector<Splat>& splats) {
  std::vector<uint8_t> out;
  out.reserve(16 + splats.size() * 19);
  put_u32(out, kSpzMagic);
  put_u32(out, kSpzVersion);
  put_u32(out, static_cast<uint32_t>(splats.size()));
  out.insert(out.end(), {0 /* sh degree */, kSpzFractionalBits, 0 /* flags */, 0});
  for (const Splat& s : splats) {
    for (float p : s.position) put_fixed24(out, p);
  }
  for (const Splat& s : splats) out.push_back(to_byte(s.opacity * 255.0f));
  for (const Splat& s : splats) {
    for (uint8_t c : s.color) {
      // Example: for c = 255, the coefficient is 0.5 / 0.28209 ≈ 1.7725, which scales to ×0.15×255
      // ≈ 67.8; adding 127.5 gives byte 195.
      const float coefficient = (c / 255.0f - 0.5f) / kShC0;
      out.push_back(to_byte(coefficient * kColorScale * 255.0f + 127.5f));
    }
  }
  for (const Splat& s : splats) {
    // Each byte is (ln scale + 10) × 16. The floor of 1e-6 avoids log 0. For example, 0.01 m gives
    // ln ≈ −4.605, so 5.395 × 16 ≈ 86; scales below about e^−10 saturate at 0.
    for (float scale : s.scale) out.push_back(to_byte((std::log(std::max(scale, 1e-6f)) + 10.0f) * 16.0f));
  }
  for (const Splat& s : splats) {
    // x, y, z of the unit quaternion with w ≥ 0 (q and −q are one rotation).
    const float* q = s.rotation;
    const float norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Dividing by the norm normalises the quaternion, and the sign flip makes w non-negative; a
    // zero quaternion keeps norm 1. Components in −1..1 map onto 0..255.
    const float sign = (q[0] < 0 ? -1.0f : 1.0f) / (norm > 0 ? norm : 1.0f);
    for (int i = 1; i < 4; ++i) out.push_back(to_byte(q[i] * sign * 127.5f + 127.5f));
  }
  return out;
}

std::vector<uint8_t> write_spz(const std::vector<Splat>& splats) {
  return gzip(spz_payload(splats));
}

}  // namespace lumora
