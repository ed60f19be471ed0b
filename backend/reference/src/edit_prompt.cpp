/*
 * Turns a free-text editing prompt, in Chinese or English, into an EditPlan. Each sentence is
 * tokenized into keywords, numbers with units, arrows and commas. A SentenceReader then walks
 * those tokens, tracking scope, a pending keyword and the selected colour bands, and writes the
 * values it finds into the plan's shared Adjustments. Alongside, clause-level wishes are OR-ed
 * together and unsupported requests are noted, and the wishes are applied once every sentence has
 * been read. describe_adjustments goes the other way, listing a label for each setting that
 * differs from its default.
 */
#include "edit_prompt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "edit_wishes.h"
#include "prompt_text.h"

namespace lumora {
namespace {

// ---- Words of the prompt -------------------------------------------------

enum class Word {
  Exposure, Temperature, Tint, Contrast, Highlights, Shadows, Midtones, Whites, Blacks,
  BlackPoint, WhitePoint, Curve, Saturation, Vibrance, Hue, Lightness, Band, Monochrome,
  Clarity, Dehaze, Grain, Size, Roughness, Amount, Sharpen, Radius, Masking,
  NoiseReduction, LumaNoise, ColourNoise, Detail, Vignette, Halation, Overall,
};

// band is a Band index only for Word::Band entries and -1 for every other word.
struct Keyword {
  std::u32string text;
  Word word;
  int band = -1;
};

const std::vector<Keyword>& keywords() {
  // Built once, on first call, through a static local initialiser; every later call returns the
  // same sorted table.
  static const std::vector<Keyword> table = [] {
    struct Row {
      const char* text;
      Word word;
      int band;
    };
    const Row rows[] = {
        {"曝光补偿", Word::Exposure, -1}, {"曝光", Word::Exposure, -1},
        {"exposure", Word::Exposure, -1}, {"色温", Word::Temperature, -1},
        {"白平衡", Word::Temperature, -1}, {"white balance", Word::Temperature, -1},
        {"temperature", Word::Temperature, -1}, {"色调", Word::Tint, -1},
        {"tint", Word::Tint, -1}, {"对比度", Word::Contrast, -1}, {"对比", Word::Contrast, -1},
        {"反差", Word::Contrast, -1}, {"contrast", Word::Contrast, -1},
        {"高光", Word::Highlights, -1}, {"亮部", Word::Highlights, -1},
        {"highlights", Word::Highlights, -1}, {"阴影", Word::Shadows, -1},
        {"暗部", Word::Shadows, -1}, {"shadows", Word::Shadows, -1},
        {"中间调", Word::Midtones, -1}, {"midtones", Word::Midtones, -1},
        {"白色色阶", Word::Whites, -1}, {"whites", Word::Whites, -1},
        {"黑色色阶", Word::Blacks, -1}, {"blacks", Word::Blacks, -1},
        {"黑场", Word::BlackPoint, -1}, {"黑点", Word::BlackPoint, -1},
        {"black point", Word::BlackPoint, -1}, {"白场", Word::WhitePoint, -1},
        {"白点", Word::WhitePoint, -1}, {"white point", Word::WhitePoint, -1},
        {"曲线", Word::Curve, -1}, {"curve", Word::Curve, -1},
        {"自然饱和度", Word::Vibrance, -1}, {"vibrance", Word::Vibrance, -1},
        {"饱和度", Word::Saturation, -1}, {"saturation", Word::Saturation, -1},
        {"色相", Word::Hue, -1}, {"hue", Word::Hue, -1}, {"明亮度", Word::Lightness, -1},
        {"明度", Word::Lightness, -1}, {"亮度", Word::Lightness, -1},
        {"luminance", Word::Lightness, -1}, {"lightness", Word::Lightness, -1},
        {"红色", Word::Band, kRed}, {"红", Word::Band, kRed}, {"red", Word::Band, kRed},
        {"橙色", Word::Band, kOrange}, {"橙", Word::Band, kOrange},
        {"orange", Word::Band, kOrange}, {"黄色", Word::Band, kYellow},
        {"黄", Word::Band, kYellow}, {"yellow", Word::Band, kYellow},
        {"绿色", Word::Band, kGreen}, {"绿", Word::Band, kGreen},
        {"green", Word::Band, kGreen}, {"浅绿色", Word::Band, kAqua},
        {"青色", Word::Band, kAqua}, {"aqua", Word::Band, kAqua}, {"cyan", Word::Band, kAqua},
        {"蓝色", Word::Band, kBlue}, {"蓝", Word::Band, kBlue}, {"blue", Word::Band, kBlue},
        {"紫色", Word::Band, kPurple}, {"紫", Word::Band, kPurple},
        {"purple", Word::Band, kPurple}, {"洋红", Word::Band, kMagenta},
        {"品红", Word::Band, kMagenta}, {"magenta", Word::Band, kMagenta},
        {"黑白", Word::Monochrome, -1}, {"black and white", Word::Monochrome, -1},
        {"清晰度", Word::Clarity, -1}, {"clarity", Word::Clarity, -1},
        {"去雾", Word::Dehaze, -1}, {"dehaze", Word::Dehaze, -1},
        {"颗粒", Word::Grain, -1}, {"grain", Word::Grain, -1}, {"大小", Word::Size, -1},
        {"尺寸", Word::Size, -1}, {"size", Word::Size, -1}, {"粗糙度", Word::Roughness, -1},
        {"roughness", Word::Roughness, -1}, {"数量", Word::Amount, -1},
        {"强度", Word::Amount, -1}, {"amount", Word::Amount, -1},
        {"锐化", Word::Sharpen, -1}, {"锐度", Word::Sharpen, -1},
        {"sharpening", Word::Sharpen, -1}, {"sharpen", Word::Sharpen, -1},
        {"半径", Word::Radius, -1}, {"radius", Word::Radius, -1}, {"蒙版", Word::Masking, -1},
        {"masking", Word::Masking, -1}, {"明亮度降噪", Word::LumaNoise, -1},
        {"明度降噪", Word::LumaNoise, -1}, {"亮度降噪", Word::LumaNoise, -1},
        {"彩色降噪", Word::ColourNoise, -1}, {"颜色降噪", Word::ColourNoise, -1},
        {"色彩降噪", Word::ColourNoise, -1}, {"降噪", Word::NoiseReduction, -1},
        {"noise reduction", Word::NoiseReduction, -1}, {"细节", Word::Detail, -1},
        {"detail", Word::Detail, -1}, {"暗角", Word::Vignette, -1},
        {"晕影", Word::Vignette, -1}, {"vignette", Word::Vignette, -1},
        {"光晕", Word::Halation, -1}, {"halation", Word::Halation, -1},
        {"整体", Word::Overall, -1}, {"全局", Word::Overall, -1},
        {"overall", Word::Overall, -1},
    };
    std::vector<Keyword> out;
    // Keywords are stored as UTF-32 so that tokenize can compare them character by character
    // against the sentence.
    for (const Row& r : rows) out.push_back({to_u32(r.text), r.word, r.band});
    // Longest first, so 自然饱和度 wins over 饱和度 and 明度降噪 over 明度.
    std::stable_sort(out.begin(), out.end(),
                     [](const Keyword& a, const Keyword& b) { return a.text.size() > b.text.size(); });
    return out;
  }();
  return table;
}

// ---- Tokens ----------------------------------------------------------------

enum class Unit { None, Kelvin, Ev, Degree, Percent, Per255, Pixel };

// Only some fields matter for each kind: word and band for Key, value, sign, range and unit for
// Number. end is set only for Key and Number tokens.
struct Token {
  enum Kind { Key, Number, Arrow, Comma } kind;
  Word word = Word::Overall;
  int band = -1;
  double value = 0;
  bool sign = false;   // written with + or −
  bool range = false;  // written as a range ("1–2"): not a setting
  Unit unit = Unit::None;
  size_t end = 0;      // position after the token in the sentence
};

bool is_sign(char32_t c) { return c == U'+' || c == U'-' || c == U'−' || c == U'＋' || c == U'－'; }
// The ASCII hyphen is both a sign and a range mark. It reads as a range only right after digits
// and before more digits, as in "1-2".
bool is_range_mark(char32_t c) { return c == U'–' || c == U'—' || c == U'~' || c == U'～' || c == U'-'; }

// Spaces before a unit are skipped only when a unit follows. If none matches, i is left alone and
// Unit::None is returned.
Unit read_unit(const std::u32string& s, size_t& i) {
  size_t j = i;
  while (j < s.size() && s[j] == U' ') ++j;
  const auto take = [&](std::u32string_view text, Unit unit) -> std::optional<Unit> {
    if (!starts_with_at(s, j, text, true)) return std::nullopt;
    i = j + text.size();
    return unit;
  };
  for (const auto& [text, unit] : std::initializer_list<std::pair<std::u32string_view, Unit>>{
           {U"k", Unit::Kelvin}, {U"ev", Unit::Ev}, {U"档", Unit::Ev}, {U"°", Unit::Degree},
           {U"%", Unit::Percent}, {U"％", Unit::Percent}, {U"/255", Unit::Per255},
           {U"px", Unit::Pixel}, {U"像素", Unit::Pixel}}) {
    if (const auto found = take(text, unit)) return *found;
  }
  return Unit::None;
}

// On success, i moves past the number, any range and any unit. A sign with no digit after it gives
// nullopt and leaves i unchanged.
std::optional<Token> read_number(const std::u32string& s, size_t& i) {
  size_t j = i;
  bool negative = false, sign = false;
  if (is_sign(s[j])) {
    sign = true;
    negative = s[j] != U'+' && s[j] != U'＋';
    ++j;
  }
  const auto digits_at = [&](size_t k) { return k < s.size() && is_digit(s[k]); };
  if (!digits_at(j)) return std::nullopt;
  const double first = read_decimal(s, j);
  Token t{Token::Number};
  t.value = negative ? -first : first;
  t.sign = sign;
  // For a range such as "10–20%", value stays 10, the second number is read and discarded, range
  // is set, and the unit (Percent) is still read.
  if (j + 1 < s.size() && is_range_mark(s[j]) && digits_at(j + 1)) {
    ++j;
    read_decimal(s, j);
    t.range = true;
  }
  t.unit = read_unit(s, j);
  i = j;
  return t;
}

// Each of these forms, symbols or words alike, yields the same Arrow token between two numbers.
const std::u32string_view kArrows[] = {U"→", U"->", U"⟶", U"=>", U"提到", U"抬到", U"压到", U"到"};

// At each position the order of tries is comma, number, arrow, then keyword. Text that matches
// none of them is skipped, so only these four kinds ever reach SentenceReader.
std::vector<Token> tokenize(const std::u32string& s) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < s.size()) {
    const char32_t c = s[i];
    if (c == U'，' || c == U',') {
      tokens.push_back({Token::Comma});
      ++i;
      continue;
    }
    // A sign counts as the start of a number only when a digit follows. "->" therefore falls
    // through and is matched as an arrow.
    if (is_digit(c) || (is_sign(c) && i + 1 < s.size() && is_digit(s[i + 1]))) {
      if (auto number = read_number(s, i)) {
        number->end = i;
        tokens.push_back(*number);
        continue;
      }
    }
    bool matched = false;
    for (const auto arrow : kArrows) {
      if (starts_with_at(s, i, arrow, false)) {
        tokens.push_back({Token::Arrow});
        i += arrow.size();
        matched = true;
        break;
      }
    }
    // Since the table is sorted longest first, the first keyword that matches is the longest one.
    // The matched flag ends the loop at the next step, and it also skips this loop entirely after
    // an arrow.
    for (const Keyword& k : keywords()) {
      if (matched) break;
      if (starts_with_at(s, i, k.text, true)) {
        Token t{Token::Key, k.word, k.band};
        i += k.text.size();
        t.end = i;
        tokens.push_back(t);
        matched = true;
      }
    }
    // An unmatched ASCII letter skips ahead by ascii_word_length; any other character skips one
    // position.
    if (!matched) i += is_ascii_letter(c) ? ascii_word_length(s, i) : 1;
  }
  return tokens;
}

