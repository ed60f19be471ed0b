// The photo editor and the prompt reader together: each kind of request
// moves the picture in the expected direction, wishes it cannot carry out
// are named, and what a prompt keeps or forbids is left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "edit_prompt.h"
#include "image_effects.h"
#include "photo_editor.h"
#include "test_support.h"

namespace lumora {
namespace {

using testing::gradient_image;

// Pixels are interleaved RGB, so channel c is every third byte from c.
double mean_channel(const Image& img, int c) {
  double sum = 0;
  for (size_t i = c; i < img.rgb.size(); i += 3) sum += img.rgb[i];
  return sum / (img.rgb.size() / 3);
}

// Luma from Rec. 709 weights on the stored 8-bit values, with no gamma decoding.
double luma_at(const Image& img, int x, int y) {
  const uint8_t* p = &img.rgb[(size_t(y) * img.width + x) * 3];
  return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

double mean_luma(const Image& img) {
  return 0.2126 * mean_channel(img, 0) + 0.7152 * mean_channel(img, 1) + 0.0722 * mean_channel(img, 2);
}

// Standard deviation of luma over all pixels; contrast and curves that steepen mid-tones raise it.
double luma_spread(const Image& img) {
  const double mean = mean_luma(img);
  double sum = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) sum += std::pow(luma_at(img, x, y) - mean, 2);
  }
  return std::sqrt(sum / (img.width * img.height));
}

// Chroma as max − min of a pixel's channels; it is 0 exactly when r = g = b.
double mean_chroma(const Image& img) {
  double sum = 0;
  for (size_t i = 0; i < img.rgb.size(); i += 3) {
    const auto [lo, hi] = std::minmax({img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]});
    sum += hi - lo;
  }
  return sum / (img.rgb.size() / 3);
}

// Mean difference between horizontal neighbours: fine detail and noise.
double fine_detail(const Image& img) {
  double sum = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 1; x < img.width; ++x) sum += std::abs(luma_at(img, x, y) - luma_at(img, x - 1, y));
  }
  // Averaged over the (width − 1) · height neighbour pairs.
  return sum / ((img.width - 1) * img.height);
}

// Samples one pixel in from each corner rather than the corner itself, relative to the centre
// pixel; a darkening vignette lowers it.
double corner_to_centre(const Image& img) {
  const int w = img.width, h = img.height;
  const double corners = luma_at(img, 1, 1) + luma_at(img, w - 2, 1) + luma_at(img, 1, h - 2) +
                         luma_at(img, w - 2, h - 2);
  return corners / 4 / luma_at(img, w / 2, h / 2);
}

double red_blue_balance(const Image& img) { return mean_channel(img, 0) / mean_channel(img, 2); }

double darkest(const Image& img) {
  double low = 255;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) low = std::min(low, luma_at(img, x, y));
  }
  return low;
}

// Blue of the darkest tenth of the picture, relative to its red.
double shadow_blue(const Image& img) {
  // The code takes every pixel with luma below 80. max(1, red) keeps the ratio finite when no
  // pixel is that dark.
  double red = 0, blue = 0;
  for (size_t i = 0; i < img.rgb.size(); i += 3) {
    const double y = 0.2126 * img.rgb[i] + 0.7152 * img.rgb[i + 1] + 0.0722 * img.rgb[i + 2];
    if (y < 80) red += img.rgb[i], blue += img.rgb[i + 2];
  }
  return blue / std::max(1.0, red);
}

Image flat_mid_grey(int w, int h) { return Image{w, h, std::vector<uint8_t>(size_t(w) * h * 3, 128)}; }

// A dark room with one small bright lamp.
Image lamp_at_night(int w, int h) {
  Image img = flat_mid_grey(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The lamp is the 7×7 square within 3 pixels of the centre, at 255 on a background of 30.
      const bool lamp = std::abs(x - w / 2) < 4 && std::abs(y - h / 2) < 4;
      for (int c = 0; c < 3; ++c) img.rgb[(size_t(y) * w + x) * 3 + c] = lamp ? 255 : 30;
    }
  }
  return img;
}

Image noisy(Image img) {
  // A fixed-seed linear congruential generator, so the noise is the same on every run. state >> 28
  // gives 0–15, and minus 8 gives −8…+7 per value, clamped to 0–255.
  uint32_t state = 7;
  for (auto& v : img.rgb) {
    state = state * 1664525 + 1013904223;
    v = uint8_t(std::clamp(int(v) + int(state >> 28) - 8, 0, 255));
  }
  return img;
}

