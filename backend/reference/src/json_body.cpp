/*
 * Screens request bodies before nlohmann parses them. It refuses bodies nested deeper than
 * kMaxJsonDepth or holding more than kMaxJsonValues, then accepts only a JSON object.
 */
#include "json_body.h"

namespace lumora {
namespace {

// Nesting depth of brackets and the number of values outside strings,
// stopping early past either limit.
bool shape_within_limits(std::string_view text) {
  int depth = 0;
  size_t values = 0;
  bool in_string = false, escaped = false;
  // Works in a single pass. Brackets and commas inside strings are skipped by tracking quotes and
  // backslash escapes. Example: {"a":[1,2]} reaches depth 2 and counts three values.
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth || ++values > kMaxJsonValues) return false;
    } else if (c == ',') {
      if (++values > kMaxJsonValues) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::optional<nlohmann::json> json_object_body(std::string_view body) {
  if (!shape_within_limits(body)) return std::nullopt;
  // Parsing with exceptions off turns bad JSON into a discarded value, which is not an object.
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

// A missing field yields `fallback`, and a field that is not a string yields nothing.
std::optional<std::string> text_field(const nlohmann::json& body, const char* name,
                                      std::optional<std::string> fallback) {
  const auto it = body.find(name);
  if (it == body.end()) return fallback;
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace lumora