// ---- Reading settings from the tokens of one sentence --------------------

enum class Scope { None, Band, Region, Grain, Sharpen, Noise };

// One reader is made per sentence, but all of them write into the same Adjustments, so a later
// sentence overwrites a value an earlier one set. text_ refers to the caller's sentence, which
// must outlive the reader.
class SentenceReader {
 public:
  SentenceReader(Adjustments& a, const std::u32string& sentence)
      : a_(a), text_(sentence), tokens_(tokenize(sentence)) {
    // The sentence is scanned in advance for monochrome and curve words, because these change how
    // numbers are read anywhere in it, even before the keyword.
    for (const Token& t : tokens_) {
      if (t.kind == Token::Key && t.word == Word::Monochrome) mono_mix_ = true;
      if (t.kind == Token::Key && t.word == Word::Curve) curve_ = true;
    }
  }

  void read() {
    for (size_t i = 0; i < tokens_.size(); ++i) {
      const Token& t = tokens_[i];
      // A comma clears the scope, the pending keyword and the selected bands, so a value after it
      // needs its own keyword. region_ and bands_closed_ survive the comma.
      if (t.kind == Token::Comma) {
        scope_ = Scope::None;
        pending_.reset();
        bands_.clear();
      } else if (t.kind == Token::Key) {
        key(t);
      } else if (t.kind == Token::Number) {
        // "3200K → 5600K" is read as Number Arrow Number and handled as one pair, skipping both
        // tokens it used.
        if (i + 2 < tokens_.size() && tokens_[i + 1].kind == Token::Arrow &&
            tokens_[i + 2].kind == Token::Number) {
          pair(t, tokens_[i + 2]);
          i += 2;
        } else {
          number(t);
        }
      }
    }
  }

