/*
 * String helpers for the guide that work on UTF-8 bytes. Folding lowercases ASCII and drops ASCII
 * white space only, leaving multi-byte characters untouched, so Chinese substrings still match
 * byte for byte. Counting and run matching step by character start bytes, which are found with the
 * continuation-byte test.
 */
#include "guide_text.h"

#include <algorithm>

namespace lumora {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offsets where each UTF-8 character of `text` starts, plus the end.
std::vector<size_t> char_starts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!is_continuation(text[i])) starts.push_back(i);
  }
  // The end sentinel lets starts[i + 1] - starts[i] give the byte length of character i, including
  // the last.
  starts.push_back(text.size());
  return starts;
}

}  // namespace

std::string folded_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

bool contains_any(const std::string& folded, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const char* word) { return folded.find(word) != std::string::npos; });
}

bool contains_any(const std::string& folded, const std::vector<std::string>& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const std::string& word) { return folded.find(word) != std::string::npos; });
}

size_t char_count(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                           [](char c) { return !is_continuation(c); }));
}

size_t longest_shared_run(const std::string& a, const std::string& b) {
  const auto starts = char_starts(a);
  const size_t chars = starts.size() - 1;
  size_t best = 0;
  // Only runs longer than `best` are tried, and the loop stops once the remaining characters
  // cannot beat it. Example: a = "修图页", b = "去修图" gives 2.
  for (size_t from = 0; from + best < chars; ++from) {
    // Grow the run from `from` while it still occurs in `b`.
    size_t length = best + 1;
    while (from + length <= chars &&
           b.find(a.substr(starts[from], starts[from + length] - starts[from])) != std::string::npos) {
      best = length++;
    }
  }
  return best;
}

}  // namespace lumora
