// The body of POST /assist, checked and bounded before either assistant reads
// it: the conversation, what the page tells about itself, attached pictures.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumora {

struct ChatTurn {
  std::string role;  // "user" or "assistant"
  std::string content;
};

struct PageContext {
  std::string page;       // tab id, empty when not sent
  std::string stage;      // develop progress caption
  std::vector<std::string> errors;
  std::optional<bool> online;
  nlohmann::json diagnostics = nlohmann::json::object();
  nlohmann::json edit = nlohmann::json::object();
  std::string page_text;
};

struct AssistRequest {
  std::vector<ChatTurn> messages;  // ends with the user's question
  PageContext context;
  bool has_screen = false;
  bool has_page_image = false;
  const std::string& question() const { return messages.back().content; }
};

// Limits on what is read; longer texts are cut, never refused.
inline constexpr size_t kMaxTurns = 24;
inline constexpr size_t kMaxTurnChars = 4000;
inline constexpr size_t kMaxPageTextChars = 16000;

// The request, or the Chinese refusal for a body of the wrong shape.
std::variant<AssistRequest, std::string> parse_assist_request(const nlohmann::json& body);

// The first `max_chars` characters of UTF-8 `text`, never splitting one.
std::string cut_utf8(const std::string& text, size_t max_chars);

}  // namespace lumora
