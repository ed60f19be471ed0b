/*
 * Checks the SPZ encoder. spz_payload lays out an uncompressed byte stream: a 16-byte header, then
 * one block per attribute covering all splats in turn (positions, alphas, colours, scales,
 * rotations). write_spz wraps that stream in gzip. The local helpers read the layout back: gunzip
 * inflates the file, u32 reads header words, fixed24 turns a 24-bit signed fixed-point position
 * into a float, and splat builds one fixed test splat.
 */
#include "spz_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

namespace lumora {
namespace {

std::vector<uint8_t> gunzip(const std::vector<uint8_t>& gz) {
  z_stream z{};
  // A windowBits of 15 + 16 makes zlib expect a gzip wrapper rather than a bare zlib stream.
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  // The output buffer is a fixed 1 MiB and inflate runs once with Z_FINISH, so Z_STREAM_END is
  // only reached when the whole payload fits in it.
  std::vector<uint8_t> out(1 << 20);
  z.next_in = const_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  // memcpy avoids an unaligned load from an arbitrary offset.
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

float fixed24(const std::vector<uint8_t>& b, size_t at) {
  // The three bytes are little-endian; bit 23 is the sign, so 0xFFFFFF becomes 0xFFFFFF − 2^24 =
  // −1.
  int32_t v = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
  if (v & 0x800000) v -= 1 << 24;
  // With 12 fractional bits, as the header check below expects, 1.5 is stored as 6144, and 6144 /
  // 4096 = 1.5.
  return static_cast<float>(v) / (1 << kSpzFractionalBits);
}

Splat splat(float x, float y, float z) {
  Splat s{};
  s.position[0] = x;
  s.position[1] = y;
  s.position[2] = z;
  s.scale[0] = s.scale[1] = s.scale[2] = 0.05f;
  s.rotation[0] = 1;
  s.color[0] = 255;
  s.color[1] = 128;
  s.color[2] = 0;
  s.opacity = 0.5f;
  return s;
}

TEST(SpzWriter, WritesTheHeaderAndEveryAttributeBlockInOrder) {
  const std::vector<Splat> splats{splat(1.5f, -2.25f, 1000.0f), splat(0, 0, 0)};
  const auto raw = spz_payload(splats);
  // The header is 16 bytes. Each splat adds 9 position bytes (three 24-bit values), 1 alpha, 3
  // colour, 3 scale and 3 rotation bytes, so two splats give 16 + 38 = 54.
  ASSERT_EQ(raw.size(), 16u + 2 * (9 + 1 + 3 + 3 + 3));
  EXPECT_EQ(u32(raw, 0), kSpzMagic);
  EXPECT_EQ(u32(raw, 4), 2u);
  EXPECT_EQ(u32(raw, 8), 2u);
  EXPECT_EQ(raw[12], 0);   // no spherical harmonics
  EXPECT_EQ(raw[13], 12);  // fractional bits
  EXPECT_FLOAT_EQ(fixed24(raw, 16), 1.5f);
  EXPECT_FLOAT_EQ(fixed24(raw, 19), -2.25f);
  EXPECT_FLOAT_EQ(fixed24(raw, 22), 1000.0f);
  // Positions for both splats end at 16 + 2 × 9 = 34. Alphas then take 2 bytes, and colours and
  // scales take 2 × 3 each.
  const size_t alphas = 16 + 18, colors = alphas + 2, scales = colors + 6, rotations = scales + 6;
  // The test expects an opacity of 0.5 to be stored as 128.
  EXPECT_EQ(raw[alphas], 128);
  // Colour 1.0 → coefficient 1.772 → 0.15 × 255 × 1.772 + 127.5 ≈ 195; 0.5 → 128; 0 → 60.
  EXPECT_EQ(raw[colors], 195);
  EXPECT_EQ(raw[colors + 1], 128);
  EXPECT_EQ(raw[colors + 2], 60);
  // Scale is stored as (ln scale + 10) × 16: ln 0.05 ≈ −2.996 gives 7.004 × 16 ≈ 112.
  EXPECT_EQ(raw[scales], static_cast<uint8_t>(std::lround((std::log(0.05f) + 10) * 16)));
  // The identity quaternion has x = 0, which maps through v × 127.5 + 127.5 to 127.5 and rounds to
  // 128.
  EXPECT_EQ(raw[rotations], 128);
}

TEST(SpzWriter, StoresTheRotationWithANonNegativeW) {
  Splat s = splat(0, 0, 0);
  // w is −0.5 here, so the writer must negate the whole quaternion. The stored x then becomes −0.5
  // → lround(63.75) = 64, and y becomes 0.5 → lround(191.25) = 191.
  const float q[4] = {-0.5f, 0.5f, -0.5f, 0.5f};
  std::memcpy(s.rotation, q, sizeof q);
  const auto raw = spz_payload({s});
  // With one splat, the rotation block starts after the header and that splat's 9 + 1 + 3 + 3
  // bytes.
  const size_t rotations = 16 + 9 + 1 + 3 + 3;
  EXPECT_EQ(raw[rotations], static_cast<uint8_t>(std::lround(-0.5f * 127.5f + 127.5f)));
  EXPECT_EQ(raw[rotations + 1], static_cast<uint8_t>(std::lround(0.5f * 127.5f + 127.5f)));
}

TEST(SpzWriter, ClampsPositionsBeyondTheFixedPointRange) {
  const auto raw = spz_payload({splat(1e6f, -1e6f, 0)});
  // 24 bits with 12 fractional bits span about ±2048 (the top value is 8388607 / 4096 ≈
  // 2047.9998), so ±1e6 must clamp to the ends, within the 0.001 tolerance.
  EXPECT_NEAR(fixed24(raw, 16), 2048.0f, 0.001f);
  EXPECT_NEAR(fixed24(raw, 19), -2048.0f, 0.001f);
}

TEST(SpzWriter, CompressesThePayloadAsOneGzipStream) {
  std::vector<Splat> splats;
  for (int i = 0; i < 500; ++i) splats.push_back(splat(i * 0.01f, 0, 1));
  const auto file = write_spz(splats);
  // 0x1f 0x8b are the gzip magic bytes.
  EXPECT_EQ(file[0], 0x1f);
  EXPECT_EQ(file[1], 0x8b);
  // Decompressing the whole file yields exactly the payload, so everything sits in one gzip
  // member.
  EXPECT_EQ(gunzip(file), spz_payload(splats));
}

}  // namespace
}  // namespace lumora