Image edited(const Image& img, const std::string& prompt) {
  // Seed 42 fixes any random effect, such as grain, so every case is repeatable.
  return apply_adjustments(img, read_edit_prompt(prompt).adjustments, 42);
}

TEST(PhotoEditor, EachRequestMovesThePictureTheExpectedWay) {
  using Metric = std::function<double(const Image&)>;
  struct Case {
    const char* prompt;
    Metric metric;
    int direction;  // +1 the metric rises, −1 it falls
    Image source;
  };
  // Most cases use a gradient. Grain and denoising use flat or noisy grey, where fine_detail
  // starts near zero or high. Halation uses the lamp, since it needs a bright source.
  const Image photo = gradient_image(96, 64);
  const Case cases[] = {
      {"曝光 +1EV", mean_luma, +1, photo},
      {"exposure -1 EV", mean_luma, -1, photo},
      {"暖一点", red_blue_balance, +1, photo},
      {"白平衡 +800K", red_blue_balance, +1, photo},
      {"白平衡按 3200K 钨丝灯处理", red_blue_balance, -1, photo},
      {"色温 −500K", red_blue_balance, -1, photo},
      {"饱和度 +40", mean_chroma, +1, photo},
      {"饱和度 −40", mean_chroma, -1, photo},
      {"对比度 +40", luma_spread, +1, photo},
      {"对比度约 −30%", luma_spread, -1, photo},
      {"曲线 64 → 40、192 → 215", luma_spread, +1, photo},
      {"暗角 −40", corner_to_centre, -1, photo},
      {"黑场抬到 30/255", darkest, +1, photo},
      {"阴影 +50", darkest, +1, photo},
      {"阴影色相 220° 饱和度 40%", shadow_blue, +1, photo},
      {"蓝色饱和度 −100", mean_chroma, -1, photo},
      {"颗粒数量 40、大小 25", fine_detail, +1, flat_mid_grey(64, 48)},
      {"锐化数量 100", fine_detail, +1, photo},
      {"加细节", fine_detail, +1, photo},
      {"明度降噪 80", fine_detail, -1, noisy(flat_mid_grey(64, 48))},
      {"明亮光源周围加柔和的红色光晕", red_blue_balance, +1, lamp_at_night(64, 48)},
  };
  for (const Case& k : cases) {
    const double before = k.metric(k.source), after = k.metric(edited(k.source, k.prompt));
    // A change must exceed 1% plus 0.01: from 100, after must pass 101.01. From 0, as with grain
    // on flat grey, it must pass 0.01.
    if (k.direction > 0) EXPECT_GT(after, before * 1.01 + 0.01) << k.prompt;
    else EXPECT_LT(after, before * 0.99 - 0.01) << k.prompt;
  }
}

// Fine detail everywhere: a checkerboard of 2-pixel squares over a gradient.
Image checkered(int w, int h) {
  Image img = gradient_image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // (x/2 + y/2) alternates every two pixels, so 2×2 squares of halved and untouched pixels
      // alternate.
      if ((x / 2 + y / 2) % 2) continue;
      for (int c = 0; c < 3; ++c) img.rgb[(size_t(y) * w + x) * 3 + c] /= 2;
    }
  }
  return img;
}

// Fine detail of a rectangle of the picture.
double detail_in(const Image& img, int x0, int y0, int x1, int y1) {
  // x1 and y1 are exclusive; the rows are copied into a separate image so fine_detail sees only
  // that rectangle.
  Image part{x1 - x0, y1 - y0, {}};
  for (int y = y0; y < y1; ++y) {
    const auto row = img.rgb.begin() + (size_t(y) * img.width + x0) * 3;
    part.rgb.insert(part.rgb.end(), row, row + size_t(x1 - x0) * 3);
  }
  return fine_detail(part);
}

TEST(PhotoEditor, ShallowDepthKeepsTheSubjectSharpAndBlursTheDistance) {
  // The depth prior puts the top of a picture far away and a subject in its middle.
  const Image photo = checkered(240, 160);
  const Image out = edited(photo, "浅景深人像，背景虚化");
  // The top 16 rows against a 30×30 block around the centre (120, 95).
  const double far_before = detail_in(photo, 0, 0, 240, 16), far_after = detail_in(out, 0, 0, 240, 16);
  const double subject_before = detail_in(photo, 105, 80, 135, 110), subject_after = detail_in(out, 105, 80, 135, 110);
  // Distance must lose over half its detail, while the subject keeps at least 80%.
  EXPECT_LT(far_after, far_before * 0.5) << far_before << " → " << far_after;
  EXPECT_GT(subject_after, subject_before * 0.8) << subject_before << " → " << subject_after;
}

