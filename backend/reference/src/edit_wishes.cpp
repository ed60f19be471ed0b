/*
 * Reads one clause of a prompt into a set of wishes by phrase matching, turns those wishes into
 * adjustment values, and notes requests the editor cannot do. A negated clause yields neither
 * wishes nor notes. apply_wishes only fills values that are still zero, so any values set before
 * the call are kept. note_unsupported receives whether the clause produced adjustments, which
 * decides if additions and replacements are named.
 */
#include "edit_wishes.h"

#include <algorithm>

#include "prompt_text.h"

namespace lumora {
namespace {

struct WishWords {
  Wish wish;
  std::vector<std::u32string_view> words;
};

// Each phrase is matched on its own, so one clause can set several wishes. For example, "暖一点 亮一点"
// sets both Warmer and Brighter. The plain "黑白" is absent here and handled by
// asks_black_and_white.
const std::vector<WishWords>& wish_words() {
  static const std::vector<WishWords> table = {
      {Wish::Warmer, {U"暖一点", U"暖一些", U"更暖", U"偏暖", U"暖调", U"暖色调", U"温暖", U"日落",
                      U"夕阳", U"黄金时刻", U"黄昏", U"warmer", U"warm", U"golden hour", U"sunset"}},
      {Wish::Cooler, {U"冷一点", U"冷一些", U"更冷", U"偏冷", U"冷调", U"冷色调", U"cooler", U"colder", U"cool tone"}},
      {Wish::Brighter, {U"亮一点", U"亮一些", U"提亮", U"调亮", U"变亮", U"brighter", U"brighten", U"lighter"}},
      {Wish::Darker, {U"暗一点", U"暗一些", U"压暗", U"调暗", U"变暗", U"darker", U"darken"}},
      {Wish::Vivid, {U"鲜艳", U"艳丽", U"浓郁", U"vivid", U"more saturated", U"more colorful"}},
      {Wish::Muted, {U"低饱和", U"淡雅", U"降低饱和", U"去饱和", U"muted", U"desaturate", U"desaturated"}},
      {Wish::MoreContrast, {U"高对比", U"高反差", U"加强对比", U"增加对比", U"提高对比", U"硬朗",
                            U"more contrast", U"high contrast", U"punchy"}},
      {Wish::LessContrast, {U"低对比", U"低反差", U"降低对比", U"减少对比", U"反差平缓",
                            U"low contrast", U"less contrast", U"flat"}},
      {Wish::SCurve, {U"s 曲线", U"s曲线", U"s-curve", U"s curve"}},
      {Wish::Monochrome, {U"单色", U"black and white", U"black & white", U"b&w", U"monochrome",
                          U"grayscale", U"greyscale"}},
      {Wish::Grain, {U"胶片颗粒", U"加颗粒", U"加点颗粒", U"颗粒感", U"film grain", U"add grain", U"grainy"}},
      {Wish::Vignette, {U"暗角", U"晕影", U"vignette"}},
      {Wish::Sharpen, {U"锐化", U"锐利", U"更清晰", U"清晰一点", U"sharpen", U"sharper", U"crisp"}},
      {Wish::Denoise, {U"降噪", U"去噪", U"噪点", U"denoise", U"noise reduction"}},
      {Wish::Fade, {U"褪色", U"哑光", U"淡化", U"fade", U"faded", U"matte"}},
      {Wish::Halation, {U"光晕", U"红晕", U"halation"}},
      {Wish::ShallowDepth, {U"浅景深", U"虚化", U"焦外", U"散景", U"背景模糊", U"大光圈", U"bokeh",
                            U"shallow depth of field", U"blur the background"}},
      {Wish::Detail, {U"加细节", U"加点细节", U"增加细节", U"更多细节", U"细节更多", U"丰富细节",
                      U"细节丰富", U"提升细节", U"增强细节", U"add detail", U"more detail", U"enhance detail"}},
  };
  return table;
}

// "黑白" that is not "黑白点" or "黑白场" (the black and white points).
bool asks_black_and_white(const std::u32string& clause) {
  // Every occurrence is checked. In "黑白点和黑白照" the first occurrence is followed by 点 and skipped,
  // while the second is followed by 照 and counts. An occurrence at the very end is treated as
  // followed by a space, so it counts.
  for (size_t at = clause.find(U"黑白"); at != std::u32string::npos; at = clause.find(U"黑白", at + 1)) {
    const char32_t next = at + 2 < clause.size() ? clause[at + 2] : U' ';
    if (next != U'点' && next != U'场') return true;
  }
  return false;
}

bool contains_any(const std::u32string& clause, std::initializer_list<std::u32string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::u32string_view w) { return contains_word(clause, w); });
}

// The clause, trimmed and shortened, in corner brackets.
std::string quoted(const std::u32string& clause) {
  // Leading spaces, tabs and middle dots are dropped, and so are trailing spaces and tabs. A
  // clause over 24 code points keeps its first 24 plus an ellipsis, so a 30-character clause shows
  // 25 characters inside the brackets.
  std::u32string text = clause;
  const size_t start = text.find_first_not_of(U" \t·");
  text.erase(0, start == std::u32string::npos ? text.size() : start);
  while (!text.empty() && (text.back() == U' ' || text.back() == U'\t')) text.pop_back();
  if (text.size() > 24) text = text.substr(0, 24) + U"…";
  return "「" + to_utf8(text) + "」";
}

// The linear search keeps notes in first-seen order without duplicates, so the same request found
// in two clauses is named once.
void add_once(std::vector<std::string>& notes, const std::string& note) {
  if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
}

}  // namespace

