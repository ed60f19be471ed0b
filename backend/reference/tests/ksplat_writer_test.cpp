// The .ksplat writer, checked by reading its files back with a reader written
// from the format (headers, buckets, 16-bit positions against bucket centres).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ksplat_writer.h"

namespace lumora {
namespace {

// Reads a T from any byte offset with memcpy, which avoids unaligned and type-punned access; there
// is no bounds check, so the offset plus sizeof(T) must lie inside bytes.
template <typename T>
T at(const std::vector<uint8_t>& bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// One splat as decoded from the file: positions rebuilt from their 16-bit offsets, scale and
// rotation widened from half floats, colour and alpha taken as the raw stored bytes.
struct ReadSplat {
  float position[3];
  float scale[3];
  float rotation[4];
  uint8_t rgba[4];
};

// Decodes a single-section, compression-level-1 file while checking its counts as it goes. The
// section header holds the splat count (+0), bucket size (+8), bucket count (+12), block size
// (+16), scale range (+24), storage size (+28) and the full and partial bucket counts (+32, +36).
// After it come one 4-byte size per partial bucket, one 12-byte centre per bucket, then the splats
// bucket by bucket.
std::vector<ReadSplat> read_ksplat(const std::vector<uint8_t>& f) {
  EXPECT_EQ(at<uint16_t>(f, 20), 1) << "compression level";
  const size_t s = kKsplatHeaderBytes;
  const uint32_t count = at<uint32_t>(f, s), bucket_size = at<uint32_t>(f, s + 8);
  const uint32_t buckets = at<uint32_t>(f, s + 12), full = at<uint32_t>(f, s + 32);
  const uint32_t partial = at<uint32_t>(f, s + 36);
  // A stored value q maps to centre + (q − range) · step with step = half block / range. So q =
  // range lands exactly on the centre, and q = 0 or 2·range lands half a block either side.
  const float half_block = at<float>(f, s + 16) / 2;
  const float step = half_block / float(at<uint32_t>(f, s + 24));
  EXPECT_EQ(full + partial, buckets);
  size_t cursor = s + kKsplatSectionHeaderBytes;
  // Full buckets come first and all hold bucket_size splats. Only the partial ones list their own
  // sizes.
  std::vector<uint32_t> sizes(full, bucket_size);
  for (uint32_t i = 0; i < partial; ++i, cursor += 4) sizes.push_back(at<uint32_t>(f, cursor));
  std::vector<const uint8_t*> centres;
  for (uint32_t b = 0; b < buckets; ++b, cursor += 12) centres.push_back(f.data() + cursor);
  // The storage size covers everything after the section header: the partial sizes, the centres
  // and the splat data.
  EXPECT_EQ(at<uint32_t>(f, s + 28), f.size() - s - kKsplatSectionHeaderBytes) << "storage size";
  std::vector<ReadSplat> out;
  for (uint32_t b = 0; b < buckets; ++b) {
    float centre[3];
    std::memcpy(centre, centres[b], 12);
    // Each splat record has three uint16 positions at +0, three half scales at +6, four half
    // rotations at +12 and RGBA at +20.
    for (uint32_t k = 0; k < sizes[b]; ++k, cursor += kKsplatBytesPerSplat) {
      ReadSplat r;
      for (int a = 0; a < 3; ++a)
        r.position[a] = (float(at<uint16_t>(f, cursor + 2 * a)) - float(at<uint32_t>(f, s + 24))) * step + centre[a];
      for (int a = 0; a < 3; ++a) r.scale[a] = half_to_float(at<uint16_t>(f, cursor + 6 + 2 * a));
      for (int a = 0; a < 4; ++a) r.rotation[a] = half_to_float(at<uint16_t>(f, cursor + 12 + 2 * a));
      std::memcpy(r.rgba, f.data() + cursor + 20, 4);
      out.push_back(r);
    }
  }
  EXPECT_EQ(out.size(), count);
  // The cursor must end exactly at the file's end, so trailing or missing bytes fail here.
  EXPECT_EQ(cursor, f.size());
  return out;
}

// The tag in red identifies a splat when it is read back. The scales span three orders of
// magnitude to exercise the half floats. The quaternion (0.5, −0.5, 0.5, 0.5) has unit length, and
// 0.8 opacity is expected back as alpha 204 (0.8 · 255).
Splat splat_at(float x, float y, float z, uint8_t tag) {
  Splat s{};
  s.position[0] = x, s.position[1] = y, s.position[2] = z;
  s.scale[0] = 0.002f, s.scale[1] = 0.03f, s.scale[2] = 1.5f;
  s.rotation[0] = 0.5f, s.rotation[1] = -0.5f, s.rotation[2] = 0.5f, s.rotation[3] = 0.5f;
  s.color[0] = tag, s.color[1] = 200, s.color[2] = 7;
  s.opacity = 0.8f;
  return s;
}

TEST(KsplatWriter, EverySplatReadsBackFromFullAndPartialBuckets) {
  // 300 splats in one cube (a full bucket and a partial one), a few far away
  // and on negative sides (buckets of their own).
  std::vector<Splat> splats;
  for (int i = 0; i < 300; ++i) splats.push_back(splat_at(0.01f * i, 1.f, 2.f + 0.003f * i, uint8_t(i % 200)));
  splats.push_back(splat_at(-3.2f, -0.4f, 87.5f, 201));
  splats.push_back(splat_at(40.f, 12.f, 150.f, 202));
  const std::vector<uint8_t> file = write_ksplat(splats);
  // The 300 close splats fill one bucket and spill into a partial one, and each far splat gets a
  // partial bucket of its own: 1 full + 3 partial.
  EXPECT_EQ(at<uint32_t>(file, kKsplatHeaderBytes + 32), 1u) << "one full bucket";
  EXPECT_EQ(at<uint32_t>(file, kKsplatHeaderBytes + 36), 3u) << "three partial buckets";

  const std::vector<ReadSplat> back = read_ksplat(file);
  ASSERT_EQ(back.size(), splats.size());
  std::vector<bool> found(splats.size(), false);
  // One quantisation step, the largest rounding a 16-bit position may carry.
  const float tolerance = kKsplatBucketBlockSize / 2 / float(kKsplatScaleRange);
  for (const ReadSplat& r : back) {
    for (size_t i = 0; i < splats.size(); ++i) {
      const Splat& s = splats[i];
      // Tags repeat every 200 (i and i + 200 share one), so x and z must also match. found stops
      // one source splat from being claimed twice.
      if (found[i] || r.rgba[0] != s.color[0] || std::fabs(r.position[0] - s.position[0]) > tolerance ||
          std::fabs(r.position[2] - s.position[2]) > tolerance)
        continue;
      found[i] = true;
      EXPECT_NEAR(r.position[1], s.position[1], tolerance);
      // Half floats keep about 11 significant bits, so a relative error of 1e-3 is enough. The 0.5
      // rotation components are exact in half precision.
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(r.scale[a], s.scale[a], s.scale[a] * 1e-3);
      for (int a = 0; a < 4; ++a) EXPECT_FLOAT_EQ(r.rotation[a], s.rotation[a]);
      EXPECT_EQ(r.rgba[1], 200);
      EXPECT_EQ(r.rgba[2], 7);
      EXPECT_EQ(r.rgba[3], 204);
      break;
    }
  }
  for (size_t i = 0; i < splats.size(); ++i) EXPECT_TRUE(found[i]) << "splat " << i << " not read back";
}

TEST(KsplatWriter, HeaderDescribesOneSectionOfEverySplat) {
  const std::vector<uint8_t> file = write_ksplat({splat_at(0, 0, 1, 1), splat_at(0, 0, 2, 2)});
  EXPECT_EQ(file[0], 0);
  EXPECT_EQ(file[1], 1);
  EXPECT_EQ(at<uint32_t>(file, 4), 1u);
  EXPECT_EQ(at<uint32_t>(file, 8), 1u);
  EXPECT_EQ(at<uint32_t>(file, 12), 2u);
  EXPECT_EQ(at<uint32_t>(file, 16), 2u);
  // Two nearby splats make one partial bucket: one 4-byte size, one 12-byte centre and two 24-byte
  // records.
  EXPECT_EQ(file.size(), size_t(kKsplatHeaderBytes + kKsplatSectionHeaderBytes + 4 + 12 + 2 * 24));
}

TEST(HalfFloat, RoundTripsAcrossTheRange) {
  const struct { float value; float tolerance; } cases[] = {
      {0.f, 0.f}, {1.f, 0.f}, {-2.5f, 0.f}, {0.0001f, 1e-7f}, {3e-6f, 6e-8f},
      {0.999f, 5e-4f}, {65504.f, 0.f}, {1234.5f, 0.5f},
  };
  for (const auto& c : cases) EXPECT_NEAR(half_to_float(float_to_half(c.value)), c.value, c.tolerance) << c.value;
  EXPECT_EQ(float_to_half(1.f), 0x3c00);
  EXPECT_EQ(float_to_half(-2.f), 0xc000);
  // 1e6 is beyond the half range and must become infinity rather than wrap.
  EXPECT_TRUE(std::isinf(half_to_float(float_to_half(1e6f))));
}

}  // namespace
}  // namespace lumora
