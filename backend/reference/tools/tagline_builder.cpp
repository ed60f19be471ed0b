// Writes the landing's hand-written quotations as stroke data: every glyph of
// each quotation is drawn from a system font, thinned to its centre line and
// cut into straight-segment strokes in writing order. Usage:
//   lumora-tagline-builder <tagline-sources.json> <out.json> <latin font> <cjk font collection>
// The output depends only on the sources and the fonts, byte for byte.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "glyph_strokes.h"

using nlohmann::json;
using lumora::Point;
using lumora::Polyline;

namespace {

constexpr int kEmPixels = 128;          // glyphs are thinned at this size
constexpr double kUnitsPerEm = 100.0;   // the stroke data's units
constexpr double kTolerancePixels = 0.9;
constexpr double kSpurPixels = 4.0;     // shorter branches off a line are dropped

struct Stroke {
  Polyline points;  // in units
  bool word;        // a word's pause comes before it
};

bool is_cjk(const std::string& lang) { return lang.rfind("zh", 0) == 0 || lang.rfind("ja", 0) == 0; }

std::u32string utf32(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text.at(i + size_t(k))) & 0x3F);
    out.push_back(cp);
    i += size_t(extra) + 1;
  }
  return out;
}

class Fonts {
 public:
  Fonts(const std::string& latin, const std::string& cjk) {
    if (FT_Init_FreeType(&library_)) throw std::runtime_error("cannot start FreeType");
    latin_ = open(latin, 0);
    FT_Face probe = open(cjk, 0);
    const long faces = probe->num_faces;
    FT_Done_Face(probe);
    for (long i = 0; i < faces; ++i) cjk_.push_back(open(cjk, i));
  }
  ~Fonts() { FT_Done_FreeType(library_); }
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  // Traditional Chinese and Japanese take the collection's face for their script.
  FT_Face for_lang(const std::string& lang) const {
    if (!is_cjk(lang)) return latin_;
    const std::string region = lang.rfind("ja", 0) == 0 ? "JP" : lang == "zh-Hant" ? "TC" : "SC";
    for (FT_Face face : cjk_) {
      const std::string family = face->family_name ? face->family_name : "";
      if (family.size() > 3 && family.compare(family.size() - 3, 3, " " + region) == 0 &&
          family.find("Mono") == std::string::npos)
        return face;
    }
    throw std::runtime_error("the CJK font has no face for " + lang);
  }

 private:
  FT_Face open(const std::string& path, long index) {
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), index, &face)) throw std::runtime_error("cannot open font " + path);
    FT_Set_Pixel_Sizes(face, 0, kEmPixels);
    return face;
  }

  FT_Library library_ = nullptr;
  FT_Face latin_ = nullptr;
  std::vector<FT_Face> cjk_;
};

lumora::InkImage ink_of(const FT_Bitmap& bitmap) {
  // One blank pixel around the glyph so thinning sees its edges.
  lumora::InkImage image{int(bitmap.width) + 2, int(bitmap.rows) + 2, {}};
  image.ink.assign(size_t(image.width) * size_t(image.height), 0);
  for (unsigned y = 0; y < bitmap.rows; ++y) {
    for (unsigned x = 0; x < bitmap.width; ++x) {
      const unsigned char level = bitmap.buffer[long(y) * bitmap.pitch + long(x)];
      image.ink[size_t(y + 1) * size_t(image.width) + x + 1] = level >= 128;
    }
  }
  return image;
}

// Writing order inside a glyph: left to right for Latin letters, top-left
// to bottom-right for CJK characters; each stroke starts at that end.
void order_strokes(std::vector<Polyline>& lines, bool cjk) {
  const auto key = [cjk](const Point& p) { return cjk ? p.y + 0.6 * p.x : p.x + 0.15 * p.y; };
  for (Polyline& line : lines) {
    if (key(line.back()) < key(line.front())) std::reverse(line.begin(), line.end());
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [&](const Polyline& a, const Polyline& b) { return key(a.front()) < key(b.front()); });
}

// A short line that ends on another line is a spur of the thinning; a short
// line on its own is a mark of the glyph (a dot, a full stop) and is kept.
bool is_branch(const Polyline& line, const std::vector<Polyline>& all) {
  for (const Polyline& other : all) {
    if (&other == &line) continue;
    for (const Point& p : other) {
      for (const Point& end : {line.front(), line.back()}) {
        if (p.x == end.x && p.y == end.y) return true;
      }
    }
  }
  return false;
}

