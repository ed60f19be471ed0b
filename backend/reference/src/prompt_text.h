// Text helpers for reading editing prompts: UTF-8 to code points, matching
// words (English ones case-blind and only as whole words), numbers, and
// splitting into sentences and clauses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);

bool is_digit(char32_t c);
bool is_ascii_letter(char32_t c);
// Length of the run of ASCII letters starting at `at`.
size_t ascii_word_length(const std::u32string& s, size_t at);
// Reads a decimal number (ASCII or full-width digits) at `at`, moving past it.
double read_decimal(const std::u32string& s, size_t& at);

// Whether `word` is written at `at` (ASCII letters compared case-blind).
// With `whole_word`, an English word must not run on into further letters.
bool starts_with_at(const std::u32string& s, size_t at, std::u32string_view word,
                    bool whole_word);
// Whether `word` occurs anywhere in `s`, under the same rules.
bool contains_word(const std::u32string& s, std::u32string_view word);

// Sentences end at 。；; ! ? and line breaks; a leading "·" is dropped.
std::vector<std::u32string> split_sentences(const std::u32string& text);
// Clauses of a sentence end at commas and parentheses.
std::vector<std::u32string> split_clauses(const std::u32string& sentence);

// The fixed colour-management sentence that presets end with: a description
// of the output standard, not a change to make.
bool is_fixed_colour_management(const std::u32string& sentence);
// A clause that keeps, forbids or denies something ("不新增…", "保持不变").
bool is_negated(const std::u32string& clause);

}  // namespace lumora
