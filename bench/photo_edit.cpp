// The built-in photo editor on one photo: the time of an edit at each output
// resolution against decoding and re-encoding the same photo with no change,
// measured in the same run. Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "decode_budget.h"
#include "edit_prompt.h"
#include "image_io.h"
#include "photo_version.h"

namespace {

using Clock = std::chrono::steady_clock;

// Median of three runs, in seconds.
double median_seconds(const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[1];
}

// A film look: white balance, tone, colour grading, halation and grain.
const char* const kLook =
    "白平衡按 3200K 钨丝灯处理；明亮光源周围加柔和的红色光晕；"
    "阴影色相 190° 饱和度 15%；对比度 +15、饱和度 −10；暗角 −10；颗粒数量 30、大小 30。";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PHOTO.jpg\n", argv[0]);
    return 2;
  }
  const std::string bytes = lumora::read_file(argv[1]);
  lumora::DecodeBudget decodes(lumora::kMaxPhotoPixels);
  lumora::Image full;
  const double baseline = median_seconds([&] {
    full = lumora::decode_photo(bytes, 0).image;
    lumora::encode_jpeg(full, 92);
  });
  std::printf("photo: %d x %d (%.1f MP)\n", full.width, full.height, full.width * full.height / 1e6);
  std::printf("baseline, decode and re-encode with no change: %.3f s\n", baseline);
  const auto adjustments = lumora::read_edit_prompt(kLook).adjustments;
  const std::pair<const char*, lumora::OutputSize> sizes[] = {
      {"1k", lumora::OutputSize::OneK},
      {"2k", lumora::OutputSize::TwoK},
      {"original", lumora::OutputSize::Original}};
  for (const auto& [name, size] : sizes) {
    lumora::Image out;
    const double t = median_seconds([&] {
      out = lumora::edit_photo(bytes, adjustments, 0, size, 1, decodes);
      lumora::encode_jpeg(out, 92);
    });
    std::printf("edit at %-8s -> %d x %d: %.3f s (%.2fx the baseline)\n", name, out.width,
                out.height, t, t / baseline);
  }
  std::printf("baseline_seconds %.4f\n", baseline);
  return 0;
}
