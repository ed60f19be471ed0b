// Text matching for the built-in guide: Chinese questions are matched by
// plain substrings on a folded copy (ASCII lower case, no white space).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace lumora {

std::string folded_text(const std::string& text);
bool contains_any(const std::string& folded, std::initializer_list<const char*> words);
bool contains_any(const std::string& folded, const std::vector<std::string>& words);
// Number of UTF-8 characters.
size_t char_count(const std::string& text);
// Length in characters of the longest run of `a` that also occurs in `b`.
size_t longest_shared_run(const std::string& a, const std::string& b);

// The entry with the longest of its `words` found in `text`; ties go to the
// first entry, and nothing matches when no word occurs.
template <typename Entry>
const Entry* entry_with_longest_word(const std::vector<Entry>& entries, const std::string& text,
                                     std::vector<std::string> Entry::*words) {
  const Entry* best = nullptr;
  size_t best_length = 0;
  for (const auto& entry : entries) {
    for (const auto& word : entry.*words) {
      if (word.size() > best_length && text.find(word) != std::string::npos) {
        best = &entry;
        best_length = word.size();
      }
    }
  }
  return best;
}

}  // namespace lumora