 private:
  void key(const Token& t) {
    switch (t.word) {
      // Consecutive band words build up a list ("red orange saturation +20" sets both). Once a
      // number has closed the list, the next band word starts a new one.
      case Word::Band:
        if (bands_closed_) bands_.clear();
        bands_closed_ = false;
        bands_.push_back(t.band);
        scope_ = Scope::Band;
        pending_.reset();
        return;
      // A region word is pending as a slider and also becomes the grade target, so a following
      // degree or percent value colours that region.
      case Word::Highlights:
      case Word::Shadows:
      case Word::Midtones:
        scope_ = Scope::Region;
        region_ = t.word;
        pending_ = t.word;
        return;
      // These set a scope and then fall through to become the pending word, so "grain 30" sets the
      // grain amount and a later size or amount refers to grain.
      case Word::Grain: scope_ = Scope::Grain; break;
      case Word::Sharpen: scope_ = Scope::Sharpen; break;
      case Word::NoiseReduction:
      case Word::LumaNoise:
      case Word::ColourNoise: scope_ = Scope::Noise; break;
      case Word::Overall:
        scope_ = Scope::None;
        bands_.clear();
        pending_.reset();
        return;
      default: break;
    }
    pending_ = t.word;
  }

  // region_ starts as Midtones, so a grade value with no region word goes to the midtone grade.
  Grade& grade() {
    return region_ == Word::Highlights ? a_.highlight_grade
           : region_ == Word::Shadows  ? a_.shadow_grade
                                       : a_.midtone_grade;
  }

