// Writes Gaussian splats as a `.ksplat` file at compression level 1: a 4096-byte
// file header, one 1024-byte section header, the section's buckets (cubes of
// space whose centres the positions are stored against) and 24 bytes per
// splat: position as three 16-bit offsets from the bucket centre, scale (linear)
// and rotation (w x y z) as half floats, colour and opacity as RGBA bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "splats.h"

namespace lumora {

constexpr int kKsplatHeaderBytes = 4096;
constexpr int kKsplatSectionHeaderBytes = 1024;
constexpr int kKsplatCompressionLevel = 1;
constexpr int kKsplatBytesPerSplat = 24;
constexpr uint32_t kKsplatBucketSize = 256;       // splats per full bucket
constexpr float kKsplatBucketBlockSize = 5.0f;    // edge of a bucket's cube (metres)
constexpr uint32_t kKsplatScaleRange = 32767;     // 16-bit offsets span ±this

// The file; splats are stored grouped by bucket (full buckets first), so their
// order differs from `splats`.
std::vector<uint8_t> write_ksplat(const std::vector<Splat>& splats);

uint16_t float_to_half(float value);
float half_to_float(uint16_t half);

}  // namespace lumora
