#include "ksplat_reader.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "ksplat_writer.h"

namespace lumora {
namespace {

class Cursor {
 public:
  explicit Cursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  template <typename T>
  T at(size_t offset) const {
    if (offset + sizeof(T) > bytes_.size()) throw std::runtime_error("ksplat file cut short");
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof value);
    return value;
  }

 private:
  const std::vector<uint8_t>& bytes_;
};

}  // namespace

std::vector<Splat> read_ksplat(const std::vector<uint8_t>& file) {
  const Cursor in(file);
  if (in.at<uint32_t>(4) != 1 || in.at<uint16_t>(20) != kKsplatCompressionLevel)
    throw std::runtime_error("not a one-section ksplat file at compression level 1");
  const size_t section = kKsplatHeaderBytes;
  const uint32_t count = in.at<uint32_t>(section + 4);
  const uint32_t bucket_size = in.at<uint32_t>(section + 8);
  const uint32_t buckets = in.at<uint32_t>(section + 12);
  const float block = in.at<float>(section + 16);
  const uint16_t bucket_bytes = in.at<uint16_t>(section + 20);
  const uint32_t range = in.at<uint32_t>(section + 24);
  const uint32_t full = in.at<uint32_t>(section + 32);
  const uint32_t partial = in.at<uint32_t>(section + 36);
  if (full + partial != buckets || bucket_bytes != 12 || range == 0)
    throw std::runtime_error("ksplat section header is inconsistent");

  size_t at = section + kKsplatSectionHeaderBytes;
  std::vector<uint32_t> sizes(buckets, bucket_size);
  for (uint32_t b = full; b < buckets; ++b, at += 4) sizes[b] = in.at<uint32_t>(at);
  std::vector<std::array<float, 3>> centres(buckets);
  for (auto& c : centres)
    for (float& v : c) v = in.at<float>(at), at += 4;

  const float step = block / 2 / float(range);
  std::vector<Splat> splats;
  splats.reserve(count);
  for (uint32_t b = 0; b < buckets; ++b) {
    for (uint32_t i = 0; i < sizes[b]; ++i, at += kKsplatBytesPerSplat) {
      if (splats.size() == count) throw std::runtime_error("ksplat buckets hold more splats than counted");
      Splat s{};
      for (int a = 0; a < 3; ++a)
        s.position[a] = centres[b][a] + (float(in.at<uint16_t>(at + 2 * a)) - float(range)) * step;
      for (int a = 0; a < 3; ++a) s.scale[a] = half_to_float(in.at<uint16_t>(at + 6 + 2 * a));
      for (int a = 0; a < 4; ++a) s.rotation[a] = half_to_float(in.at<uint16_t>(at + 12 + 2 * a));
      for (int a = 0; a < 3; ++a) s.color[a] = in.at<uint8_t>(at + 20 + a);
      s.opacity = float(in.at<uint8_t>(at + 23)) / 255.f;
      splats.push_back(s);
    }
  }
  if (splats.size() != count) throw std::runtime_error("ksplat buckets hold fewer splats than counted");
  return splats;
}

}  // namespace lumora