  // A value without a keyword right before it, read by its unit and scope.
  void bare(const Token& t) {
    // A kelvin value with no keyword sets the white balance only while it is still 0 in the plan,
    // including values set by earlier sentences.
    if (t.unit == Unit::Kelvin && a_.temperature_k == 0) return temperature(t);
    if (scope_ == Scope::Region && t.unit == Unit::Degree) grade().hue = float(t.value);
    if (scope_ == Scope::Region && t.unit == Unit::Percent) grade().amount = percent(t);
    if (scope_ == Scope::Band && t.unit == Unit::None) {
      // A plain number after band words sets their saturation, or their black-and-white mix when
      // the sentence mentions monochrome.
      for (int b : bands_) (mono_mix_ ? a_.mono_mix[b] : a_.bands[b].saturation) = slider(t);
    }
  }

  void number(const Token& t) {
    // Ranges are ignored entirely and do not even close the band list.
    if (t.range) return;
    bands_closed_ = true;
    // In a curve sentence, an unsigned plain number up to 255 is first tried as a curve point told
    // in words. If that fails, it is read as usual.
    if (curve_ && t.unit == Unit::None && !t.sign && t.value <= 255) {
      if (const auto point = curve_rest(t)) {
        a_.curve.push_back(*point);
        return;
      }
    }
    // A keyword takes one number only: in "contrast +20 +30" the second value is handled as a bare
    // value.
    if (!pending_) return bare(t);
    const Word word = *pending_;
    pending_.reset();
    set(word, t);
  }

