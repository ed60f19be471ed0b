// The fields of an /edit request, checked before any work is done.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace lumora {

enum class OutputSize { OneK, TwoK, Original };

struct EditRequest {
  std::string job_id;
  std::string prompt;
  double pad_ratio = 0;
  std::string base;  // the image edited: the photo or an earlier version
  bool balanced = false;
  OutputSize size = OutputSize::OneK;
};

// Prompts longer than this many characters are refused.
constexpr size_t kMaxPromptChars = 4000;
constexpr double kMaxPadRatio = 0.5;

// The request, or a Chinese refusal in `detail` (always a 400).
std::optional<EditRequest> read_edit_request(const nlohmann::json& body, std::string& detail);
// Whether the body carries a key for an outside image model.
bool carries_own_model_key(const nlohmann::json& body);

}  // namespace lumora