TEST(PhotoEditor, BlackAndWhiteHasNoColourLeft) {
  for (const char* prompt : {"黑白", "转为黑白，黑白混色：红色 +10、黄色 +5、蓝色 −15", "black and white"}) {
    const Image out = edited(gradient_image(96, 64), prompt);
    // Exactly zero: every pixel must end with equal channels, including when mixer weights are
    // given.
    EXPECT_EQ(mean_chroma(out), 0) << prompt;
  }
  // The black and white points are not a black-and-white request.
  EXPECT_GT(mean_chroma(edited(gradient_image(96, 64), "保留真正的白点与黑点，黑白场不变；曝光 +0.5EV")), 20);
}

TEST(PhotoEditor, StrengthScalesTheChange) {
  const Image photo = gradient_image(96, 64);
  const Adjustments a = read_edit_prompt("曝光 +0.5EV").adjustments;
  const double plain = mean_luma(photo);
  const double gentle = mean_luma(apply_adjustments(photo, a, 1));
  // scaled(a, 1.5) must brighten more than a itself at the same seed.
  const double stronger = mean_luma(apply_adjustments(photo, scaled(a, 1.5f), 1));
  EXPECT_GT(gentle, plain);
  EXPECT_GT(stronger, gentle);
}

TEST(PhotoEditor, GrainIsTheSameForTheSameSeed) {
  const Adjustments a = read_edit_prompt("颗粒数量 50").adjustments;
  const Image photo = gradient_image(64, 48);
  // The same seed gives identical bytes; a different seed must change at least one value.
  EXPECT_EQ(apply_adjustments(photo, a, 9).rgb, apply_adjustments(photo, a, 9).rgb);
  EXPECT_NE(apply_adjustments(photo, a, 9).rgb, apply_adjustments(photo, a, 10).rgb);
}

TEST(PhotoEditor, ExtendedCanvasContinuesTheEdges) {
  const Image photo = gradient_image(100, 60);
  for (const double ratio : {0.15, 0.25, 0.5}) {
    const Image out = extend_canvas(photo, ratio);
    // The canvas grows by ratio times the size on each side: for 0.15, 100 becomes 130 and 60
    // becomes 78, with the photo at (15, 9).
    EXPECT_EQ(out.width, int(std::lround(100 * (1 + 2 * ratio)))) << ratio;
    EXPECT_EQ(out.height, int(std::lround(60 * (1 + 2 * ratio)))) << ratio;
    const int px = (out.width - 100) / 2, py = (out.height - 60) / 2;
    // The photo sits unchanged in the middle.
    EXPECT_EQ(luma_at(out, px + 50, py + 30), luma_at(photo, 50, 30));
    // Just outside each edge the border continues the picture (mirrored).
    for (const auto& [x, y, sx, sy] : {std::array{px - 1, py + 30, 0, 30}, {px + 100, py + 30, 99, 30},
                                       {px + 50, py - 1, 50, 0}, {px + 50, py + 60, 50, 59}}) {
      // The tolerance of 12 allows for softening next to the seam.
      EXPECT_NEAR(luma_at(out, x, y), luma_at(photo, sx, sy), 12) << ratio << " at " << x << "," << y;
    }
    // Further out it is softened, never black.
    double border = 0;
    int count = 0;
    for (int y = 0; y < out.height; ++y) {
      // Averages the whole strip to the left of the photo; it must stay within 25% of the photo's
      // mean luma, so it cannot be black.
      for (int x = 0; x < px; ++x, ++count) border += luma_at(out, x, y);
    }
    EXPECT_NEAR(border / count, mean_luma(photo), mean_luma(photo) * 0.25) << ratio;
  }
}