Wishes wishes_in(const std::u32string& clause) {
  Wishes wishes;
  // A negated clause contributes no wish at all, whatever phrases it contains.
  if (is_negated(clause)) return wishes;
  for (const auto& [wish, words] : wish_words()) {
    for (const auto word : words) {
      if (contains_word(clause, word)) wishes.set(size_t(wish));
    }
  }
  if (asks_black_and_white(clause)) wishes.set(size_t(Wish::Monochrome));
  return wishes;
}

void apply_wishes(const Wishes& w, Adjustments& a) {
  const auto has = [&](Wish wish) { return w.test(size_t(wish)); };
  const auto unless_set = [](float& value, float wished) {
    if (value == 0) value = wished;
  };
  // Opposed wishes cancel, so a clause asking both warmer and cooler leaves temperature alone.
  // Otherwise warmer gives +700 and cooler −700, but only if the value is still zero.
  if (has(Wish::Warmer) != has(Wish::Cooler)) unless_set(a.temperature_k, has(Wish::Warmer) ? 700 : -700);
  if (has(Wish::Brighter) != has(Wish::Darker)) unless_set(a.exposure_ev, has(Wish::Brighter) ? 0.5f : -0.5f);
  if (has(Wish::Vivid) != has(Wish::Muted)) unless_set(a.saturation, has(Wish::Vivid) ? 25 : -25);
  // Contrast wishes are ignored when a curve is present. SCurve adds 12 only if contrast is still
  // zero, so when more contrast is also wished, the 25 is set first and the 12 is skipped.
  if (has(Wish::MoreContrast) != has(Wish::LessContrast) && a.curve.empty()) {
    unless_set(a.contrast, has(Wish::MoreContrast) ? 25 : -20);
  }
  if (has(Wish::SCurve) && a.curve.empty()) unless_set(a.contrast, 12);
  // Monochrome is a flag and is set directly; no wish clears it.
  if (has(Wish::Monochrome)) a.monochrome = true;
  if (has(Wish::Grain)) unless_set(a.grain, 25);
  if (has(Wish::Vignette)) unless_set(a.vignette, -25);
  if (has(Wish::Sharpen)) unless_set(a.sharpen, 40);
  // One wish fills both luminance and colour noise reduction, each independently of whether the
  // other was already set.
  if (has(Wish::Denoise)) {
    unless_set(a.noise_reduction, 40);
    unless_set(a.colour_noise_reduction, 40);
  }
  if (has(Wish::Fade)) unless_set(a.black_point, 0.06f);
  if (has(Wish::Halation)) unless_set(a.halation, 0.6f);
  if (has(Wish::ShallowDepth)) unless_set(a.depth_blur, 0.7f);
  // Detail: local contrast and sharpening together.
  if (has(Wish::Detail)) {
    unless_set(a.clarity, 30);
    unless_set(a.sharpen, 40);
  }
}

void note_unsupported(const std::u32string& clause, bool adjusts, std::vector<std::string>& notes) {
  if (is_negated(clause)) return;
  // Face retouching is tested first and ends the check, so "人脸提亮" gets that note rather than a
  // quoted clause. A face word alone is not enough; it also needs a lighting or smoothing word.
  const bool face = contains_any(clause, {U"人脸", U"面部", U"脸部", U"五官", U"皮肤", U"face", U"skin"});
  if (contains_any(clause, {U"美颜", U"磨皮", U"瘦脸", U"大眼", U"美白", U"retouch the face"}) ||
      (face && contains_any(clause, {U"补光", U"提亮", U"ev", U"smooth", U"slim"}))) {
    return add_once(notes, "单独修饰人脸或皮肤");
  }
  const bool removes = contains_any(clause, {U"去掉", U"去除", U"删除", U"删掉", U"移除", U"抹掉", U"擦掉",
                                             U"擦除", U"抠掉", U"p掉", U"消除", U"remove", U"erase",
                                             U"delete", U"get rid of"});
  // A removal of compression artifacts gets its own fixed note instead of the quoted clause.
  if (removes && contains_any(clause, {U"方块", U"块效应", U"色带", U"断层", U"锯齿", U"马赛克", U"jpeg",
                                       U"banding", U"artifacts"})) {
    return add_once(notes, "修复压缩方块、色带与锯齿");
  }
  // Cleaning words make a removal pass without a note. For example, "去掉噪点" removes and cleans, and
  // its 噪点 already sets the Denoise wish.
  const bool cleans = contains_any(clause, {U"噪", U"颗粒", U"斑点", U"雾", U"偏色", U"色偏", U"noise",
                                            U"grain", U"haze", U"cast"});
  const bool adds = contains_any(clause, {U"添加", U"加上", U"加个", U"加一个", U"加一只", U"加一朵",
                                          U"加一棵", U"加一座", U"加入", U"放一个", U"放上", U"放个",
                                          U"画一个", U"画上", U"画个", U"插入", U"生成",
                                          U"add a", U"add an", U"add some", U"insert", U"put a", U"draw"});
  const bool replaces = contains_any(clause, {U"换成", U"替换", U"换掉", U"换个", U"改成", U"变成",
                                              U"改变", U"换天", U"replace", U"swap", U"turn into",
                                              U"change the"});
  // Removals without cleaning words are always quoted, for example "去掉电线". Additions and
  // replacements are quoted only when adjusts is false, so a clause that yielded some adjustment
  // is not also reported.
  if ((removes && !cleans) || ((adds || replaces) && !adjusts)) add_once(notes, quoted(clause));
}

}  // namespace lumora
