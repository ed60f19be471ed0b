// The answer of POST /assist: the reply text, a mood for the mascot, actions
// the page runs, and sources. Whatever produced it, an answer leaves the
// service only through `checked_reply`, so every action has a known type and
// fields the page can run.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace lumora {

struct AssistReply {
  std::string reply;
  std::string mood = "neutral";
  nlohmann::json actions = nlohmann::json::array();
  nlohmann::json sources = nlohmann::json::array();

  nlohmann::json to_json() const;
};

inline constexpr size_t kMaxActions = 5;
inline constexpr size_t kMaxSources = 6;
inline constexpr size_t kMaxReplyChars = 4000;

bool is_tab_id(const std::string& page);
bool is_repair_fix(const std::string& fix);
bool is_control_ref(const std::string& ref);

// An answer object as a model wrote it, checked: unknown moods become
// neutral, actions and sources that the page could not run or show are
// dropped. Nothing when there is no reply text.
std::optional<AssistReply> checked_reply(const nlohmann::json& answer);

}  // namespace lumora