TEST(EditPrompt, ReadsPresetStyleLines) {
  const auto a = read_edit_prompt(
                     "把照片调成CineStill 800T 电影卷的色彩风格：\n"
                     "· 白平衡按 3200K 钨丝灯处理：整体偏冷的青蓝，暖色光源仍保持橙色；\n"
                     "· 明亮光源周围加柔和的红色光晕，半径约为光源大小的 1–2 倍；\n"
                     "· 阴影色相 190° 饱和度 15%；颗粒数量 30、大小 30。\n"
                     "色彩管理：按 sRGB（D65 白点、Gamma 2.2）输出，中性灰保持无偏色。"
                     "画面内容全部保持原样，不新增或删除任何元素，只调整色彩、影调、对比与颗粒。")
                     .adjustments;
  // The 3200K tungsten setting is stored as a temperature offset of −2300, not as 3200.
  EXPECT_FLOAT_EQ(a.temperature_k, -2300);
  EXPECT_GT(a.halation, 0);
  EXPECT_FLOAT_EQ(a.shadow_grade.hue, 190);
  EXPECT_FLOAT_EQ(a.shadow_grade.amount, 0.15f);
  EXPECT_FLOAT_EQ(a.grain, 30);
  EXPECT_FLOAT_EQ(a.grain_size, 30);
  EXPECT_FLOAT_EQ(a.white_point, 1);  // "D65 白点" is the output standard, not a level

  const auto b = read_edit_prompt(
                     "HSL：绿色色相 +10、饱和度 −15，橙色明度 +10，蓝色饱和度 −10；整体饱和度 −10；"
                     "RGB 曲线把输入 64 提到 76，192 以上的输入保持不变；黑场抬到 18/255、白场压到 240/255")
                     .adjustments;
  EXPECT_FLOAT_EQ(b.bands[kGreen].hue, 10);
  EXPECT_FLOAT_EQ(b.bands[kGreen].saturation, -15);
  EXPECT_FLOAT_EQ(b.bands[kOrange].lightness, 10);
  EXPECT_FLOAT_EQ(b.bands[kBlue].saturation, -10);
  EXPECT_FLOAT_EQ(b.saturation, -10);
  ASSERT_EQ(b.curve.size(), 2u);
  // "64 提到 76" gives the point (64/255, 76/255). "192 以上…保持不变" gives a point mapped to itself.
  EXPECT_FLOAT_EQ(b.curve[0].second, 76 / 255.0f);
  EXPECT_FLOAT_EQ(b.curve[1].first, b.curve[1].second);
  // Black and white points are stored as fractions of 255.
  EXPECT_FLOAT_EQ(b.black_point, 18 / 255.0f);
  EXPECT_FLOAT_EQ(b.white_point, 240 / 255.0f);
}

TEST(EditPrompt, NamesWhatItCannotDoAndIgnoresWhatIsForbidden) {
  struct Case {
    const char* prompt;
    bool adjusts;
    const char* unsupported;  // part of the note, or empty for none
  };
  // Removals and replacements adjust nothing and are quoted in the notes. A mixed prompt does
  // both. A face-only exposure is named as unsupported. Prompts that only forbid things give
  // neither adjustments nor notes.
  const Case cases[] = {
      {"去掉这个人", false, "去掉这个人"},
      {"remove the person on the left", false, "remove the person"},
      {"把天空换成晚霞", false, "把天空换成晚霞"},
      {"在桌上加一只猫，再暖一点", true, "在桌上加一只猫"},
      {"背景虚化，像 85mm f/1.4 拍的", true, ""},
      {"人脸 +0.5EV 柔和补光", false, "人脸"},
      {"不新增或删除任何元素，不添加太阳、光束、镜头光晕或任何物体", false, ""},
      {"换成黑白", true, ""},
      {"把光线改成日落黄金时刻，暖一点", true, ""},
      {"去掉噪点", true, ""},
      {"增加一点通透感，暖一点", true, ""},
  };
  for (const Case& k : cases) {
    const EditPlan plan = read_edit_prompt(k.prompt);
    // An empty description means the plan carries no adjustment.
    EXPECT_EQ(!describe_adjustments(plan.adjustments).empty(), k.adjusts) << k.prompt;
    std::string notes;
    for (const auto& n : plan.unsupported) notes += n;
    if (*k.unsupported) EXPECT_NE(notes.find(k.unsupported), std::string::npos) << k.prompt << ": " << notes;
    else EXPECT_TRUE(notes.empty()) << k.prompt << ": " << notes;
  }
  // A halation the prompt forbids is not added.
  EXPECT_EQ(read_edit_prompt("不加辉光或镜头光晕；饱和度 −10").adjustments.halation, 0);
}

}  // namespace
}  // namespace lumora
