/*
 * Writes splat lists as the binary Gaussian PLY and as the 32-byte `.splat` scene, and derives the
 * light preview either from splat objects or from existing `.splat` bytes. Both writers hand a
 * per-record encoder to write_records, which fills one buffer of up to 4096 records and writes it
 * before reusing it, so memory use does not grow with the scene. The PLY encoder stores colour as
 * SH DC, opacity as a logit and scale as a log. The `.splat` encoder keeps scale linear and packs
 * colour, opacity and rotation into eight bytes.
 */
#include "scene_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumora {
namespace {

// Factor applied to all three scale axes in both preview paths, so that the sparser preview still
// covers the surface.
constexpr float kPreviewEnlarge = 2.0f;

// Copies `values` to `at` and returns the position after them.
char* put_floats(char* at, std::initializer_list<float> values) {
  // memcpy lets a float land at any byte offset of the char buffer without alignment concerns; its
  // bytes are copied in host order.
  for (float v : values) {
    std::memcpy(at, &v, sizeof v);
    at += sizeof v;
  }
  return at;
}

// Streams fixed-size records through one reused buffer.
template <size_t kRecord, typename Encode>
void write_records(std::ostream& out, const std::vector<Splat>& splats, Encode encode) {
  constexpr size_t kBatch = 4096;
  std::vector<char> buffer(kBatch * kRecord);
  for (size_t first = 0; first < splats.size(); first += kBatch) {
    // The last batch may be short: 10,000 splats are written as 4096, 4096 and 1808 records, and
    // only count * kRecord bytes of the buffer go out.
    const size_t count = std::min(kBatch, splats.size() - first);
    for (size_t i = 0; i < count; ++i) encode(splats[first + i], buffer.data() + i * kRecord);
    out.write(buffer.data(), static_cast<std::streamsize>(count * kRecord));
  }
}

uint8_t quaternion_byte(float q) {
  // Maps a rotation component in [-1, 1] to a byte: -1 gives 0, 0 gives 128, and 1 gives 256,
  // which is clamped to 255; values outside the range are clamped as well.
  return static_cast<uint8_t>(std::clamp(std::lround(q * 128.f + 128.f), 0L, 255L));
}

}  // namespace

void write_ply(std::ostream& out, const std::vector<Splat>& splats) {
  out <<
      "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(splats.size()) +
      "\nproperty float x\nproperty float y\nproperty float z\n"
      "property float f_dc_0\nproperty float f_dc_1\nproperty float f_dc_2\n"
      "property float opacity\n"
      "property float scale_0\nproperty float scale_1\nproperty float scale_2\n"
      "property float rot_0\nproperty float rot_1\nproperty float rot_2\nproperty float rot_3\n"
      "end_header\n";
  write_records<14 * sizeof(float)>(out, splats, [](const Splat& s, char* at) {
    // The clamp keeps the logit finite, since opacity 0 would give log(0) and opacity 1 a division
    // by zero; opacity 0.5 is stored as log(1) = 0.
    const float alpha = std::clamp(s.opacity, 1e-4f, 1.f - 1e-4f);
    // Colour byte 255 becomes (1 − 0.5) / kShC0 ≈ 1.77 and byte 0 becomes ≈ −1.77, so a reader
    // gets the colour back as 0.5 + kShC0 · f_dc.
    put_floats(at, {s.position[0], s.position[1], s.position[2],
                     (s.color[0] / 255.f - 0.5f) / kShC0, (s.color[1] / 255.f - 0.5f) / kShC0,
                     (s.color[2] / 255.f - 0.5f) / kShC0, std::log(alpha / (1.f - alpha)),
                     std::log(s.scale[0]), std::log(s.scale[1]), std::log(s.scale[2]),
                     s.rotation[0], s.rotation[1], s.rotation[2], s.rotation[3]});
  });
}

void write_splat(std::ostream& out, const std::vector<Splat>& splats) {
  write_records<32>(out, splats, [](const Splat& s, char* at) {
    at = put_floats(at, {s.position[0], s.position[1], s.position[2], s.scale[0], s.scale[1],
                         s.scale[2]});
    // Opacity is clamped to [0, 1] and rounded to a byte, so 0.5 is stored as 128.
    const uint8_t tail[8] = {s.color[0],
                             s.color[1],
                             s.color[2],
                             static_cast<uint8_t>(std::lround(std::clamp(s.opacity, 0.f, 1.f) * 255.f)),
                             quaternion_byte(s.rotation[0]),
                             quaternion_byte(s.rotation[1]),
                             quaternion_byte(s.rotation[2]),
                             quaternion_byte(s.rotation[3])};
    std::memcpy(at, tail, sizeof tail);
  });
}

std::vector<Splat> preview_splats(const std::vector<Splat>& splats) {
  std::vector<Splat> out;
  // s is a copy, so enlarging its scale leaves the caller's splats unchanged.
  for (Splat s : splats) {
    if (!s.in_preview) continue;
    for (float& axis : s.scale) axis *= kPreviewEnlarge;
    out.push_back(s);
  }
  return out;
}

std::string preview_from_splat_bytes(const std::string& splat) {
  std::string out;
  // Integer division drops a trailing partial record when the size is not a multiple of 32.
  const size_t records = splat.size() / 32;
  // Keeps records 0, 4, 8, …; ten records yield records 0, 4 and 8.
  for (size_t i = 0; i < records; i += 4) {
    std::string record = splat.substr(i * 32, 32);
    for (int axis = 0; axis < 3; ++axis) {
      float scale;
      // Offset 12 skips the three position floats; bytes 12 to 23 hold the linear scales in the
      // layout that write_splat produces.
      std::memcpy(&scale, record.data() + 12 + 4 * axis, 4);
      scale *= kPreviewEnlarge;
      std::memcpy(record.data() + 12 + 4 * axis, &scale, 4);
    }
    out += record;
  }
  return out;
}

}  // namespace lumora
