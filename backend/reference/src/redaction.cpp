/*
 * Loads the redaction rules once from the built-in JSON table into wide regexes and applies them
 * in the table's order, each rule working on the previous rule's output. Text goes from UTF-8 to
 * one wchar_t per code point for matching, then back to UTF-8.
 */
#include "redaction.h"

#include <nlohmann/json.hpp>
#include <regex>
#include <utility>
#include <vector>

#include "redaction_rules.h"
#include "utf8.h"

namespace lumora {
namespace {

using Rule = std::pair<std::wregex, std::wstring>;

// The rules' character classes hold Chinese punctuation, so matching runs on
// code points, not on UTF-8 bytes.
std::wstring to_code_points(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Stray continuation bytes count as single characters, and a sequence cut off at the end keeps
    // only the bits that were read.
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    size_t j = i + 1;
    for (int k = 0; k < extra && j < text.size(); ++k, ++j) {
      c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    }
    out.push_back(static_cast<wchar_t>(c));
    i = j;
  }
  return out;
}

std::string to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t w : text) append_utf8(out, static_cast<char32_t>(w));
  return out;
}

std::vector<Rule> load_rules() {
  std::vector<Rule> rules;
  const auto table = nlohmann::json::parse(kRedactionRulesJson);
  for (const auto& rule : table.at("rules")) {
    auto flags = std::regex_constants::ECMAScript;
    // An 'i' anywhere in a rule's flags string makes the rule case-insensitive; other flag letters
    // are ignored.
    if (rule["flags"].get<std::string>().find('i') != std::string::npos) {
      flags |= std::regex_constants::icase;
    }
    rules.emplace_back(std::wregex(to_code_points(rule["pattern"].get<std::string>()), flags),
                       to_code_points(rule["replacement"].get<std::string>()));
  }
  return rules;
}

}  // namespace

std::string redact(std::string_view text) {
  // Built on first use and reused by every later call.
  static const std::vector<Rule> rules = load_rules();
  std::wstring out = to_code_points(text);
  for (const auto& [pattern, mark] : rules) out = std::regex_replace(out, pattern, mark);
  return to_utf8(out);
}

}  // namespace lumora