  // A word with its value.
  void set(Word word, const Token& t) {
    const bool region = scope_ == Scope::Region, band = scope_ == Scope::Band;
    switch (word) {
      case Word::Exposure:
        // Only unitless or EV values within ±5 are taken, so "+7EV" or "+2%" leaves exposure as it
        // was.
        if ((t.unit == Unit::None || t.unit == Unit::Ev) && std::abs(t.value) <= 5) {
          a_.exposure_ev = float(t.value);
        }
        return;
      case Word::Temperature: return temperature(t);
      case Word::Tint: a_.tint = slider(tint_sign(t)); return;
      case Word::Contrast: a_.contrast = slider(t); return;
      case Word::Highlights:
      case Word::Shadows:
      case Word::Midtones:
        // Midtones has no slider of its own, so a unitless number after it is dropped.
        if (t.unit == Unit::Degree || t.unit == Unit::Percent) return bare(t);
        if (word == Word::Highlights) a_.highlights = slider(t);
        if (word == Word::Shadows) a_.shadows = slider(t);
        return;
      case Word::Whites: a_.whites = slider(t); return;
      case Word::Blacks: a_.blacks = slider(t); return;
      case Word::BlackPoint:
        // "black point 20" gives 20/255 ≈ 0.078. Levels above half are refused for black, and
        // levels below half for white.
        if (auto level = output_level(t); level && *level <= 0.5f) a_.black_point = *level;
        return;
      case Word::WhitePoint:
        if (auto level = output_level(t); level && *level >= 0.5f) a_.white_point = *level;
        return;
      case Word::Saturation:
        if (region && t.unit == Unit::Percent) grade().amount = percent(t);
        else if (band) for (int b : bands_) a_.bands[b].saturation = slider(t);
        else a_.saturation = slider(t);
        return;
      case Word::Vibrance: a_.vibrance = slider(t); return;
      case Word::Hue:
        // Grade hues are wrapped into 0..360, so −30 becomes 330.
        if (region) grade().hue = float(std::fmod(t.value + 360, 360));
        else if (band) for (int b : bands_) a_.bands[b].hue = slider(t);
        return;
      case Word::Lightness:
        // Inside a noise scope, a lightness word sets the luminance noise amount instead of a band
        // lightness.
        if (scope_ == Scope::Noise) a_.noise_reduction = unit_range(t);
        else if (band) for (int b : bands_) a_.bands[b].lightness = slider(t);
        return;
      case Word::Clarity: a_.clarity = slider(t); return;
      case Word::Dehaze: a_.dehaze = slider(t); return;
      case Word::Grain: a_.grain = unit_range(t); return;
      case Word::Size: if (scope_ == Scope::Grain) a_.grain_size = unit_range(t); return;
      case Word::Roughness: if (scope_ == Scope::Grain) a_.grain_roughness = unit_range(t); return;
      case Word::Amount:
        if (scope_ == Scope::Grain) a_.grain = unit_range(t);
        if (scope_ == Scope::Sharpen) a_.sharpen = unit_range(t);
        if (scope_ == Scope::Noise) a_.noise_reduction = unit_range(t);
        return;
      case Word::Sharpen: a_.sharpen = unit_range(t); return;
      case Word::Radius:
        // The sharpening radius is clamped to 0.5..3 px, not to the 0..100 range used by the other
        // detail settings.
        if (scope_ == Scope::Sharpen) a_.sharpen_radius = std::clamp(float(t.value), 0.5f, 3.0f);
        return;
      case Word::Masking: if (scope_ == Scope::Sharpen) a_.sharpen_masking = unit_range(t); return;
      case Word::NoiseReduction:
      case Word::LumaNoise: a_.noise_reduction = unit_range(t); return;
      case Word::ColourNoise: a_.colour_noise_reduction = unit_range(t); return;
      // An unsigned amount is taken as darkening: "vignette 30" gives −30, while "+30" stays +30.
      case Word::Vignette: a_.vignette = t.sign ? slider(t) : -slider(t); return;
      default: return;  // words that take no number (curve, halation, detail …)
    }
  }

