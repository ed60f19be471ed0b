/*
 * Builds one showcase entry from a photograph. The photo is decoded twice: at the density's
 * working size for reconstruction, and at a long side of up to 2048 px for the posters. Each
 * variant writes a `.ksplat` of a seeded subsample of the reconstructed splats, and two WebP
 * posters are saved beside them. The returned JSON records splat counts, file sizes, the seed and
 * the size of the poster decode. Sampling uses mt19937 directly with a fixed seed, so the variants
 * come out the same on every standard library.
 */
#include "showcase_scene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <random>
#include <stdexcept>

#include <webp/encode.h>

#include "image_io.h"
#include "ksplat_writer.h"
#include "reconstruct.h"

namespace lumora {
namespace fs = std::filesystem;

namespace {

constexpr int kPosterFullMaxWidth = 2048;
constexpr int kPosterNarrowWidth = 1440;
constexpr int kTestPosterDivisor = 8;  // test posters are tiny: page tests only
constexpr float kPosterQuality = 80.f;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the photograph " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void save(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void save_poster(const Image& photo, int width, const fs::path& path) {
  // The height keeps the aspect ratio and is at least 1: a 4000×3000 photo at width 1440 gives
  // 1080.
  const int height = std::max(1, int(std::lround(double(photo.height) * width / photo.width)));
  const Image small = resize_area(photo, width, height);
  uint8_t* webp = nullptr;
  const size_t size =
      WebPEncodeRGB(small.rgb.data(), small.width, small.height, small.width * 3, kPosterQuality, &webp);
  if (size == 0) throw std::runtime_error("cannot encode the poster " + path.string());
  // The encoder allocates the WebP buffer, so it is released with WebPFree after it has been
  // written.
  save(path, webp, size);
  WebPFree(webp);
}

}  // namespace

const std::vector<SplatVariant>& showcase_variants() {
  // The empty suffix names the main scene file and "-lo" names the lighter one; each entry carries
  // its own fraction and scale.
  static const std::vector<SplatVariant> variants{{"", 0.7, 1.12}, {"-lo", 0.4, 1.3}};
  return variants;
}

std::vector<Splat> sample_splats(const std::vector<Splat>& splats, double fraction, double scale,
                                 uint32_t seed) {
  const size_t n = splats.size();
  // The kept count is rounded and capped at n: a fraction of 0.7 of 1000 splats keeps 700.
  const size_t keep = std::min(n, size_t(std::llround(fraction * double(n))));
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::mt19937 random(seed);  // its sequence is fixed by the standard; distributions are not
  // A partial Fisher–Yates shuffle: each of the first keep positions is swapped with a random
  // index at or after it, which gives a uniform sample without shuffling all n. n − i stays
  // positive because i < keep ≤ n.
  for (size_t i = 0; i < keep; ++i) {
    const size_t j = i + size_t(random() % (n - i));
    std::swap(order[i], order[j]);
  }
  order.resize(keep);
  // Sorting puts the kept splats back in their source order.
  std::sort(order.begin(), order.end());
  std::vector<Splat> kept;
  kept.reserve(keep);
  for (uint32_t i : order) {
    Splat s = splats[i];
    for (float& v : s.scale) v = float(v * scale);
    kept.push_back(s);
  }
  return kept;
}

nlohmann::json build_showcase_scene(const ShowcaseSource& source, Density density,
                                    const fs::path& out_dir) {
  const std::string bytes = read_bytes(source.photo);
  Photo working, full;
  try {
    working = decode_photo(bytes, working_long_side(density));
    full = decode_photo(bytes, kPosterFullMaxWidth);
  } catch (const ImageError& e) {
    throw std::runtime_error("the photograph " + source.photo.string() + " cannot be developed: " + e.what());
  }
  const std::vector<Splat> splats = reconstruct(working.image, working.focal35);

  nlohmann::json variants = nlohmann::json::array();
  for (const SplatVariant& v : showcase_variants()) {
    const std::vector<Splat> kept = sample_splats(splats, v.fraction, v.scale, kShowcaseSeed);
    const std::vector<uint8_t> file = write_ksplat(kept);
    const std::string name = source.id + v.suffix + ".ksplat";
    save(out_dir / name, file.data(), file.size());
    variants.push_back({{"name", name}, {"sampledSplats", kept.size()}, {"bytes", file.size()},
                        {"fraction", v.fraction}, {"scale", v.scale}});
  }

  // Test density shrinks both posters eightfold; other densities use full widths.
  const int divisor = density == Density::Test ? kTestPosterDivisor : 1;
  // The full poster is capped at the photo's width, while the narrow poster is always 1440 px wide
  // (divided for tests).
  save_poster(full.image, std::min(full.image.width, kPosterFullMaxWidth) / divisor,
              out_dir / (source.id + "-full-v1.webp"));
  save_poster(full.image, kPosterNarrowWidth / divisor, out_dir / (source.id + "-1440-v1.webp"));

  return {{"sourceSplats", splats.size()}, {"compressionLevel", kKsplatCompressionLevel},
          {"seed", kShowcaseSeed}, {"variants", variants},
          {"photo", {{"width", full.image.width}, {"height", full.image.height}}}};
}

}  // namespace lumora
