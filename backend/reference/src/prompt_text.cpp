/*
 * Works on prompts as UTF-32 code points. to_u32 and to_utf8 convert at the edges, split_sentences
 * and then split_clauses cut the text into pieces, and starts_with_at, contains_word and
 * is_negated look for marker words inside those pieces. English matching is case-blind only
 * because lower folds ASCII capitals and the markers are written in lower case; other scripts are
 * compared exactly.
 */
#include "prompt_text.h"

#include <algorithm>

namespace lumora {
namespace {

char32_t lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

bool is_one_of(char32_t c, std::u32string_view set) {
  return set.find(c) != std::u32string_view::npos;
}

// Cuts at every mark, then drops parts that are empty or hold only spaces and tabs, so "a,,b"
// gives two parts.
std::vector<std::u32string> split(const std::u32string& text, std::u32string_view marks) {
  std::vector<std::u32string> parts;
  std::u32string part;
  for (const char32_t c : text) {
    if (is_one_of(c, marks)) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  std::erase_if(parts, [](const std::u32string& p) {
    return std::all_of(p.begin(), p.end(), [](char32_t c) { return c == U' ' || c == U'\t'; });
  });
  return parts;
}

}  // namespace

std::u32string to_u32(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // Classifies by lead byte: for "é" (C3 A9) extra is 1, the lead keeps its low 5 bits (3), and
    // the result is 3 << 6 | 0x29 = 0xE9. A sequence cut off at the end keeps only the bits that
    // were read.
    const int extra = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : 0;
    char32_t c = extra == 0 ? b : b & (0x3f >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
    }
    out += c;
    i += extra + 1;
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xc0 | c >> 6);
      out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += char(0xe0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3f));
      out += char(0x80 | (c & 0x3f));
    } else {
      out += char(0xf0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3f));
      out += char(0x80 | (c >> 6 & 0x3f));
      out += char(0x80 | (c & 0x3f));
    }
  }
  return out;
}

bool is_digit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９'); }

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

size_t ascii_word_length(const std::u32string& s, size_t at) {
  size_t end = at;
  while (end < s.size() && is_ascii_letter(s[end])) ++end;
  return std::max<size_t>(1, end - at);
}

double read_decimal(const std::u32string& s, size_t& at) {
  // Full-width digits lie above the ASCII range, so one comparison picks which zero to subtract.
  const auto digit = [](char32_t c) { return int(c >= U'０' ? c - U'０' : c - U'0'); };
  double value = 0;
  while (at < s.size() && is_digit(s[at])) value = value * 10 + digit(s[at++]);
  // The dot is consumed only when a digit follows it, so "3." reads 3 and leaves `at` on the dot.
  if (at + 1 < s.size() && s[at] == U'.' && is_digit(s[at + 1])) {
    ++at;
    for (double place = 0.1; at < s.size() && is_digit(s[at]); place /= 10) {
      value += digit(s[at++]) * place;
    }
  }
  return value;
}

bool starts_with_at(const std::u32string& s, size_t at, std::u32string_view word,
                    bool whole_word) {
  if (at + word.size() > s.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    // Only `s` is lowered, so `word` must be written in lower case to match.
    if (lower(s[at + k]) != word[k]) return false;
  }
  // Words that begin with something other than an ASCII letter, such as the Chinese markers, match
  // inside longer text with no boundary check.
  if (!whole_word || !is_ascii_letter(word.front())) return true;
  const bool open_before = at == 0 || !is_ascii_letter(s[at - 1]);
  const size_t end = at + word.size();
  const bool open_after = end == s.size() || !is_ascii_letter(s[end]);
  return open_before && open_after;
}

bool contains_word(const std::u32string& s, std::u32string_view word) {
  for (size_t at = 0; at < s.size(); ++at) {
    if (starts_with_at(s, at, word, true)) return true;
  }
  return false;
}

std::vector<std::u32string> split_sentences(const std::u32string& text) {
  auto sentences = split(text, U"。；;!！?？\n\r");
  for (auto& s : sentences) {
    const size_t start = s.find_first_not_of(U" \t·•");
    // A sentence made only of bullets becomes empty here and stays in the list.
    s.erase(0, start == std::u32string::npos ? s.size() : start);
  }
  return sentences;
}

std::vector<std::u32string> split_clauses(const std::u32string& sentence) {
  return split(sentence, U"，,（）()");
}

bool is_fixed_colour_management(const std::u32string& sentence) {
  return sentence.starts_with(U"色彩管理");
}

bool is_negated(const std::u32string& clause) {
  for (const std::u32string_view marker :
       {U"不", U"无", U"没", U"别", U"勿", U"避免", U"禁止", U"保持", U"保留", U"原样", U"一致",
        U"no", U"not", U"don't", U"without", U"never", U"keep", U"avoid", U"unchanged"}) {
    // Whole-word matching keeps "no" from matching in "snow" or "not", while the Chinese markers
    // match anywhere in the clause.
    if (contains_word(clause, marker)) return true;
  }
  return false;
}

}  // namespace lumora