  // "a → b": a curve point, a white balance change or a hue range.
  void pair(const Token& from, const Token& to) {
    // 6500K → 5000K gives −1500, a cooler shift, clamped to ±5000. This happens only while the
    // temperature is unset.
    if (from.unit == Unit::Kelvin && to.unit == Unit::Kelvin) {
      if (a_.temperature_k == 0) a_.temperature_k = std::clamp(float(to.value - from.value), -5000.0f, 5000.0f);
    } else if (from.unit == Unit::Degree && to.unit == Unit::Degree && scope_ == Scope::Region) {
      grade().hue = circular_middle(float(from.value), float(to.value));
    } else if (curve_ && from.unit == Unit::None && to.unit == Unit::None && !from.sign &&
               from.value <= 255 && to.value <= 255) {
      // Curve pairs are written in 0..255 levels and stored in 0..1: 64 → 40 becomes (0.25,
      // 0.157).
      a_.curve.push_back({float(from.value / 255), float(to.value / 255)});
    }
    pending_.reset();
  }

  // "192 以上保持不变", "80 以下接近纯黑": a curve point told in words.
  std::optional<std::pair<float, float>> curve_rest(const Token& t) const {
    // The words right after the number decide the point. An unchanged marker gives an identity
    // point, below with black pins the output to 0.03, and above with white pins it to 0.97.
    size_t i = t.end;
    while (i < text_.size() && text_[i] == U' ') ++i;
    const bool above = starts_with_at(text_, i, U"以上", false);
    const bool below = starts_with_at(text_, i, U"以下", false);
    if (!above && !below) return std::nullopt;
    // When no clause mark follows, find_first_of returns npos, and substr then takes the rest of
    // the sentence.
    const std::u32string rest = text_.substr(i, text_.find_first_of(U"，,；。", i) - i);
    const float x = float(t.value / 255);
    if (rest.find(U"不变") != std::u32string::npos || rest.find(U"保持") != std::u32string::npos) {
      return std::pair{x, x};
    }
    if (below && rest.find(U"黑") != std::u32string::npos) return std::pair{x, 0.03f};
    if (above && rest.find(U"白") != std::u32string::npos) return std::pair{x, 0.97f};
    return std::nullopt;
  }

  void temperature(const Token& t) {
    if (t.unit != Unit::Kelvin && t.unit != Unit::None) return;
    // An unsigned colour temperature names the light ("3200K 钨丝灯"); a
    // signed one or a small one is a change.
    const double shift = !t.sign && t.value >= 1500 ? t.value - 5500 : t.value;
    if (std::abs(shift) <= 5000) a_.temperature_k = float(shift);
  }

  // An unsigned tint turns negative if green is mentioned anywhere in the sentence, not only next
  // to the number.
  Token tint_sign(Token t) const {
    if (t.sign) return t;
    if (text_.find(U"绿") != std::u32string::npos || text_.find(U"green") != std::u32string::npos) {
      t.value = -t.value;
    }
    return t;
  }

  // Sliders are clamped to −100..100, amounts to 0..100, and percentages become fractions in 0..1.
  static float slider(const Token& t) { return std::clamp(float(t.value), -100.0f, 100.0f); }
  static float unit_range(const Token& t) { return std::clamp(float(t.value), 0.0f, 100.0f); }
  static float percent(const Token& t) { return std::clamp(float(t.value) / 100.0f, 0.0f, 1.0f); }

  static std::optional<float> output_level(const Token& t) {
    // A unitless value must lie above 1 and up to 255, so 0, 1 and fractions such as 0.5 are not
    // taken as levels.
    if (t.unit == Unit::Per255 || (t.unit == Unit::None && t.value > 1 && t.value <= 255)) {
      return float(t.value / 255);
    }
    return std::nullopt;
  }

  // For 350 and 30 the gap is 320, so 30 becomes 390. The mean is 370, which wraps to 10 instead
  // of the 190 a plain mean would give.
  static float circular_middle(float a, float b) {
    if (std::abs(a - b) > 180) (a < b ? a : b) += 360;
    return std::fmod((a + b) / 2, 360.0f);
  }

