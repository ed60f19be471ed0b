// The fields of an /edit request, checked before any work is done.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

enum class OutputSize { OneK, TwoK, Original };

// The user's own OpenAI-compatible images API; the key lives only in memory
// for the one request.
struct OwnImageApi {
  std::string key;
  std::string address;  // scheme, host, optional port and path prefix, e.g. https://host/v1
  std::string model;    // empty: the API's default
};

struct EditRequest {
  std::string job_id;
  std::string prompt;
  double pad_ratio = 0;
  std::string base;  // the image edited: empty for the default, the photo or an earlier version
  std::vector<std::string> history;  // the user's earlier requests, oldest first
  std::string request_tag;  // 16 hex digits that start the new version's name, or empty
  bool balanced = false;
  OutputSize size = OutputSize::OneK;
  std::optional<OwnImageApi> own_api;
};

// Prompts longer than this many characters are refused.
constexpr size_t kMaxPromptChars = 4000;
constexpr double kMaxPadRatio = 0.5;

// The request, or a Chinese refusal in `detail` (always a 400).
std::optional<EditRequest> read_edit_request(const nlohmann::json& body, std::string& detail);

}  // namespace lumora