std::vector<Polyline> glyph_strokes(FT_Face face, char32_t cp, const std::string& lang) {
  if (FT_Get_Char_Index(face, cp) == 0) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(cp));
    throw std::runtime_error(std::string("font ") + face->family_name + " has no glyph for " + code);
  }
  if (FT_Load_Char(face, cp, FT_LOAD_RENDER)) throw std::runtime_error("cannot draw a glyph");
  lumora::InkImage image = ink_of(face->glyph->bitmap);
  lumora::thin_to_centre_lines(image);
  const std::vector<Polyline> lines = lumora::trace_centre_lines(image);
  std::vector<Polyline> kept;
  for (const Polyline& line : lines) {
    const bool dot = line.size() == 1;
    if (!dot && lumora::polyline_length(line) < kSpurPixels && is_branch(line, lines)) continue;
    Polyline simple = dot ? Polyline{line[0], {line[0].x + 0.8, line[0].y}}
                          : lumora::smooth_and_simplify(line, kTolerancePixels);
    // Pixel centres inside the padded image → pixels from the pen position.
    for (Point& p : simple) p = {p.x - 1 + face->glyph->bitmap_left, p.y - 1 - face->glyph->bitmap_top};
    kept.push_back(std::move(simple));
  }
  order_strokes(kept, is_cjk(lang));
  return kept;
}

std::vector<Stroke> write_lines(const Fonts& fonts, const std::string& lang, const json& lines) {
  FT_Face face = fonts.for_lang(lang);
  const bool cjk = is_cjk(lang);
  const double scale = kUnitsPerEm / kEmPixels;
  const double line_height = (cjk ? 1.25 : 1.3) * kEmPixels;
  std::vector<Stroke> strokes;
  double baseline = 0;
  for (const json& line : lines) {
    double pen = 0;
    bool word = true;
    for (char32_t cp : utf32(line.get<std::string>())) {
      if (cp == U' ' || cp == U'\u3000') {
        word = true;
      } else {
        bool first = true;
        for (Polyline& points : glyph_strokes(face, cp, lang)) {
          for (Point& p : points) p = {(p.x + pen) * scale, (p.y + baseline) * scale};
          strokes.push_back({std::move(points), first && (word || cjk)});
          first = false;
        }
        word = false;
      }
      FT_Load_Char(face, cp, FT_LOAD_DEFAULT);
      pen += double(face->glyph->advance.x) / 64.0;
    }
    baseline += line_height;
  }
  return strokes;
}

double tenth(double v) { return std::round(v * 10) / 10; }

json tagline_record(const Fonts& fonts, const json& source) {
  const std::string lang = source.at("lang");
  std::vector<Stroke> strokes = write_lines(fonts, lang, source.at("lines"));
  if (strokes.empty()) throw std::runtime_error("a quotation without strokes");
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  for (const Stroke& s : strokes) {
    for (const Point& p : s.points) {
      left = std::min(left, p.x), top = std::min(top, p.y);
      right = std::max(right, p.x), bottom = std::max(bottom, p.y);
    }
  }
  json list = json::array();
  for (Stroke& s : strokes) {
    for (Point& p : s.points) p = {tenth(p.x - left), tenth(p.y - top)};
    list.push_back({{"d", lumora::svg_path(s.points)},
                    {"len", tenth(lumora::polyline_length(s.points))},
                    {"gap", s.word ? "word" : "stroke"}});
  }
  std::string text;
  for (const json& line : source.at("lines")) text += (text.empty() ? "" : "\n") + line.get<std::string>();
  return {{"lang", lang},           {"text", text},       {"source", source.at("source")},
          {"w", tenth(right - left)}, {"h", tenth(bottom - top)}, {"weight", source.at("weight")},
          {"strokes", list}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: lumora-tagline-builder <tagline-sources.json> <out.json> <latin font> <cjk font>\n");
    return 2;
  }
  std::string current = "the sources file";
  try {
    std::ifstream in(argv[1]);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const json sources = json::parse(in);
    const Fonts fonts(argv[3], argv[4]);
    json out = {{"taglines", json::object()}};
    for (const json& source : sources.at("taglines")) {
      current = "tagline " + source.at("id").get<std::string>();
      out["taglines"][source.at("id").get<std::string>()] = tagline_record(fonts, source);
    }
    std::ofstream file(argv[2], std::ios::binary);
    file << out.dump() << "\n";
    if (!file) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tagline builder: %s: %s\n", current.c_str(), e.what());
    return 1;
  }
  return 0;
}