  Adjustments& a_;
  const std::u32string& text_;
  std::vector<Token> tokens_;
  Scope scope_ = Scope::None;
  // The last region word named, kept across commas, which decides where grade hues and amounts go.
  Word region_ = Word::Midtones;
  // The keyword still waiting for its number. It is cleared once used and by commas, band words
  // and the overall word.
  std::optional<Word> pending_;
  std::vector<int> bands_;
  // Set by any non-range number, so that the next band word starts a new band list.
  bool bands_closed_ = false;
  bool mono_mix_ = false;
  bool curve_ = false;
};

// Whether a clause names something the editor adjusts (not just a colour).
bool names_adjustment(const std::u32string& clause) {
  // Band, overall, detail, size and amount keywords do not count on their own, because in set they
  // only qualify another word or do nothing. Otherwise the clause counts if wishes_in finds any
  // wish in it.
  for (const Token& t : tokenize(clause)) {
    if (t.kind == Token::Key && t.word != Word::Band && t.word != Word::Overall &&
        t.word != Word::Detail && t.word != Word::Size && t.word != Word::Amount) {
      return true;
    }
  }
  return wishes_in(clause).any();
}

std::string signed_text(float value, const char* unit = "") {
  char text[32];
  // Whole values print with no decimals and others with one: 20 gives "+20" and −0.5 gives "−0.5".
  // The ASCII minus is then swapped for the multi-byte minus sign.
  std::snprintf(text, sizeof text, value == std::round(value) ? "%+.0f%s" : "%+.1f%s", value, unit);
  std::string out = text;
  if (out[0] == '-') out.replace(0, 1, "−");
  return out;
}

}  // namespace

EditPlan read_edit_prompt(std::string_view prompt) {
  EditPlan plan;
  Wishes wishes;
  for (const std::u32string& sentence : split_sentences(to_u32(prompt))) {
    // Sentences that is_fixed_colour_management matches are skipped whole: neither numbers nor
    // wishes nor unsupported notes are taken from them.
    if (is_fixed_colour_management(sentence)) continue;
    SentenceReader(plan.adjustments, sentence).read();
    for (const std::u32string& clause : split_clauses(sentence)) {
      wishes |= wishes_in(clause);
      note_unsupported(clause, names_adjustment(clause), plan.unsupported);
    }
  }
  // The wishes gathered from every clause are applied only once, after all the numeric settings
  // have been read.
  apply_wishes(wishes, plan.adjustments);
  return plan;
}

std::vector<std::string> describe_adjustments(const Adjustments& a) {
  std::vector<std::string> out;
  // A slider is listed only when it is non-zero, with its signed value and unit, for example "曝光
  // +0.5EV".
  const auto slider = [&](float value, const char* name, const char* unit = "") {
    if (value != 0) out.push_back(std::string(name) + " " + signed_text(value, unit));
  };
  slider(a.exposure_ev, "曝光", "EV");
  slider(a.temperature_k, "白平衡", "K");
  slider(a.tint, "色调");
  slider(a.contrast, "对比度");
  slider(a.highlights, "高光");
  slider(a.shadows, "阴影");
  slider(a.whites, "白色色阶");
  slider(a.blacks, "黑色色阶");
  if (a.black_point > 0 || a.white_point < 1) out.push_back("黑白场");
  if (!a.curve.empty()) out.push_back("曲线");
  slider(a.saturation, "饱和度");
  slider(a.vibrance, "自然饱和度");
  // The bands are compared against a default-constructed Adjustments through the defaulted ==, so
  // any band change at all adds the HSL label.
  const Adjustments plain;
  if (a.bands != plain.bands) out.push_back("HSL 分色");
  if (a.shadow_grade.amount > 0 || a.midtone_grade.amount > 0 || a.highlight_grade.amount > 0) {
    out.push_back("色彩分级");
  }
  if (a.monochrome) out.push_back("黑白");
  slider(a.clarity, "清晰度");
  slider(a.dehaze, "去雾");
  if (a.noise_reduction > 0 || a.colour_noise_reduction > 0) out.push_back("降噪");
  if (a.sharpen > 0) out.push_back("锐化");
  if (a.halation > 0) out.push_back("红色光晕");
  if (a.depth_blur > 0) out.push_back("浅景深虚化");
  slider(a.vignette, "暗角");
  if (a.grain > 0) out.push_back("颗粒");
  return out;
}

}  // namespace lumora
